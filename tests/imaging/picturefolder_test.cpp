#include "imaging/picturefolder.h"

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <csignal>
#include <functional>

#include "foldersnapshot.h"
#include "harness/noroom.h"
#include "harness/othermember.h"
#include "harness/startfolderfixture.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/fs/startfolder.h"
#include "runtime/image/dibimage.h"
#include "runtime/image/picturecache.h"

using qf::PictureType;

namespace {

class PictureFolderTest : public qf::test::StartFolderTest {
protected:
    QByteArray read(const QString& name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // A BMP of 4 x 2 pixels of `colour`.
    static QByteArray bmpOf(QRgb colour) {
        QImage image(4, 2, QImage::Format_RGB32);
        image.fill(colour);
        return qf::rt::DibImage(image, 24).encoded(qf::rt::ImageFormat::Bmp);
    }
    // The colour a picture read shows; 0 for none.
    static QRgb colourOf(const QImage& image) { return image.isNull() ? 0 : image.pixel(0, 0); }
};

TEST_F(PictureFolderTest, ListsTheChosenTypesSortedWithoutRegardToCase) {
    EXPECT_TRUE(qf::listPictures({PictureType::Bmp}).isEmpty());  // no folder yet
    for (const char* name : {"assets/b.JPG", "assets/A.bmp", "assets/c.pcx", "assets/d.TIF",
                             "assets/e.tiff", "assets/notes.txt", "assets/a2.Bmp"})
        writeFile(name, "x");
    QDir().mkpath(path("assets/folder.bmp"));
    EXPECT_EQ(
        qf::listPictures({PictureType::Bmp, PictureType::Jpg, PictureType::Pcx, PictureType::Tif}),
        (QStringList{"A.bmp", "a2.Bmp", "b.JPG", "c.pcx", "d.TIF"}));
    EXPECT_EQ(qf::listPictures({PictureType::Tif, PictureType::Jpg}),
              (QStringList{"b.JPG", "d.TIF"}));
    EXPECT_TRUE(qf::listPictures({}).isEmpty());
}

TEST_F(PictureFolderTest, RenameRefusesUnsafeEmptyAndTakenNames) {
    writeFile("assets/one.bmp", "1");
    writeFile("assets/Two.bmp", "2");
    writeFile("outside.bmp", "o");
    const char* refused[] = {"",         "   ",       ".",         "..",
                             "../x.bmp", "..\\x.bmp", "sub/x.bmp", "/tmp/x.bmp",
                             "two.bmp",  "TWO.BMP",   "Two.bmp"};
    for (const char* name : refused) {
        QString error;
        EXPECT_FALSE(qf::renamePicture("one.bmp", name, &error)) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
    }
    EXPECT_EQ(read("assets/one.bmp"), "1");
    EXPECT_EQ(read("assets/Two.bmp"), "2");
    EXPECT_EQ(read("outside.bmp"), "o");
    EXPECT_FALSE(QFile::exists(path("x.bmp")));

    EXPECT_FALSE(qf::renamePicture("missing.bmp", "new.bmp"));
    EXPECT_TRUE(qf::renamePicture("ONE.BMP", "  first.jpg  "));
    EXPECT_EQ(read("assets/first.jpg"), "1");
    // A change of letter case only is the same file's rename.
    EXPECT_TRUE(qf::renamePicture("first.jpg", "First.jpg"));
    EXPECT_EQ(read("assets/First.jpg"), "1");
}

// A file put at the new name between the Rename's look at it and the rename
// itself (the step "picture rename judged") is not replaced: the Rename is
// refused as a name taken, and both pictures are kept.
TEST_F(PictureFolderTest, ARenameMeetsANameTakenAfterItsLook) {
    writeFile("assets/one.bmp", "1");
    qf::rt::setStepHook([&](const QString& step, const QString& at) {
        if (step == "picture rename judged" && at == path("assets/new.bmp"))
            writeFile("assets/new.bmp", "another workstation's");
    });
    QString error;
    EXPECT_FALSE(qf::renamePicture("one.bmp", "new.bmp", &error));
    qf::rt::setStepHook({});
    EXPECT_EQ(error.toStdString(), "A file named new.bmp exists already.");
    EXPECT_EQ(read("assets/one.bmp"), "1");
    EXPECT_EQ(read("assets/new.bmp"), "another workstation's");
}

TEST_F(PictureFolderTest, DeleteReportsWhatStays) {
    writeFile("assets/gone.bmp", "g");
    EXPECT_TRUE(qf::deletePicture("GONE.bmp"));
    EXPECT_FALSE(QFile::exists(path("assets/gone.bmp")));
    QString error;
    EXPECT_FALSE(qf::deletePicture("gone.bmp", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(PictureFolderTest, ScannedPicturesAreBmpFilesInThePictureFolder) {
    const struct {
        const char* chosen;
        const char* saved;
    } cases[] = {
        {"scan", "scan.bmp"},
        {"scan.BMP", "scan.bmp"},
        {"scan.jpg", "scan.bmp"},
        {"/home/someone/Pictures/family.tif", "family.bmp"},
        {"  mother 1950.jpeg ", "mother 1950.bmp"},
        {"notes.v2", "notes.v2.bmp"},
        {"*.BMP", ""},
        {".bmp", ""},
        {"/tmp/", ""},
        // Backslashes separate folders as in every stored picture name.
        {"..\\..\\victim.bmp", "victim.bmp"},
        {"a\\..\\..\\b.jpg", "b.bmp"},
        {"C:\\Scans\\x", "x.bmp"},
        {"..", ""},
        {"..\\", ""},
        {"x.bmp\\", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(qf::scannedPictureName(c.chosen), c.saved) << c.chosen;
}

TEST_F(PictureFolderTest, PictureNamesNeverReachOutsideThePictureFolder) {
    // The start folder one level down, so that "..\..\" still lands in the
    // test's own folder; an absolute name points there too.
    writeFile("start/assets/keep.bmp", "k");
    writeFile("start/assets/x\\..\\..\\logo.bmp", "listed");  // one file name on Linux
    writeFile("start/x.bmp", "x");
    writeFile("start/logo.bmp", "l");
    writeFile("b.bmp", "b");
    writeFile("other/abs.bmp", "a");
    QDir().mkpath(path("start/assets/sub"));
    ASSERT_TRUE(qf::rt::setStartFolder(path("start")));
    const auto before = qf::test::folderSnapshot(dir_.path());

    const QStringList hostile = {"..\\x.bmp",
                                 "a\\..\\..\\b.bmp",
                                 "x\\..\\..\\logo.bmp",
                                 "..",
                                 "..\\",
                                 "keep.bmp\\",
                                 "sub\\keep.bmp",
                                 "C:\\x.bmp",
                                 "../x.bmp",
                                 ".",
                                 "  ",
                                 path("other/abs.bmp"),
                                 QStringLiteral("keep.bmp") + QChar(0) + "x"};
    for (const QString& name : hostile) {
        const std::string n = name.toStdString();
        QString error;
        EXPECT_TRUE(qf::picturePath(name, &error).isEmpty()) << n;
        EXPECT_FALSE(error.isEmpty()) << n;
        for (bool replace : {false, true}) {
            bool exists = true;
            error.clear();
            EXPECT_FALSE(qf::writePicture(name, "evil", replace, &exists, &error)) << n;
            EXPECT_FALSE(exists) << n;
            EXPECT_FALSE(error.isEmpty()) << n;
        }
        error.clear();
        EXPECT_FALSE(qf::renamePicture("keep.bmp", name, &error)) << n;
        EXPECT_FALSE(error.isEmpty()) << n;
        EXPECT_FALSE(qf::renamePicture(name, "moved.bmp")) << n;
        error.clear();
        EXPECT_FALSE(qf::deletePicture(name, &error)) << n;
        EXPECT_FALSE(error.isEmpty()) << n;
    }
    EXPECT_TRUE(qf::picturePath("/etc/passwd").isEmpty());
    EXPECT_EQ(qf::test::folderSnapshot(dir_.path()), before);

    // Bare names are the folder's, in the letter case found on disk.
    EXPECT_EQ(qf::picturePath("KEEP.BMP"), path("start/assets/keep.bmp"));
    EXPECT_EQ(qf::picturePath(" New.bmp "), path("start/assets/new.bmp"));
}

// A link in the picture folder is followed only to a file of the folder,
// by real paths: the folder itself may be a link. A link elsewhere is
// refused as a name with a folder is, and what it points at stays as it is.
TEST_F(PictureFolderTest, LinksReachOnlyFilesOfThePictureFolder) {
    writeFile("share/pictures/keep.bmp", "k");
    writeFile("share/pictures/sub/deep.bmp", "d");
    writeFile("secret.bmp", "s");
    QDir().mkpath(path("start"));
    ASSERT_TRUE(QFile::link(path("share/pictures"), path("start/assets")));
    ASSERT_TRUE(qf::rt::setStartFolder(path("start")));
    const QString assets = path("share/pictures/");
    ASSERT_TRUE(QFile::link(path("secret.bmp"), assets + "out.bmp"));
    ASSERT_TRUE(QFile::link(assets + "sub/deep.bmp", assets + "deep.bmp"));
    ASSERT_TRUE(QFile::link(path("nowhere.bmp"), assets + "dangling.bmp"));
    ASSERT_TRUE(QFile::link(assets + "keep.bmp", assets + "alias.bmp"));
    ASSERT_TRUE(QFile::link("keep.bmp", assets + "relative.bmp"));
    const auto before = qf::test::folderSnapshot(dir_.path());

    const struct {
        const char* name;
        bool taken;
    } cases[] = {
        {"out.bmp", false},  {"OUT.BMP", false},     {"deep.bmp", false}, {"dangling.bmp", false},
        {"alias.bmp", true}, {"relative.bmp", true}, {"keep.bmp", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const QString found = qf::picturePath(c.name, &error);
        EXPECT_EQ(!found.isEmpty(), c.taken);
        if (c.taken) continue;
        EXPECT_TRUE(error.contains(QLatin1String(c.name))) << error.toStdString();
        EXPECT_TRUE(error.contains("outside the picture folder")) << error.toStdString();
        bool exists = false;
        // A save is told by the link's path, with what frees a save.
        EXPECT_FALSE(qf::writePicture(c.name, "evil", true, &exists, &error));
        if (!QString(c.name).startsWith("OUT")) {
            EXPECT_EQ(error.toStdString(),
                      ("Cannot write " + QDir::cleanPath(path("start/assets")) + "/" + c.name +
                       ": it is a link to a file outside the picture folder, and a picture is "
                       "written only into that folder.\nSave the picture under another name, or "
                       "remove the link " +
                       QDir::cleanPath(path("start/assets")) + "/" + c.name + ", then try again.")
                          .toStdString());
        }
        EXPECT_FALSE(qf::deletePicture(c.name, &error));
        EXPECT_FALSE(qf::renamePicture(c.name, "moved.bmp", &error));
    }
    EXPECT_EQ(qf::test::folderSnapshot(dir_.path()), before);
    EXPECT_EQ(read("secret.bmp"), "s");
}

// Another member renames the start folder's "assets" away (the start folder
// lets its group write) and puts its own link there to the clerk's private
// photos: the walk refuses that link, so the clerk's picture folder shows
// none of them, and Delete, Rename and the write of a picture each refuse
// with what frees it, every file outside as it was.
TEST_F(PictureFolderTest, AnotherMembersLinkInPlaceOfThePictureFolderIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: becoming another user";
    constexpr uid_t kClerk = 65534, kMember = 4322;
    constexpr gid_t kGroup = 100;
    const qf::test::RootAgainAtEnd rootAgain(dir_.path().toStdString());
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
    writeFile("start/assets.old/keep.bmp", "the clerk's picture");
    writeFile("private/photo.bmp", "a private photo");
    writeFile("private/other.jpg", "another private photo");
    for (const char* name : {"start", "start/assets.old", "start/assets.old/keep.bmp", "private",
                             "private/photo.bmp", "private/other.jpg"})
        ASSERT_EQ(::chown(QFile::encodeName(path(name)).constData(), kClerk, kGroup), 0) << name;
    ASSERT_EQ(::chmod(QFile::encodeName(path("start")).constData(), 0775), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path("private")).constData(), 0700), 0);
    const QByteArray assets = QFile::encodeName(path("start/assets"));
    ASSERT_EQ(::symlink("../private", assets.constData()), 0);
    ASSERT_EQ(::lchown(assets.constData(), kMember, kGroup), 0);
    ASSERT_TRUE(qf::rt::setStartFolder(path("start")));
    const auto before = qf::test::folderSnapshot(dir_.path());

    EXPECT_EQ(
        qf::test::asOtherMember(
            kGroup,
            [&] {
                bool good = true;
                const auto expect = [&](bool ok, const char* what, const QString& error) {
                    // Why, then on a line of its own what frees it, ending
                    // with a full stop.
                    const bool told = error.contains(path("start/assets")) &&
                                      error.contains('\n') && error.endsWith('.');
                    if (ok || !told) std::fprintf(stderr, "%s: %s\n", what, qPrintable(error));
                    good = good && !ok && told;
                };
                if (!qf::listPictures({PictureType::Bmp, PictureType::Jpg}).isEmpty()) {
                    std::fprintf(stderr, "the private photos are listed\n");
                    good = false;
                }
                QString error;
                expect(!qf::picturePath("photo.bmp", &error).isEmpty(), "read", error);
                // The picture folder is a name on the way to the picture.
                const QString read =
                    "Cannot read " + path("start/assets/photo.bmp") + ": it leads to " +
                    path("start/assets") +
                    ", which is a link to ../private that the user number 4322, whom this "
                    "computer does not know, or any member of the group users could have put "
                    "in its folder " +
                    path("start") +
                    ", and not every member of the group users may read the folder " +
                    path("private") + ".\nYou own the folder " + path("start") +
                    ": remove the link " + path("start/assets") +
                    "; if it should be there, make it lead to a folder that every member who "
                    "may write in " +
                    path("start") + " may read too, then try again.";
                if (error != read) {
                    std::fprintf(stderr, "%s\n", qPrintable(error));
                    good = false;
                }
                error.clear();
                expect(qf::deletePicture("photo.bmp", &error), "delete", error);
                error.clear();
                expect(qf::renamePicture("photo.bmp", "moved.bmp", &error), "rename", error);
                for (const bool replace : {false, true}) {
                    error.clear();
                    bool exists = false;
                    expect(qf::writePicture("photo.bmp", "the member's", replace, &exists, &error),
                           "write", error);
                    good = good && !exists;
                }
                return good;
            }),
        0);
    EXPECT_EQ(qf::test::folderSnapshot(dir_.path()), before);
}

// The picture folder as a link, whoever made it, in a start folder its
// group may write in, to a share of pictures the group may read and not
// write: the pictures are listed and read, and Delete, Rename and the write
// of a picture are refused, naming the link and what frees it; the share
// stays byte for byte.
TEST_F(PictureFolderTest, ASharedPictureFolderTheGroupMayOnlyReadIsShownNeverChanged) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: becoming another user";
    constexpr uid_t kClerk = 65534;
    constexpr gid_t kGroup = 100;
    const qf::test::RootAgainAtEnd rootAgain(dir_.path().toStdString());
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
    writeFile("pictures/photo.bmp", bmpOf(qRgb(0, 0, 200)));
    ASSERT_TRUE(QDir().mkpath(path("start")));
    ASSERT_EQ(::chown(QFile::encodeName(path("start")).constData(), kClerk, kGroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path("start")).constData(), 02775), 0);
    const QByteArray assets = QFile::encodeName(path("start/assets"));
    ASSERT_EQ(::symlink("../pictures", assets.constData()), 0);
    ASSERT_TRUE(qf::rt::setStartFolder(path("start")));
    const auto before = qf::test::folderSnapshot(dir_.path());
    for (const uid_t maker : {uid_t(0), kClerk, uid_t(4322)}) {
        SCOPED_TRACE(maker);
        // The link's own maker counts too, where it is neither root nor the
        // clerk.
        const QString refused =
            "it leads to " + path("start/assets") + ", which is a link to ../pictures that " +
            (maker == 4322 ? "the user number 4322, whom this computer does not know, or " : "") +
            "any member of the group users could have put in its folder " + path("start") +
            ", and not every member of the group users may make files in the folder " +
            path("pictures");
        ASSERT_EQ(::lchown(assets.constData(), maker, kGroup), 0);
        EXPECT_EQ(
            qf::test::asOtherMember(
                kGroup,
                [&] {
                    bool good =
                        qf::listPictures({PictureType::Bmp}) == QStringList{"photo.bmp"} &&
                        colourOf(
                            qf::rt::DibImage::fromFile(qf::openPicture("photo.bmp")).image()) ==
                            qRgb(0, 0, 200);
                    const auto expect = [&](bool ok, const char* what, const QString& error) {
                        const bool told = error.contains(refused) && error.contains('\n');
                        if (ok || !told) std::fprintf(stderr, "%s: %s\n", what, qPrintable(error));
                        good = good && !ok && told;
                    };
                    QString error;
                    expect(qf::deletePicture("photo.bmp", &error), "delete", error);
                    error.clear();
                    expect(qf::renamePicture("photo.bmp", "moved.bmp", &error), "rename", error);
                    error.clear();
                    bool exists = false;
                    expect(qf::writePicture("new.bmp", "scanned", false, &exists, &error), "write",
                           error);
                    return good;
                }),
            0);
    }
    EXPECT_EQ(qf::test::folderSnapshot(dir_.path()), before);
}

// A Rename onto a new name that another process makes and removes, over and
// over, as a link to a file outside the picture folder: each rename either
// is refused or takes the name in the folder, and never replaces the link
// nor copies the picture through it.
TEST_F(PictureFolderTest, ARenameOntoANameToggledAsALinkNeverLeavesTheFolder) {
    writeFile("assets/photo.bmp", "the clerk's photo");
    QDir().mkpath(path("outside"));
    const QByteArray toggled = QFile::encodeName(path("assets/new.bmp"));
    const QByteArray outside = QFile::encodeName(path("outside/moved.bmp"));
    const auto dangling = [&] {
        struct stat st {};
        return ::lstat(toggled.constData(), &st) == 0 && S_ISLNK(st.st_mode);
    };
    // Still there as a link to nothing: refused, the link left as it was.
    ASSERT_EQ(::symlink(outside.constData(), toggled.constData()), 0);
    QString error;
    EXPECT_FALSE(qf::renamePicture("photo.bmp", "NEW.BMP", &error));
    EXPECT_EQ(error.toStdString(), "A file named NEW.BMP exists already.");
    EXPECT_TRUE(dangling());
    ASSERT_EQ(::unlink(toggled.constData()), 0);

    const pid_t toggler = ::fork();
    ASSERT_GE(toggler, 0);
    if (toggler == 0) {
        // The link is removed only where this process made it: while it
        // holds the name, nothing else can have it.
        for (;;)
            if (::symlink(outside.constData(), toggled.constData()) == 0)
                ::unlink(toggled.constData());
    }
    QString at = "photo.bmp";
    int moved = 0;
    for (int round = 0; round < 2000; ++round) {
        const QString to = at == "photo.bmp" ? "new.bmp" : "photo.bmp";
        if (qf::renamePicture(at, to)) {
            at = to;
            ++moved;
        }
    }
    ::kill(toggler, SIGKILL);
    ::waitpid(toggler, nullptr, 0);
    if (dangling()) ::unlink(toggled.constData());
    EXPECT_GT(moved, 0);
    EXPECT_EQ(read("assets/" + at), "the clerk's photo");
    EXPECT_FALSE(QFile::exists(path("outside/moved.bmp")));
    EXPECT_EQ(QDir(path("assets")).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{at});
}

// A picture is read through the one open that judged its name: a file
// opened before a new version took its name reads as it was opened, and the
// next open reads the new version anew. A pipe under a picture's name, there
// before the judgement or put there after it, is refused at once, without
// waiting for a writer, saying what it is.
TEST_F(PictureFolderTest, APictureIsReadThroughTheOneOpenThatJudgedIt) {
    const QRgb kOld = qRgb(200, 0, 0), kNew = qRgb(0, 160, 0);
    writeFile("assets/photo.bmp", bmpOf(kOld));
    qf::rt::PictureCache cache(16 << 20);
    const qf::rt::PictureFile before = qf::openPicture("PHOTO.BMP");
    ASSERT_TRUE(before.isOpen()) << before.refusal().toStdString();
    EXPECT_EQ(before.path(), path("assets/photo.bmp"));
    const QImage first = cache.picture(before, 0);
    EXPECT_EQ(colourOf(first), kOld);
    bool exists = false;
    QString error;
    ASSERT_TRUE(qf::writePicture("photo.bmp", bmpOf(kNew), true, &exists, &error))
        << error.toStdString();
    EXPECT_EQ(colourOf(qf::rt::DibImage::fromFile(before).image()), kOld);
    const QImage replaced = cache.picture(qf::openPicture("photo.bmp"), 0);
    EXPECT_EQ(colourOf(replaced), kNew);
    EXPECT_NE(replaced.cacheKey(), first.cacheKey());
    EXPECT_EQ(cache.decodes(), 2);

    const std::string pipe =
        "The file is no ordinary file but a pipe, which the program does not read.";
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("assets/pipe.bmp")).constData(), 0600), 0);
    bool met = false;
    qf::rt::setStepHook([&](const QString& step, const QString& at) {
        if (met || step != "picture judged" || at != path("assets/photo.bmp")) return;
        met = true;
        const QByteArray name = QFile::encodeName(at);
        ASSERT_EQ(::unlink(name.constData()), 0);
        ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
    });
    for (const char* name : {"pipe.bmp", "photo.bmp"}) {
        SCOPED_TRACE(name);
        const qf::rt::PictureFile file = qf::openPicture(name);
        EXPECT_FALSE(file.isOpen());
        EXPECT_FALSE(file.nameRefused());
        EXPECT_EQ(file.refusal().toStdString(), pipe);
        QString why;
        EXPECT_TRUE(cache.picture(file, 0, {}, &why).isNull());
        EXPECT_EQ(why.toStdString(), pipe);
    }
    qf::rt::setStepHook({});
    EXPECT_TRUE(met);
}

// Another member swaps the name of the clerk's picture, or the picture
// folder on its way, for its link to the clerk's private photo: between the
// judgement of the name and the open of its file, or once it is open. The
// private photo is never read. A name swapped before the open is judged
// again as the link it is now, refused in the words that refuse such a
// link; what is swapped after is never read through: the file opened, in
// the picture folder held, reads as it was.
TEST_F(PictureFolderTest, APictureSwappedForAMembersLinkIsNeverReadThroughIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: becoming other users";
    constexpr uid_t kClerk = 65534, kMember = 4322;
    constexpr gid_t kGroup = 100;
    const QRgb kClerks = qRgb(200, 0, 0), kPrivate = qRgb(0, 0, 200);
    const QByteArray top = QFile::encodeName(dir_.path());
    ASSERT_EQ(::chmod(top.constData(), 0755), 0);
    const qf::test::RootAgainAtEnd rootAgain(top.toStdString());
    const QByteArray assets = QFile::encodeName(path("start/assets"));
    const QByteArray photo = assets + "/photo.bmp";
    const QByteArray secret = QFile::encodeName(path("private/photo.bmp"));
    // What the member does, as the member.
    const auto asMember = [&](const std::function<void()>& act) {
        ::setfsuid(kMember);
        act();
        ::setfsuid(kClerk);
    };
    const std::function<void()> swapName = [&] {
        ASSERT_EQ(::rename(photo.constData(), (assets + "/photo.old").constData()), 0);
        ASSERT_EQ(::symlink(secret.constData(), photo.constData()), 0);
    };
    const std::function<void()> swapFolder = [&] {
        ASSERT_EQ(::rename(assets.constData(), (assets + ".old").constData()), 0);
        ASSERT_EQ(::symlink("../private", assets.constData()), 0);
    };
    const struct {
        const char* what;
        bool folder;      // the picture folder swapped, else the picture's name
        bool beforeOpen;  // between the judgement and the open, else once open
        bool read;        // the clerk's picture read, else refused
    } cases[] = {
        {"the name, between its judgement and its open", false, true, false},
        {"the name, once open", false, false, true},
        {"the picture folder, between the judgement and the open", true, true, true},
        {"the picture folder, once open", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::setfsuid(0);
        ::setfsgid(0);
        QDir(path("start")).removeRecursively();
        QDir(path("private")).removeRecursively();
        writeFile("start/assets/photo.bmp", bmpOf(kClerks));
        writeFile("private/photo.bmp", bmpOf(kPrivate));
        for (const char* name :
             {"start", "start/assets", "start/assets/photo.bmp", "private", "private/photo.bmp"})
            ASSERT_EQ(::chown(QFile::encodeName(path(name)).constData(), kClerk, kGroup), 0);
        // The start folder and the picture folder let the group write; the
        // private photos are the clerk's alone.
        for (const char* name : {"start", "start/assets"})
            ASSERT_EQ(::chmod(QFile::encodeName(path(name)).constData(), 0775), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path("private")).constData(), 0700), 0);
        ASSERT_TRUE(qf::rt::setStartFolder(path("start")));
        ::setfsgid(kGroup);
        ::setfsuid(kClerk);

        bool met = false;
        qf::rt::setStepHook([&](const QString& step, const QString&) {
            if (met || step != "picture judged" || !c.beforeOpen) return;
            met = true;
            asMember(c.folder ? swapFolder : swapName);
        });
        const qf::rt::PictureFile file = qf::openPicture("photo.bmp");
        qf::rt::setStepHook({});
        EXPECT_EQ(met, c.beforeOpen);
        if (!c.beforeOpen) asMember(c.folder ? swapFolder : swapName);
        qf::rt::PictureCache cache(16 << 20);
        QString why;
        const QImage cached = cache.picture(file, 0, {}, &why);
        const QImage direct = qf::rt::DibImage::fromFile(file).image();
        EXPECT_EQ(colourOf(cached), c.read ? kClerks : 0);
        EXPECT_EQ(colourOf(direct), c.read ? kClerks : 0);
        if (!c.read) {
            EXPECT_EQ(why.toStdString(),
                      "\"photo.bmp\" is a link to a file outside the picture folder; copy the "
                      "picture into the folder instead.");
        }
        // Opened again: the member's link at the name is refused, the
        // member's folder never entered.
        const QImage again = cache.picture(qf::openPicture("photo.bmp"), 0, {}, &why);
        EXPECT_EQ(colourOf(again), c.folder ? kClerks : 0) << why.toStdString();
    }
    ::setfsuid(0);
    ::setfsgid(0);
    EXPECT_EQ(read("private/photo.bmp"), bmpOf(kPrivate));
}

