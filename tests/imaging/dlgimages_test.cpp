/*
 * Drives the image selection dialog through its own widgets and handlers, on real picture files in
 * a temporary start folder, and compares the list, the preview, CFILE and the files on disk.
 * Pictures are written before a DLGIMAGES is constructed, because its list is expected to be
 * filled from then on. Modal windows block the call that opens them, so their answers are queued
 * beforehand: MessageScript answers and records message boxes, and onNextModal hands the next
 * modal window to a callback. A callback that leads to a further modal window queues the next
 * answer before it presses the button.
 */
#include "imaging/dlgimages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "foldersnapshot.h"
#include "harness/modal.h"
#include "harness/startfolderfixture.h"
#include "imaging/zelpaintlibctrl.h"
#include "runtime/fs/startfolder.h"
#include "runtime/gui/messagebox.h"
#include "runtime/image/dibimage.h"
#include "runtime/image/packeddib.h"
#include "runtime/scanner/sanetestbackend.h"
#include "runtime/scanner/scandialog.h"
#include "runtime/scanner/zeltwain.h"

using qf::DLGIMAGES;
using qf::DLGRENAME;
using qf::rt::MessageAnswer;
using qf::rt::MessageScript;

namespace {

// The dialog under test lists the assets folder of the start folder. That folder is made on demand
// by picture() or writeFile(), so a test that calls neither starts without one.
class DlgImagesTest : public qf::test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        // No scanner libraries are looked at unless a test sets one up.
        qputenv("SANE_CONFIG_DIR", QFile::encodeName(dir_.filePath("no-sane")));
    }
    void TearDown() override {
        // The environment belongs to the whole process, so the variable is removed here instead of
        // naming a folder that goes away with dir_.
        qunsetenv("SANE_CONFIG_DIR");
        StartFolderTest::TearDown();
    }

    // Writes a picture of one colour into assets. The extension picks the format whatever its
    // case, and any other extension gives a BMP. Tests that look for an exact colour use .bmp
    // names, since JPEG does not keep pixel values exactly.
    void picture(const QString& name, QRgb colour = qRgb(200, 10, 10), QSize size = {40, 30}) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const auto format = name.endsWith(".jpg", Qt::CaseInsensitive)   ? qf::rt::ImageFormat::Jpeg
                            : name.endsWith(".pcx", Qt::CaseInsensitive) ? qf::rt::ImageFormat::Pcx
                            : name.endsWith(".tif", Qt::CaseInsensitive) ? qf::rt::ImageFormat::Tiff
                                                                         : qf::rt::ImageFormat::Bmp;
        QDir().mkpath(path("assets"));
        // A failed ASSERT leaves this helper only; the test that called it carries on.
        ASSERT_TRUE(qf::rt::DibImage(image, 24).save(path("assets/" + name), format));
    }

    static QStringList entries(const DLGIMAGES& d) {
        QStringList list;
        for (int i = 0; i < d.LISTBOX1->count(); ++i) list << d.LISTBOX1->item(i)->text();
        return list;
    }
    static QString current(const DLGIMAGES& d) {
        return d.LISTBOX1->currentItem() ? d.LISTBOX1->currentItem()->text() : QString();
    }
    // A scanned page as the scanner hands it over.
    static QByteArray scannedDib(QRgb colour) {
        // Large enough that pixel (3, 3), which the tests read back, lies inside, and of a single
        // colour, so that the order of the rows in the DIB does not matter to them.
        QImage image(16, 8, QImage::Format_RGB32);
        image.fill(colour);
        return qf::rt::DibImage(image, 24).packedDib();
    }
};

