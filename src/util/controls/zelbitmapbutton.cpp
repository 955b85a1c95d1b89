/*
 * Draws a push button and turns mouse and keyboard input into calls on its owner. The event
 * handlers keep the pressed, hot and focused flags and ask for a repaint; DRAW later reads those
 * flags to choose the look of frame, picture and text. Picture, caption and focus marks are laid
 * out inside _GETCLIENTRECT, so the drop-down variant makes room for its arrow strip by narrowing
 * that one area, while background and frame still cover the whole widget.
 */
#include "util/controls/zelbitmapbutton.h"

#include <qdrawutil.h>

#include <QBitmap>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "runtime/gui/dispatch.h"

namespace qf::util {

namespace {

using CaptionPos = ZELBITMAPBUTTON::CaptionPos;

// Halving rounds toward minus infinity, so a caption wider than the button
// starts left of it by the larger half.
int half(int value) {
    // For -5 the shift gives -3, where division by 2 would give -2.
    return value >> 1;
}

ButtonRect shrunk(ButtonRect r, int by) {
    return {r.left + by, r.top + by, r.right - by, r.bottom - by};
}

CaptionPos opposite(CaptionPos position) {
    switch (position) {
        case CaptionPos::LEFT:
            return CaptionPos::RIGHT;
        case CaptionPos::RIGHT:
            return CaptionPos::LEFT;
        case CaptionPos::TOP:
            return CaptionPos::BOTTOM;
        case CaptionPos::BOTTOM:
            return CaptionPos::TOP;
        case CaptionPos::CENTER:
            break;
    }
    return CaptionPos::CENTER;
}

// Places a w x h box in `r` against the side `position` names, 8 pixels in.
// Centring leaves out the area's own left and top, which are 0 in a client
// rectangle.
ButtonRect place(ButtonRect r, CaptionPos position, int w, int h) {
    constexpr int m = ZELBITMAPBUTTON::kMargin;
    // The centring reads the area's far edge, so that edge may be overwritten only afterwards. A
    // 30 x 10 box in a 100 x 40 area gets left 35, top 8, right 65, bottom 18 for TOP, and left
    // 62, top 15, right 92, bottom 25 for RIGHT.
    switch (position) {
        case CaptionPos::TOP:
            r.top += m;
            r.left = half(r.right - r.left - w);
            r.right = r.left + w;
            r.bottom = r.top + h;
            break;
        case CaptionPos::BOTTOM:
            r.bottom -= m;
            r.left = half(r.right - r.left - w);
            r.right = r.left + w;
            r.top = r.bottom - h;
            break;
        case CaptionPos::LEFT:
            r.left += m;
            r.top = half(r.bottom - r.top - h);
            r.bottom = r.top + h;
            r.right = r.left + w;
            break;
        case CaptionPos::RIGHT:
            r.right -= m;
            r.top = half(r.bottom - r.top - h);
            r.bottom = r.top + h;
            r.left = r.right - w;
            break;
        case CaptionPos::CENTER:
            r.top = half(r.bottom - r.top - h);
            r.bottom = r.top + h;
            r.left = half(r.right - r.left - w);
            r.right = r.left + w;
            break;
    }
    return r;
}

bool insideOf(const QWidget& widget, const QMouseEvent* event) {
    return CANVASAREA(widget).contains(event->position().toPoint());
}

}  // namespace

ZELBITMAPBUTTON::ZELBITMAPBUTTON(QWidget* owner) : ZELCUSTOMTEXTCNTRL(owner) {
    useTheme_ = ZELXPTHEMESLOADED();
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive only while a button is held, and the hot look would never
    // start.
    setMouseTracking(true);
    show();
    FONT(std::nullopt);
    FONT(FontObject(stockFont(StockFont::AnsiVariable)));
    UPDATE();
}

const std::optional<ImageList>& ZELBITMAPBUTTON::setIMAGELIST(
    const std::optional<ImageList>& images) {
    imageList_ = images;
    UPDATE();
    return imageList_;
}

bool ZELBITMAPBUTTON::setUSEXPTHEME(bool on) {
    useTheme_ = on;
    UPDATE();
    return on;
}

void ZELBITMAPBUTTON::SETSTATE(bool down) {
    if (down == down_) return;
    down_ = down;
    hot_ = false;
    UPDATE();
}

void ZELBITMAPBUTTON::CLICK() {
    const QByteArray name = objectName().toLatin1();
    if (QWidget* owner = parentWidget(); owner && !name.isEmpty() && rt::hasMethod(owner, name))
        rt::invokeMethod(owner, name);
}

bool ZELBITMAPBUTTON::themed() const {
    return useTheme_ && ZELXPTHEMESLOADED();
}

ThemeState ZELBITMAPBUTTON::themeState() const {
    // The first match wins: pressed outranks hot, hot outranks focus, and the enabled state is
    // asked only when none of the three flags is set.
    if (down_) return ThemeState::Pressed;
    if (hot_) return ThemeState::Hot;
    if (focused_) return ThemeState::Default;
    return isEnabled() ? ThemeState::Normal : ThemeState::Disabled;
}

int ZELBITMAPBUTTON::imageCount() const {
    return imageList_ ? int(imageList_->images.size()) : 0;
}

void ZELBITMAPBUTTON::DRAW(QPainter& dc) {
    // Colours come first because _DRAWBACKGROUND fills with the background set here; the later
    // steps paint over the earlier ones.
    __SETCOLORS(dc);
    _DRAWBACKGROUND(dc);
    _DRAWCONTROL(dc);
    _DRAWIMAGE(dc);
    _DRAWTEXT(dc);
    if (focused_) _DRAWFOCUS(dc);
}

void ZELBITMAPBUTTON::_DRAWBACKGROUND(QPainter& dc) {
    dc.fillRect(rect(), dc.background().color());
}

void ZELBITMAPBUTTON::_DRAWCONTROL(QPainter& dc) {
    QRect frame = rect();
    if (themed()) {
        DRAWTHEMEBACKGROUND(dc, *this, themeState(), frame);
        return;
    }
    // Leaves the outermost ring of pixels free for the outline that _DRAWFOCUS draws when no
    // themes are loaded.
    if (focused_) frame.adjust(1, 1, -1, -1);
    qDrawWinButton(&dc, frame, palette(), down_, nullptr);
}

void ZELBITMAPBUTTON::_DRAWIMAGE(QPainter& dc) {
    const int count = imageCount();
    if (count == 0) return;
    // Short lists fall back to their last picture: with two pictures, pressed and hot both show
    // picture 1; with one, picture 0. An empty list has returned above, so count - 1 is never
    // negative.
    const int index = down_ ? std::min(1, count - 1) : hot_ ? std::min(2, count - 1) : 0;
    const QPoint at(_CALCIMAGERECT().left, _CALCIMAGERECT().top);
    const QList<QPixmap>& images = imageList_->images;
    // A disabled button ignores the index: it shows picture 3 if there is one, otherwise a greyed
    // form of picture 0 that QIcon makes.
    if (isEnabled())
        dc.drawPixmap(at, images[index]);
    else if (count >= 4)
        dc.drawPixmap(at, images[3]);
    else
        dc.drawPixmap(at, QIcon(images[0]).pixmap(imageList_->imageSize, QIcon::Disabled));
}

void ZELBITMAPBUTTON::_DRAWTEXT(QPainter& dc) {
    dc.save();
    // The font must be set before _CALCTEXTRECT, which measures the caption with the painter's
    // font.
    dc.setFont(paintFont());
    const QRect r = _CALCTEXTRECT(dc).toQRect();
    const QString text = CAPTION();
    if (themed()) {
        DRAWTHEMETEXT(dc, *this, themeState(), text, r);
    } else {
        constexpr int flags =
            Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic | Qt::TextDontClip;
        if (!isEnabled()) {
            // Disabled text is embossed: a light copy one pixel down and
            // right under a grey one.
            dc.setPen(palette().color(QPalette::Light));
            dc.drawText(r.translated(1, 1), flags, text);
            dc.setPen(palette().color(QPalette::Dark));
        }
        dc.drawText(r, flags, text);
    }
    dc.restore();
}

void ZELBITMAPBUTTON::_DRAWFOCUS(QPainter& dc) {
    ButtonRect r = _GETCLIENTRECT();
    if (!ZELXPTHEMESLOADED()) {
        const QPoint outline[] = {{r.left, r.top},
                                  {r.right - 1, r.top},
                                  {r.right - 1, r.bottom - 1},
                                  {r.left, r.bottom - 1},
                                  {r.left, r.top}};
        dc.drawPolyline(outline, 5);
    }
    // Without an image list the dotted rectangle lies 4 pixels inside the area; with one it
    // surrounds the caption, 2 pixels out.
    if (!imageList_) {
        r = shrunk(r, 4);
    } else {
        dc.save();
        dc.setFont(paintFont());
        r = shrunk(_CALCTEXTRECT(dc), -2);
        dc.restore();
    }
    dc.save();
    dc.setPen(QPen(dc.pen().color(), 0, Qt::DotLine));
    dc.setBrush(Qt::NoBrush);
    // An outline one pixel wide reaches one pixel beyond the size given to drawRect, hence the 1
    // taken off right and bottom.
    dc.drawRect(r.toQRect().adjusted(0, 0, -1, -1));
    dc.restore();
}

ButtonRect ZELBITMAPBUTTON::_CALCTEXTRECT(const QPainter& dc) const {
    const ButtonRect area = _GETCLIENTRECT();
    const QString text = CAPTION();
    if (text.trimmed().isEmpty()) return shrunk(area, 6);
    const QSize size = QFontMetrics(dc.font()).size(Qt::TextShowMnemonic, text);
    ButtonRect r = place(area, captionPos_, area.left + size.width(), size.height());
    if (down_ || !isEnabled()) {
        r.top += 2;
        r.bottom += 2;
    }
    return r;
}

ButtonRect ZELBITMAPBUTTON::_CALCIMAGERECT() const {
    // The rectangle means something only with an image list: without one the size is invalid, -1 x
    // -1. _DRAWIMAGE returns before asking in that case.
    const QSize size = imageList_ ? imageList_->imageSize : QSize();
    ButtonRect r = place(_GETCLIENTRECT(), opposite(captionPos_), size.width(), size.height());
    if (down_ || !isEnabled()) {
        r.top += 2;
        r.bottom += 2;
    }
    return r;
}

ButtonRect ZELBITMAPBUTTON::_GETCLIENTRECT() const {
    return {0, 0, width(), height()};
}

QBrush ZELBITMAPBUTTON::_GETHALFTONEBRUSH() const {
    QImage pattern(8, 8, QImage::Format_MonoLSB);
    // Index 0 is white and 1 is black, so set pixels become set bits in the bitmap: pixel (0, 0)
    // gets 1, pixel (1, 0) gets 0.
    pattern.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) pattern.setPixel(x, y, (x + y + 1) % 2);
    return QBrush(QBitmap::fromImage(pattern));
}

