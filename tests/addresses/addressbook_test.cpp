// The address book: its grid and sort orders, Add, Edit, Delete and Cancel,
// read back by tools nobody here wrote.

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <map>

#include "addresses/addresscommands.h"
#include "addresses/addressgrid.h"
#include "addresses/dlgeditit.h"
#include "addresses/mergeedit.h"
#include "addressfolder.h"
#include "controls/smallcontrols.h"
#include "data/tables.h"
#include "harness/fakedesktop.h"
#include "harness/filebytes.h"
#include "harness/modal.h"
#include "harness/othermember.h"
#include "runtime/gui/messagebox.h"
#include "runtime/table/table.h"
#include "shell/standardshellmenu.h"
#include "shell/standardshellwindow.h"

namespace {

using namespace qf::addresses;
using qf::rt::MessageAnswer;
using qf::rt::MessageScript;
using qf::rt::Table;

class AddressBook : public qf::test::AddressFolder {
protected:
    void TearDown() override {
        book_.reset();
        AddressFolder::TearDown();
    }
    MERGEEDIT& open() {
        book_ = std::make_unique<MERGEEDIT>(nullptr);
        book_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(book_.get()));
        return *book_;
    }
    QList<quint32> gridOrder() const {
        QList<quint32> order;
        AddressGridModel* m = book_->dataWindow()->model();
        for (int r = 0; r < m->rowCount(); ++r) order << m->recordAt(r);
        return order;
    }
    void chooseSort(const QString& text) {
        QComboBox* box = book_->sortBox();
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    void selectRecord(quint32 recno) {
        const int row = book_->dataWindow()->model()->rowOf(recno);
        ASSERT_GE(row, 0);
        book_->dataWindow()->browser()->setCurrentIndex(
            book_->dataWindow()->model()->index(row, 0));
    }
    // The record dialog's next showing: `fill` runs on it, then `button` is clicked.
    static void answerRecordDialog(std::function<void(DLGEDITIT*)> fill, const QString& button) {
        qf::test::onNextModal([fill, button](QWidget* w) {
            auto* dialog = qobject_cast<DLGEDITIT*>(w);
            ASSERT_TRUE(dialog) << w->metaObject()->className();
            fill(dialog);
            dialog->findChild<QPushButton*>(button)->click();
        });
    }
    // Runs `change` on record `recno` under its lock through a second
    // opening of the table, as another workstation would.
    void changeElsewhere(quint32 recno, const std::function<void(Table&)>& change) {
        Table other;
        ASSERT_TRUE(other.open(path("maildata.dbf"), {true, false}));
        ASSERT_TRUE(other.goTo(recno) && other.rlock());
        change(other);
        ASSERT_TRUE(other.close());
    }
    static QJsonArray records(const QJsonObject& table) {
        return table[QStringLiteral("records")].toArray();
    }
    static QString value(const QJsonArray& records, int index, const char* field) {
        return records[index].toObject()[QLatin1String(field)].toString();
    }

    std::unique_ptr<MERGEEDIT> book_;
};

TEST_F(AddressBook, OpensInLastNameOrderAndRebuildsTheNameIndex) {
    // A damaged file from an earlier run is never reused.
    writeFile("lnames.ntx", QByteArray(2048, 'x'));
    MERGEEDIT& book = open();
    EXPECT_EQ(book.windowTitle(), "Edit Address Book");
    EXPECT_EQ(book.sortBox()->currentText(), "LASTNAME");
    QStringList entries;
    for (int i = 0; i < book.sortBox()->count(); ++i) entries << book.sortBox()->itemText(i);
    EXPECT_EQ(entries,
              QStringList({"<none>", "CITY", "CODE", "COMPANY", "LASTNAME", "STATE", "ZIP"}));
    const QList<quint32> expected = sortedBy(addresses(), "LASTNAME");
    EXPECT_EQ(gridOrder(), expected);
    EXPECT_EQ(xbaseIndexOrder("lnames.ntx"), expected);

    // The grid: LIST left out, TYPE headed CODE, values through their pictures.
    AddressGridModel* m = book.dataWindow()->model();
    QStringList headings;
    for (int c = 0; c < m->columnCount(); ++c)
        headings << m->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headings, QStringList({"CODE", "Firstname", "Lastname", "Company", "Address1",
                                     "Address2", "City", "State", "Zip", "Phone", "Email"}));
    EXPECT_EQ(m->widthOf(0), 10);
    const int row = m->rowOf(4);
    EXPECT_EQ(m->data(m->index(row, 3)).toString().trimmed(), "Hillside Florist");
    EXPECT_EQ(m->data(m->index(row, 8)).toString(), "19901-2233");
    EXPECT_EQ(book.dataWindow()->browser()->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(AddressBook, SortChoicesFollowTheirKeyColumns) {
    open();
    const struct {
        const char* entry;
        const char* field;  // null: record order
        const char* file;
    } cases[] = {
        {"CODE", "TYPE", "codes.ntx"},    {"ZIP", "ZIP", "zips.ntx"},
        {"CITY", "CITY", "cities.ntx"},   {"COMPANY", "COMPANY", "orgs.ntx"},
        {"STATE", "STATE", "states.ntx"}, {"LASTNAME", "LASTNAME", "lnames.ntx"},
        {"<none>", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        for (const char* f : {"cities", "codes", "orgs", "lnames", "states", "zips"})
            QFile::remove(path(QString::fromLatin1(f) + ".ntx"));
        chooseSort(c.entry);
        if (!c.field) {
            QList<quint32> recordOrder;
            for (quint32 r = 1; r <= quint32(addresses().size()); ++r) recordOrder << r;
            EXPECT_EQ(gridOrder(), recordOrder);
            EXPECT_TRUE(QDir(dir_.path()).entryList({"*.ntx"}).isEmpty());
            continue;
        }
        const QList<quint32> expected = sortedBy(addresses(), c.field);
        EXPECT_EQ(gridOrder(), expected);
        EXPECT_EQ(xbaseIndexOrder(c.file), expected);
    }
}

// A start folder where the program once ran as another user (root, or a
// second login sharing it): the six order files are that user's, and the
// clerk may only read them. The book opens in last-name order and shows
// every sort choice in its order, with the address another workstation
// added and the one it renamed in their places, and the clerk's own added
// address in its place at once; nothing is said, and every file stays byte
// for byte. Once a file is the clerk's again, its order is built there.
TEST_F(AddressBook, AnotherUsersOrderFilesAreLeftAndEachChoiceShowsItsOrder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as another user";
    constexpr uid_t kClerk = 4321, kOther = 4322;
    constexpr gid_t kGroup = 100;
    const struct {
        const char* entry;
        const char* field;
        const char* file;
    } choices[] = {
        {"CITY", "CITY", "cities.ntx"},     {"CODE", "TYPE", "codes.ntx"},
        {"COMPANY", "COMPANY", "orgs.ntx"}, {"STATE", "STATE", "states.ntx"},
        {"ZIP", "ZIP", "zips.ntx"},         {"LASTNAME", "LASTNAME", "lnames.ntx"},
    };
    // Built by an earlier run, before another workstation's changes.
    open();
    for (const auto& c : choices) chooseSort(c.entry);
    book_.reset();
    const QStringList added = {"FAM", "Ada",   "Aaronson", "", "1 First St", "", "Media",
                               "PA",  "19063", "",         ""};
    addAndRenameElsewhere(added, 1, "Young");
    QList<QStringList> rows = addresses();
    rows[0][columnOf("LASTNAME")] = "Young";
    rows << added + QStringList{"F"};

    const QByteArray folder = QFile::encodeName(dir_.path());
    const qf::test::RootAgainAtEnd asRoot(folder.toStdString());
    ASSERT_EQ(::chown(folder.constData(), kClerk, kGroup), 0);
    ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    std::map<QString, QByteArray> before;
    for (const QString& name : QDir(dir_.path()).entryList(QDir::Files)) {
        const QByteArray file = QFile::encodeName(path(name));
        const bool order = name.endsWith(".ntx");
        ASSERT_EQ(::chown(file.constData(), order ? kOther : kClerk, kGroup), 0);
        ASSERT_EQ(::chmod(file.constData(), 0644), 0);
        if (order) before[name] = qf::test::readAll(path(name));
    }
    ASSERT_EQ(before.size(), std::size(choices));
    using qf::test::actAs;
    actAs(kClerk, kGroup);
    {
        MessageScript script;
        MERGEEDIT& book = open();
        EXPECT_EQ(book.sortBox()->currentText(), "LASTNAME");
        EXPECT_EQ(gridOrder(), sortedBy(rows, "LASTNAME"));
        for (const auto& c : choices) {
            SCOPED_TRACE(c.entry);
            chooseSort(c.entry);
            EXPECT_EQ(book.sortBox()->currentText(), c.entry);
            EXPECT_EQ(gridOrder(), sortedBy(rows, c.field));
        }
        answerRecordDialog([](DLGEDITIT* d) { d->field(1)->setText("Baird"); }, "PUSHBUTTON1");
        book.button(1)->click();
        rows << QStringList{"", "", "Baird", "", "", "", "", "", "", "", "", "F"};
        EXPECT_EQ(gridOrder(), sortedBy(rows, "LASTNAME"));
        EXPECT_TRUE(script.shown().isEmpty()) << script.shown()[0].text.toStdString();
        book_.reset();
    }
    actAs(0, 0);
    for (const auto& [name, bytes] : before) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(qf::test::readAll(path(name)), bytes);
    }

    // The clerk's file again: the next opening builds it.
    ASSERT_EQ(::chown(QFile::encodeName(path("lnames.ntx")).constData(), kClerk, kGroup), 0);
    actAs(kClerk, kGroup);
    open();
    book_.reset();
    actAs(0, 0);
    EXPECT_EQ(xbaseIndexOrder("lnames.ntx"), sortedBy(rows, "LASTNAME"));
}

// Where no order can be made at all (the table's records cannot be read to
// their end: its count names a record the file does not hold), the choice
// says so once, with the cause, and the box says what the grid shows:
// record order.
TEST_F(AddressBook, ASortThatCannotBeMadeIsToldAndTheBoxSaysWhatIsShown) {
    MERGEEDIT& book = open();
    cutShort(quint32(addresses().size()));
    MessageScript script;
    chooseSort("ZIP");
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].caption, "Edit Address Book");
    EXPECT_TRUE(script.shown()[0].text.startsWith("The addresses could not be sorted by ZIP.\n"))
        << script.shown()[0].text.toStdString();
    EXPECT_TRUE(script.shown()[0].text.contains("maildata.dbf"))
        << script.shown()[0].text.toStdString();
    EXPECT_TRUE(script.shown()[0].text.endsWith(
        "\nThe list shows them, sorted by \"<none>\", in the order they were added."))
        << script.shown()[0].text.toStdString();
    EXPECT_EQ(book.sortBox()->currentText(), "<none>");
    QList<quint32> recordOrder;
    for (quint32 r = 1; r <= quint32(addresses().size()); ++r) recordOrder << r;
    EXPECT_EQ(gridOrder(), recordOrder);
    EXPECT_FALSE(QFile::exists(path("zips.ntx")));
}

