// The sheet printer: every item of a sheet printed to PDF, rasterised and
// measured against the format's origins, and the plan's arithmetic.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>
#include <new>

#include "common/printsetup.h"
#include "controls/canvascoords.h"
#include "data/tables.h"
#include "editor/designrenderer.h"
#include "editor/designsnapshot.h"
#include "editor/formatarray.h"
#include "editor/objectkind.h"
#include "editor/pdfsheet.h"
#include "editor/printplan.h"
#include "editor/sheetprinter.h"
#include "harness/childrun.h"
#include "harness/filebytes.h"
#include "harness/noroom.h"
#include "harness/startfolderfixture.h"
#include "runtime/image/dibimage.h"
#include "runtime/image/picturecache.h"

namespace {

using qf::FormatArray;
using qf::ItemPlacement;
using qf::PrintPlan;
using qf::PrintRequest;
using qf::PrintSettings;

constexpr int kDpi = 300;

// A design that fills its whole canvas black with a white notch near its top
// left corner, so a measured card shows where it is and which way it is turned.
qf::rt::DesignPicture cardPicture(const QSizeF& canvas) {
    return qf::rt::DesignPicture(QRectF(QPointF(0, 0), canvas), [canvas](QPainter& p) {
        p.fillRect(QRectF(QPointF(0, 0), canvas), Qt::black);
        p.fillRect(QRectF(canvas.width() * 0.1, canvas.height() * 0.1, canvas.width() * 0.2,
                          canvas.height() * 0.2),
                   Qt::white);
    });
}

// The prayer-card reverse-side form as the product places it.
void reverseSide(ItemPlacement& p) {
    if (p.form != 3) return;
    if (p.format == "PC01" || p.format == "PC03") p.rect.translate(300 * (p.dpiY / 300), 0);
    if (p.format != "PC02") p.halfTurn = true;
}

class SheetPrinting : public qf::test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(QF_SHIPPED_DIR "/formats.dbf"), path("formats.dbf")));
    }

    FormatArray format(const QString& code) {
        qf::data::FORMATS table;
        auto a = FormatArray::read(table, code);
        EXPECT_TRUE(a.has_value()) << code.toStdString();
        return a.value_or(FormatArray());
    }

    QSizeF canvas(const QString& code) {
        qf::data::FORMATS table;
        return QSizeF(FormatArray::canvasSize(table, code).value_or(QSize(100, 100)));
    }

    // The plan of a sheet of the format `code` in landscape, as shipped.
    PrintPlan landscapePlan(const QString& code) {
        PrintRequest request;
        request.landscape = true;
        return PrintPlan::make(format(code), code, request, PrintSettings());
    }

    // Sets `printer` to print the PDF file `name`, a landscape page without
    // margins.
    void toLandscapePdf(QPrinter& printer, const QString& name) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path(name));
        printer.setResolution(kDpi);
        printer.setPageOrientation(QPageLayout::Landscape);
        printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    }

    // Prints the plan to a PDF page of letter paper without margins.
    QString print(const PrintPlan& plan, qf::SheetPrinter::PlaceItem place = {},
                  const QString& name = "sheet.pdf") {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path(name));
        printer.setResolution(kDpi);
        printer.setPageSize(plan.setsPaper() ? qf::paperSizeFor(plan.paperLength, plan.paperWidth)
                                             : QPageSize(QPageSize::Letter));
        printer.setPageOrientation(plan.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        printer.setPageMargins(QMarginsF(0, 0, 0, 0));
        const QSizeF c = canvas(plan.formatCode);
        qf::SheetPrinter sheet(
            printer, plan, [c] { return cardPicture(c); }, place);
        EXPECT_TRUE(sheet.START()) << sheet.error().toStdString();
        return path(name);
    }
};

// Where item k must land on a page of height `pageHigh`, worked out from the
// format's inches: bottom-left corner at the origin plus the offsets.
QRect expectedCard(const FormatArray& f, int k, double h, double v, double scale, int pageHigh,
                   double inset = 0.5) {
    const double x = (f.itemX(k) + h) * kDpi;
    const double yUp = (f.itemY(k) + v) * kDpi;
    const double w = (f.SUBW() - inset) * kDpi * scale;
    const double hi = (f.SUBH() - inset) * kDpi * scale;
    return QRect(int(x), int(pageHigh - yUp - hi), int(w), int(hi));
}

bool near(const QRect& a, const QRect& b, int tol = 2) {
    return std::abs(a.left() - b.left()) <= tol && std::abs(a.top() - b.top()) <= tol &&
           std::abs(a.right() - b.right()) <= tol && std::abs(a.bottom() - b.bottom()) <= tol;
}

QString str(const QRect& r) {
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

void expectCards(const QImage& page, QList<QRect> expected, bool turned) {
    std::sort(expected.begin(), expected.end(), [](const QRect& a, const QRect& b) {
        return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
    });
    const QList<QRect> found = qf::test::darkAreas(page);
    ASSERT_EQ(found.size(), expected.size());
    for (int i = 0; i < found.size(); ++i) {
        EXPECT_TRUE(near(found[i], expected[i]))
            << "card " << i << " at " << str(found[i]).toStdString() << ", expected "
            << str(expected[i]).toStdString();
        // The notch sits near the top left, or near the bottom right when turned.
        const QRect& r = found[i];
        const double fx = turned ? 0.8 : 0.2, fy = turned ? 0.8 : 0.2;
        const QPoint notch(r.left() + int(r.width() * fx), r.top() + int(r.height() * fy));
        EXPECT_GT(qGray(page.pixel(notch)), 128) << "card " << i << " turned the wrong way";
    }
}

}  // namespace

TEST_F(SheetPrinting, EveryCardAtItsOriginWithAdjustmentsAndScale) {
    struct Case {
        const char* format;
        int hadj, vadj, sadj;
        double h, v, scale;  // what the card must show
    } cases[] = {
        {"PC01", 0, 0, 0, 0, 0, 1.0},
        {"PC01", 16, 8, 0, 0.5, 0.25, 1.0},  // half an inch right, a quarter up
        {"PC01", 65, -65, 21, 0, 0, 1.0},    // out of range: ignored, not clipped
        {"PC01", 0, 0, -10, 0, 0, 0.9},      // smaller, anchored bottom left
        {"PC02", 8, 0, 5, 0.25, 0, 1.05},    // portrait sheet
        {"PC04", 0, 4, 0, 0, 0.125, 1.0},    // six cards
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format + std::string(" ") + std::to_string(c.hadj) + "," +
                     std::to_string(c.vadj) + "," + std::to_string(c.sadj));
        const FormatArray f = format(c.format);
        PrintRequest request;
        request.NFORM = 1;
        request.NHADJ = c.hadj;
        request.NVADJ = c.vadj;
        request.NSADJ = c.sadj;
        request.landscape = f.isLandscape();
        const PrintPlan plan = PrintPlan::make(f, c.format, request, PrintSettings());
        const QImage page = qf::test::rasterisePdf(print(plan), kDpi);
        ASSERT_FALSE(page.isNull());
        ASSERT_EQ(page.size(), f.isLandscape() ? QSize(3300, 2550) : QSize(2550, 3300));
        QList<QRect> expected;
        for (int k = 1; k <= f.NSUB(); ++k)
            expected << expectedCard(f, k, c.h, c.v, c.scale, page.height());
        expectCards(page, expected, false);
    }
}

TEST_F(SheetPrinting, ReverseSideFormTurnsAndShifts) {
    struct Case {
        const char* format;
        bool shifted, turned;
    } cases[] = {
        {"PC01", true, true},
        {"PC03", true, true},
        {"PC04", false, true},
        {"PC02", false, false},  // prints as form 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const FormatArray f = format(c.format);
        PrintRequest request;
        request.NFORM = 3;
        request.landscape = f.isLandscape();
        const PrintPlan plan = PrintPlan::make(f, c.format, request, PrintSettings());
        const QImage page = qf::test::rasterisePdf(print(plan, reverseSide), kDpi);
        ASSERT_FALSE(page.isNull());
        QList<QRect> expected;
        for (int k = 1; k <= f.NSUB(); ++k) {
            QRect r = expectedCard(f, k, 0, 0, 1.0, page.height());
            if (c.shifted) r.translate(kDpi, 0);  // 300 x (300 div 300) pixels
            if (c.turned)
                r = QRect(page.width() - r.right() - 1, page.height() - r.bottom() - 1, r.width(),
                          r.height());
            expected << r;
        }
        expectCards(page, expected, c.turned);
    }
}

