/*
 * Checks the conversion between lists of texts and multi-string blocks, in which a NUL ends each
 * text and an additional NUL ends the list. Reading and building are tested apart with exact
 * bytes, then joined in a round trip.
 */
#include "util/settings/multisz.h"

#include <gtest/gtest.h>

#include <QDate>

using namespace qf::util;

TEST(MultiSz, BlocksReadUpToTheFirstEmptyText) {
    struct Case {
        QByteArray block;
        QStringList texts;
    };
    // Lengths are passed explicitly because a QByteArray made from a plain literal would stop at
    // the first NUL.
    const Case cases[] = {
        {QByteArray("\0", 1), {}},
        {QByteArray("\0a\0\0", 4), {}},
        {QByteArray("a\0b\0\0", 5), {"a", "b"}},
        {QByteArray("one\0two\0\0three\0\0", 17), {"one", "two"}},
        {QByteArray("a\0bc", 4), {"a", "bc"}},  // no final NUL: ends with the data
        {QByteArray(), {}},
        {QByteArray("gr\xc3\xbc\xc3\x9f\0\0", 8), {"gr\u00fc\u00df"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MULTISZTOARRAY(c.block), c.texts) << c.block.toHex().data();
    EXPECT_EQ(PSZTOSTRING(QByteArray("abc\0def", 7)), "abc");
    EXPECT_EQ(PSZTOSTRING("abc"), "abc");
}

TEST(MultiSz, ArraysBecomeBlocksOfTheirTextForms) {
    qsizetype count = 99;
    EXPECT_EQ(ARRAYTOMULTISZ({"a", "bc"}, count), QByteArray("a\0bc\0\0", 6));
    EXPECT_EQ(count, 6);
    // Three bytes for "12", four for ".T.", eleven for the date and one closing NUL make 19.
    EXPECT_EQ(ARRAYTOMULTISZ({12, true, QDate(2024, 1, 31)}, count), QByteArray("12\0.T.\0"
                                                                                "01/31/2024\0\0",
                                                                                19));
    EXPECT_EQ(count, 19);

    count = 99;
    // An empty list gives a null block and leaves count untouched, whereas a list that is too long
    // sets it to 0.
    EXPECT_TRUE(ARRAYTOMULTISZ({}, count).isNull());
    EXPECT_EQ(count, 99);

    const QVariantList tooMany(kMaxMultiSzTexts + 1, "x");
    EXPECT_TRUE(ARRAYTOMULTISZ(tooMany, count).isNull());
    EXPECT_EQ(count, 0);
    // Dropping one text leaves exactly the maximum, which is accepted: two bytes for each "x" and
    // its NUL, plus the closing NUL.
    EXPECT_EQ(ARRAYTOMULTISZ(tooMany.mid(1), count).size(), 2 * kMaxMultiSzTexts + 1);

    const QStringList texts{"one", "two", "three"};
    const QByteArray block = ARRAYTOMULTISZ({"one", "two", "three"}, count);
    EXPECT_EQ(MULTISZTOARRAY(block), texts);
}
