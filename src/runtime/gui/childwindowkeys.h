#pragma once

#include <QObject>
#include <QPointer>

class QMdiArea;
class QWidget;

namespace qf::rt {

// The keys of a child window's controls, beside the menu bar's: while
// `area` has an active child window and the focus is anywhere in the main
// window (the child, another control, the tool bar's boxes), Alt with a
// letter presses the button of that child whose key the letter is (the
// first shown and enabled one), or gives the focus to the control of a label
// with that key. A letter the main window's menu bar carries opens its menu
// whatever the child carries (Alt+S opens "Selection", never a Save the
// clerk did not ask for), as does a letter no control of the child carries.
// Dialogs and other top-level windows keep their own keys.
class ChildWindowKeys : public QObject {
    Q_OBJECT

public:
    explicit ChildWindowKeys(QMdiArea* area);

    // The control of the active child window that Alt with `key` (Qt::Key)
    // acts on; null when none, or when the menu bar takes the key.
    QWidget* controlFor(int key) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QMdiArea> area_;
};

}  // namespace qf::rt
