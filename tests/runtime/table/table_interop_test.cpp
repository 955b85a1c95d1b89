// Our files read by python3-dbfread and Perl's XBase, and XBase's files read
// by us: the same values, deleted flags and memo texts.
#include <gtest/gtest.h>

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "harness/startfolderfixture.h"
#include "runtime/table/table.h"

using qf::rt::FieldDef;
using qf::rt::Table;

namespace {

// The environment variable QF_SOURCE_DIR, when set, overrides the root compiled into the test, so
// the same binary can find the scripts in another source tree.
QString toolPath(const QString& name) {
    const QString root =
        qEnvironmentVariable("QF_SOURCE_DIR", QStringLiteral(QF_SOURCE_DIR_DEFAULT));
    return root + QStringLiteral("/tests/runtime/table/tools/") + name;
}

// Runs an outside tool and answers the JSON it prints, if any; fails the test
// when the tool fails.
QJsonObject runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // waitForFinished is false both when the program could not be started and when it still runs
    // after 60 seconds. The exit status is asked before the exit code because the code means
    // nothing after a crash.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        // ADD_FAILURE and not an ASSERT macro, which could not return a value. The caller goes on
        // with an empty object.
        ADD_FAILURE() << program.toStdString()
                      << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    const QByteArray out = p.readAllStandardOutput();
    // Silence is no error: xbase_write.pl is called only for the file it leaves.
    if (out.isEmpty()) return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(out, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.object();
}

// The system's Python, which has python3-dbfread.
const QString kPython = QStringLiteral("/usr/bin/python3");

// The values put into one record. PRICE has no member because it is derived as qty / 4, which two
// decimals hold exactly for these rows: 12 gives 3.00, 1 gives 0.25, -40 gives -10.00.
struct Row {
    bool deleted;
    QString name;
    double qty;
    bool ok;
    QString note;
    QDate born;
};

// Each entry is name, type, length and decimals. The order counts, since the dbfread test compares
// the fields by position.
const QList<FieldDef> kStructure = {{"NAME", 'C', 20, 0}, {"QTY", 'N', 5, 0},
                                    {"PRICE", 'N', 8, 2}, {"OK", 'L', 1, 0},
                                    {"NOTE", 'M', 10, 0}, {"BORN", 'D', 8, 0}};

// Holds the rows once for all tests: writeOurs puts them into "ours", an outside tool dumps that
// table as JSON, and the test compares the dump with rows_ and expectedNote.
class TableInteropTest : public qf::test::StartFolderTest {
protected:
    // Each row brings its own cases: letters outside ASCII in name and memo; a deleted record
    // without a date; a negative number, a leap day and a memo of 1500 characters; a zero with an
    // empty memo. The position of a row is its record number less one.
    const QList<Row> rows_ = {
        {false,
         QString::fromUtf8("Caf\u00e9 \u20ac \u201cq\u201d"),
         12,
         true,
         QString::fromUtf8("{\\rtf1 na\u00efve}"),
         {1999, 12, 31}},
        {true, "Gone", 1, false, "deleted memo", {}},
        {false, "Long memo", -40, false, QString("line ").repeated(300), {2024, 2, 29}},
        {false, "Empty memo", 0, true, "", {2000, 1, 1}},
    };

    void writeOurs() {
        QString error;
        ASSERT_TRUE(Table::create("ours", kStructure, &error)) << error.toStdString();
        Table t;
        // The mode is {shared, read-only}, so this opens the table shared and writable.
        ASSERT_TRUE(t.open("ours", {true, false}));
        for (const Row& r : rows_) {
            ASSERT_TRUE(t.append());
            ASSERT_TRUE(t.fieldPut("NAME", r.name));
            ASSERT_TRUE(t.fieldPut("QTY", r.qty));
            ASSERT_TRUE(t.fieldPut("PRICE", r.qty / 4));
            ASSERT_TRUE(t.fieldPut("OK", r.ok));
            ASSERT_TRUE(t.fieldPut("NOTE", r.note));
            ASSERT_TRUE(t.fieldPut("BORN", r.born));
            // Marked only after its fields are filled, so the readers can be checked for the
            // values of a deleted record too.
            if (r.deleted) {
                ASSERT_TRUE(t.deleteRecord());
            }
        }
        // A rewrite that moves a memo to new blocks must not confuse readers.
        t.goTo(1);
        // The table is open shared, so an existing record is locked before it is changed; the
        // records just appended were filled without this call.
        ASSERT_TRUE(t.rlock());
        // The memo grows from 13 to 1013 characters while the memos of later records already
        // follow it in the file.
        ASSERT_TRUE(t.fieldPut("NOTE", rows_[0].note + QString(" more").repeated(200)));
        ASSERT_TRUE(t.close());
    }