TEST_F(SheetPrinting, LandscapeSheetOffsetsReachThePage) {
    // PC03 on a sheet 8 inches high: centred feed moves the cards up a quarter inch.
    FormatArray f = format("PC03");
    f.set(FormatArray::kFHIG, 8.0);
    PrintRequest request;
    request.NFORM = 1;
    request.landscape = true;
    PrintSettings settings;
    settings.manualFeedEdge = false;
    const PrintPlan plan = PrintPlan::make(f, "PC03", request, settings);
    const QImage page = qf::test::rasterisePdf(print(plan), kDpi);
    ASSERT_FALSE(page.isNull());
    QList<QRect> expected;
    for (int k = 1; k <= 4; ++k) expected << expectedCard(f, k, 0, 0.25, 1.0, page.height());
    expectCards(page, expected, false);
}

TEST_F(SheetPrinting, MissingPictureLeavesItsItemOut) {
    const FormatArray f = format("PC01");
    PrintRequest request;
    request.landscape = true;
    const PrintPlan plan = PrintPlan::make(f, "PC01", request, PrintSettings());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path("gap.pdf"));
    printer.setResolution(kDpi);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    int asked = 0;
    const QSizeF c = canvas("PC01");
    qf::SheetPrinter sheet(printer, plan,
                           [&] { return ++asked == 2 ? qf::rt::DesignPicture() : cardPicture(c); });
    ASSERT_TRUE(sheet.START());
    EXPECT_EQ(asked, 8);  // built anew for every item
    EXPECT_EQ(qf::test::darkAreas(qf::test::rasterisePdf(path("gap.pdf"), 50)).size(), 7);
}

