/*
 * A widget that shows one ZELPAINTLIB, passes its messages on to the parent widget and manages two
 * scroll bars. The control itself holds the scroll positions: bar actions, the scroll methods and
 * mouse drags change horzPos_ and vertPos_, then __VALIDATESCROLLING clamps them and writes them
 * back to the bars. __VALIDATESCROLLBARS sets up the ranges and starts again at zero, and has to
 * run before positions can move. Painting fills an off-screen frame through __DRAWCONTROL and
 * copies it to the widget.
 */
#include "imaging/zelpaintlibctrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "runtime/gui/dispatch.h"

namespace qf {

ZELPAINTLIBCTRL::ZELPAINTLIBCTRL(QWidget* owner)
    : QWidget(owner), image_(std::make_unique<ZELPAINTLIB>(this)) {
    // Painted whole through one off-screen image: nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Both bars are children of the control, which deletes them with itself.
    horizontal_ = new QScrollBar(Qt::Horizontal, this);
    vertical_ = new QScrollBar(Qt::Vertical, this);
    for (QScrollBar* bar : {horizontal_, vertical_}) {
        // The same steps as in scroll, which does the actual moving.
        bar->setSingleStep(4);
        bar->setPageStep(20);
        bar->hide();
        const bool horizontal = bar == horizontal_;
        // Qt sends this signal after it has moved the slider position but before it takes that as
        // the value, so barAction can still put its own position in.
        connect(bar, &QScrollBar::actionTriggered, this,
                [this, horizontal](int action) { barAction(horizontal, action); });
        connect(bar, &QScrollBar::sliderReleased, this,
                [this, horizontal] { scroll(horizontal, ThumbReleased, 0); });
    }
}

ZELPAINTLIBCTRL::~ZELPAINTLIBCTRL() = default;

// An empty or missing image changes nothing and the current one is returned. The control keeps
// ownership, so the returned pointer lasts until the next image is taken. The old image is emptied
// first, because its destructor alone would not tell its owner. The new one keeps the owner it
// came with.
ZELPAINTLIB* ZELPAINTLIBCTRL::IMAGE(std::unique_ptr<ZELPAINTLIB> image) {
    if (image && image->ISVALID()) {
        image_->DESTROY();
        image_ = std::move(image);
        if (wantScrollBar_) __VALIDATESCROLLBARS();
        update();
    }
    return image_.get();
}

bool ZELPAINTLIBCTRL::ISVALID() const {
    return image_ && image_->ISVALID();
}

bool ZELPAINTLIBCTRL::IMAGEFIT(bool on) {
    fit_ = on;
    if (wantScrollBar_) __VALIDATESCROLLBARS();
    update();
    return on;
}

double ZELPAINTLIBCTRL::ZOOM(double zoom) {
    zoom_ = zoom;
    if (zoom != 0 && wantScrollBar_) __VALIDATESCROLLBARS();
    update();
    return zoom_;
}

bool ZELPAINTLIBCTRL::WANTSCROLLBAR(bool on) {
    wantScrollBar_ = on;
    if (on) {
        // Zoom 0 means the picture's own size, so switching the bars on gives up an earlier zoom.
        zoom_ = 0;
        __VALIDATESCROLLBARS();
    }
    return on;
}

// A bar is shown where the picture at its zoom is larger than the control, and not at all in fit
// mode. For a 500 x 500 picture in a 400 x 400 control, with a frame of 1 and bars 16 thick, both
// bars show and each range ends at 100 + 2 + 16 = 118.
void ZELPAINTLIBCTRL::__VALIDATESCROLLBARS() {
    const int w = IMAGEWIDTH();
    const int h = IMAGEHEIGHT();
    // Every recalculation returns to the top left corner.
    horzPos_ = vertPos_ = horzMax_ = vertMax_ = 0;
    horzBar_ = width() < w && !fit_;
    vertBar_ = height() < h && !fit_;
    const int edge = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    if (horzBar_) horzMax_ = w - width() + 2 * edge + (vertBar_ ? extent : 0);
    if (vertBar_) vertMax_ = h - height() + 2 * edge + (horzBar_ ? extent : 0);
    const struct {
        QScrollBar* bar;
        bool shown;
        int max;
    } axes[] = {{horizontal_, horzBar_, horzMax_}, {vertical_, vertBar_, vertMax_}};
    for (const auto& axis : axes) {
        // Blocked so that these settings do not come back as if the user had moved the bar.
        const QSignalBlocker quiet(axis.bar);
        axis.bar->setRange(0, axis.max);
        axis.bar->setValue(0);
        axis.bar->setVisible(axis.shown);
    }
    // Needs the new horzBar_ and vertBar_, which decide how long each bar is.
    placeBars();
    INVALIDATE();
}

// Every change of position ends here. A position of 120 with a maximum of 118 becomes 118, and an
// axis without a bar has maximum 0 and so stays at 0.
void ZELPAINTLIBCTRL::__VALIDATESCROLLING(bool horizontal) {
    int& pos = horizontal ? horzPos_ : vertPos_;
    pos = std::clamp(pos, 0, horizontal ? horzMax_ : vertMax_);
    QScrollBar* bar = horizontal ? horizontal_ : vertical_;
    {
        // Setting the slider position can itself send an action, which would lead back here
        // through barAction and scroll.
        const QSignalBlocker quiet(bar);
        bar->setSliderPosition(pos);
        bar->setValue(pos);
    }
    INVALIDATE();
}

void ZELPAINTLIBCTRL::VERTICALSCROLL(int request, int thumb) {
    scroll(false, request, thumb);
}

void ZELPAINTLIBCTRL::HORIZONTALSCROLL(int request, int thumb) {
    scroll(true, request, thumb);
}

// thumb is read for ThumbTrack alone. Requests without a case leave the position as it is, but it
// is still clamped and the control redrawn.
void ZELPAINTLIBCTRL::scroll(bool horizontal, int request, int thumb) {
    if (!ISVALID()) return;
    int& pos = horizontal ? horzPos_ : vertPos_;
    switch (request) {
        case LineBack:
            pos -= 4;
            break;
        case LineForward:
            pos += 4;
            break;
        case PageBack:
            pos -= 20;
            break;
        case PageForward:
            pos += 20;
            break;
        case ThumbTrack:
            pos = thumb;
            break;
        default:
            break;
    }
    __VALIDATESCROLLING(horizontal);
}

// Translates Qt's slider actions into the requests that scroll knows, so that the bars and the
// public scroll methods share one path.
void ZELPAINTLIBCTRL::barAction(bool horizontal, int action) {
    QScrollBar* bar = horizontal ? horizontal_ : vertical_;
    int request = EndScroll;
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            request = LineBack;
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            request = LineForward;
            break;
        case QAbstractSlider::SliderPageStepSub:
            request = PageBack;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            request = PageForward;
            break;
        case QAbstractSlider::SliderMove:
            request = ThumbTrack;
            break;
        case QAbstractSlider::SliderToMinimum:
            request = ToStart;
            break;
        case QAbstractSlider::SliderToMaximum:
            request = ToEnd;
            break;
        default:
            break;
    }
    scroll(horizontal, request, bar->sliderPosition());
    // The position is ours: the bar applies it instead of its own step.
    bar->setSliderPosition(horizontal ? horzPos_ : vertPos_);
}

