/*
 * Shows the address table in a grid and lets the user sort it and add, edit or delete addresses.
 * MERGEDATA holds the table, its grid model and the sort entry, while MERGEEDIT supplies the
 * buttons and the sort box. The table may be let go between uses, so commands reach it through
 * serverInUse or lockShown, which open it again where needed. Editing and deleting go on only with
 * a record that lockShown has locked, and unlock it at the end. Each sort is announced by a
 * signal, so the box follows the grid.
 */
#include "addresses/mergeedit.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstddef>
#include <iterator>

#include "addresses/addressgrid.h"
#include "addresses/addresssort.h"
#include "addresses/dlgeditit.h"
#include "controls/editorprompts.h"
#include "controls/smallcontrols.h"
#include "data/tables.h"
#include "dialogs/designdialogs.h"
#include "dialogs/dialogcontrols.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/messagebox.h"

namespace qf::addresses {

namespace {

// The dialog values and the table columns they stand for, in writing order.
struct Correspondence {
    // A pointer to member, so that one table of pairs serves both directions: readRecord fills the
    // dialog through it and writeRecord reads from it.
    QString DLGEDITIT::*value;
    const char* column;
};
constexpr Correspondence kCorrespondence[11] = {
    {&DLGEDITIT::CLAST, "LASTNAME"},     {&DLGEDITIT::CFIRST, "FIRSTNAME"},
    {&DLGEDITIT::CCOMPANY, "COMPANY"},   {&DLGEDITIT::CADDRESS1, "ADDRESS1"},
    {&DLGEDITIT::CADDRESS2, "ADDRESS2"}, {&DLGEDITIT::CCITY, "CITY"},
    {&DLGEDITIT::CSTATE, "STATE"},       {&DLGEDITIT::CZIP, "ZIP"},
    {&DLGEDITIT::CPHONE, "PHONE"},       {&DLGEDITIT::CCODE, "TYPE"},
    {&DLGEDITIT::EMAIL, "EMAIL"},
};

// The table's own status counts only when the table is closed and has one; otherwise tableFailure
// is asked. The bare word "refused" is turned into a sentence for the user, from whichever of the
// two it came.
QString failureOf(const data::MAILDATA& table) {
    QString why = table.isOpen() || table.status().isEmpty() ? tableFailure(table) : table.status();
    if (why == u"refused") why = QStringLiteral("The address table is in use elsewhere.");
    return why;
}

// Writes every value or none: when the table refuses one (a character its
// code page lacks), the values already put are put back and committed, so
// nothing half-written is left for a later move to store. Answers the
// refusal, empty when all was written.
QString writeRecord(data::MAILDATA& table, const DLGEDITIT& dialog) {
    // All old values are read before the first one is written, so that a refusal at any point can
    // be undone. The table must stand on the record to be written.
    QVariant before[std::size(kCorrespondence)];
    for (std::size_t i = 0; i < std::size(kCorrespondence); ++i)
        before[i] = table.fieldGet(QString::fromLatin1(kCorrespondence[i].column));
    for (std::size_t i = 0; i < std::size(kCorrespondence); ++i) {
        const Correspondence& c = kCorrespondence[i];
        if (table.fieldPut(QString::fromLatin1(c.column), dialog.*c.value)) continue;
        // The cause is taken before the values are put back, as those calls work on the same table
        // and could replace it.
        const QString why = failureOf(table);
        // Only the entries before the refused one were changed. If ZIP, entry 7, is refused,
        // entries 0 to 6, LASTNAME to STATE, are put back.
        for (std::size_t j = 0; j < i; ++j)
            table.fieldPut(QString::fromLatin1(kCorrespondence[j].column), before[j]);
        table.commit();
        return why;
    }
    return table.commit() ? QString() : failureOf(table);
}

void readRecord(data::MAILDATA& table, DLGEDITIT& dialog) {
    for (const Correspondence& c : kCorrespondence)
        dialog.*c.value = table.fieldGet(QString::fromLatin1(c.column)).toString();
}

// A write that failed is said, not passed over.
void reportFailure(QWidget* owner, const QString& why) {
    rt::showMessage(owner, QStringLiteral("Edit Address Book"), why, rt::MessageButtons::Ok,
                    rt::MessageIcon::Stop);
}

// The address a row showed is no longer in the table as it showed it:
// changed or deleted at another workstation, or another set put in place by
// a restore while the table was let go.
void reportGone(QWidget* owner, bool deleted, const QString& notDone) {
    // notDone is set into the middle of the sentence, so callers pass a clause such as "nothing
    // was deleted", without capital or full stop.
    reportFailure(
        owner, QStringLiteral("The address shown is no longer in the address book as it "
                              "was shown: it was %1 at another workstation, and %2. The "
                              "list shows the address book as it is now.")
                   .arg(deleted ? QStringLiteral("deleted") : QStringLiteral("changed"), notDone));
}

}  // namespace

// ---------------------------------------------------------------------------

MERGEDATA::MERGEDATA(QWidget* owner) : QFrame(owner) {
    setObjectName(QStringLiteral("MERGEDATA"));
    setFrameShape(QFrame::Box);
    server_ = std::make_unique<data::MAILDATA>(true, false);
    server_->setLetsGo(true);  // kept between uses: a put-right must not wait on it
    showNetPathWarning(server_->folderWarning());
    checkTable(QStringLiteral("The address book"), *server_);

    browser_ = new ROBROWSER(this);
    browser_->setObjectName(QStringLiteral("ROBROWSER"));
    browser_->setSelectionBehavior(QAbstractItemView::SelectRows);
    browser_->setSelectionMode(QAbstractItemView::SingleSelection);
    browser_->verticalHeader()->hide();
    columns_ = addressColumns();
    model_ = showInGrid(*browser_, *server_, columns_, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(browser_);
}

MERGEDATA::~MERGEDATA() = default;

quint32 MERGEDATA::currentRecord() const {
    return model_->recordAt(browser_->currentIndex().row());
}

// Selects the row of the given record. With 0, or a record that has no row any more, the first row
// is taken; an empty grid gets no current row.
void MERGEDATA::refresh(quint32 recno) {
    model_->refresh();
    int row = recno ? model_->rowOf(recno) : -1;
    if (row < 0 && model_->rowCount() > 0) row = 0;
    if (row >= 0) browser_->setCurrentIndex(model_->index(row, 0));
}

// Pending changes are committed before the close, and the model is refreshed after it so that the
// grid follows the closed table. A second call does nothing.
void MERGEDATA::closeServer() {
    if (!server_->isOpen()) return;
    server_->commit();
    server_->close();
    model_->refresh();
}

// Answers the number of the record it locked, which the caller must unlock, or 0 when there is
// nothing to work on: no row shown, the table not opened again, the lock not obtained, or the
// address no longer as shown. With 0 no lock is left behind.
quint32 MERGEDATA::lockShown(const QString& lockText, const QString& notDone) {
    using Now = data::ShownRecord::Now;
    // What the row shows is taken before a possible bindNew, which replaces the model. Taken
    // later, it would be the new data, and a change made elsewhere would go unnoticed.
    const data::ShownRecord shown = model_->shownAt(browser_->currentIndex().row());
    if (!shown.any()) return 0;
    if (server_->wasLetGo() && !bindNew(columns_, sortEntry_)) return 0;
    data::MAILDATA& table = *server_;
    if (!table.isOpen()) return 0;
    Now now = shown.now(table);
    // The first look needs no lock and spares a wait for a record that is gone. Only the second
    // look, made under the lock, decides that the address is as shown.
    if (now != Now::Gone) {
        if (!lockWithRetry(table, lockText)) return 0;
        // Read again under the lock: nobody else changes it from here on.
        now = shown.now(table);
        if (now == Now::AsShown) {
            // Opening the table again puts the grid on its first row, so the row of the locked
            // record is made current again.
            browser_->setCurrentIndex(model_->index(model_->rowOf(shown.recNo()), 0));
            return shown.recNo();
        }
        // A changed record is released before the message, so that it is not held while the user
        // reads.
        table.unlock(shown.recNo());
    }
    reportGone(window(), now == Now::Gone, notDone);
    refresh(shown.recNo());
    return 0;
}

// The pointer is good only until the table is next opened again, since bindNew replaces the
// object.
data::MAILDATA* MERGEDATA::serverInUse() {
    // Opened again as it was shown: its columns, in its order.
    if (server_->wasLetGo()) bindNew(columns_, sortEntry_);
    // When opening again failed, this is still the old, closed table and not null, so callers test
    // isOpen.
    return server_.get();
}

// Opens the table anew in sort entry 1, whatever order was shown. The altered picture stays in
// columns_, so later openings by serverInUse and lockShown keep it.
bool MERGEDATA::SETSERVER() {
    QList<GridColumn> columns = addressColumns();
    for (GridColumn& c : columns)
        if (c.field == u"TYPE") c.picture = QStringLiteral("!!!!!");
    return bindNew(std::move(columns), 1);
}

// The columns are taken by value because callers pass columns_ itself, which is assigned to below.
bool MERGEDATA::bindNew(QList<GridColumn> columns, int entry) {
    // The new table is opened before the old one is closed: if that fails, the old table, its
    // model and the sort entry stay as they were.
    auto next = std::make_unique<data::MAILDATA>(true, false);
    next->setLetsGo(true);
    showNetPathWarning(next->folderWarning());
    if (!next->isOpen()) {
        reportFailure(window(), failureOf(*next));
        return false;
    }
    closeServer();
    AddressGridModel* previous = model_;
    columns_ = std::move(columns);
    model_ = showInGrid(*browser_, *next, columns_, this);
    // The former model goes only after showInGrid has set up the new one for the browser, and
    // before the table it was built on is destroyed by the next assignment.
    delete previous;
    // Moving the pointer does not move the table, so the model built on *next stays valid.
    server_ = std::move(next);
    sortBy(entry);
    return true;
}

// An unknown entry changes nothing. A refused sort is told, then recorded and announced as entry
// 1, so that the box does not name an order the grid lacks.
void MERGEDATA::sortBy(int entry) {
    if (!sortChoice(entry)) return;
    QString why;
    if (server_->isOpen() && !applySort(*server_, entry, &why)) {
        rt::showMessage(window(), QStringLiteral("Edit Address Book"),
                        sortRefused(QString::fromLatin1(sortChoice(entry)->text), why),
                        rt::MessageButtons::Ok, rt::MessageIcon::Warning);
        entry = 1;
    }
    sortEntry_ = entry;
    emit sortShown(entry);
    refresh();  // a new order starts at its first row
}

// ---------------------------------------------------------------------------

MERGEEDIT::MERGEEDIT(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("MERGEEDIT"));
    setWindowTitle(QStringLiteral("Edit Address Book"));
    const rt::DialogUnits du(font());
    setFixedSize(du.size(535, 321));

    data_ = new MERGEDATA(this);
    data_->setGeometry(du.rect(6, 8, 520, 282));
    const struct {
        const char* name;
        const char* text;
        QRect at;
    } buttons[] = {
        {"PUSHBUTTON1", "&Add", du.rect(44, 299, 54, 12)},
        {"PUSHBUTTON2", "&Edit", du.rect(120, 299, 53, 12)},
        {"PUSHBUTTON3", "&Delete", du.rect(198, 299, 53, 12)},
        {"PUSHBUTTON4", "&Cancel", du.rect(279, 299, 53, 12)},
    };
    for (int i = 0; i < 4; ++i)
        buttons_[i] =
            makeButton(this, buttons[i].name, QString::fromLatin1(buttons[i].text), buttons[i].at);
    makeLabel(this, "FIXEDTEXT1", QStringLiteral("Sorted by:"), du.rect(365, 300, 35, 12));
    sort_ = new QComboBox(this);
    sort_->setObjectName(QStringLiteral("COMBOBOXEX1"));
    sort_->setGeometry(du.rect(403, 297, 77, 12));

    connect(buttons_[0], &QPushButton::clicked, this, &MERGEEDIT::ADD);
    connect(buttons_[1], &QPushButton::clicked, this, &MERGEEDIT::OPENEDIT);
    connect(buttons_[2], &QPushButton::clicked, this, &MERGEEDIT::DELETE);
    connect(buttons_[3], &QPushButton::clicked, this, &MERGEEDIT::CANCEL);
    POSTINIT();
}

MERGEEDIT::~MERGEEDIT() = default;

void MERGEEDIT::POSTINIT() {
    // The items go in by entry number, so the box index is the entry less one: entry 3 is at index
    // 2. Both connections below convert that way.
    for (int entry = 1; entry <= 7; ++entry)
        sort_->addItem(QString::fromLatin1(sortChoice(entry)->text));
    // The box says what the grid shows, also where a sort could not be made.
    connect(data_, &MERGEDATA::sortShown, sort_,
            [this](int entry) { sort_->setCurrentIndex(entry - 1); });
    // Set directly as well, because SETSORT returns without a signal when the table is not open,
    // and the box would otherwise stay on its first item.
    sort_->setCurrentIndex(kSortByLastName - 1);
    SETSORT(kSortByLastName);
    // Every choice applies, the one already shown included: its file is rebuilt.
    connect(sort_, &QComboBox::activated, this, [this](int index) { SETSORT(index + 1); });
}

// With no open table the dialog does not run at all and answers as if dismissed.
int MERGEEDIT::SHOW() {
    if (!data_->server()->isOpen()) return Rejected;
    return exec();
}

QPushButton* MERGEEDIT::button(int n) const {
    return n >= 1 && n <= 4 ? buttons_[n - 1] : nullptr;
}

// serverInUse comes before the test, so that a table let go since its last use is opened again
// first.
void MERGEEDIT::SETSORT(int entry) {
    data::MAILDATA* table = data_->serverInUse();
    if (!sortChoice(entry) || !table->isOpen()) return;
    data_->sortBy(entry);
}

void MERGEEDIT::ADD() {
    data::MAILDATA* table = data_->serverInUse();
    DLGEDITIT dialog(this, true);
    dialog.SHOW();
    if (dialog.RESULT == 1) {
        // The appended record comes locked; the lock goes once it is written.
        if (table->isOpen() && table->append()) {
            // Kept so that the unlock and the later selection name this record.
            const quint32 recno = table->recNo();
            const QString why = writeRecord(*table, dialog);
            if (!why.isEmpty()) {
                // The blank record goes as a deleted one does: hidden.
                table->deleteRecord();
                table->commit();
                reportFailure(this, why);
            }
            table->unlock(recno);
            // After a failed write 0 is passed, as the deleted record has no row to return to, and
            // the grid goes to its first row.
            data_->refresh(why.isEmpty() ? recno : 0);
        } else {
            reportFailure(this, failureOf(*table));
        }
    }
    data_->browser()->setFocus();
}

// The record stays locked for as long as the dialog is open, so the values read into it cannot be
// changed elsewhere before they are written.
void MERGEEDIT::OPENEDIT() {
    const quint32 recno = data_->lockShown(QStringLiteral("Record in use by another"),
                                           QStringLiteral("nothing was changed"));
    // Fetched after lockShown, which may have replaced the table. A pointer taken before it could
    // refer to a destroyed one.
    data::MAILDATA* table = data_->server();
    if (!recno) {
        data_->browser()->setFocus();
        return;
    }
    {
        DLGEDITIT dialog(this, false);
        readRecord(*table, dialog);
        dialog.UPDATER();
        dialog.SHOW();
        if (dialog.RESULT == 1) {
            const QString why = writeRecord(*table, dialog);
            if (!why.isEmpty()) reportFailure(this, why);
        }
    }
    // Reached after a write, a failed write and a cancelled dialog alike, so the lock from
    // lockShown is released in each case.
    table->unlock(recno);
    data_->refresh(recno);
    data_->browser()->setFocus();
}

// The lock is taken before the question, so the address the user confirms is the one shown. It is
// released whatever the answer.
void MERGEEDIT::DELETE() {
    const quint32 recno =
        data_->lockShown(QStringLiteral("Record in use by another, can not delete."),
                         QStringLiteral("nothing was deleted"));
    data::MAILDATA* table = data_->server();
    if (!recno) return;
    const auto answer =
        rt::showMessage(this, QStringLiteral("Permanently delete selected item?"),
                        QStringLiteral("Are you sure you want to delete this line item?"),
                        rt::MessageButtons::OkCancel, rt::MessageIcon::Question);
    quint32 stay = recno;
    if (answer == rt::MessageAnswer::Ok) {
        // Marked deleted, not packed: packing needs the table to itself, and
        // deleted records are hidden everywhere.
        if (!(table->deleteRecord() && table->commit())) reportFailure(this, failureOf(*table));
        // The model has not been refreshed yet, so the deleted record still has its row and its
        // neighbours can be found. With records 12, 15 and 20 in the grid, deleting 15 moves to 20
        // and deleting 20 moves to 15. If it was the only row, stay becomes 0.
        const int row = data_->model()->rowOf(recno);
        stay = data_->model()->recordAt(row + 1);
        if (!stay) stay = data_->model()->recordAt(row - 1);
    }
    table->unlock(recno);
    data_->refresh(stay);
    data_->browser()->setFocus();
}

// Closes the table, with its changes committed, before the dialog ends; SHOW then answers
// Accepted.
void MERGEEDIT::CANCEL() {
    data_->closeServer();
    accept();
}

}  // namespace qf::addresses
