/*
 * Supplies small form controls: edits that move the focus by key, a read-only grid and a list
 * search. The edits note each key on its press and act on its release only if it was noted, and
 * they forget all noted keys when the focus leaves. The grid passes a double click on by method
 * name, so it needs no knowledge of the window's class.
 */
#include "controls/smallcontrols.h"

#include <QKeyEvent>
#include <QListWidget>

#include "runtime/gui/dispatch.h"

namespace qf {

namespace {

bool isEnter(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// Whether `event` releases a key pressed in the edit (one of `pressed`,
// which forgets it).
bool releasesPressed(const QKeyEvent* event, QSet<int>& pressed) {
    // Removing the key also answers whether it was there, so one press allows one move at most.
    return pressed.remove(event->key());
}

// Next and Down differ only at the last edit, where Next wraps.
enum class Step { Next, Down, Up };

// The focus moves of SMARTSLE through the edits of its window.
SMARTSLE* moveFrom(SMARTSLE* edit, Step step) {
    if (!edit) return edit;
    const QList<QWidget*> all = ACONTROLS(edit->parentWidget());
    QList<SMARTSLE*> edits;
    for (QWidget* w : all)
        if (auto* e = qobject_cast<SMARTSLE*>(w)) edits << e;
    const qsizetype at = edits.indexOf(edit);
    // Also the way out for an edit without a parent, for which the list is empty.
    if (at < 0) return edit;
    // With three edits, from index 2 Next goes to 0 and Down stays at 2; from 0, Up gives -1 and
    // is put back to 0. An edit that stays is still selected and focused again.
    qsizetype to = step == Step::Up ? at - 1 : at + 1;
    if (to < 0) to = 0;                                        // Up stays at the first
    if (to >= edits.size()) to = step == Step::Next ? 0 : at;  // Enter wraps, Down stays
    SMARTSLE* target = edits[to];
    target->selectAll();
    target->setFocus(Qt::TabFocusReason);
    return edit;
}

}  // namespace

QList<QWidget*> ACONTROLS(const QWidget* window) {
    QList<QWidget*> controls;
    if (!window) return controls;
    // Direct children only: controls inside a nested container are not found.
    for (QObject* child : window->children())
        if (child->isWidgetType()) controls << static_cast<QWidget*>(child);
    return controls;
}

SMARTSLE::SMARTSLE(QWidget* owner) : QLineEdit(owner) {}

SMARTSLE* SMARTSLE::NEXTSLE(SMARTSLE* edit) {
    return moveFrom(edit, Step::Next);
}
SMARTSLE* SMARTSLE::SLEDOWN(SMARTSLE* edit) {
    return moveFrom(edit, Step::Down);
}
SMARTSLE* SMARTSLE::SLEUP(SMARTSLE* edit) {
    return moveFrom(edit, Step::Up);
}

void SMARTSLE::keyPressEvent(QKeyEvent* event) {
    pressed_.insert(event->key());
    QLineEdit::keyPressEvent(event);
    // After the base call, which may leave Enter ignored and so pass it on to the parent.
    if (isEnter(event)) event->accept();  // Enter moves on; it does not close the form
}

void SMARTSLE::keyReleaseEvent(QKeyEvent* event) {
    QLineEdit::keyReleaseEvent(event);
    // Auto-repeat is tested first, so that a held key's repeated releases do not take it out of
    // the set before the real one.
    if (event->isAutoRepeat() || !releasesPressed(event, pressed_)) return;
    if (event->key() == Qt::Key_Up)
        SLEUP(this);
    else if (event->key() == Qt::Key_Down)
        SLEDOWN(this);
    else if (isEnter(event))
        NEXTSLE(this);
}

void SMARTSLE::focusOutEvent(QFocusEvent* event) {
    // The release of a key still held now goes to another widget, so its entry would otherwise
    // remain and let a later foreign release act.
    pressed_.clear();
    QLineEdit::focusOutEvent(event);
}

SLESPECIAL::SLESPECIAL(QWidget* owner) : QLineEdit(owner) {}

void SLESPECIAL::keyPressEvent(QKeyEvent* event) {
    pressed_.insert(event->key());
    QLineEdit::keyPressEvent(event);
    if (isEnter(event)) event->accept();
}

void SLESPECIAL::keyReleaseEvent(QKeyEvent* event) {
    QLineEdit::keyReleaseEvent(event);
    // Only Enter is taken out here; other keys stay noted until the focus leaves, without effect.
    // The move follows the window's tab order, unlike SMARTSLE's, which follows the child list.
    if (isEnter(event) && !event->isAutoRepeat() && releasesPressed(event, pressed_))
        focusNextChild();
}

void SLESPECIAL::focusOutEvent(QFocusEvent* event) {
    pressed_.clear();
    QLineEdit::focusOutEvent(event);
}

ROBROWSER::ROBROWSER(QWidget* owner) : QTableView(owner) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QAbstractItemView::doubleClicked, this, [this] { CELLDOUBLECLICK(); });
}

void ROBROWSER::CELLDOUBLECLICK() {
    QObject* owner = parent();
    QObject* window = owner ? owner->parent() : nullptr;
    if (window && rt::hasMethod(window, "OPENEDIT")) rt::invokeMethod(window, "OPENEDIT");
}

int FINDITEMCS(QListWidget* list, const QString& text) {
    if (!list) return 0;
    const QString wanted = text.trimmed();
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text().trimmed() == wanted) {
            list->setCurrentRow(i);
            return i + 1;
        }
    }
    // Current row and selection are separate states of the list, so both are cleared.
    list->setCurrentRow(-1);
    list->clearSelection();
    return 0;
}

}  // namespace qf
