/*
 * Lets the user shift printed output in 1/32 inch steps and scale it in percent. The three scroll
 * bars hold the state while the dialog is open: each change of a bar rewrites the text boxes and,
 * for the vertical ones, the preview. Up and Down keys in a text box are turned into steps of its
 * bar and so take the same path. Only OK copies the bars into NADJH, NADJV and NADJS, the members
 * the opener's values came in by; Cancel leaves those as they were.
 */
#include "dialogs/printadjust.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <cstdlib>

#include "dialogs/dialogcontrols.h"
#include "runtime/gui/dialogunits.h"

namespace qf {

namespace {

// The preview of the scale: the normal-size frame and the scaled one, which
// share their bottom-left corner.
class ScalePreview : public QWidget {
public:
    // Keeps a pointer to the dialog's size, not a copy: the dialog changes the size in place and
    // calls update(). The size must exist as long as the preview can paint.
    ScalePreview(QWidget* parent, const QSize* scaled) : QWidget(parent), scaled_(scaled) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Widget y grows downward, so each frame starts its own height above this corner and grows
        // up and to the right. In a widget 80 high the corner is at y 76: a frame 60 high starts
        // at 16, one 72 high at 4.
        const QPoint corner(4, height() - 4);
        const QSize normal = PRINTADJUST::normalFrame();
        p.setPen(QPen(palette().color(QPalette::WindowText), 2));
        p.drawRect(
            QRect(corner.x(), corner.y() - normal.height(), normal.width(), normal.height()));
        p.setPen(QPen(Qt::darkCyan, 1));
        p.drawRect(
            QRect(corner.x(), corner.y() - scaled_->height(), scaled_->width(), scaled_->height()));
    }

private:
    const QSize* scaled_;
};

// An up/down spin button: its upper arrow counts up, toward "Up" and
// "larger", and the slider stands the higher the larger the value. A plain
// vertical scroll bar counts up toward its lower end.
class UpDownSpinner : public QScrollBar {
public:
    explicit UpDownSpinner(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
        // Puts the maximum at the top. This turns only the drawing and the slider; the arrows are
        // turned in actionAt.
        setInvertedAppearance(true);
    }

protected:
    // Handles the arrows and the area beside the slider itself, since the base class would step
    // them the other way. A press on the slider goes to the base class, which does the dragging.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            QStyleOptionSlider option;
            initStyleOption(&option);
            const SliderAction action = actionAt(style()->hitTestComplexControl(
                QStyle::CC_ScrollBar, &option, event->position().toPoint(), this));
            if (action != SliderNoAction) {
                triggerAction(action);
                setRepeatAction(action);  // held down, it goes on stepping
                event->accept();
                return;
            }
        }
        QScrollBar::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The base class did not see a press handled above, so the repeat started there is ended
        // here; otherwise the bar would go on stepping after the release.
        setRepeatAction(SliderNoAction);
        QScrollBar::mouseReleaseEvent(event);
    }

private:
    // What a press on an arrow or beside the slider does, upside down as
    // the bar is drawn; none for the slider itself.
    static SliderAction actionAt(QStyle::SubControl part) {
        // SubLine and SubPage are the parts at the upper end, which normally count down; here they
        // add. From 0, one press on the upper arrow gives 1.
        switch (part) {
            case QStyle::SC_ScrollBarSubLine:
                return SliderSingleStepAdd;
            case QStyle::SC_ScrollBarAddLine:
                return SliderSingleStepSub;
            case QStyle::SC_ScrollBarSubPage:
                return SliderPageStepAdd;
            case QStyle::SC_ScrollBarAddPage:
                return SliderPageStepSub;
            default:
                return SliderNoAction;
        }
    }
};

// The word carries the sign and the number is absolute: -5 with "Right" and "Left" gives "Left
// 5/32 Inch". Fractions are not reduced, so 16 reads "16/32".
QString signedText(int p, const char* more, const char* less) {
    if (p == 0) return QStringLiteral("0");
    return QStringLiteral("%1 %2/32 Inch").arg(QLatin1String(p > 0 ? more : less)).arg(std::abs(p));
}

}  // namespace