void ZELBITMAPBUTTON::mousePressEvent(QMouseEvent* event) {
    ZELCUSTOMTEXTCNTRL::mousePressEvent(event);
    down_ = true;
    setFocus(Qt::MouseFocusReason);
    UPDATE();
}

void ZELBITMAPBUTTON::mouseMoveEvent(QMouseEvent* event) {
    ZELCUSTOMTEXTCNTRL::mouseMoveEvent(event);
    // While a button is held Qt sends moves from outside the widget too, so dragging off raises
    // the button and dragging back presses it again; the hot flag waits until no button is held.
    if (event->buttons() != Qt::NoButton)
        down_ = insideOf(*this, event);
    else
        hot_ = insideOf(*this, event);
    UPDATE();
}

void ZELBITMAPBUTTON::mouseReleaseEvent(QMouseEvent* event) {
    // Only a release while the button shows pressed, that is with the
    // pointer inside, is a click.
    const bool click = event->button() == Qt::LeftButton && down_;
    ZELCUSTOMTEXTCNTRL::mouseReleaseEvent(event);
    // Cleared before CLICK, so the owner's method finds the button raised.
    down_ = false;
    UPDATE();
    if (click) {
        CLICK();
        setFocus(Qt::MouseFocusReason);
    }
}

void ZELBITMAPBUTTON::leaveEvent(QEvent* event) {
    ZELCUSTOMTEXTCNTRL::leaveEvent(event);
    // With no button held, moves outside the widget do not arrive, so the hot look has to end here
    // when the pointer leaves.
    hot_ = false;
    UPDATE();
}

