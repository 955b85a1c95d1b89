// Printing from the layout editor: the prayer-card product's print dialog,
// the sheet in the PDF, the window held while the job runs, the adjustments
// kept in the format.

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include "common/settingsvalues.h"
#include "controls/richtextcontrols.h"
#include "data/dbfreadtool.h"
#include "dialogs/designdialogs.h"
#include "dialogs/printabort.h"
#include "dialogs/printadjust.h"
#include "dialogs/printdialog.h"
#include "editor/editorlaunch.h"
#include "editor/layouteditor.h"
#include "editor/objectdescriptor.h"
#include "editor/pdfsheet.h"
#include "editor/printingshell.h"
#include "editor/shippedfolder.h"
#include "harness/busypointer.h"
#include "harness/modal.h"
#include "harness/noprinter.h"
#include "harness/spinarrows.h"
#include "harness/startfolderfixture.h"
#include "products/prayercards/prayercardsprofile.h"
#include "runtime/gui/messagebox.h"
#include "runtime/richtext/charformat.h"
#include "runtime/richtext/rtfreader.h"
#include "runtime/table/table.h"

namespace qf {
namespace {

constexpr int kDpi = 100;

class LayoutEditorPrinting : public test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        ASSERT_TRUE(test::copyShippedData(dir_.path()));
        settings_ = {GLPSETSIZ, GLPMFEDGE, GLRITEDGE};
        GLPSETSIZ = false;
        GLPMFEDGE = GLRITEDGE = true;
        registerProductEditor(prayerCardsProfile(), [](const ProductProfile& p, const QString& key,
                                                       shell::STANDARDSHELLWINDOW& shell) {
            return new LayoutEditor(p, key, &shell);
        });
        // A design that covers its whole card: a black picture over the canvas.
        QImage black(24, 40, QImage::Format_RGB32);
        black.fill(Qt::black);
        ASSERT_TRUE(QDir().mkpath(path("assets")));
        ASSERT_TRUE(black.save(path("assets/black.bmp")));
        ObjectDescriptor d;
        d.setType(ObjectDescriptor::kPicture);
        d.setBox(QRect(0, 0, 192, 360), ObjectDescriptor::Padding::Zeros);
        ASSERT_NE(test::addDesign("PC01", "Black", "2026010110:00:00",
                                  {{"OB1", d.text()}, {"OT1", path("assets/black.bmp")}}),
                  0u);
        shell_ = test::shellPrintingTo(path("sheet.pdf"));
        openDesign("Black");
        ASSERT_TRUE(editor_);
        ASSERT_EQ(editor_->CFORMAT, "PC01");
    }

    // Opens the stored prayer card `name` in a new editor.
    void openDesign(const QString& name) {
        editor_ =
            qobject_cast<LayoutEditor*>(test::openFromChooser(*shell_, "OPENPRAYERCARDS", name));
    }
    void TearDown() override {
        if (shell_) {
            shell_->LQUITING = true;
            shell_.reset();
        }
        GLPSETSIZ = settings_[0];
        GLPMFEDGE = settings_[1];
        GLRITEDGE = settings_[2];
        StartFolderTest::TearDown();
    }

    // Answers the print dialog: the count, the form button, then Print.
    void answerPrint(const QString& count, int form, bool* seen = nullptr) {
        test::onNextModal([=](QWidget* w) {
            auto* d = qobject_cast<PrintDialog*>(w);
            ASSERT_TRUE(d);
            if (seen) *seen = true;
            EXPECT_EQ(d->windowTitle(), "Print prayer cards");
            EXPECT_EQ(d->countField()->text(), "  8");
            d->countField()->setText(count);
            d->findChild<QRadioButton*>(QStringLiteral("RADIOBUTTON%1").arg(form))->click();
            d->findChild<QPushButton*>("PUSHBUTTON1")->click();
        });
    }

    // Where the PDF device puts the printable page, in pixels at kDpi.
    static QPoint printableOrigin(bool landscape) {
        QPrinter p(QPrinter::HighResolution);
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        const QRectF r = p.pageLayout().paintRect(QPageLayout::Inch);
        return QPoint(int(r.left() * kDpi), int(r.top() * kDpi));
    }

    QList<bool> settings_;
    std::unique_ptr<shell::STANDARDSHELLWINDOW> shell_;
    LayoutEditor* editor_ = nullptr;
};