// A later item whose picture cannot be drawn stops the job there, in a
// copies job and in a sequence: the items before it were drawn, nothing
// after it is asked for, no part of the sheet is written, and the error
// names the picture and why.
TEST_F(SheetPrinting, LaterItemThatCannotBeDrawnStopsTheJobThere) {
    const PrintPlan plan = landscapePlan("PC01");  // eight a sheet
    const QSizeF c = canvas("PC01");
    const QString line = QStringLiteral("late.bmp: The file cannot be found.");
    // The card, or at the third ask one whose picture is gone.
    const auto picture = [&](int asked) {
        if (asked != 3) return cardPicture(c);
        return qf::rt::DesignPicture(
            QRectF(QPointF(0, 0), c), [](QPainter&) {},
            [line](const QTransform&) { return QStringList{line}; });
    };
    for (const bool sequence : {false, true}) {
        SCOPED_TRACE(sequence ? "sequence" : "copies");
        QFile::remove(path("late.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        toLandscapePdf(printer, "late.pdf");
        int asked = 0;
        std::unique_ptr<qf::SheetPrinter> sheet;
        if (sequence)
            sheet = std::make_unique<qf::SheetPrinter>(printer, plan, 8, false, [&](int number) {
                EXPECT_EQ(number, ++asked);
                return picture(number);
            });
        else
            sheet =
                std::make_unique<qf::SheetPrinter>(printer, plan, [&] { return picture(++asked); });
        QList<int> done;
        QObject::connect(sheet.get(), &qf::SheetPrinter::progress, [&](int d, int total) {
            done << d;
            EXPECT_EQ(total, 8);
        });
        EXPECT_FALSE(sheet->START());
        EXPECT_FALSE(sheet->wasCancelled());
        EXPECT_FALSE(sheet->isRunning());
        EXPECT_EQ(asked, 3);
        EXPECT_EQ(done, (QList<int>{1, 2}));
        EXPECT_EQ(sheet->error(), "Printing stopped: these pictures cannot be printed.\n\n" + line);
        // No part of the sheet came out.
        EXPECT_FALSE(QFile::exists(path("late.pdf")));
    }
}

// Memory that runs out anywhere in a job stops it, saying so, and the
// program goes on: asking for the first item or checking its pictures (a
// header read that finds no memory) stops it before the printer is opened;
// checking or drawing a later item stops it there, the items before it
// drawn. The engine is ended every time, and the print before it stays
// byte for byte, the job opened or not.
TEST_F(SheetPrinting, MemoryThatRunsOutStopsTheJobSayingSo) {
    const PrintPlan plan = landscapePlan("PC01");  // eight a sheet
    const QSizeF c = canvas("PC01");
    enum class Step { Asking, Checking, Drawing };
    const struct {
        const char* name;
        int item;
        Step step;
    } cases[] = {
        {"asking for the first", 1, Step::Asking},
        {"checking the first", 1, Step::Checking},
        {"checking the third", 3, Step::Checking},
        {"drawing the third", 3, Step::Drawing},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        {
            QFile before(path("short.pdf"));  // the print before
            ASSERT_TRUE(before.open(QIODevice::WriteOnly | QIODevice::Truncate));
            before.write("earlier print");
        }
        QPrinter printer(QPrinter::HighResolution);
        toLandscapePdf(printer, "short.pdf");
        int asked = 0;
        qf::SheetPrinter sheet(printer, plan, [&] {
            if (++asked != k.item) return cardPicture(c);
            if (k.step == Step::Asking) throw std::bad_alloc();
            const bool drawing = k.step == Step::Drawing;
            return qf::rt::DesignPicture(
                QRectF(QPointF(0, 0), c),
                [drawing](QPainter&) {
                    if (drawing) throw std::bad_alloc();
                },
                [drawing](const QTransform&) {
                    if (!drawing) throw std::bad_alloc();
                    return QStringList();
                });
        });
        QList<int> done;
        QObject::connect(&sheet, &qf::SheetPrinter::progress, [&](int d, int) { done << d; });
        EXPECT_FALSE(sheet.START());
        EXPECT_FALSE(sheet.wasCancelled());
        EXPECT_FALSE(sheet.isRunning());
        const QString stopped = "Printing stopped. There is not enough memory for the picture.";
        EXPECT_EQ(sheet.error(), stopped);
        EXPECT_EQ(sheet.report(), stopped + "\n\nNothing was written to the file " +
                                      path("short.pdf") + "; it holds the print before it.");
        EXPECT_EQ(done, k.item == 1 ? QList<int>() : QList<int>({1, 2}));
        QFile after(path("short.pdf"));
        ASSERT_TRUE(after.open(QIODevice::ReadOnly)) << "the earlier print was removed";
        EXPECT_EQ(after.readAll(), "earlier print");
        EXPECT_EQ(printer.outputFileName(), path("short.pdf"));
        EXPECT_EQ(QDir(path(".")).entryList({".qfprint-*"}, QDir::Files | QDir::Hidden),
                  QStringList());
        EXPECT_FALSE(printer.paintingActive()) << "the engine was left open";
    }
}

// Qt's PDF writer that cannot compress what is drawn for want of memory
// writes it empty and only warns: whichever of its warnings comes while an
// item is drawn stops the job for want of memory there, and no file is
// written, also when the logging rules hide the default category's
// warnings. A warning outside a job stops nothing.
TEST_F(SheetPrinting, WriterThatDropsWhatWasDrawnStopsTheJob) {
    const PrintPlan plan = landscapePlan("PC01");  // eight a sheet
    const QSizeF c = canvas("PC01");
    const struct {
        const char* warning;
        bool hidden;  // by the logging rules
    } cases[] = {
        {"QPdfStream::writeCompressed: Error in compress()", false},
        {"qCompress: Z_MEM_ERROR", false},
        {"QPdfStream::writeCompressed: Error in compress()", true},
    };
    for (const auto& k : cases) {
        const char* warning = k.warning;
        SCOPED_TRACE(std::string(warning) + (k.hidden ? ", hidden" : ""));
        QLoggingCategory::setFilterRules(k.hidden ? QStringLiteral("default.warning=false")
                                                  : QString());
        QPrinter printer(QPrinter::HighResolution);
        toLandscapePdf(printer, "dropped.pdf");
        int asked = 0;
        qf::SheetPrinter sheet(printer, plan, [&] {
            if (++asked != 3) return cardPicture(c);
            return qf::rt::DesignPicture(QRectF(QPointF(0, 0), c),
                                         [warning](QPainter&) { qWarning("%s", warning); });
        });
        QList<int> done;
        QObject::connect(&sheet, &qf::SheetPrinter::progress, [&](int d, int) { done << d; });
        EXPECT_FALSE(sheet.START());
        EXPECT_EQ(asked, 3);
        EXPECT_EQ(done, QList<int>({1, 2, 3}));
        QLoggingCategory::setFilterRules(QString());
        EXPECT_EQ(sheet.report(),
                  "Printing stopped. There is not enough memory to print.\n\n"
                  "Nothing was written to the file " +
                      path("dropped.pdf") + ".");
        EXPECT_FALSE(QFile::exists(path("dropped.pdf")));
    }
    qWarning("QPdfStream::writeCompressed: Error in compress()");
    EXPECT_EQ(qf::test::darkAreas(qf::test::rasterisePdf(print(plan), 50)).size(), 8);
}

// A Cancel before the first item is drawn, in a copies job and in a
// sequence, leaves the file of the print before it byte for byte, and the
// clerk is told so.
TEST_F(SheetPrinting, CancelBeforeTheFirstItemLeavesTheEarlierFile) {
    const PrintPlan plan = landscapePlan("PC01");
    const QSizeF c = canvas("PC01");
    const QString file = print(plan);  // the print before
    QFile before(file);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray earlier = before.readAll();
    before.close();
    ASSERT_FALSE(earlier.isEmpty());
    for (const bool sequence : {false, true}) {
        SCOPED_TRACE(sequence ? "sequence" : "copies");
        QPrinter printer(QPrinter::HighResolution);
        toLandscapePdf(printer, "sheet.pdf");
        int asked = 0;
        std::unique_ptr<qf::SheetPrinter> sheet;
        if (sequence)
            sheet = std::make_unique<qf::SheetPrinter>(printer, plan, 8, false, [&](int) {
                ++asked;
                return cardPicture(c);
            });
        else
            sheet = std::make_unique<qf::SheetPrinter>(printer, plan, [&] {
                ++asked;
                return cardPicture(c);
            });
        // The clerk's click, taken where the job first lets Cancel in.
        QMetaObject::invokeMethod(sheet.get(), "ABORT", Qt::QueuedConnection);
        EXPECT_FALSE(sheet->START());
        EXPECT_TRUE(sheet->wasCancelled());
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(sheet->report(), "Printing was cancelled.\nNothing was written to the file " +
                                       file + "; it holds the print before it.");
        QFile after(file);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_TRUE(after.readAll() == earlier) << "the earlier print was touched";
    }
}

// An item that runs short of memory as it is drawn stops the job, in a
// copies job and in a sequence, at the first item and a later one: the
// print before it stays byte for byte, and the clerk is told so.
TEST_F(SheetPrinting, ItemShortOfMemoryStopsTheJobAndLeavesNoUnfinishedFile) {
    const FormatArray f = format("PC01");  // eight a sheet
    PrintRequest request;
    request.landscape = true;
    const PrintPlan plan = PrintPlan::make(f, "PC01", request, PrintSettings());
    const QSizeF c = canvas("PC01");
    const struct {
        const char* name;
        bool sequence;
        int shortAt;  // the item whose drawing finds no memory
    } cases[] = {
        {"copies, third item", false, 3},
        {"sequence, third item", true, 3},
        {"copies, first item", false, 1},
        {"sequence, first item", true, 1},
    };
    const QString file = path("print.pdf");
    ASSERT_TRUE(QFile::exists(print(plan, {}, "print.pdf")));  // the print before
    const QByteArray earlier = qf::test::readAll(file);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setResolution(kDpi);
        printer.setPageOrientation(QPageLayout::Landscape);
        printer.setPageMargins(QMarginsF(0, 0, 0, 0));
        const auto picture = [&](int asked) {
            if (asked != row.shortAt) return cardPicture(c);
            return qf::rt::DesignPicture(QRectF(QPointF(0, 0), c),
                                         [](QPainter&) { throw std::bad_alloc(); });
        };
        int asked = 0;
        std::unique_ptr<qf::SheetPrinter> sheet;
        if (row.sequence)
            sheet = std::make_unique<qf::SheetPrinter>(printer, plan, 8, false,
                                                       [&](int number) { return picture(number); });
        else
            sheet =
                std::make_unique<qf::SheetPrinter>(printer, plan, [&] { return picture(++asked); });
        EXPECT_FALSE(sheet->START());
        EXPECT_FALSE(sheet->wasCancelled());
        EXPECT_EQ(sheet->report(), "Printing stopped. " + qf::rt::DibImage::notEnoughMemory() +
                                       "\n\nNothing was written to the file " + file +
                                       "; it holds the print before it.");
        EXPECT_TRUE(qf::test::readAll(file) == earlier) << "the earlier print was touched";
    }
    // With its memory back the job prints whole, in place of the earlier print.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    qf::SheetPrinter whole(printer, plan, [&] { return cardPicture(c); });
    EXPECT_TRUE(whole.START()) << whole.error().toStdString();
    EXPECT_TRUE(whole.replacedAFile());
    EXPECT_EQ(qf::test::pdfInfo(file).pages, 1);
}

// A print to a file that cannot be written whole, on a full disk or past the
// limit of a file's size, is a stop saying why: the print before it stays
// byte for byte and no work file is left beside it. With room again the
// next print takes its place. The limit's row runs in a process started
// afresh, where only the start keeps SIGXFSZ from ending it.
TEST_F(SheetPrinting, FileWithoutRoomIsAStopAndTheEarlierPrintStays) {
    const PrintPlan plan = landscapePlan("PC01");
    const QSizeF c = canvas("PC01");
    for (const auto kind : {qf::test::NoRoomKind::FileSizeLimit, qf::test::NoRoomKind::FullDisk}) {
        const bool limit = kind == qf::test::NoRoomKind::FileSizeLimit;
        const QString row = limit ? "file-size limit" : "full disk";
        SCOPED_TRACE(row.toStdString());
        if (!qf::test::rowRunsHere(row, limit)) continue;
        QTemporaryDir dir;
        qf::test::NoRoom room(kind, dir.path());
        if (!room.unavailable().isEmpty()) GTEST_SKIP() << room.unavailable().toStdString();
        const QString file = room.path("sheet.pdf");
        qf::test::writeAll(file, "earlier print");
        for (const bool sequence : {false, true}) {
            SCOPED_TRACE(sequence ? "sequence" : "copies");
            QPrinter printer(QPrinter::HighResolution);
            toLandscapePdf(printer, "unused.pdf");
            printer.setOutputFileName(file);
            std::unique_ptr<qf::SheetPrinter> sheet;
            if (sequence)
                sheet = std::make_unique<qf::SheetPrinter>(printer, plan, 8, false,
                                                           [&](int) { return cardPicture(c); });
            else
                sheet = std::make_unique<qf::SheetPrinter>(printer, plan,
                                                           [&] { return cardPicture(c); });
            ASSERT_TRUE(room.start());
            const bool printed = sheet->START();
            room.stop();
            EXPECT_FALSE(printed);
            EXPECT_FALSE(sheet->replacedAFile());
            const QString why = "The file " + file + " could not be written: " + room.cause() +
                                ".\n" + room.remedy();
            EXPECT_EQ(sheet->error(), why);
            EXPECT_EQ(sheet->report(), why + "\n\nNothing was written to the file " + file +
                                           "; it holds the print before it.");
            EXPECT_EQ(qf::test::readAll(file), "earlier print");
            EXPECT_EQ(room.names(), QStringList{"sheet.pdf"});
            EXPECT_EQ(printer.outputFileName(), file);
        }
        if (!limit) continue;
        QPrinter printer(QPrinter::HighResolution);
        toLandscapePdf(printer, "unused.pdf");
        printer.setOutputFileName(file);
        qf::SheetPrinter whole(printer, plan, [&] { return cardPicture(c); });
        ASSERT_TRUE(whole.START()) << whole.report().toStdString();
        EXPECT_TRUE(whole.replacedAFile());
        EXPECT_EQ(qf::test::darkAreas(qf::test::rasterisePdf(file, 50)).size(), 8);
        EXPECT_EQ(room.names(), QStringList{"sheet.pdf"});
    }
}

// A Cancel clicked while the last item is drawn, or the only item of a job
// whose device makes the copies, is taken before the job ends: nothing is
// written, and the clerk is told so.
TEST_F(SheetPrinting, CancelDuringTheLastItemIsTaken) {
    const PrintPlan eight = landscapePlan("PC01");
    PrintPlan one = eight;
    one.positions = {eight.positions.first()};
    const QSizeF c = canvas("PC01");
    const struct {
        const char* name;
        const PrintPlan& plan;
        int last;
    } cases[] = {{"the eighth of eight", eight, 8}, {"the only one", one, 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        QPrinter printer(QPrinter::HighResolution);
        toLandscapePdf(printer, "last.pdf");
        int asked = 0;
        qf::SheetPrinter* running = nullptr;
        qf::SheetPrinter sheet(printer, k.plan, [&] {
            // The clerk's click, while the item is made ready.
            if (++asked == k.last)
                QMetaObject::invokeMethod(running, "ABORT", Qt::QueuedConnection);
            return cardPicture(c);
        });
        running = &sheet;
        QList<int> done;
        QObject::connect(&sheet, &qf::SheetPrinter::progress, [&](int d, int) { done << d; });
        EXPECT_FALSE(sheet.START());
        EXPECT_TRUE(sheet.wasCancelled());
        EXPECT_EQ(done.size(), k.last);
        EXPECT_EQ(sheet.report(), "Printing was cancelled.\nNothing was written to the file " +
                                      path("last.pdf") + ".");
        EXPECT_FALSE(QFile::exists(path("last.pdf")));
    }
}

// A sheet of identical cards whose design has a photo on its background
// layer: the photo is read from its file once and the PDF holds one image
// for all eight cards.
TEST_F(SheetPrinting, IdenticalCardsHoldTheirPhotoOnce) {
    QImage photo(1200, 1800, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) photo.setPixel(x, y, qRgb(x % 200, y % 200, 60));
    // A design's pictures live in the picture folder.
    ASSERT_TRUE(QDir().mkpath("assets"));
    ASSERT_TRUE(qf::rt::DibImage(photo, 24).save("assets/photo.jpg", qf::rt::ImageFormat::Jpeg));
    const FormatArray f = format("PC01");
    PrintRequest request;
    request.landscape = true;
    const PrintPlan plan = PrintPlan::make(f, "PC01", request, PrintSettings());
    ASSERT_EQ(plan.positions.size(), 8);
    const QSize c = canvas("PC01").toSize();
    qf::SnapshotObject object;
    object.slot = 1;
    object.descriptor.setType(qf::ObjectDescriptor::kPicture);
    object.descriptor.setBox(QRect(QPoint(0, 0), c), qf::ObjectDescriptor::Padding::Zeros);
    object.descriptor.setLayer(u'B');
    object.box = QRect(QPoint(0, 0), c);
    object.fileName = path("assets/photo.jpg");
    object.kind = std::make_shared<qf::PictureKind>();
    qf::DesignSnapshot design{c, {object}};

    qf::rt::PictureCache& cache = qf::rt::PictureCache::shared();
    cache.clear();
    const int decodesBefore = cache.decodes();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path("photos.pdf"));
    printer.setResolution(kDpi);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    qf::SheetPrinter sheet(printer, plan, [&] {
        return qf::rt::DesignPicture(QRectF(QPointF(0, 0), QSizeF(c)), [design](QPainter& p) {
            qf::renderDesign(p, design, qf::RenderOptions());
        });
    });
    ASSERT_TRUE(sheet.START());
    EXPECT_EQ(cache.decodes() - decodesBefore, 1);

    // Every card shows the photo.
    const QImage page = qf::test::rasterisePdf(path("photos.pdf"), 50);
    const QPoint origin(int((f.itemX(1) + 1.0) * 50), page.height() - int((f.itemY(1) + 1.0) * 50));
    EXPECT_LT(qGray(page.pixel(origin)), 250);

    QProcess list;
    list.start("pdfimages", {"-list", path("photos.pdf")});
    ASSERT_TRUE(list.waitForFinished(60000));
    // One row per image drawn; the object number tells which image it is.
    const QByteArray listing = list.readAllStandardOutput();
    int drawn = 0;
    QSet<int> objects;
    QSize embedded;
    for (const QByteArray& line : listing.split('\n')) {
        const QList<QByteArray> cols = line.simplified().split(' ');
        if (cols.size() > 10 && cols[2] == "image") {
            ++drawn;
            objects << cols[10].toInt();
            embedded = QSize(cols[3].toInt(), cols[4].toInt());
        }
    }
    EXPECT_EQ(drawn, 8) << listing.constData();
    EXPECT_EQ(objects.size(), 1) << listing.constData();
    // The one image is the card's picture layer at the printed size.
    const QSizeF card((f.SUBW() - 0.5) * kDpi, (f.SUBH() - 0.5) * kDpi);
    EXPECT_LE(embedded.width(), int(card.width()) + 2);
    EXPECT_LE(embedded.height(), int(card.height()) + 2);
}

// A rotated text is as large on paper as on the screen, whatever its font
// descriptor gives for its size: its ink measured in inches in the preview
// at 96 dpi, in the control that shows it while editing, and on a PDF
// printed at 600 dpi and rasterised.
TEST_F(SheetPrinting, RotatedTextIsAsLargeOnPaperAsOnScreen) {
    constexpr int kCanvasW = 200, kCanvasH = 300, kPaperDpi = 600, kScanDpi = 300;
    const QRect box(60, 20, 80, 260);  // canvas pixels, origin bottom left
    const auto head = [](const QString& start) {
        return start.leftJustified(42, u' ') + QStringLiteral("000000000");
    };
    struct Case {
        const char* what;
        QString head;
    } cases[] = {
        {"height -13", head("10-1370000Arial")},
        {"height 0 with 10 points", head("10  070000Arial")},
        {"height 0 without points", head("00  070000Arial")},
        {"height 20 (cell)", head("10 2070000Arial")},
        {"size form 14 points", head("!  1470000Arial")},
        {"size form 0 points", head("!   070000Arial")},
        {"no face", head("10-1370000")},
    };
    // Ink in inches, from the bounding box of the dark pixels.
    const auto inkInches = [](const QImage& image, double dpi) {
        QRect ink;
        const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
        for (int y = 0; y < grey.height(); ++y)
            for (int x = 0; x < grey.width(); ++x)
                if (grey.constScanLine(y)[x] < 128) ink |= QRect(x, y, 1, 1);
        return QSizeF(ink.width() / dpi, ink.height() / dpi);
    };
    QSizeF tenPoint;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget canvas;
        canvas.resize(kCanvasW, kCanvasH);
        qf::ObjectDescriptor d(c.head + QString(20, u' ') + QStringLiteral("LRD00000D"));
        d.setBox(box, qf::ObjectDescriptor::Padding::Zeros);
        const qf::ObjectKinds kinds;
        const qf::ObjectKind* kind = kinds.of(d);
        ASSERT_NE(kind, nullptr);
        QWidget* control = kind->create(&canvas, 1, d);
        ASSERT_NE(control, nullptr);
        kind->setText(control, d, QStringLiteral("HIH"));
        const qf::DesignSnapshot design = qf::takeSnapshot(
            QSize(kCanvasW, kCanvasH), {{d, control, QStringLiteral("HIH")}}, kinds);

        QImage screen(kCanvasW, kCanvasH, QImage::Format_RGB32);
        screen.fill(Qt::white);
        {
            QPainter painter(&screen);
            qf::renderDesign(painter, design, qf::RenderOptions());
        }
        const QSizeF shown = inkInches(screen, 96);
        ASSERT_GT(shown.width(), 0.02);
        const QSizeF editing = inkInches(control->grab().toImage(), 96);

        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path("turned.pdf"));
        printer.setResolution(kPaperDpi);
        printer.setPageSize(QPageSize(QSizeF(kCanvasW / 96.0, kCanvasH / 96.0), QPageSize::Inch));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0));
        {
            QPainter painter(&printer);
            const qf::rt::DesignPicture picture(
                QRectF(0, 0, kCanvasW, kCanvasH),
                [design](QPainter& p) { qf::renderDesign(p, design, qf::RenderOptions()); });
            picture.play(painter,
                         QRectF(0, 0, kCanvasW * kPaperDpi / 96.0, kCanvasH * kPaperDpi / 96.0));
        }
        const QImage page = qf::test::rasterisePdf(path("turned.pdf"), kScanDpi);
        ASSERT_FALSE(page.isNull());
        const QSizeF printed = inkInches(page, kScanDpi);
        // Within a screen pixel and a bit, across the text and along it.
        EXPECT_NEAR(printed.width(), shown.width(), 0.02);
        EXPECT_NEAR(printed.height(), shown.height(), 0.02);
        EXPECT_NEAR(editing.width(), shown.width(), 0.02);
        EXPECT_NEAR(editing.height(), shown.height(), 0.02);
        if (QString(c.what) == "height -13") tenPoint = shown;
        // A height of 0 leaves the descriptor's point size to stand.
        if (QString(c.what) == "height 0 with 10 points") {
            EXPECT_NEAR(shown.width(), tenPoint.width(), 0.011);
            EXPECT_NEAR(shown.height(), tenPoint.height(), 0.011);
        }
    }
}

