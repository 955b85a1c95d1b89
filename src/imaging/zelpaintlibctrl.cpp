#include "imaging/zelpaintlibctrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "runtime/gui/dispatch.h"

namespace qf {

ZELPAINTLIBCTRL::ZELPAINTLIBCTRL(QWidget* owner)
    : QWidget(owner), image_(std::make_unique<ZELPAINTLIB>(this)) {
    // Painted whole through one off-screen image: nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ZELPAINTLIBCTRL::~ZELPAINTLIBCTRL() = default;

ZELPAINTLIB* ZELPAINTLIBCTRL::IMAGE(std::unique_ptr<ZELPAINTLIB> image) {
    if (image && image->ISVALID()) {
        image_->DESTROY();
        image_ = std::move(image);
        update();
    }
    return image_.get();
}

bool ZELPAINTLIBCTRL::ISVALID() const {
    return image_ && image_->ISVALID();
}

bool ZELPAINTLIBCTRL::IMAGEFIT(bool on) {
    fit_ = on;
    update();
    return on;
}

double ZELPAINTLIBCTRL::ZOOM(double zoom) {
    zoom_ = zoom;
    update();
    return zoom_;
}

double ZELPAINTLIBCTRL::__REALZOOM() const {
    if (zoom_ == 0) return 1.0;
    return zoom_ > 0 ? zoom_ : 1.0 / std::abs(zoom_);
}

int ZELPAINTLIBCTRL::IMAGEWIDTH() const {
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

std::optional<QColor> ZELPAINTLIBCTRL::BACKGROUNDCOLOR(const QColor& colour) {
    if (!image_->SETBACKGROUNDCOLOR(colour)) return std::nullopt;
    return colour;
}

void ZELPAINTLIBCTRL::__DRAWCONTROL(QImage& dc) {
    const QColor face = palette().color(QPalette::Button);
    dc.fill(ISVALID() ? face : palette().color(QPalette::Dark));
    if (!ISVALID()) return;
    rt::RasterSurface surface(dc);
    if (fit_) {
        image_->SHOWFITTOWINDOWINDC(this, surface);
        return;
    }
    const QRect source(0, 0, image_->WIDTH(), image_->HEIGHT());
    image_->STRETCHEXDRAWDCBACKGROUND(surface, QRect(QPoint(0, 0), size()), source,
                                      image_->ISTRANSPARENT() ? &face : nullptr);
}

void ZELPAINTLIBCTRL::ONZELPAINTLIB(ZELPAINTLIB*, const QString& operation) {
    QObject* owner = parent();
    if (owner && rt::hasMethod(owner, "ONZELPAINTLIB"))
        rt::invokeMethod(owner, "ONZELPAINTLIB",
                         {QVariant::fromValue(static_cast<QObject*>(this)), operation});
}

void ZELPAINTLIBCTRL::paintEvent(QPaintEvent*) {
    QImage frame(size(), QImage::Format_RGB32);
    if (frame.isNull()) return;
    __DRAWCONTROL(frame);
    QPainter(this).drawImage(0, 0, frame);
}

void ZELPAINTLIBCTRL::mousePressEvent(QMouseEvent* event) {
    if (!ISVALID() || event->button() != Qt::LeftButton) return;
    if (trackSelection_ && (event->modifiers() & Qt::ShiftModifier)) {
        QObject* owner = parent();
        if (owner && rt::hasMethod(owner, "ONTRACKSELECTION"))
            rt::invokeMethod(owner, "ONTRACKSELECTION");
    }
}

}  // namespace qf
