/*
 * Holds the caption, font, text colour and background of a self-painted control. Setters store
 * their value and ask for a repaint; paintEvent then lets the subclass's DRAW fill an off-screen
 * image, which goes to the widget in one piece, so half-drawn states do not show.
 */
#include "util/controls/zelcustomtextcntrl.h"

#include <QImage>
#include <QPainter>

namespace qf::util {

ZELCUSTOMTEXTCNTRL::ZELCUSTOMTEXTCNTRL(QWidget* owner) : QWidget(owner) {}

QString ZELCUSTOMTEXTCNTRL::setCAPTION(const QString& text) {
    caption_ = text;
    UPDATE();
    return text;
}

FontObject ZELCUSTOMTEXTCNTRL::FONT() {
    if (font_) return *font_;
    // The owner's font is answered but not stored, so later changes to it show here; the widget's
    // own font below is stored and is the control's font from then on.
    if (const QWidget* owner = parentWidget(); owner && owner->testAttribute(Qt::WA_SetFont))
        return FontObject(owner->font());
    font_ = FontObject(QWidget::font());
    font_->CREATE();
    return *font_;
}

std::optional<FontObject> ZELCUSTOMTEXTCNTRL::setFONT(const std::optional<FontObject>& font) {
    font_ = font;
    setFont(font_ ? font_->HANDLE() : stockFont(StockFont::DefaultGui));
    UPDATE();
    return font_;
}

std::optional<FontObject> ZELCUSTOMTEXTCNTRL::FONT(const std::optional<FontObject>& font) {
    std::optional<FontObject> before = font_;
    font_ = font;
    setFont(font_ ? font_->HANDLE() : stockFont(StockFont::AnsiVariable));
    UPDATE();
    return before;
}

bool ZELCUSTOMTEXTCNTRL::setTEXTCOLOR(const QColor& color) {
    if (!color.isValid()) return false;
    textColor_ = color;
    repaint();
    return true;
}

void ZELCUSTOMTEXTCNTRL::setBackground(const std::optional<BRUSH>& brush) {
    background_ = brush;
    UPDATE();
}

void ZELCUSTOMTEXTCNTRL::UPDATE() {
    update();
}

void ZELCUSTOMTEXTCNTRL::DRAW(QPainter&) {}

QBrush ZELCUSTOMTEXTCNTRL::__SETCOLORS(QPainter& dc) {
    dc.setPen(textColor_.isValid() ? textColor_ : palette().color(QPalette::WindowText));
    if (!background_) {
        const QBrush face = palette().brush(QPalette::Button);
        dc.setBackground(face);
        return face;
    }
    // Lines a patterned brush up with the owner's surface: for a control at 30, 20 the origin
    // becomes -30, -20.
    if (const QWidget* surface = parentWidget()) dc.setBrushOrigin(mapFrom(surface, QPoint(0, 0)));
    dc.setBackground(background_->HANDLE());
    return background_->HANDLE();
}

QFont ZELCUSTOMTEXTCNTRL::paintFont() const {
    return font_ ? font_->HANDLE() : QWidget::font();
}

void ZELCUSTOMTEXTCNTRL::paintEvent(QPaintEvent*) {
    QImage buffer(size(), QImage::Format_ARGB32_Premultiplied);
    buffer.fill(Qt::transparent);
    {
        // This painter must end before the image is drawn below, hence the inner block.
        QPainter dc(&buffer);
        DRAW(dc);
    }
    QPainter(this).drawImage(0, 0, buffer);
}

}  // namespace qf::util