void ZELBITMAPBUTTON::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space) {
        ZELCUSTOMTEXTCNTRL::keyPressEvent(event);
        return;
    }
    // One click per key press; a held key's repeats click no more.
    if (!event->isAutoRepeat()) CLICK();
    event->accept();
}

void ZELBITMAPBUTTON::focusInEvent(QFocusEvent* event) {
    ZELCUSTOMTEXTCNTRL::focusInEvent(event);
    focused_ = true;
    UPDATE();
}

void ZELBITMAPBUTTON::focusOutEvent(QFocusEvent* event) {
    ZELCUSTOMTEXTCNTRL::focusOutEvent(event);
    focused_ = false;
    UPDATE();
}

void ZELBITMAPBUTTON::changeEvent(QEvent* event) {
    ZELCUSTOMTEXTCNTRL::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) UPDATE();
}

ZELDROPDOWNBITMAPBUTTON::ZELDROPDOWNBITMAPBUTTON(QWidget* owner) : ZELBITMAPBUTTON(owner) {}

ButtonRect ZELDROPDOWNBITMAPBUTTON::_GETCLIENTRECT() const {
    ButtonRect r = ZELBITMAPBUTTON::_GETCLIENTRECT();
    // A button 100 pixels wide leaves 86 for its contents, so a centred caption 30 wide starts at
    // 28.
    r.right -= kStrip;
    return r;
}