// Messages name a stored name whole: control characters, a NUL byte among
// them, are written out.
TEST(PictureNames, ShownWholeWithControlCharactersWrittenOut) {
    const struct {
        QString name;
        QString shown;
    } cases[] = {
        {"photo.bmp", "photo.bmp"},
        {QStringLiteral("photo.bmp") + QChar(0) + "x.jpg", "photo.bmp\\x00x.jpg"},
        {"tab\tand\nline.bmp", "tab\\x09and\\x0aline.bmp"},
        {QString::fromUtf8("Gr\xc3\xbc\xc3\x9f.bmp"), QString::fromUtf8("Gr\xc3\xbc\xc3\x9f.bmp")},
    };
    for (const auto& c : cases) EXPECT_EQ(qf::shownPictureName(c.name), c.shown);
    QString error;
    EXPECT_TRUE(qf::picturePath(QStringLiteral("a.bmp") + QChar(0) + "b", &error).isEmpty());
    EXPECT_TRUE(error.contains("\"a.bmp\\x00b\"")) << error.toStdString();
}

TEST_F(PictureFolderTest, NewPictureNeverOverwritesAndAFailedWriteLeavesNothing) {
    bool exists = false;
    QString error;
    ASSERT_TRUE(qf::writePicture("scan.bmp", "first", false, &exists, &error))
        << error.toStdString();
    EXPECT_EQ(read("assets/scan.bmp"), "first");
    EXPECT_FALSE(qf::writePicture("SCAN.bmp", "second", false, &exists, &error));
    EXPECT_TRUE(exists);
    EXPECT_EQ(read("assets/scan.bmp"), "first");
    EXPECT_FALSE(QFile::exists(path("assets/SCAN.bmp")));
    ASSERT_TRUE(qf::writePicture("SCAN.bmp", "second", true, &exists, &error));
    EXPECT_EQ(read("assets/scan.bmp"), "second");

    // Files may grow to 1000 bytes only: the write of a bigger one fails.
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool written = qf::writePicture("big.bmp", QByteArray(5000, 'b'), false, &exists, &error);
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_FALSE(written);
    EXPECT_FALSE(exists);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(path("assets/big.bmp")));
}