TEST_F(AddressBook, AddSavesANewRecordAndReleasesItsLock) {
    MERGEEDIT& book = open();
    answerRecordDialog(
        [](DLGEDITIT* d) {
            EXPECT_EQ(d->windowTitle(), "Add an address");
            d->field(1)->setText("Cohen");
            d->field(2)->setText("Miriam");
            d->field(4)->setText("8 Vine St");
            d->field(6)->setText("Philadelphia");
            QTest::keyClicks(d->field(7), "pa");
            d->field(8)->setText("19103");
            d->field(9)->setCursorPosition(0);
            QTest::keyClicks(d->field(9), "2155550100");
            d->field(10)->setText("FAM");
        },
        "PUSHBUTTON1");
    book.button(1)->click();

    const QJsonObject table = readBack();
    const QJsonArray rows = records(table);
    ASSERT_EQ(rows.size(), addresses().size() + 1);
    const int added = int(rows.size()) - 1;
    EXPECT_EQ(value(rows, added, "LASTNAME"), "Cohen");
    EXPECT_EQ(value(rows, added, "FIRSTNAME"), "Miriam");
    EXPECT_EQ(value(rows, added, "STATE"), "PA");
    EXPECT_EQ(value(rows, added, "PHONE"), "215-555-0100");
    EXPECT_EQ(value(rows, added, "TYPE"), "FAM");
    EXPECT_FALSE(rows[added].toObject()["LIST"].toBool());

    // Shown at its place in last-name order, and free for other workstations.
    const quint32 recno = quint32(addresses().size() + 1);
    QList<QStringList> all = addresses();
    all << QStringList{"FAM", "Miriam", "Cohen", "", "", "", "", "", "", "", "", "F"};
    EXPECT_EQ(gridOrder(), sortedBy(all, "LASTNAME"));
    EXPECT_EQ(book.dataWindow()->currentRecord(), recno);
    Table other;
    EXPECT_TRUE(holdElsewhere(other, recno));
}