// The name given to the constructor is matched without regard to case: "B.JPG" selects b.jpg, and
// CFILE takes the spelling of the list.
TEST_F(DlgImagesTest, ListsPreviewsAndFiltersByType) {
    picture("a.bmp");
    picture("b.jpg");
    picture("c.pcx");
    picture("d.tif");
    DLGIMAGES d(nullptr, "B.JPG");
    EXPECT_EQ(d.windowTitle(), "Select an image - assets/");
    EXPECT_EQ(entries(d), (QStringList{"a.bmp", "b.jpg", "c.pcx", "d.tif"}));
    EXPECT_EQ(current(d), "b.jpg");
    EXPECT_EQ(d.CFILE, "b.jpg");
    EXPECT_EQ(d.previewFile(), path("assets/b.jpg"));
    EXPECT_TRUE(d.TWAINIMG->ISVALID());
    EXPECT_TRUE(d.TWAINIMG->IMAGEFIT());

    d.LISTBOX1->setCurrentRow(2);
    EXPECT_EQ(d.CFILE, "c.pcx");
    EXPECT_EQ(d.previewFile(), path("assets/c.pcx"));

    // A click toggles a box and the list showed every type before, so one click on each box turns
    // all four types off and empties the list.
    for (QCheckBox* box : {d.CHECKBOX1, d.CHECKBOX2, d.CHECKBOX3, d.CHECKBOX4}) box->click();
    EXPECT_TRUE(entries(d).isEmpty());
    // With one type back on, its first entry becomes current without being previewed. The
    // highlighted entry and CFILE can therefore differ: here d.tif is highlighted while CFILE
    // still says c.pcx.
    d.CHECKBOX4->click();
    EXPECT_EQ(entries(d), QStringList{"d.tif"});
    EXPECT_EQ(current(d), "d.tif");
    // The type boxes leave the preview and CFILE alone.
    EXPECT_EQ(d.CFILE, "c.pcx");
    EXPECT_EQ(d.previewFile(), path("assets/c.pcx"));

    // A name that matches no entry falls back to the first one.
    DLGIMAGES unnamed(nullptr, "not there.bmp");
    EXPECT_EQ(current(unnamed), "a.bmp");
}

