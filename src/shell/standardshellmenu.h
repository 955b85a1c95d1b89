#pragma once

#include <QByteArray>
#include <QHash>
#include <QMenuBar>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;

namespace qf::shell {

// A command's name and texts: the name is the method (or window class) that
// handles the command.
struct HYPERLABEL {
    QByteArray name;
    QString caption;
    QString description;
    QString helpContext;
};

// The main menu. Every item has an id; choosing an item, or pressing its
// accelerator, emits chosen() with the name bound to the id. Whoever carries
// the menu routes the name (STANDARDSHELLWINDOW::dispatchCommand).
class STANDARDSHELLMENU : public QMenuBar {
    Q_OBJECT
public:
    explicit STANDARDSHELLMENU(QWidget* owner);

    // The item or submenu with this id, or null.
    QAction* item(int id) const { return items_.value(id); }
    // The hyperlabel bound to this id; empty name when none.
    HYPERLABEL hyperLabel(int id) const { return labels_.value(id); }
    QList<int> itemIds() const { return items_.keys(); }

    void REGISTERITEM(int id, const HYPERLABEL& label);
    void UNREGISTERITEM(int id);
    // A new item `id` with `caption` placed before item `beforeId`, in the
    // same menu; false when `beforeId` is unknown or `id` is taken.
    bool INSERTITEM(int id, const QString& caption, int beforeId);
    void DELETEITEM(int id);
    void ENABLEITEM(int id);
    void DISABLEITEM(int id);

signals:
    void chosen(int id, const QByteArray& name);
    // The user opened the menu bar or moved onto an item.
    void menuSelected();

protected:
    // A menu bar without items, for a menu of other items.
    struct NoItems {};
    STANDARDSHELLMENU(QWidget* owner, NoItems);

    // Id 0: a submenu not reached by id.
    QMenu* submenu(QMenu* parent, int id, const QString& caption, const HYPERLABEL& label);
    QAction* addItem(QMenu* parent, int id, const HYPERLABEL& label,
                     const QKeySequence& accelerator = {});
    // Keeps the accelerators to the owner when it is a child window.
    void limitAccelerators(QWidget* owner);

private:
    // A new item owned by the menu that shows it, so it goes with that menu.
    QAction* newItem(int id, const QString& caption, QObject* holder);
    void watch(QMenu* menu);

    QHash<int, QPointer<QAction>> items_;
    QHash<int, HYPERLABEL> labels_;
};

}  // namespace qf::shell
