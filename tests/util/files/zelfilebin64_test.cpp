/*
 * Covers 64-bit positions: splitting a double into two 32-bit halves, the rules for SEEK64's
 * result and error code, and reading and writing past 2 and 4 GiB. The large-file test writes one
 * byte through a file object, closes it, and confirms the byte with an outside tool and then
 * through a mapped view. ZELFILEBIN runs through the same steps as ZELFILEBIN64, so both must keep
 * full-width positions.
 */
#include "util/files/zelfilebin64.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fileobjects.h"
#include "harness/startfolderfixture.h"

using qf::test::FileKind;
using qf::test::kindName;
using qf::test::makeFile;
using qf::test::runTool;
using qf::util::FLOATTOINT64PARTS;
using qf::util::Int64Parts;
using qf::util::ZELFILEBIN64;

namespace {

class LargeFileTest : public qf::test::StartFolderTest {};

// Widened before use, so that products such as `5 * kGiB` are computed in 64 bits; as int they
// would overflow.
constexpr qint64 kGiB = qint64(1) << 30;

// The byte at `offset` of `file` as `od` prints it in hexadecimal.
QString byteAt(const QString& file, qint64 offset) {
    // `od` skips to the offset and prints one byte without an address column, which checks the
    // file independently of the classes under test.
    return runTool("od", {"-A", "n", "-t", "x1", "-j", QString::number(offset), "-N", "1", file});
}

}  // namespace

TEST(Int64Parts, SplitsIntoTwoComplementHalves) {
    // Low half first. 3 * 2^31 is 2^32 + 2^31, hence high 1 and low 0x80000000; -2^31 extends its
    // sign, so its high half is all ones.
    const struct {
        double value;
        Int64Parts parts;
    } cases[] = {
        {0, {0, 0}},
        {2147483648.0, {0x80000000u, 0}},
        {4294967296.0, {0, 1}},
        {3 * 2147483648.0, {0x80000000u, 1}},
        {-1, {0xFFFFFFFFu, 0xFFFFFFFFu}},
        {-2147483648.0, {0x80000000u, 0xFFFFFFFFu}},
        {-4294967296.0, {0, 0xFFFFFFFFu}},
        // Left open by the rules above: fractions go toward zero, and
        // values beyond the 64-bit range stop at its ends.
        {2.9, {2, 0}},
        {-2.9, {0xFFFFFFFEu, 0xFFFFFFFFu}},
        {1e30, {0xFFFFFFFFu, 0x7FFFFFFFu}},
        {-1e30, {0, 0x80000000u}},
        {std::numeric_limits<double>::quiet_NaN(), {0, 0}},
    };
    for (const auto& c : cases) {
        const Int64Parts p = FLOATTOINT64PARTS(c.value);
        EXPECT_EQ(p.low, c.parts.low) << c.value;
        EXPECT_EQ(p.high, c.parts.high) << c.value;
    }
    EXPECT_EQ(ZELFILEBIN64::I64EXP(), 2147483647.0);
}