TEST_F(DlgImagesTest, AFileThatDoesNotLoadLeavesAnEmptyPreviewThatSaysSo) {
    picture("a.bmp");
    // A name in mixed case with a letter beyond ASCII, as another program stores it.
    ASSERT_TRUE(
        QFile::copy(path("assets/a.bmp"), path(QStringLiteral("assets/Grandma \u00d6sa.bmp"))));
    // The list goes by the extension, so this file is listed as a JPG although its bytes hold no
    // picture. The failure then comes from loading it, not from the filter.
    QFile damaged(path("assets/b.jpg"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("\xff\xd8 not a picture");
    damaged.close();
    qf::rt::MessageScript quiet;
    DLGIMAGES d(nullptr, "a.bmp");
    // A child widget reports isVisible() only while its window is shown, so without this call the
    // checks of the note could not tell a hidden note from a hidden dialog.
    d.show();
    // Names as they are stored.
    EXPECT_EQ(entries(d), (QStringList{"a.bmp", "b.jpg", QStringLiteral("Grandma \u00d6sa.bmp")}));
    EXPECT_TRUE(d.TWAINIMG->ISVALID());
    EXPECT_FALSE(d.unreadableNote()->isVisible());

    d.LISTBOX1->setCurrentRow(1);
    EXPECT_FALSE(d.TWAINIMG->ISVALID());  // the previous picture is gone
    EXPECT_TRUE(d.unreadableNote()->isVisible());
    EXPECT_EQ(d.unreadableNote()->geometry(), d.TWAINIMG->geometry());

    // Going on to a good file must undo both effects of the failed load: the picture comes back
    // and the note goes.
    d.LISTBOX1->setCurrentRow(2);
    EXPECT_TRUE(d.TWAINIMG->ISVALID());
    EXPECT_FALSE(d.unreadableNote()->isVisible());
    EXPECT_EQ(d.CFILE, QStringLiteral("Grandma \u00d6sa.bmp"));
}

TEST_F(DlgImagesTest, EmptyFolderHasNothingToRenameOrDelete) {
    MessageScript script;
    // Nothing has made the assets folder at this point, so a missing folder has to behave like an
    // empty one: no entries, no CFILE and no picture.
    DLGIMAGES d;
    EXPECT_EQ(d.LISTBOX1->count(), 0);
    EXPECT_TRUE(d.CFILE.isEmpty());
    EXPECT_FALSE(d.TWAINIMG->ISVALID());
    d.PUSHBUTTON1->click();  // only a beep
    d.PUSHBUTTON2->click();
    EXPECT_TRUE(script.shown().isEmpty());
    // Without a scanner library configured, scanning still opens nothing.
}

TEST_F(DlgImagesTest, DeleteAsksSelectsTheEntryBeforeAndReportsAFailure) {
    picture("a.bmp");
    picture("b.bmp");
    picture("c.bmp");
    DLGIMAGES d(nullptr, "c.bmp");
    {
        MessageScript script;
        script.answer(MessageAnswer::Cancel);
        d.PUSHBUTTON2->click();
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Delete selected image file?");
        EXPECT_EQ(script.shown()[0].text, "The selected image file will be permanently deleted.");
        EXPECT_TRUE(QFile::exists(path("assets/c.bmp")));
        EXPECT_EQ(current(d), "b.bmp");  // the last was current: the one before it

        // The selection moved up even though the deletion was cancelled: c.bmp was row 2 and
        // b.bmp, row 1, became current. Row 2 has to be chosen again before the second attempt, or
        // that would delete b.bmp.
        d.LISTBOX1->setCurrentRow(2);
        script.answer(MessageAnswer::Ok);
        d.PUSHBUTTON2->click();
        EXPECT_FALSE(QFile::exists(path("assets/c.bmp")));
        EXPECT_EQ(entries(d), (QStringList{"a.bmp", "b.bmp"}));
        EXPECT_EQ(current(d), "b.bmp");
    }
    // The file turns into a folder before it can go: the failure is reported.
    d.LISTBOX1->setCurrentRow(0);
    QString reported;
    // The MessageScript ended with the block above, so real message boxes open from here on. The
    // callback for the error box is queued inside the one for the question, before Ok is pressed,
    // because that press is what leads to the error.
    qf::test::onNextModal([&](QWidget* question) {
        QFile::remove(path("assets/a.bmp"));
        // The folder is given something inside, so that it could not be removed as an empty folder
        // either.
        QDir().mkpath(path("assets/a.bmp/inside"));
        qf::test::onNextModal([&](QWidget* error) {
            reported = error->windowTitle();
            qobject_cast<QMessageBox*>(error)->button(QMessageBox::Ok)->click();
        });
        qobject_cast<QMessageBox*>(question)->button(QMessageBox::Ok)->click();
    });
    d.PUSHBUTTON2->click();
    EXPECT_EQ(reported, "Error deleting file");
    EXPECT_TRUE(QFileInfo(path("assets/a.bmp")).isDir());
}

TEST_F(DlgImagesTest, RenameRefusesBadNamesAndSelectsTheNewName) {
    picture("a.bmp");
    picture("b.bmp");
    DLGIMAGES d(nullptr, "a.bmp");
    MessageScript script;
    bool stayedOpen = true;
    qf::test::onNextModal([&](QWidget* w) {
        auto* rename = qobject_cast<DLGRENAME*>(w);
        ASSERT_TRUE(rename);
        EXPECT_EQ(rename->windowTitle(), "Rename file");
        EXPECT_EQ(rename->SINGLELINEEDIT1->text(), "a.bmp");
        // An empty name, two names with a separator, the parent folder, and a duplicate: "B.BMP"
        // counts as the existing b.bmp because case is ignored. These are the five messages
        // counted below, so the accepted name must add none.
        for (const char* bad : {"", "../a.bmp", "x/y.bmp", "..", "B.BMP"}) {
            rename->SINGLELINEEDIT1->setText(bad);
            rename->PUSHBUTTON1->click();
            stayedOpen = stayedOpen && rename->isVisible();
        }
        // The blanks around the name are dropped, so the file becomes new.jpg. Changing the
        // extension is allowed and does not convert the contents.
        rename->SINGLELINEEDIT1->setText(" new.jpg ");
        rename->PUSHBUTTON1->click();
    });
    d.PUSHBUTTON1->click();
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(script.shown().size(), 5);
    for (const auto& shown : script.shown()) {
        EXPECT_EQ(shown.caption, "Error renaming file");
        EXPECT_EQ(shown.text, "Invalid or duplicate file name.");
    }
    EXPECT_TRUE(QFile::exists(path("assets/new.jpg")));
    EXPECT_FALSE(QFile::exists(path("assets/a.bmp")));
    EXPECT_TRUE(QFile::exists(path("assets/b.bmp")));
    EXPECT_EQ(current(d), "new.jpg");
    EXPECT_EQ(d.CFILE, "new.jpg");

    // Renamed to a type that is not listed: entry 1 becomes current.
    d.CHECKBOX2->click();  // JPG off
    // With JPG off, new.jpg is hidden and b.bmp is row 0. The last extension decides the type, so
    // b.pcx.jpg counts as a JPG, and the list ends up empty although PCX is still on.
    d.LISTBOX1->setCurrentRow(0);
    qf::test::onNextModal([](QWidget* w) {
        auto* rename = qobject_cast<DLGRENAME*>(w);
        rename->SINGLELINEEDIT1->setText("b.pcx.jpg");
        rename->PUSHBUTTON1->click();
    });
    d.PUSHBUTTON1->click();
    EXPECT_TRUE(entries(d).isEmpty());
}

TEST_F(DlgImagesTest, ScannedPageIsSavedAsANewBmpAndNeverOverwritesSilently) {
    writeFile("elsewhere/keep.txt", "k");
    DLGIMAGES d;
    MessageScript script;
    auto saveAs = [this](const QString& chosen) {
        // This only queues the answer; the file dialog opens later, inside ONTWAINDIBACQUIRE. The
        // slot accept is protected in QFileDialog, which is why it is invoked by name.
        qf::test::onNextModal([chosen](QWidget* w) {
            auto* ask = qobject_cast<QFileDialog*>(w);
            ASSERT_TRUE(ask);
            EXPECT_EQ(ask->windowTitle(), "Save scanned image as .BMP file");
            ask->selectFile(chosen);
            QMetaObject::invokeMethod(ask, "accept");
        });
    };
    // Chosen in another folder, with a JPG name: a BMP in the picture folder.
    saveAs(path("elsewhere/pic.jpg"));
    d.ONTWAINDIBACQUIRE(scannedDib(qRgb(0, 0, 255)));
    EXPECT_FALSE(QFile::exists(path("elsewhere/pic.jpg")));
    ASSERT_TRUE(QFile::exists(path("assets/pic.bmp")));
    EXPECT_EQ(QImage(path("assets/pic.bmp")).pixel(3, 3), qRgb(0, 0, 255));
    EXPECT_EQ(d.CFILE, "pic.bmp");
    EXPECT_EQ(current(d), "pic.bmp");
    EXPECT_TRUE(script.shown().isEmpty());

    // The same name again: asked; No asks for another name, here cancelled.
    script.answer(MessageAnswer::No);
    // "PIC.BMP" must be recognised as the existing pic.bmp, although the file system tells the two
    // apart. Answering No brings up a second file dialog from within accept, so its callback is
    // queued first.
    qf::test::onNextModal([&](QWidget* w) {
        auto* ask = qobject_cast<QFileDialog*>(w);
        ask->selectFile("PIC.BMP");
        qf::test::onNextModal([](QWidget* again) { qobject_cast<QFileDialog*>(again)->reject(); });
        QMetaObject::invokeMethod(ask, "accept");
    });
    d.ONTWAINDIBACQUIRE(scannedDib(qRgb(0, 255, 0)));
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].buttons, qf::rt::MessageButtons::YesNo);
    EXPECT_EQ(QImage(path("assets/pic.bmp")).pixel(3, 3), qRgb(0, 0, 255));
    // One entry proves that neither the refused name nor the cancelled dialog left a second file
    // behind.
    EXPECT_EQ(QDir(path("assets")).entryList(QDir::Files), QStringList{"pic.bmp"});

    // Yes replaces it.
    script.answer(MessageAnswer::Yes);
    // A name without an extension gets .bmp, so "pic" meets the existing file and raises the
    // question again.
    saveAs("pic");
    d.ONTWAINDIBACQUIRE(scannedDib(qRgb(0, 255, 0)));
    EXPECT_EQ(QImage(path("assets/pic.bmp")).pixel(3, 3), qRgb(0, 255, 0));
}