// Without a printer the print is the file a print set-up proposes, which
// each print replaces: every print says where it went.
TEST_F(LayoutEditorPrinting, WithoutAPrinterEachPrintSaysWhereItWent) {
    test::NoPrinter none(path("home"), *shell_->PRINTER());
    QPrinter* printer = shell_->PRINTER();
    ASSERT_EQ(printer->outputFileName(), path("home/print.pdf"));
    // The first takes the place of no print; the second, of the first.
    ASSERT_FALSE(QFile::exists(path("home/print.pdf")));
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second);
        rt::MessageScript messages;
        answerPrint("8", 1);
        editor_->PRINTIT();
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_EQ(messages.shown()[0].caption, "Prayer Cards");
        EXPECT_EQ(messages.shown()[0].text, none.note(second));
        EXPECT_EQ(test::darkAreas(test::rasterisePdf(path("home/print.pdf"), kDpi)).size(), 8);
    }
    // A file chosen in the set-up is the clerk's own: nothing more is said.
    printer->setOutputFileName(path("sheet.pdf"));
    rt::MessageScript messages;
    answerPrint("8", 1);
    editor_->PRINTIT();
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(LayoutEditorPrinting, PrintsEveryCardAndLeavesTheFormatAsItWas) {
    const FormatArray before = editor_->APRINTS;
    bool seen = false;
    answerPrint("16", 2, &seen);  // the ten-inch sheet of form 2
    editor_->PRINTIT();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(editor_->OPRNTR.isNull());
    EXPECT_EQ(editor_->findChild<PRINTABORT*>(), nullptr);  // the progress window is gone
    EXPECT_EQ(editor_->NMODE, PreviewMode);
    // The form's sheet was worked on a copy.
    EXPECT_EQ(editor_->APRINTS, before);
    EXPECT_EQ(editor_->APRINTS.FWID(), 11.0);

    const test::PdfInfo info = test::pdfInfo(path("sheet.pdf"));
    EXPECT_EQ(info.pages, 2);  // 16 cards, 8 a sheet
    const QImage page = test::rasterisePdf(path("sheet.pdf"), kDpi);
    ASSERT_FALSE(page.isNull());
    EXPECT_GT(page.width(), page.height());  // landscape
    const QList<QRect> cards = test::darkAreas(page);
    ASSERT_EQ(cards.size(), 8);
    // Landscape ten-inch sheet: one inch to the right of the 11-inch origins
    // (right edge first); each card 2 x 3.75 inches.
    const QPoint origin = printableOrigin(true);
    const int pageHigh = page.height() - 2 * origin.y();
    for (const QRect& r : cards) {
        EXPECT_NEAR(r.width(), 200, 2);
        EXPECT_NEAR(r.height(), 375, 2);
    }
    EXPECT_NEAR(cards[0].left(), origin.x() + 100, 2);  // first card: x 0 + 1 inch
    EXPECT_NEAR(cards[0].top(), origin.y() + pageHigh - (425 + 375), 2);
    EXPECT_NEAR(cards[3].left(), origin.x() + 750 + 100, 2);
}

// Printed to a file, the letter stock comes out on letter paper, every card
// whole at its place on the sheet; the ten-inch sheet of form 2 stays on
// letter paper, moved by its feed as a printer would.
TEST_F(LayoutEditorPrinting, FileOutputIsOnTheSheetsPaper) {
    QList<int> left;
    for (const int form : {1, 2}) {
        SCOPED_TRACE(form);
        answerPrint("8", form);
        editor_->PRINTIT();
        const test::PdfInfo info = test::pdfInfo(path("sheet.pdf"));
        EXPECT_EQ(info.pageSize, QSizeF(792, 612));
        const QImage page = test::rasterisePdf(path("sheet.pdf"), kDpi);
        const QList<QRect> cards = test::darkAreas(page);
        ASSERT_EQ(cards.size(), 8);
        QRect all;
        for (const QRect& r : cards) {
            EXPECT_NEAR(r.width(), 200, 2);
            EXPECT_NEAR(r.height(), 375, 2);
            all |= r;
        }
        // Two rows of cards 3.75 inches high, 4.25 inches apart, from the
        // printable bottom edge.
        const QPoint origin = printableOrigin(true);
        EXPECT_NEAR(all.bottom(), page.height() - 1 - origin.y(), 2);
        EXPECT_NEAR(all.top(), page.height() - origin.y() - 800, 2);
        left << all.left();
    }
    EXPECT_NEAR(left[1] - left[0], 100, 2);
}