void ZELDROPDOWNBITMAPBUTTON::_DRAWCONTROL(QPainter& dc) {
    ZELBITMAPBUTTON::_DRAWCONTROL(dc);
    dc.save();
    // The arrow: rows 5, 3 and 1 pixels wide, one pixel lower when pressed.
    int a = width() - 11;
    int b = width();
    if (ISFOCUSED()) {
        --a;
        --b;
    }
    const int y = half(height()) - 2 + (ISDOWN() ? 1 : 0);
    dc.setPen(QPen(Qt::black, 0));
    // At width 100, unfocused, the rows run from x 89 to 93, 90 to 92 and 91 to 91.
    for (int row = 0; row < 3; ++row) dc.drawLine(a + row, y + row, b - 7 - row, y + row);

    // The strip's separator: a white line with a shadow line left of it.
    const int right = width() - (ISFOCUSED() ? 1 : 0);
    const int top = 4;
    const int bottom = height() - 4;
    dc.setPen(QPen(Qt::white, 0));
    // At width 100, unfocused, the white line stands at x 86, the first column past
    // _GETCLIENTRECT, and the shadow line at 85.
    dc.drawLine(right - kStrip, top, right - kStrip, bottom - 1);
    dc.setPen(QPen(palette().color(QPalette::Dark), 0));
    dc.drawLine(right - kStrip - 1, top, right - kStrip - 1, bottom - 1);
    dc.restore();
}

}  // namespace qf::util
