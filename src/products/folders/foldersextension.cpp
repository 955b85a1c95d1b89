#include "products/folders/foldersextension.h"

#include <QPainter>

#include "editor/guides.h"

namespace qf {

void FoldersExtension::paintUnder(QPainter& painter, const QSize& canvas, int, const QString&) {
    const int x = canvas.width() / 2;
    drawGuide(painter, guidePen(GuideSolid), QPoint(x, -1), QPoint(x, canvas.height() - 1),
              canvas.height());
}

}  // namespace qf