// The print dialog gets the device in the format's orientation, and the
// sheet comes out in the orientation the device has after it (its printer
// set-up may turn a portrait sheet).
TEST_F(LayoutEditorPrinting, DialogGetsTheFormatsOrientationAndThePrintKeepsItsSetUp) {
    const auto print = [this](bool turnInSetUp) {
        std::optional<QPageLayout::Orientation> given;
        test::onNextModal([&](QWidget* w) {
            auto* dialog = qobject_cast<PrintDialog*>(w);
            ASSERT_TRUE(dialog);
            given = dialog->device().pageLayout().orientation();
            if (turnInSetUp) dialog->device().setPageOrientation(QPageLayout::Landscape);
            dialog->countField()->setText("8");
            dialog->findChild<QPushButton*>("PUSHBUTTON1")->click();
        });
        editor_->PRINTIT();
        return given;
    };
    // The printed page's width against its height.
    const auto printedAcross = [this] {
        const test::PdfInfo info = test::pdfInfo(path("sheet.pdf"));
        EXPECT_EQ(info.pages, 1);
        return info.pageSize.width() - info.pageSize.height();
    };
    // PC01 is a landscape format.
    EXPECT_EQ(print(false), QPageLayout::Landscape);
    EXPECT_GT(printedAcross(), 0);

    // PC02 is upright; a landscape chosen in the set-up is kept.
    ObjectDescriptor d;
    d.setType(ObjectDescriptor::kPicture);
    d.setBox(QRect(0, 0, 360, 216), ObjectDescriptor::Padding::Zeros);
    ASSERT_NE(test::addDesign("PC02", "Upright", "2026010210:00:00",
                              {{"OB1", d.text()}, {"OT1", path("assets/black.bmp")}}),
              0u);
    // The chooser comes up on the last design's format: choose PC02's.
    test::onNextModal([](QWidget* w) {
        auto* chooser = qobject_cast<DLGSELECTLAYOUT*>(w);
        ASSERT_TRUE(chooser);
        for (int i = 0; i < chooser->formatList()->count(); ++i)
            if (chooser->formatList()->item(i)->data(Qt::UserRole).toString().trimmed() == "PC02")
                chooser->formatList()->setCurrentRow(i);
        chooser->findChild<QPushButton*>("PUSHBUTTON1")->click();
    });
    shell_->dispatchCommand("OPENPRAYERCARDS");
    editor_ = qobject_cast<LayoutEditor*>(shell_->ACHILDWINDOWS.last().data());
    ASSERT_TRUE(editor_);
    ASSERT_EQ(editor_->CLAYOUT.trimmed(), "Upright");
    ASSERT_EQ(editor_->CFORMAT, "PC02");
    for (const bool turn : {false, true}) {
        SCOPED_TRACE(turn ? "turned in the set-up" : "as given");
        EXPECT_EQ(print(turn), QPageLayout::Portrait);
        // Turned, the upright sheet lies across letter paper grown to hold
        // it (11 by 11 inches); as given, it is upright letter paper.
        if (turn)
            EXPECT_GE(printedAcross(), 0);
        else
            EXPECT_LT(printedAcross(), 0);
    }
}

// A picture file deleted since the design was opened, while the screen
// still shows it, stops the job before its first page, as a damaged one
// does: nothing is said before the print dialog, no sheet is printed
// without the picture, and the message names the file and why. With every
// file there the sheet prints and nothing is said.
TEST_F(LayoutEditorPrinting, PictureFileDeletedSinceOpeningStopsTheJobUnprinted) {
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone);
        QFile::remove(path("sheet.pdf"));
        if (gone) {
            ASSERT_TRUE(QFile::remove(path("assets/black.bmp")));
        }
        rt::MessageScript messages;
        bool seen = false;
        answerPrint("8", 1, &seen);
        editor_->PRINTIT();
        EXPECT_TRUE(seen);
        EXPECT_TRUE(editor_->OPRNTR.isNull());
        EXPECT_EQ(test::shownPointer(), Qt::ArrowCursor);
        if (!gone) {
            EXPECT_TRUE(messages.shown().isEmpty());
            EXPECT_EQ(test::darkAreas(test::rasterisePdf(path("sheet.pdf"), kDpi)).size(), 8);
            continue;
        }
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_EQ(messages.shown()[0].caption, "Prayer Cards");
        EXPECT_EQ(messages.shown()[0].text,
                  "Nothing was printed: these pictures cannot be printed.\n\n" +
                      path("assets/black.bmp") + ": The file cannot be found.\n\n" +
                      "Nothing was written to the file " + path("sheet.pdf") + ".");
        EXPECT_FALSE(QFile::exists(path("sheet.pdf")));
    }
}