QString PRINTADJUST::horizontalTextFor(int p) {
    return signedText(p, "Right", "Left");
}
QString PRINTADJUST::verticalTextFor(int p) {
    return signedText(p, "Up", "Down");
}
QString PRINTADJUST::scaleTextFor(int p) {
    // Only %1 is a place marker for arg; the percent sign after it stays in the text, so 7 gives
    // "7% larger than normal".
    if (p > 0) return QStringLiteral("%1% larger than normal").arg(p);
    if (p < 0) return QStringLiteral("%1% smaller than normal").arg(-p);
    return QStringLiteral("0%");
}

QString PRINTADJUST::horizontalText() const {
    return text_[0]->text();
}
QString PRINTADJUST::verticalText() const {
    return text_[1]->text();
}
QString PRINTADJUST::scaleText() const {
    return text_[2]->text();
}

PRINTADJUST::PRINTADJUST(QWidget* opener, int hadj, int vadj, int sadj,
                         const QString& formatDescription)
    : QDialog(opener), NADJH(hadj), NADJV(vadj), NADJS(sadj) {
    setObjectName(QStringLiteral("PrintAdjustDlg"));
    setModal(true);
    setWindowTitle(QStringLiteral("Print adjustments"));
    const rt::DialogUnits du(font());
    setFixedSize(du.size(299, 212));
    auto* hGroup = new QGroupBox(QStringLiteral("Adjust printer output registration"), this);
    hGroup->setObjectName(QStringLiteral("GROUPBOX1"));
    hGroup->setGeometry(du.rect(9, 6, 137, 135));
    auto* sGroup = new QGroupBox(QStringLiteral("Scale printed output"), this);
    sGroup->setObjectName(QStringLiteral("GROUPBOX2"));
    sGroup->setGeometry(du.rect(156, 6, 132, 135));

    // The row order is used all through the class: index 0 is horizontal, 1 vertical, 2 scale, the
    // same in start, spin_ and text_.
    struct Spin {
        const char* name;
        const char* textName;
        Qt::Orientation orientation;
        int range;
        QRect at, textAt;
    } spins[] = {
        {"HORIZONTALSPINNER1", "SINGLELINEEDIT1", Qt::Horizontal, 32, du.rect(40, 59, 75, 12),
         du.rect(41, 46, 75, 12)},
        {"VERTICALSPINNER1", "SINGLELINEEDIT2", Qt::Vertical, 32, du.rect(42, 112, 14, 19),
         du.rect(57, 113, 59, 17)},
        {"VERTICALSPINNER2", "SINGLELINEEDIT3", Qt::Vertical, 20, du.rect(176, 107, 13, 19),
         du.rect(189, 108, 81, 17)},
    };
    const int start[] = {hadj, vadj, sadj};
    for (int i = 0; i < 3; ++i) {
        QScrollBar* bar = spins[i].orientation == Qt::Vertical
                              ? new UpDownSpinner(this)
                              : new QScrollBar(Qt::Horizontal, this);
        bar->setObjectName(QLatin1String(spins[i].name));
        bar->setGeometry(spins[i].at);
        // The range must come before the value: a new scroll bar runs from 0 to 99 and would turn
        // a negative start into 0. A start beyond the range is pulled to its end, 40 to 32 for the
        // shifts, and OK then returns the 32.
        bar->setRange(-spins[i].range, spins[i].range);
        bar->setSingleStep(1);
        bar->setPageStep(1);
        bar->setValue(start[i]);
        spin_[i] = bar;
        text_[i] = new QLineEdit(this);
        text_[i]->setObjectName(QLatin1String(spins[i].textName));
        text_[i]->setGeometry(spins[i].textAt);
        text_[i]->setReadOnly(true);
        text_[i]->installEventFilter(this);
    }
    // The bars' signals are connected further down, so the first texts are set by hand, from the
    // bars' values and not the arguments, which may lie out of range.
    text_[0]->setText(horizontalTextFor(spin_[0]->value()));
    text_[1]->setText(verticalTextFor(spin_[1]->value()));
    text_[2]->setText(scaleTextFor(spin_[2]->value()));

    makeWrappedLabel(this, "FIXEDTEXT1",
                     QStringLiteral("Move printed output left/right in 1/32 inch increments:"),
                     du.rect(20, 23, 122, 18));
    makeWrappedLabel(this, "FIXEDTEXT2",
                     QStringLiteral("Move printed output up/down in 1/32 inch increments:"),
                     du.rect(20, 88, 122, 17));
    makeWrappedLabel(this, "FIXEDTEXT3",
                     QStringLiteral("Scale printed output per diagram below (maximum of +/- 20% ."),
                     du.rect(169, 25, 109, 19));

    // Multiplies before dividing, as whole numbers would lose the percentage otherwise. 20 gives
    // 48 by 72 and -20 gives 32 by 48; small steps can round away, so 1 still gives 40 by 60.
    // verticalSpin repeats this formula, and the two must agree.
    scaled_ = QSize(40 * (100 + spin_[2]->value()) / 100, 60 * (100 + spin_[2]->value()) / 100);
    preview_ = new ScalePreview(this, &scaled_);
    preview_->setObjectName(QStringLiteral("PREVIEW"));
    // The position is in dialog units but the size in pixels, like the frames drawn in it: the
    // largest, 48 by 72, fits with 4 pixels on each side.
    preview_->setGeometry(du.x(200), du.y(46), 56, 80);

    save_ = new QCheckBox(
        QStringLiteral("Save adjustments for selected format and use whenever this format is "
                       "selected."),
        this);
    save_->setObjectName(QStringLiteral("CHECKBOX1"));
    save_->setGeometry(du.rect(19, 145, 269, 15));
    makeLabel(this, "FIXEDTEXT4", QStringLiteral("Selected format is: "), du.rect(31, 161, 61, 13));
    makeLabel(this, "FIXEDTEXT5", formatDescription.trimmed(), du.rect(95, 161, 196, 13));
    auto* ok = makeButton(this, "PUSHBUTTON1", QStringLiteral("&OK"), du.rect(91, 186, 53, 12));
    auto* cancel =
        makeButton(this, "PUSHBUTTON2", QStringLiteral("&Cancel"), du.rect(158, 186, 53, 12));

    // The horizontal shift has no part in the preview, so it updates its text alone.
    connect(spin_[0], &QScrollBar::valueChanged, this,
            [this](int p) { text_[0]->setText(horizontalTextFor(p)); });
    connect(spin_[1], &QScrollBar::valueChanged, this, &PRINTADJUST::verticalSpin);
    connect(spin_[2], &QScrollBar::valueChanged, this, &PRINTADJUST::verticalSpin);
    connect(ok, &QPushButton::clicked, this, [this] {
        // The values come from the bars, not from the texts, and are stored before accept() so
        // that they are in place when the dialog returns.
        NADJH = spin_[0]->value();
        NADJV = spin_[1]->value();
        NADJS = spin_[2]->value();
        LUPDT = save_->isChecked();
        RESULT = 1;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        RESULT = 0;
        reject();
    });
}