// After a scan is saved its file is the highlighted entry, and the preview
// shows it rather than the picture shown before.
TEST_F(DlgImagesTest, PreviewFollowsTheSavedScan) {
    picture("a.bmp", qRgb(200, 10, 10));
    picture("m.bmp", qRgb(10, 200, 10));
    DLGIMAGES d(nullptr, "a.bmp");
    MessageScript script;
    // Whether the preview as drawn shows the colour anywhere.
    const auto shows = [&d](QRgb colour) {
        // grab() draws the widget even while the dialog is not shown. The conversion gives pixels
        // that compare directly with qRgb values.
        const QImage shown = d.TWAINIMG->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) == colour) return true;
        return false;
    };
    // Shows first that the search does find a picture's colour, so that not finding it after the
    // scan means something.
    ASSERT_TRUE(shows(qRgb(200, 10, 10)));

    qf::test::onNextModal([](QWidget* w) {
        auto* ask = qobject_cast<QFileDialog*>(w);
        ASSERT_TRUE(ask);
        ask->selectFile("scan");
        QMetaObject::invokeMethod(ask, "accept");
    });
    d.ONTWAINDIBACQUIRE(scannedDib(qRgb(0, 0, 255)));
    EXPECT_EQ(current(d), "scan.bmp");
    EXPECT_EQ(d.previewFile(), path("assets/scan.bmp"));
    EXPECT_TRUE(shows(qRgb(0, 0, 255)));
    EXPECT_FALSE(shows(qRgb(200, 10, 10)));

    // A save cancelled after another entry was chosen: that entry stays
    // highlighted and shown.
    d.LISTBOX1->setCurrentRow(1);
    ASSERT_EQ(current(d), "m.bmp");
    qf::test::onNextModal([](QWidget* w) { qobject_cast<QFileDialog*>(w)->reject(); });
    d.ONTWAINDIBACQUIRE(scannedDib(qRgb(0, 0, 255)));
    EXPECT_EQ(current(d), "m.bmp");
    EXPECT_EQ(d.previewFile(), path("assets/m.bmp"));
    EXPECT_TRUE(shows(qRgb(10, 200, 10)));
    EXPECT_TRUE(script.shown().isEmpty());
}

