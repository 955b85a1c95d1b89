/*
 * Checks the INI store and its WIN.INI variant by comparing what the calls answer with the exact
 * bytes left in the file. Most tests write through the store or plant a file by hand, read values
 * back, then compare the whole file, because a read through ZELINIFILE may itself create an entry.
 * Expected bytes therefore depend on every earlier call in the test, reads included. ZELWININIFILE
 * shares the writing side, but its reads leave the disk alone. Python's configparser serves as an
 * independent reader, and a simulated full disk shows that a failed save keeps the old content.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include "harness/noroom.h"
#include "harness/startfolderfixture.h"
#include "util/settings/zelinifile.h"
#include "util/settings/zelwininifile.h"

using namespace qf::util;

namespace {

class IniFile : public qf::test::StartFolderTest {
protected:
    // The marker text keeps a file that cannot be opened apart from one that is there but empty,
    // which compares equal to "".
    QByteArray bytes(const QString& name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

// The sections and entries of an INI file as python3's configparser reads
// them: [[section, [[name, value], ...]], ...].
QJsonArray readWithConfigParser(const QString& file) {
    // The parser's defaults are narrowed to match the store: only '=' separates name and value,
    // names keep their case, and '%' has no special meaning. With strict=True a repeated section
    // or entry raises an error, so duplicates in the file fail the test.
    static const char* script = R"(
import configparser, json, sys
p = configparser.ConfigParser(delimiters=('=',), interpolation=None, strict=True)
p.optionxform = str
with open(sys.argv[1], encoding='utf-8') as f:
    p.read_file(f)
print(json.dumps([[s, [[k, v] for k, v in p.items(s)]] for s in p.sections()]))
)";
    QProcess python;
    python.start(QStringLiteral(QF_PYTHON3), {"-c", script, file});
    // A failed or timed out run is recorded with Python's error output, and the empty array
    // returned then differs from any store that has sections.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// Builds the same nested shape as the Python script, in file order, so that the two arrays can be
// compared directly.
QJsonArray readWithStore(ZELINIFILE& ini) {
    QJsonArray sections;
    for (const QString& s : ini.GETSECTIONS()) {
        QJsonArray entries;
        for (const auto& [name, value] : ini.GETSECTION(s)) entries.append(QJsonArray{name, value});
        sections.append(QJsonArray{s, entries});
    }
    return sections;
}

}  // namespace

// Writes, reads that create entries, and deletions, each checked in the bytes
// of the file, which an outside reader then reads as the store does.
TEST_F(IniFile, SequenceOfChangesGivesTheExpectedFile) {
    ZELINIFILE ini("Settings.INI");
    EXPECT_EQ(ini.FILENAME(), "Settings.INI");
    EXPECT_TRUE(ini.GETSECTIONS().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("settings.ini")));  // reads make no file

    ini.WRITESTRING("Main", "Name", "Quill fern  ").WRITEINT("Main", "Count", -12);
    ini.SETSTRING("Other", "Path", "C:\\cards\\a=b; c");
    // The file is created under the lower-case name although FILENAME keeps the spelling given.
    // Trailing spaces of a value are written out and only dropped on reading, as the next
    // GETSTRING shows.
    EXPECT_EQ(bytes("settings.ini"),
              "[Main]\nName=Quill fern  \nCount=-12\n[Other]\nPath=C:\\cards\\a=b; c\n");

    EXPECT_EQ(ini.GETSTRING("main", "NAME"), "Quill fern");
    EXPECT_EQ(ini.GETSTRING("Main", "Missing"), "");
    // The read before this one already created "Missing=" with an empty value, so the entry now
    // exists and the new default is ignored.
    EXPECT_EQ(ini.GETSTRING("Main", "Missing", "other"), "");
    EXPECT_EQ(ini.GETINT("Main", "Seven", 7), 7);
    EXPECT_EQ(ini.GETINT("Main", "count", 7), -12);
    EXPECT_EQ(ini.GETVALUE("Dates", "Born", QDate(2024, 1, 31)), QDate(2024, 1, 31));
    // Names match without regard to case, and an update keeps the file's own spelling: the line
    // stays "Name=" under "[Main]".
    ini.WRITESTRING("MAIN", "name", "new");
    ini.SETVALUE("Dates", "Done", true);
    ini.DELETEENTRY("main", "COUNT");
    ini.WRITESTRING("Gone", "a", "1").WRITESTRING("Gone", "b", "2");
    ini.DELETESECTION("GONE");
    ini.WRITESTRING("Third", "x", "1");
    // Deleting an entry or a section that does not exist changes nothing and still returns the
    // store for chaining.
    ini.DELETEENTRY("Third", "nothing").DELETESECTION("nothing");

    const QByteArray expected =
        "[Main]\nName=new\nMissing=\nSeven=7\n[Other]\nPath=C:\\cards\\a=b; c\n"
        "[Dates]\nBorn=20240131\nDone=.T.\n[Third]\nx=1\n";
    EXPECT_EQ(bytes("settings.ini"), expected);
    // A single file in the folder shows that neither a second spelling of the name nor a work file
    // was left behind.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"settings.ini"});

    const QJsonArray stored = readWithStore(ini);
    EXPECT_EQ(bytes("settings.ini"), expected);  // every entry read was there
    EXPECT_EQ(readWithConfigParser(path("settings.ini")), stored);
    EXPECT_EQ(stored.size(), 4);
}

TEST_F(IniFile, ForeignFileKeepsItsBytesOutsideTheChangedLines) {
    // A byte order mark, CRLF line ends, a comment, an entry outside any section, padded names and
    // a last line without a line end: each must survive changes made elsewhere.
    const QByteArray original =
        "\xEF\xBB\xBF; written by hand\r\nloose=before any section\r\n[ Fonts ]\r\n"
        "  Face = Arial Narrow  \r\n\r\n; size follows\r\nSize=12\r\n\r\n[Colours]\r\nInk=0";
    writeFile("hand.ini", original);
    ZELINIFILE ini("hand.ini");
    EXPECT_EQ(ini.GETSECTIONS(), (QStringList{"Fonts", "Colours"}));
    EXPECT_EQ(ini.GETENTRIES("fonts"), (QStringList{"Face", "Size"}));
    EXPECT_EQ(ini.GETSTRING("Fonts", "face"), "Arial Narrow");
    // A stored 0 is a real value and does not give way to the default 5.
    EXPECT_EQ(ini.GETINT("Colours", "Ink", 5), 0);
    EXPECT_EQ(bytes("hand.ini"), original);

    // A new entry goes after the section's last entry, so Bold lands below Size and above the
    // blank line that separates the sections.
    ini.WRITESTRING("Fonts", "Bold", "1");
    // "Ink=0" ends the file without a line end; it must get one first, or Paper would be joined to
    // its value. The CRLF style of the file is kept.
    ini.WRITESTRING("Colours", "Paper", "255");
    ini.WRITESTRING("fonts", "SIZE", "14");
    EXPECT_EQ(bytes("hand.ini"),
              "\xEF\xBB\xBF; written by hand\r\nloose=before any section\r\n[ Fonts ]\r\n"
              "  Face = Arial Narrow  \r\n\r\n; size follows\r\nSize=14\r\nBold=1\r\n\r\n"
              "[Colours]\r\nInk=0\r\nPaper=255\r\n");
    // Removal starts at the section's header, so the blank line above it stays with Fonts.
    ini.DELETESECTION("Colours");
    EXPECT_EQ(bytes("hand.ini"),
              "\xEF\xBB\xBF; written by hand\r\nloose=before any section\r\n[ Fonts ]\r\n"
              "  Face = Arial Narrow  \r\n\r\n; size follows\r\nSize=14\r\nBold=1\r\n\r\n");
}

TEST_F(IniFile, ReadsOfAbsentEntriesAnswerTheirDefaultAndCreateThem) {
    writeFile("a.ini",
              "[S]\nblank=  x  \nword=abc\nlead=12abc\nneg=-5\nhex=0x1F\nempty=\n"
              "big=4294967295\n");
    ZELINIFILE ini("a.ini");
    struct Case {
        const char* entry;
        qint64 defaultValue;
        qint64 number;
    };
    // The default answers only for an empty or absent entry; text without a leading number gives 0
    // instead. "12abc" yields its leading 12, "0x1F" is read as 31, and 4294967295 wraps to -1 as
    // a signed 32-bit number.
    const Case cases[] = {
        {"word", 3, 0},  {"lead", 3, 12}, {"neg", 3, -5},  {"hex", 3, 31},
        {"empty", 3, 3}, {"big", 3, -1},  {"Seven", 7, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.GETINT("S", c.entry, c.defaultValue), c.number) << c.entry;
    EXPECT_EQ(ini.GETSTRING("S", "blank"), "x");
    // The default loses its trailing spaces before it is answered and stored, so the next read
    // finds "dflt" and ignores its own default.
    EXPECT_EQ(ini.GETSTRING("S", "absent", "dflt   "), "dflt");
    EXPECT_EQ(ini.GETSTRING("S", "absent", "other"), "dflt");
    EXPECT_EQ(ini.GETSTRINGUPPER("S", "word"), "ABC");
    EXPECT_EQ(ini.GETSTRING("New", "e"), "");
    EXPECT_EQ(ini.GETSTRING("New", "e"), "");
    EXPECT_EQ(ini.GETSECTION("S").first(), (std::pair<QString, QString>{"blank", "x"}));
    // Only the absent entries were added: "empty=" keeps its empty value although GETINT answered
    // 3, and reading "e" twice made one line.
    EXPECT_EQ(bytes("a.ini"),
              "[S]\nblank=  x  \nword=abc\nlead=12abc\nneg=-5\nhex=0x1F\nempty=\n"
              "big=4294967295\nSeven=7\nabsent=dflt\n[New]\ne=\n");
    EXPECT_TRUE(ini.GETENTRIES("none").isEmpty());
}

TEST_F(IniFile, ValuesReadBackAsTheKindAsked) {
    ZELINIFILE ini("v.ini");
    ini.WRITEVALUE("V", "date", QDate(1999, 12, 31))
        .WRITEVALUE("V", "yes", true)
        .WRITEVALUE("V", "no", false)
        .WRITEVALUE("V", "int", -42)
        .WRITEVALUE("V", "real", 2.75)
        .WRITEVALUE("V", "large", 12345678901.0)
        .WRITEVALUE("V", "text", "Hello")
        .WRITESTRING("V", "lower", ".t.")
        .WRITESTRING("V", "hex", "0x10")
        .WRITEVALUE("V", "nodate", QDate());
    // Dates are stored as year, month and day without separators, logicals as .T. or .F., and an
    // invalid date as empty text. The large number is written in full, without an exponent.
    EXPECT_EQ(bytes("v.ini"),
              "[V]\ndate=19991231\nyes=.T.\nno=.F.\nint=-42\nreal=2.75\nlarge=12345678901\n"
              "text=Hello\nlower=.t.\nhex=0x10\nnodate=\n");
    struct Case {
        const char* entry;
        QVariant defaultValue;
        std::optional<int> type;
        QVariant want;
    };
    // Without a type, the kind of the default decides how the text is read: the same date entry
    // gives a QDate or plain text. An explicit type overrides that, and narrow types wrap, so -42
    // becomes 256 - 42 = 214 as a byte and 65536 - 42 = 65494 as a word. An unsupported type or
    // default gives an invalid QVariant, while no type and no default gives the text. The empty
    // "nodate" reads as an invalid date, not as its default.
    const Case cases[] = {
        {"date", QDate(2000, 1, 1), std::nullopt, QDate(1999, 12, 31)},
        {"date", QVariant(), kTypeDate, QDate(1999, 12, 31)},
        {"date", "x", std::nullopt, "19991231"},
        {"yes", false, std::nullopt, true},
        {"lower", false, std::nullopt, true},
        {"no", true, std::nullopt, false},
        {"text", false, kTypeLogical, false},
        {"int", 0, std::nullopt, -42},
        {"real", 0.0, std::nullopt, 2.75},
        {"real", 0, std::nullopt, 2},
        {"int", 0, kTypeByte, QVariant::fromValue(quint8(214))},
        {"int", 0, kTypeShort, QVariant::fromValue(qint16(-42))},
        {"int", 0, kTypeWord, QVariant::fromValue(quint16(65494))},
        {"int", 0, kTypeDword, 4294967254u},
        {"real", 0, kTypeReal4, 2.75f},
        {"real", 0, kTypeReal8, 2.75},
        {"large", 0.0, std::nullopt, 12345678901.0},
        {"hex", 0, std::nullopt, 16},
        {"text", 0, std::nullopt, 0},
        {"nodate", QDate(2000, 1, 1), std::nullopt, QDate()},
        {"text", QVariant(), 5, QVariant()},
        {"text", QVariantList{1}, std::nullopt, QVariant()},
        {"text", QVariant(), std::nullopt, "Hello"},
    };
    for (const Case& c : cases) {
        const QVariant got = ini.GETVALUE("V", c.entry, c.defaultValue, c.type);
        EXPECT_EQ(got, c.want) << c.entry << " " << c.want.toString().toStdString();
        // QVariant can compare numbers of different types as equal, so the type is checked
        // separately.
        EXPECT_EQ(got.typeId(), c.want.typeId()) << c.entry << " " << c.want.typeName();
    }

    // Absent entries answer the default and are created with its text.
    EXPECT_EQ(ini.GETVALUE("W", "born", QDate(2024, 2, 29)), QDate(2024, 2, 29));
    EXPECT_EQ(ini.GETVALUE("W", "flag", true), true);
    EXPECT_EQ(ini.GETVALUE("W", "count", 3), 3);
    EXPECT_EQ(ini.GETVALUE("W", "nothing"), "");
    EXPECT_TRUE(bytes("v.ini").endsWith("[W]\nborn=20240229\nflag=.T.\ncount=3\nnothing=\n"));
}

TEST_F(IniFile, BytesAreStoredAsHexPairs) {
    ZELINIFILE ini("b.ini");
    ini.WRITEBINARY("B", "three", QByteArray("\x00\xAB\x10", 3));
    ini.WRITESTRING("B", "lower", "ff0a");
    ini.WRITESTRING("B", "odd", "1z2");
    EXPECT_EQ(bytes("b.ini"), "[B]\nthree=00AB10\nlower=ff0a\nodd=1z2\n");
    struct Case {
        const char* entry;
        int count;
        QByteArray bytes;
        const char* text;
    };
    // The caller's buffer sets the length: missing bytes become zero and surplus ones are dropped,
    // while the returned text is the whole entry. In "1z2" the pair "1z" counts only up to the 'z'
    // and gives 01, and the lone "2" gives 02.
    const Case cases[] = {
        {"three", 4, QByteArray("\x00\xAB\x10\x00", 4), "00AB10"},
        {"three", 2, QByteArray("\x00\xAB", 2), "00AB10"},
        {"lower", 3, QByteArray("\xFF\x0A\x00", 3), "ff0a"},
        {"odd", 2, QByteArray("\x01\x02", 2), "1z2"},
        {"absent", 2, QByteArray(2, '\0'), ""},
    };
    for (const Case& c : cases) {
        // The nonzero fill shows that the zeros behind a short or absent value are really written
        // by GETBINARY.
        QByteArray out(c.count, '\x55');
        EXPECT_EQ(ini.GETBINARY("B", c.entry, std::span<char>(out.data(), out.size())), c.text);
        EXPECT_EQ(out, c.bytes) << c.entry;
    }
}

TEST_F(IniFile, LongValuesAndNameListsAreCutAsTheProfileBufferCuts) {
    ZELINIFILE ini("long.ini");
    const QString value = QString(3000, u'v');
    ini.WRITESTRING("L", "value", value);
    // The answer holds 2047 characters, one less than a 2048-byte buffer, which leaves room for
    // the closing NUL.
    EXPECT_EQ(ini.GETSTRING("L", "value"), QString(2047, u'v'));
    EXPECT_TRUE(bytes("long.ini").contains(value.toLatin1()));  // the file keeps it whole

    // 500 names of four bytes: 409 whole names and the first byte of the
    // next fill the 2046 bytes before the list's two closing NULs.
    QByteArray file = "[N]\n";
    for (int i = 0; i < 500; ++i)
        file += QStringLiteral("k%1=1\n").arg(i, 3, 10, QLatin1Char('0')).toLatin1();
    writeFile("names.ini", file);
    ZELINIFILE names("names.ini");
    const QStringList cut = names.GETENTRIES("N");
    ASSERT_EQ(cut.size(), 410);
    EXPECT_EQ(cut[408], "k408");
    EXPECT_EQ(cut.last(), "k");
    // The cut name has no entry, and listing the section does not make one.
    const auto pairs = names.GETSECTION("N");
    ASSERT_EQ(pairs.size(), 410);
    EXPECT_EQ(pairs[408], (std::pair<QString, QString>{"k408", "1"}));
    EXPECT_EQ(pairs.last(), (std::pair<QString, QString>{"k", ""}));
    EXPECT_EQ(bytes("names.ini"), file);

    // After 409 names a name of one byte still fits the 2048 bytes whole; one
    // of two bytes is cut to its first.
    for (const char* last : {"z", "zy"}) {
        file = "[N]\n";
        for (int i = 0; i < 409; ++i)
            file += QStringLiteral("k%1=1\n").arg(i, 3, 10, QLatin1Char('0')).toLatin1();
        file += QByteArray(last) + "=1\n";
        writeFile("names.ini", file);
        const QStringList listed = ZELINIFILE("names.ini").GETENTRIES("N");
        EXPECT_EQ(listed.size(), 410);
        EXPECT_EQ(listed.last(), "z");
    }
}

// A name or value that would not read back as itself would add or hide
// lines of the file; such a write leaves the file as it was.
TEST_F(IniFile, WritesThatWouldChangeOtherLinesAreRefused) {
    ZELINIFILE ini("safe.ini");
    ini.WRITESTRING("S", "a", "1");
    const QByteArray before = bytes("safe.ini");
    // Each row would break the line structure in its own way: a line break starts a new line, '='
    // would move the split between name and value, a leading '[' or ';' would turn the entry into
    // a header or a comment, and ']' would end the section name early.
    const struct {
        const char* section;
        const char* entry;
        const char* value;
    } cases[] = {
        {"S", "a", "2\n[Admin]\npassword=x"},
        {"S", "a", "2\r"},
        {"S", "b\nc", "1"},
        {"S", "b=c", "1"},
        {"S", "[b]", "1"},
        {"S", ";b", "1"},
        {"S]x", "b", "1"},
        {"S\n", "b", "1"},
    };
    for (const auto& c : cases) {
        ini.WRITESTRING(c.section, c.entry, c.value);
        EXPECT_EQ(bytes("safe.ini"), before) << c.section << "/" << c.entry << "=" << c.value;
    }
    ini.WRITESTRING("S", "a", QString("x") + QChar(0) + "y");
    // Reading an absent entry normally creates it, so a read with unusable names has to be refused
    // the same way as a write.
    EXPECT_EQ(ini.GETSTRING("S\nT", "b\nc"), "");
    EXPECT_EQ(bytes("safe.ini"), before);
    EXPECT_EQ(ini.GETSTRING("S", "a"), "1");
}

TEST_F(IniFile, StoreWithoutAFileReadsEmptyAndWritesNothing) {
    ZELINIFILE ini;
    EXPECT_EQ(ini.FULLPATH(), "");
    // With no file to hold a created entry, reads simply answer their defaults, and the write is
    // dropped without a trace.
    EXPECT_EQ(ini.GETSTRING("S", "e", "d"), "d");
    EXPECT_EQ(ini.GETINT("S", "e", 4), 4);
    ini.WRITESTRING("S", "e", "1");
    EXPECT_TRUE(ini.GETSECTIONS().isEmpty());
    EXPECT_TRUE(QDir(dir_.path()).isEmpty());
}

TEST_F(IniFile, WinIniReadsNeverWrite) {
    const QString folder = path("config/quillfern");
    ZELWININIFILE win(folder);
    EXPECT_EQ(win.FULLPATH(), folder + "/WIN.INI");
    EXPECT_EQ(win.FILENAME(), "WIN.INI");
    EXPECT_EQ(win.GETSTRING("Desktop", "Wallpaper", "none  "), "none");
    // Here numbers come back unsigned, so a default of -1 is answered as 4294967295, whereas
    // ZELINIFILE answers -1 for that same stored number.
    EXPECT_EQ(win.GETINT("Desktop", "TileWallpaper", -1), 4294967295);
    EXPECT_EQ(win.GETVALUE("Desktop", "Since", QDate(2024, 1, 1)), QDate(2024, 1, 1));
    EXPECT_TRUE(win.GETSECTIONS().isEmpty());
    // Not even the parent folder may appear after reads; the first write below creates it along
    // with the file.
    EXPECT_FALSE(QFileInfo::exists(path("config")));

    win.WRITESTRING("Desktop", "Wallpaper", "rose.bmp  ").WRITEINT("Desktop", "Big", 3000000000);
    EXPECT_EQ(bytes("config/quillfern/win.ini"),
              "[Desktop]\nWallpaper=rose.bmp  \nBig=3000000000\n");
    const QByteArray before = bytes("config/quillfern/win.ini");
    EXPECT_EQ(win.GETSTRING("desktop", "WALLPAPER"), "rose.bmp");
    EXPECT_EQ(win.GETINT("Desktop", "Big"), 3000000000);
    EXPECT_EQ(win.GETINT("Desktop", "Absent", 9), 9);
    EXPECT_EQ(win.GETSTRING("Absent", "Absent"), "");
    EXPECT_EQ(win.GETSECTION("Desktop").size(), 2);
    EXPECT_EQ(bytes("config/quillfern/win.ini"), before);
    // Through the base, GETVALUE reaches the WIN.INI reads.
    ZELCONFIGFILE& store = win;
    EXPECT_EQ(store.GETVALUE("Desktop", "Count", 5), 5);
    EXPECT_EQ(bytes("config/quillfern/win.ini"), before);

    win.DELETEENTRY("Desktop", "Big");
    EXPECT_EQ(bytes("config/quillfern/win.ini"), "[Desktop]\nWallpaper=rose.bmp  \n");
    win.DELETESECTION("Desktop");
    // Deleting the last section empties the file but does not remove it, or bytes would answer its
    // marker text.
    EXPECT_EQ(bytes("config/quillfern/win.ini"), "");
}

TEST_F(IniFile, WinIniLivesInTheApplicationsConfigurationFolder) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    ASSERT_FALSE(folder.isEmpty());
    // Constructed without a folder, the store uses Qt's configuration location for the
    // application; only the path is checked, so nothing is written there.
    EXPECT_EQ(ZELWININIFILE().FULLPATH(), folder + "/WIN.INI");
}

// A setting saved on a full disk, a short value or one longer than a page,
// leaves the file as it was, with no work file beside it: the earlier value
// reads back.
TEST_F(IniFile, ASaveOnAFullDiskLeavesTheFileAsItWas) {
    qf::test::NoRoom room(qf::test::NoRoomKind::FullDisk, dir_.path());
    if (!room.unavailable().isEmpty()) GTEST_SKIP() << room.unavailable().toStdString();
    ZELINIFILE ini(room.path("full.ini"));
    // The first value has to be saved while there is still room, because start() makes the later
    // writes fail.
    ini.WRITESTRING("S", "a", QString(100, 'e'));
    const QByteArray before = bytes("noroom/full.ini");
    ASSERT_TRUE(room.start());
    // One character makes the new content shorter than the old, so a save that overwrote the file
    // in place could appear to fit; 8000 needs more than one page of 4096 bytes.
    for (const qsizetype size : {1, 8000}) {
        SCOPED_TRACE(size);
        ini.WRITESTRING("S", "a", QString(size, 'n'));
        EXPECT_EQ(bytes("noroom/full.ini"), before);
        EXPECT_EQ(room.names(), QStringList{"full.ini"});
        EXPECT_EQ(ini.GETSTRING("S", "a"), QString(100, 'e'));
    }
}
