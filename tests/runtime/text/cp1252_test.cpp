#include "runtime/text/cp1252.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace qf::rt;

TEST(Cp1252, EveryByteRoundTrips) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(char(b));
    const QString text = cp1252::decode(all);
    ASSERT_EQ(text.size(), 256);
    const auto back = cp1252::encode(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, all);
    // 256 distinct characters: no two bytes share one.
    QSet<QChar> distinct(text.begin(), text.end());
    EXPECT_EQ(distinct.size(), 256);
}

TEST(Cp1252, KnownCharacters) {
    struct Case {
        unsigned char byte;
        char16_t ch;
    } cases[] = {
        {0x41, u'A'},   {0x80, 0x20AC}, {0x81, 0x0081}, {0x92, 0x2019}, {0x96, 0x2013},
        {0x9F, 0x0178}, {0xA9, 0x00A9}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp1252::toChar(c.byte).unicode(), c.ch) << int(c.byte);
        EXPECT_EQ(cp1252::toByte(QChar(c.ch)), c.byte) << int(c.byte);
    }
}

TEST(Cp1252, UnmappableCharacterIsRefused) {
    QString error;
    const auto out = cp1252::encode(QStringLiteral("In memory \u05E9 of"), &error);
    EXPECT_FALSE(out.has_value());
    EXPECT_TRUE(error.contains(QStringLiteral("U+05e9"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("11"))) << error.toStdString();
    EXPECT_EQ(cp1252::toByte(QChar(0x0100)), -1);
}

TEST(Cp1252, TextsDecodeLikeSingleBytes) {
    // Texts are searched for bytes from 0x80 to 0x9F eight at a time, those
    // without any taking a faster path: every byte at every place of a short
    // text and of one that fills words and leaves a tail, beside neighbours
    // whose upper bits are set, must read as the byte alone.
    for (const QByteArray& around : {QByteArray("ab\xe9\xff\xa0"),
                                     QByteArray("ab\xe9\xff\xa0\x7f\xc0 xyz\xe0\xbf\x60\x40QRS")}) {
        for (qsizetype at = 0; at < around.size(); ++at) {
            for (int b = 0; b < 256; ++b) {
                QByteArray text = around;
                text[at] = char(b);
                QString expected;
                for (const char c : text) expected += cp1252::toChar(uchar(c));
                ASSERT_EQ(cp1252::decode(text), expected) << "byte " << b << " at " << at;
            }
        }
    }
    EXPECT_TRUE(cp1252::decode(QByteArrayView()).isNull());
    EXPECT_FALSE(cp1252::decode(QByteArrayView("", 0)).isNull());
    EXPECT_TRUE(cp1252::decode(QByteArrayView("", 0)).isEmpty());
}

// A letter written as its base and combining accents is stored as the
// composed letter when the code page has it; one it has not even composed
// is found at its base.
TEST(Cp1252, DecomposedLettersAreStoredComposed) {
    const struct {
        const char16_t* text;
        const char* stored;  // nullptr: refused
        qsizetype first;     // firstUnstorable
    } cases[] = {
        {u"Jose\u0301", "Jos\xE9", -1},
        {u"A\u030Angstro\u0308m", "\xC5ngstr\xF6m", -1},
        {u"\u212B", "\xC5", -1},  // the Angstrom sign composes to the letter
        {u"Z\u030Cofie",
         "\x8E"
         "ofie",
         -1},
        {u"Dvor\u030Ca\u0301k", nullptr, 3},  // r with caron: no byte even composed
        {u"Jos\u00E9 \u200B", nullptr, 5},
        {u"e\u0301\u0327", nullptr, 0},  // no single letter holds both accents
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(cp1252::firstUnstorable(text), c.first);
        const auto bytes = cp1252::encode(text);
        ASSERT_EQ(bytes.has_value(), c.stored != nullptr);
        if (c.stored) {
            EXPECT_EQ(*bytes, QByteArray(c.stored));
        }
    }
}