TEST_F(SheetPrinting, CopiesComeOutAsSheets) {
    const FormatArray f = format("PC01");
    PrintRequest request;
    request.landscape = true;
    request.copies = 3;
    const PrintPlan plan = PrintPlan::make(f, "PC01", request, PrintSettings());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path("copies.pdf"));
    printer.setPageOrientation(QPageLayout::Landscape);
    const QSizeF c = canvas("PC01");
    qf::SheetPrinter sheet(printer, plan, [c] { return cardPicture(c); });
    QSignalSpy progress(&sheet, &qf::SheetPrinter::progress);
    ASSERT_TRUE(sheet.START());
    // PDF output makes no copies of its own: each copy is a page.
    ASSERT_FALSE(printer.supportsMultipleCopies());
    EXPECT_EQ(qf::test::pdfInfo(path("copies.pdf")).pages, 3);
    for (int page = 1; page <= 3; ++page)
        EXPECT_EQ(qf::test::darkAreas(qf::test::rasterisePdf(path("copies.pdf"), 50, page)).size(),
                  8);
    ASSERT_EQ(progress.size(), 24);
    EXPECT_EQ(progress.last().at(0).toInt(), 24);
    EXPECT_EQ(progress.last().at(1).toInt(), 24);
}

TEST_F(SheetPrinting, AbortStopsBetweenItems) {
    const FormatArray f = format("PC01");
    PrintRequest request;
    request.landscape = true;
    const PrintPlan plan = PrintPlan::make(f, "PC01", request, PrintSettings());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path("cancel.pdf"));
    int built = 0;
    const QSizeF c = canvas("PC01");
    qf::SheetPrinter sheet(printer, plan, [&] {
        ++built;
        return cardPicture(c);
    });
    int last = 0;
    QObject::connect(&sheet, &qf::SheetPrinter::progress, [&](int done, int) {
        last = done;
        if (done == 3) sheet.ABORT();
    });
    EXPECT_FALSE(sheet.START());
    EXPECT_TRUE(sheet.wasCancelled());
    EXPECT_TRUE(sheet.error().isEmpty());
    EXPECT_FALSE(sheet.isRunning());
    EXPECT_EQ(last, 3);
    EXPECT_EQ(built, 3);
}

