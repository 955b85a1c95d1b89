#include "runtime/gui/childwindowkeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <algorithm>

namespace qf::rt {

namespace {

bool carries(const QString& text, int key) {
    return !text.isEmpty() && QKeySequence::mnemonic(text) == QKeySequence(Qt::ALT | key);
}

// Alt with a letter or digit and nothing else: the keys controls carry.
int mnemonicKey(const QEvent* event) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->modifiers() != Qt::AltModifier) return 0;
    const int k = key->key();
    return (k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9) ? k : 0;
}

// Whether the menu bar of the main window `window` carries `key` on an item
// the clerk can choose.
bool menuBarCarries(const QWidget* window, int key) {
    const auto* main = qobject_cast<const QMainWindow*>(window);
    const auto* bar = main ? qobject_cast<const QMenuBar*>(main->menuWidget()) : nullptr;
    if (!bar) return false;
    const QList<QAction*> items = bar->actions();
    return std::any_of(items.begin(), items.end(), [key](const QAction* a) {
        return a->isVisible() && a->isEnabled() && carries(a->text(), key);
    });
}

}  // namespace

ChildWindowKeys::ChildWindowKeys(QMdiArea* area) : QObject(area), area_(area) {
    qApp->installEventFilter(this);
}

QWidget* ChildWindowKeys::controlFor(int key) const {
    QMdiSubWindow* child = area_ ? area_->activeSubWindow() : nullptr;
    QWidget* focus = QApplication::focusWidget();
    // Wherever the focus is in the main window, its tool bar's boxes
    // included; dialogs and other top-level windows keep their own keys.
    if (!child || !focus || !area_->isActiveWindow() || focus->window() != area_->window())
        return nullptr;
    // The menu bar's own keys open its menus whatever window is active.
    if (menuBarCarries(area_->window(), key)) return nullptr;
    for (QWidget* w : child->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(child) || !w->isEnabled()) continue;
        if (auto* button = qobject_cast<QAbstractButton*>(w);
            button && carries(button->text(), key))
            return button;
        if (auto* label = qobject_cast<QLabel*>(w);
            label && label->buddy() && label->buddy()->isEnabled() && carries(label->text(), key))
            return label->buddy();
    }
    return nullptr;
}

bool ChildWindowKeys::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !watched->isWidgetType())
        return false;
    const int key = mnemonicKey(event);
    QWidget* control = key ? controlFor(key) : nullptr;
    if (!control) return false;
    // Taking the override keeps the menu bar's shortcut from firing; the key
    // press that follows then acts here.
    event->accept();
    if (type == QEvent::KeyPress) {
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            button->setFocus(Qt::ShortcutFocusReason);
            button->click();
        } else {
            control->setFocus(Qt::ShortcutFocusReason);
        }
    }
    return true;
}

}  // namespace qf::rt
