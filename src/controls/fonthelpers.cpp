#include "controls/fonthelpers.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "common/fontdescriptor.h"
#include "controls/fontchooser.h"
#include "controls/richtextcontrols.h"

namespace qf {

QStringList GAFONTS;

namespace {

// Pixel size of a stored font height: a negative height is the character
// height itself; a positive one the cell height, which the face's own ratio
// of cell to character height turns into a character height.
int pixelSizeOf(const QFont& font, int height) {
    if (height < 0) return -height;
    if (height == 0) return 0;
    QFont probe(font);
    probe.setPixelSize(100);
    const qreal cell = QFontMetricsF(probe).height();
    return std::max(1, int(std::lround(height * 100.0 / (cell > 0 ? cell : 100.0))));
}

// The dialog's colours: the sixteen of the Windows font dialog.
struct NamedColor {
    const char* name;
    QRgb rgb;
};
constexpr NamedColor kColors[] = {
    {"Black", 0x000000},  {"Maroon", 0x800000},  {"Green", 0x008000}, {"Olive", 0x808000},
    {"Navy", 0x000080},   {"Purple", 0x800080},  {"Teal", 0x008080},  {"Gray", 0x808080},
    {"Silver", 0xc0c0c0}, {"Red", 0xff0000},     {"Lime", 0x00ff00},  {"Yellow", 0xffff00},
    {"Blue", 0x0000ff},   {"Fuchsia", 0xff00ff}, {"Aqua", 0x00ffff},  {"White", 0xffffff},
};

// A font dialog with a text colour, as the editors' font command needs it.
class FontSelectDialog : public QDialog {
public:
    FontSelectDialog(const QFont& font, const QColor& color, QWidget* owner) : QDialog(owner) {
        setWindowTitle(tr("Font"));
        // The list shows installed families: an alias is shown as the family
        // it stands for, with its style and size.
        QFont shown(font);
        shown.setFamily(QFontInfo(font).family());
        fonts_ = new FontChooser(this);
        fonts_->setCurrentFont(shown);
        presetFamily_ = font.family();
        shownFamily_ = fonts_->currentFont().family();
        colors_ = new QComboBox(this);
        colors_->setObjectName(QStringLiteral("color"));
        for (const NamedColor& c : kColors) {
            QPixmap swatch(16, 12);
            swatch.fill(QColor(c.rgb));
            colors_->addItem(QIcon(swatch), tr(c.name), QColor(c.rgb));
        }
        int at = colors_->findData(QColor(color.rgb()));
        if (at < 0) {  // a colour of a stored design that the list lacks
            colors_->addItem(tr("Custom"), QColor(color.rgb()));
            at = colors_->count() - 1;
        }
        colors_->setCurrentIndex(at);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto* colorRow = new QFormLayout;
        colorRow->addRow(tr("&Color:"), colors_);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(fonts_);
        layout->addLayout(colorRow);
        layout->addWidget(buttons);
    }