    // Takes a position in rows_, not a record number. Only row 0 differs from its first text,
    // because writeOurs rewrites that memo; both places must build the same string.
    QString expectedNote(int i) const {
        return i == 0 ? rows_[0].note + QString(" more").repeated(200) : rows_[i].note;
    }
};

TEST_F(TableInteropTest, DbfreadReadsOurTables) {
    writeOurs();
    const QJsonObject out = runTool(kPython, {toolPath("dbfread_dump.py"), path("ours.dbf")});
    const QJsonArray fields = out["fields"].toArray();
    // Stops here on a wrong count, so that the loop below cannot index past kStructure.
    ASSERT_EQ(fields.size(), kStructure.size());
    for (int i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i].toArray()[0].toString(), kStructure[i].name);
        EXPECT_EQ(fields[i].toArray()[2].toInt(), kStructure[i].length);
    }
    // dbfread lists the kept records first, then the deleted ones.
    const QJsonArray records = out["records"].toArray();
    ASSERT_EQ(records.size(), rows_.size());
    // Maps the place in the dump to the row: rows 0, 2 and 3 are kept and row 1 is deleted, so the
    // fourth record, k = 3, is compared with "Gone". A row added to rows_ needs its place here.
    const QList<int> order = {0, 2, 3, 1};
    for (int k = 0; k < records.size(); ++k) {
        const Row& r = rows_[order[k]];
        const QJsonObject rec = records[k].toObject();
        const QJsonObject v = rec["values"].toObject();
        SCOPED_TRACE(r.name.toStdString());
        EXPECT_EQ(rec["deleted"].toBool(), r.deleted);
        EXPECT_EQ(v["NAME"].toString(), r.name);
        EXPECT_EQ(v["QTY"].toDouble(), r.qty);
        EXPECT_DOUBLE_EQ(v["PRICE"].toDouble(), r.qty / 4);
        EXPECT_EQ(v["OK"].toBool(), r.ok);
        EXPECT_EQ(v["NOTE"].toString(), expectedNote(order[k]));
        // A blank date must come out as no text, which equals the empty string expected for an
        // invalid QDate.
        EXPECT_EQ(v["BORN"].toString(),
                  r.born.isValid() ? r.born.toString(Qt::ISODate) : QString());
    }
}

TEST_F(TableInteropTest, XbaseReadsOurTables) {
    writeOurs();
    const QJsonObject out = runTool("perl", {toolPath("xbase_dump.pl"), path("ours.dbf")});
    const QJsonArray records = out["records"].toArray();
    ASSERT_EQ(records.size(), rows_.size());
    // This dump keeps deleted records in their place, so the index serves for both lists.
    for (int i = 0; i < records.size(); ++i) {
        const Row& r = rows_[i];
        const QJsonObject rec = records[i].toObject();
        const QJsonObject v = rec["values"].toObject();
        SCOPED_TRACE(r.name.toStdString());
        EXPECT_EQ(rec["deleted"].toBool(), r.deleted);
        EXPECT_EQ(v["NAME"].toString(), r.name);
        EXPECT_EQ(v["QTY"].toVariant().toDouble(), r.qty);
        EXPECT_DOUBLE_EQ(v["PRICE"].toVariant().toDouble(), r.qty / 4);
        EXPECT_EQ(v["OK"].toVariant().toInt(), r.ok ? 1 : 0);
        EXPECT_EQ(v["NOTE"].toString(), expectedNote(i));
        // Dates are expected as eight digits here, such as 19991231, and not in the ISO form of
        // the other tool.
        EXPECT_EQ(v["BORN"].toVariant().toString(),
                  r.born.isValid() ? r.born.toString("yyyyMMdd") : QString());
    }
}