TEST_F(DlgImagesTest, PictureNamesNeverReachOutsideThePictureFolder) {
    // The start folder one level down, so that "..\..\" still lands in the
    // test's own folder. Linux allows backslashes inside a file name, so the
    // hostile names are listed as files of the picture folder; each would
    // reach a picture of the start folder.
    const QStringList hostile = {"a\\..\\..\\b.bmp", "x\\..\\..\\logo.bmp", "z\\..\\..\\x.bmp"};
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(qRgb(10, 10, 10));
    const QByteArray bmp = qf::rt::bmpFileFromDib(qf::rt::DibImage(image, 24).packedDib());
    for (const QString& name : QStringList{"start/assets/a.bmp", "start/assets/logo.bmp",
                                           "start/x.bmp", "start/logo.bmp", "start/b.bmp"})
        writeFile(name, bmp);
    for (const QString& name : hostile) writeFile("start/assets/" + name, bmp);
    // TearDown still returns to the folder from before the test, because previous_ was stored in
    // SetUp and this call does not touch it.
    ASSERT_TRUE(qf::rt::setStartFolder(path("start")));
    // Taken once all the files are in place and before the dialog exists, so any difference later
    // comes from the dialog.
    const auto before = qf::test::folderSnapshot(dir_.path());

    DLGIMAGES d(nullptr, "a.bmp");
    QStringList listed = entries(d);
    // The order of the list is not what is checked here, which is also why the rows below are
    // looked up by name.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"a.bmp", "a\\..\\..\\b.bmp", "logo.bmp", "x\\..\\..\\logo.bmp",
                                   "z\\..\\..\\x.bmp"}));
    const int aRow = int(entries(d).indexOf("a.bmp"));
    d.show();
    for (const QString& name : hostile) {
        const std::string n = name.toStdString();
        const int row = int(entries(d).indexOf(name));
        MessageScript script;
        // Preview: refused with a message; the preview and what a drag of it
        // carries stay the picture folder's a.bmp.
        d.LISTBOX1->setCurrentRow(aRow);
        d.LISTBOX1->setCurrentRow(row);
        EXPECT_EQ(d.previewFile(), path("start/assets/a.bmp")) << n;
        EXPECT_EQ(d.CFILE, "a.bmp") << n;
        const QPoint inside = d.TWAINIMG->geometry().center();
        QTest::mousePress(&d, Qt::LeftButton, {}, inside);
        QTest::mouseRelease(&d, Qt::LeftButton, {}, inside);
        EXPECT_EQ(d.DRAGLIST(), QStringList{path("start/assets/a.bmp")}) << n;

        // Delete: refused before the question is asked.
        script.answer(MessageAnswer::Ok).answer(MessageAnswer::Ok);
        d.PUSHBUTTON2->click();

        // Rename: refused before the rename dialog opens.
        bool renameOpened = false;
        // A timer is used instead of onNextModal because no dialog is expected, and an answer
        // still waiting at the end fails the test. If the rename dialog did open, the timer would
        // run in its event loop and close it.
        QTimer::singleShot(0, [&] {
            if (auto* r = qobject_cast<DLGRENAME*>(QApplication::activeModalWidget())) {
                renameOpened = true;
                r->reject();
            }
        });
        d.PUSHBUTTON1->click();
        // Lets the timer run inside this pass of the loop, while the renameOpened it refers to
        // still exists.
        QCoreApplication::processEvents();
        EXPECT_FALSE(renameOpened) << n;

        QStringList captions;
        for (const auto& shown : script.shown()) {
            captions << shown.caption;
            EXPECT_TRUE(shown.text.contains(name)) << shown.text.toStdString();
            EXPECT_TRUE(shown.text.contains("picture folder")) << shown.text.toStdString();
        }
        // Exactly one message for each of the three attempts, in the order they were made.
        EXPECT_EQ(captions,
                  (QStringList{"Select an image", "Error deleting file", "Error renaming file"}))
            << n;
    }
    d.LISTBOX1->setCurrentRow(aRow);

    // Rename to hostile names: each refused, the rename dialog stays open.
    {
        MessageScript script;
        int refused = 0;
        qf::test::onNextModal([&](QWidget* w) {
            auto* rename = qobject_cast<DLGRENAME*>(w);
            ASSERT_TRUE(rename);
            // The three hostile names and six more make the nine refusals counted below. They
            // cover a parent folder, a trailing backslash, a subfolder and an absolute path.
            for (const QString& bad : hostile + QStringList{"..\\x.bmp", "..", "..\\", "a.bmp\\",
                                                            "sub\\a.bmp", path("elsewhere.bmp")}) {
                rename->SINGLELINEEDIT1->setText(bad);
                rename->PUSHBUTTON1->click();
                refused += rename->isVisible() ? 1 : 0;
            }
            // Closing without a rename keeps a.bmp as it was, which the snapshot comparison below
            // relies on.
            rename->reject();
        });
        d.PUSHBUTTON1->click();
        EXPECT_EQ(refused, 9);
        EXPECT_EQ(script.shown().size(), 9);
    }
    EXPECT_EQ(qf::test::folderSnapshot(dir_.path()), before);

    // Scans saved under hostile names land in the picture folder.
    MessageScript script;
    // Answers a series of file dialogs, one name each, with an empty name cancelling. Each
    // callback takes the first name and queues the rest before accepting: {"victim.bmp\\", ""}
    // enters the first name, then rejects the dialog that follows. It is a std::function so that
    // it can call itself, and it must outlive the queued callbacks, which hold a reference to it.
    std::function<void(QStringList)> answerSaveAs = [&](QStringList chosen) {
        qf::test::onNextModal([&answerSaveAs, chosen](QWidget* w) mutable {
            auto* ask = qobject_cast<QFileDialog*>(w);
            ASSERT_TRUE(ask);
            const QString name = chosen.takeFirst();
            if (name.isEmpty()) {
                ask->reject();
                return;
            }
            ask->selectFile(name);
            if (!chosen.isEmpty()) answerSaveAs(chosen);
            QMetaObject::invokeMethod(ask, "accept");
        });
    };
    answerSaveAs({"..\\..\\victim.bmp"});
    // What follows the last separator is kept, and .bmp is added where it is lacking:
    // "..\..\victim.bmp" becomes victim.bmp, and "/etc/passwd" further down becomes passwd.bmp.
    d.ONTWAINDIBACQUIRE(scannedDib(qRgb(0, 0, 255)));
    EXPECT_EQ(QImage(path("start/assets/victim.bmp")).pixel(3, 3), qRgb(0, 0, 255));
    EXPECT_EQ(d.CFILE, "victim.bmp");
    answerSaveAs({"/etc/passwd"});
    d.ONTWAINDIBACQUIRE(scannedDib(qRgb(0, 0, 255)));
    EXPECT_TRUE(QFile::exists(path("start/assets/passwd.bmp")));
    EXPECT_TRUE(script.shown().isEmpty());

    // A name with nothing left of it is asked again; here cancelled.
    answerSaveAs({"victim.bmp\\", ""});
    d.ONTWAINDIBACQUIRE(scannedDib(qRgb(0, 0, 255)));
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].text, "Please give the scanned image a file name.");

    // The "already exists" question is about the picture folder's file, and
    // Yes replaces that one, not the start folder's logo.bmp.
    script.answer(MessageAnswer::Yes);
    answerSaveAs({"..\\logo.bmp"});
    d.ONTWAINDIBACQUIRE(scannedDib(qRgb(0, 255, 0)));
    // The script has recorded since before the first scan, so this count includes the request for
    // a file name.
    ASSERT_EQ(script.shown().size(), 2);
    EXPECT_TRUE(script.shown()[1].text.startsWith("logo.bmp already exists in the picture folder"));
    EXPECT_EQ(QImage(path("start/assets/logo.bmp")).pixel(3, 3), qRgb(0, 255, 0));

    // The two new files are taken out and the replaced logo.bmp is put back to its old value,
    // after checking that it did change. What remains must equal the first snapshot, so nothing
    // else was touched, the start folder's own logo.bmp included.
    auto after = qf::test::folderSnapshot(dir_.path());
    for (const char* made : {"start/assets/victim.bmp", "start/assets/passwd.bmp"})
        EXPECT_TRUE(after.remove(made)) << made;
    EXPECT_NE(after.value("start/assets/logo.bmp"), before.value("start/assets/logo.bmp"));
    after["start/assets/logo.bmp"] = before.value("start/assets/logo.bmp");
    EXPECT_EQ(after, before);
}