    // A face the font list lacks (a stored design's, or an alias such as
    // "Arial") stays unless the user picks another.
    QFont chosenFont() const {
        QFont font = fonts_->currentFont();
        if (font.family() == shownFamily_) font.setFamily(presetFamily_);
        return font;
    }
    QColor chosenColor() const { return colors_->currentData().value<QColor>(); }

private:
    FontChooser* fonts_;
    QComboBox* colors_;
    QString presetFamily_;
    QString shownFamily_;
};

}  // namespace

QString fontFamilyFor(const QString& face, const QStringList& families) {
    const QString name = face.trimmed();
    if (name.isEmpty()) return name;
    for (const QString& family : families)
        if (family.trimmed().compare(name, Qt::CaseInsensitive) == 0) return family.trimmed();
    if (name.size() >= kFaceNameLength)
        for (const QString& family : families)
            if (family.trimmed().startsWith(name, Qt::CaseInsensitive)) return family.trimmed();
    return name;
}

QString fontFamilyFor(const QString& face) {
    return fontFamilyFor(face, QFontDatabase::families());
}

QFont ROTFONT(const QString& descriptor) {
    const FontDescriptor d = FontDescriptor::parse(descriptor);
    // Sizes are always canvas pixels: a size in points would be taken at
    // each device's own resolution, and paper would differ from the screen.
    QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const int systemPixels = system.pixelSize() > 0
                                 ? system.pixelSize()
                                 : int(std::lround(system.pointSizeF() * kCanvasDpi / 72.0));
    system.setPixelSize(std::max(1, systemPixels));
    if (d.face.isEmpty()) return system;
    QFont font(fontFamilyFor(d.face.left(kFaceNameLength)));
    // A plain descriptor without a height leaves its point size to stand,
    // converted as the size form's is (MulDiv rounding: halves away from
    // zero). With neither, the system font's size.
    const bool byPoints = d.sizeForm || d.height == 0;
    const int height =
        byPoints ? -int(std::lround(d.points * double(kCanvasDpi) / 72.0)) : d.height;
    const int pixels = pixelSizeOf(font, height);
    font.setPixelSize(pixels > 0 ? pixels : system.pixelSize());
    font.setWeight(QFont::Weight(std::clamp(d.weight == 0 ? 400 : d.weight, 1, 1000)));
    font.setItalic(d.italic != u'0');
    font.setUnderline(d.underline != u'0');
    return font;
}

namespace {

// A scale argument: a number above 0 and at most `limit`, otherwise 1.
double fontScale(const QVariant& scaleArg, double limit) {
    bool isNumber = false;
    const double given = scaleArg.toDouble(&isNumber);
    if (isNumber && scaleArg.typeId() != QMetaType::QString && given > 0 && given <= limit)
        return given;
    return 1.0;
}

// The font object of a descriptor at `points`: bold above weight 500, light
// below 300, normal otherwise; a flag is set by any character but '0', a
// blank or none. Without a face: 10 x scale point Arial, plain.
QFont textFont(const FontDescriptor& d, int points, double scale) {
    QFont font;
    font.setFamily(d.face.isEmpty() ? QStringLiteral("Arial") : fontFamilyFor(d.face));
    font.setPointSize(std::max(1, d.face.isEmpty() ? int(10 * scale) : points));
    const int weight = d.face.isEmpty() ? 400 : d.weight;
    font.setWeight(weight > 500 ? QFont::Bold : weight < 300 ? QFont::Light : QFont::Normal);
    auto set = [&](QChar c) { return !d.face.isEmpty() && c != u'0' && c != u' ' && !c.isNull(); };
    font.setItalic(set(d.italic));
    font.setUnderline(set(d.underline));
    return font;
}

// The two-digit point size of positions 1-2, whatever the descriptor's form.
int leadingPoints(const QString& descriptor) {
    return descriptor.left(2).trimmed().toInt();
}

}  // namespace

QFont FONTOBJECT(const QString& descriptor, const QVariant& scaleArg) {
    const double scale = fontScale(scaleArg, 100);
    const FontDescriptor d = FontDescriptor::parse(descriptor);
    return textFont(d, int(std::lround(d.points * scale)), scale);
}

QFont RFONTOBJECT(const QString& descriptor, const QVariant& scaleArg) {
    const double scale = fontScale(scaleArg, 40);
    return textFont(FontDescriptor::parse(descriptor), int(leadingPoints(descriptor) * scale),
                    scale);
}

QFont PFONTOBJECT(const QString& descriptor, const QVariant& scaleArg) {
    return RFONTOBJECT(descriptor, scaleArg);
}

QFont PRINTFONT(const QString& descriptor, const QVariant& scaleArg, const QPaintDevice* device) {
    const double scale = fontScale(scaleArg, 100);
    const FontDescriptor d = FontDescriptor::parse(descriptor);
    QFont font = textFont(d, leadingPoints(descriptor), scale);
    if (!device) return font;
    // Device pixels, rounded as MulDiv rounds, then scaled and truncated.
    const int pixels = int(std::lround(font.pointSize() * double(device->logicalDpiY()) / 72.0));
    const int height = std::max(1, int(pixels * scale));
    font.setPixelSize(height);
    // As wide as high: the average character width is stretched to the height.
    const qreal average = QFontMetricsF(font).averageCharWidth();
    if (average > 0)
        font.setStretch(std::clamp(int(std::lround(100.0 * height / average)), 1, 4000));
    return font;
}

QString fontSelectDescriptor(const QFont& font, const QColor& color) {
    FontDescriptor d;
    d.sizeForm = true;
    const int points = int(std::floor(font.pointSizeF() * 10 + 1e-6)) / 10;
    d.points = points < 4 || points > 400 ? 10 : points;
    d.weight = font.weight();
    d.italic = font.italic() ? u'1' : u'0';
    d.underline = font.underline() ? u'1' : u'0';
    d.face = font.family().trimmed();
    if (d.face.isEmpty()) d.face = QStringLiteral("Arial");
    d.red = color.red();
    d.green = color.green();
    d.blue = color.blue();
    return d.text();
}

QString FONTSELECT(const QString& descriptor, QWidget* owner) {
    const FontDescriptor d = FontDescriptor::parse(descriptor);
    QFont preset;
    if (!d.face.isEmpty()) {
        preset = FONTOBJECT(descriptor);
        preset.setWeight(QFont::Weight(std::clamp(d.weight == 0 ? 400 : d.weight, 1, 1000)));
        preset.setItalic(d.italic != u'0');
        preset.setUnderline(d.underline != u'0');
        if (!d.sizeForm && d.height < 0)  // the stored height is the more exact size
            preset.setPointSizeF(-d.height * 72.0 / kCanvasDpi);
    }
    const std::optional<FontChoice> chosen = chooseFont(preset, d.color(), owner);
    if (!chosen) return descriptor;
    return fontSelectDescriptor(chosen->font, chosen->color);
}

std::optional<FontChoice> chooseFont(const QFont& font, const QColor& color, QWidget* owner) {
    FontSelectDialog dialog(font, color, owner);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return FontChoice{dialog.chosenFont(), dialog.chosenColor()};
}

int GETTXLEN(const QPainter* dc, const QString& text) {
    if (!dc) return 0;
    return int(std::ceil(QFontMetricsF(dc->font()).horizontalAdvance(text)));
}

int GETTXHGT(const QPainter* dc, const QString&) {
    if (!dc) return 0;
    return int(std::ceil(QFontMetricsF(dc->font()).height()));
}

void textOut(QPainter& dc, const QPointF& reference, const QString& line, int escapement,
             TextAnchor anchor) {
    const QFontMetricsF metrics(dc.font());
    const qreal advance = metrics.horizontalAdvance(line);
    const qreal x = anchor == TextAnchor::Left    ? 0.0
                    : anchor == TextAnchor::Right ? -advance
                                                  : -advance / 2;
    dc.save();
    dc.translate(reference);
    dc.rotate(-escapement / 10.0);  // counter-clockwise on a Y-down widget
    dc.drawText(QPointF(x, metrics.ascent()), line);
    dc.restore();
}

void SETFONT(QObject* control) {
    auto* rich = qobject_cast<RICHEDIT20*>(control);
    if (!rich) return;
    rich->setCTEXT(rich->value());
    rt::CharFormat format;
    format.mask = rt::CharFormat::Bold | rt::CharFormat::Italic | rt::CharFormat::Underline |
                  rt::CharFormat::StrikeOut | rt::CharFormat::Protected | rt::CharFormat::Size |
                  rt::CharFormat::Color | rt::CharFormat::Face | rt::CharFormat::Offset |
                  rt::CharFormat::Charset;
    format.face = QStringLiteral("Arial");
    format.heightTwips = 200;
    format.color = Qt::black;
    format.charset = 0;
    rich->applyCharFormat(format);
}

QStringList listedFontFamilies(const QStringList& families) {
    static const QRegularExpression foundry(QStringLiteral("\\s*\\[[^\\]]*\\]\\s*$"));
    QStringList names;
    QSet<QString> seen;
    for (const QString& family : families) {
        const QString name = QString(family).remove(foundry).trimmed();
        if (name.isEmpty() || seen.contains(name.toCaseFolded())) continue;
        seen.insert(name.toCaseFolded());
        names << name;
    }
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

const QStringList& programFaces() {
    static const QStringList faces = {QStringLiteral("Arial"), QStringLiteral("Courier New"),
                                      QStringLiteral("Times New Roman")};
    return faces;
}

bool _FILLAFONTS() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    QStringList families;
    for (const auto system : {QFontDatabase::Latin, QFontDatabase::Symbol})
        families << QFontDatabase::families(system);
    QStringList fonts;
    for (const QString& name : listedFontFamilies(families)) fonts << name.leftJustified(40, u' ');
    GAFONTS = fonts;
    return true;
}

}  // namespace qf
