/*
 * Holds the three file object classes to one contract by running the same tables on each, with
 * their few differences spelled out. A case usually makes an object for a path, opens or creates
 * it, and after an operation checks the result, the position and the recorded error code. Results
 * on disk are confirmed apart from the object, through fileBytes or tools such as stat. Further
 * tests cover DOS date and time words, time stamps set on open and closed files, links met on the
 * way to a file, and copying between objects.
 */
#include "util/files/zelfilebin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <functional>

#include "fileobjects.h"
#include "harness/noroom.h"
#include "harness/startfolderfixture.h"
#include "runtime/fs/faultpoint.h"
#include "util/files/dosdatetime.h"

using qf::test::fileBytes;
using qf::test::FileKind;
using qf::test::kAllKinds;
using qf::test::kindName;
using qf::test::makeFile;
using qf::test::runTool;
using qf::util::ZELFILEBIN;

namespace {

class FileObjectTest : public qf::test::StartFolderTest {};

}  // namespace

TEST_F(FileObjectTest, ClosedObjectsAnswerEmptyResultsAndRecordSix) {
    writeFile("data.bin", "abcdef");
    // Each entry runs one operation on an object that was never opened and tells whether the
    // answer was the empty one. For EOF_ that is true, so a read loop on a closed object ends at
    // once; for COMMIT it is a nonzero result.
    struct Op {
        const char* name;
        std::function<bool(ZELFILEBIN&)> emptyResult;
        bool write;  // a mapped file refuses it with 29 instead
    } ops[] = {
        {"READ",
         [](ZELFILEBIN& f) {
             // On a closed object READ leaves the caller's buffer alone, unlike a read at the end
             // of the file, which empties it.
             QByteArray buf("keep");
             return f.READ(buf) == 0 && buf == "keep";
         },
         false},
        {"READSTR", [](ZELFILEBIN& f) { return f.READSTR(4).isEmpty(); }, false},
        {"READBUFFER",
         [](ZELFILEBIN& f) {
             char b[4];
             return f.READBUFFER(b, 4) == 0;
         },
         false},
        {"READLINE", [](ZELFILEBIN& f) { return f.READLINE().isEmpty(); }, false},
        {"READTEXT",
         [](ZELFILEBIN& f) {
             QByteArray buf;
             return f.READTEXT(buf, 3) == 0;
         },
         false},
        {"READBYTE", [](ZELFILEBIN& f) { return f.READBYTE() == 0; }, false},
        {"READSHORT", [](ZELFILEBIN& f) { return f.READSHORT() == 0; }, false},
        {"READDWORD", [](ZELFILEBIN& f) { return f.READDWORD() == 0; }, false},
        {"SEEK", [](ZELFILEBIN& f) { return f.SEEK(3, 0) == 0; }, false},
        {"EOF", [](ZELFILEBIN& f) { return f.EOF_(); }, false},
        {"REWIND",
         [](ZELFILEBIN& f) {
             f.REWIND();
             return true;
         },
         false},
        {"WRITE", [](ZELFILEBIN& f) { return f.WRITE("xy") == 0; }, true},
        {"WRITELINE", [](ZELFILEBIN& f) { return f.WRITELINE("xy") == 0; }, true},
        {"WRITEBUFFER", [](ZELFILEBIN& f) { return f.WRITEBUFFER("xy", 2) == 0; }, true},
        {"COMMIT", [](ZELFILEBIN& f) { return f.COMMIT() != 0; }, true},
    };
    for (FileKind kind : kAllKinds) {
        for (const Op& op : ops) {
            SCOPED_TRACE(std::string(kindName(kind)) + " " + op.name);
            // A new object for each operation, so that the code starts at 0 and the one found
            // afterwards comes from this operation.
            auto f = makeFile(kind, path("data.bin"));
            EXPECT_FALSE(f->ISOPEN());
            EXPECT_EQ(f->SIZE(), 0);
            EXPECT_EQ(f->ERRORCODE(), 0u);
            EXPECT_FALSE(f->ERROR());
            EXPECT_TRUE(op.emptyResult(*f));
            const quint32 expected = kind == FileKind::Mapped && op.write ? 29u : 6u;
            EXPECT_EQ(f->ERRORCODE(), expected);
            EXPECT_TRUE(f->ERROR());
        }
    }
    // The write operations ran on closed objects and must not have reached the file.
    EXPECT_EQ(fileBytes(path("data.bin")), "abcdef");
    auto f = makeFile(FileKind::Bin, path("data.bin"));
    f->READBYTE();
    EXPECT_EQ(f->ERRSTRING(), "Invalid handle");
}

