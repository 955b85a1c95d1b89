#pragma once

#include <QTreeWidget>

#include "addresses/mergedialog.h"

namespace qf::addresses {

// The address list of MERGEDLG1: a report view whose items can be ordered by
// code, last name or company.
class MERGEDLG1LISTVIEW : public QTreeWidget {
    Q_OBJECT

public:
    explicit MERGEDLG1LISTVIEW(QWidget* owner);

    // The columns whose texts the three comparisons order by.
    static constexpr int kType = 0;
    static constexpr int kLastName = 2;
    static constexpr int kCompany = 3;

    // 1 when the first item's text in that column is greater, -1 when it is
    // smaller, 0 when they are equal.
    static int SORTBYTYPE(const QTreeWidgetItem& a, const QTreeWidgetItem& b);
    static int SORTBYNAME(const QTreeWidgetItem& a, const QTreeWidgetItem& b);
    static int SORTBYCOMPANY(const QTreeWidgetItem& a, const QTreeWidgetItem& b);

    using Comparison = int (*)(const QTreeWidgetItem&, const QTreeWidgetItem&);
    // Orders the items by `comparison`; an item made by NEWITEM is below
    // another when the comparison answers -1.
    void sortBy(Comparison comparison);
    QTreeWidgetItem* NEWITEM();

private:
    friend class ListItem;
    Comparison comparison_ = nullptr;
};

// The merge selection with its addressees in a list view, built once at
// opening; nobody is selected until limits are accepted. Prints without a
// printer set-up, in reverse order when its box is ticked.
class MERGEDLG1 : public MergeDialogBase {
    Q_OBJECT

public:
    MERGEDLG1(QPointer<QObject> owner, const MergeAdjustments& adjustments,
              const QString& formatDescription, QPrinter* device, QWidget* parent = nullptr);
    ~MERGEDLG1() override;

    QString CSPAR1 = QStringLiteral("<NONE>");  // first and second sort column
    QString CSPAR2 = QStringLiteral("<NONE>");

    // Orders the table by the columns named ("CODE" stands for TYPE) through
    // sort.ntx; with no column named, record order, and the sort.ntx this
    // dialog wrote removed (one it did not write is left to whoever did).
    void SETSORTS(const QString& first, const QString& second);
    // A heading click: code, last name and company choose the comparison;
    // the items are then sorted by the comparison last chosen.
    void LISTVIEWCOLUMNCLICK(int column);
    quint32 RECSCOUNT();

    MERGEDLG1LISTVIEW* listView() const { return list_; }
    QComboBox* sortBox() const { return sort_; }

protected:
    bool setUpDevice(bool list, const QString& unreached) override;
    void limitsApplied() override;
    quint32 recordToRemove() override;
    void removed(quint32) override {}
    QString caption() const override;

private:
    void BUILDLISTVIEWCOLUMNS();
    void BUILDLISTVIEWITEMS();
    void NEWLVITEM(quint32 recno, const QStringList& values, bool list);

    MERGEDLG1LISTVIEW* list_;
    QComboBox* sort_;
    MERGEDLG1LISTVIEW::Comparison comparison_ = nullptr;
    bool sortFileMade_ = false;  // sort.ntx holds this dialog's last order
};

}  // namespace qf::addresses
