/*
 * Gives each product hook a neutral default, so a product overrides just what it needs. The editor
 * passed in becomes the QObject parent, which owns the extension and is what editor() looks up
 * again.
 */
#include "editor/productextension.h"

#include "editor/layouteditor.h"

namespace qf {

ProductExtension::ProductExtension(QObject* editor) : QObject(editor) {}

LayoutEditor* ProductExtension::editor() const {
    // The cast tests the parent's dynamic type, which is still a base class while base
    // constructors run, so callers must expect null.
    return qobject_cast<LayoutEditor*>(parent());
}

void ProductExtension::paintUnder(QPainter&, const QSize&, int, const QString&) {}
void ProductExtension::paintOver(QPainter&, const QSize&, int, const QString&) {}
int ProductExtension::designHeight(const QSize& canvas, const QString&) {
    return canvas.height();
}
bool ProductExtension::mouse(MousePhase, const CanvasMouse&) {
    return false;
}
QString ProductExtension::canvasMenu(int) {
    return QString();
}
void ProductExtension::prepareCanvasMenu(ContextMenu&, int) {}
void ProductExtension::prepareMenu(ContextMenu&, int) {}
void ProductExtension::newDesign() {}
void ProductExtension::enterMode(int) {}
void ProductExtension::loadExtras(const LayoutRecord&) {}
void ProductExtension::saveExtras(LayoutRecord&) {}
// From here on the hooks act by changing their reference arguments; an empty body leaves the
// caller's values standing.
void ProductExtension::prepareSheet(FormatArray&, const QString&, int, bool) {}
void ProductExtension::placeItem(ItemPlacement&) {}
void ProductExtension::pictureFrame(QRect&) {}
void ProductExtension::preparePlan(PrintPlan&, const PrintSettings&) {}
void ProductExtension::mergeDocument(const SnapshotObject&, QTextDocument&, bool&) {}

}  // namespace qf