TEST_F(FileObjectTest, ReadsGiveTheSameAnswersInEveryClass) {
    QByteArray data(3000, 'x');
    // Little-endian: 34 12 is 0x1234, FE FF is -2 as a signed 16-bit number, and four FF bytes are
    // -1. Eight bytes replace eight, so the size stays 3000.
    data.replace(0, 8, QByteArray::fromHex("3412FEFFFFFFFFFF"));
    writeFile("data.bin", data);
    for (FileKind kind : kAllKinds) {
        SCOPED_TRACE(kindName(kind));
        auto f = makeFile(kind, path("data.bin"));
        f->OPEN();
        ASSERT_TRUE(f->ISOPEN());
        EXPECT_EQ(f->SIZE(), 3000);
        // WORD decodes signed like SHORT, DWORD like LONG.
        EXPECT_EQ(f->READSHORT(), 0x1234);
        EXPECT_EQ(f->READWORD(), -2);
        EXPECT_EQ(f->READDWORD(), -1);
        f->GOTOP();
        EXPECT_EQ(f->READWORD(), 0x1234);
        EXPECT_EQ(f->READSHORT(), -2);
        EXPECT_EQ(f->READLONG(), -1);
        // 2 + 2 + 4 bytes for the three numbers.
        EXPECT_EQ(f->POSITION(), 8);

        // An omitted count reads the buffer's length, 2048 for an empty one.
        QByteArray ten(10, '-');
        EXPECT_EQ(f->READ(ten), 10u);
        EXPECT_EQ(ten, QByteArray(10, 'x'));
        QByteArray empty;
        EXPECT_EQ(f->READ(empty), 2048u);
        // 8 + 10 + 2048.
        EXPECT_EQ(f->POSITION(), 2066);
        // READTEXT moves byte for byte like READ.
        QByteArray text;
        EXPECT_EQ(f->READTEXT(text, 100), 100u);
        EXPECT_EQ(f->POSITION(), 2166);
        EXPECT_EQ(f->ERRORCODE(), 0u);

        // READBLOCK of nothing leaves the code; READBUFFER records an outcome.
        f->GOTO(2998);
        char two[2];
        // Two bytes are left at 2998, so this read succeeds in full and still puts the object at
        // the end of the file.
        EXPECT_EQ(f->READBUFFER(two, 2), 2u);
        EXPECT_TRUE(f->EOF_());
        QByteArray buf("old");
        // Only a read that starts at the end records 257, and it clears the old content of the
        // buffer.
        EXPECT_EQ(f->READ(buf, 5), 0u);
        EXPECT_EQ(buf, "");
        EXPECT_EQ(f->ERRORCODE(), 257u);
        EXPECT_EQ(f->ERRSTRING(), "EOF was already reached when a read was tried");
        EXPECT_EQ(f->READBLOCK(two, 0), 0u);
        EXPECT_EQ(f->ERRORCODE(), 257u);
        EXPECT_EQ(f->READBUFFER(two, 0), 0u);
        // The handle classes record the success of an empty READBUFFER and so wipe the 257; the
        // mapped class keeps it.
        EXPECT_EQ(f->ERRORCODE(), kind == FileKind::Mapped ? 257u : 0u);
        EXPECT_EQ(f->READSHORT(), 0);

        // A number cut short by the end of the file reads as 0.
        f->GOTOP();
        // Three bytes remain and a LONG needs four.
        f->SEEK(2997, 1);
        EXPECT_EQ(f->READLONG(), 0);
        // Counts far beyond the file read what is there.
        f->GOTOP();
        EXPECT_EQ(f->READSTR(0xFFFFFFFFu).size(), 3000);
        EXPECT_EQ(f->ERRORCODE(), 0u);
        f->GOTO(8);
        // From offset 8 there are 2992 bytes and no line end, so the whole rest counts as one
        // line.
        EXPECT_EQ(f->READLINE(0xFFFFFFFFu), QByteArray(2992, 'x'));
        EXPECT_EQ(f->CLOSE(), 0u);
        EXPECT_EQ(f->SIZE(), 0);
        // After CLOSE the object answers like one that was never opened.
        f->READSTR(1);
        EXPECT_EQ(f->ERRORCODE(), 6u);
    }
}