// A design saved on another workstation gives its picture by that
// workstation's path; deleted here since it opened, the picture is named as
// the file looked for in this picture folder.
TEST_F(LayoutEditorPrinting, PictureOfAnotherWorkstationIsNamedAsLookedForHere) {
    ObjectDescriptor d;
    d.setType(ObjectDescriptor::kPicture);
    d.setBox(QRect(0, 0, 192, 360), ObjectDescriptor::Padding::Zeros);
    const QString theirs = QStringLiteral("/srv/front-desk/assets/black.bmp");
    ASSERT_NE(
        test::addDesign("PC01", "Theirs", "2026010111:00:00", {{"OB1", d.text()}, {"OT1", theirs}}),
        0u);
    openDesign("Theirs");
    ASSERT_TRUE(editor_);
    ASSERT_TRUE(QFile::remove(path("assets/black.bmp")));
    QFile::remove(path("sheet.pdf"));
    rt::MessageScript messages;
    answerPrint("8", 1);
    editor_->PRINTIT();
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].text,
              "Nothing was printed: these pictures cannot be printed.\n\n" +
                  path("assets/black.bmp") + ": The file cannot be found.\n\n" +
                  "Nothing was written to the file " + path("sheet.pdf") + ".");
    EXPECT_FALSE(QFile::exists(path("sheet.pdf")));
}

// A picture the clerk was told of when the design opened prints as the
// screen shows it, without the picture: the reminder before the print
// dialog names it with why, and the cards print with their other pictures.
// Deleting the shown picture too stops the job, which names only that one.
TEST_F(LayoutEditorPrinting, PictureToldMissingAtOpeningPrintsWithoutIt) {
    ObjectDescriptor d;
    d.setType(ObjectDescriptor::kPicture);
    d.setBox(QRect(0, 0, 192, 360), ObjectDescriptor::Padding::Zeros);
    ObjectDescriptor small = d;
    small.setBox(QRect(20, 20, 40, 40), ObjectDescriptor::Padding::Zeros);
    ASSERT_NE(test::addDesign("PC01", "Half there", "2026010111:00:00",
                              {{"OB1", small.text()},
                               {"OT1", "gone.bmp"},
                               {"OB2", d.text()},
                               {"OT2", path("assets/black.bmp")}}),
              0u);
    const QString told =
        "These picture files could not be found or read:\n\ngone.bmp: The file cannot be found.";
    {
        rt::MessageScript messages;
        openDesign("Half there");
        ASSERT_TRUE(editor_);
        ASSERT_EQ(editor_->CLAYOUT.trimmed(), "Half there");
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_EQ(messages.shown()[0].caption, "Missing pictures");
        EXPECT_EQ(messages.shown()[0].text, told);
    }
    {
        rt::MessageScript messages;
        answerPrint("8", 1);
        editor_->PRINTIT();
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_EQ(messages.shown()[0].caption, "Missing pictures");
        EXPECT_EQ(messages.shown()[0].text, told);
        EXPECT_EQ(test::darkAreas(test::rasterisePdf(path("sheet.pdf"), kDpi)).size(), 8);
    }
    QFile::remove(path("sheet.pdf"));
    ASSERT_TRUE(QFile::remove(path("assets/black.bmp")));
    rt::MessageScript messages;
    answerPrint("8", 1);
    editor_->PRINTIT();
    ASSERT_EQ(messages.shown().size(), 2);
    EXPECT_EQ(messages.shown()[0].text, told);
    EXPECT_EQ(messages.shown()[1].caption, "Prayer Cards");
    EXPECT_TRUE(messages.shown()[1].text.startsWith("Nothing was printed"));
    EXPECT_TRUE(messages.shown()[1].text.endsWith(
        "\n\n" + path("assets/black.bmp") + ": The file cannot be found.\n\n" +
        "Nothing was written to the file " + path("sheet.pdf") + "."))
        << messages.shown()[1].text.toStdString();
    EXPECT_FALSE(QFile::exists(path("sheet.pdf")));
}

// A picture deleted while the job runs stops it at the next card, under the
// busy pointer the job shows, which goes when the job returns; the message
// names the picture and why.
TEST_F(LayoutEditorPrinting, PictureDeletedWhilePrintingStopsTheJobThere) {
    answerPrint("8", 1);
    QList<Qt::CursorShape> during;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* progress = editor_->OPRNTR ? editor_->findChild<PRINTABORT*>() : nullptr;
        if (!progress || progress->progressBar()->value() < 3) return;
        watch.stop();
        during << test::shownPointer();
        ASSERT_TRUE(QFile::remove(path("assets/black.bmp")));
    });
    watch.start();
    rt::MessageScript messages;
    editor_->PRINTIT();
    EXPECT_EQ(during, QList<Qt::CursorShape>{Qt::BusyCursor});
    EXPECT_EQ(test::shownPointer(), Qt::ArrowCursor);
    EXPECT_TRUE(editor_->OPRNTR.isNull());
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].caption, "Prayer Cards");
    const QString told = messages.shown()[0].text;
    EXPECT_TRUE(told.startsWith("Printing stopped: these pictures cannot be printed.\n\n" +
                                path("assets/black.bmp") + ": The file cannot be found.\n\n"))
        << told.toStdString();
    // No part of the sheet came out, and the clerk is told so.
    EXPECT_FALSE(QFile::exists(path("sheet.pdf")));
    EXPECT_TRUE(told.endsWith("Nothing was written to the file " + path("sheet.pdf") + "."))
        << told.toStdString();
}