TEST_F(LargeFileTest, SeeksLeaveTheErrorCodeAloneUnlessRefused) {
    writeFile("data.bin", "0123456789");
    ZELFILEBIN64 f(path("data.bin"));
    // On a closed object the position reads as 0, but asking for it records code 6; the successful
    // OPEN below sets the code back to 0.
    EXPECT_EQ(f.TELL(), 0);
    EXPECT_EQ(f.ERRORCODE(), 6u);
    EXPECT_EQ(f.SEEK64(3, 0), 0);
    f.OPEN(ZELFILEBIN64::kOpenReadWrite);
    EXPECT_EQ(f.SIZE(), 10);
    EXPECT_EQ(f.ERRORCODE(), 0u);
    // Method 0 counts from the start, 1 from the current position and 2 from the end. In the
    // 10-byte file the seeks reach 4, 6 and 9; the refused one returns -1 and leaves the position
    // at 9, so -3 from there gives 6 while code 25 stays. Going past the end to 20 is allowed.
    const struct {
        qint64 offset;
        int method;
        qint64 result;
        quint32 code;  // after the seek; a successful one keeps the last code
    } seeks[] = {
        {4, 0, 4, 0},   {2, 1, 6, 0},   {-1, 2, 9, 0},   {-1, 0, -1, 25},
        {-3, 1, 6, 25}, {0, 7, -1, 25}, {20, 0, 20, 25},
    };
    for (const auto& s : seeks) {
        SCOPED_TRACE(testing::Message() << s.offset << " from " << s.method);
        EXPECT_EQ(f.SEEK64(s.offset, s.method), s.result);
        EXPECT_EQ(f.ERRORCODE(), s.code);
    }
    EXPECT_EQ(f.FTELL64(), 20);
    EXPECT_EQ(f.TELL(), 20);
    EXPECT_EQ(f.POSITION(), 20);
    // The write's own outcome stays after the size refresh.
    EXPECT_EQ(f.WRITE("!"), 1u);
    EXPECT_EQ(f.ERRORCODE(), 0u);
    EXPECT_EQ(f.SIZE(), 21);
    EXPECT_EQ(f.POSITION(), 21);
}

// Sparse files made by truncate(1): nothing is actually written but the
// byte each case puts there.
TEST_F(LargeFileTest, PositionsAndSizesBeyondTwoAndFourGibibytes) {
    // The write offsets are 2.5 GiB, past the signed 32-bit range, and 4.5 GiB, past the unsigned
    // one.
    const struct {
        const char* size;
        qint64 bytes;
        qint64 at;
    } files[] = {
        {"3G", 3 * kGiB, 5 * kGiB / 2},
        {"5G", 5 * kGiB, 9 * kGiB / 2},
    };
    for (const auto& file : files) {
        for (FileKind kind : {FileKind::Bin64, FileKind::Bin}) {
            SCOPED_TRACE(std::string(kindName(kind)) + " " + file.size);
            const QString name = path("large.bin");
            runTool("truncate", {"-s", file.size, name});
            auto f = makeFile(kind, name);
            f->OPEN(qf::util::ZELFILEBIN::kOpenReadWrite);
            ASSERT_TRUE(f->ISOPEN());
            EXPECT_EQ(f->SIZE(), file.bytes);
            EXPECT_EQ(f->POSITION(), 0);
            EXPECT_EQ(f->GOTO(file.at), file.at);
            EXPECT_EQ(f->WRITE("Q"), 1u);
            EXPECT_EQ(f->ERRORCODE(), 0u);
            EXPECT_EQ(f->POSITION(), file.at + 1);
            EXPECT_EQ(f->SIZE(), file.bytes);
            EXPECT_EQ(f->GOBOTTOM(), file.bytes);
            // From the end back to the written byte: for the 3G file this is -0.5 GiB relative to
            // the current position.
            f->SEEK(-(file.bytes - file.at), 1);
            EXPECT_EQ(f->READBYTE(), 'Q');
            f->CLOSE();
            // 0x51 is `Q`; the zero just before it shows that the write did not land one byte
            // early.
            EXPECT_EQ(byteAt(name, file.at), "51");
            EXPECT_EQ(byteAt(name, file.at - 1), "00");

            // The mapped view covers the whole file as well.
            auto mapped = makeFile(FileKind::Mapped, name);
            mapped->OPEN();
            ASSERT_TRUE(mapped->ISOPEN());
            EXPECT_EQ(mapped->SIZE(), file.bytes);
            // In the mapped class GOBOTTOM gives the last byte's offset, one less than the size
            // that the other two return.
            EXPECT_EQ(mapped->GOBOTTOM(), file.bytes - 1);
            mapped->GOTO(file.at);
            // The length is given because the second expected byte is a zero, which would
            // otherwise end the literal.
            EXPECT_EQ(mapped->READSTR(2), QByteArray("Q\0", 2));
            QFile::remove(name);
        }
    }
}
