#include "controls/richtextcontrols.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>

#include "controls/canvascontrol.h"
#include "runtime/gui/dispatch.h"

namespace qf {

RICHEDIT20::RICHEDIT20(QWidget* owner) : rt::RichEdit(owner) {}

bool RICHEDIT20::UNDO() {
    return undoStep();
}

void RICHEDIT20::PASTE() {
    ctext_ = value();
    paste();
}

void RICHEDIT20::keyPressEvent(QKeyEvent* event) {
    ctext_ = value();
    rt::RichEdit::keyPressEvent(event);
}

void RICHEDIT20::resizeEvent(QResizeEvent* event) {
    ctext_ = value();
    rt::RichEdit::resizeEvent(event);
}

MULTIRICH::MULTIRICH(QWidget* owner) : RICHEDIT20(owner) {
    passMouseWhileDisabled(this);
    connect(this, &rt::RichEdit::caretFormatChanged, this, &MULTIRICH::FORMATNOTIFY);
}

CaretFormat MULTIRICH::caretFormat() const {
    const rt::CharFormat f = selectionCharFormat();
    CaretFormat c;
    c.points = f.points();
    c.bold = f.bold;
    c.italic = f.italic;
    c.underline = f.underline;
    c.face = f.face;
    c.red = f.color.red();
    c.green = f.color.green();
    c.blue = f.color.blue();
    c.alignment = paragraphAlignment();
    return c;
}

void MULTIRICH::FORMATNOTIFY() {
    emit formatNotified(caretFormat());
}

void MULTIRICH::mousePressEvent(QMouseEvent* event) {
    RICHEDIT20::mousePressEvent(event);
    if (QObject* owner = parent(); owner && rt::hasMethod(owner, "__REDRAW"))
        rt::invokeMethod(owner, "__REDRAW");
    if (event->button() == Qt::RightButton) prepareContextMenu();
}

void MULTIRICH::prepareContextMenu() {
    if (!menu_) return;
    const bool selected = selectionLength() > 0;
    for (QAction* action : menu_->actions()) {
        switch (action->data().toInt()) {
            case CutItem:
            case CopyItem:
            case DeleteItem:
                action->setEnabled(selected);
                break;
            case UndoItem:
                action->setEnabled(canUndo());
                break;
            default:
                break;
        }
    }
}

void MULTIRICH::contextMenuEvent(QContextMenuEvent* event) {
    if (!menu_) {
        RICHEDIT20::contextMenuEvent(event);
        return;
    }
    menu_->exec(event->globalPos());
}

void MULTIRICH::mouseReleaseEvent(QMouseEvent* event) {
    RICHEDIT20::mouseReleaseEvent(event);  // reports the format after a left release
    viewport()->update();
}

void MULTIRICH::changeEvent(QEvent* event) {
    RICHEDIT20::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) passMouseWhileDisabled(this);
}

}  // namespace qf
