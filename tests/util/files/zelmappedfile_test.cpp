/*
 * Exercises a read-only file object that serves its reads from a memory mapping, using real files
 * in the start folder. The tests follow the object's life: which files open, where the position
 * may go, how writes are refused, when the mapping and its descriptor are released, and what reads
 * give once the file has shrunk. The position carries over from call to call, so the order of
 * calls inside a test matters. Release is judged from outside the object, by counting the
 * process's mappings and open descriptors.
 */
#include "util/files/zelmappedfile.h"

#include <gtest/gtest.h>

#include <functional>

#include "fileobjects.h"
#include "harness/startfolderfixture.h"

using qf::test::fileBytes;
using qf::util::ZELFILEBIN;
using qf::util::ZELMAPPEDFILE;

namespace {

class MappedFileTest : public qf::test::StartFolderTest {
protected:
    // Mappings of `file` in this process.
    static int mappingsOf(const QString& file) {
        // Each line of /proc/self/maps describes one mapping and names its file, so the lines
        // containing the path are counted. The match is by substring: a file whose path extends
        // this one would count too.
        return int(QString::fromLatin1(fileBytes(QStringLiteral("/proc/self/maps")))
                       .split('\n')
                       .filter(file)
                       .size());
    }
};

}  // namespace

TEST_F(MappedFileTest, OpensOnlyFilesThatCanBeMapped) {
    writeFile("empty.bin", "");
    writeFile("data.bin", "0123456789");
    const struct {
        const char* file;
        bool opens;
        quint32 code;
    } cases[] = {
        {"empty.bin", false, 87},
        {"missing.bin", false, 2},
        {"data.bin", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ZELMAPPEDFILE f(path(c.file));
        // OPEN answers -1 in all three cases, even for the file that opens, so success has to be
        // read from ISOPEN and ERRORCODE.
        EXPECT_EQ(f.OPEN(), -1);
        EXPECT_EQ(f.ISOPEN(), c.opens);
        EXPECT_EQ(f.ERRORCODE(), c.code);
        EXPECT_EQ(f.SIZE(), c.opens ? 10 : 0);
        EXPECT_EQ(f.FILEHANDLE(), -1);
        EXPECT_EQ(f.HANDLE(), -1);
    }
}

TEST_F(MappedFileTest, PositionsStayWithinTheView) {
    writeFile("data.bin", "0123456789");
    ZELMAPPEDFILE f(path("data.bin"));
    // Never opened: nothing to move to.
    EXPECT_EQ(f.GOBOTTOM(), 0);
    EXPECT_EQ(f.GOTO(3), 0);
    f.OPEN();
    ASSERT_TRUE(f.ISOPEN());

    // The rows share one object and each starts where the row before it stopped, so they cannot be
    // reordered freely. Positions run from 0 to the size, 10, where EOF_ turns true. SEEK clamps:
    // 100 on from 9 gives 10, and 100 back from 10 gives 0. Seeking from the end counts from the
    // last byte, 9, not from the size. POSITION(-1) moves nothing, so the 9 set by GOTO(9)
    // remains.
    const struct {
        const char* name;
        std::function<qint64()> move;
        qint64 position;
        bool eof;
    } steps[] = {
        {"GOBOTTOM is the last byte", [&] { return f.GOBOTTOM(); }, 9, false},
        {"one more byte", [&] { return qint64(f.READBYTE()); }, 10, true},
        {"SEEK from the end", [&] { return f.SEEK(0, 2); }, 9, false},
        {"SEEK past the end", [&] { return f.SEEK(100, 1); }, 10, true},
        {"SEEK before the start", [&] { return f.SEEK(-100, 1); }, 0, false},
        {"SEEK from the start", [&] { return f.SEEK(4, 0); }, 4, false},
        {"POSITION at the size", [&] { return f.POSITION(10); }, 10, true},
        {"POSITION past the size", [&] { return f.POSITION(11); }, 10, true},
        {"GOTO the size", [&] { return f.GOTO(10); }, 10, true},
        {"GOTO the last byte", [&] { return f.GOTO(9); }, 9, false},
        {"POSITION below 0", [&] { return f.POSITION(-1); }, 9, false},
        {"GOTOP", [&] { return f.GOTOP(); }, 0, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.move();
        EXPECT_EQ(f.POSITION(), s.position);
        EXPECT_EQ(f.TELL(), s.position);
        EXPECT_EQ(f.EOF_(), s.eof);
    }
    EXPECT_EQ(f.READSTR(3), "012");
    f.CLOSE();
    EXPECT_FALSE(f.ISOPEN());
    EXPECT_EQ(f.POSITION(), 0);
    // A closed object has no view to move in: the position stays 0 and the failed move sets an
    // error code.
    EXPECT_EQ(f.SEEK(1, 0), 0);
    EXPECT_EQ(f.ERRORCODE(), 6u);
}

TEST_F(MappedFileTest, EveryWriteIsRefusedOpenOrClosed) {
    writeFile("data.bin", "0123456789");
    writeFile("other.bin", "other");
    const struct {
        const char* name;
        // Taking the base class checks that the refusal also holds for a caller that knows only
        // ZELFILEBIN.
        std::function<qint64(ZELFILEBIN&)> write;
        qint64 result;
    } writes[] = {
        {"CREATE", [](ZELFILEBIN& f) { return f.CREATE(); }, -1},
        {"WRITE", [](ZELFILEBIN& f) { return f.WRITE("ab"); }, 0},
        {"WRITELINE", [](ZELFILEBIN& f) { return f.WRITELINE("ab"); }, 0},
        {"WRITETEXT", [](ZELFILEBIN& f) { return f.WRITETEXT("ab"); }, 0},
        {"WRITEBLOCK", [](ZELFILEBIN& f) { return f.WRITEBLOCK("ab", 2); }, 0},
        {"WRITEBLOCK 0", [](ZELFILEBIN& f) { return f.WRITEBLOCK("ab", 0); }, 0},
        {"WRITEBUFFER", [](ZELFILEBIN& f) { return f.WRITEBUFFER("ab", 2); }, 0},
        {"COMMIT", [](ZELFILEBIN& f) { return f.COMMIT(); }, 29},
        {"COPYFROM",
         [this](ZELFILEBIN& f) {
             // The source is open and holds the five bytes asked for, so a result of 0 comes from
             // the refusal and not from an empty source.
             ZELFILEBIN other(path("other.bin"));
             other.OPEN();
             return qint64(f.COPYFROM(other, 5));
         },
         0},
    };
    for (bool open : {false, true}) {
        for (const auto& w : writes) {
            SCOPED_TRACE(std::string(w.name) + (open ? " open" : " closed"));
            // A fresh object for each row keeps the error code of one refused write from passing
            // for that of the next.
            ZELMAPPEDFILE f(path("data.bin"));
            if (open) f.OPEN();
            ASSERT_EQ(f.ISOPEN(), open);
            EXPECT_EQ(w.write(f), w.result);
            EXPECT_EQ(f.ERRORCODE(), 29u);
            EXPECT_EQ(f.ERRSTRING(), "Write fault");
            EXPECT_EQ(f.SIZE(), open ? 10 : 0);
        }
    }
    EXPECT_EQ(fileBytes(path("data.bin")), "0123456789");
}

TEST_F(MappedFileTest, OpeningAgainAndDroppingReleaseTheView) {
    const QString file = writeFile("view.bin", QByteArray(100000, 'v'));
    const int descriptors = qf::test::openDescriptors();
    {
        ZELMAPPEDFILE f(file);
        // SEEK moves relative to the current position, so ending at 50000 shows that each OPEN
        // starts again at 0; otherwise the second round would already reach 100000.
        for (int i = 0; i < 3; ++i) {
            f.OPEN();
            f.SEEK(50000, 1);
        }
        EXPECT_TRUE(f.ISOPEN());
        EXPECT_EQ(f.POSITION(), 50000);
        EXPECT_EQ(mappingsOf(file), 1);
        EXPECT_EQ(qf::test::openDescriptors(), descriptors + 1);
        f.CLOSE();
        EXPECT_EQ(mappingsOf(file), 0);
        EXPECT_EQ(qf::test::openDescriptors(), descriptors);
        // Left open on purpose, so that the checks after the block show the destructor releasing
        // the view and the descriptor without a CLOSE.
        f.OPEN();
        EXPECT_EQ(mappingsOf(file), 1);
    }
    EXPECT_EQ(mappingsOf(file), 0);
    EXPECT_EQ(qf::test::openDescriptors(), descriptors);
}

// Another program shortens the file while it is mapped: the pages cut off
// would raise SIGBUS, so reads give what is left and report the short read.
TEST_F(MappedFileTest, ReadsOfAShortenedFileGiveWhatIsLeft) {
    QByteArray data(100000, '\0');
    // The repeating alphabet makes a read from a wrong offset visible, since neighbouring bytes
    // differ.
    for (int i = 0; i < data.size(); ++i) data[i] = char('a' + i % 26);
    const struct {
        const char* name;
        qint64 position;
        qint64 cutTo;
        quint32 count;
        qint64 got;
        quint32 code;
    } cases[] = {
        {"behind the new end", 50000, 5000, 100, 0, 30},
        {"across the new end", 4990, 5000, 100, 10, 30},
        {"within what is left", 100, 5000, 100, 100, 0},
        {"emptied", 0, 0, 100, 0, 30},
    };
    for (bool block : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (block ? " READBUFFER" : " READSTR"));
            const QString file = writeFile("cut.bin", data);
            ZELMAPPEDFILE f(file);
            f.OPEN();
            ASSERT_TRUE(f.ISOPEN());
            f.GOTO(c.position);
            // The cut comes after OPEN and GOTO, so the object has already mapped 100000 bytes and
            // may stand behind the new end.
            ASSERT_TRUE(QFile::resize(file, c.cutTo));
            QByteArray got;
            if (block) {
                got.resize(c.count);
                got.resize(f.READBUFFER(got.data(), c.count));
            } else {
                got = f.READSTR(c.count);
            }
            EXPECT_EQ(got, data.mid(c.position, c.got));
            EXPECT_EQ(f.ERRORCODE(), c.code);
            EXPECT_EQ(f.SIZE(), c.cutTo);
            // A position behind the new end is first pulled back to it: 50000 becomes 5000 with
            // nothing read. Across the end, 4990 plus the 10 bytes left also gives 5000.
            EXPECT_EQ(f.POSITION(), qMin(c.position, c.cutTo) + c.got);
            EXPECT_TRUE(f.ISOPEN());
        }
    }
    // The object stays usable on what is left.
    const QString file = writeFile("cut.bin", data);
    ZELMAPPEDFILE f(file);
    f.OPEN();
    ASSERT_TRUE(QFile::resize(file, 30));
    f.GOTO(60000);
    EXPECT_EQ(f.READLINE(), "");
    EXPECT_TRUE(f.EOF_());
    // The last byte is now at 29, and 29 % 26 is 3, which makes it the 'd' read next.
    EXPECT_EQ(f.SEEK(0, 2), 29);
    EXPECT_EQ(f.READSTR(), "d");
    f.GOTOP();
    EXPECT_EQ(f.READSTR(), data.left(30));
    EXPECT_EQ(f.ERRORCODE(), 30u);
}