TEST_F(FileObjectTest, LinesEndOnlyAtCarriageReturnLineFeed) {
    // A maximum of 0 means 256 bytes, so 300 z's split into 256 and 44. The maximum counts the
    // carriage return too: with 3, "ab\r\n" is cut after "ab\r", the trailing return is dropped,
    // and the line feed left behind forms the next line. A return at the very end of the file is
    // dropped in the same way.
    struct Case {
        QByteArray bytes;
        quint32 maximum;
        QList<QByteArray> lines;
    } cases[] = {
        {"ab\r\ncd", 0, {"ab", "cd"}},
        {"a\nb\r\n", 0, {"a\nb"}},
        {"a\rb\r\n", 0, {"a\rb"}},
        {"last\r", 0, {"last"}},
        {"a\r\r\nb", 0, {"a\r", "b"}},
        {"\r\n\r\nx", 0, {"", "", "x"}},
        {"abcdef\r\n", 3, {"abc", "def", ""}},
        {"ab\r\n", 3, {"ab", "\n"}},
        {QByteArray(300, 'z') + "\r\n", 0, {QByteArray(256, 'z'), QByteArray(44, 'z')}},
    };
    for (FileKind kind : kAllKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kindName(kind)) + " " +
                         c.bytes.toPercentEncoding().toStdString());
            writeFile("lines.txt", c.bytes);
            auto f = makeFile(kind, path("lines.txt"));
            f->OPEN();
            ASSERT_TRUE(f->ISOPEN());
            // The limit of ten lines in the loop below keeps a read that does not advance from
            // hanging the test.
            QList<QByteArray> lines;
            while (!f->EOF_() && lines.size() < 10) lines << f->READLINE(c.maximum);
            EXPECT_EQ(lines, c.lines);
            EXPECT_EQ(f->READLINE(c.maximum), "");
            EXPECT_EQ(f->ERRORCODE(), 257u);
        }
    }
}