// A new picture refused is told with what frees it once: under a name the
// program holds, another name is chosen; in a folder that cannot be flushed
// to its disk, the disk is brought back.
TEST_F(PictureFolderTest, ARefusedNewPictureIsToldWithOneRemedy) {
    ASSERT_TRUE(QDir().mkpath(path("assets")));
    bool exists = false;
    QString error;
    EXPECT_FALSE(qf::writePicture("layout.dbf", "picture", false, &exists, &error));
    EXPECT_FALSE(exists);
    EXPECT_TRUE(
        error.endsWith(": layout.dbf is the layouts table of the program.\nChoose "
                       "another name, then try again."))
        << error.toStdString();
    EXPECT_EQ(error.count('\n'), 1) << error.toStdString();
    const QString assets = QDir::cleanPath(path("assets"));
    qf::rt::setFlushFault([&](const QString& folder) { return QDir::cleanPath(folder) == assets; });
    const auto noFault = qScopeGuard([] { qf::rt::setFlushFault({}); });
    error.clear();
    EXPECT_FALSE(qf::writePicture("scan.bmp", "picture", false, &exists, &error));
    EXPECT_FALSE(exists);
    EXPECT_TRUE(
        error.endsWith("could not be flushed to its disk, so it may be lost if the "
                       "computer stops: Input/output error.\nBring back the disk that "
                       "holds " +
                       assets + ", then try again."))
        << error.toStdString();
    EXPECT_EQ(error.count('\n'), 1) << error.toStdString();
}