// A put-right of the folder closes the address book's table first, so that
// only another workstation can hold it back; the book opens it again at its
// next use, and an address added then is stored.
TEST_F(AddressBook, ATableLetGoForAPutRightIsOpenedAgainAtTheNextAdd) {
    MERGEEDIT& book = open();
    EXPECT_EQ(Table::letGoIn(path("")), 1);
    EXPECT_FALSE(book.dataWindow()->server()->isOpen());
    {
        Table putRight;  // the put-right's exclusive hold is free now
        EXPECT_TRUE(putRight.open(path("maildata.dbf"), {false, false}));
    }
    answerRecordDialog([](DLGEDITIT* d) { d->field(1)->setText("Levy"); }, "PUSHBUTTON1");
    book.button(1)->click();
    EXPECT_TRUE(book.dataWindow()->server()->isOpen());
    const QJsonArray rows = records(readBack());
    ASSERT_EQ(rows.size(), addresses().size() + 1);
    EXPECT_EQ(value(rows, int(rows.size()) - 1, "LASTNAME"), "Levy");
    // Shown as it was before it was let go: by last name, as the box says.
    QList<QStringList> all = addresses();
    all << QStringList{"", "", "Levy", "", "", "", "", "", "", "", "", "F"};
    EXPECT_EQ(book.sortBox()->currentText(), "LASTNAME");
    EXPECT_EQ(gridOrder(), sortedBy(all, "LASTNAME"));
}

// Save refuses a partial phone or an unknown state with a message; however
// the message is closed, the field has the focus again with its text
// selected, so the value typed next replaces it and nothing strays into
// the next field. The stored record is read back by dbfread.
TEST_F(AddressBook, RefusedFieldTakesTheWholeValueTypedAfterTheMessage) {
    enum class Close { Mouse, Enter, Escape, Space };
    const struct {
        int field;
        const char* typed;
        Close close;
        const char* retyped;
        const char* column;
        const char* stored;
    } cases[] = {
        {9, "610555", Close::Mouse, "6105551234", "PHONE", "610-555-1234"},
        {9, "610555", Close::Enter, "6105551234", "PHONE", "610-555-1234"},
        {9, "610555", Close::Escape, "6105551234", "PHONE", "610-555-1234"},
        {9, "610555", Close::Space, "6105551234", "PHONE", "610-555-1234"},
        {7, "XX", Close::Mouse, "nj", "STATE", "NJ"},
        {7, "XX", Close::Enter, "nj", "STATE", "NJ"},
        {7, "XX", Close::Escape, "nj", "STATE", "NJ"},
        {7, "XX", Close::Space, "nj", "STATE", "NJ"},
    };
    MERGEEDIT& book = open();
    int added = int(addresses().size());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << " closed by " << int(c.close));
        QString shownInMessage;
        qf::test::onNextModal([&](QWidget* w) {
            auto* d = qobject_cast<DLGEDITIT*>(w);
            ASSERT_TRUE(d);
            QTest::mouseClick(d->field(1), Qt::LeftButton);
            QTest::keyClicks(d->field(1), "Cohen");
            QTest::mouseClick(d->field(c.field), Qt::LeftButton);
            QTest::keyClicks(d->field(c.field), QString::fromLatin1(c.typed));
            QApplication::processEvents();
            // The message box, closed as the clerk closes it; a key that
            // closes it on its press is released over the record dialog.
            Qt::Key strayRelease = Qt::Key_unknown;
            qf::test::onNextModal([&](QWidget* box) {
                shownInMessage = box->findChild<QLabel*>("qt_msgbox_label")->text();
                box->activateWindow();
                ASSERT_TRUE(QTest::qWaitFor([box] { return QApplication::activeWindow() == box; }));
                QWidget* focus = QApplication::focusWidget();
                ASSERT_TRUE(focus && focus->window() == box);
                switch (c.close) {
                    case Close::Mouse:
                        for (QPushButton* b : box->findChildren<QPushButton*>())
                            QTest::mouseClick(b, Qt::LeftButton);
                        break;
                    case Close::Enter:
                        QTest::keyPress(focus, strayRelease = Qt::Key_Return);
                        break;
                    case Close::Escape:
                        QTest::keyPress(focus, strayRelease = Qt::Key_Escape);
                        break;
                    case Close::Space:
                        QTest::keyClick(focus, Qt::Key_Space);
                        break;
                }
            });
            QPushButton* save = d->findChild<QPushButton*>("PUSHBUTTON1");
            QTest::mouseClick(save, Qt::LeftButton);
            QApplication::processEvents();
            // What a window manager does when the box closes: the record
            // dialog is active again, before the key is let go.
            d->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(d));
            if (strayRelease != Qt::Key_unknown)
                QTest::keyRelease(QApplication::focusWidget(), strayRelease);
            QApplication::processEvents();
            QApplication::processEvents();
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(QApplication::focusWidget(), d->field(c.field));
            EXPECT_EQ(d->field(c.field)->selectedText(), d->field(c.field)->text());
            QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(c.retyped));
            // A state begins an address, which without its street, city and
            // ZIP code gets no post card: Save asks.
            if (c.field == 7) qf::test::clickInNextModal("Yes");
            QTest::mouseClick(save, Qt::LeftButton);
            if (d->isVisible()) {
                ADD_FAILURE() << "Save refused " << d->field(c.field)->text().toStdString();
                d->reject();
            }
        });
        book.button(1)->click();
        EXPECT_TRUE(shownInMessage.startsWith(c.field == 9 ? "The phone number 610-555 has 6"
                                                           : "The state XX is no state code."))
            << shownInMessage.toStdString();
        const QJsonArray rows = records(readBack());
        ASSERT_EQ(rows.size(), ++added);
        EXPECT_EQ(value(rows, added - 1, "LASTNAME"), "Cohen");
        EXPECT_EQ(value(rows, added - 1, c.column), c.stored);
        EXPECT_EQ(value(rows, added - 1, "TYPE"), "");  // nothing strayed into Code
        EXPECT_EQ(value(rows, added - 1, "ZIP"), "");
    }
}