TEST_F(FileObjectTest, WritesExtendTheFileByteForByte) {
    QByteArray high;
    // The 128 byte values above ASCII, which a conversion between character sets would change or
    // lengthen.
    for (int b = 0x80; b <= 0xFF; ++b) high += char(b);
    for (FileKind kind : {FileKind::Bin, FileKind::Bin64}) {
        SCOPED_TRACE(kindName(kind));
        auto f = makeFile(kind, path("Out.BIN"));
        ASSERT_NE(f->CREATE(), -1);
        EXPECT_EQ(f->ERRORCODE(), 0u);
        // The count wins over the length of the text: 5 of 11 bytes are written.
        EXPECT_EQ(f->WRITE("hello world", 5), 5u);
        EXPECT_EQ(f->SIZE(), 5);
        EXPECT_EQ(f->POSITION(), 5);
        // Four characters plus the carriage return and line feed that WRITELINE adds.
        EXPECT_EQ(f->WRITELINE("line"), 6u);
        EXPECT_EQ(f->WRITETEXT(high), 128u);
        EXPECT_EQ(f->WRITEBLOCK("zz", 0), 0u);
        EXPECT_EQ(f->WRITEBLOCK("zz", 2), 2u);
        // 5 + 6 + 128 + 2; the WRITEBLOCK of 0 bytes adds nothing.
        EXPECT_EQ(f->SIZE(), 141);
        EXPECT_EQ(f->POSITION(), 141);
        // Overwriting inside the file keeps the size.
        f->GOTO(1);
        EXPECT_EQ(f->WRITE("E"), 1u);
        EXPECT_EQ(f->SIZE(), 141);
        EXPECT_EQ(f->POSITION(), 2);
        EXPECT_EQ(f->GOBOTTOM(), 141);
        // GOTO beyond the end is the platform's: a later write leaves a gap.
        EXPECT_EQ(f->GOTO(145), 145);
        EXPECT_EQ(f->WRITE("!"), 1u);
        // The byte at 145 makes the size 146, and offsets 141 to 144 read as four zero bytes in
        // the comparison below.
        EXPECT_EQ(f->SIZE(), 146);
        EXPECT_EQ(f->COMMIT(), 0u);
        EXPECT_EQ(f->CLOSE(), 0u);
        // New files are created in lower case.
        EXPECT_EQ(fileBytes(path("out.bin")),
                  "hEllo"
                  "line\r\n" +
                      high + "zz" + QByteArray(4, '\0') + "!");
        // Removed so that the next class creates the file anew.
        QFile::remove(path("out.bin"));
    }
    // A read-only new file is still written through the handle that made it.
    ZELFILEBIN ro(path("ro.bin"));
    ASSERT_NE(ro.CREATE(ZELFILEBIN::kAttrReadOnly), -1);
    EXPECT_EQ(ro.WRITE("r"), 1u);
    ro.CLOSE();
    EXPECT_EQ(fileBytes(path("ro.bin")), "r");
    // The attribute does reach the file, although the write before it succeeded.
    EXPECT_FALSE(QFileInfo(path("ro.bin")).permissions() & QFileDevice::WriteOwner);
}

TEST_F(FileObjectTest, FailuresRecordTheirDosNumber) {
    writeFile("data.bin", "abc");
    // Each row makes its own object, runs `run` on it and compares the number and its text. An
    // absent folder gives 2 like an absent file; 3 is for a path that goes through something that
    // is not a folder.
    struct Case {
        const char* name;
        std::function<void(ZELFILEBIN&)> run;
        const char* file;
        quint32 code;
        const char* text;
    } cases[] = {
        {"missing file", [](ZELFILEBIN& f) { f.OPEN(); }, "nothere.bin", 2, "File not found"},
        {"missing folder", [](ZELFILEBIN& f) { f.OPEN(); }, "nodir/x.bin", 2, "File not found"},
        {"folder is a file", [](ZELFILEBIN& f) { f.OPEN(); }, "data.bin/x", 3, "Path not found"},
        {"no file named", [](ZELFILEBIN& f) { f.CREATE(); }, "", 2, "File not found"},
        {"access code 3", [](ZELFILEBIN& f) { f.OPEN(3); }, "data.bin", 12, "Invalid access code"},
        {"write on read access",
         [](ZELFILEBIN& f) {
             f.OPEN(ZELFILEBIN::kOpenRead);
             f.WRITE("x");
         },
         "data.bin", 5, "Access denied"},
        {"read on write access",
         [](ZELFILEBIN& f) {
             f.OPEN(ZELFILEBIN::kOpenWrite);
             f.READSTR(1);
         },
         "data.bin", 5, "Access denied"},
        {"seek before the start",
         [](ZELFILEBIN& f) {
             f.OPEN();
             EXPECT_EQ(f.SEEK(-1, 0), -1);
         },
         "data.bin", 25, "Seek error"},
        // The refresh seeks after the write succeed; the write's code stays.
        {"disk full",
         [](ZELFILEBIN& f) {
             f.OPEN(ZELFILEBIN::kOpenWrite);
             EXPECT_EQ(f.WRITE("abc"), 0u);
         },
         "noroom/data.bin", 256, "Disk Full"},
    };
    // A file of a disk with no room left, in a folder open to all: a file
    // anyone could have put there is everyone's to write.
    qf::test::NoRoom full(qf::test::NoRoomKind::FullDisk, dir_.path());
    // The order matters: the file must exist and be writable before `start()` takes the room away.
    // If any step fails, `filled` is false and the disk full row is skipped.
    const bool filled =
        full.unavailable().isEmpty() && !writeFile("noroom/data.bin", "").isEmpty() &&
        ::chmod(QFile::encodeName(path("noroom/data.bin")).constData(), 0666) == 0 && full.start();
    for (FileKind kind : {FileKind::Bin, FileKind::Bin64}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kindName(kind)) + " " + c.name);
            if (QString(c.file).startsWith("noroom/") && !filled) continue;
            const QString file = QString::fromLatin1(c.file);
            // An empty name is handed over as it is, so that the row keeps testing an object
            // without a file.
            auto f = makeFile(kind, file.isEmpty() || file.startsWith('/') ? file : path(file));
            c.run(*f);
            EXPECT_EQ(f->ERRORCODE(), c.code);
            EXPECT_EQ(f->ERRSTRING(), c.text);
        }
    }
    // The refused operations left the shared file as it was, which later rows also rely on.
    EXPECT_EQ(fileBytes(path("data.bin")), "abc");
}

