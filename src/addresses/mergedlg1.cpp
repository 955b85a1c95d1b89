/*
 * Fills a list view with rows copied from the address table once, in the constructor, and offers
 * the shared merge commands through buttons. Two orders exist side by side: a heading click
 * reorders only the rows on screen, while SETSORTS orders the table itself. The record number
 * stored in each row is the link back to the table, which De-select follows. The constructor
 * builds the columns, then the rows, and only then clears the selection and the limits and sets
 * the first order.
 */
#include "addresses/mergedlg1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <utility>

#include "addresses/addresssort.h"
#include "data/tableproblem.h"
#include "data/tables.h"
#include "dialogs/dialogcontrols.h"
#include "runtime/fs/folder.h"
#include "runtime/fs/resolve.h"
#include "runtime/fs/startfolder.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/messagebox.h"

namespace qf::addresses {

namespace {

// The comparison is case-sensitive and goes by character value, so "apple" against "Zebra" gives
// 1, and numbers compare as text: "10" comes before "9". The result is brought down to -1, 0 or 1.
int compareColumn(const QTreeWidgetItem& a, const QTreeWidgetItem& b, int column) {
    const int c = QString::compare(a.text(column), b.text(column));
    return c > 0 ? 1 : c < 0 ? -1 : 0;
}

const QString kNone = QStringLiteral("<NONE>");
const QString kSortFile = QStringLiteral("sort.ntx");

// The list view's columns: heading and table column.
const struct {
    const char* heading;
    const char* field;
} kColumns[] = {{"Code", "TYPE"},       {"FirstName", "FIRSTNAME"}, {"LastName", "LASTNAME"},
                {"Company", "COMPANY"}, {"Address1", "ADDRESS1"},   {"Address2", "ADDRESS2"},
                {"City", "CITY"},       {"State", "STATE"},         {"ZIP", "ZIP"},
                {"Use", "LIST"}};

}  // namespace

// An item that the list view's chosen comparison orders.
class ListItem : public QTreeWidgetItem {
public:
    // Handing the view to the base constructor adds the item to it at once, and the view then owns
    // it.
    explicit ListItem(MERGEDLG1LISTVIEW* view) : QTreeWidgetItem(view) {}
    // The sort column Qt would use is ignored; the view's comparison alone decides. Without one no
    // item is below another. The cast holds because the constructor takes no other kind of view.
    bool operator<(const QTreeWidgetItem& other) const override {
        const auto* view = static_cast<const MERGEDLG1LISTVIEW*>(treeWidget());
        return view->comparison_ && view->comparison_(*this, other) < 0;
    }
};

MERGEDLG1LISTVIEW::MERGEDLG1LISTVIEW(QWidget* owner) : QTreeWidget(owner) {
    setObjectName(QStringLiteral("LISTVIEW1"));
    setRootIsDecorated(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setSectionsMovable(true);
    header()->setSectionsClickable(true);
}

int MERGEDLG1LISTVIEW::SORTBYTYPE(const QTreeWidgetItem& a, const QTreeWidgetItem& b) {
    return compareColumn(a, b, kType);
}
int MERGEDLG1LISTVIEW::SORTBYNAME(const QTreeWidgetItem& a, const QTreeWidgetItem& b) {
    return compareColumn(a, b, kLastName);
}
int MERGEDLG1LISTVIEW::SORTBYCOMPANY(const QTreeWidgetItem& a, const QTreeWidgetItem& b) {
    return compareColumn(a, b, kCompany);
}

// The comparison is stored first because sortItems calls ListItem's operator<, which reads it.
// Column 0 is passed only because the call wants a column.
void MERGEDLG1LISTVIEW::sortBy(Comparison comparison) {
    comparison_ = comparison;
    sortItems(0, Qt::AscendingOrder);
}

QTreeWidgetItem* MERGEDLG1LISTVIEW::NEWITEM() {
    return new ListItem(this);
}

MERGEDLG1::MERGEDLG1(QPointer<QObject> owner, const MergeAdjustments& adjustments,
                     const QString& formatDescription, QPrinter* device, QWidget* parent)
    : MergeDialogBase(std::move(owner), adjustments, formatDescription, device, parent) {
    setObjectName(QStringLiteral("MERGEDLG1"));
    setWindowTitle(caption());
    const rt::DialogUnits du(font());
    setFixedSize(du.size(525, 319));

    list_ = new MERGEDLG1LISTVIEW(this);
    list_->setGeometry(du.rect(6, 28, 513, 262));
    addButton(1, QStringLiteral("S&elect addressee(s)"), du.rect(14, 299, 70, 12));
    addButton(2, QStringLiteral("&De-select addressee(s)"), du.rect(96, 299, 81, 12));
    addButton(6, QStringLiteral("&Print postcards"), du.rect(189, 299, 56, 12));
    addButton(3, QStringLiteral("Print &List"), du.rect(257, 299, 53, 12));
    addButton(5, QStringLiteral("&Adjustments"), du.rect(322, 299, 53, 12));
    addButton(7, QStringLiteral("&Close"), du.rect(387, 299, 54, 12));
    addReverseBox(du.rect(374, 11, 92, 11));
    sort_ = new QComboBox(this);
    sort_->setObjectName(QStringLiteral("COMBOBOX1"));
    sort_->setGeometry(du.rect(56, 6, 94, 12));
    makeLabel(this, "FIXEDTEXT1", QStringLiteral("Sorted by:"), du.rect(17, 8, 36, 12));
    connect(list_->header(), &QHeaderView::sectionClicked, this, &MERGEDLG1::LISTVIEWCOLUMNCLICK);

    // The items show the table as it is at opening; then nobody is selected.
    list_->clear();
    BUILDLISTVIEWCOLUMNS();
    BUILDLISTVIEWITEMS();
    if (server_->isOpen()) selection_.clear(*server_);
    setCSLIM(QString());
    setCLLIM(QString());
    setCZLIM(QString());
    SETSORTS(CSPAR1, CSPAR2);
}

MERGEDLG1::~MERGEDLG1() = default;

bool MERGEDLG1::setUpDevice(bool, const QString& unreached) {
    // This selection has no printer set-up of its own, where a file could
    // be taken: a device the printing service does not answer for stops it.
    if (unreached.isEmpty()) return true;
    tellStop(unreached);
    return false;
}

QString MERGEDLG1::caption() const {
    return QStringLiteral("DataDialog Caption");
}

// A column is as wide as its table field is long, in average characters, plus 8 pixels. At 6
// pixels a character, the state column gets 5 * 6 + 8 = 38. A field not found in the table keeps a
// width of one character.
void MERGEDLG1::BUILDLISTVIEWCOLUMNS() {
    QStringList headings;
    for (const auto& c : kColumns) headings << QString::fromLatin1(c.heading);
    list_->setHeaderLabels(headings);
    const int charWidth = list_->fontMetrics().averageCharWidth();
    for (int i = 0; i < int(std::size(kColumns)); ++i) {
        int width = 1;
        for (const data::Column& column : data::MAILDATA::columns())
            if (qstrcmp(column.name, kColumns[i].field) == 0) width = column.length;
        if (i == 7) width = 5;  // the state column is wider than its two letters
        list_->setColumnWidth(i, width * charWidth + 8);
    }
}

// LIST is left out of the texts and passed as a flag. As it is the last entry of kColumns,
// positions in values still match the list's column numbers. The walk leaves the table at its end;
// SETSORTS later returns it to the top.
void MERGEDLG1::BUILDLISTVIEWITEMS() {
    if (!server_->isOpen()) return;
    for (server_->goTop(); !server_->eof(); server_->skip()) {
        QStringList values;
        for (const auto& c : kColumns)
            if (qstrcmp(c.field, "LIST") != 0)
                values << server_->fieldGet(QLatin1String(c.field)).toString().trimmed();
        NEWLVITEM(server_->recNo(), values, server_->fieldGet(QStringLiteral("LIST")).toBool());
    }
}

void MERGEDLG1::NEWLVITEM(quint32 recno, const QStringList& values, bool list) {
    // Organisations without a name are not listed; the company stays empty.
    if (values.value(1).isEmpty() && values.value(2).isEmpty()) return;
    QTreeWidgetItem* item = list_->NEWITEM();
    for (int i = 0; i < values.size(); ++i)
        if (i != MERGEDLG1LISTVIEW::kCompany) item->setText(i, values[i]);
    item->setText(9, list ? QStringLiteral("T") : QStringLiteral("F"));
    // recordToRemove reads this number back, so a row keeps its record however the list is sorted.
    item->setData(0, Qt::UserRole, recno);
}

// The first column decides: without it the second is ignored. "Code" and "LastName" give the key
// TYPE+LASTNAME; an unknown second name leaves TYPE alone.
void MERGEDLG1::SETSORTS(const QString& first, const QString& second) {
    if (!server_->isOpen()) return;
    // Only columns of the table make a key.
    const auto column = [this](QString name) {
        name = name.trimmed().toUpper();
        if (name == u"CODE") name = QStringLiteral("TYPE");
        return name != kNone && server_->fieldPos(name) > 0 ? name : QString();
    };
    const QString a = column(first);
    const QString b = column(second);
    if (a.isEmpty()) {
        // The name itself in the start folder, never what a link there leads to.
        if (std::exchange(sortFileMade_, false))
            rt::openFolder(rt::startFolder()).remove(kSortFile);
        server_->clearIndex();
    } else if (server_->createOrder(kSortFile, b.isEmpty() ? a : a + u'+' + b)) {
        // An order kept in memory wrote nothing: the file is not this dialog's.
        sortFileMade_ = server_->orderInFile();
    } else {
        // Record order needs no keys: what is printed is then certain.
        const QString why = data::tableFailure(*server_);
        // The cause of the failure is already held in why, before this further call on the table.
        server_->clearIndex();
        // Turns TYPE back into CODE, so that the message names the column as the caller may have
        // given it.
        const auto named = [](const QString& c) {
            return c == u"TYPE" ? QStringLiteral("CODE") : c;
        };
        rt::showMessage(
            this, caption(),
            sortRefused(b.isEmpty() ? named(a) : named(a) + QStringLiteral(" and ") + named(b), why,
                        true),
            rt::MessageButtons::Ok, rt::MessageIcon::Warning);
    }
    // Whichever way was taken, the table ends at the first record of its present order.
    server_->goTop();
}

// A click on City after one on LastName sorts by last name again, and before any of the three was
// clicked it does nothing. The order is ascending each time; a second click does not reverse it.
void MERGEDLG1::LISTVIEWCOLUMNCLICK(int column) {
    if (column == MERGEDLG1LISTVIEW::kType) comparison_ = &MERGEDLG1LISTVIEW::SORTBYTYPE;
    if (column == MERGEDLG1LISTVIEW::kLastName) comparison_ = &MERGEDLG1LISTVIEW::SORTBYNAME;
    if (column == MERGEDLG1LISTVIEW::kCompany) comparison_ = &MERGEDLG1LISTVIEW::SORTBYCOMPANY;
    if (comparison_) list_->sortBy(comparison_);
}

// Counts the table's records, not the rows: nameless ones are skipped in the list, so this can be
// the larger number.
quint32 MERGEDLG1::RECSCOUNT() {
    return server_->isOpen() ? server_->recCount() : 0;
}

// Orders the table anew by the current CSPAR1 and CSPAR2; the rows on screen are not rebuilt.
void MERGEDLG1::limitsApplied() {
    SETSORTS(CSPAR1, CSPAR2);
}

quint32 MERGEDLG1::recordToRemove() {
    // The addressee chosen in the list, when it is selected.
    const QTreeWidgetItem* item = list_->currentItem();
    // Without a current row the number is 0, and the answer is then 0 whatever the selection says.
    const quint32 recno = item ? item->data(0, Qt::UserRole).toUInt() : 0;
    return selection_.contains(recno) ? recno : 0;
}

}  // namespace qf::addresses