TEST_F(TableInteropTest, WeReadXbaseTables) {
    runTool("perl", {toolPath("xbase_write.pl"), path("theirs.dbf")});
    Table t;
    ASSERT_TRUE(t.open("theirs", {true, true})) << t.lastError().toStdString();
    ASSERT_EQ(t.recCount(), 3u);
    t.goTo(1);
    // fieldGet keeps the padding of a character field, so the expected text is filled to the 20
    // characters of NAME.
    EXPECT_EQ(t.fieldGet("NAME").toString(),
              QString::fromUtf8("Caf\u00e9 \u20ac").leftJustified(20));
    EXPECT_EQ(t.fieldGet("QTY"), QVariant(12.0));
    EXPECT_EQ(t.fieldGet("PRICE"), QVariant(3.5));
    EXPECT_EQ(t.fieldGet("OK"), QVariant(true));
    EXPECT_EQ(t.fieldGet("NOTE").toString(), QString::fromUtf8("{\\rtf1 na\u00efve}"));
    EXPECT_EQ(t.fieldGet("BORN").toDate(), QDate(1999, 12, 31));
    // goTo reaches a deleted record, which the goTop and skip loop below passes over.
    t.goTo(2);
    EXPECT_TRUE(t.deleted());
    EXPECT_EQ(t.fieldGet("NOTE").toString(), "deleted memo");
    t.goTo(3);
    EXPECT_EQ(t.fieldGet("QTY"), QVariant(-40.0));
    EXPECT_EQ(t.fieldGet("PRICE"), QVariant(-12.25));
    EXPECT_EQ(t.fieldGet("NOTE").toString(), QString("line ").repeated(300));
    EXPECT_EQ(t.fieldGet("BORN").toDate(), QDate(2024, 2, 29));
    QStringList shown;
    // Record 2 is deleted, so two of the three names are left and shown[1] is record 3.
    for (t.goTop(); !t.eof(); t.skip()) shown << t.fieldGet("NAME").toString().trimmed();
    EXPECT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1], "Long memo");

    // Our changes to their file stay readable by them.
    t.close();
    // Opened exclusively this time, so record 3 is changed without the rlock that writeOurs needs.
    ASSERT_TRUE(t.open("theirs", {false, false}));
    t.goTo(3);
    // A memo of 1500 characters becomes one of 9; the reader must stop at the new end and show
    // nothing of the old text.
    ASSERT_TRUE(t.fieldPut("NOTE", "short now"));
    ASSERT_TRUE(t.append());
    ASSERT_TRUE(t.fieldPut("NAME", "Added"));
    ASSERT_TRUE(t.fieldPut("NOTE", "added memo"));
    ASSERT_TRUE(t.close());
    const QJsonArray records =
        runTool("perl", {toolPath("xbase_dump.pl"), path("theirs.dbf")})["records"].toArray();
    ASSERT_EQ(records.size(), 4);
    // Record 1 was not touched, so its memo must have survived the two memo writes.
    EXPECT_EQ(records[0].toObject()["values"].toObject()["NOTE"].toString(),
              QString::fromUtf8("{\\rtf1 na\u00efve}"));
    EXPECT_EQ(records[2].toObject()["values"].toObject()["NOTE"].toString(), "short now");
    EXPECT_EQ(records[3].toObject()["values"].toObject()["NOTE"].toString(), "added memo");
    EXPECT_TRUE(records[1].toObject()["deleted"].toBool());
}

TEST_F(TableInteropTest, PackedAndZappedTablesStayReadable) {
    writeOurs();
    Table t;
    ASSERT_TRUE(t.open("ours", {false, false}));
    ASSERT_TRUE(t.pack());
    ASSERT_TRUE(t.close());
    for (const QString& tool : {QStringLiteral("dbfread"), QStringLiteral("xbase")}) {
        const QJsonObject out =
            tool == "dbfread" ? runTool(kPython, {toolPath("dbfread_dump.py"), path("ours.dbf")})
                              : runTool("perl", {toolPath("xbase_dump.pl"), path("ours.dbf")});
        // Packing drops "Gone", so rows 0, 2 and 3 become records 1, 2 and 3. The second record is
        // therefore compared with expectedNote(2).
        const QJsonArray records = out["records"].toArray();
        ASSERT_EQ(records.size(), 3) << tool.toStdString();
        EXPECT_EQ(records[0].toObject()["values"].toObject()["NOTE"].toString(), expectedNote(0));
        EXPECT_EQ(records[1].toObject()["values"].toObject()["NOTE"].toString(), expectedNote(2));
        for (const auto& r : records) EXPECT_FALSE(r.toObject()["deleted"].toBool());
    }
    ASSERT_TRUE(t.open("ours", {false, false}));
    ASSERT_TRUE(t.zap());
    ASSERT_TRUE(t.close());
    EXPECT_EQ(runTool(kPython, {toolPath("dbfread_dump.py"), path("ours.dbf")})["records"]
                  .toArray()
                  .size(),
              0);
    EXPECT_EQ(
        runTool("perl", {toolPath("xbase_dump.pl"), path("ours.dbf")})["records"].toArray().size(),
        0);
}

}  // namespace