TEST_F(FileObjectTest, OpeningAgainClosesTheFirstFile) {
    writeFile("a.bin", "aaaa");
    writeFile("b.bin", "bbbbbbbb");
    for (FileKind kind : kAllKinds) {
        SCOPED_TRACE(kindName(kind));
        // Counts are compared with this one, since the process has descriptors of its own open.
        const int before = qf::test::openDescriptors();
        {
            auto f = makeFile(kind, path("a.bin"));
            // Three opens on one object must leave one descriptor, so each OPEN has to let go of
            // the previous one.
            for (int i = 0; i < 3; ++i) f->OPEN();
            EXPECT_TRUE(f->ISOPEN());
            EXPECT_EQ(qf::test::openDescriptors(), before + 1);
            auto g = makeFile(kind, path("b.bin"));
            g->OPEN();
            EXPECT_EQ(g->SIZE(), 8);
            EXPECT_EQ(qf::test::openDescriptors(), before + 2);
            // Closing a closed object records the last platform outcome.
            EXPECT_EQ(f->CLOSE(), 0u);
            EXPECT_EQ(f->CLOSE(), 0u);
            // `f` is closed here while `g` stays open, so the count after the block shows whether
            // the destructor of `g` released its file.
            EXPECT_FALSE(f->ISOPEN());
        }
        // Dropping an open object releases it.
        EXPECT_EQ(qf::test::openDescriptors(), before);
    }
}

TEST_F(FileObjectTest, RelativeNamesAreFoundInTheStartFolderWithoutRegardToCase) {
    writeFile("Data.Bin", "xyz");
    // The file on disk is `Data.Bin`; the lookup must find it under other capitals and without a
    // folder.
    ZELFILEBIN f(QStringLiteral("DATA.BIN"));
    EXPECT_TRUE(f.EXIST());
    f.OPEN();
    EXPECT_EQ(f.READSTR(3), "xyz");
    EXPECT_FALSE(ZELFILEBIN(QStringLiteral("other.bin")).EXIST());
    EXPECT_FALSE(ZELFILEBIN().EXIST());
}

