/*
 * Playing and checking both go through the same frame-to-target transform, so the check judges the
 * geometry that would be drawn.
 */
#include "designpicture.h"

#include <QPainter>
#include <QTransform>
#include <new>

namespace qf::rt {

DesignPicture::DesignPicture(const QRectF& frame, DrawFunction draw, CheckFunction check)
    : frame_(frame), draw_(std::move(draw)), check_(std::move(check)) {}

// The step written last applies first: the frame's corner goes to the origin, is scaled, then
// moved. Callers rule out an empty frame, which would divide by zero.
QTransform DesignPicture::toTarget(const QRectF& target) const {
    QTransform t;
    t.translate(target.left(), target.top());
    t.scale(target.width() / frame_.width(), target.height() / frame_.height());
    t.translate(-frame_.left(), -frame_.top());
    return t;
}

bool DesignPicture::play(QPainter& p, const QRectF& target) const {
    if (isNull() || target.isEmpty()) return true;
    p.save();
    p.setClipRect(target, Qt::IntersectClip);
    p.setTransform(toTarget(target), true);
    bool whole = true;
    try {
        draw_(p);
    } catch (const std::bad_alloc&) {
        whole = false;
    }
    // Reached after a memory failure too, so the painter's saved state never stays behind.
    p.restore();
    return whole;
}

QStringList DesignPicture::undrawable(const QRectF& target) const {
    if (isNull() || target.isEmpty() || !check_) return {};
    return check_(toTarget(target));
}

}  // namespace qf::rt
