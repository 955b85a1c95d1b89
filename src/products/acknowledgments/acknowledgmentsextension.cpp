#include "products/acknowledgments/acknowledgmentsextension.h"

#include <QPainter>

#include "editor/editormode.h"
#include "editor/guides.h"
#include "editor/layouteditor.h"

namespace qf {

void AcknowledgmentsExtension::paintUnder(QPainter& painter, const QSize& canvas, int,
                                          const QString&) {
    // The card folds across its longer side: a tall canvas folds
    // horizontally, a wide or square one vertically.
    const QPen pen = guidePen(GuideSolid);
    if (canvas.height() > canvas.width()) {
        const int y = canvas.height() / 2;
        drawGuide(painter, pen, QPoint(0, y), QPoint(canvas.width() - 1, y), canvas.height());
    } else {
        const int x = canvas.width() / 2;
        drawGuide(painter, pen, QPoint(x, -1), QPoint(x, canvas.height() - 1), canvas.height());
    }
}

void AcknowledgmentsExtension::enterMode(int mode) {
    // The text commands work on the first text before the user clicks into
    // one, whether or not the window had the keyboard focus to notice it.
    if (mode != TextMode || !editor()) return;
    if (QWidget* first = editor()->__GETFIRSTTEXTOBJECT()) editor()->OSELEDIT = first;
}

}  // namespace qf