// A picture file replaced since the design was opened by one that cannot
// be read at the printed size: nothing is said before the print dialog (the
// screen still shows the picture), then the job stops before its first page
// and names the file and why; no sheet is printed without the picture.
TEST_F(LayoutEditorPrinting, PictureThatCannotBeDrawnAtPrintSizeStopsTheJobUnprinted) {
    QByteArray bmp;
    {
        QFile f(path("assets/black.bmp"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bmp = f.readAll();
    }
    const struct {
        const char* what;
        QByteArray bytes;
        const char* why;
    } replacements[] = {
        {"no picture at all", QByteArray("this is no picture, only text"),
         "The file is no BMP, JPEG, PCX or TIFF picture."},
        {"its pixels cut off", bmp.left(60),
         "The picture is damaged, cut short or of a kind the program does not read."},
    };
    for (const auto& r : replacements) {
        SCOPED_TRACE(r.what);
        QFile::remove(path("sheet.pdf"));
        {
            QFile f(path("assets/black.bmp"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(r.bytes), r.bytes.size());
        }
        rt::MessageScript messages;
        bool seen = false;
        answerPrint("8", 1, &seen);
        editor_->PRINTIT();
        EXPECT_TRUE(seen);
        ASSERT_EQ(messages.shown().size(), 1);
        const rt::ShownMessage& shown = messages.shown()[0];
        EXPECT_EQ(shown.caption, "Prayer Cards");
        EXPECT_TRUE(shown.text.startsWith("Nothing was printed")) << shown.text.toStdString();
        EXPECT_TRUE(shown.text.contains(path("assets/black.bmp") + ": " + r.why))
            << shown.text.toStdString();
        EXPECT_FALSE(QFile::exists(path("sheet.pdf")));
        EXPECT_TRUE(editor_->OPRNTR.isNull());
    }
    // The picture put back, the same design prints whole.
    QFile::remove(path("assets/black.bmp"));
    {
        QFile f(path("assets/black.bmp"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bmp), bmp.size());
    }
    rt::MessageScript messages;
    answerPrint("8", 1);
    editor_->PRINTIT();
    EXPECT_TRUE(messages.shown().isEmpty());
    EXPECT_EQ(test::darkAreas(test::rasterisePdf(path("sheet.pdf"), kDpi)).size(), 8);
}

TEST_F(LayoutEditorPrinting, ReverseSideFormTurnsTheCards) {
    answerPrint("8", 3);
    editor_->PRINTIT();
    const QImage page = test::rasterisePdf(path("sheet.pdf"), kDpi);
    const QList<QRect> cards = test::darkAreas(page);
    ASSERT_EQ(cards.size(), 8);
    const QPoint origin = printableOrigin(true);
    const int pageWide = page.width() - 2 * origin.x();
    // The card at origin (0, 4.25) shifted one inch, then turned about the page centre.
    const int expectedLeft = origin.x() + pageWide - (0 + 100 + 200);
    bool found = false;
    for (const QRect& r : cards) found |= std::abs(r.left() - expectedLeft) <= 2;
    EXPECT_TRUE(found);
}

TEST_F(LayoutEditorPrinting, WindowStaysOpenUntilTheJobReturnsAndCancelStopsIt) {
    answerPrint("8", 1);
    bool refused = false;
    bool heldWhileCancelled = false;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!editor_->OPRNTR) return;
        auto* progress = editor_->findChild<PRINTABORT*>();
        if (!progress || !progress->isVisible()) return;
        watch.stop();
        rt::MessageScript quiet;
        refused = !editor_->QUERYCLOSE();
        progress->cancelButton()->click();
        // Cancel asks the job to stop; the window is held until it returns.
        heldWhileCancelled = !editor_->OPRNTR.isNull() && !editor_->QUERYCLOSE();
    });
    watch.start();
    rt::MessageScript script;
    editor_->PRINTIT();
    EXPECT_TRUE(refused);
    EXPECT_TRUE(heldWhileCancelled);
    EXPECT_TRUE(editor_->OPRNTR.isNull());
    // A cancel is no failure; the clerk is told what came out of it.
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].icon, rt::MessageIcon::Information);
    const QString told = script.shown()[0].text;
    EXPECT_TRUE(told.startsWith("Printing was cancelled.\nNothing was")) << told.toStdString();
    EXPECT_TRUE(editor_->QUERYCLOSE());
    // Nothing came out, as told.
    EXPECT_FALSE(QFile::exists(path("sheet.pdf")));
    EXPECT_EQ(told.toStdString(), ("Printing was cancelled.\nNothing was written to the file " +
                                   path("sheet.pdf") + ".")
                                      .toStdString());
}

