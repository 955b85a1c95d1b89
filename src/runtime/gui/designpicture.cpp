#include "designpicture.h"

#include <QPainter>
#include <QTransform>

namespace qf::rt {

DesignPicture::DesignPicture(const QRectF& frame, DrawFunction draw)
    : frame_(frame), draw_(std::move(draw)) {}

void DesignPicture::play(QPainter& p, const QRectF& target) const {
    if (isNull() || target.isEmpty()) return;
    p.save();
    p.setClipRect(target, Qt::IntersectClip);
    QTransform t;
    t.translate(target.left(), target.top());
    t.scale(target.width() / frame_.width(), target.height() / frame_.height());
    t.translate(-frame_.left(), -frame_.top());
    p.setTransform(t, true);
    draw_(p);
    p.restore();
}

}  // namespace qf::rt
