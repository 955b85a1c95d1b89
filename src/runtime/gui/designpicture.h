#pragma once

#include <QRectF>
#include <QStringList>
#include <functional>

class QPainter;
class QTransform;

namespace qf::rt {

// A picture of a design that can be played into any rectangle of any device.
// It keeps no recorded drawing: playing sets the transform from the frame to
// the target and calls the draw function, which renders anew at the target's
// resolution, so pictures stay sharp on a 600 dpi printer.
class DesignPicture {
public:
    // Draws in frame coordinates (the frame's own units, top-left origin);
    // throws std::bad_alloc when memory runs short for part of the drawing.
    using DrawFunction = std::function<void(QPainter&)>;
    // What of the design the draw function could not draw through
    // `toDevice` (frame coordinates to device pixels), one line each, so
    // that a printer can refuse before it prints a part short; empty when
    // everything can be drawn.
    using CheckFunction = std::function<QStringList(const QTransform& toDevice)>;

    DesignPicture() = default;
    DesignPicture(const QRectF& frame, DrawFunction draw, CheckFunction check = {});

    bool isNull() const { return !draw_ || frame_.isEmpty(); }
    QRectF frame() const { return frame_; }

    // Maps the frame onto target (in the painter's current coordinates) and draws, clipped
    // to the target. The painter's state is restored afterwards. False when
    // memory ran short and part of the picture was left out.
    bool play(QPainter& p, const QRectF& target) const;

    // What play() into `target` of a painter in device pixels would leave
    // out; empty for a picture without a check.
    QStringList undrawable(const QRectF& target) const;

private:
    QTransform toTarget(const QRectF& target) const;

    QRectF frame_;
    DrawFunction draw_;
    CheckFunction check_;
};

}  // namespace qf::rt
