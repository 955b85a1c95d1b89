#pragma once

#include <QRectF>
#include <functional>

class QPainter;

namespace qf::rt {

// A picture of a design that can be played into any rectangle of any device.
// It keeps no recorded drawing: playing sets the transform from the frame to
// the target and calls the draw function, which renders anew at the target's
// resolution, so pictures stay sharp on a 600 dpi printer.
class DesignPicture {
public:
    // Draws in frame coordinates (the frame's own units, top-left origin).
    using DrawFunction = std::function<void(QPainter&)>;

    DesignPicture() = default;
    DesignPicture(const QRectF& frame, DrawFunction draw);

    bool isNull() const { return !draw_ || frame_.isEmpty(); }
    QRectF frame() const { return frame_; }

    // Maps the frame onto target (in the painter's current coordinates) and draws, clipped
    // to the target. The painter's state is restored afterwards.
    void play(QPainter& p, const QRectF& target) const;

private:
    QRectF frame_;
    DrawFunction draw_;
};

}  // namespace qf::rt
