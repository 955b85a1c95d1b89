/*
 * Drives ZELREGISTRY through its public operations against a store folder inside the test's own
 * folder, and compares whole subtrees as the text lines that registryListing makes of them.
 * Objects opened on the same store share its contents, so a change made through one is checked
 * through another. Most tests build a small tree, take its listing as the expected state, run an
 * operation, and list again; refused operations must leave that listing as it was and set
 * LASTERROR. Files named without a folder land in the test's folder, where bytes() reads them
 * back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include "harness/noroom.h"
#include "harness/startfolderfixture.h"
#include "registrydump.h"
#include "util/files/zelfilebin.h"
#include "util/settings/zelregistry.h"

using namespace qf::util;
using qf::test::registryListing;

namespace {

// Reaches the class's internal key deletion.
class OneKeyDeletion : public ZELREGISTRY {
public:
    using ZELREGISTRY::DELETEONESECTION;
    using ZELREGISTRY::ZELREGISTRY;
};

class Registry : public qf::test::StartFolderTest {
protected:
    // Nothing creates this folder ahead of time: PositionAndRoots checks that it still does not
    // exist after calls that all fail.
    QString store() const { return path("store"); }
    // Opening an object creates no key; the first write does. The root defaults to the current
    // user here, while the class itself defaults to kLocalMachine.
    ZELREGISTRY open(const QString& subkey, quint32 root = kCurrentUser) const {
        return ZELREGISTRY(subkey, root, store());
    }
    // The marker text keeps a file that cannot be opened from comparing equal to an empty one.
    QByteArray bytes(const QString& name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // A key without values, made the only way the public operations allow.
    static void makeEmptyKey(ZELREGISTRY& reg, const QString& subkey) {
        // The write creates the key along with the value, and deleting the value leaves the key
        // standing. The object must not be read-only, since the deletion would then be refused.
        reg.WRITESTRING(subkey, "x", "");
        reg.DELETEENTRY(subkey, "x");
    }
    // Three levels with values on each: A (a1, a2), A\B (b1), A\B\C (c1),
    // and A\D without values.
    static void makeTree(ZELREGISTRY& reg) {
        // Writes return the object itself, so they can be chained. The listing shows a2 as
        // 02000000, the low byte first.
        reg.WRITESTRING("A", "a1", "one").WRITEINT("A", "a2", 2);
        reg.WRITESTRING("A\\B", "b1", "two");
        const char raw[] = {1, 0, 2};
        // The last two arguments are the size and the type. The zero in the middle of the bytes
        // checks that the size decides the length, not a terminator.
        reg.PUTDATA("A\\B\\C", "c1", raw, 3, 3);
        makeEmptyKey(reg, "A\\D");
    }
    // Asks for the size first and passes a buffer of exactly that many bytes, because GETDATA
    // copies nothing into one that is too small.
    static QByteArray raw(ZELREGISTRY& reg, const QString& subkey, const QString& entry) {
        QByteArray data(qsizetype(reg.GETDATASIZE(subkey, entry)), '\0');
        reg.GETDATA(subkey, entry, data.data(), quint32(data.size()));
        return data;
    }
};

}  // namespace

// Covers the free functions, which need no store. Joining leaves one backslash at the seam, turns
// forward slashes into backslashes, and adds no separator when one side is empty, so "C:\" joined
// with "" keeps its own.
TEST(RegistryPaths, JoinAndParentAndHexText) {
    const struct {
        const char* path;
        const char* name;
        const char* joined;
    } joins[] = {
        {"A", "B", "A\\B"},   {"A\\", "\\B", "A\\B"}, {"A/", "B/", "A\\B"},
        {"", "B", "B"},       {"C:\\", "", "C:\\"},   {"A", "\\B", "A\\B"},
        {"A\\", "B", "A\\B"}, {"", "", ""},           {"A/B", "C/D", "A\\B\\C\\D"},
    };
    for (const auto& c : joins)
        EXPECT_EQ(REGJOINKEYPATH(c.path, c.name), c.joined) << c.path << " + " << c.name;

    // A trailing backslash does not count as a level, so "A\B\C\" has the same parent as "A\B\C".
    // A drive is dropped from the result, but the backslash after it stays: "C:\X\Y" gives "\X".
    const struct {
        const char* path;
        const char* parent;
    } parents[] = {
        {"A\\B\\C", "A\\B"}, {"A\\B\\C\\", "A\\B"}, {"A", ""}, {"C:\\X\\Y", "\\X"}, {"", ""},
    };
    for (const auto& c : parents) EXPECT_EQ(REGKEYPATHPART(c.path), c.parent) << c.path;

    // The second argument is the number of digits kept from the right, in lower case: 3 digits of
    // 12345678 are 678. Short numbers are padded with zeros, and asking for 12 digits still gives
    // eight.
    EXPECT_EQ(HEXSTRINGRIGHT(0xAB, 2), "ab");
    EXPECT_EQ(HEXSTRINGRIGHT(0x10, 8), "00000010");
    EXPECT_EQ(HEXSTRINGRIGHT(0x12345678, 3), "678");
    EXPECT_EQ(HEXSTRINGRIGHT(0xFFFFFFFF, 12), "ffffffff");
    EXPECT_EQ(HEXSTRINGRIGHT(5, 0), "");
}

// Position is text held by the object, so moving it needs no existing key. The second half checks
// which roots are accepted and what an unknown one does to every later call.
TEST_F(Registry, PositionAndRoots) {
    ZELREGISTRY reg = open("x");
    // Blanks around the path and backslashes at its start are cut before it is kept.
    EXPECT_EQ(reg.SUBKEY("  \\Software\\Sample  "), "Software\\Sample");
    EXPECT_EQ(reg.KEYLEVEL(), 2);
    // The argument is the number of names to drop. With two names in the path, 3 is too many and
    // changes nothing, while 2 leads to the root, which still counts as level 1.
    EXPECT_EQ(reg.MOVEUPTO(3), "Software\\Sample");
    EXPECT_EQ(reg.MOVEUPTO(2), "");
    EXPECT_EQ(reg.KEYLEVEL(), 1);
    EXPECT_EQ(reg.MOVEDOWNTO(" \\Data "), "Data");
    // A blank name leaves the position alone instead of adding an empty level.
    EXPECT_EQ(reg.MOVEDOWNTO("  "), "Data");
    EXPECT_EQ(reg.MOVEDOWNTO("More"), "Data\\More");
    EXPECT_EQ(reg.MOVEUPTO(), "Data");
    EXPECT_EQ(reg.CREATESUBKEYOBJECT("Inner").SUBKEY(), "Data\\Inner");

    const struct {
        quint32 root;
        const char* name;
    } roots[] = {{kClassesRoot, "HKEY_CLASSES_ROOT"},
                 {kCurrentUser, "HKEY_CURRENT_USER"},
                 {kLocalMachine, "HKEY_LOCAL_MACHINE"},
                 {kUsers, "HKEY_USERS"}};
    for (const auto& r : roots) EXPECT_EQ(open("k", r.root).USEKEYSTRING(), r.name);
    EXPECT_EQ(ZELREGISTRY("k").USEKEY(), kLocalMachine);

    // HKEY_CURRENT_CONFIG is not one of the four: every key operation fails.
    ZELREGISTRY bad = open("Software", 0x80000005u);
    // An unknown root is held as 0, and setting another unknown one keeps it at 0. Later calls
    // then report kRegInvalidHandle.
    EXPECT_EQ(bad.USEKEY(), 0u);
    EXPECT_EQ(bad.USEKEYSTRING(), "");
    EXPECT_EQ(bad.USEKEY(0x12345678u), 0u);
    bad.WRITESTRING("", "v", "text");
    EXPECT_EQ(bad.LASTERROR(), kRegInvalidHandle);
    // Even without a usable root, a read answers with the caller's default, so only LASTERROR
    // tells the failure.
    EXPECT_EQ(bad.GETSTRING("", "v", "def"), "def");
    EXPECT_FALSE(bad.KEYEXIST());
    EXPECT_EQ(bad.LASTERROR(), kRegInvalidHandle);
    EXPECT_FALSE(bad.DELETESECTION("x"));
    EXPECT_EQ(bad.LASTERROR(), kRegInvalidHandle);
    EXPECT_FALSE(QFileInfo::exists(store()));
}

// The reads of the settings store: defaults, creation of what is missing,
// and each value type read as text, number and list.
TEST_F(Registry, TypedReads) {
    ZELREGISTRY reg = open("Software\\Sample");
    // On a writable object, a read of a missing value also stores the default. An empty default is
    // stored as one blank and a terminator, two bytes of type 1, and reads back as empty because
    // blanks at the end are cut.
    EXPECT_EQ(reg.GETSTRING("", "Missing"), "");
    EXPECT_EQ(reg.GETDATATYPE("", "Missing"), 1u);
    EXPECT_EQ(raw(reg, "", "Missing"), QByteArray(" \0", 2));
    EXPECT_EQ(reg.GETINT("Sub", "Count", 7), 7);
    // The 7 comes from the store this time: the read before it created both the key Sub and the
    // value.
    EXPECT_EQ(reg.GETINT("Sub", "Count"), 7);
    EXPECT_EQ(reg.GETSTRINGARRAY("", "List", {"a", "b"}), QStringList({"a", "b"}));
    // Each item ends with a zero byte and one more zero ends the list: 2 + 2 + 1 = 5 bytes.
    EXPECT_EQ(raw(reg, "", "List"), QByteArray("a\0b\0\0", 5));

    // The same reads through a read-only object give the defaults but store nothing, which the
    // writable object confirms below. Without a default, a list read gives one empty string, not
    // an empty list.
    ZELREGISTRY ro = open("Software\\Sample");
    ro.READONLY(true);
    EXPECT_EQ(ro.KEY_ACCESS(), ZELREGISTRY::kKeyRead);
    EXPECT_EQ(ro.GETSTRING("", "Other"), "");
    EXPECT_EQ(ro.GETINT("New", "n", 5), 5);
    EXPECT_EQ(ro.GETSTRINGARRAY("", "L2"), QStringList{QString()});
    EXPECT_FALSE(reg.ENTRYEXIST("", "Other"));
    EXPECT_FALSE(reg.KEYEXIST("New"));

    const char minusOne[] = {'\xff', '\xff', '\xff', '\xff'};
    const char bigEndian[] = {0, 0, 1, 0};
    const char eight[] = {1, 0, 0, 0, 0, 0, 0, 0};
    // Sets up values whose type and size do not always agree: eight bytes under the four-byte type
    // 4, text without a terminator, and a value of no bytes at all. The bytes 0, 0, 1, 0 under
    // type 5 have the high byte first and so mean 256.
    reg.PUTDATA("", "dw", minusOne, 4, 4)
        .PUTDATA("", "be", bigEndian, 4, 5)
        .PUTDATA("", "long", eight, 8, 4)
        .PUTDATA("", "q", eight, 8, 11)
        .PUTDATA("", "nonul", "abc", 3, 1)
        .PUTDATA("", "empty", nullptr, 0, 3)
        .WRITESTRING("", "text", "Quill fern   ")
        .WRITESTRING("", "utf",
                     QString::fromUtf8("Stra\xc3\x9f"
                                       "e"));
    const struct {
        const char* entry;
        const char* text;
        qint32 number;
    } reads[] = {
        {"dw", "-1", -1},
        {"be", "256", 256},
        {"long", "0", 7},  // more than four bytes
        {"q", "", 0},
        {"nonul", "abc", 0},
        {"empty", "", 0},
        {"text", "Quill fern", 0},
        {"utf",
         "Stra\xc3\x9f"
         "e",
         0},
    };
    // Both reads get 7 as their default, so a 7 in the table means the default came back. That
    // happens for "long" read as a number; text that is not a number gives 0 instead.
    for (const auto& r : reads) {
        EXPECT_EQ(reg.GETSTRING("", r.entry, "7"), QString::fromUtf8(r.text)) << r.entry;
        EXPECT_EQ(reg.GETINT("", r.entry, 7), r.number) << r.entry;
    }
    EXPECT_EQ(raw(reg, "", "long"), QByteArray(eight, 8));  // left unchanged

    // A list read of another type gives nothing and changes nothing.
    EXPECT_TRUE(reg.GETSTRINGARRAY("", "text").isEmpty());
    EXPECT_EQ(reg.GETDATATYPE("", "text"), 1u);
    reg.WRITESTRINGARRAY("", "multi", {"x", "", "y"});
    // An empty item looks the same as the end of the list, so reading stops after x and y is not
    // returned.
    EXPECT_EQ(reg.GETSTRINGARRAY("", "multi"), QStringList{"x"});
    reg.PUTDATA("", "short", "p\0q", 3, 7).PUTDATA("", "none", nullptr, 0, 7);
    // Bytes that stop without any terminator still give their last item.
    EXPECT_EQ(reg.GETSTRINGARRAY("", "short"), QStringList({"p", "q"}));
    EXPECT_TRUE(reg.GETSTRINGARRAY("", "none").isEmpty());

    reg.WRITESTRING("", "long text", QString(3000, u'z'));
    // Text is cut to 2048 characters when written; the terminator makes 2049 bytes.
    EXPECT_EQ(reg.GETDATASIZE("", "long text"), 2049u);
    EXPECT_EQ(reg.GETSTRING("", "long text"), QString(2048, u'z'));

    // A buffer too small gets nothing and the size it needs.
    char small[4] = {'-', '-', '-', '-'};
    // "Quill fern" has 10 characters, the three blanks behind it are stored too, and the
    // terminator makes 14. GETSTRING cuts those blanks, but the raw size includes them.
    EXPECT_EQ(reg.GETDATA("", "text", small, 4), 14u);
    EXPECT_EQ(reg.LASTERROR(), kRegMoreData);
    EXPECT_EQ(QByteArray(small, 4), "----");
    EXPECT_EQ(reg.GETDATA("", "gone", small, 4), 0u);
    EXPECT_EQ(reg.LASTERROR(), kRegNotFound);
    // For a missing key the buffer size passed in comes back unchanged, while a missing value in
    // an existing key gives 0. A result above zero is therefore no proof that data was read; check
    // LASTERROR.
    EXPECT_EQ(reg.GETDATA("No\\Key", "x", small, 4), 4u);
    EXPECT_EQ(reg.LASTERROR(), kRegNotFound);

    // GETSECTION: texts and numbers by type; type 11 is left out.
    ZELREGISTRY mixed = open("Mixed");
    mixed.WRITESTRING("", "s", "t").WRITEINT("", "n", -3).PUTDATA("", "q", eight, 8, 11);
    const QList<RegistryEntry> section = mixed.GETSECTION();
    ASSERT_EQ(section.size(), 2);
    EXPECT_EQ(section[0].name, "s");
    EXPECT_EQ(section[0].value, QVariant("t"));
    EXPECT_EQ(section[0].type, 1u);
    EXPECT_EQ(section[1].value, QVariant(-3));
    EXPECT_EQ(section[1].type, 4u);

    // The base class's conversions reach these reads and writes.
    mixed.WRITEVALUE("", "day", QDate(2024, 2, 29));
    EXPECT_EQ(mixed.GETVALUE("", "day", QDate()), QDate(2024, 2, 29));
}

// Names match without regard to case and keep theirs; subkeys list in name
// order, values in the order they were first set; listing a missing key is
// not an error.
TEST_F(Registry, NamesAndOrder) {
    ZELREGISTRY reg = open("Software\\Sample");
    for (const char* name : {"beta", "Alpha", "gamma", "Beta2"}) makeEmptyKey(reg, name);
    // The order ignores case: a comparison by character code would put Beta2 before beta.
    EXPECT_EQ(reg.GETSECTIONS(), QStringList({"Alpha", "beta", "Beta2", "gamma"}));
    reg.WRITESTRING("", "Zeta", "1").WRITESTRING("", "", "default").WRITESTRING("", "Size", "2");
    // Matches the existing "Size", so the number replaces the text there. The value keeps its
    // first spelling and its place in the list, although its type changes.
    reg.WRITEINT("", "SIZE", 16);
    EXPECT_EQ(reg.GETENTRIES(), QStringList({"Zeta", "", "Size"}));
    EXPECT_EQ(reg.GETINT("", "size"), 16);
    // The empty name is a value like the others, and it takes its place in the listing by when it
    // was set.
    EXPECT_EQ(reg.GETSTRING("", ""), "default");
    EXPECT_TRUE(reg.KEYEXIST("ALPHA"));
    EXPECT_TRUE(open("SOFTWARE\\sample\\GAMMA").KEYEXIST());
    EXPECT_TRUE(reg.ENTRYEXIST("", "zeta"));
    // "eta" is the end of "Zeta": a name must match as a whole.
    EXPECT_FALSE(reg.ENTRYEXIST("", "eta"));
    EXPECT_FALSE(reg.ENTRYEXIST("nokey", "zeta"));

    EXPECT_TRUE(reg.GETENTRIES("Nowhere").isEmpty());
    EXPECT_EQ(reg.LASTERROR(), 0);
    EXPECT_TRUE(reg.GETSECTIONS("Nowhere").isEmpty());
    EXPECT_EQ(reg.LASTERROR(), 0);

    // Another root is another tree.
    EXPECT_FALSE(open("Software\\Sample", kLocalMachine).KEYEXIST());
}

// Statuses of refused writes and deletions: a read-only object cannot
// delete values, still writes through PUTDATA, and no object deletes a root.
TEST_F(Registry, RefusedChanges) {
    ZELREGISTRY reg = open("Software\\Sample");
    reg.WRITESTRING("", "keep", "v").WRITESTRING("Sub", "s", "w");

    ZELREGISTRY ro = open("Software\\Sample");
    ro.READONLY(true);
    EXPECT_FALSE(ro.DELETEENTRY("", "keep"));
    EXPECT_EQ(ro.LASTERROR(), kRegAccessDenied);
    EXPECT_FALSE(ro.DELETEENTRIES());
    EXPECT_EQ(reg.GETENTRIES(), QStringList{"keep"});
    ro.WRITESTRING("", "written", "anyway");
    // A successful call sets the status back to 0, so the earlier refusal does not linger.
    EXPECT_EQ(ro.LASTERROR(), 0);
    EXPECT_EQ(reg.GETSTRING("", "written"), "anyway");

    EXPECT_FALSE(reg.DELETEENTRY("", "absent"));
    EXPECT_EQ(reg.LASTERROR(), kRegNotFound);
    EXPECT_FALSE(reg.DELETESECTION("Absent"));
    EXPECT_EQ(reg.LASTERROR(), kRegNotFound);
    // The internal deletion removes one key without its subtree and refuses while subkeys exist.
    // Sample still holds Sub here.
    OneKeyDeletion parent("Software", kCurrentUser, store());
    parent.DELETEONESECTION("Sample");  // still has a subkey
    EXPECT_EQ(parent.LASTERROR(), kRegAccessDenied);

    // Three spellings of the root itself. A blank subkey passed to DELETESECTION names the same
    // key and is refused as well.
    for (const char* path : {"", "  ", "\\"}) {
        ZELREGISTRY root = open(path);
        EXPECT_FALSE(root.DELETESECTION()) << path;
        EXPECT_EQ(root.LASTERROR(), kRegAccessDenied);
        EXPECT_FALSE(root.DELETESECTION("  "));
    }
    // The values are hex with their terminator: 7600 is "v" and a zero byte. Besides the write
    // made through the read-only object, nothing has changed.
    EXPECT_EQ(registryListing(reg), QStringList({".", "  keep=1:7600", "  written=1:616e7977617900",
                                                 "Sub", "  s=1:7700"}));
}

// Copies, moves and deletions of a three-level tree, checked by listing.
TEST_F(Registry, CopyMoveAndDeleteSubtrees) {
    ZELREGISTRY reg = open("Software");
    makeTree(reg);
    const QStringList tree = registryListing(reg, "A");
    ASSERT_EQ(tree, QStringList({"A", "  a1=1:6f6e6500", "  a2=4:02000000", "A\\B",
                                 "  b1=1:74776f00", "A\\B\\C", "  c1=3:010002", "A\\D"}));
    // Turns the listing of A into the one expected for a copy named `to`. Value lines start with a
    // blank and stay; on key lines the first character is replaced, which works because the
    // source's name is the single letter A.
    const auto relabelled = [&](const QString& to) {
        QStringList lines = tree;
        for (QString& line : lines)
            if (!line.startsWith(u' ')) line.replace(0, 1, to);
        lines.removeAll(to + "\\D");  // a key without values or subkeys is not copied
        return lines;
    };

    EXPECT_TRUE(reg.COPYSECTION("A", "Copy"));
    EXPECT_EQ(registryListing(reg, "Copy"), relabelled("Copy"));
    EXPECT_EQ(registryListing(reg, "A"), tree);

    // COPYSECTIONS leaves the key's own values behind; another root and an
    // object target work the same.
    ZELREGISTRY other = open("Software\\Elsewhere", kLocalMachine);
    // The target key does not exist yet; copying creates it. D is missing from the result because
    // it has neither values nor subkeys.
    EXPECT_TRUE(reg.COPYSECTIONS("A", other));
    EXPECT_EQ(registryListing(other),
              QStringList({".", "B", "  b1=1:74776f00", "B\\C", "  c1=3:010002"}));
    ZELREGISTRY sameName = open("Software\\A", kLocalMachine);
    EXPECT_TRUE(reg.COPYENTRIES("A", sameName));
    EXPECT_EQ(sameName.GETENTRIES(), QStringList({"a1", "a2"}));

    // Onto itself or into its own subtree: refused, nothing changes.
    const QStringList before = registryListing(reg);
    // Spelled in another case but the same key, so the check for copying onto itself must ignore
    // case too.
    ZELREGISTRY self = open("SOFTWARE\\a");
    // This key does not exist. The refusal has to come from comparing the paths, not from finding
    // the target.
    ZELREGISTRY inside = open("Software\\A\\B\\Deeper");
    EXPECT_FALSE(reg.COPYSECTION("A", "A"));
    EXPECT_FALSE(reg.COPYSECTION("A", self));
    EXPECT_FALSE(reg.COPYSECTIONS("A", "a"));
    EXPECT_FALSE(reg.COPYSECTION("A", inside));
    EXPECT_FALSE(reg.COPYSECTIONS("A", "A\\D"));
    EXPECT_FALSE(reg.MOVESECTION("A", "A\\B\\X"));
    // Its result is not checked here; the listing below shows that nothing moved.
    reg.MOVESECTIONS("A", "A\\B");
    EXPECT_FALSE(reg.COPYENTRY("A", "A", "a1"));
    EXPECT_FALSE(reg.COPYENTRIES("A", self));
    EXPECT_FALSE(reg.COPYSECTION("Missing", "Target"));
    // One comparison covers all the refusals above, including that no key Target was made for the
    // missing source.
    EXPECT_EQ(registryListing(reg), before);

    // Copying a value creates the target key when it is missing; a value that does not exist makes
    // the call fail.
    EXPECT_TRUE(reg.COPYENTRY("A\\B", "Single", "b1"));
    EXPECT_FALSE(reg.COPYENTRY("A\\B", "Single", "nothing"));
    EXPECT_TRUE(reg.MOVEENTRY("Single", "A\\D", "b1"));
    // Moving its last value away leaves the key itself in place.
    EXPECT_EQ(registryListing(reg, "Single"), QStringList{"Single"});
    EXPECT_EQ(reg.GETSTRING("A\\D", "b1"), "two");
    EXPECT_TRUE(reg.MOVEENTRIES("A\\D", "Single"));
    EXPECT_TRUE(reg.GETENTRIES("A\\D").isEmpty());
    EXPECT_TRUE(reg.DELETESECTION("Single"));

    EXPECT_TRUE(reg.MOVESECTION("Copy", "Moved"));
    EXPECT_FALSE(reg.KEYEXIST("Copy"));
    EXPECT_EQ(registryListing(reg, "Moved"), relabelled("Moved"));

    // Moves the subkeys with their subtrees. Moved keeps its own values a1 and a2, and Kids gets
    // none.
    reg.MOVESECTIONS("Moved", "Kids");
    EXPECT_EQ(registryListing(reg, "Moved"),
              QStringList({"Moved", "  a1=1:6f6e6500", "  a2=4:02000000"}));
    EXPECT_EQ(registryListing(reg, "Kids"),
              QStringList({"Kids", "Kids\\B", "  b1=1:74776f00", "Kids\\B\\C", "  c1=3:010002"}));

    EXPECT_TRUE(reg.DELETESECTION("A"));
    EXPECT_TRUE(reg.DELETESECTION("Kids"));
    EXPECT_TRUE(reg.DELETESECTION("Moved"));
    // The "." line is reg's own key, which stays even when its last subkey is gone.
    EXPECT_EQ(registryListing(reg), QStringList{"."});
    EXPECT_TRUE(reg.KEYEXIST());
}

// The export of a key with its subtree, byte for byte.
TEST_F(Registry, ExportWritesRegedit4Text) {
    ZELREGISTRY sample = open("Software\\Sample");
    sample.WRITESTRING("", "", "Text").WRITEINT("", "Size", 16);
    makeEmptyKey(sample, "Data");
    EXPECT_TRUE(sample.EXPORTTOFILE("", "sample.reg"));
    // Lines end in CR LF and an empty line closes each key. The value without a name is written as
    // @, and a number as eight hex digits, so 16 becomes 00000010.
    EXPECT_EQ(bytes("sample.reg"),
              "REGEDIT4\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Sample]\r\n"
              "@=\"Text\"\r\n"
              "\"Size\"=dword:00000010\r\n"
              "\r\n"
              "[HKEY_CURRENT_USER\\Software\\Sample\\Data]\r\n"
              "\r\n");

    ZELREGISTRY odd = open("Odd", kUsers);
    const char qword[] = {1, 2, 3, 4, 5, 6, 7, '\x88'};
    // One value for each way of writing. Text gets a backslash before quotes and backslashes, in
    // names as well; type 3 becomes plain hex, and types without a form of their own carry their
    // number in brackets. The stored bytes are written as they are, terminators included.
    odd.WRITESTRING("", "Path", "C:\\x")
        .WRITESTRING("", "a\"b\\", "say \"hi\"")
        .PUTDATA("", "Empty", nullptr, 0, 3)
        .PUTDATA("", "Big", qword, 8, 11)
        .PUTDATA("", "Bytes", "\x00\xff\x10", 3, 3)
        .PUTDATA("", "Expand", "%P%\0", 4, 2)
        .WRITESTRINGARRAY("", "Multi", {"a", "b"})
        .PUTDATA("", "NoNul", "abc", 3, 1);
    EXPECT_TRUE(odd.EXPORTTOFILE("", "odd.reg"));
    EXPECT_EQ(bytes("odd.reg"),
              "REGEDIT4\r\n\r\n"
              "[HKEY_USERS\\Odd]\r\n"
              "\"Path\"=\"C:\\\\x\"\r\n"
              "\"a\\\"b\\\\\"=\"say \\\"hi\\\"\"\r\n"
              "\"Empty\"=hex:\r\n"
              "\"Big\"=hex(11):01,02,03,04,05,06,07,88\r\n"
              "\"Bytes\"=hex:00,ff,10\r\n"
              "\"Expand\"=hex(2):25,50,25,00\r\n"
              "\"Multi\"=hex(7):61,00,62,00,00\r\n"
              "\"NoNul\"=\"abc\"\r\n"
              "\r\n");

    // A missing key makes no file; an open file gets no header and stays open.
    EXPECT_FALSE(sample.EXPORTTOFILE("Nowhere", "none.reg"));
    EXPECT_FALSE(QFileInfo::exists(path("none.reg")));
    // An export into an open file adds at the file's current position, so two keys can follow each
    // other in one file.
    ZELFILEBIN file(path("two.reg"));
    ASSERT_GE(file.CREATE(), 0);
    EXPECT_TRUE(sample.EXPORTTOFILE("Data", file));
    EXPECT_TRUE(odd.EXPORTTOFILE("", file));
    EXPECT_TRUE(file.ISOPEN());
    file.CLOSE();
    // The header is "REGEDIT4" and two line ends, 8 + 2 + 2 = 12 characters; mid(12) drops it from
    // the earlier export.
    EXPECT_EQ(bytes("two.reg"),
              "[HKEY_CURRENT_USER\\Software\\Sample\\Data]\r\n\r\n" + bytes("odd.reg").mid(12));

    // The whole of a root, and a file that cannot be made.
    ZELREGISTRY root = open("", kUsers);
    EXPECT_TRUE(root.EXPORTTOFILE("", "root.reg"));
    EXPECT_TRUE(
        bytes("root.reg").startsWith("REGEDIT4\r\n\r\n[HKEY_USERS]\r\n\r\n[HKEY_USERS\\Odd]"));
    EXPECT_FALSE(sample.EXPORTTOFILE("", path("no/such/folder/x.reg")));
    // A disk with no room left, by the file's name and through a file open.
    qf::test::NoRoom noRoom(qf::test::NoRoomKind::FullDisk, dir_.path());
    // Where a full disk cannot be set up, only this last part is left out and the checks above
    // still count.
    if (noRoom.unavailable().isEmpty()) {
        // Must exist before start(), as the disk has no room afterwards.
        writeFile("noroom/full.reg", "");
        // In a folder open to all, everyone's to write.
        ASSERT_EQ(::chmod(QFile::encodeName(noRoom.path("full.reg")).constData(), 0666), 0);
        ASSERT_TRUE(noRoom.start());
        EXPECT_FALSE(sample.EXPORTTOFILE("", noRoom.path("full.reg")));
        ZELFILEBIN full(noRoom.path("full.reg"));
        // Opening still succeeds on the full disk, so the failure below comes from writing and
        // must reach the export's result.
        ASSERT_GE(full.OPEN(ZELFILEBIN::kOpenWrite), 0);
        EXPECT_FALSE(sample.EXPORTTOFILE("Data", full));
    }
}

// A key saved to a subtree file and restored, replaced with a backup, and
// the files that are refused.
TEST_F(Registry, SaveRestoreAndReplace) {
    ZELREGISTRY reg = open("Software\\A");
    // The tree goes one level below reg's own key, at Software\A\A.
    makeTree(reg);
    const QStringList tree = registryListing(reg);
    ASSERT_TRUE(reg.SAVEKEY("saved.key"));
    const QByteArray saved = bytes("saved.key");

    reg.WRITESTRING("", "added", "x");
    EXPECT_TRUE(reg.DELETESECTION("A\\B"));
    // Restoring replaces the key's contents and does not merge: the added value disappears and the
    // deleted branch returns.
    EXPECT_TRUE(reg.RESTOREKEY("saved.key"));
    EXPECT_EQ(registryListing(reg), tree);

    // Restored into another key, which keeps its own name.
    ZELREGISTRY other = open("Other", kLocalMachine);
    makeEmptyKey(other, "");
    EXPECT_TRUE(other.RESTOREKEY("saved.key"));
    EXPECT_EQ(registryListing(other), tree);

    ZELREGISTRY fresh = open("Fresh");
    fresh.WRITESTRING("", "only", "value");
    const QStringList freshTree = registryListing(fresh);
    ASSERT_TRUE(fresh.SAVEKEY("fresh.key"));
    // Puts the contents of the first file into the key and saves what was there before to the
    // second, so restoring the backup brings the old tree back.
    EXPECT_TRUE(reg.REPLACEKEY("fresh.key", "backup.key"));
    EXPECT_EQ(registryListing(reg), freshTree);
    EXPECT_TRUE(reg.RESTOREKEY("backup.key"));
    EXPECT_EQ(registryListing(reg), tree);
    // Without a backup name, no temporary file may be left behind; the pattern is that of the
    // names TEMPFILENAME makes.
    const QStringList tempBefore = QDir::temp().entryList({"zel*.tmp"});
    EXPECT_TRUE(reg.REPLACEKEY("fresh.key"));
    EXPECT_EQ(registryListing(reg), freshTree);
    EXPECT_EQ(QDir::temp().entryList({"zel*.tmp"}), tempBefore);
    ASSERT_TRUE(reg.RESTOREKEY("saved.key"));

    // The first file breaks off in the middle, the second is well formed but names another format.
    // Both give the same status.
    writeFile("damaged.key", saved.left(saved.size() / 2));
    writeFile("wrong.key", "{\"format\": \"something else\"}");
    const struct {
        const char* file;
        qint32 status;
    } refused[] = {{"missing.key", kRegNotFound},
                   {"damaged.key", kRegBadDatabase},
                   {"wrong.key", kRegBadDatabase}};
    for (const auto& r : refused) {
        EXPECT_FALSE(reg.RESTOREKEY(r.file)) << r.file;
        EXPECT_EQ(reg.LASTERROR(), r.status) << r.file;
        EXPECT_FALSE(reg.REPLACEKEY(r.file, "b2.key")) << r.file;
        EXPECT_EQ(reg.LASTERROR(), r.status) << r.file;
        EXPECT_EQ(registryListing(reg), tree) << r.file;
    }
    // The source file is checked before the backup is written, so a refused replacement leaves no
    // backup either.
    EXPECT_FALSE(QFileInfo::exists(path("b2.key")));

    ZELREGISTRY ro = open("Software\\A");
    ro.READONLY(true);
    EXPECT_FALSE(ro.REPLACEKEY("fresh.key", "b3.key"));
    EXPECT_EQ(ro.LASTERROR(), kRegAccessDenied);
    EXPECT_EQ(registryListing(reg), tree);

    ZELREGISTRY missing = open("Software\\Missing");
    EXPECT_FALSE(missing.SAVEKEY("saved.key"));
    EXPECT_EQ(missing.LASTERROR(), kRegNotFound);
    EXPECT_EQ(bytes("saved.key"), saved);  // an old file stays when nothing is saved
}

// A key saved over an earlier file on a full disk is refused as a file that
// cannot be written, and the earlier file stays whole with no work file
// beside it; a key file that is a pipe is refused at once, not waited on.
TEST_F(Registry, AKeyFileWithoutRoomOrThatIsAPipeIsRefused) {
    qf::test::NoRoom room(qf::test::NoRoomKind::FullDisk, dir_.path());
    if (!room.unavailable().isEmpty()) GTEST_SKIP() << room.unavailable().toStdString();
    ZELREGISTRY reg = open("Software\\A");
    makeTree(reg);
    ASSERT_TRUE(reg.SAVEKEY("noroom/saved.key"));
    const QByteArray saved = bytes("noroom/saved.key");
    // Written before the disk fills up. The text is cut to 2048 characters, but that still makes
    // the key larger than the one saved before.
    reg.WRITESTRING("A", "a1", QString(8000, 'x'));
    ASSERT_TRUE(room.start());
    EXPECT_FALSE(reg.SAVEKEY("noroom/saved.key"));
    EXPECT_EQ(reg.LASTERROR(), kRegCantWrite);
    EXPECT_EQ(bytes("noroom/saved.key"), saved);
    // Lists the folder that has no room: a leftover work file would appear beside saved.key.
    EXPECT_EQ(room.names(), QStringList{"saved.key"});

    // No process writes to this pipe, so an ordinary blocking open for reading would hang the
    // test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.key")).constData(), 0644), 0);
    EXPECT_FALSE(reg.RESTOREKEY("pipe.key"));
    EXPECT_EQ(reg.LASTERROR(), kRegAccessDenied);
}

// The figures describe one key: its direct subkeys, its values and the longest of each, plus the
// time of the last write.
TEST_F(Registry, KeyInformation) {
    ZELREGISTRY reg = open("Software\\Info");
    // Taken before and after the call, so the test also holds when midnight falls in between.
    const QDate before = QDate::currentDate();
    reg.WRITESTRING("", "longest name", "12345").WRITEINT("", "n", 1);
    makeEmptyKey(reg, "Sub");
    makeEmptyKey(reg, "Subkey7");
    const std::unique_ptr<ZELREGKEYINFO> info = reg.KEYINFO();
    const QDate after = QDate::currentDate();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->SUBKEYS(), 2);
    EXPECT_EQ(info->MAXSUBKEYLEN(), 7);
    EXPECT_EQ(info->VALUES(), 2);
    // "longest name" has 12 characters. The largest value is the text "12345" with its terminator,
    // 6 bytes against 4 for the number.
    EXPECT_EQ(info->MAXVALUENAMELEN(), 12);
    EXPECT_EQ(info->MAXVALUELEN(), 6);
    EXPECT_GE(info->LASTWRITEDATE(), before);
    EXPECT_LE(info->LASTWRITEDATE(), after);
    EXPECT_EQ(info->LASTWRITETIME().size(), 8);

    const std::unique_ptr<ZELREGKEYINFO> empty = open("Software\\Info\\Sub").KEYINFO();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->VALUES(), 0);
    EXPECT_EQ(empty->MAXVALUENAMELEN(), 0);
    EXPECT_EQ(empty->MAXVALUELEN(), 0);
    ZELREGISTRY missing = open("Software\\None");
    // A missing key gives a null pointer, so callers must test the result before using it.
    EXPECT_FALSE(missing.KEYINFO());
    EXPECT_EQ(missing.LASTERROR(), kRegNotFound);
}

// The store's file: another process reads it as this one does and leaves it
// as it was; a damaged file is refused and never overwritten.
TEST_F(Registry, StoreFileAcrossProcessesAndDamage) {
    ZELREGISTRY reg = open("Software\\Shared");
    makeTree(reg);
    // A name and a text beyond ASCII, to check that both survive the file and the other process.
    reg.WRITESTRING("",
                    QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                      "e"),
                    "caf\xc3\xa9");
    // Each root has a file of its own, named after the root in lower case.
    const QString file = store() + "/hkey_current_user.json";
    ASSERT_TRUE(QFileInfo::exists(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray stored = f.readAll();
    f.close();

    QProcess child;
    // The child gets the root as a decimal number and the path in another case, which must still
    // find the same key. Exit code 0 means that the key exists there.
    child.start(QStringLiteral(QF_REGDUMP),
                {store(), QString::number(kCurrentUser), "software\\SHARED"});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(child.readAllStandardOutput()), registryListing(reg).join(u'\n'));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), stored);
    f.close();

    // Without its last five bytes the file is incomplete. The object opened earlier must notice
    // this, so it cannot go on answering from what it read before.
    const QByteArray damaged = stored.left(stored.size() - 5);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(damaged);
    f.close();
    EXPECT_FALSE(reg.KEYEXIST());
    EXPECT_EQ(reg.LASTERROR(), kRegBadDatabase);
    reg.WRITESTRING("", "new", "value");
    EXPECT_EQ(reg.LASTERROR(), kRegBadDatabase);
    // A read falls back to the default as for a missing value, but the default must not be stored,
    // or the damaged file would be overwritten.
    EXPECT_EQ(reg.GETSTRING("", "a1", "default"), "default");
    EXPECT_FALSE(reg.DELETESECTION("A"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), damaged);
    f.close();
    // Other roots are files of their own.
    EXPECT_TRUE(open("Software", kLocalMachine).WRITESTRING("", "v", "w").LASTERROR() == 0);
}

// The name is returned through the first argument and the empty file is created at once, which
// keeps the second call from giving the same name.
TEST_F(Registry, TemporaryFileNames) {
    QString name = "unchanged";
    ASSERT_TRUE(TEMPFILENAME(name, "ZelPrefix", dir_.path()));
    const QFileInfo made(name);
    EXPECT_EQ(made.dir(), QDir(dir_.path()));
    // The prefix is cut to three letters and put in lower case, so "ZelPrefix" gives zel, followed
    // by four hex digits.
    EXPECT_TRUE(made.fileName().contains(QRegularExpression("^zel[0-9a-f]{4}\\.tmp$")))
        << made.fileName().toStdString();
    EXPECT_EQ(made.size(), 0);
    QString second;
    ASSERT_TRUE(TEMPFILENAME(second, "Zel", dir_.path()));
    EXPECT_NE(second, name);

    QString refused = "unchanged";
    EXPECT_FALSE(TEMPFILENAME(refused, "Zel", path("missing")));
    EXPECT_FALSE(TEMPFILENAME(refused, "Zel", QString(260, u'd')));
    // A failed call leaves the caller's string as it was.
    EXPECT_EQ(refused, "unchanged");
}
