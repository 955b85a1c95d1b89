// The four table classes: column lists, data folder, sharing and indexes.

#include "data/tables.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include "common/netpath.h"
#include "common/settingsvalues.h"
#include "harness/startfolderfixture.h"
#include "runtime/gui/messagebox.h"

namespace {

using namespace qf::data;
using qf::rt::MessageScript;
using qf::rt::Table;

// Tables are made on disk by plain Table calls and then opened again through the classes under
// test, LAYOUTS, FORMATS, CPPRAYERS and MAILDATA. A file name without a leading slash stands for
// one in the start folder.
class DataTables : public qf::test::StartFolderTest {
protected:
    // GNETPATH is global to the process. A folder left in it by one test would decide where the
    // next test's tables are looked for, so it is emptied after each one.
    void TearDown() override {
        qf::GNETPATH.clear();
        StartFolderTest::TearDown();
    }
    // An empty table of `columns` at `file` (absolute or in the start folder).
    void make(const QString& file, const QList<Column>& columns) {
        // A name that already starts with a slash is taken as it is, since callers often pass the
        // result of path(). The ASSERT macros return from the function they stand in without a
        // value, so helpers that use them must return void.
        QString why;
        ASSERT_TRUE(
            Table::create(file.startsWith('/') ? file : path(file), toStructure(columns), &why))
            << why.toStdString();
    }
    // Each name becomes one record, in the order given. The index tests rely on that: "Psalm 23"
    // is appended first, and so comes first when no index is in use.
    void addPrayers(const QStringList& names) {
        Table t;
        ASSERT_TRUE(t.open(path("prayers.dbf"), {false, false})) << t.lastError().toStdString();
        for (const QString& n : names) {
            ASSERT_TRUE(t.append());
            ASSERT_TRUE(t.fieldPut("PRNAME", n));
            ASSERT_TRUE(t.fieldPut("PRTEXT", "{\\rtf1 " + n + "}"));
        }
        // The table is let go of here, before a test opens the same file through CPPRAYERS.
        ASSERT_TRUE(t.close());
    }
};

// The expected positions lie at or near the end of most lists, such as entry 34 of 35 in FORMATS
// and 11 of 12 in MAILDATA. A column added or dropped ahead of them shifts the entry and shows up
// at once.
TEST_F(DataTables, ColumnListsNameAndLabelEveryColumn) {
    make("layout.dbf", LAYOUTS::columns());
    make("formats.dbf", FORMATS::columns());
    make("prayers.dbf", CPPRAYERS::columns());
    make("maildata.dbf", MAILDATA::columns());
    LAYOUTS layouts;
    FORMATS formats;
    CPPRAYERS prayers;
    MAILDATA mail;
    const struct {
        // The base class pointer lets one loop ask all four classes the same questions.
        DataTable* table;
        int count;
        int at;  // 0-based entry checked below
        const char* className;
        const char* caption;
        const char* help;
        char type;
        int length;
        int decimals;
        const char* tableCaption;
    } cases[] = {
        {&layouts, 92, 0, "LAYOUTS_LODE", "Lode", "Layouts_LODE", 'C', 40, 0, "Layouts"},
        {&layouts, 92, 61, "LAYOUTS_OT17", "Ot17", "Layouts_OT17", 'M', 10, 0, "Layouts"},
        {&layouts, 92, 89, "LAYOUTS_MSIZ", "Msiz", "Layouts_MSIZ", 'N', 6, 3, "Layouts"},
        {&formats, 35, 13, "FORMATS_X1UP", "X1up", "Formats_X1UP", 'N', 6, 3, "Formats"},
        {&formats, 35, 34, "FORMATS_SWID", "Swid", "Formats_SWID", 'N', 5, 0, "Formats"},
        {&prayers, 6, 5, "CPPRAYERS_P_FONT", "P Font", "CPPRAYERS_P_FONT", 'C', 51, 0, "CPPRAYERS"},
        {&mail, 12, 8, "MAILDATA_ZIP", "Zip", "maildata_ZIP", 'C', 10, 0, "maildata"},
        {&mail, 12, 11, "MAILDATA_LIST", "List", "maildata_LIST", 'L', 1, 0, "maildata"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        // The list is held for the whole pass. Its column objects must still be alive when
        // FIELDDESC() is called a second time below, or a new object could get the address of an
        // old one and look the same.
        const QList<ColumnEntry> desc = c.table->FIELDDESC();
        // A wrong size ends the test here, because the next line indexes into the list.
        ASSERT_EQ(desc.size(), c.count);
        const ColumnEntry& e = desc[c.at];
        EXPECT_EQ(e.spec->className, c.className);
        EXPECT_EQ(e.symbol, e.name);
        EXPECT_EQ(e.spec->label.name, e.name);
        EXPECT_EQ(e.spec->label.caption, c.caption);
        EXPECT_EQ(e.spec->label.description, "");
        // The help context joins the table's own caption and the column name, so its case can
        // differ from the class name: "maildata_ZIP" beside "MAILDATA_ZIP".
        EXPECT_EQ(e.spec->label.helpContext, c.help);
        EXPECT_EQ(e.spec->type, c.type);
        EXPECT_EQ(e.spec->length, c.length);
        EXPECT_EQ(e.spec->decimals, c.decimals);
        EXPECT_EQ(c.table->HYPERLABEL.caption, c.tableCaption);
        EXPECT_EQ(c.table->HYPERLABEL.helpContext, c.tableCaption);
        // Each read builds new column-class instances.
        EXPECT_NE(c.table->FIELDDESC()[c.at].spec.get(), e.spec.get());
    }
    // No index file exists in this test, so the list tells what the class declares and not what
    // lies in the folder.
    EXPECT_EQ(prayers.INDEXLIST().size(), 1);
    EXPECT_EQ(prayers.INDEXLIST()[0].orders[0].key, "PRNAME");
    EXPECT_TRUE(layouts.INDEXLIST().isEmpty());
}

// The data folder of the layouts, prayers and address tables: the network
// folder when it holds layout.dbf, else the start folder with a warning,
// given on every table object.
TEST_F(DataTables, DataFolderFollowsTheNetworkFolder) {
    QDir().mkpath(path("net"));
    QDir().mkpath(path("empty"));
    make(path("net/LAYOUT.DBF"), LAYOUTS::columns());  // found whatever its case
    const struct {
        const char* name;
        const char* netpath;  // as stored in the settings
        bool layoutInStart;
        const char* folder;  // relative to the start folder; "" = the start folder
        bool warning;
    } cases[] = {
        {"no network folder, layouts here", "", true, "", false},
        {"no network folder, no layouts", "", false, "", true},
        {"network folder with layouts", "net/", false, "net/", false},
        {"stored without the separator", "net", true, "net/", false},
        {"network folder without layouts", "empty/", true, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts without layout.dbf, since the row before may have left one. The second
        // row needs it missing.
        QFile::remove(path("layout.dbf"));
        if (c.layoutInStart) make("layout.dbf", LAYOUTS::columns());
        // This is set before the table objects are built, because they settle their folder when
        // they are constructed. The row "net" gives a path without a final slash, and CDBFPATH is
        // still expected to end in "net/".
        qf::GNETPATH = *c.netpath ? path(QString::fromLatin1(c.netpath)) : QString();
        const QString expected = *c.folder ? path(QString::fromLatin1(c.folder)) : QString();
        MessageScript script;
        LAYOUTS layouts;
        CPPRAYERS prayers;  // its files need not be there
        MAILDATA mail;
        // For the start folder the expected value is a null QString, which Qt treats as equal to
        // an empty one.
        EXPECT_EQ(layouts.CDBFPATH, expected);
        EXPECT_EQ(prayers.CDBFPATH, expected);
        EXPECT_EQ(mail.CDBFPATH, expected);
        // The table objects answer the warning; the data layer shows none.
        const QString warning =
            c.warning ? "No data files could be found, local data files will be used." : "";
        EXPECT_EQ(layouts.folderWarning(), warning);
        EXPECT_EQ(prayers.folderWarning(), warning);
        EXPECT_EQ(mail.folderWarning(), warning);
        EXPECT_TRUE(script.shown().isEmpty());
    }
}

TEST_F(DataTables, BackslashNetworkFolderIsUsed) {
    QDir().mkpath(path("share/data"));
    make(path("share/data/layout.dbf"), LAYOUTS::columns());
    qf::GNETPATH = path("share/data").replace('/', '\\') + '\\';
    qf::GNETPATH.replace(0, 1, '\\');  // a leading separator as the stored form has it
    MessageScript script;
    const qf::NetPath net = qf::_GETNETPATH();
    // The folder comes back with forward slashes and a single one at its end, ready for a file
    // name to be added.
    EXPECT_EQ(net.folder, path("share/data/"));
    EXPECT_EQ(net.warning, "");
    EXPECT_TRUE(script.shown().isEmpty());
}

// The network folder here holds both a layout.dbf and a formats.dbf, so it would do for the other
// tables. Only the copy in the start folder has a record and the extra FSCL column, which shows
// which of the two was opened.
TEST_F(DataTables, FormatsAlwaysComeFromTheStartFolder) {
    QDir().mkpath(path("net"));
    make(path("net/layout.dbf"), LAYOUTS::columns());
    make(path("net/formats.dbf"), FORMATS::columns());
    QList<qf::rt::FieldDef> withScale = toStructure(FORMATS::columns());
    withScale.append({"FSCL", 'N', 5, 2});
    QString why;
    ASSERT_TRUE(Table::create(path("Formats.dbf"), withScale, &why));
    {
        Table t;
        // Created as "Formats.dbf" but opened in lower case and without a folder, so the open has
        // to find the file whatever its case.
        ASSERT_TRUE(t.open("formats.dbf", {false, false}));
        ASSERT_TRUE(t.append());
        ASSERT_TRUE(t.fieldPut("FOID", "PC01"));
        ASSERT_TRUE(t.fieldPut("FSCL", 1.5));
        ASSERT_TRUE(t.close());
    }
    qf::GNETPATH = path("net/");
    MessageScript script;
    FORMATS formats;
    ASSERT_EQ(formats.status(), "");
    EXPECT_EQ(formats.CDBFPATH, "");
    EXPECT_EQ(QFileInfo(formats.path()).absolutePath(), dir_.path());
    // The path may keep the case the file has on disk, so the name is lowered before it is
    // compared.
    EXPECT_EQ(QFileInfo(formats.path()).fileName().toLower(), "formats.dbf");
    EXPECT_TRUE(formats.isShared());  // unset default: the engine's, which opens shared
    EXPECT_FALSE(formats.isReadOnly());
    EXPECT_EQ(formats.FOID().toString(), "PC01");
    EXPECT_DOUBLE_EQ(formats.FSCL().toDouble(), 1.5);
    EXPECT_TRUE(script.shown().isEmpty());
    formats.close();

    // A file without FSCL answers an empty value for it.
    make(path("net/other.dbf"), FORMATS::columns());
    Table plain;
    ASSERT_TRUE(plain.open(path("net/other.dbf"), {}));
    // Asking for a column the file does not have gives an invalid QVariant.
    EXPECT_FALSE(plain.fieldGet("FSCL").isValid());
}

TEST_F(DataTables, SharingFollowsArgumentsAndDefaults) {
    make("layout.dbf", LAYOUTS::columns());
    const struct {
        const char* name;
        std::optional<bool> shared;
        std::optional<bool> readOnly;
        bool expectShared;
        bool expectReadOnly;
    } cases[] = {
        {"no arguments", std::nullopt, std::nullopt, true, false},
        {"shared, read-write", true, false, true, false},
        {"shared, read-only", true, true, true, true},
        {"exclusive", false, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is released at the end of each pass. Without that, the exclusive row could not
        // open the file after the shared ones.
        LAYOUTS t(c.shared, c.readOnly);
        ASSERT_EQ(t.status(), "");
        EXPECT_EQ(t.isShared(), c.expectShared);
        EXPECT_EQ(t.isReadOnly(), c.expectReadOnly);
        EXPECT_EQ(t.order(), 0);
    }
    // An exclusive holder makes the next open fail with a status and no columns.
    LAYOUTS holder(false);
    LAYOUTS refused;
    EXPECT_FALSE(refused.isOpen());
    EXPECT_NE(refused.status(), "");
    // Reading a column of a table that did not open gives an invalid value, so callers can ask
    // without checking isOpen() first.
    EXPECT_FALSE(refused.LODE().isValid());
}

// The prayers open in name order when prname.ntx is there (also read-only),
// and in record order without a word when it is not.
TEST_F(DataTables, PrayersOpenTheirNameIndexWhenPresent) {
    make("layout.dbf", LAYOUTS::columns());
    make("prayers.dbf", CPPRAYERS::columns());
    addPrayers({"Psalm 23", "Amazing Grace", "Requiem"});
    MessageScript script;
    // Walks the table in its current order and leaves it at the end of the file. The names are
    // trimmed because a character column comes back padded with blanks.
    const auto names = [](CPPRAYERS& p) {
        QStringList n;
        for (p.goTop(); !p.eof(); p.skip()) n << p.PRNAME().toString().trimmed();
        return n;
    };
    {
        CPPRAYERS prayers;
        ASSERT_EQ(prayers.status(), "");
        EXPECT_EQ(prayers.order(), 0);
        EXPECT_EQ(names(prayers), QStringList({"Psalm 23", "Amazing Grace", "Requiem"}));
        // The index is made after the table was opened, and with a capital P. The next loop opens
        // the table afresh and must find the file by itself.
        ASSERT_TRUE(prayers.createIndex("Prname.ntx", "PRNAME"));
    }
    for (bool readOnly : {false, true}) {
        CPPRAYERS prayers(true, readOnly);
        ASSERT_EQ(prayers.status(), "");
        // Order 1 is the first order of the opened index, and 0 means record order.
        EXPECT_EQ(prayers.order(), 1);
        // Read before names() moves the table to its end, so this is the record a fresh open
        // stands on. The value is as wide as its column: 13 letters and 17 blanks.
        EXPECT_EQ(prayers.PRNAME().toString(), QString("Amazing Grace").leftJustified(30));
        EXPECT_EQ(names(prayers), QStringList({"Amazing Grace", "Psalm 23", "Requiem"}));
        EXPECT_TRUE(prayers.seek(QString("Psalm 23").leftJustified(30)));
    }
    EXPECT_TRUE(script.shown().isEmpty());
}

TEST_F(DataTables, PrayersWithAnUnusableIndexStayClosedAndSayWhy) {
    make("layout.dbf", LAYOUTS::columns());
    make("prayers.dbf", CPPRAYERS::columns());
    addPrayers({"Psalm 23", "Amazing Grace", "Requiem"});
    {
        Table t;
        ASSERT_TRUE(t.open(path("prayers.dbf"), {false, false}));
        ASSERT_TRUE(t.createIndex(path("prname.ntx"), "PRNAME"));
    }
    // A root page whose keys are out of order: seeks through it would miss.
    QFile ntx(path("prname.ntx"));
    ASSERT_TRUE(ntx.open(QIODevice::ReadWrite));
    // An NTX file starts with a header of 1024 bytes, followed by pages of the same size. Three
    // short keys fit in one page, so the root holds them all.
    QByteArray page = ntx.readAll().mid(1024, 1024);
    // The page starts with a 16-bit key count, and the offsets of its items follow. Offset 2 is
    // therefore where the first item's position stands, low byte first.
    const int item = qFromLittleEndian<quint16>(page.constData() + 2);
    // An item has a 4-byte child page and a 4-byte record number ahead of its key, so 8 is the
    // key's first letter. "Amazing Grace" turns into "Zmazing Grace" and now stands in front of
    // "Psalm 23".
    page[item + 8] = 'Z';
    ASSERT_TRUE(ntx.seek(1024));
    ASSERT_EQ(ntx.write(page), 1024);
    // Closing writes out what is buffered, so the opens below read the changed page.
    ntx.close();
    for (bool readOnly : {false, true}) {
        CPPRAYERS prayers(true, readOnly);
        EXPECT_FALSE(prayers.isOpen());
        // The status has to name the index file, since the table itself is sound and the user must
        // learn which file to replace.
        EXPECT_TRUE(prayers.status().contains("prname.ntx")) << prayers.status().toStdString();
        EXPECT_EQ(prayers.lastError(), prayers.status());
    }
}

}  // namespace