// A new picture stopped part way through its write (the process killed as
// its file grows) leaves nothing under the picture's name.
TEST_F(PictureFolderTest, ANewPictureStoppedPartWayLeavesNothingUnderItsName) {
    ASSERT_TRUE(QDir().mkpath(path("assets")));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Past 2000 bytes the system stops the process (SIGXFSZ).
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit small{};
        getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 2000;
        setrlimit(RLIMIT_FSIZE, &small);
        bool exists = false;
        QString error;
        qf::writePicture("cut.bmp", QByteArray(5000, 'c'), false, &exists, &error);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(QFile::exists(path("assets/cut.bmp")));
    EXPECT_TRUE(qf::listPictures({PictureType::Bmp}).isEmpty());
    bool exists = false;
    QString error;
    ASSERT_TRUE(qf::writePicture("cut.bmp", QByteArray(5000, 'c'), false, &exists, &error))
        << error.toStdString();
    EXPECT_EQ(read("assets/cut.bmp"), QByteArray(5000, 'c'));
}

// A picture saved over another on a full disk, one byte or more than a
// page, is refused saying why and what frees it, and the earlier picture
// stays as it was with no work file beside it.
TEST_F(PictureFolderTest, APictureSavedOnAFullDiskLeavesTheEarlierOne) {
    qf::test::NoRoom room(qf::test::NoRoomKind::FullDisk, dir_.path());
    if (!room.unavailable().isEmpty()) GTEST_SKIP() << room.unavailable().toStdString();
    ASSERT_EQ(::symlink("noroom", QFile::encodeName(path("assets")).constData()), 0);
    const QByteArray earlier(3000, 'p');
    bool exists = false;
    QString error;
    ASSERT_TRUE(qf::writePicture("scan.bmp", earlier, false, &exists, &error))
        << error.toStdString();
    ASSERT_TRUE(room.start());
    for (const qsizetype size : {1, 8000}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(qf::writePicture("scan.bmp", QByteArray(size, 'n'), true, &exists, &error));
        // The disk is named where the folder's link leads.
        EXPECT_EQ(error.toStdString(),
                  ("Cannot write " + path("assets/scan.bmp") +
                   ": No space left on device.\nMake room on the disk that holds " + room.folder() +
                   ", then try again.")
                      .toStdString());
        EXPECT_EQ(read("assets/scan.bmp"), earlier);
        EXPECT_EQ(room.names(), QStringList{"scan.bmp"});
    }
}

}  // namespace