TEST_F(SheetPrinting, UnopenablePrinterIsReported) {
    const FormatArray f = format("PC01");
    const PrintPlan plan = PrintPlan::make(f, "PC01", PrintRequest(), PrintSettings());
    struct Case {
        QPrinter::OutputFormat output;
        QString target;
        QString says;
    } cases[] = {
        {QPrinter::PdfFormat, "/nonexistent-folder/sheet.pdf",
         "The file /nonexistent-folder/sheet.pdf could not be written: its folder does not "
         "exist."},
        {QPrinter::NativeFormat, "No Such Printer", "could not be opened"},
    };
    for (const Case& c : cases) {
        QPrinter printer;
        printer.setOutputFormat(c.output);
        if (c.output == QPrinter::PdfFormat)
            printer.setOutputFileName(c.target);
        else
            printer.setPrinterName(c.target);
        int built = 0;
        qf::SheetPrinter sheet(printer, plan, [&] {
            ++built;
            return qf::rt::DesignPicture();
        });
        EXPECT_FALSE(sheet.START());
        EXPECT_FALSE(sheet.wasCancelled());
        EXPECT_TRUE(sheet.error().contains(c.says)) << sheet.error().toStdString();
        // At most the first item, asked for and checked before the printer
        // is opened; nothing is drawn.
        EXPECT_LE(built, 1);
    }
}

// What a product's plan changes: the inset of the drawn item, the positions
// printed (the sheet count follows them), a turned copy of every item.
TEST_F(SheetPrinting, PlanInsetPositionsAndTurnedCopy) {
    const FormatArray f = format("PC01");
    PrintRequest request;
    request.landscape = true;
    const auto turnedAbout = [](const QRect& r, const QSize& page) {
        return QRect(page.width() - r.right() - 1, page.height() - r.bottom() - 1, r.width(),
                     r.height());
    };
    struct Case {
        const char* name;
        double inset;
        QList<int> positions;
        bool turnedCopy;
    } cases[] = {
        {"inset", 0.2, {1, 2, 3, 4, 5, 6, 7, 8}, false},
        {"second only", 0.5, {2}, false},
        {"turned copy", 0.5, {1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrintPlan plan = PrintPlan::make(f, "PC01", request, PrintSettings());
        EXPECT_EQ(plan.positions, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));  // the default
        plan.inset = c.inset;
        plan.positions = c.positions;
        plan.turnedCopy = c.turnedCopy;
        const QImage page = qf::test::rasterisePdf(print(plan), kDpi);
        ASSERT_FALSE(page.isNull());
        QList<QRect> expected;
        for (int k : c.positions) {
            expected << expectedCard(f, k, 0, 0, 1.0, page.height(), c.inset);
            if (c.turnedCopy) expected << turnedAbout(expected.last(), page.size());
        }
        std::sort(expected.begin(), expected.end(), [](const QRect& a, const QRect& b) {
            return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
        });
        const QList<QRect> found = qf::test::darkAreas(page);
        ASSERT_EQ(found.size(), expected.size());
        for (int i = 0; i < found.size(); ++i)
            EXPECT_TRUE(near(found[i], expected[i]))
                << str(found[i]).toStdString() << " expected " << str(expected[i]).toStdString();
        if (c.turnedCopy) {
            // The copy is the item turned: its notch near the bottom right.
            const QRect& copy = found[0].top() > page.height() / 2 ? found[0] : found[1];
            const QPoint notch(copy.left() + int(copy.width() * 0.8),
                               copy.top() + int(copy.height() * 0.8));
            EXPECT_GT(qGray(page.pixel(notch)), 128);
        }
    }
}

TEST_F(SheetPrinting, PlanWithoutPositionsPrintsNothingAndSaysSo) {
    PrintPlan plan = PrintPlan::make(format("PC01"), "PC01", PrintRequest(), PrintSettings());
    plan.positions.clear();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path("none.pdf"));
    int built = 0;
    qf::SheetPrinter sheet(printer, plan, [&] {
        ++built;
        return qf::rt::DesignPicture();
    });
    EXPECT_FALSE(sheet.START());
    EXPECT_FALSE(sheet.wasCancelled());
    EXPECT_FALSE(sheet.error().isEmpty());
    EXPECT_EQ(built, 0);
    EXPECT_FALSE(QFile::exists(path("none.pdf")));
}

// A sequence job lays different items over the positions, sheet after
// sheet, in one copy, asking for each item's picture by its number.
TEST_F(SheetPrinting, SequenceFillsSheetsInOrderAndStopsOnCancel) {
    const FormatArray f = format("PC03");  // four a sheet
    ASSERT_EQ(f.NSUB(), 4);
    PrintRequest request;
    request.landscape = true;
    request.copies = 3;  // a sequence prints every item once
    const PrintPlan plan = PrintPlan::make(f, "PC03", request, PrintSettings());
    const QSizeF c = canvas("PC03");
    struct Case {
        bool reverse;
        int cancelAfter;  // 0: never
        QList<int> numbers, positions;
        int pages;
    } cases[] = {
        {false, 0, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 1}, 2},
        {true, 0, {5, 4, 3, 2, 1}, {1, 2, 3, 4, 1}, 2},
        {false, 1, {1}, {1}, 1},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(std::to_string(cs.reverse) + " " + std::to_string(cs.cancelAfter));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path("sequence.pdf"));
        printer.setResolution(kDpi);
        printer.setPageOrientation(QPageLayout::Landscape);
        printer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QList<int> numbers, positions;
        qf::SheetPrinter sheet(
            printer, plan, 5, cs.reverse,
            [&](int number) {
                numbers << number;
                return cardPicture(c);
            },
            [&](ItemPlacement& p) { positions << p.item; });
        QList<QPair<int, int>> progress;
        QObject::connect(&sheet, &qf::SheetPrinter::progress, [&](int done, int total) {
            progress.append({done, total});
            if (done == cs.cancelAfter) sheet.ABORT();
        });
        EXPECT_EQ(sheet.START(), cs.cancelAfter == 0);
        EXPECT_EQ(numbers, cs.numbers);
        EXPECT_EQ(positions, cs.positions);
        ASSERT_FALSE(progress.isEmpty());
        EXPECT_EQ(progress.last(), qMakePair(int(cs.numbers.size()), 5));
        if (cs.cancelAfter != 0) {
            EXPECT_TRUE(sheet.wasCancelled());
            continue;
        }
        EXPECT_EQ(qf::test::pdfInfo(path("sequence.pdf")).pages, cs.pages);
        // Item 5 alone on the second sheet, in the first position.
        const QImage second = qf::test::rasterisePdf(path("sequence.pdf"), kDpi, 2);
        ASSERT_FALSE(second.isNull());
        expectCards(second, {expectedCard(f, 1, 0, 0, 1.0, second.height())}, false);
    }
}