TEST_F(FileObjectTest, CopyFromMovesChunksFromAnyFileObject) {
    QByteArray data;
    // The pattern repeats every 251 bytes, so a chunk that is lost, doubled or out of place shows
    // up in the comparison.
    for (int i = 0; i < 70001; ++i) data += char(i * 7 % 251);
    writeFile("source.bin", data);
    for (FileKind from : kAllKinds) {
        SCOPED_TRACE(kindName(from));
        auto source = makeFile(from, path("source.bin"));
        source->OPEN();
        // COPYFROM starts at the source's current position, which leaves 70000 of the 70001 bytes.
        source->GOTO(1);
        ZELFILEBIN target(path("target.bin"));
        target.CREATE();
        EXPECT_EQ(target.COPYFROM(*source, 100000), 70000u);
        EXPECT_EQ(target.SIZE(), 70000);
        // Asking for more than the source holds is not an error; the return value tells how much
        // was copied.
        EXPECT_EQ(target.ERRORCODE(), 0u);
        EXPECT_EQ(target.COPYFROM(*source, 10), 0u);
        target.CLOSE();
        EXPECT_EQ(fileBytes(path("target.bin")), data.mid(1));

        // A part, from a closed source: its error code comes along.
        source->GOTO(10);
        // Creating the file again empties it, so just the five bytes copied next are in it at the
        // end.
        target.CREATE();
        EXPECT_EQ(target.COPYFROM(*source, 5), 5u);
        source->CLOSE();
        EXPECT_EQ(target.COPYFROM(*source, 5), 0u);
        // The target itself is open and in order; the 6 is the closed source's code.
        EXPECT_EQ(target.ERRORCODE(), 6u);
        target.CLOSE();
        EXPECT_EQ(fileBytes(path("target.bin")), data.mid(10, 5));
    }
}

TEST(DosWords, DatesAndTimes) {
    // The word is (year - 1980) * 512 + month * 32 + day. For 2026-12-12 that is 46 * 512 + 384 +
    // 12 = 23948. Seven bits for the year end at 2107; dates outside the range and invalid ones
    // give 0.
    const struct {
        QDate date;
        quint16 word;
    } dates[] = {
        {QDate(1979, 12, 31), 0},     {QDate(1980, 1, 1), 33}, {QDate(2026, 12, 12), 23948},
        {QDate(2107, 12, 31), 65439}, {QDate(2108, 1, 1), 0},  {QDate(), 0},
    };
    for (const auto& d : dates)
        EXPECT_EQ(qf::util::DATETODOSDATE(d.date), d.word) << d.date.toString().toStdString();

    // The word is hours * 2048 + minutes * 32 + seconds / 2, so 23:59:58 and 23:59:59 both give
    // 47104 + 1888 + 29 = 49021. Dots separate as well as colons, and a part that is not a number
    // counts as 0: "xx:10:04" is 320 + 2.
    const struct {
        const char* time;
        quint16 word;
    } times[] = {
        {"23:59:58", 49021}, {"23:59:59", 49021}, {"00:00:01", 0},
        {"12.30.15", 25543}, {"xx:10:04", 322},   {"", 0},
    };
    for (const auto& t : times) EXPECT_EQ(qf::util::TIMETODOSTIME(t.time), t.word) << t.time;

    // Each argument is cut to its low 16 bits before joining: 0x12345 becomes 0x2345 and 0x10001
    // becomes 1, giving 0x00012345.
    const struct {
        quint32 low, high;
        qint32 joined;
    } joins[] = {
        {0x1234, 0x5678, 0x56781234},
        {0x12345, 0x10001, 0x00012345},
        {0xFFFF, 0x7FFF, 0x7FFFFFFF},
        {0, 0x8000, qint32(0x80000000u)},
    };
    for (const auto& j : joins) EXPECT_EQ(qf::util::MAKELONG_LONG(j.low, j.high), j.joined);
}

