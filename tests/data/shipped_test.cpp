// The data files that Quillfern ships, read by python3-dbfread and by our
// table classes.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRectF>
#include <QSet>
#include <cmath>

#include "common/fontdescriptor.h"
#include "data/dbfreadtool.h"
#include "data/tables.h"
#include "harness/startfolderfixture.h"
#include "runtime/gui/messagebox.h"

namespace {

using qf::test::dbfreadFields;
using qf::test::readWithDbfread;

QString shipped(const QString& name) {
    return QStringLiteral(QF_SHIPPED_DIR "/") + name;
}

// Column lists as the table descriptions give them.
QStringList layoutFields() {
    QStringList f = {"LODE C 40 0", "FOID C 4 0", "XTRA C 1 0"};
    for (int n = 1; n <= 42; ++n) f << QStringLiteral("OB%1 C 80 0").arg(n);
    for (int n = 1; n <= 42; ++n) f << QStringLiteral("OT%1 M 10 0").arg(n);
    f << "XSIZ N 5 0"
      << "YSIZ N 5 0"
      << "MSIZ N 6 3"
      << "DSTAMP C 8 0"
      << "TSTAMP C 8 0";
    return f;
}
QStringList formatFields() {
    QStringList f = {"FOID C 4 0", "FODE C 40 0", "FORI C 1 0", "FSID C 1 0", "FHIG N 6 3",
                     "FWID N 6 3", "SUBH N 6 3",  "SUBW N 6 3", "NSUB N 2 0", "SCAL N 5 2",
                     "XDEV N 4 0", "YDEV N 4 0",  "SDEV N 4 0"};
    for (int n = 1; n <= 10; ++n)
        f << QStringLiteral("X%1UP N 6 3").arg(n) << QStringLiteral("Y%1UP N 6 3").arg(n);
    f << "SHIG N 5 0"
      << "SWID N 5 0"
      << "FSCL N 5 2";
    return f;
}

TEST(ShippedData, ColumnsAreThoseOfTheTables) {
    const struct {
        const char* file;
        QStringList fields;
        int records;  // -1: any number
    } cases[] = {
        {"syssetnu.dbf",
         {"LPMFEDGE L 1 0", "LRITEDGE L 1 0", "LYPMODE2 L 1 0", "LPSETSIZ L 1 0", "CPCSORT1 C 20 0",
          "CPCLIM1 C 20 0", "CPCLIM2 C 20 0", "CPCLIM3 C 20 0", "NETPATH C 80 0"},
         1},
        {"layout.dbf", layoutFields(), 0},
        {"formats.dbf", formatFields(), -1},
        {"prayers.dbf",
         {"PRNAME C 30 0", "PRTYP C 1 0", "PRTEXT M 10 0", "TXCTR C 1 0", "TXORI C 1 0",
          "P_FONT C 51 0"},
         -1},
        {"maildata.dbf",
         {"TYPE C 5 0", "FIRSTNAME C 20 0", "LASTNAME C 20 0", "COMPANY C 35 0", "ADDRESS1 C 35 0",
          "ADDRESS2 C 35 0", "CITY C 20 0", "STATE C 2 0", "ZIP C 10 0", "PHONE C 12 0",
          "EMAIL C 42 0", "LIST L 1 0"},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QJsonObject t = readWithDbfread(shipped(QString::fromLatin1(c.file)));
        EXPECT_EQ(dbfreadFields(t), c.fields);
        if (c.records >= 0) {
            EXPECT_EQ(t["records"].toArray().size(), c.records);
        }
        EXPECT_EQ(t["deleted"].toInt(), 0);
    }
    EXPECT_TRUE(QFile::exists(shipped("layout.dbt")));
    EXPECT_TRUE(QFile::exists(shipped("prayers.dbt")));
}

TEST(ShippedData, SettingsTemplateHoldsTheDefaults) {
    const QJsonObject r = readWithDbfread(shipped("syssetnu.dbf"))["records"][0].toObject();
    EXPECT_TRUE(r["LPMFEDGE"].toBool());
    EXPECT_TRUE(r["LRITEDGE"].toBool());
    EXPECT_FALSE(r["LYPMODE2"].toBool());
    EXPECT_FALSE(r["LPSETSIZ"].toBool());
    EXPECT_EQ(r["CPCSORT1"].toString(), "LASTNAME");
    for (const char* f : {"CPCLIM1", "CPCLIM2", "CPCLIM3", "NETPATH"})
        EXPECT_EQ(r[f].toString(), "") << f;
}

// Every stock format fits its sheet, has one origin per item and a canvas in
// the proportions of its item; the codes the products name carry what the
// products say of them.
TEST(ShippedData, StockFormatsFitTheirSheets) {
    const QJsonArray records = readWithDbfread(shipped("formats.dbf"))["records"].toArray();
    QHash<QString, QJsonObject> byCode;
    for (const QJsonValue& v : records) {
        const QJsonObject r = v.toObject();
        const QString code = r["FOID"].toString();
        SCOPED_TRACE(code.toStdString());
        EXPECT_FALSE(byCode.contains(code)) << "listed twice";
        byCode.insert(code, r);
        EXPECT_FALSE(r["FODE"].toString().isEmpty());
        const double fw = r["FWID"].toDouble(), fh = r["FHIG"].toDouble();
        const double w = r["SUBW"].toDouble(), h = r["SUBH"].toDouble();
        const int n = r["NSUB"].toInt();
        ASSERT_GE(n, 1);
        ASSERT_LE(n, 10);
        QList<QRectF> items;
        for (int i = 1; i <= n; ++i) {
            const QRectF item(r[QStringLiteral("X%1UP").arg(i)].toDouble(),
                              r[QStringLiteral("Y%1UP").arg(i)].toDouble(), w, h);
            EXPECT_GE(item.left(), 0);
            EXPECT_GE(item.top(), 0);
            EXPECT_LE(item.right(), fw + 1e-3) << "item " << i;
            EXPECT_LE(item.bottom(), fh + 1e-3) << "item " << i;
            for (const QRectF& other : items)
                EXPECT_FALSE(item.adjusted(1e-3, 1e-3, -1e-3, -1e-3).intersects(other))
                    << "item " << i << " overlaps another";
            items.append(item);
        }
        // The canvas is the part of the item that prints: the item less the
        // printer's inset (half an inch, a fifth for the legal calendar, none
        // for procession tags and yahrzeit formats); the fold-over formats
        // show both halves of the sheet, each that size.
        const double inset = code.startsWith(u"HA") || code.startsWith(u"YZ") ? 0
                             : code == u"CA02"                                ? 0.2
                                                                              : 0.5;
        const bool foldOver = code == u"GM03" || code == u"GM04";
        const double printedHigh = foldOver ? 2 * (h / 2 - inset) : h - inset;
        const double canvasRatio = r["SWID"].toDouble() / r["SHIG"].toDouble();
        EXPECT_NEAR(canvasRatio, (w - inset) / printedHigh, 0.005 * w / h);
        EXPECT_GT(r["SCAL"].toDouble(), 0);
        EXPECT_EQ(r["XDEV"].toInt(), 0);
    }
    const QStringList codes = {"PC01", "PC02", "PC03", "PC04", "FO01", "AK01", "PG01", "PG02",
                               "PG03", "PG04", "PG05", "RB01", "BK01", "CA01", "CA02", "GM01",
                               "GM03", "GM04", "HA01", "HA02", "HA03", "HA04", "PO01", "YZ01",
                               "YZ02", "YZ04", "YZ06", "YZ07", "YZ09"};
    for (const QString& c : codes) EXPECT_TRUE(byCode.contains(c)) << c.toStdString();
    EXPECT_EQ(byCode.size(), codes.size());

    // Items per sheet where the print dialogs rely on them.
    const QList<std::pair<const char*, int>> counts = {
        {"PC01", 8}, {"PC02", 8}, {"PC03", 4}, {"PC04", 6}, {"YZ02", 8},
        {"YZ06", 5}, {"YZ07", 9}, {"GM01", 2}, {"HA01", 2}, {"HA02", 2}};
    for (const auto& [code, n] : counts) EXPECT_EQ(byCode[code]["NSUB"].toInt(), n) << code;
    // Grave markers GM01: two 8 1/2 x 5 1/2 markers on a letter page, the
    // second one the upper.
    const QJsonObject gm = byCode["GM01"];
    EXPECT_DOUBLE_EQ(gm["SUBW"].toDouble(), 8.5);
    EXPECT_DOUBLE_EQ(gm["SUBH"].toDouble(), 5.5);
    EXPECT_GT(gm["Y2UP"].toDouble(), gm["Y1UP"].toDouble());
    // Programs: PG05 (and the legal tri-fold PG03) lie on a 14-inch sheet,
    // the others on 11 inches; the tab arithmetic depends on it.
    for (const char* c : {"PG01", "PG02", "PG04"})
        EXPECT_DOUBLE_EQ(byCode[c]["FWID"].toDouble(), 11);
    for (const char* c : {"PG03", "PG05"}) EXPECT_DOUBLE_EQ(byCode[c]["FWID"].toDouble(), 14);
    EXPECT_EQ(byCode["PG04"]["SWID"].toInt(), 1008);
    EXPECT_EQ(byCode["PG05"]["SWID"].toInt(), 1296);
    // The prayer-card sheets whose reverse side is printed turned and
    // shifted by an inch use ten of their eleven inches.
    for (const char* c : {"PC01", "PC03"}) {
        EXPECT_EQ(byCode[c]["FORI"].toString(), "L") << c;
        EXPECT_DOUBLE_EQ(byCode[c]["FWID"].toDouble(), 11) << c;
    }
}

TEST(ShippedData, PrayerLibraryHoldsRichTextWithAFont) {
    const QJsonArray records = readWithDbfread(shipped("prayers.dbf"))["records"].toArray();
    EXPECT_GE(records.size(), 25);
    QSet<QString> names;
    for (const QJsonValue& v : records) {
        const QJsonObject r = v.toObject();
        const QString name = r["PRNAME"].toString();
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(names.contains(name));
        names.insert(name);
        EXPECT_EQ(r["PRTYP"].toString(), "P");
        const QString text = r["PRTEXT"].toString();
        EXPECT_TRUE(text.startsWith("{\\rtf1\\ansi")) << text.left(20).toStdString();
        EXPECT_TRUE(text.trimmed().endsWith('}'));
        const qf::FontDescriptor font = qf::FontDescriptor::parse(r["P_FONT"].toString());
        EXPECT_EQ(r["P_FONT"].toString().size(), qf::FontDescriptor::kLength);
        EXPECT_EQ(font.face, "Times New Roman");
        EXPECT_EQ(font.points, 12);
    }
    EXPECT_TRUE(names.contains("Psalm 23"));
    EXPECT_TRUE(names.contains("The Lord's Prayer"));
}

class ShippedPrayers : public qf::test::StartFolderTest {};

// The shipped name index opens with the table: names come in order and a
// name is found padded to 30 characters.
TEST_F(ShippedPrayers, NameIndexOrdersAndFinds) {
    for (const char* f : {"layout.dbf", "layout.dbt", "prayers.dbf", "prayers.dbt", "prname.ntx"})
        ASSERT_TRUE(QFile::copy(shipped(QString::fromLatin1(f)), path(QString::fromLatin1(f))));
    qf::rt::MessageScript script;
    qf::data::CPPRAYERS prayers(std::nullopt, true);
    ASSERT_EQ(prayers.status(), "");
    EXPECT_EQ(prayers.order(), 1);
    QStringList names;
    for (prayers.goTop(); !prayers.eof(); prayers.skip()) names << prayers.PRNAME().toString();
    EXPECT_GE(names.size(), 25);
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.toLatin1() < b.toLatin1(); });
    EXPECT_EQ(names, sorted);
    EXPECT_TRUE(prayers.seek(QStringLiteral("Psalm 23").leftJustified(30)));
    EXPECT_EQ(prayers.PRNAME().toString().trimmed(), "Psalm 23");
    EXPECT_TRUE(script.shown().isEmpty());
}

}  // namespace