// A printer that counts the pages a job begins: a stopped job leaves no file
// to count them in.
class PageCountingPrinter : public QPrinter {
public:
    using QPrinter::QPrinter;
    bool newPage() override {
        ++begun;
        return QPrinter::newPage();
    }
    int begun = 1;
};

// A job stopped at a sheet's end, by the clerk's Cancel (taken where the job
// next lets it in, at the first item of the next sheet) or by that item's
// picture, begins no page after the sheets that hold items, writes nothing
// and says so.
TEST_F(SheetPrinting, StoppedAtASheetsEndEndsWithThatSheet) {
    struct Case {
        const char* format;
        int copies;    // a copies job; 0 for a sequence
        int sequence;  // items of a sequence job
        int stopAfter;
        bool byPicture;  // the next item's picture cannot be drawn; else Cancel
        int pages;
    } cases[] = {
        {"PC01", 3, 0, 8, false, 1}, {"PC01", 3, 0, 16, false, 2}, {"PC01", 3, 0, 10, false, 2},
        {"FO01", 5, 0, 1, false, 1}, {"FO01", 5, 0, 4, false, 4},  {"PC03", 0, 9, 4, false, 1},
        {"PC03", 0, 9, 8, false, 2}, {"PC01", 3, 0, 8, true, 1},   {"PC03", 0, 9, 4, true, 1},
    };
    const QString line = QStringLiteral("gone.bmp: The file cannot be found.");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " x" + std::to_string(c.copies) + " of " +
                     std::to_string(c.sequence) + " stopped after " + std::to_string(c.stopAfter) +
                     (c.byPicture ? " by a picture" : ""));
        PrintPlan plan = landscapePlan(c.format);
        plan.copies = c.copies;
        PageCountingPrinter printer(QPrinter::HighResolution);
        toLandscapePdf(printer, "stopped.pdf");
        const QSizeF canvasSize = canvas(c.format);
        int asked = 0;
        const auto picture = [&](int) {
            if (!c.byPicture || ++asked <= c.stopAfter) return cardPicture(canvasSize);
            return qf::rt::DesignPicture(
                QRectF(QPointF(0, 0), canvasSize), [](QPainter&) {},
                [line](const QTransform&) { return QStringList{line}; });
        };
        std::unique_ptr<qf::SheetPrinter> sheet =
            c.sequence > 0
                ? std::make_unique<qf::SheetPrinter>(printer, plan, c.sequence, false, picture)
                : std::make_unique<qf::SheetPrinter>(printer, plan, [&] { return picture(0); });
        QObject::connect(sheet.get(), &qf::SheetPrinter::progress, [&](int done, int) {
            if (!c.byPicture && done == c.stopAfter)
                QMetaObject::invokeMethod(sheet.get(), "ABORT", Qt::QueuedConnection);
        });
        EXPECT_FALSE(sheet->START());
        EXPECT_EQ(sheet->wasCancelled(), !c.byPicture);
        // A Cancel is one line, a stop a paragraph, above what came out.
        const QString why =
            c.byPicture ? "Printing stopped: these pictures cannot be printed.\n\n" + line + "\n"
                        : QStringLiteral("Printing was cancelled.");
        EXPECT_EQ(sheet->report(), QStringLiteral("%1\nNothing was written to the file %2.")
                                       .arg(why, path("stopped.pdf")));
        EXPECT_EQ(printer.begun, c.pages);
        EXPECT_FALSE(QFile::exists(path("stopped.pdf")));
    }
}

// The plan's arithmetic, without a printer.

TEST(PrintPlan, AdjustmentsApplyOnlyInRange) {
    struct Case {
        int sadj, hadj, vadj;
        double scale, h, v;
    } cases[] = {
        {0, 0, 0, 1.0, 0, 0},
        {-20, 16, -8, 0.8, 0.5, -0.25},
        {15, 64, -64, 1.15, 2.0, -2.0},
        {21, 65, -65, 1.0, 0, 0},
        {-21, 1, 1, 1.0, 0.03125, 0.03125},
    };
    FormatArray f;
    f.set(FormatArray::kFHIG, 11.0);
    f.set(FormatArray::kFWID, 8.5);
    for (const Case& c : cases) {
        PrintRequest r;
        r.NSADJ = c.sadj;
        r.NHADJ = c.hadj;
        r.NVADJ = c.vadj;
        const PrintPlan plan = PrintPlan::make(f, "PC02", r, PrintSettings());
        EXPECT_DOUBLE_EQ(plan.scale, c.scale) << c.sadj;
        EXPECT_DOUBLE_EQ(plan.hOffset, c.h) << c.hadj;
        EXPECT_DOUBLE_EQ(plan.vOffset, c.v) << c.vadj;
    }
}

TEST(PrintPlan, SheetOffsetsAndPaperBySettings) {
    struct Case {
        bool landscape;
        double high, wide;
        PrintSettings settings;
        double h, v;
        QSizeF paperMm;  // empty: the paper is not set
    } cases[] = {
        // Portrait ten-inch sheet: one inch higher.
        {false, 10, 8.5, {false, true, true}, 0, 1.0, {}},
        // Portrait narrow sheet, centred feed: half the gap to the right.
        {false, 11, 8, {false, false, true}, 0.25, 0, {}},
        {false, 11, 8, {false, true, true}, 0, 0, {}},
        // Landscape, centred feed, eight inches high: a quarter inch up.
        {true, 8, 11, {false, false, true}, 0, 0.25, {}},
        // Edge feed with the left edge first: no vertical offset.
        {true, 8, 11, {false, true, false}, 0, 0, {}},
        {true, 8, 11, {false, true, true}, 0, 0.5, {}},
        // Ten-inch wide landscape sheet, right edge first: an inch to the right.
        {true, 8.5, 10, {false, true, true}, 1.0, 0, {}},
        {true, 8.5, 10, {false, true, false}, 0, 0, {}},
        // The program sets the paper: no offsets.
        {false, 11, 8.5, {true, true, true}, 0, 0, {215.9, 279.4}},
        {false, 10, 8.5, {true, true, true}, 0, 0, {215.9, 254.0}},
        {true, 8.5, 14, {true, true, true}, 0, 0, {215.9, 355.6}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n++);
        FormatArray f;
        f.set(FormatArray::kFHIG, c.high);
        f.set(FormatArray::kFWID, c.wide);
        PrintRequest r;
        r.landscape = c.landscape;
        const PrintPlan plan = PrintPlan::make(f, "XX01", r, c.settings);
        EXPECT_DOUBLE_EQ(plan.hOffset, c.h);
        EXPECT_DOUBLE_EQ(plan.vOffset, c.v);
        EXPECT_EQ(plan.setsPaper(), !c.paperMm.isEmpty());
        if (plan.setsPaper()) {
            const QSizeF mm =
                qf::paperSizeFor(plan.paperLength, plan.paperWidth).size(QPageSize::Millimeter);
            EXPECT_NEAR(mm.width(), c.paperMm.width(), 0.1);
            EXPECT_NEAR(mm.height(), c.paperMm.height(), 0.1);
        }
    }
}

