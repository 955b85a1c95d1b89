#include "common/printsetup.h"

#include <gtest/gtest.h>

#include <QPdfWriter>

#include "harness/startfolderfixture.h"
#include "runtime/gui/messagebox.h"
#include "runtime/table/table.h"

using qf::rt::Table;

TEST(PrintSetupTest, SheetSizesBecomePaper) {
    const struct {
        int length, width;
        QPageSize::PageSizeId id;
        QSizeF millimetres;  // width x height
    } cases[] = {
        {3556, 2159, QPageSize::Legal, {215.9, 355.6}},
        {2159, 3556, QPageSize::Legal, {215.9, 355.6}},
        {2159, 2794, QPageSize::Custom, {279.4, 215.9}},
        {2794, 2159, QPageSize::Custom, {215.9, 279.4}},
        {1397, 2159, QPageSize::Custom, {215.9, 139.7}},
    };
    for (const auto& c : cases) {
        const QPageSize paper = qf::paperSizeFor(c.length, c.width);
        ASSERT_TRUE(paper.isValid());
        if (c.id == QPageSize::Legal) {
            EXPECT_EQ(paper.id(), QPageSize::Legal);
        } else {
            const QSizeF mm = paper.size(QPageSize::Millimeter);
            EXPECT_NEAR(mm.width(), c.millimetres.width(), 0.05) << c.length << "x" << c.width;
            EXPECT_NEAR(mm.height(), c.millimetres.height(), 0.05) << c.length << "x" << c.width;
        }
    }
    EXPECT_FALSE(qf::paperSizeFor(0, 2159).isValid());
    EXPECT_FALSE(qf::paperSizeFor(2159, -1).isValid());
}

TEST(PrintSetupTest, PaperGoesIntoThePrintingDevice) {
    QPdfWriter pdf(QStringLiteral("/dev/null"));
    ASSERT_TRUE(qf::_SETPAPERSIZE(pdf, 3556, 2159));
    EXPECT_EQ(pdf.pageLayout().pageSize().id(), QPageSize::Legal);
    ASSERT_TRUE(qf::_SETPAPERSIZE(pdf, 2794, 2159));
    EXPECT_NEAR(pdf.pageLayout().pageSize().size(QPageSize::Millimeter).height(), 279.4, 0.05);
    EXPECT_FALSE(qf::_SETPAPERSIZE(pdf, 0, 0));
    EXPECT_NEAR(pdf.pageLayout().pageSize().size(QPageSize::Millimeter).height(), 279.4, 0.05);
}

namespace {

class UpdateAdjustmentsTest : public qf::test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        QString error;
        ASSERT_TRUE(Table::create(
            "formats",
            {{"FOID", 'C', 4, 0}, {"XDEV", 'N', 4, 0}, {"YDEV", 'N', 4, 0}, {"SDEV", 'N', 6, 2}},
            &error))
            << error.toStdString();
        Table t;
        ASSERT_TRUE(t.open("formats", Table::Mode{}));
        for (const char* code : {"PC01", "PC02"}) {
            ASSERT_TRUE(t.append());
            ASSERT_TRUE(t.fieldPut("FOID", QString(code)));
            ASSERT_TRUE(t.fieldPut("XDEV", 1));
            ASSERT_TRUE(t.fieldPut("YDEV", 2));
            ASSERT_TRUE(t.fieldPut("SDEV", 100));
            ASSERT_TRUE(t.commit());
        }
        t.close();
    }

    // A format array whose entries 28, 29 and 30 hold the adjustments.
    static QVariantList formatArray(int x, int y, double scale) {
        QVariantList a(32);
        a[27] = x;
        a[28] = y;
        a[29] = scale;
        return a;
    }

    static QList<double> stored(const char* code) {
        Table t;
        EXPECT_TRUE(t.open("formats", Table::Mode{}));
        t.locate([&](Table& r) { return r.fieldGet("FOID").toString().trimmed() == code; });
        return {t.fieldGet("XDEV").toDouble(), t.fieldGet("YDEV").toDouble(),
                t.fieldGet("SDEV").toDouble()};
    }
};

}  // namespace

TEST_F(UpdateAdjustmentsTest, WritesTheThreeColumnsOfTheMatchingFormat) {
    ASSERT_TRUE(qf::_UPDATEADJ(formatArray(-3, 5, 98.5), " PC02 "));
    EXPECT_EQ(stored("PC02"), (QList<double>{-3, 5, 98.5}));
    EXPECT_EQ(stored("PC01"), (QList<double>{1, 2, 100}));

    EXPECT_FALSE(qf::_UPDATEADJ(formatArray(7, 7, 7), "GM01"));  // no such format
    EXPECT_FALSE(qf::_UPDATEADJ(QVariantList(10), "PC01"));      // short array
    EXPECT_EQ(stored("PC01"), (QList<double>{1, 2, 100}));
}

TEST_F(UpdateAdjustmentsTest, WritesNothingWhileAnotherHoldsTheRecordOrAValueDoesNotFit) {
    {
        Table other;
        ASSERT_TRUE(other.open("formats", Table::Mode{}));
        ASSERT_TRUE(other.rlock());  // PC01, the first record
        EXPECT_FALSE(qf::_UPDATEADJ(formatArray(9, 9, 90), "PC01"));
    }
    EXPECT_EQ(stored("PC01"), (QList<double>{1, 2, 100}));

    // The scale fits, the horizontal value does not: none of them is kept.
    QString error;
    EXPECT_FALSE(qf::_UPDATEADJ(formatArray(123456, 9, 90), "PC01", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(stored("PC01"), (QList<double>{1, 2, 100}));
    ASSERT_TRUE(qf::_UPDATEADJ(formatArray(9, 9, 90), "PC01"));
    EXPECT_EQ(stored("PC01"), (QList<double>{9, 9, 90}));
}