bool PRINTADJUST::eventFilter(QObject* watched, QEvent* event) {
    // Up and Down in a value's box step its spin button as its arrows do:
    // up (or right) counts up, down (or left) counts down.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        for (int i = 0; i < 3; ++i)
            if (watched == text_[i] && (key == Qt::Key_Up || key == Qt::Key_Down)) {
                // triggerAction works on the value, so the inverted drawing does not matter, and
                // it stops at the ends of the range. The bar's valueChanged then updates the text.
                spin_[i]->triggerAction(key == Qt::Key_Up ? QAbstractSlider::SliderSingleStepAdd
                                                          : QAbstractSlider::SliderSingleStepSub);
                // The key is used up here and does not reach the text box.
                return true;
            }
    }
    return QDialog::eventFilter(watched, event);
}

// Serves both vertical bars, so it reads their values itself and refreshes both texts whichever of
// them moved.
void PRINTADJUST::verticalSpin() {
    text_[1]->setText(verticalTextFor(spin_[1]->value()));
    const int s = spin_[2]->value();
    text_[2]->setText(scaleTextFor(s));
    scaled_ = QSize(40 * (100 + s) / 100, 60 * (100 + s) / 100);
    // The preview cannot notice that the size it points to has changed; without this call it would
    // keep showing the old frame.
    preview_->update();
}

}  // namespace qf