TEST(PrintPlan, PlacementUsesEachAxisResolution) {
    FormatArray f;
    f.set(3, 2.5);  // item 2 at (2.5, 4.25)
    f.set(4, 4.25);
    f.set(FormatArray::kSUBW, 2.5);
    f.set(FormatArray::kSUBH, 4.25);
    f.set(FormatArray::kNSUB, 8);
    f.set(FormatArray::kSCAL, 2.0);
    PrintPlan plan = PrintPlan::make(f, "PC01", PrintRequest(), PrintSettings());
    // 600 x 300 dpi: X by the horizontal resolution, Y by the vertical.
    const ItemPlacement p = plan.place(2, 600, 300, QSize(6600, 2550));
    EXPECT_EQ(p.rect, QRect(1500, 2550 - 1275 - 1125, 1200, 1125));
    EXPECT_EQ(p.item, 2);
    EXPECT_EQ(p.format, "PC01");
    EXPECT_FALSE(p.halfTurn);
    // A margin of the canvas moves the item back by margin x dpi/300 x scale x SCAL.
    plan.margin = 10;
    EXPECT_EQ(plan.place(2, 600, 300, QSize(6600, 2550)).rect.topLeft(),
              QPoint(1500 - 40, 2550 - (1275 - 20) - 1125));
}

TEST(PrintPlan, FixedEdgeAndSheetCounts) {
    FormatArray f;
    f.set(3, 2.5);  // item 2 at (2.5, 4.25)
    f.set(4, 4.25);
    f.set(FormatArray::kSUBW, 2.5);
    f.set(FormatArray::kSUBH, 4.25);
    f.set(FormatArray::kNSUB, 8);
    PrintPlan plan = PrintPlan::make(f, "XX01", PrintRequest(), PrintSettings());
    plan.margin = 10;
    plan.fixedEdge = true;
    plan.inset = 0;
    // A quarter inch back on each axis by its own resolution, whatever the margin.
    const ItemPlacement p = plan.place(2, 600, 300, QSize(6600, 2550));
    EXPECT_EQ(p.rect, QRect(1500 - 150, 2550 - (1275 - 75) - 1275, 1500, 1275));
    const struct {
        QList<int> positions;
        int count, sheets;
    } cases[] = {{{1, 2, 3, 4, 5, 6, 7, 8}, 16, 2},
                 {{1, 2, 3, 4, 5, 6, 7, 8}, 17, 3},
                 {{2}, 3, 3},
                 {{1, 3}, 3, 2},
                 {{}, 5, 0},
                 {{1}, 0, 0}};
    for (const auto& c : cases) {
        plan.positions = c.positions;
        EXPECT_EQ(plan.sheetsFor(c.count), c.sheets) << c.positions.size() << " " << c.count;
    }
}

TEST(PrintPlan, ItemsOnTheSheet) {
    const std::pair<QVariant, int> cases[] = {{8, 8},  {1, 1},  {10, 10},       {0, 1},
                                              {11, 1}, {-2, 1}, {QVariant(), 1}};
    for (const auto& [nsub, items] : cases) {
        FormatArray f;
        f.set(FormatArray::kNSUB, nsub);
        EXPECT_EQ(PrintPlan::itemsOnSheet(f), items) << nsub.toString().toStdString();
    }
    FormatArray f;
    PrintRequest r;
    r.NFORM = 0;
    EXPECT_EQ(PrintPlan::make(f, "", r, PrintSettings()).form, 1);
    r.NFORM = 3;
    EXPECT_EQ(PrintPlan::make(f, "", r, PrintSettings()).form, 3);
}

// An ordinary picture is printed from its file at the printed size, not
// from the smaller picture its control shows on the canvas: columns one
// file pixel wide stay black and white at six device pixels per canvas
// pixel, where a read at the canvas size would have averaged them to grey.
// Its turn is the descriptor's.
TEST_F(SheetPrinting, OrdinaryPicturesPrintFromTheirFileAtThePrintedSize) {
    QImage stripes(600, 300, QImage::Format_RGB32);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    ASSERT_TRUE(QDir().mkpath("assets"));
    ASSERT_TRUE(qf::rt::DibImage(stripes, 24).save("assets/stripes.bmp", qf::rt::ImageFormat::Bmp));
    for (const int degrees : {0, 90}) {
        SCOPED_TRACE(degrees);
        qf::SnapshotObject object;
        object.slot = 1;
        object.descriptor.setType(qf::ObjectDescriptor::kPicture);
        const QSize box = degrees ? QSize(52, 102) : QSize(102, 52);
        object.descriptor.setBox(QRect(QPoint(0, 0), box), qf::ObjectDescriptor::Padding::Zeros);
        object.descriptor.setKeepsAspect(false);
        object.descriptor.setRotation(degrees);
        object.box = QRect(QPoint(0, 0), box);
        object.fileName = path("assets/stripes.bmp");
        object.kind = std::make_shared<qf::PictureKind>();
        const qf::DesignSnapshot design{box, {object}};
        qf::rt::PictureCache::shared().clear();
        QImage device(box * 6, QImage::Format_RGB32);
        device.fill(Qt::red);
        QPainter painter(&device);
        painter.scale(6, 6);
        qf::renderDesign(painter, design, qf::RenderOptions());
        painter.end();
        // Inside the 1-pixel border, every pixel is black or white, and
        // both run the way the descriptor turns them.
        int grey = 0;
        int changesAlongX = 0;
        int changesAlongY = 0;
        for (int y = 6; y < device.height() - 6; ++y) {
            for (int x = 6; x < device.width() - 6; ++x) {
                const int g = qGray(device.pixel(x, y));
                if (g > 40 && g < 215) ++grey;
                if (x > 6 && (g > 127) != (qGray(device.pixel(x - 1, y)) > 127)) ++changesAlongX;
                if (y > 6 && (g > 127) != (qGray(device.pixel(x, y - 1)) > 127)) ++changesAlongY;
            }
        }
        EXPECT_EQ(grey, 0);
        EXPECT_GT(degrees ? changesAlongY : changesAlongX, 100000);
        EXPECT_EQ(degrees ? changesAlongX : changesAlongY, 0);
    }
}

