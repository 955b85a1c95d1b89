#include "controls/canvascontrol.h"

#include <QWidget>

#include "controls/canvascoords.h"

namespace qf {

namespace {

int canvasHeightOf(const QWidget* control) {
    const QWidget* canvas = control->parentWidget();
    return canvas ? canvas->height() : 0;
}

}  // namespace

void placeOnCanvas(QWidget* control, const QPoint& origin, const QSize& size) {
    const QSize shown = size.expandedTo(QSize(kMinObjectSize, kMinObjectSize));
    control->setGeometry(canvasToWidget(QRect(origin, shown), canvasHeightOf(control)));
}

QPoint canvasOrigin(const QWidget* control) {
    return widgetToCanvas(control->geometry(), canvasHeightOf(control)).topLeft();
}

void passMouseWhileDisabled(QWidget* control) {
    control->setAttribute(Qt::WA_TransparentForMouseEvents, !control->isEnabled());
}

}  // namespace qf
