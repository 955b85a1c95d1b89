#pragma once

#include <QList>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace qf {

// One right-click menu of the editors and their controls ("DMENU", "IDMENU",
// "BBTMENU", ...), built from a fixed table per menu class. The menu itself
// is the popup; its actions carry their item id as data, submenus too.
//
// Choosing an item calls the owner's method of the item's name, with no
// arguments. An item whose method the owner lacks is shown disabled and stays
// so; the edit items of the rich-text menu (undo, cut, copy, paste, delete)
// fall back to the widget with the focus, as every window offers them.
class ContextMenu : public QMenu {
    Q_OBJECT

public:
    // `menuClass` is looked up without regard to case; an unknown class gives
    // an empty menu (isValid() false).
    ContextMenu(const QString& menuClass, QObject* owner, QWidget* parent = nullptr);

    // Whether a table exists for `menuClass` (any case).
    static bool exists(const QString& menuClass);
    // Every menu class that has a table, upper case.
    static QStringList menuClasses();

    bool isValid() const { return !menuClass_.isEmpty(); }
    // The window whose methods the items call; null once it is gone.
    QObject* owner() const { return owner_; }
    QString menuClass() const { return menuClass_; }    // upper case, e.g. "DMENU"
    QString resourceName() const { return resource_; }  // e.g. "DMenu"
    QString popupName() const { return popupName_; }    // e.g. "_SELECT"
    int popupId() const { return popupId_; }

    // The action of an item or submenu by id, searching submenus; null when
    // the menu does not hold it (or it was deleted).
    QAction* item(int id) const;
    // The method an item calls; empty for submenus, separators and unknown ids.
    QString method(int id) const;
    // Ids of every item and submenu still held, in menu order, depth first.
    QList<int> itemIds() const;
    // The items that add an object (their methods begin with "ADD"): the
    // editor greys them all while every object slot is taken.
    QList<int> addingItems() const;

    // Item states by id; an id the menu does not hold changes nothing.
    void ENABLEITEM(int id);
    void DISABLEITEM(int id);
    void CHECKITEM(int id);
    void UNCHECKITEM(int id);
    void DELETEITEM(int id);
    // Shows the popup at `globalPos` without blocking.
    void SHOWASPOPUP(const QPoint& globalPos);

private:
    void choose(QAction* action);
    bool ownerCan(const QString& method) const;

    QPointer<QObject> owner_;
    QString menuClass_;
    QString resource_;
    QString popupName_;
    int popupId_ = 0;
};

// Item ids the editors change before showing a menu.
namespace menuitem {
inline constexpr int StretchToFit = 24456;
inline constexpr int ImageMoveToBack = 24459;
inline constexpr int ImageMoveToFront = 24460;
inline constexpr int ImageOverBackground = 24461;
inline constexpr int ImageUnderBackground = 24462;
}  // namespace menuitem

}  // namespace qf