// A picture's edges print where the screen shows them: a design played into
// a PDF page at a resolution that puts the picture between device pixels
// holds the picture at its own size, pixel for pixel what the screen shows
// (no row or column more, which a reader that smooths the image would draw
// as a hairline along its edge, and white under what it leaves out), and
// read back at the screen's 96 dpi it leaves white what the screen leaves
// white around it, but for the reader's own rounding of the picture's edges
// to whole pixels.
TEST_F(SheetPrinting, PictureEdgesInThePdfAreTheScreens) {
    const QColor colour(200, 0, 0);
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(colour);
    QImage framed = red;
    const QRect hole(10, 5, 20, 10);
    QPainter(&framed).fillRect(hole, QColor(220, 196, 223));  // the key colour
    ASSERT_TRUE(QDir().mkpath("assets"));
    ASSERT_TRUE(qf::rt::DibImage(red, 24).save("assets/red.bmp", qf::rt::ImageFormat::Bmp));
    ASSERT_TRUE(qf::rt::DibImage(framed, 24).save("assets/framed.bmp", qf::rt::ImageFormat::Bmp));
    const struct {
        const char* name;
        QChar layer;
        bool frame;
    } rows[] = {{"background", u'B', false}, {"ordinary", u' ', false}, {"frame", u' ', true}};
    const QSize c(192, 120);
    const QRect box(31, 47, 42, 22);  // the picture 40 x 20 inside its border
    const QRect picture = qf::canvasToWidget(box, c.height()).adjusted(1, 1, -1, -1);
    const QRgb white = qRgb(255, 255, 255);
    const auto near = [](QRgb a, QRgb b, int by) {
        return std::abs(qRed(a) - qRed(b)) <= by && std::abs(qGreen(a) - qGreen(b)) <= by &&
               std::abs(qBlue(a) - qBlue(b)) <= by;
    };
    for (const auto& row : rows) {
        for (const int dpi : {1000, 700}) {
            SCOPED_TRACE(testing::Message() << row.name << " at " << dpi << " dpi");
            qf::SnapshotObject object;
            object.slot = 1;
            object.descriptor.setType(qf::ObjectDescriptor::kPicture);
            object.descriptor.setBox(box, qf::ObjectDescriptor::Padding::Zeros);
            object.descriptor.setLayer(row.layer);
            if (row.frame) object.descriptor.setAt(74, u'T');
            object.box = box;
            object.fileName = path(row.frame ? "assets/framed.bmp" : "assets/red.bmp");
            object.kind = std::make_shared<qf::PictureKind>();
            const qf::DesignSnapshot design{c, {object}};
            qf::rt::PictureCache::shared().clear();

            QImage screen(c, QImage::Format_RGB32);
            screen.fill(Qt::white);
            {
                QPainter p(&screen);
                qf::renderDesign(p, design, qf::RenderOptions());
            }
            {
                QPdfWriter pdf(path("edge.pdf"));
                pdf.setResolution(dpi);
                pdf.setPageSize(QPageSize(QSizeF(c) / 96.0, QPageSize::Inch));
                pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
                QPainter p(&pdf);
                const qf::rt::DesignPicture drawn(
                    QRectF(QPointF(0, 0), QSizeF(c)),
                    [design](QPainter& q) { qf::renderDesign(q, design, qf::RenderOptions()); });
                ASSERT_TRUE(drawn.play(p, QRectF(QPointF(0, 0), QSizeF(c) * (dpi / 96.0))));
            }

            // The picture the PDF holds, and its mask, against the screen's.
            for (const QString& file : QDir(path("")).entryList({"held-*"}))
                QFile::remove(path(file));
            QProcess extract;
            extract.start("pdfimages", {"-png", path("edge.pdf"), path("held")});
            ASSERT_TRUE(extract.waitForFinished(60000));
            EXPECT_EQ(QDir(path("")).entryList({"held-*"}).size(), row.frame ? 2 : 1);
            const QImage held = QImage(path("held-000.png")).convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(held.size(), picture.size());
            const QImage mask(path("held-001.png"));  // white: left out
            int differ = 0;
            for (int y = 0; y < held.height(); ++y)
                for (int x = 0; x < held.width(); ++x) {
                    const QRgb onScreen = screen.pixel(picture.topLeft() + QPoint(x, y));
                    const bool leftOut = !mask.isNull() && qGray(mask.pixel(x, y)) > 127;
                    // The PDF compresses the picture: a little off its colour
                    // beside an edge inside it.
                    const bool besideHole = row.frame && hole.adjusted(-2, -2, 2, 2).contains(x, y);
                    const int by = besideHole ? 80 : 24;
                    const bool same = leftOut
                                          ? onScreen == white && near(held.pixel(x, y), white, by)
                                          : near(held.pixel(x, y), onScreen, by);
                    if (!same && ++differ <= 3)
                        ADD_FAILURE() << "picture pixel " << x << "," << y << ": screen "
                                      << QColor(onScreen).name().toStdString() << ", PDF "
                                      << QColor(held.pixel(x, y)).name().toStdString()
                                      << (leftOut ? ", left out" : "");
                }

            // Read back: white around it where the screen is white; the band
            // of the reader's rounding shows the picture or white, never a
            // line of its own.
            const QImage printed = qf::test::rasterisePdfInColour(path("edge.pdf"), 96);
            ASSERT_EQ(printed.size(), c);
            const QRect band = picture.adjusted(-1, -1, 1, 1);
            differ = 0;
            for (int y = picture.top() - 4; y <= picture.bottom() + 4; ++y)
                for (int x = picture.left() - 4; x <= picture.right() + 4; ++x) {
                    const QPoint at(x, y);
                    if (picture.adjusted(1, 1, -1, -1).contains(at)) continue;
                    const QRgb onScreen = screen.pixel(at);
                    const QRgb inPdf = printed.pixel(at);
                    const bool fine = near(inPdf, onScreen, 24) ||
                                      (band.contains(at) &&
                                       (near(inPdf, colour.rgb(), 24) || near(inPdf, white, 24)));
                    if (!fine && ++differ <= 3)
                        ADD_FAILURE() << "at " << x << "," << y << ": screen "
                                      << QColor(onScreen).name().toStdString() << ", PDF "
                                      << QColor(inPdf).name().toStdString();
                }
        }
    }
}

// A register-book page with a 400 x 300 picture over the whole page prints
// the picture over the printed area, its quarters where the design puts
// them, and sends it at its own size, not at the page's size in printer
// pixels: as the background, as an ordinary picture, and as a frame picture
// whose key-coloured middle leaves the paper white.
TEST_F(SheetPrinting, FullPagePicturePrintsAtItsOwnSize) {
    const QColor quarters[2][2] = {{QColor(200, 30, 30), QColor(30, 160, 60)},
                                   {QColor(40, 60, 200), QColor(230, 200, 40)}};
    QImage picture(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) picture.setPixelColor(x, y, quarters[y / 150][x / 200]);
    QImage framed = picture;
    QPainter(&framed).fillRect(150, 100, 100, 100, QColor(220, 196, 223));
    ASSERT_TRUE(QDir().mkpath("assets"));
    ASSERT_TRUE(qf::rt::DibImage(picture, 24).save("assets/page.bmp", qf::rt::ImageFormat::Bmp));
    ASSERT_TRUE(qf::rt::DibImage(framed, 24).save("assets/frame.bmp", qf::rt::ImageFormat::Bmp));
    const FormatArray f = format("RB01");
    const QSize c = canvas("RB01").toSize();
    const PrintPlan plan = PrintPlan::make(f, "RB01", PrintRequest(), PrintSettings());
    const struct {
        const char* name;
        QChar layer;
        bool frame;
    } rows[] = {{"background", u'B', false}, {"ordinary", u' ', false}, {"frame", u' ', true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        qf::SnapshotObject object;
        object.slot = 1;
        object.descriptor.setType(qf::ObjectDescriptor::kPicture);
        object.descriptor.setBox(QRect(QPoint(0, 0), c), qf::ObjectDescriptor::Padding::Zeros);
        object.descriptor.setLayer(r.layer);
        if (r.frame) object.descriptor.setAt(74, u'T');
        object.box = QRect(QPoint(0, 0), c);
        object.fileName = path(r.frame ? "assets/frame.bmp" : "assets/page.bmp");
        object.kind = std::make_shared<qf::PictureKind>();
        const qf::DesignSnapshot design{c, {object}};
        qf::rt::PictureCache::shared().clear();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path("page.pdf"));
        printer.setResolution(600);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0));
        qf::SheetPrinter sheet(printer, plan, [&] {
            return qf::rt::DesignPicture(QRectF(QPointF(0, 0), QSizeF(c)), [design](QPainter& p) {
                qf::renderDesign(p, design, qf::RenderOptions());
            });
        });
        ASSERT_TRUE(sheet.START()) << sheet.error().toStdString();

        // The picture covers the printed area, 8 x 10 1/2 inches, its
        // quarters in their places.
        constexpr int kScan = 50;
        const QImage page = qf::test::rasterisePdfInColour(path("page.pdf"), kScan);
        ASSERT_FALSE(page.isNull());
        QRect printed;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (qGray(page.pixel(x, y)) < 240) printed |= QRect(x, y, 1, 1);
        EXPECT_NEAR(printed.width(), 8 * kScan, 2);
        EXPECT_NEAR(printed.height(), 10.5 * kScan, 2);
        const auto near = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
                   std::abs(a.blue() - b.blue()) < 12;
        };
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 2; ++col) {
                // Well inside each quarter, away from the frame's hole.
                const QPoint at(printed.x() + printed.width() * (col ? 7 : 1) / 8,
                                printed.y() + printed.height() * (row ? 7 : 1) / 8);
                EXPECT_TRUE(near(page.pixelColor(at), quarters[row][col]))
                    << row << "," << col << ": " << page.pixelColor(at).name().toStdString();
            }
        const QColor middle = page.pixelColor(printed.center());
        EXPECT_EQ(r.frame, middle == QColor(Qt::white)) << middle.name().toStdString();

        // One image, at the picture's own size.
        QProcess list;
        list.start("pdfimages", {"-list", path("page.pdf")});
        ASSERT_TRUE(list.waitForFinished(60000));
        const QByteArray listing = list.readAllStandardOutput();
        int images = 0;
        for (const QByteArray& line : listing.split('\n')) {
            const QList<QByteArray> cols = line.simplified().split(' ');
            if (cols.size() > 10 && cols[2] == "image") {
                ++images;
                EXPECT_LE(cols[3].toInt(), 401) << listing.constData();
                EXPECT_LE(cols[4].toInt(), 301) << listing.constData();
            }
        }
        EXPECT_EQ(images, 1) << listing.constData();
    }
}
