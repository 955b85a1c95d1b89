#include "controls/fontchooser.h"

#include <QCheckBox>
#include <QDoubleValidator>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "controls/fonthelpers.h"

namespace qf {

namespace {

// Selects the row whose text is `text` (without regard to case); false,
// keeping the selection, when there is none.
bool selectText(QListWidget* list, const QString& text) {
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->text().compare(text, Qt::CaseInsensitive) == 0) {
            list->setCurrentRow(row);
            list->scrollToItem(list->item(row));
            return true;
        }
    return false;
}

QString currentText(const QListWidget* list) {
    const QListWidgetItem* item = list->currentItem();
    return item ? item->text() : QString();
}

}  // namespace

FontChooser::FontChooser(QWidget* parent) : QWidget(parent) {
    families_ = new QListWidget(this);
    families_->setObjectName(QStringLiteral("families"));
    QStringList scalable;
    for (const QString& family : QFontDatabase::families())
        if (!QFontDatabase::isPrivateFamily(family) && QFontDatabase::isScalable(family))
            scalable << family;
    families_->addItems(listedFontFamilies(scalable));
    styles_ = new QListWidget(this);
    styles_->setObjectName(QStringLiteral("styles"));
    size_ = new QLineEdit(this);
    size_->setObjectName(QStringLiteral("size"));
    size_->setValidator(new QDoubleValidator(1, 999, 1, size_));
    sizes_ = new QListWidget(this);
    sizes_->setObjectName(QStringLiteral("sizes"));
    strikeOut_ = new QCheckBox(tr("Stri&keout"), this);
    underline_ = new QCheckBox(tr("&Underline"), this);
    sample_ = new QLabel(QStringLiteral("AaBbYyZz"), this);
    sample_->setAlignment(Qt::AlignCenter);
    sample_->setMinimumHeight(60);

    auto* effects = new QGroupBox(tr("Effects"), this);
    auto* effectsLayout = new QVBoxLayout(effects);
    effectsLayout->addWidget(strikeOut_);
    effectsLayout->addWidget(underline_);
    auto* sampleBox = new QGroupBox(tr("Sample"), this);
    auto* sampleLayout = new QVBoxLayout(sampleBox);
    sampleLayout->addWidget(sample_);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* faceLabel = new QLabel(tr("&Font"), this);
    faceLabel->setBuddy(families_);
    auto* styleLabel = new QLabel(tr("Font st&yle"), this);
    styleLabel->setBuddy(styles_);
    auto* sizeLabel = new QLabel(tr("&Size"), this);
    sizeLabel->setBuddy(size_);
    grid->addWidget(faceLabel, 0, 0);
    grid->addWidget(styleLabel, 0, 1);
    grid->addWidget(sizeLabel, 0, 2);
    grid->addWidget(families_, 1, 0, 2, 1);
    grid->addWidget(styles_, 1, 1, 2, 1);
    grid->addWidget(size_, 1, 2);
    grid->addWidget(sizes_, 2, 2);
    grid->addWidget(effects, 3, 0);
    grid->addWidget(sampleBox, 3, 1, 1, 2);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 1);

    connect(families_, &QListWidget::currentRowChanged, this, [this] {
        fillStyles();
        fillSizes();
        changed();
    });
    connect(styles_, &QListWidget::currentRowChanged, this, [this] { changed(); });
    connect(sizes_, &QListWidget::currentRowChanged, this, [this] {
        if (updating_ || !sizes_->currentItem()) return;
        size_->setText(sizes_->currentItem()->text());
        changed();
    });
    connect(size_, &QLineEdit::textEdited, this, [this] { changed(); });
    connect(strikeOut_, &QCheckBox::toggled, this, [this] { changed(); });
    connect(underline_, &QCheckBox::toggled, this, [this] { changed(); });

    size_->setText(QStringLiteral("10"));
    if (families_->count() > 0) families_->setCurrentRow(0);
}

void FontChooser::fillStyles() {
    const QString kept = currentText(styles_);
    const bool was = updating_;
    updating_ = true;
    styles_->clear();
    styles_->addItems(QFontDatabase::styles(currentText(families_)));
    if (!selectText(styles_, kept) && styles_->count() > 0) styles_->setCurrentRow(0);
    updating_ = was;
}

void FontChooser::fillSizes() {
    const bool was = updating_;
    updating_ = true;
    sizes_->clear();
    for (const int points : QFontDatabase::standardSizes())
        sizes_->addItem(QString::number(points));
    selectText(sizes_, size_->text());
    updating_ = was;
}

void FontChooser::setCurrentFont(const QFont& font) {
    updating_ = true;
    const QString family = listedFontFamilies({font.family()}).value(0);
    if (!selectText(families_, family) && families_->count() > 0) families_->setCurrentRow(0);
    fillStyles();
    selectText(styles_, QFontDatabase::styleString(font));
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
    size_->setText(QString::number(points));
    fillSizes();
    strikeOut_->setChecked(font.strikeOut());
    underline_->setChecked(font.underline());
    updating_ = false;
    changed();
}

QFont FontChooser::currentFont() const {
    const double points = size_->text().toDouble();
    QFont font = QFontDatabase::font(currentText(families_), currentText(styles_),
                                     points > 0 ? int(points + 0.5) : 10);
    if (points > 0) font.setPointSizeF(points);
    font.setStrikeOut(strikeOut_->isChecked());
    font.setUnderline(underline_->isChecked());
    return font;
}

void FontChooser::changed() {
    if (updating_) return;
    const QFont font = currentFont();
    sample_->setFont(font);
    emit currentFontChanged(font);
}

}  // namespace qf
