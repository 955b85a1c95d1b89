#pragma once

#include <QColor>
#include <QWidget>
#include <memory>
#include <optional>

#include "imaging/zelpaintlib.h"

namespace qf {

// A control that shows one image object: scaled down to fit at its top
// left (fit mode) or stretched over the whole control, on the button-face
// colour; an empty control shows the button-shadow colour. It owns the
// image object and passes the object's change reports on to its parent
// window (ONZELPAINTLIB(control, operation), when the parent has it).
// Loading is the caller's business: load through IMAGE(), then INVALIDATE().
class ZELPAINTLIBCTRL : public QWidget {
    Q_OBJECT

public:
    explicit ZELPAINTLIBCTRL(QWidget* owner = nullptr);
    ~ZELPAINTLIBCTRL() override;

    ZELPAINTLIB* IMAGE() const { return image_.get(); }
    // Takes over `image` when it holds a picture (the old object is
    // destroyed); anything else is dropped and the control keeps its image.
    ZELPAINTLIB* IMAGE(std::unique_ptr<ZELPAINTLIB> image);
    Q_INVOKABLE bool ISVALID() const;

    Q_INVOKABLE bool IMAGEFIT() const { return fit_; }
    Q_INVOKABLE bool IMAGEFIT(bool on);

    // Zoom setting: 0 is 1:1, a positive value the factor, -n means 1/n. It
    // scales the reported size, not the drawing.
    double ZOOM() const { return zoom_; }
    double ZOOM(double zoom);
    double __REALZOOM() const;
    // The picture's size times the zoom, in whole pixels.
    Q_INVOKABLE int IMAGEWIDTH() const;
    Q_INVOKABLE int IMAGEHEIGHT() const;

    // With selection tracking on, a Shift+left press calls the parent's
    // ONTRACKSELECTION() (when it has one) and does nothing else.
    bool TRACKSELECTION() const { return trackSelection_; }
    void TRACKSELECTION(bool on) { trackSelection_ = on; }

    // The image's own background colour; none without a picture.
    std::optional<QColor> BACKGROUNDCOLOR() const;
    std::optional<QColor> BACKGROUNDCOLOR(const QColor& colour);

    Q_INVOKABLE void INVALIDATE() { update(); }

    // Draws the control's content into `dc`, which covers its client area.
    virtual void __DRAWCONTROL(QImage& dc);

    // The image object's change reports, passed on to the parent.
    Q_INVOKABLE void ONZELPAINTLIB(qf::ZELPAINTLIB* image, const QString& operation);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<ZELPAINTLIB> image_;
    bool fit_ = false;
    double zoom_ = 1.0;
    bool trackSelection_ = false;
};

}  // namespace qf