TEST_F(DlgImagesTest, TheScannerGoesWithTheDialog) {
    // Allocated with new because closing deletes it; a dialog on the stack would be destroyed
    // twice.
    auto* d = new DLGIMAGES;
    const QPointer<qf::rt::ZELTWAIN> scanner = d->scanner();
    ASSERT_TRUE(scanner);
    EXPECT_EQ(scanner->OWNER(), d);
    d->show();
    d->close();  // closing destroys the dialog
    // Delivers deferred deletions; the QPointer turns null once the scanner object is really gone.
    settle();
    EXPECT_TRUE(scanner.isNull());
}

TEST_F(DlgImagesTest, ScanNewImageAsksANameForEveryFeederPage) {
    // Set up before the dialog, whose scan button is expected to be enabled as soon as it is
    // constructed.
    qf::test::SaneTestBackend backend({"test-picture Grid"});
    // The reference pages use the same mode, resolution and source that are chosen in the scan
    // dialog below, so the saved files can be compared pixel by pixel.
    const QList<QImage> expected = backend.scanimage(
        "test:0",
        {"--mode", "Gray", "--resolution", "50", "--source", "Automatic Document Feeder"});
    ASSERT_GT(expected.size(), 1);
    DLGIMAGES d;
    ASSERT_TRUE(d.PUSHBUTTON4->isEnabled());
    MessageScript script;
    int asked = 0;
    // Queues itself again for as long as pages are outstanding. With three pages, the first and
    // second queue another answer and the third does not, so none is left waiting when the test
    // ends.
    std::function<void()> answerNext = [&] {
        qf::test::onNextModal([&](QWidget* w) {
            auto* ask = qobject_cast<QFileDialog*>(w);
            // Between two pages the scan dialog is the active modal again
            // while the next page is still being read.
            if (!ask) {
                ASSERT_TRUE(qobject_cast<qf::rt::ScanDialog*>(w));
                answerNext();
                return;
            }
            ++asked;
            ask->selectFile(QStringLiteral("page%1").arg(asked));
            if (asked < expected.size()) answerNext();
            QMetaObject::invokeMethod(ask, "accept");
        });
    };
    qf::test::onNextModal([&](QWidget* w) {
        auto* scan = qobject_cast<qf::rt::ScanDialog*>(w);
        ASSERT_TRUE(scan);
        scan->sourceBox()->setCurrentText("Automatic Document Feeder");
        scan->modeBox()->setCurrentText("Gray");
        scan->resolutionBox()->setCurrentText("50 dpi");
        // Queued before the scan starts, since the first page may ask for its name while this
        // callback is still pressing the button.
        answerNext();
        // Closed as soon as the feeder is empty, maybe before every page is
        // saved: the pages read are still handed over.
        QObject::connect(d.scanner(), &qf::rt::ZELTWAIN::scanStopped, scan,
                         [scan] { scan->closeButton()->click(); });
        scan->scanButton()->click();
    });
    d.PUSHBUTTON4->click();
    EXPECT_EQ(asked, expected.size());
    EXPECT_TRUE(script.shown().isEmpty());
    for (int i = 0; i < expected.size(); ++i) {
        const QImage saved(path(QStringLiteral("assets/page%1.bmp").arg(i + 1)));
        // The index ties the names to the feeder order: page1.bmp must be the first page. The
        // conversion brings the saved file to the 32-bit format for the comparison.
        EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), expected[i]) << i;
    }
    EXPECT_EQ(d.CFILE, QStringLiteral("page%1.bmp").arg(expected.size()));
    EXPECT_EQ(current(d), d.CFILE);
    EXPECT_EQ(d.previewFile(), path("assets/" + d.CFILE));
    EXPECT_EQ(d.scanner()->STATE(), qf::rt::ZELTWAIN::SOURCE_MANAGER_LOADED);
}

