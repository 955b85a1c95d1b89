#include "editor/productextension.h"

namespace qf {

ProductExtension::ProductExtension(QObject* editor) : QObject(editor) {}

void ProductExtension::paintUnder(QPainter&, const QSize&, int, const QString&) {}
void ProductExtension::paintOver(QPainter&, const QSize&, int, const QString&) {}
void ProductExtension::sizeCanvas(QSize&) {}
bool ProductExtension::mousePress(const QPoint&) {
    return false;
}
bool ProductExtension::mouseMove(const QPoint&) {
    return false;
}
bool ProductExtension::mouseDrag(const QPoint&) {
    return false;
}
bool ProductExtension::mouseRelease(const QPoint&) {
    return false;
}
QString ProductExtension::canvasMenu(int) {
    return QString();
}
void ProductExtension::enterMode(int) {}
void ProductExtension::loadExtras(const LayoutRecord&) {}
void ProductExtension::saveExtras(LayoutRecord&) {}
void ProductExtension::prepareSheet(FormatArray&, const QString&, int, bool) {}
void ProductExtension::placeItem(ItemPlacement&) {}
void ProductExtension::pictureFrame(QRect&) {}
void ProductExtension::preparePlan(PrintPlan&, const PrintSettings&) {}
void ProductExtension::mergeDocument(const SnapshotObject&, QTextDocument&, bool&) {}

}  // namespace qf
