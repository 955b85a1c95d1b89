#pragma once

#include <QString>
#include <QTreeWidget>

namespace qf::util {

// One item of a tree view: the name it is found by and the text it shows.
struct TreeViewItem {
    QString name;
    QString text;
};

// A tree view whose insert can show an item as expandable before it has
// children. Items are found by name; an empty parent name is the top level.
class ZELTREEVIEW : public QTreeWidget {
    Q_OBJECT

public:
    explicit ZELTREEVIEW(QWidget* owner = nullptr);

    // The after name "LAST" (or empty) appends, "FIRST" puts the item first.
    static inline const QString kLast = QStringLiteral("LAST");
    static inline const QString kFirst = QStringLiteral("FIRST");

    // Inserts `item` last under `parent`.
    bool ADDITEM(const QString& parent, const TreeViewItem& item, bool hasChildren);
    // Inserts `item` under `parent` after the item named `after`; with
    // `hasChildren` it shows an expand button at once. False, nothing
    // changed, when the parent or the after item is unknown, the after item
    // is not under that parent, or an item of that name exists already.
    bool INSERTITEM(const QString& parent, const QString& after, const TreeViewItem& item,
                    bool hasChildren = false);

    // The item of that name, or null.
    QTreeWidgetItem* itemNamed(const QString& name) const;
};

}  // namespace qf::util