TEST_F(LayoutEditorPrinting, PrinterThatCannotBeOpenedIsReported) {
    shell_->PRINTER()->setOutputFileName("/nonexistent-folder/sheet.pdf");
    answerPrint("8", 1);
    rt::MessageScript script;
    editor_->PRINTIT();
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].caption, "Prayer Cards");
    EXPECT_EQ(script.shown()[0].text,
              "The file /nonexistent-folder/sheet.pdf could not be written: its folder does not "
              "exist.\n\nNothing was written to the file /nonexistent-folder/sheet.pdf.");
    EXPECT_TRUE(editor_->OPRNTR.isNull());
}

TEST_F(LayoutEditorPrinting, PaperSetToTheSheetWhenTheWorkstationAsksForIt) {
    GLPSETSIZ = true;
    answerPrint("8", 2);
    editor_->PRINTIT();
    const test::PdfInfo info = test::pdfInfo(path("sheet.pdf"));
    // 8 1/2 x 10 inches, landscape.
    EXPECT_NEAR(info.pageSize.width(), 720, 1);
    EXPECT_NEAR(info.pageSize.height(), 612, 1);
}

TEST_F(LayoutEditorPrinting, SavedAdjustmentsReachTheFormatsTable) {
    test::onNextModal([](QWidget* w) {
        auto* d = qobject_cast<PrintDialog*>(w);
        ASSERT_TRUE(d);
        test::onNextModal([](QWidget* a) {
            auto* adjust = qobject_cast<PRINTADJUST*>(a);
            ASSERT_TRUE(adjust);
            adjust->horizontal()->setValue(5);
            adjust->vertical()->setValue(-3);
            adjust->scale()->setValue(-10);
            adjust->findChild<QCheckBox*>("CHECKBOX1")->setChecked(true);
            adjust->findChild<QPushButton*>("PUSHBUTTON1")->click();
        });
        d->findChild<QPushButton*>("PUSHBUTTON4")->click();
        d->findChild<QPushButton*>("PUSHBUTTON3")->click();  // then no print
    });
    editor_->PRINTIT();
    EXPECT_EQ(editor_->APRINTS.XDEV(), 5);
    EXPECT_EQ(editor_->APRINTS.YDEV(), -3);
    EXPECT_EQ(editor_->APRINTS.SDEV(), -10);
    bool checked = false;
    for (const QJsonValue& v : test::readWithDbfread(path("formats.dbf"))["records"].toArray()) {
        const QJsonObject r = v.toObject();
        if (r["FOID"].toString().trimmed() != "PC01") {
            EXPECT_EQ(r["XDEV"].toInt(), 0) << r["FOID"].toString().toStdString();
            continue;
        }
        checked = true;
        EXPECT_EQ(r["XDEV"].toInt(), 5);
        EXPECT_EQ(r["YDEV"].toInt(), -3);
        EXPECT_EQ(r["SDEV"].toInt(), -10);
    }
    EXPECT_TRUE(checked);
    // The next print dialog starts from them.
    test::onNextModal([](QWidget* w) {
        auto* d = qobject_cast<PrintDialog*>(w);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->NHADJ, 5);
        EXPECT_EQ(d->NVADJ, -3);
        EXPECT_EQ(d->NSADJ, -10);
        d->reject();
    });
    editor_->PRINTIT();
}

