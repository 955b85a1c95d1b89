// The layout record in layout.dbf: written and read back, found by format
// code and exact name, refused whole when a value does not fit, and read by
// python3-dbfread with the exact descriptors.
#include "editor/layoutrecord.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <functional>

#include "data/tables.h"
#include "harness/startfolderfixture.h"
#include "runtime/table/table.h"

using qf::LayoutRecord;
using qf::ObjectDescriptor;
using qf::rt::Table;
using Identity = qf::LayoutRecord::Identity;

namespace {

class LayoutRecordTest : public qf::test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        QString error;
        ASSERT_TRUE(Table::create(QStringLiteral("layout.dbf"),
                                  qf::data::toStructure(qf::data::LAYOUTS::columns()), &error))
            << error.toStdString();
        ASSERT_TRUE(table_.open(QStringLiteral("layout.dbf"), {true, false}));
    }

    // Appends a design with Identity::Write and commits it.
    void append(const LayoutRecord& r) {
        ASSERT_TRUE(table_.append());
        QString error;
        ASSERT_TRUE(r.write(table_, Identity::Write, &error)) << error.toStdString();
        ASSERT_TRUE(table_.commit());
        table_.unlock();
    }

    static LayoutRecord design(const QString& format, const QString& name) {
        LayoutRecord r;
        r.FOID = format;
        r.LODE = name;
        r.stamp(QDateTime(QDate(2026, 1, 5), QTime(7, 8, 9)));
        return r;
    }

    // A design with one object of each kind in slots 1-4 and 6; 5 is free.
    static LayoutRecord sample() {
        LayoutRecord r = design(QStringLiteral("PC01"), QStringLiteral("Smith"));
        auto& o = r.objects;
        o[0] = {ObjectDescriptor(QString(71, u' ') + "OBT  090I"),
                QStringLiteral("/home/fh/assets/lily frame.bmp")};
        o[0].descriptor.setBox(QRect(-40, 12, 300, 400), ObjectDescriptor::Padding::Blanks);
        o[1] = {ObjectDescriptor(QStringLiteral(".RTF") + QString(38, u' ') + "255255255" +
                                 "00040000400020000100C0000000R"),
                QString::fromUtf8("{\\rtf1\\ansi In loving memory \\'e9 \u20ac \u201cq\u201d}")};
        o[2] = {ObjectDescriptor(QStringLiteral("10-1370000Arial") + QString(27, u' ') +
                                 "000000000" + "00100001000015000030CRD00000D"),
                QString::fromUtf8("Caf\u00e9 \u2013 1931\u20132026")};
        o[3] = {ObjectDescriptor(QStringLiteral("03/01/2027") + QString(69, u' ') + u'Y'),
                QStringLiteral("03/15/2027")};
        o[5] = {ObjectDescriptor(QString(71, u' ') + "U    000I"),
                QStringLiteral("x").repeated(5000)};
        return r;
    }

    Table table_;
};

