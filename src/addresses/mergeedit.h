#pragma once

#include <QDialog>
#include <QFrame>
#include <QList>
#include <memory>

#include "addresses/addressgrid.h"

class QComboBox;
class QPushButton;

namespace qf {
class ROBROWSER;
}
namespace qf::data {
class MAILDATA;
}

namespace qf::addresses {

// The grid of the address book: the address table, opened shared, shown row
// by row in a read-only grid whose double click asks the dialog around it
// to edit the record.
class MERGEDATA : public QFrame {
    Q_OBJECT

public:
    explicit MERGEDATA(QWidget* owner);
    ~MERGEDATA() override;

    data::MAILDATA* server() const { return server_.get(); }
    // The table at its next use: opened again where a put-right let go of
    // it (Table::letGoIn).
    data::MAILDATA* serverInUse();
    ROBROWSER* browser() const { return browser_; }
    AddressGridModel* model() const { return model_; }

    // The record of the grid's current row; 0 when the grid is empty.
    quint32 currentRecord() const;
    // Locks the record the grid's current row shows, with the table in use
    // (opened again where a put-right let go of it), asking Retry or Cancel
    // with `lockText` while another holds it, and stands on it: that very
    // record, holding what the row showed (data::ShownRecord), which stays
    // the current row. 0 when no row is current, when the table cannot be
    // opened (said), when the lock is given up, or when the record was
    // changed or deleted at another workstation: that is said, ending with
    // `notDone`, and the grid is read again.
    quint32 lockShown(const QString& lockText, const QString& notDone);
    // Reads the rows again and makes the row of `recno` current (the first
    // row when it is not shown).
    void refresh(quint32 recno = 0);
    void closeServer();

    // Binds the grid to a new shared, writable opening of the address table,
    // shown in record order with the code column in capitals. False, with a
    // message, when the table cannot be opened: the grid keeps its table.
    bool SETSERVER();

    // Shows the table in sort `entry` (1 to 7) from its first row. Where no
    // order can be made, says so (sortRefused) and shows record order.
    void sortBy(int entry);

signals:
    // The grid shows the table in sort `entry` now, whoever chose it.
    void sortShown(int entry);

private:
    // Binds the grid to a new opening shown through `columns` in sort `entry`.
    bool bindNew(QList<GridColumn> columns, int entry);

    std::unique_ptr<data::MAILDATA> server_;
    ROBROWSER* browser_;
    AddressGridModel* model_;
    QList<GridColumn> columns_;
    int sortEntry_ = 1;  // record order until a sort is made
};

// "Edit Address Book": the address grid with Add, Edit, Delete, Cancel and
// the sort box.
class MERGEEDIT : public QDialog {
    Q_OBJECT

public:
    explicit MERGEEDIT(QWidget* owner);
    ~MERGEEDIT() override;

    // Runs the window; it does not open when the address table cannot be
    // opened for any cause, which the set-up has told with what frees it.
    int SHOW();

    Q_INVOKABLE void OPENEDIT();
    void ADD();
    void DELETE();
    // Commits and closes the address table and ends the window.
    void CANCEL();
    // Applies sort entry 1 to 7; other values change nothing.
    void SETSORT(int entry);

    MERGEDATA* dataWindow() const { return data_; }
    QComboBox* sortBox() const { return sort_; }
    QPushButton* button(int n) const;  // 1 Add, 2 Edit, 3 Delete, 4 Cancel

private:
    void POSTINIT();

    MERGEDATA* data_;
    QComboBox* sort_;
    QPushButton* buttons_[4];
};

}  // namespace qf::addresses
