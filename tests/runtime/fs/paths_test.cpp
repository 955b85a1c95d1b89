/*
 * Turns names given in any case, with either slash or as old Windows paths, into one path under
 * the start folder, and checks that writing through such a path leaves one whole file. The tests
 * put files there with writeFile and compare with path(), so expected names carry the case found
 * on disk.
 */
#include "runtime/fs/paths.h"

#include <QDir>
#include <QFile>

#include "harness/startfolderfixture.h"
#include "runtime/fs/atomicfile.h"
#include "runtime/fs/startfolder.h"

using namespace qf::rt;

class Paths : public qf::test::StartFolderTest {};

TEST_F(Paths, StartFolderIsWorkingDirectoryWithSeparator) {
    EXPECT_TRUE(startFolder().endsWith(QLatin1Char('/')));
    // Canonical forms drop the trailing slash and follow links, so two spellings of one folder
    // still compare equal.
    EXPECT_EQ(QDir(startFolder()).canonicalPath(), QDir::current().canonicalPath());
}

TEST_F(Paths, NamesMatchWithoutRegardToCase) {
    writeFile("Formats.dbf", "x");
    writeFile("assets/Rose.BMP", "y");
    for (const char* name : {"formats.dbf", "FORMATS.DBF", "Formats.dbf"})
        EXPECT_EQ(resolvePath(name), path("Formats.dbf")) << name;
    // A backslash is an ordinary character in a Linux file name, so it must become a separator
    // before folder and file are each matched.
    EXPECT_EQ(resolvePath("ASSETS\\rose.bmp"), path("assets/Rose.BMP"));
    EXPECT_TRUE(pathExists("Assets/ROSE.bmp"));
    EXPECT_FALSE(pathExists("assets/lily.bmp"));
}

TEST_F(Paths, NewNamesAreLowerCaseAndNeverDuplicate) {
    EXPECT_EQ(resolvePath("LAYOUT.DBF"), path("layout.dbf"));
    writeFile("Yahrzeit.txt", "1");
    // An existing file in another case is reused, so no second name appears.
    const QString target = resolvePath("YAHRZEIT.TXT");
    EXPECT_EQ(target, path("Yahrzeit.txt"));
    ASSERT_TRUE(atomicWrite(target, "2"));
    // Had the write gone to yahrzeit.txt, a case-sensitive disk would list two names here.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"Yahrzeit.txt"});
    QFile f(path("Yahrzeit.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "2");
}

TEST_F(Paths, StoredWindowsPaths) {
    // A path with a drive keeps just its last part, under assets; a relative one keeps its
    // folders. Outer spaces go, letter case stays.
    struct Case {
        const char* stored;
        const char* mapped;
    } cases[] = {
        {"C:\\Cards\\Images\\x.bmp", "assets/x.bmp"},
        {"d:/pics/Lily.jpg", "assets/Lily.jpg"},
        {"assets\\x.bmp", "assets/x.bmp"},
        {"qhfiles\\QHBackup.rtf", "qhfiles/QHBackup.rtf"},
        {"  layout.dbf ", "layout.dbf"},
    };
    for (const auto& c : cases) EXPECT_EQ(fromWindowsPath(c.stored), c.mapped) << c.stored;
    writeFile("QHFILES/qhbackup.RTF", "{\\rtf1}");
    EXPECT_EQ(resolvePath("qhfiles\\QHBackup.rtf"), path("QHFILES/qhbackup.RTF"));
}

TEST_F(Paths, AtomicReplaceSwapsWholeFile) {
    writeFile("sysset.dbf", "old");
    writeFile("sysset.tmp", "new contents");
    QString error;
    ASSERT_TRUE(atomicReplace(path("sysset.tmp"), path("sysset.dbf"), &error))
        << error.toStdString();
    // The source's name must be gone: the file is moved into place, not copied.
    EXPECT_FALSE(QFile::exists(path("sysset.tmp")));
    QFile f(path("sysset.dbf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "new contents");
    EXPECT_FALSE(atomicReplace(path("missing.tmp"), path("sysset.dbf"), &error));
    EXPECT_FALSE(error.isEmpty());
}