void ZELPAINTLIBCTRL::placeBars() {
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Each bar stops short of the corner when the other is shown: in a 400 x 400 control with bars
    // 16 thick, both are 384 long.
    horizontal_->setGeometry(0, height() - extent, width() - (vertBar_ ? extent : 0), extent);
    vertical_->setGeometry(width() - extent, 0, extent, height() - (horzBar_ ? extent : 0));
}

void ZELPAINTLIBCTRL::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBars();
}

// Negative zooms shrink: -2 gives 0.5, while 2 gives 2. The result is above zero, and 0 counts as
// 1.
double ZELPAINTLIBCTRL::__REALZOOM() const {
    if (zoom_ == 0) return 1.0;
    return zoom_ > 0 ? zoom_ : 1.0 / std::abs(zoom_);
}

int ZELPAINTLIBCTRL::IMAGEWIDTH() const {
    // Cut to whole pixels, and 0 without a picture.
    return int(image_->WIDTH() * __REALZOOM());
}

int ZELPAINTLIBCTRL::IMAGEHEIGHT() const {
    return int(image_->HEIGHT() * __REALZOOM());
}

std::optional<QColor> ZELPAINTLIBCTRL::BACKGROUNDCOLOR() const {
    QColor colour;
    if (!image_->GETBACKGROUNDCOLOR(&colour)) return std::nullopt;
    return colour;
}