TEST_F(FileObjectTest, TimeStampsAreSetInTwoSecondSteps) {
    for (FileKind kind : kAllKinds) {
        SCOPED_TRACE(kindName(kind));
        const QString file = writeFile("stamp.bin", "stamped");
        runTool("touch", {"-d", "2021-03-04 10:11:13", file});
        // The first 19 characters are the date and time down to the second; the fraction and the
        // zone are cut off.
        const auto stat = [&] { return runTool("stat", {"-c", "%y", file}).left(19); };
        auto f = makeFile(kind, file);
        // Read from the file without opening it.
        EXPECT_EQ(f->DATECHANGED(), QDate(2021, 3, 4));
        EXPECT_EQ(f->TIMECHANGED(), "10:11:13");

        // A closed file keeps its time of day, the odd second rounded down,
        // and stays closed; a read-only one too.
        QFile::setPermissions(file, QFileDevice::ReadOwner);
        // The return value is the date read back, so a change that did not take effect shows the
        // old date, as further below.
        EXPECT_EQ(f->DATECHANGED(QDate(2019, 7, 8)), QDate(2019, 7, 8));
        EXPECT_FALSE(f->ISOPEN());
        EXPECT_EQ(stat(), "2019-07-08 10:11:12");
        EXPECT_EQ(f->TIMECHANGED(QStringLiteral("08:09:11")), "08:09:10");
        EXPECT_EQ(stat(), "2019-07-08 08:09:10");
        // Dates the DOS word cannot hold leave the file alone.
        EXPECT_EQ(f->DATECHANGED(QDate(2108, 1, 1)), QDate(2019, 7, 8));
        EXPECT_EQ(f->DATECHANGED(QDate(1979, 12, 31)), QDate(2019, 7, 8));
        EXPECT_EQ(f->TIMECHANGED(QStringLiteral("25:00:00")), "08:09:10");
        EXPECT_EQ(stat(), "2019-07-08 08:09:10");

        // An open file through its handle.
        EXPECT_EQ(f->__GETDATETIME(), 0u);
        // 33 is a valid date word, 1980-01-01, so the refusal comes from the object being closed.
        EXPECT_FALSE(f->__SETDATETIME2(33, 0));
        f->OPEN();
        ASSERT_TRUE(f->ISOPEN());
        const quint16 date = qf::util::DATETODOSDATE(QDate(2000, 2, 29));
        const quint16 time = qf::util::TIMETODOSTIME(QStringLiteral("23:59:59"));
        EXPECT_TRUE(f->__SETDATETIME2(date, time));
        // The time is the low word and the date the high one, the reverse of the argument order of
        // __SETDATETIME2.
        EXPECT_EQ(f->__GETDATETIME(), quint32(qf::util::MAKELONG_LONG(time, date)));
        EXPECT_EQ(stat(), "2000-02-29 23:59:58");
        EXPECT_EQ(f->DATECHANGED(QDate(2001, 1, 2)), QDate(2001, 1, 2));
        EXPECT_TRUE(f->ISOPEN());
        // Changing the date of the open file keeps the time set before it.
        EXPECT_EQ(stat(), "2001-01-02 23:59:58");
        // A value with a month 13 is refused.
        EXPECT_FALSE(f->__SETDATETIME2(quint16(33 + 12 * 32), 0));
        f->CLOSE();
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::remove(file);
    }
    // With no file to stamp, the results are an invalid date and an empty time.
    EXPECT_EQ(ZELFILEBIN().DATECHANGED(QDate(2020, 1, 1)), QDate());
    EXPECT_EQ(ZELFILEBIN(path("none.bin")).TIMECHANGED(QStringLiteral("10:00:00")), QString());
}

