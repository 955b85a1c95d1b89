/*
 * Builds a tree whose items are addressed by name. Each name is stored in column 0 under its own
 * role, apart from the shown text, and lookups walk the tree, so an insert takes longer as the
 * tree grows. INSERTITEM finishes its checks before it creates a node.
 */
#include "util/controls/zeltreeview.h"

namespace qf::util {

namespace {

constexpr int kNameRole = Qt::UserRole;

}  // namespace

ZELTREEVIEW::ZELTREEVIEW(QWidget* owner) : QTreeWidget(owner) {
    setHeaderHidden(true);
}

bool ZELTREEVIEW::ADDITEM(const QString& parent, const TreeViewItem& item, bool hasChildren) {
    return INSERTITEM(parent, kLast, item, hasChildren);
}

bool ZELTREEVIEW::INSERTITEM(const QString& parent, const QString& after, const TreeViewItem& item,
                             bool hasChildren) {
    // Names must be unique in the whole tree, not just among siblings.
    if (item.name.isEmpty() || itemNamed(item.name)) return false;
    QTreeWidgetItem* under = invisibleRootItem();
    if (!parent.isEmpty() && !(under = itemNamed(parent))) return false;

    int index = under->childCount();
    if (after == kFirst) {
        index = 0;
    } else if (!after.isEmpty() && after != kLast) {
        QTreeWidgetItem* previous = itemNamed(after);
        // A top-level item has a null parent(), so the invisible root stands in for it before the
        // comparison.
        if (!previous || (previous->parent() ? previous->parent() : invisibleRootItem()) != under)
            return false;
        index = under->indexOfChild(previous) + 1;
    }
    auto* node = new QTreeWidgetItem(QStringList{item.text});
    node->setData(0, kNameRole, item.name);
    if (hasChildren) node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    under->insertChild(index, node);
    return true;
}

QTreeWidgetItem* ZELTREEVIEW::itemNamed(const QString& name) const {
    for (QTreeWidgetItemIterator it(const_cast<ZELTREEVIEW*>(this)); *it; ++it)
        if ((*it)->data(0, kNameRole).toString() == name) return *it;
    return nullptr;
}

}  // namespace qf::util