TEST_F(AddressBook, AddCancelledAppendsNothing) {
    MERGEEDIT& book = open();
    answerRecordDialog([](DLGEDITIT* d) { d->field(1)->setText("Nobody"); }, "PUSHBUTTON2");
    book.button(1)->click();
    const QJsonObject table = readBack();
    EXPECT_EQ(records(table).size(), addresses().size());
    EXPECT_EQ(table["deleted"].toInt(), 0);
}

// A table that is missing or damaged is named once, and the book does not
// open: an empty grid would pass for an empty book, and nobody types an
// address that cannot be kept. The file is left as it was.
TEST_F(AddressBook, TableThatCannotBeOpenedIsNamedAndOpensNoBook) {
    const QString file = path("maildata.dbf");
    const auto bytes = [&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray whole = bytes();
    const struct {
        const char* name;
        qsizetype keep;  // bytes of the table left; -1 none
        QString said;
    } cases[] = {
        {"missing", -1, "The table file " + file + " does not exist."},
        {"records cut short", whole.size() - 100,
         "The table file " + file + " is damaged: its header counts 8 records"},
        {"header cut short", 40, "The table file " + file + " is damaged:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file);
        if (c.keep >= 0) writeFile("maildata.dbf", whole.left(c.keep));
        MessageScript script;
        qf::test::ModalGuard noBook;
        MERGEEDIT book(nullptr);
        EXPECT_EQ(book.SHOW(), QDialog::Rejected);
        EXPECT_EQ(noBook.count, 0);
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Data file cannot be opened");
        EXPECT_TRUE(
            script.shown()[0].text.startsWith("The address book cannot be opened.\n" + c.said))
            << script.shown()[0].text.toStdString();
        if (c.keep < 0)
            EXPECT_FALSE(QFile::exists(file));
        else
            EXPECT_EQ(bytes(), whole.left(c.keep));
    }
}

// A stored State or Phone that the record dialog would refuse if typed is
// written back byte for byte when the clerk edits another field.
TEST_F(AddressBook, StoredStateAndPhoneSurviveAnEditOfAnotherField) {
    const struct {
        const char* column;
        const char* stored;
    } cases[] = {
        {"PHONE", "555-1234"},
        {"PHONE", "1-2155550100"},
        {"PHONE", "ask Ruth"},
        {"STATE", "ZZ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        QList<QStringList> rows = addresses();
        rows[0][columnOf(c.column)] = QString::fromLatin1(c.stored);
        writeAddresses(rows);
        MERGEEDIT& book = open();
        selectRecord(1);
        qf::test::onNextModal([](QWidget* w) {
            auto* d = qobject_cast<DLGEDITIT*>(w);
            ASSERT_TRUE(d);
            QTest::mouseClick(d->field(4), Qt::LeftButton);
            QTest::keyClick(d->field(4), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(d->field(4), "14 Oak St");
            d->findChild<QPushButton*>("PUSHBUTTON1")->click();
            if (d->isVisible()) {
                ADD_FAILURE() << "Save refused";
                d->reject();
            }
        });
        MessageScript script;
        book.button(2)->click();
        EXPECT_TRUE(script.shown().isEmpty());
        book.button(4)->click();
        const QJsonArray stored = records(readBack());
        EXPECT_EQ(value(stored, 0, "ADDRESS1"), "14 Oak St");
        EXPECT_EQ(value(stored, 0, c.column), c.stored);
    }
}

TEST_F(AddressBook, EditSavesTheRecordAndKeepsLongNamesWhole) {
    MERGEEDIT& book = open();
    selectRecord(6);  // a last name of the full twenty characters
    answerRecordDialog(
        [](DLGEDITIT* d) {
            EXPECT_EQ(d->windowTitle(), "Edit address");
            EXPECT_EQ(d->field(1)->text(), "Lindqvist-Montgomery");
            EXPECT_EQ(d->field(6)->text(), "Cape May");  // shown without trailing blanks
            d->field(6)->setText("Ocean City");
        },
        "PUSHBUTTON1");
    book.button(2)->click();
    const QJsonArray rows = records(readBack());
    EXPECT_EQ(value(rows, 5, "LASTNAME"), "Lindqvist-Montgomery");
    EXPECT_EQ(value(rows, 5, "CITY"), "Ocean City");
    EXPECT_EQ(value(rows, 5, "PHONE"), "");  // no digits: not the picture's template
    EXPECT_EQ(value(rows, 5, "STATE"), "NJ");
    EXPECT_FALSE(rows[5].toObject()["LIST"].toBool());
    EXPECT_TRUE(rows[2].toObject()["LIST"].toBool());  // other records keep their flag
    Table other;
    EXPECT_TRUE(holdElsewhere(other, 6));  // the lock went with the command
}

// A changed key moves the record to its new place in the grid and the index file.
TEST_F(AddressBook, EditedKeyTakesItsNewPlaceInTheOrder) {
    const struct {
        const char* entry;
        const char* field;
        const char* file;
        int dialogField;  // the record dialog's field for the key
        const char* value;
    } cases[] = {
        {"LASTNAME", "LASTNAME", "lnames.ntx", 1, "Aaron"},
        {"ZIP", "ZIP", "zips.ntx", 8, "99999"},
        {"CITY", "CITY", "cities.ntx", 6, "Aberdeen"},
    };
    MERGEEDIT& book = open();
    QList<QStringList> all = addresses();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        chooseSort(c.entry);
        selectRecord(1);
        answerRecordDialog([&c](DLGEDITIT* d) { d->field(c.dialogField)->setText(c.value); },
                           "PUSHBUTTON1");
        book.button(2)->click();
        all[0][columnOf(c.field)] = QString::fromLatin1(c.value);
        const QList<quint32> expected = sortedBy(all, c.field);
        EXPECT_EQ(gridOrder(), expected);
        EXPECT_EQ(book.dataWindow()->currentRecord(), 1u);
        EXPECT_EQ(xbaseIndexOrder(c.file), expected);
    }
}

TEST_F(AddressBook, DoubleClickEditsTheRecordUnderIt) {
    MERGEEDIT& book = open();
    qf::ROBROWSER* grid = book.dataWindow()->browser();
    const int row = book.dataWindow()->model()->rowOf(2);
    QString shown;
    answerRecordDialog([&shown](DLGEDITIT* d) { shown = d->field(1)->text(); }, "PUSHBUTTON2");
    const QRect cell = grid->visualRect(book.dataWindow()->model()->index(row, 4));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(shown, "Baker");
    const QJsonArray rows = records(readBack());
    EXPECT_EQ(value(rows, 1, "LASTNAME"), "Baker");
}

// A value the table's code page cannot hold is refused with a message and
// leaves the table as it was: Add's blank record is deleted (and so
// hidden), Edit writes none of the record's values.
TEST_F(AddressBook, ValueTheTableCannotHoldKeepsTheDialogAndWritesNothing) {
    const QString unheld = QStringLiteral(u"Nguy\u1ec5n");  // not in the code page
    const struct {
        const char* name;
        int button;
        quint32 select;
    } cases[] = {{"add", 1, 0}, {"edit", 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MERGEEDIT& book = open();
        if (c.select) selectRecord(c.select);
        MessageScript script;
        answerRecordDialog(
            [&unheld, &script](DLGEDITIT* d) {
                d->field(1)->setText("Tran");
                d->field(2)->setText(unheld);
                d->field(6)->setText("Houston");
                d->findChild<QPushButton*>("PUSHBUTTON1")->click();
                // Refused in the dialog, which keeps what was typed.
                ASSERT_EQ(script.shown().size(), 1);
                EXPECT_EQ(script.shown()[0].caption, d->windowTitle());
                EXPECT_TRUE(script.shown()[0].text.startsWith(
                    QStringLiteral(u"First name holds \"\u1ec5\" (U+1EC5)")))
                    << script.shown()[0].text.toStdString();
                EXPECT_TRUE(d->isVisible());
                EXPECT_EQ(d->RESULT, 0);
                EXPECT_EQ(d->field(1)->text(), "Tran");
                EXPECT_EQ(d->field(2)->text(), unheld);
                EXPECT_EQ(d->field(2)->selectedText(), QStringLiteral(u"\u1ec5"));
                EXPECT_EQ(d->field(6)->text(), "Houston");
            },
            "PUSHBUTTON2");
        book.button(c.button)->click();
        EXPECT_EQ(script.shown().size(), 1);
        EXPECT_EQ(gridOrder(), sortedBy(addresses(), "LASTNAME"));
        book.button(4)->click();  // Cancel commits what is pending
        const QJsonObject table = readBack();
        const QJsonArray rows = records(table);
        ASSERT_EQ(rows.size(), addresses().size());
        EXPECT_EQ(table["deleted"].toInt(), 0);
        EXPECT_EQ(value(rows, 0, "LASTNAME"), "Zimmer");
        EXPECT_EQ(value(rows, 0, "CITY"), "Lancaster");
        Table other;
        EXPECT_TRUE(holdElsewhere(other, 1));
    }
}

// The letter replaced after the refusal, the second Save writes the record
// whole, once, with nothing left deleted.
TEST_F(AddressBook, RefusedLetterReplacedSavesTheRecordOnce) {
    MERGEEDIT& book = open();
    MessageScript script;
    answerRecordDialog(
        [&script](DLGEDITIT* d) {
            d->field(1)->setText(QStringLiteral(u"Nguy\u1ec5n"));
            d->field(4)->setText("1 Main St");
            d->field(6)->setText("Houston");
            d->field(7)->setText("TX");
            d->field(8)->setText("77002");
            d->findChild<QPushButton*>("PUSHBUTTON1")->click();
            ASSERT_EQ(script.shown().size(), 1);
            d->field(1)->insert("e");  // over the selected letter
            EXPECT_EQ(d->field(1)->text(), "Nguyen");
        },
        "PUSHBUTTON1");
    book.button(1)->click();
    EXPECT_EQ(script.shown().size(), 1);
    book.button(4)->click();
    const QJsonObject table = readBack();
    const QJsonArray rows = records(table);
    ASSERT_EQ(rows.size(), addresses().size() + 1);
    EXPECT_EQ(table["deleted"].toInt(), 0);
    EXPECT_EQ(value(rows, rows.size() - 1, "LASTNAME"), "Nguyen");
    EXPECT_EQ(value(rows, rows.size() - 1, "CITY"), "Houston");
}

// Accents that arrive as marks after their letters (as text copied from web
// pages does) are taken at Save and stored as the composed letters.
TEST_F(AddressBook, LettersWithSeparateAccentsAreStoredComposed) {
    MERGEEDIT& book = open();
    MessageScript script;
    script.answer(MessageAnswer::Yes);  // kept without a post card: it has no state
    answerRecordDialog(
        [](DLGEDITIT* d) {
            d->field(1)->setText(QStringLiteral(u"Mu\u0308ller"));
            d->field(2)->setText(QStringLiteral(u"Jose\u0301"));
            d->field(6)->setText(QStringLiteral(u"Montre\u0301al"));
        },
        "PUSHBUTTON1");
    book.button(1)->click();
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_TRUE(script.shown()[0].text.startsWith("This address gets no post card"));
    book.button(4)->click();
    const QJsonArray rows = records(readBack());
    ASSERT_EQ(rows.size(), addresses().size() + 1);
    EXPECT_EQ(value(rows, rows.size() - 1, "LASTNAME"), QStringLiteral(u"M\u00fcller"));
    EXPECT_EQ(value(rows, rows.size() - 1, "FIRSTNAME"), QStringLiteral(u"Jos\u00e9"));
    EXPECT_EQ(value(rows, rows.size() - 1, "CITY"), QStringLiteral(u"Montr\u00e9al"));
}

TEST_F(AddressBook, DeleteMarksTheRecordAndHidesIt) {
    MERGEEDIT& book = open();
    {
        MessageScript script;
        script.answer(MessageAnswer::Cancel);
        selectRecord(3);
        book.button(3)->click();
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Permanently delete selected item?");
        EXPECT_EQ(script.shown()[0].text, "Are you sure you want to delete this line item?");
    }
    EXPECT_EQ(readBack()["deleted"].toInt(), 0);
    EXPECT_EQ(gridOrder().size(), addresses().size());
    {
        MessageScript script;
        script.answer(MessageAnswer::Ok);
        book.button(3)->click();
        EXPECT_EQ(script.shown().size(), 1);
    }
    const QJsonObject table = readBack();
    EXPECT_EQ(table["deleted"].toInt(), 1);
    EXPECT_EQ(records(table).size(), addresses().size() - 1);
    EXPECT_FALSE(gridOrder().contains(3u));
    Table other;
    EXPECT_TRUE(holdElsewhere(other, 3));  // no lock left behind
}

TEST_F(AddressBook, LockedRecordAsksUntilCancelledAndChangesNothing) {
    MERGEEDIT& book = open();
    Table other;
    ASSERT_TRUE(holdElsewhere(other, 1));
    selectRecord(1);
    const struct {
        int button;
        const char* text;
    } cases[] = {{2, "Record in use by another"}, {3, "Record in use by another, can not delete."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        MessageScript script;
        script.answer(MessageAnswer::Retry)
            .answer(MessageAnswer::Retry)
            .answer(MessageAnswer::Cancel);
        book.button(c.button)->click();
        ASSERT_EQ(script.shown().size(), 3);  // no record dialog, no delete question
        for (const auto& shown : script.shown()) {
            EXPECT_EQ(shown.caption, "Network lock unattainable");
            EXPECT_EQ(shown.text, c.text);
            EXPECT_EQ(shown.buttons, qf::rt::MessageButtons::RetryCancel);
        }
    }
    const QJsonObject table = readBack();
    EXPECT_EQ(table["deleted"].toInt(), 0);
    EXPECT_EQ(value(records(table), 0, "LASTNAME"), "Zimmer");
}

TEST_F(AddressBook, CancelClosesTheTable) {
    MERGEEDIT& book = open();
    book.button(4)->click();
    EXPECT_EQ(book.result(), QDialog::Accepted);
    EXPECT_FALSE(book.dataWindow()->server()->isOpen());
    Table alone;
    EXPECT_TRUE(alone.open(path("maildata.dbf"), {false, false}));  // nobody holds it
}

TEST_F(AddressBook, SetServerRebindsTheGridToANewOpening) {
    QList<QStringList> rows = addresses();
    rows[0][0] = "fam";
    writeAddresses(rows);
    MERGEEDIT& book = open();
    MERGEDATA* grid = book.dataWindow();
    const auto code = [grid](quint32 recno) {
        return grid->model()->data(grid->model()->index(grid->model()->rowOf(recno), 0)).toString();
    };
    EXPECT_EQ(code(1), "fam  ");

    ASSERT_TRUE(grid->SETSERVER());
    QList<quint32> recordOrder;
    for (quint32 r = 1; r <= quint32(rows.size()); ++r) recordOrder << r;
    EXPECT_EQ(gridOrder(), recordOrder);
    EXPECT_EQ(code(1), "FAM  ");  // shown in capitals, stored as typed
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), "CODE");
    EXPECT_EQ(grid->model()->columnCount(), 11);

    // The commands work on the new opening.
    selectRecord(3);
    {
        MessageScript script;
        script.answer(MessageAnswer::Ok);
        book.button(3)->click();
    }
    EXPECT_EQ(readBack()["deleted"].toInt(), 1);
    EXPECT_EQ(value(records(readBack()), 0, "TYPE"), "fam");

    // A table that cannot be opened is said; the grid keeps its opening.
    ASSERT_TRUE(QFile::remove(path("maildata.dbf")));
    {
        MessageScript script;
        EXPECT_FALSE(grid->SETSERVER());
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Edit Address Book");
        EXPECT_TRUE(script.shown()[0].text.contains("maildata.dbf"))
            << script.shown()[0].text.toStdString();
    }
    EXPECT_TRUE(grid->server()->isOpen());
    EXPECT_EQ(gridOrder().size(), rows.size() - 1);
}

// F1 in the address book and in its record dialog opens the help at the
// address book's page, not at the contents.
TEST_F(AddressBook, F1OpensTheAddressBooksHelpPage) {
    registerCommands();
    writeFile("qf_help.chm", "help");
    qf::test::FakeDesktop desktop;
    std::unique_ptr<qf::shell::STANDARDSHELLWINDOW> shell;
    {
        MessageScript quiet;
        shell = std::make_unique<qf::shell::STANDARDSHELLWINDOW>();
        shell->startPrinter();
    }
    shell->show();
    qf::test::onNextModal([](QWidget* w) {
        auto* book = qobject_cast<MERGEEDIT*>(w);
        ASSERT_TRUE(book);
        QTest::keyClick(book->sortBox(), Qt::Key_F1);
        answerRecordDialog([](DLGEDITIT* d) { QTest::keyClick(d->field(1), Qt::Key_F1); },
                           "PUSHBUTTON2");
        book->button(1)->click();
        book->button(4)->click();
    });
    shell->MENU()->item(28631)->trigger();
    const QString page = "xchm file:" + path("qf_help.chm") + "#xchm:/addressbook.html";
    ASSERT_TRUE(desktop.waitForCalls(2));
    EXPECT_EQ(desktop.calls(), QStringList({page, page}));
}

TEST_F(AddressBook, ShellCommandRunsTheAddressBookModally) {
    registerCommands();
    std::unique_ptr<qf::shell::STANDARDSHELLWINDOW> shell;
    {
        MessageScript quiet;
        shell = std::make_unique<qf::shell::STANDARDSHELLWINDOW>();
        shell->startPrinter();
    }
    QString title;
    bool modal = false;
    qf::test::onNextModal([&](QWidget* w) {
        title = w->windowTitle();
        modal = w->isModal();
        qobject_cast<MERGEEDIT*>(w)->button(4)->click();
    });
    shell->MENU()->item(28631)->trigger();
    EXPECT_EQ(title, "Edit Address Book");
    EXPECT_TRUE(modal);
    Table alone;
    EXPECT_TRUE(alone.open(path("maildata.dbf"), {false, false}));
}

}  // namespace

// A put-right lets go of the book's table (the next use opens it again),
// maybe with another workstation's restore putting another set in place
// meanwhile: Edit and Delete act on the very address the selected row
// shows, or say it is gone and change nothing.
TEST_F(AddressBook, EditAndDeleteAfterTheTableWasLetGoActOnlyOnTheAddressShown) {
    enum class Action { Edit, Delete };
    const struct {
        const char* what;
        Action action;
        bool restored;  // the first and third addresses changed places
    } rows[] = {
        {"Edit, the table as it was", Action::Edit, false},
        {"Edit, another address at its number", Action::Edit, true},
        {"Delete, the table as it was", Action::Delete, false},
        {"Delete, another address at its number", Action::Delete, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        writeAddresses(addresses());
        MERGEEDIT& book = open();
        selectRecord(3);
        ASSERT_EQ(Table::letGoIn(path("")), 1);
        QList<QStringList> now = addresses();
        if (row.restored) {
            now.swapItemsAt(0, 2);
            writeAddresses(now);
        }
        const QByteArray before = qf::test::readAll(path("maildata.dbf"));
        const QJsonArray was = records(readBack());
        MessageScript script;
        qf::test::ModalGuard noDialog;
        if (!row.restored) {
            if (row.action == Action::Edit)
                answerRecordDialog([](DLGEDITIT* d) { d->field(6)->setText("Philadelphia"); },
                                   "PUSHBUTTON1");
            else
                script.answer(MessageAnswer::Ok);
        }
        book.button(row.action == Action::Edit ? 2 : 3)->click();
        EXPECT_EQ(noDialog.count, 0);
        if (row.restored) {
            ASSERT_EQ(script.shown().size(), 1);
            EXPECT_TRUE(script.shown()[0].text.startsWith(
                "The address shown is no longer in the address book as it was shown: it was "
                "changed at another workstation, and nothing was "))
                << script.shown()[0].text.toStdString();
            EXPECT_EQ(qf::test::readAll(path("maildata.dbf")), before);
        } else {
            // Only the third address changed: edited, or deleted and hidden.
            const QJsonObject table = readBack();
            const QJsonArray after = records(table);
            EXPECT_EQ(table["deleted"].toInt(), row.action == Action::Delete ? 1 : 0);
            for (int i = 0, j = 0; i < was.size(); ++i) {
                if (i == 2 && row.action == Action::Delete) continue;
                SCOPED_TRACE(i);
                if (i == 2)
                    EXPECT_EQ(value(after, j, "CITY"), "Philadelphia");
                else
                    EXPECT_EQ(after[j], was[i]);
                ++j;
            }
        }
        book_.reset();
    }
}

// Another workstation changes or deletes the address a row shows while the
// book is open (it holds no lock between uses): Edit and Delete then take the
// lock, find the record no longer as the row showed it, say so in one box,
// and leave its bytes and deleted mark as they are; the grid shows the book
// as it is now.
TEST_F(AddressBook, EditAndDeleteOfAnAddressChangedElsewhereChangeNothing) {
    enum class Action { Edit, Delete };
    const struct {
        const char* what;
        Action action;
        bool deleted;  // else changed
    } rows[] = {
        {"Edit, deleted elsewhere", Action::Edit, true},
        {"Delete, deleted elsewhere", Action::Delete, true},
        {"Edit, changed elsewhere", Action::Edit, false},
        {"Delete, changed elsewhere", Action::Delete, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        writeAddresses(addresses());
        MERGEEDIT& book = open();
        selectRecord(3);
        changeElsewhere(3, [&](Table& other) {
            if (row.deleted)
                ASSERT_TRUE(other.deleteRecord());
            else
                ASSERT_TRUE(other.fieldPut("CITY", "Elsewhere"));
        });
        const QByteArray before = qf::test::readAll(path("maildata.dbf"));
        MessageScript script;
        qf::test::ModalGuard noDialog;
        QTest::mouseClick(book.button(row.action == Action::Edit ? 2 : 3), Qt::LeftButton);
        EXPECT_EQ(noDialog.count, 0);
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].text,
                  QStringLiteral("The address shown is no longer in the address book as it was "
                                 "shown: it was %1 at another workstation, and nothing was %2. "
                                 "The list shows the address book as it is now.")
                      .arg(row.deleted ? "deleted" : "changed",
                           row.action == Action::Edit ? "changed" : "deleted"));
        EXPECT_EQ(qf::test::readAll(path("maildata.dbf")), before);
        AddressGridModel* grid = book.dataWindow()->model();
        EXPECT_EQ(grid->rowOf(3) >= 0, !row.deleted);
        if (!row.deleted) {
            EXPECT_EQ(grid->data(grid->index(grid->rowOf(3), 6)).toString().trimmed(), "Elsewhere");
        }
        // The record is free again: another workstation can lock it.
        Table other;
        ASSERT_TRUE(other.open(path("maildata.dbf"), {true, false}));
        EXPECT_TRUE(other.goTo(3) && other.rlock());
        book_.reset();
    }
}

// A merge selection at another workstation writes the LIST flag of the
// addresses it chooses; the book neither shows nor writes it, so an Edit
// after it goes on as ever.
TEST_F(AddressBook, AMergeFlagWrittenElsewhereIsNoChangeToTheAddress) {
    writeAddresses(addresses());
    MERGEEDIT& book = open();
    selectRecord(3);
    changeElsewhere(3, [](Table& other) {
        ASSERT_TRUE(other.fieldPut("LIST", !other.fieldGet("LIST").toBool()));
    });
    MessageScript script;
    answerRecordDialog([](DLGEDITIT* d) { d->field(6)->setText("Philadelphia"); }, "PUSHBUTTON1");
    QTest::mouseClick(book.button(2), Qt::LeftButton);
    EXPECT_TRUE(script.shown().isEmpty());
    Table t;
    ASSERT_TRUE(t.open(path("maildata.dbf"), {true, true}));
    ASSERT_TRUE(t.goTo(3));
    EXPECT_EQ(t.fieldGet("CITY").toString().trimmed(), "Philadelphia");
}

// Another workstation adds a complete address and renames another while the
// book is open in last-name order. The clerk's Edit of the renamed address
// says it changed; the list refreshed after that box shows every stored
// address in last-name order, the new one and the renamed one in their
// places, as the index file does.
TEST_F(AddressBook, TheRefreshedListHoldsWhatAnotherWorkstationStored) {
    MERGEEDIT& book = open();
    ASSERT_EQ(gridOrder(), sortedBy(addresses(), "LASTNAME"));
    QList<QStringList> now = addresses();
    now << QStringList{"FAM",          "Miriam", "Cohen", "", "8 Vine St", "",
                       "Philadelphia", "PA",     "19103", "", "",          "F"};
    now[1][columnOf("LASTNAME")] = "Yoder";  // Baker
    addAndRenameElsewhere(now.last(), 2, QStringLiteral("Yoder"));
    if (HasFatalFailure()) return;
    selectRecord(2);
    MessageScript script;
    qf::test::ModalGuard noDialog;
    QTest::mouseClick(book.button(2), Qt::LeftButton);
    EXPECT_EQ(noDialog.count, 0);
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_TRUE(script.shown()[0].text.contains("it was changed at another workstation"))
        << script.shown()[0].text.toStdString();
    const QList<quint32> expected = sortedBy(now, "LASTNAME");
    EXPECT_EQ(gridOrder(), expected);
    EXPECT_EQ(xbaseIndexOrder("lnames.ntx"), expected);
    AddressGridModel* grid = book.dataWindow()->model();
    EXPECT_EQ(grid->data(grid->index(grid->rowOf(2), 2)).toString().trimmed(), "Yoder");
}

// The address is changed or deleted at another workstation while the clerk
// waits on its lock (the box asking Retry is up): once the lock is had, the
// record is read again, found no longer as shown, and nothing more is asked
// or written.
TEST_F(AddressBook, AnAddressChangedWhileTheClerkWaitsOnItsLockIsLeftAlone) {
    const struct {
        const char* what;
        int button;  // 2 Edit, 3 Delete
        bool deleted;
        const char* lockText;
    } rows[] = {
        {"Edit, changed", 2, false, "Record in use by another"},
        {"Edit, deleted", 2, true, "Record in use by another"},
        {"Delete, changed", 3, false, "Record in use by another, can not delete."},
        {"Delete, deleted", 3, true, "Record in use by another, can not delete."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        writeAddresses(addresses());
        MERGEEDIT& book = open();
        selectRecord(3);
        Table other;
        ASSERT_TRUE(holdElsewhere(other, 3));
        QByteArray whileWaiting;
        QStringList boxes;
        qf::test::onNextModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_TRUE(box) << w->metaObject()->className();
            boxes << box->text();
            // The other workstation writes and lets go while the box is up.
            if (row.deleted)
                ASSERT_TRUE(other.deleteRecord());
            else
                ASSERT_TRUE(other.fieldPut("CITY", "Elsewhere"));
            ASSERT_TRUE(other.commit());
            other.close();
            whileWaiting = qf::test::readAll(path("maildata.dbf"));
            QTest::mouseClick(box->button(QMessageBox::Retry), Qt::LeftButton);
        });
        qf::test::onNextModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) {
                boxes << w->metaObject()->className();
                qobject_cast<QDialog*>(w)->reject();
                return;
            }
            boxes << box->text();
            // A delete question is cancelled, so that nothing is deleted.
            QAbstractButton* answer = box->button(QMessageBox::Cancel);
            if (!answer) answer = box->button(QMessageBox::Ok);
            QTest::mouseClick(answer, Qt::LeftButton);
        });
        qf::test::ModalGuard nothingElse;
        QTest::mouseClick(book.button(row.button), Qt::LeftButton);
        EXPECT_EQ(nothingElse.count, 0);
        ASSERT_EQ(boxes.size(), 2);
        EXPECT_EQ(boxes[0], row.lockText);
        EXPECT_EQ(
            boxes[1],
            QStringLiteral("The address shown is no longer in the address book as it was "
                           "shown: it was %1 at another workstation, and nothing was %2. "
                           "The list shows the address book as it is now.")
                .arg(row.deleted ? "deleted" : "changed", row.button == 2 ? "changed" : "deleted"));
        EXPECT_EQ(qf::test::readAll(path("maildata.dbf")), whileWaiting);
        Table after;  // no lock left behind
        ASSERT_TRUE(after.open(path("maildata.dbf"), {true, false}));
        EXPECT_TRUE(after.goTo(3) && after.rlock());
        book_.reset();
    }
}