// A closed file's time is set on the file its name reaches as the walk
// reaches it: through a link the link rule follows, never through another
// member's link put in its place in a folder others may write in, nor
// through a link put there once the name was resolved.
TEST_F(FileObjectTest, TimeStampsReachTheFileOnlyAsTheWalkDoes) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: another user's link";
    ASSERT_TRUE(QDir().mkpath(path("own")));
    ASSERT_TRUE(QDir().mkpath(path("shared")));
    // Set explicitly, because the process's umask can take write permission away from a folder as
    // it is made.
    ASSERT_EQ(::chmod(QFile::encodeName(path("shared")).constData(), 0777), 0);
    const QString letter = writeFile("letter.txt", "private");
    // The letter lies outside both folders, and each row leads to it through a link. Its
    // modification date then tells whether the stamp went through the link.
    const struct {
        const char* what;
        const char* name;
        bool resolved;  // the link put in place once the name was resolved, else before
        uid_t owner;
        bool stamped;  // the time set, on the letter
    } cases[] = {
        {"this user's link in a folder only this user writes in", "own/stamp.bin", false, 0, true},
        {"another member's link in a folder others may write in", "shared/stamp.bin", false, 65534,
         false},
        {"a link put in place of the file once its name was resolved", "shared/stamp.bin", true, 0,
         false},
    };
    for (const auto& c : cases) {
        const QString name = path(c.name);
        // Swaps the regular file for a link to the letter. `lchown` changes the owner of the link
        // itself, where `chown` would follow it and change the letter.
        const auto linkInPlace = [&] {
            const QByteArray at = QFile::encodeName(name);
            return QFile::remove(name) &&
                   ::symlink(QFile::encodeName(letter).constData(), at.constData()) == 0 &&
                   ::lchown(at.constData(), c.owner, c.owner) == 0;
        };
        for (FileKind kind : kAllKinds) {
            SCOPED_TRACE(std::string(c.what) + ", " + kindName(kind));
            // Puts the old date back, since an earlier round may have stamped the letter.
            runTool("touch", {"-d", "2021-03-04 10:11:13", letter});
            writeFile(c.name, "stamped");
            if (!c.resolved) {
                ASSERT_TRUE(linkInPlace());
            }
            // The hook is called at named steps inside the library. For the `resolved` row it
            // swaps the file at the point between finding the name and setting the time, which the
            // test could not hit from outside.
            qf::rt::setStepHook([&](const QString& step, const QString&) {
                if (c.resolved && step == "write time resolved") {
                    ASSERT_TRUE(linkInPlace());
                }
            });
            const QDate set(2019, 7, 8);
            // When the stamp is refused, the returned date differs from `set`, so the comparison
            // must come out equal to `stamped`.
            EXPECT_EQ(makeFile(kind, name)->DATECHANGED(set) == set, c.stamped);
            // Cleared in each round, because the hook refers to locals of this loop and must not
            // outlive them.
            qf::rt::setStepHook({});
            EXPECT_EQ(QFileInfo(letter).lastModified().date(), c.stamped ? set : QDate(2021, 3, 4));
            EXPECT_EQ(fileBytes(letter), "private");
            // Removes the link and not the letter, so the next class starts again from a regular
            // file.
            QFile::remove(name);
        }
    }
}

TEST_F(FileObjectTest, LongStringReadsEndCleanlyAtAnyLength) {
    // Exactly 1 MiB, one byte more, and 3 MiB, all read with a request for 8 MiB. A read that
    // comes back short is still a success; the next one, starting at the end, records 257.
    for (qsizetype size : {qsizetype(1) << 20, (qsizetype(1) << 20) + 1, qsizetype(3) << 20}) {
        const QByteArray data(size, 'L');
        writeFile("long.bin", data);
        for (FileKind kind : kAllKinds) {
            SCOPED_TRACE(std::string(kindName(kind)) + " " + std::to_string(size));
            auto f = makeFile(kind, path("long.bin"));
            f->OPEN();
            EXPECT_EQ(f->READSTR(quint32(8) << 20), data);
            EXPECT_EQ(f->ERRORCODE(), 0u);
            EXPECT_TRUE(f->READSTR(1).isEmpty());
            EXPECT_EQ(f->ERRORCODE(), 257u);
        }
    }
}