// The colour comes back only if the image stored it; an empty image or an invalid colour gives
// nothing.
std::optional<QColor> ZELPAINTLIBCTRL::BACKGROUNDCOLOR(const QColor& colour) {
    if (!image_->SETBACKGROUNDCOLOR(colour)) return std::nullopt;
    return colour;
}

void ZELPAINTLIBCTRL::__DRAWCONTROL(QImage& dc) {
    const QColor face = palette().color(QPalette::Button);
    // The whole frame is filled before any drawing, which covers the area a fitted picture leaves
    // free.
    dc.fill(ISVALID() ? face : palette().color(QPalette::Dark));
    if (!ISVALID()) return;
    rt::RasterSurface surface(dc);
    if (fit_) {
        image_->SHOWFITTOWINDOWINDC(this, surface);
        return;
    }
    const QRect source(0, 0, image_->WIDTH(), image_->HEIGHT());
    // The button colour goes under transparent pictures only; null asks for a plain copy.
    image_->STRETCHEXDRAWDCBACKGROUND(surface, QRect(QPoint(0, 0), size()), source,
                                      image_->ISTRANSPARENT() ? &face : nullptr);
}

// The parent is given this control in place of the image. Without a parent, or if it lacks the
// method, the message ends here.
void ZELPAINTLIBCTRL::ONZELPAINTLIB(ZELPAINTLIB*, const QString& operation) {
    QObject* owner = parent();
    if (owner && rt::hasMethod(owner, "ONZELPAINTLIB"))
        rt::invokeMethod(owner, "ONZELPAINTLIB",
                         {QVariant::fromValue(static_cast<QObject*>(this)), operation});
}

void ZELPAINTLIBCTRL::paintEvent(QPaintEvent*) {
    QImage frame(size(), QImage::Format_RGB32);
    // A control without any area gives a null frame, which cannot be painted on.
    if (frame.isNull()) return;
    __DRAWCONTROL(frame);
    QPainter(this).drawImage(0, 0, frame);
}

void ZELPAINTLIBCTRL::mousePressEvent(QMouseEvent* event) {
    if (!ISVALID() || event->button() != Qt::LeftButton) return;
    // A Shift click is reported to the parent and never starts a drag, whether or not a bar is
    // shown.
    if (trackSelection_ && (event->modifiers() & Qt::ShiftModifier)) {
        QObject* owner = parent();
        if (owner && rt::hasMethod(owner, "ONTRACKSELECTION"))
            rt::invokeMethod(owner, "ONTRACKSELECTION");
        return;
    }
    if (!horzBar_ && !vertBar_) return;
    // Qt keeps sending the moves to the pressed control until the release.
    dragging_ = true;
    setCursor(Qt::ClosedHandCursor);
    const QPoint at = event->position().toPoint();
    if (at.y() <= height()) lastY_ = at.y();
    if (at.x() <= width()) lastX_ = at.x();
}

// Positions outside the control are skipped without updating the last point, so the picture
// catches up when the mouse comes back in. Going from y 50 to y 40 adds 10 to vertPos_.
void ZELPAINTLIBCTRL::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || !ISVALID()) return;
    const QPoint at = event->position().toPoint();
    // Moving up or left raises the position.
    if (at.y() >= 0 && at.y() <= height() && at.y() != lastY_) {
        vertPos_ += lastY_ - at.y();
        lastY_ = at.y();
        __VALIDATESCROLLING(false);
    }
    if (at.x() >= 0 && at.x() <= width() && at.x() != lastX_) {
        horzPos_ += lastX_ - at.x();
        lastX_ = at.x();
        __VALIDATESCROLLING(true);
    }
}

void ZELPAINTLIBCTRL::mouseReleaseEvent(QMouseEvent* event) {
    // The image is not tested here, so a drag whose picture vanished meanwhile still ends and
    // gives the cursor back.
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    dragging_ = false;
    unsetCursor();
}

}  // namespace qf