TEST_F(DlgImagesTest, ScannerErrorsAreShownWithTheirTexts) {
    DLGIMAGES d;
    MessageScript script;
    // Code 4 comes last because it has no text of its own and gets the general one.
    for (int code : {0, 1, 2, 3, 5, 100, 101, 102, 4}) d.ONTWAINERROR(code);
    QStringList texts;
    for (const auto& s : script.shown()) texts << s.text;
    EXPECT_EQ(
        texts,
        (QStringList{"Unable to load or open Source Manager", "Unable to open Datasource",
                     "Unable to enable Datasource", "Capability set outside state 4 (SOURCE_OPEN)",
                     "Capability set failed", "Cannot allocate memory in SetCapOneValue",
                     "Error Locking bitmap into memory", "Error creating file",
                     "!! Unknown Error !!"}));
}

TEST_F(DlgImagesTest, PressOnThePreviewArmsADragOfItsFile) {
    picture("a.bmp");
    DLGIMAGES d;
    d.show();
    // A point just past the button's corner, meant to lie on the dialog itself and clear of the
    // preview.
    const QPoint outside = d.PUSHBUTTON1->geometry().bottomRight() + QPoint(3, 3);
    QTest::mousePress(&d, Qt::LeftButton, {}, outside);
    QTest::mouseRelease(&d, Qt::LeftButton, {}, outside);
    EXPECT_TRUE(d.DRAGLIST().isEmpty());
    const QPoint inside = d.TWAINIMG->geometry().center();
    // Only the left button arms a drag, even on the preview.
    QTest::mousePress(&d, Qt::RightButton, {}, inside);
    QTest::mouseRelease(&d, Qt::RightButton, {}, inside);
    EXPECT_TRUE(d.DRAGLIST().isEmpty());
    QTest::mousePress(&d, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(&d, Qt::LeftButton, {}, inside);
    // The list is still there after the button is released.
    EXPECT_EQ(d.DRAGLIST(), QStringList{path("assets/a.bmp")});

    // dragData() is static, so the contents of a drag can be checked without starting one. The
    // caller owns the object it returns.
    std::unique_ptr<QMimeData> data(DLGIMAGES::dragData(d.DRAGLIST()));
    EXPECT_TRUE(data->hasFormat("text/uri-list"));
    ASSERT_EQ(data->urls().size(), 1);
    EXPECT_EQ(data->urls()[0].toLocalFile(), path("assets/a.bmp"));
}

}  // namespace