// Set with the arrows of its spin button, the vertical adjustment moves the
// print as its text says: "Up 8/32 Inch" a quarter inch up, "Down" down.
TEST_F(LayoutEditorPrinting, VerticalAdjustmentMovesThePrintAsItsTextSays) {
    const auto printedTop = [this](test::SpinArrow arrow, int clicks, QString* shown) {
        test::onNextModal([=](QWidget* w) {
            auto* d = qobject_cast<PrintDialog*>(w);
            ASSERT_TRUE(d);
            test::onNextModal([=](QWidget* a) {
                auto* adjust = qobject_cast<PRINTADJUST*>(a);
                ASSERT_TRUE(adjust);
                test::clickSpinArrow(adjust->vertical(), arrow, clicks);
                *shown = adjust->verticalText();
                adjust->findChild<QPushButton*>("PUSHBUTTON1")->click();
            });
            d->findChild<QPushButton*>("PUSHBUTTON4")->click();
            d->countField()->setText("8");
            d->findChild<QRadioButton*>("RADIOBUTTON1")->click();
            d->findChild<QPushButton*>("PUSHBUTTON1")->click();
        });
        editor_->PRINTIT();
        const QList<QRect> cards = test::darkAreas(test::rasterisePdf(path("sheet.pdf"), kDpi));
        EXPECT_EQ(cards.size(), 8);
        return cards.isEmpty() ? -1 : cards[0].top();
    };
    QString shown;
    const int unmoved = printedTop(test::SpinArrow::UpOrLeft, 0, &shown);
    ASSERT_EQ(shown, "0");
    const struct {
        test::SpinArrow arrow;
        const char* text;
        int down;  // pixels at kDpi the print moves down the page
    } cases[] = {
        {test::SpinArrow::UpOrLeft, "Up 8/32 Inch", -kDpi / 4},
        {test::SpinArrow::DownOrRight, "Down 8/32 Inch", kDpi / 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const int top = printedTop(c.arrow, 8, &shown);
        EXPECT_EQ(shown.toStdString(), c.text);
        EXPECT_NEAR(top - unmoved, c.down, 1);
    }
}

TEST_F(LayoutEditorPrinting, AdjustmentsThatCannotBeStoredAreReported) {
    // Another workstation holds the format's record.
    rt::Table other;
    ASSERT_TRUE(other.open(path("formats.dbf"), rt::Table::Mode{}));
    ASSERT_TRUE(other.locate(
        [](rt::Table& t) { return t.fieldGet("FOID").toString().trimmed() == "PC01"; }));
    ASSERT_TRUE(other.rlock());
    rt::MessageScript script;
    EXPECT_FALSE(editor_->UPFORMAT(1, 2, 3));
    EXPECT_EQ(script.shown().size(), 1);
    other.unlock();
    // A format the table does not hold keeps nothing and says nothing.
    editor_->CFORMAT = "ZZ99";
    EXPECT_FALSE(editor_->UPFORMAT());
    EXPECT_EQ(script.shown().size(), 1);
    editor_->CFORMAT = "PC01";
}

// The lines of a rich text as the editor shows them in select and text mode
// and as the preview draws them are the lines of the printed 600 dpi sheet.
TEST_F(LayoutEditorPrinting, RichTextBreaksItsLinesOnScreenAsOnTheSheet) {
    const QString verse = QStringLiteral(
        "The Lord is my shepherd; I shall not want. He maketh me to lie down in green "
        "pastures: he leadeth me beside the still waters.");
    ObjectDescriptor d(QStringLiteral(".RTF") + QString(47, u' ') + QString(20, u' ') +
                       QStringLiteral("L0000000R"));
    d.setBox(QRect(20, 150, 180, 200), ObjectDescriptor::Padding::Zeros);
    ASSERT_NE(
        test::addDesign("PC01", "Verse", "2026010111:00:00",
                        {{"OB1", d.text()},
                         {"OT1", "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs28 " +
                                     verse + "\\par}"}}),
        0u);
    openDesign("Verse");
    ASSERT_TRUE(editor_);
    ASSERT_EQ(editor_->CLAYOUT.trimmed(), "Verse");
    auto* rich = qobject_cast<QTextEdit*>(editor_->ALAYOUT.at(1).control.data());
    ASSERT_TRUE(rich);

    const auto shownLines = [rich] {
        QTextDocument* doc = rich->document();
        doc->documentLayout()->blockBoundingRect(doc->lastBlock());  // lays it out
        QStringList lines;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            for (int i = 0; i < b.layout()->lineCount(); ++i) {
                const QTextLine line = b.layout()->lineAt(i);
                lines << b.text().mid(line.textStart(), line.textLength()).simplified();
            }
        return lines;
    };
    ASSERT_TRUE(QMetaObject::invokeMethod(editor_, "EDITLAYOUT"));
    const QStringList select = shownLines();
    ASSERT_GE(select.size(), 3) << "the verse wraps";
    ASSERT_TRUE(QMetaObject::invokeMethod(editor_, "EDITFORM"));
    EXPECT_EQ(shownLines(), select) << "text mode";

    // The preview draws the design itself: its text rows, counted as bands
    // of dark pixels across the text's box.
    ASSERT_TRUE(QMetaObject::invokeMethod(editor_, "FORMVIEW"));
    ASSERT_FALSE(rich->isVisible());
    const QImage preview =
        editor_->CANVAS()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect box = rich->geometry();
    int bands = 0;
    bool inBand = false;
    for (int y = box.top(); y <= box.bottom() && y < preview.height(); ++y) {
        bool dark = false;
        for (int x = box.left(); x <= box.right() && x < preview.width() && !dark; ++x)
            dark = qGray(preview.pixel(x, y)) < 128;
        if (dark && !inBand) ++bands;
        inBand = dark;
    }
    EXPECT_EQ(bands, select.size()) << "preview";

    answerPrint("1", 1);
    editor_->PRINTIT();
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {"-layout", path("sheet.pdf"), "-"});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0);
    QStringList printed;
    for (const QString& line : QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n'))
        if (!line.simplified().isEmpty()) printed << line.simplified();
    // The sheet's cards stand side by side: each printed row holds the same
    // line of every card in it.
    ASSERT_FALSE(printed.isEmpty());
    const int across = int(printed[0].count(select[0]));
    ASSERT_GE(across, 1);
    ASSERT_EQ(printed.size() % select.size(), 0) << printed.join(u'|').toStdString();
    for (int i = 0; i < printed.size(); ++i)
        EXPECT_EQ(printed[i], QStringList(across, select[i % select.size()]).join(u' ')) << i;
}