TEST_F(LayoutRecordTest, RoundTripThroughTheFiles) {
    LayoutRecord r = sample();
    r.XTRA = QStringLiteral("L");
    r.XSIZ = -40;
    r.YSIZ = 99999;
    r.MSIZ = 1.25;
    append(r);
    ASSERT_TRUE(table_.close());

    Table again;
    ASSERT_TRUE(again.open(QStringLiteral("LAYOUT"), {true, true}));
    ASSERT_TRUE(LayoutRecord::locate(again, "PC01", "Smith"));
    QString error;
    const auto back = LayoutRecord::read(again, &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_TRUE(*back == r);
    EXPECT_EQ(back->DSTAMP, "20260105");
    EXPECT_EQ(back->TSTAMP, "07:08:09");
    EXPECT_TRUE(back->objects[4].descriptor.isFree());
    EXPECT_EQ(back->objects[0].descriptor.box(), QRect(-40, 12, 300, 400));
}

TEST_F(LayoutRecordTest, LocateComparesExactly) {
    append(design("PC01", "Smith Family"));  // the longer name comes first
    append(design("PC02", "Smith"));
    append(design("PC01", "Smith"));
    append(design("PC01", "smith"));
    struct Case {
        const char* format;
        const char* name;
        quint32 recno;  // 0: not found
    };
    const Case cases[] = {{"PC01", "Smith", 3},          {"PC01", "  Smith  ", 3},
                          {"PC02", "Smith", 2},          {"PC01", "smith", 4},
                          {"PC01", "Smith Family", 1},   {"PC01", "Smit", 0},
                          {"PC01", "Smith Family X", 0}, {"PC0", "Smith", 0}};
    for (const Case& c : cases) {
        const bool found = LayoutRecord::locate(table_, c.format, c.name);
        EXPECT_EQ(found, c.recno != 0) << c.format << "/" << c.name;
        // At the end when not found.
        EXPECT_EQ(table_.eof() ? 0u : table_.recNo(), c.recno) << c.format << "/" << c.name;
    }
}

TEST_F(LayoutRecordTest, RewriteKeepsIdentityAndUnsetExtras) {
    LayoutRecord first = sample();
    first.XTRA = QStringLiteral("L");
    first.MSIZ = 0.5;
    append(first);

    LayoutRecord second = design("XXXX", "Other");  // must not reach FOID and LODE
    second.objects[0] = {ObjectDescriptor(QString(79, u' ') + u'I'), QStringLiteral("a.bmp")};
    ASSERT_TRUE(LayoutRecord::locate(table_, "PC01", "Smith"));
    ASSERT_TRUE(table_.rlock());
    QString error;
    ASSERT_TRUE(second.write(table_, Identity::Keep, &error)) << error.toStdString();
    ASSERT_TRUE(table_.commit());

    const auto back = LayoutRecord::read(table_, &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_EQ(back->FOID, "PC01");
    EXPECT_EQ(back->LODE, "Smith");
    EXPECT_EQ(back->XTRA, "L");
    EXPECT_EQ(back->MSIZ, 0.5);
    EXPECT_TRUE(back->objects == second.objects);  // the old objects are cleared
}

TEST_F(LayoutRecordTest, RefusedValueWritesNothing) {
    append(sample());
    struct Case {
        const char* what;
        std::function<void(LayoutRecord&)> spoil;
        Identity identity;
    };
    const Case cases[] = {
        {"name of 41 characters", [](LayoutRecord& r) { r.LODE = QString(41, u'n'); },
         Identity::Write},
        {"format code of 5 characters", [](LayoutRecord& r) { r.FOID = "PC011"; }, Identity::Write},
        {"text outside Windows-1252",
         [](LayoutRecord& r) { r.objects[30].text = QString::fromUtf8("\u6f22"); }, Identity::Keep},
        {"descriptor outside Windows-1252",
         [](LayoutRecord& r) { r.objects[41].descriptor.setAt(1, QChar(0x0416)); }, Identity::Keep},
        {"page marker too wide", [](LayoutRecord& r) { r.XSIZ = 123456; }, Identity::Keep},
        {"margin too wide", [](LayoutRecord& r) { r.MSIZ = 123.5; }, Identity::Keep},
        {"extra of two characters", [](LayoutRecord& r) { r.XTRA = "LL"; }, Identity::Keep},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(LayoutRecord::locate(table_, "PC01", "Smith"));
        const QByteArray before = table_.rawRecord();
        ASSERT_TRUE(table_.rlock());
        LayoutRecord r = design("PC01", "Smith");
        r.objects[0].text = QStringLiteral("changed.bmp");
        c.spoil(r);
        QString error;
        EXPECT_FALSE(r.write(table_, c.identity, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        ASSERT_TRUE(table_.commit());
        table_.unlock();
        EXPECT_EQ(table_.rawRecord(), before) << c.what;
        const auto back = LayoutRecord::read(table_, &error);
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->objects == sample().objects) << c.what;
    }
}

TEST_F(LayoutRecordTest, WriteNeedsALockedRecordAndReadARecord) {
    append(sample());
    ASSERT_TRUE(LayoutRecord::locate(table_, "PC01", "Smith"));
    QString error;
    EXPECT_FALSE(sample().write(table_, Identity::Keep, &error));
    EXPECT_TRUE(error.contains("not locked")) << error.toStdString();

    EXPECT_FALSE(LayoutRecord::locate(table_, "PC01", "Jones"));
    error.clear();
    EXPECT_FALSE(LayoutRecord::read(table_, &error));
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    EXPECT_FALSE(sample().write(table_, Identity::Write, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(LayoutRecordTest, StampsAreFixedWidth) {
    LayoutRecord r;
    r.stamp(QDateTime(QDate(987, 1, 2), QTime(23, 0, 5)));
    EXPECT_EQ(r.DSTAMP, "09870102");
    EXPECT_EQ(r.TSTAMP, "23:00:05");
    r.stamp(QDateTime(QDate(2026, 12, 31), QTime(0, 59, 59)));
    EXPECT_EQ(r.DSTAMP, "20261231");
    EXPECT_EQ(r.TSTAMP, "00:59:59");
}

// dbfread trims character fields, so the descriptors are read raw to see all
// 80 characters; the memo texts are read decoded as Windows-1252.
TEST_F(LayoutRecordTest, ReadByDbfread) {
    const LayoutRecord r = sample();
    append(r);
    ASSERT_TRUE(table_.close());

    const char* script = R"(
import json, sys
from dbfread import DBF
raw = list(DBF(sys.argv[1], raw=True, encoding='cp1252'))[0]
rec = list(DBF(sys.argv[1], encoding='cp1252'))[0]
out = {'OB': [raw['OB%d' % n].decode('cp1252') for n in range(1, 43)],
       'OT': [rec['OT%d' % n] or '' for n in range(1, 43)],
       'FOID': rec['FOID'], 'LODE': rec['LODE'],
       'DSTAMP': rec['DSTAMP'], 'TSTAMP': rec['TSTAMP']}
json.dump(out, sys.stdout)
)";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script),
                                                 path(QStringLiteral("layout.dbf"))});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonObject out = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    const QJsonArray ob = out["OB"].toArray();
    const QJsonArray ot = out["OT"].toArray();
    ASSERT_EQ(ob.size(), 42);
    ASSERT_EQ(ot.size(), 42);
    for (int n = 0; n < 42; ++n) {
        EXPECT_EQ(ob[n].toString(), r.objects[n].descriptor.text()) << "OB" << n + 1;
        EXPECT_EQ(ob[n].toString().size(), 80) << "OB" << n + 1;
        EXPECT_EQ(ot[n].toString(), r.objects[n].text) << "OT" << n + 1;
    }
    EXPECT_EQ(out["FOID"].toString(), "PC01");
    EXPECT_EQ(out["LODE"].toString(), "Smith");
    EXPECT_EQ(out["DSTAMP"].toString(), "20260105");
    EXPECT_EQ(out["TSTAMP"].toString(), "07:08:09");
}

}  // namespace