// A blank line typed under a centred line stays centred in the stored text
// and on the printed sheet: centred line, Return, Return, another line.
TEST_F(LayoutEditorPrinting, BlankLineUnderACentredLineIsStoredAndPrinted) {
    ObjectDescriptor d(QStringLiteral(".RTF") + QString(47, u' ') + QString(20, u' ') +
                       QStringLiteral("C0000000R"));
    d.setBox(QRect(10, 150, 170, 150), ObjectDescriptor::Padding::Zeros);
    ASSERT_NE(test::addDesign("PC01", "Program", "2026010112:00:00", {{"OB1", d.text()}}), 0u);
    openDesign("Program");
    ASSERT_TRUE(editor_);
    auto* rich = qobject_cast<MULTIRICH*>(editor_->ALAYOUT.at(1).control.data());
    ASSERT_TRUE(rich);
    ASSERT_TRUE(QMetaObject::invokeMethod(editor_, "EDITFORM"));
    rich->setFocus();
    QTest::keyClicks(rich, "Dates");
    QTest::keyClick(rich, Qt::Key_Return);
    QTest::keyClick(rich, Qt::Key_Return);
    QTest::keyClicks(rich, "Service");
    EXPECT_EQ(rich->paragraphAlignment(), rt::AlignCenter);

    test::onNextModal([](QWidget* w) {
        auto* save = qobject_cast<DLGSAVELAYOUT*>(w);
        ASSERT_TRUE(save);
        save->findChild<QPushButton*>("PUSHBUTTON1")->click();
    });
    test::clickInNextModal("OK");  // overwrite the design shown
    ASSERT_TRUE(QMetaObject::invokeMethod(editor_, "SAVE"));
    ASSERT_FALSE(editor_->LCHANGE);
    QString stored;
    for (const QJsonValue& v : test::readWithDbfread(path("layout.dbf"))["records"].toArray())
        if (v["LODE"].toString().trimmed() == "Program") stored = v["OT1"].toString();
    QTextDocument doc;
    rt::setDocumentText(doc, stored);
    ASSERT_EQ(doc.blockCount(), 3) << stored.toStdString();
    EXPECT_EQ(doc.toPlainText(), "Dates\n\nService");
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        EXPECT_EQ(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter)
            << b.blockNumber();

    answerPrint("1", 1);
    editor_->PRINTIT();
    // Each card's two words: the second as far across as the first, two
    // lines lower.
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"),
               {"-bbox", "-f", "1", "-l", "1", path("sheet.pdf"), "-"});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0);
    static const QRegularExpression word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(\w+)</word>)re");
    QList<QRectF> dates, service;
    for (auto it = word.globalMatch(QString::fromUtf8(tool.readAllStandardOutput()));
         it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QRectF box(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                         QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
        (m.captured(5) == "Dates" ? dates : service) << box;
    }
    ASSERT_FALSE(dates.isEmpty());
    ASSERT_EQ(dates.size(), service.size());
    for (qsizetype i = 0; i < dates.size(); ++i) {
        EXPECT_NEAR(service[i].center().x(), dates[i].center().x(), 1.0) << "card " << i;
        const double lines = (service[i].top() - dates[i].top()) / dates[i].height();
        EXPECT_GT(lines, 1.6) << "card " << i << ": no blank line between";
        EXPECT_LT(lines, 2.6) << "card " << i;
    }
}

}  // namespace
}  // namespace qf
