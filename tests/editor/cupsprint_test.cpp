// A sheet printed through a real CUPS server: a scheduler of our own with a
// PDF queue whose output is measured.

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include "common/printsetup.h"
#include "common/settingsvalues.h"
#include "data/tables.h"
#include "dialogs/printabort.h"
#include "dialogs/printadjust.h"
#include "dialogs/printdialog.h"
#include "editor/editorlaunch.h"
#include "editor/layouteditor.h"
#include "editor/objectdescriptor.h"
#include "editor/pdfsheet.h"
#include "editor/printingshell.h"
#include "editor/printplan.h"
#include "editor/sheetprinter.h"
#include "editor/shippedfolder.h"
#include "harness/childrun.h"
#include "harness/cupsqueue.h"
#include "harness/noroom.h"
#include "harness/printsetup.h"
#include "harness/startfolderfixture.h"
#include "prayers/printprayersdlg.h"
#include "products/postcards/addresslist.h"
#include "products/postcards/postcards.h"
#include "products/postcards/postcardsprofile.h"
#include "products/prayercards/prayercardsprofile.h"
#include "runtime/gui/jobdevice.h"
#include "runtime/gui/messagebox.h"
#include "runtime/gui/paintingthreads.h"
#include "runtime/gui/printersetup.h"
#include "runtime/gui/printjob.h"
#include "runtime/gui/printscheduler.h"
#include "runtime/table/table.h"
#include "shell/app.h"
#include "shell/standardshellwindow.h"

namespace {

class CupsPrinting : public qf::test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(QF_SHIPPED_DIR "/formats.dbf"), path("formats.dbf")));

        cups_.start();
        if (IsSkipped() || HasFatalFailure()) return;
        queue_ = cups_.name();
    }

    qf::FormatArray format(const QString& code) {
        qf::data::FORMATS table;
        return qf::FormatArray::read(table, code).value_or(qf::FormatArray());
    }

    qf::test::CupsQueue cups_;
    QString queue_;
};

qf::rt::DesignPicture blackCard(const QSizeF& canvas) {
    return qf::rt::DesignPicture(QRectF(QPointF(0, 0), canvas), [canvas](QPainter& p) {
        p.fillRect(QRectF(QPointF(0, 0), canvas), Qt::black);
    });
}

}  // namespace

TEST_F(CupsPrinting, SheetComesOutWithItsPaperOrientationAndCopies) {
    const struct Case {
        const char* format;
        bool setPaper;  // the program sets the sheet's paper
        int form;
        int copies;
        QSizeF pagePoints;  // the paper that comes out, width x height
    } cases[] = {
        {"PC01", false, 1, 3, {612, 792}},  // landscape: letter paper, the sheet turned on it
        {"PC01", true, 2, 2, {612, 720}},   // the ten-inch sheet set as the paper
        {"PC02", true, 1, 1, {612, 792}},   // portrait
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        cups_.clearOutput();
        qf::FormatArray f = format(c.format);
        ASSERT_FALSE(f.isEmpty());
        qf::PrintRequest request;
        request.NFORM = c.form;
        request.copies = c.copies;
        request.landscape = f.isLandscape();
        if (c.form == 2)  // the product's ten-inch sheet
            f.set(f.isLandscape() ? qf::FormatArray::kFWID : qf::FormatArray::kFHIG, 10.0);
        qf::PrintSettings settings;
        settings.setPaperSize = c.setPaper;
        const qf::PrintPlan plan = qf::PrintPlan::make(f, c.format, request, settings);

        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(queue_);
        ASSERT_TRUE(printer.isValid()) << "Qt does not see the queue " << queue_.toStdString();
        ASSERT_EQ(printer.outputFormat(), QPrinter::NativeFormat);
        printer.setDocName("Prayer Cards");
        printer.setPageOrientation(plan.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        if (plan.setsPaper())
            ASSERT_TRUE(qf::_SETPAPERSIZE(printer, plan.paperLength, plan.paperWidth));
        else
            printer.setPageSize(QPageSize(QPageSize::Letter));
        printer.setFullPage(true);
        qf::data::FORMATS table;
        const QSizeF canvas(qf::FormatArray::canvasSize(table, c.format).value_or(QSize(1, 1)));
        qf::SheetPrinter sheet(printer, plan, [canvas] { return blackCard(canvas); });
        ASSERT_TRUE(sheet.START()) << sheet.error().toStdString();

        const QString pdf = cups_.output();
        ASSERT_FALSE(pdf.isEmpty());
        const qf::test::PdfInfo info = qf::test::pdfInfo(pdf);
        EXPECT_EQ(info.pages, c.copies);
        // The page as a reader shows it: rasterised, its width and height.
        const QImage page = qf::test::rasterisePdf(pdf, 72);
        ASSERT_FALSE(page.isNull());
        EXPECT_NEAR(page.width(), c.pagePoints.width(), 2);
        EXPECT_NEAR(page.height(), c.pagePoints.height(), 2);
        // Every card of the sheet is on it, turned with the sheet in landscape.
        const QList<QRect> cards = qf::test::darkAreas(page);
        EXPECT_EQ(cards.size(), f.NSUB());
        QSize card((f.SUBW() - 0.5) * 72, (f.SUBH() - 0.5) * 72);
        if (plan.landscape) card.transpose();
        for (const QRect& r : cards) {
            EXPECT_NEAR(r.width(), card.width(), 2);
            EXPECT_NEAR(r.height(), card.height(), 2);
        }
    }
}

// The jobs of the program, each stopped at an item (stopAt): a sheet of
// copies, a sequence (a merge's cards), the address list, and a job of its
// own drawing on rt::PrintJob, as Print Prayers and the browse window's
// print are. How it stops: for want of memory, by the clerk's Cancel (also
// one clicked while the last item is drawn), at a picture that cannot be
// drawn, or with Qt's PDF writer saying it dropped what it could not
// compress.
enum class Job { Sheet, Sequence, AddressList, OwnDrawing };
enum class Stop { Memory, Cancel, Undrawable, Writer, CancelAtTheLast };
struct StoppedJob {
    Job job;
    Stop stop;
};
const char* const kDroppedByWriter = "QPdfStream::writeCompressed: Error in compress()";

class CupsStoppedJob : public CupsPrinting, public ::testing::WithParamInterface<StoppedJob> {
protected:
    // The queue's device, on letter paper.
    void toQueue(QPrinter& printer) {
        printer.setPrinterName(queue_);
        printer.setDocName("Quillfern test");
        printer.setPageSize(QPageSize(QPageSize::Letter));
        printer.setFullPage(true);
    }

    // The items of the row's job.
    int items() {
        switch (GetParam().job) {
            case Job::Sheet:
            case Job::Sequence:
                return format("PC02").NSUB();
            case Job::AddressList:
                return 40;
            case Job::OwnDrawing:
                break;
        }
        return 4;
    }

    // The item the row's job stops at: the third, or midway through the
    // address list's second page, or the last.
    int stopAt() {
        if (GetParam().stop == Stop::CancelAtTheLast) return items();
        return GetParam().job == Job::AddressList ? 20 : 3;
    }

    // What a job run says: the items whose progress was told, and what it
    // told the clerk.
    struct Ran {
        bool whole = false;
        bool cancelled = false;
        QList<int> done;
        QString error;
        QString report;
    };

    // The row's job, run whole to the queue, comes out as it should.
    void expectTheNextJobWhole() {
        QPrinter printer(QPrinter::HighResolution);
        toQueue(printer);
        const Ran whole = runJob(printer, std::nullopt);
        ASSERT_TRUE(whole.whole) << whole.report.toStdString();
        const QString pdf = cups_.output();
        ASSERT_FALSE(pdf.isEmpty());
        EXPECT_EQ(amiss(printer, pdf).toStdString(), "");
    }

    // Runs the row's job on `printer`, stopped at stopAt() by `stop`,
    // or whole when there is none.
    Ran runJob(QPrinter& printer, std::optional<Stop> stop) {
        switch (GetParam().job) {
            case Job::Sheet:
            case Job::Sequence:
                return sheet(printer, stop);
            case Job::AddressList:
                return addressList(printer, stop);
            case Job::OwnDrawing:
                break;
        }
        return ownDrawing(printer, stop);
    }

    Ran sheet(QPrinter& printer, std::optional<Stop> stop) {
        const qf::PrintPlan plan =
            qf::PrintPlan::make(format("PC02"), "PC02", qf::PrintRequest(), qf::PrintSettings());
        qf::data::FORMATS table;
        const QSizeF canvas(qf::FormatArray::canvasSize(table, "PC02").value_or(QSize(1, 1)));
        int asked = 0;
        qf::SheetPrinter* running = nullptr;
        const int at = stopAt();
        const auto picture = [&]() -> qf::rt::DesignPicture {
            if (++asked != at || !stop) return blackCard(canvas);
            switch (*stop) {
                case Stop::Memory:
                    return qf::rt::DesignPicture(QRectF(QPointF(0, 0), canvas),
                                                 [](QPainter&) { throw std::bad_alloc(); });
                case Stop::Cancel:
                case Stop::CancelAtTheLast:
                    // The clerk's click, handled before the next card.
                    QMetaObject::invokeMethod(running, "ABORT", Qt::QueuedConnection);
                    return blackCard(canvas);
                case Stop::Writer:
                    return qf::rt::DesignPicture(
                        QRectF(QPointF(0, 0), canvas), [canvas](QPainter& p) {
                            p.fillRect(QRectF(QPointF(0, 0), canvas), Qt::black);
                            qWarning("%s", kDroppedByWriter);
                        });
                case Stop::Undrawable:
                    break;
            }
            return qf::rt::DesignPicture(
                QRectF(QPointF(0, 0), canvas), [](QPainter&) {},
                [](const QTransform&) { return QStringList{"photo.jpg: The file is gone."}; });
        };
        std::unique_ptr<qf::SheetPrinter> job;
        if (GetParam().job == Job::Sequence)
            job = std::make_unique<qf::SheetPrinter>(printer, plan, format("PC02").NSUB(), false,
                                                     [&](int) { return picture(); });
        else
            job = std::make_unique<qf::SheetPrinter>(printer, plan, picture);
        running = job.get();
        Ran ran;
        QObject::connect(job.get(), &qf::SheetPrinter::progress,
                         [&](int d, int) { ran.done << d; });
        ran.whole = job->START();
        ran.cancelled = job->wasCancelled();
        ran.error = job->error();
        ran.report = job->report();
        return ran;
    }

    Ran addressList(QPrinter& printer, std::optional<Stop> stop) {
        QList<qf::ListRecord> rows;
        for (int n = 1; n <= 40; ++n)
            rows.append({"C", QStringLiteral("Name%1").arg(n), "", "", "", "", "", "", "", ""});
        qf::PLPRINTER job(printer, rows);
        Ran ran;
        const int at = stopAt();
        QObject::connect(&job, &qf::PLPRINTER::progress, [&](int d, int) {
            ran.done << d;
            if (!stop) return;
            // The clerk's click, handled before the next addressee.
            if ((*stop == Stop::Cancel || *stop == Stop::CancelAtTheLast) && d == at)
                QMetaObject::invokeMethod(&job, "ABORT", Qt::QueuedConnection);
            if (*stop == Stop::Writer && d == at - 1)
                qWarning("%s", kDroppedByWriter);  // as the next is written
        });
        ran.whole = job.START();
        ran.cancelled = job.wasCancelled();
        ran.error = job.error();
        ran.report = job.report();
        return ran;
    }

    Ran ownDrawing(QPrinter& printer, std::optional<Stop> stop) {
        qf::rt::PrintJob job(printer);
        Ran ran;
        const int at = stopAt();
        const auto stopHere = [&](int page) { return page == at && stop; };
        ran.whole = job.run([&] {
            for (int page = 1; page <= 4 && !job.stopped(); ++page) {
                // Where a job with a Cancel button lets it in.
                job.letCancelIn();
                if (page > 1 && !job.newPage()) return;
                QPainter* painter = job.painter();
                if (!painter) return;
                if (stopHere(page) && *stop == Stop::Memory) throw std::bad_alloc();
                painter->fillRect(QRect(100, 100, 600, 600), Qt::black);
                if (stopHere(page) && *stop == Stop::Writer) qWarning("%s", kDroppedByWriter);
                job.itemDone();
                ran.done << page;
                // The clerk's click, handled before the next page.
                if (stopHere(page) && *stop == Stop::Cancel) job.cancel();
                if (stopHere(page) && *stop == Stop::CancelAtTheLast)
                    QTimer::singleShot(0, [&job] { job.cancel(); });
            }
        });
        ran.cancelled = job.wasCancelled();
        ran.error = job.error();
        ran.report = job.report();
        return ran;
    }

    // What is amiss with the row's job come out whole from `printer` in
    // `pdf`.
    QString amiss(const QPrinter& printer, const QString& pdf) {
        switch (GetParam().job) {
            case Job::Sheet:
            case Job::Sequence: {
                const int cards = int(qf::test::darkAreas(qf::test::rasterisePdf(pdf, 72)).size());
                return cards == format("PC02").NSUB() ? QString()
                                                      : QStringLiteral("%1 cards").arg(cards);
            }
            case Job::AddressList: {
                // The queue's filters keep the pages, not the text.
                const int perPage =
                    qf::PLPRINTER::rowsPerPage(printer.height(), printer.logicalDpiY());
                const int pages = qf::test::pdfInfo(pdf).pages;
                return perPage > 0 && pages == (40 + perPage - 1) / perPage
                           ? QString()
                           : QStringLiteral("%1 pages").arg(pages);
            }
            case Job::OwnDrawing:
                break;
        }
        const int pages = qf::test::pdfInfo(pdf).pages;
        return pages == 4 ? QString() : QStringLiteral("%1 pages").arg(pages);
    }
};

// A stopped job is dropped: the engine would send the queue the items drawn
// before the stop as it ends, whatever it was told, and a sheet of pre-cut
// cards would be spoiled; the queue gets no job at all, and the clerk is told
// so. The next job goes out whole.
TEST_P(CupsStoppedJob, IsDroppedAndTheNextComesOutWhole) {
    const Stop stop = GetParam().stop;
    {
        QPrinter printer(QPrinter::HighResolution);
        toQueue(printer);
        ASSERT_TRUE(printer.isValid()) << "Qt does not see the queue " << queue_.toStdString();
        const Ran ran = runJob(printer, stop);
        const bool cancel = stop == Stop::Cancel || stop == Stop::CancelAtTheLast;
        EXPECT_FALSE(ran.whole);
        EXPECT_EQ(ran.cancelled, cancel);
        // The item the job stopped at is told done when it was drawn.
        const bool toldStopped = cancel || stop == Stop::Writer;
        QList<int> done;
        for (int d = 1; d < stopAt() + int(toldStopped); ++d) done << d;
        EXPECT_EQ(ran.done, done);
        EXPECT_TRUE(ran.report.endsWith(QString(cancel ? "\n" : "\n\n") +
                                        "Nothing was sent to the printer."))
            << ran.report.toStdString();
        switch (stop) {
            case Stop::Memory:
                EXPECT_TRUE(ran.error.startsWith("Printing stopped. There is not enough memory"))
                    << ran.error.toStdString();
                break;
            case Stop::Cancel:
            case Stop::CancelAtTheLast:
                EXPECT_EQ(ran.error, "");
                EXPECT_EQ(ran.report, "Printing was cancelled.\nNothing was sent to the printer.");
                break;
            case Stop::Writer:
                EXPECT_EQ(ran.error, "Printing stopped. There is not enough memory to print.");
                break;
            case Stop::Undrawable:
                EXPECT_TRUE(
                    ran.error.startsWith("Printing stopped: these pictures cannot be "
                                         "printed."))
                    << ran.error.toStdString();
                break;
        }
    }
    EXPECT_EQ(cups_.jobs().toStdString(), "") << "the items before the stop were sent";
    EXPECT_TRUE(cups_.outputs().isEmpty());

    expectTheNextJobWhole();
}

const StoppedJob kStoppedJobs[] = {
    {Job::Sheet, Stop::Memory},
    {Job::Sheet, Stop::Cancel},
    {Job::Sheet, Stop::Undrawable},
    {Job::Sheet, Stop::Writer},
    {Job::Sequence, Stop::Cancel},
    {Job::Sequence, Stop::Writer},
    {Job::AddressList, Stop::Cancel},
    {Job::AddressList, Stop::Writer},
    {Job::OwnDrawing, Stop::Memory},
    {Job::OwnDrawing, Stop::Cancel},
    {Job::OwnDrawing, Stop::Writer},
    {Job::Sheet, Stop::CancelAtTheLast},
    {Job::Sequence, Stop::CancelAtTheLast},
    {Job::AddressList, Stop::CancelAtTheLast},
    {Job::OwnDrawing, Stop::CancelAtTheLast},
};

std::string stoppedJobName(const ::testing::TestParamInfo<StoppedJob>& info) {
    const char* const jobs[] = {"Sheet", "Sequence", "AddressList", "OwnDrawing"};
    const char* const stops[] = {"ForWantOfMemory", "ByCancel", "AtAPictureThatCannotBeDrawn",
                                 "ByAWriterThatDroppedAPart", "ByCancelDuringTheLastItem"};
    return std::string(jobs[int(info.param.job)]) + stops[int(info.param.stop)];
}

INSTANTIATE_TEST_SUITE_P(Stops, CupsStoppedJob, ::testing::ValuesIn(kStoppedJobs), stoppedJobName);

class CupsRefusedJob : public CupsStoppedJob {};

// A queue that takes no jobs (cupsreject): each job of the program is a
// stop saying the printer did not take it and that nothing was printed.
// Once the queue takes jobs again the next comes out whole.
TEST_P(CupsRefusedJob, IsAStopSayingSo) {
    ASSERT_TRUE(cups_.run("cupsreject", {queue_}));
    {
        QPrinter printer(QPrinter::HighResolution);
        toQueue(printer);
        ASSERT_TRUE(printer.isValid()) << "Qt does not see the queue " << queue_.toStdString();
        const Ran ran = runJob(printer, std::nullopt);
        EXPECT_FALSE(ran.whole);
        EXPECT_FALSE(ran.cancelled);
        EXPECT_EQ(ran.done.size(), items());
        const QString start = "The printer \"" + queue_ + "\" did not take the job: ";
        EXPECT_TRUE(ran.error.startsWith(start)) << ran.error.toStdString();
        EXPECT_TRUE(ran.error.contains("not accepting jobs")) << ran.error.toStdString();
        EXPECT_TRUE(ran.error.endsWith("; nothing was printed.")) << ran.error.toStdString();
        EXPECT_EQ(ran.report, ran.error);
    }
    EXPECT_EQ(cups_.jobs().toStdString(), "");

    ASSERT_TRUE(cups_.run("cupsaccept", {queue_}));
    expectTheNextJobWhole();
}

std::string refusedJobName(const ::testing::TestParamInfo<StoppedJob>& info) {
    const char* const jobs[] = {"Sheet", "Sequence", "AddressList", "OwnDrawing"};
    return jobs[int(info.param.job)];
}

// The stop of each row is not used: the queue refuses the whole job.
INSTANTIATE_TEST_SUITE_P(Refusals, CupsRefusedJob,
                         ::testing::Values(StoppedJob{Job::Sheet, Stop::Cancel},
                                           StoppedJob{Job::Sequence, Stop::Cancel},
                                           StoppedJob{Job::AddressList, Stop::Cancel},
                                           StoppedJob{Job::OwnDrawing, Stop::Cancel}),
                         refusedJobName);

// A one-up product to a queue that makes the copies itself is a job of one
// item: the clerk's Cancel while that item is made ready is taken, and
// nothing goes to the queue.
TEST_F(CupsPrinting, CancelInAJobOfOneItemWithCopiesSendsNothing) {
    qf::PrintRequest request;
    request.copies = 5;
    qf::PrintPlan plan = qf::PrintPlan::make(format("PC02"), "PC02", request, qf::PrintSettings());
    plan.positions = {plan.positions.first()};
    qf::data::FORMATS table;
    const QSizeF canvas(qf::FormatArray::canvasSize(table, "PC02").value_or(QSize(1, 1)));
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(queue_);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setFullPage(true);
    ASSERT_TRUE(printer.isValid());
    qf::SheetPrinter* running = nullptr;
    int asked = 0;
    qf::SheetPrinter sheet(printer, plan, [&] {
        ++asked;
        QMetaObject::invokeMethod(running, "ABORT", Qt::QueuedConnection);
        return blackCard(canvas);
    });
    running = &sheet;
    ASSERT_TRUE(printer.supportsMultipleCopies());
    EXPECT_FALSE(sheet.START());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(sheet.wasCancelled());
    EXPECT_EQ(sheet.report(), "Printing was cancelled.\nNothing was sent to the printer.");
    EXPECT_EQ(cups_.jobs().toStdString(), "");
    EXPECT_TRUE(cups_.outputs().isEmpty());
}

// What the clerk sets on the device reaches the queue's job as set: the
// copies and their collation, the paper, two-sided printing (its edge by
// the orientation), and an option of the printer's own as the print dialog
// keeps it on the device. The orientation is the pages' own shape.
TEST_F(CupsPrinting, TheDevicesOptionsReachTheQueuesJob) {
    const struct Case {
        int copies;
        bool collate;
        QPageSize::PageSizeId paper;
        QPageLayout::Orientation orientation;
        QPrinter::DuplexMode duplex;
        QStringList own;  // name, value
        // What the scheduler keeps: the attribute and its value.
        std::map<QString, QString> job;
    } cases[] = {
        {3,
         true,
         QPageSize::A4,
         QPageLayout::Landscape,
         QPrinter::DuplexLongSide,
         {"PDFVer", "1.4"},
         {{"copies", "3"},
          {"Collate", "true"},
          {"media", "A4"},
          {"sides", "two-sided-long-edge"},
          {"PDFVer", "1.4"}}},
        {1,
         false,
         QPageSize::Legal,
         QPageLayout::Portrait,
         QPrinter::DuplexNone,
         {},
         {{"media", "Legal"}, {"sides", "one-sided"}}},
        {2,
         false,
         QPageSize::A4,
         QPageLayout::Portrait,
         QPrinter::DuplexNone,
         {},
         {{"copies", "2"}, {"Collate", "false"}, {"media", "A4"}, {"sides", "one-sided"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copies);
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(queue_);
        ASSERT_TRUE(printer.isValid());
        printer.setDocName("Quillfern test");
        printer.setPageSize(QPageSize(c.paper));
        printer.setPageOrientation(c.orientation);
        printer.setFullPage(true);
        printer.setCopyCount(c.copies);
        printer.setCollateCopies(c.collate);
        printer.setDuplex(c.duplex);
        // Where the print dialog keeps the printer's own options.
        if (!c.own.isEmpty())
            printer.printEngine()->setProperty(QPrintEngine::PrintEnginePropertyKey(0xfe00), c.own);
        qf::rt::PrintJob job(printer);
        ASSERT_TRUE(job.run([&] {
            QPainter* painter = job.painter();
            if (painter) painter->fillRect(QRect(100, 100, 600, 600), Qt::black);
        })) << job.report().toStdString();
        const std::map<QString, QString> said = cups_.lastJob();
        ASSERT_FALSE(said.empty()) << "the scheduler has no job";
        for (const auto& [name, value] : c.job) {
            SCOPED_TRACE(name.toStdString());
            ASSERT_EQ(said.count(name), 1u);
            EXPECT_EQ(said.at(name).toStdString(), value.toStdString());
        }
        if (c.copies == 1) {
            EXPECT_EQ(said.count("copies"), 0u);
        }
        // The pages carry their orientation; a turn asked of the queue's
        // filters besides may turn a landscape page a second time.
        EXPECT_EQ(said.count("landscape"), 0u);
        EXPECT_EQ(said.count("orientation-requested"), 0u);
        // The mark drawn at the page's top left corner: there on a portrait
        // page; a landscape page is laid on the paper turned once, which
        // puts it at the bottom left or the top right.
        const QString pdf = cups_.output();
        ASSERT_FALSE(pdf.isEmpty());
        const QImage page = qf::test::rasterisePdf(pdf, 72);
        const QList<QRect> marks = qf::test::darkAreas(page);
        ASSERT_EQ(marks.size(), 1);
        const QRect& m = marks.first();
        const bool left = m.right() < 72, top = m.bottom() < 72;
        const bool right = m.left() > page.width() - 72, bottom = m.top() > page.height() - 72;
        if (c.orientation == QPageLayout::Portrait)
            EXPECT_TRUE(left && top) << m.x() << "," << m.y();
        else
            EXPECT_TRUE((left && bottom) || (right && top)) << m.x() << "," << m.y();
        cups_.clearOutput();
    }
}

// A job for a printer is written in the temporary folder the environment
// names, readable by the clerk alone while it is there (every user shares
// that folder), and removed once sent. A temporary folder that is not there
// is a stop naming it, with nothing sent and nothing written anywhere else.
TEST_F(CupsPrinting, TheJobIsWrittenInTheTemporaryFolderForTheClerkAlone) {
    QTemporaryDir dir;
    const QString missing = dir.filePath("gone");
    const struct {
        const char* name;
        QString folder;  // TMPDIR
        bool whole;
    } cases[] = {
        {"a folder of its own", dir.path(), true},
        {"a folder that is not there", missing, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = cups_.jobs();
        const QStringList here = QDir().entryList({".qfprint-*"}, QDir::Files | QDir::Hidden);
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(queue_);
        ASSERT_TRUE(printer.isValid());
        const qf::test::TemporaryFolderAt spool(c.folder);
        qf::rt::PrintJob job(printer);
        QStringList seen;
        const bool whole = job.run([&] {
            QPainter* painter = job.painter();
            if (!painter) return;
            painter->fillRect(QRect(100, 100, 600, 600), Qt::black);
            for (const QFileInfo& work :
                 QDir(c.folder).entryInfoList({".qfprint-*"}, QDir::Files | QDir::Hidden)) {
                struct stat st;
                if (::stat(QFile::encodeName(work.filePath()).constData(), &st) == 0)
                    seen << QString::number(st.st_mode & 07777, 8);
            }
        });
        EXPECT_EQ(whole, c.whole) << job.report().toStdString();
        if (c.whole) {
            EXPECT_EQ(seen, QStringList{"600"});
            EXPECT_EQ(cups_.jobs().split('\n', Qt::SkipEmptyParts).size(),
                      before.split('\n', Qt::SkipEmptyParts).size() + 1);
        } else {
            EXPECT_EQ(job.report().toStdString(),
                      ("The job for the printer \"" + queue_ +
                       "\" could not be written: the temporary folder " + missing +
                       " does not exist; nothing was printed.")
                          .toStdString());
            EXPECT_EQ(cups_.jobs().toStdString(), before.toStdString()) << "a job was sent";
            EXPECT_FALSE(QFileInfo::exists(missing));
        }
        EXPECT_EQ(QDir(dir.path()).entryList({".qfprint-*"}, QDir::Files | QDir::Hidden),
                  QStringList());
        EXPECT_EQ(QDir().entryList({".qfprint-*"}, QDir::Files | QDir::Hidden), here);
    }
}

// Once made, the job for a printer is reached only through the temporary
// folder's handle and its own descriptor: the temporary folder swapped for
// a link to another folder while the job is drawn, or a link put at the
// job's name, changes nothing where the links lead. The job prints as
// drawn, and its name is removed only where it was made.
TEST_F(CupsPrinting, TheJobIsReachedOnlyThroughWhatMadeIt) {
    enum class Swap { Folder, Name };
    for (const Swap swap : {Swap::Folder, Swap::Name}) {
        SCOPED_TRACE(swap == Swap::Folder ? "the temporary folder swapped" : "a link at its name");
        QTemporaryDir dir;
        const QString spool = dir.filePath("spool");
        const QString outside = dir.filePath("outside");
        const QString kept = outside + "/kept.pdf";
        ASSERT_TRUE(QDir().mkpath(spool));
        ASSERT_TRUE(QDir().mkpath(outside));
        {
            QFile file(kept);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("kept");
        }
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(queue_);
        ASSERT_TRUE(printer.isValid());
        const qf::test::TemporaryFolderAt at(spool);
        qf::rt::PrintJob job(printer);
        const bool whole = job.run([&] {
            QPainter* painter = job.painter();
            ASSERT_TRUE(painter);
            painter->fillRect(QRect(300, 300, 1200, 1200), Qt::black);
            const QStringList made =
                QDir(spool).entryList({".qfprint-*"}, QDir::Files | QDir::Hidden);
            ASSERT_EQ(made.size(), 1);
            if (swap == Swap::Folder) {
                ASSERT_TRUE(QDir().rename(spool, dir.filePath("moved")));
                ASSERT_TRUE(QFile::link(outside, spool));
            } else {
                ASSERT_TRUE(QDir(spool).rename(made[0], "aside.pdf"));
                ASSERT_TRUE(QFile::link(kept, spool + '/' + made[0]));
            }
        });
        EXPECT_TRUE(whole) << job.report().toStdString();
        const QString pdf = cups_.output();
        ASSERT_FALSE(pdf.isEmpty());
        EXPECT_EQ(qf::test::darkAreas(qf::test::rasterisePdf(pdf, 72)).size(), 1);
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"kept.pdf"});
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "kept");
        const QString made = swap == Swap::Folder ? dir.filePath("moved") : spool;
        EXPECT_EQ(
            QDir(made).entryList({".qfprint-*"}, QDir::AllEntries | QDir::Hidden | QDir::System),
            QStringList());
        cups_.clearOutput();
    }
}

class CupsSpoolWithoutRoom : public CupsStoppedJob {};

// Each job to a queue with its temporary folder on a full disk, or under a
// limit on the size of a file: the job is written there whole before
// anything is sent, so it is a stop naming the cause and the folder, the
// queue gets nothing, no work file is left, and the next job, with room
// again, comes out whole.
TEST_P(CupsSpoolWithoutRoom, IsAStopAndNothingIsSent) {
    for (const auto kind : {qf::test::NoRoomKind::FullDisk, qf::test::NoRoomKind::FileSizeLimit}) {
        SCOPED_TRACE(kind == qf::test::NoRoomKind::FullDisk ? "full disk" : "file-size limit");
        QTemporaryDir dir;
        qf::test::NoRoom room(kind, dir.path());
        if (!room.unavailable().isEmpty()) GTEST_SKIP() << room.unavailable().toStdString();
        const QString before = cups_.jobs();
        Ran ran;
        {
            QPrinter printer(QPrinter::HighResolution);
            toQueue(printer);
            ASSERT_TRUE(printer.isValid());
            const qf::test::TemporaryFolderAt spool(room.folder());
            ASSERT_TRUE(room.start());
            ran = runJob(printer, std::nullopt);
            room.stop();
        }
        EXPECT_FALSE(ran.whole);
        EXPECT_FALSE(ran.cancelled);
        EXPECT_EQ(ran.error, cups_.spoolStop(kind, room.folder()));
        EXPECT_EQ(ran.report, ran.error);
        EXPECT_EQ(room.names(), QStringList());
        EXPECT_EQ(cups_.jobs().toStdString(), before.toStdString()) << "a job was sent";
        EXPECT_TRUE(cups_.outputs().isEmpty());

        expectTheNextJobWhole();
        cups_.clearOutput();
    }
}

// The stop of each row is not used: the job runs whole into the folder
// without room.
INSTANTIATE_TEST_SUITE_P(Rooms, CupsSpoolWithoutRoom,
                         ::testing::Values(StoppedJob{Job::Sheet, Stop::Cancel},
                                           StoppedJob{Job::Sequence, Stop::Cancel},
                                           StoppedJob{Job::AddressList, Stop::Cancel},
                                           StoppedJob{Job::OwnDrawing, Stop::Cancel}),
                         refusedJobName);

// Where the printer chosen in the printer setup went before its job was
// sent. The computer's default printer is another queue: the one Qt puts a
// new device on where no printer has the name chosen.
enum class Vanished {
    QueueBeforeThePrintCommand,
    QueueBetweenTheDialogAndTheSend,
    SchedulerBeforeThePrintCommand,
    SchedulerBetweenTheDialogAndTheSend,
};

// The program as the clerk has it: its shell, whose printer is the queue
// chosen_ (on A4 paper), the computer's default printer being queue_ (on
// letter paper), and a prayer-card design "Black" open in its editor.
class CupsChosenPrinter : public CupsPrinting {
protected:
    void SetUp() override {
        CupsPrinting::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        chosen_ = queue_ + "b";
        cups_.addQueue(chosen_, true);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(cups_.run("lpadmin", {"-d", queue_}));
        ASSERT_TRUE(qf::test::copyShippedData(dir_.path()));
        qf::registerProductEditor(qf::prayerCardsProfile(),
                                  [](const qf::ProductProfile& p, const QString& key,
                                     qf::shell::STANDARDSHELLWINDOW& shell) {
                                      return new qf::LayoutEditor(p, key, &shell);
                                  });
        // A design that covers its card: a black picture over the canvas.
        QImage black(24, 40, QImage::Format_RGB32);
        black.fill(Qt::black);
        ASSERT_TRUE(QDir().mkpath(path("assets")));
        ASSERT_TRUE(black.save(path("assets/black.bmp")));
        addBlackDesign("PC01", "Black", QRect(0, 0, 192, 360));
        if (HasFatalFailure()) return;
        {
            qf::rt::MessageScript quiet;  // whatever the set-up asks
            shell_ = std::make_unique<qf::shell::STANDARDSHELLWINDOW>();
            shell_->startPrinter();
        }
        // The clerk's choice in the printer setup.
        shell_->PRINTER()->setPrinterName(chosen_);
        ASSERT_EQ(shell_->PRINTER()->printerName(), chosen_);
        shell_->resize(1000, 800);
        shell_->show();
        editor_ = qobject_cast<qf::LayoutEditor*>(
            qf::test::openFromChooser(*shell_, "OPENPRAYERCARDS", "Black"));
        ASSERT_TRUE(editor_);
    }

    void TearDown() override {
        if (shell_) {
            shell_->LQUITING = true;
            shell_.reset();
        }
        CupsPrinting::TearDown();
    }

    // A design `name` of `format` covered by the black picture in `box`.
    void addBlackDesign(const char* format, const QString& name, const QRect& box) {
        qf::ObjectDescriptor d;
        d.setType(qf::ObjectDescriptor::kPicture);
        d.setBox(box, qf::ObjectDescriptor::Padding::Zeros);
        ASSERT_NE(qf::test::addDesign(format, name, "2026010110:00:00",
                                      {{"OB1", d.text()}, {"OT1", path("assets/black.bmp")}}),
                  0u);
    }

    // A post card covered by the black picture in `box`, over `count`
    // addressees of the address book, opened; null where it cannot be.
    qf::POSTCARDS* openPostCards(const QRect& box, int count) {
        qf::registerPostCards();
        addBlackDesign("PO01", "Card", box);
        qf::rt::Table book;
        if (HasFatalFailure() || !book.open("maildata.dbf", qf::rt::Table::Mode{false, false}))
            return nullptr;
        for (int n = 1; n <= count; ++n) {
            if (!book.append()) return nullptr;
            const std::pair<const char*, QString> fields[] = {
                {"TYPE", "C"},
                {"FIRSTNAME", "Ann"},
                {"LASTNAME", QString("Adams%1").arg(n)},
                {"ADDRESS1", "12 Oak St"},
                {"CITY", "Dayton"},
                {"STATE", "OH"},
                {"ZIP", "45402"}};
            for (const auto& [field, value] : fields) book.fieldPut(field, value);
        }
        if (!book.commit() || !book.close()) return nullptr;
        return qobject_cast<qf::POSTCARDS*>(
            qf::test::openFromChooser(*shell_, "OPENPOSTCARDS", "Card"));
    }

    // The merge selection of `cards` opened, its Print clicked (by `click`,
    // where given) and the selection closed.
    void printSelection(qf::POSTCARDS& cards, std::function<void(QPushButton*)> click = {}) {
        qf::test::onNextModal([click](QWidget* selection) {
            auto* print = selection->findChild<QPushButton*>("PUSHBUTTON6");
            auto* close = selection->findChild<QPushButton*>("PUSHBUTTON7");
            ASSERT_TRUE(print && close);
            if (click)
                click(print);
            else
                QTest::mouseClick(print, Qt::LeftButton);
            QTest::mouseClick(close, Qt::LeftButton);
        });
        cards.MERGEIT();
    }

    // The program started anew while the print service does not answer, as
    // `silence` makes it: told once, within its bound, and the shell has no
    // printer. The service answers again after.
    void startWhileSilent(const std::function<void()>& silence) {
        shell_->LQUITING = true;
        shell_.reset();
        silence();
        ASSERT_FALSE(HasFatalFailure());
        qf::rt::MessageScript messages;
        QElapsedTimer took;
        took.start();
        shell_ = std::make_unique<qf::shell::STANDARDSHELLWINDOW>();
        shell_->startPrinter();
        const qint64 ms = took.elapsed();
        cups_.resumeScheduler();
        EXPECT_LT(ms, 3 * qf::rt::kSchedulerWait);
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_EQ(messages.shown()[0].text.toStdString(),
                  "The printing service of this computer does not answer: the program starts "
                  "without a printer. Once it answers, printing goes to the computer's default "
                  "printer, or to the one chosen in the printer setup.");
        EXPECT_EQ(shell_->PRINTER(), nullptr);
    }

    // Answers the print dialog as the clerk does: Print clicked on the
    // sheet of eight cards it proposes, after `first` ran in it.
    void answerPrint(const std::function<void(qf::PrintDialog&)>& first = {}) {
        qf::test::onNextModal([first](QWidget* w) {
            auto* dialog = qobject_cast<qf::PrintDialog*>(w);
            ASSERT_TRUE(dialog);
            if (first) first(*dialog);
            EXPECT_EQ(dialog->countField()->text().trimmed(), "8");
            auto* print = dialog->findChild<QPushButton*>("PUSHBUTTON1");
            ASSERT_TRUE(print);
            QTest::mouseClick(print, Qt::LeftButton);
        });
    }

    // The clerk takes `paper` in the printer setup of the shell.
    void pageSetup(QPageSize::PageSizeId paper) {
        qf::test::onNextModal([paper](QWidget* w) {
            auto* setup = qobject_cast<QPageSetupDialog*>(w);
            ASSERT_TRUE(setup);
            auto* sizes = setup->findChild<QComboBox*>("pageSizeCombo");
            ASSERT_TRUE(sizes);
            int at = -1;
            for (int i = 0; i < sizes->count() && at < 0; ++i)
                if (qvariant_cast<QPageSize>(sizes->itemData(i)).id() == paper ||
                    sizes->itemText(i).startsWith(QPageSize::name(paper)))
                    at = i;
            ASSERT_GE(at, 0) << QPageSize::name(paper).toStdString();
            sizes->setCurrentIndex(at);
            auto* buttons = setup->findChild<QDialogButtonBox*>();
            ASSERT_TRUE(buttons && buttons->button(QDialogButtonBox::Ok));
            QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        shell_->FILEPRINTERSETUP();
        ASSERT_TRUE(shell_->paperChosen());
    }

    // Print Prayers opened by the clerk, its first prayer selected; `before`
    // runs in it before Print is clicked.
    void printPrayers(const std::function<void(qf::prayers::PRINTPRAYERSDLG&)>& before = {}) {
        qf::prayers::PRINTPRAYERSDLG dialog(shell_.get());
        ASSERT_GT(dialog.LISTVIEW1()->count(), 0);
        dialog.LISTVIEW1()->item(0)->setSelected(true);
        if (before) before(dialog);
        QTest::mouseClick(dialog.button(1), Qt::LeftButton);
    }

    QString chosen_;
    std::unique_ptr<qf::shell::STANDARDSHELLWINDOW> shell_;
    qf::LayoutEditor* editor_ = nullptr;
};

class CupsVanishedPrinter : public CupsChosenPrinter,
                            public ::testing::WithParamInterface<Vanished> {
protected:
    // The printer goes as the row says.
    void vanish() {
        switch (GetParam()) {
            case Vanished::QueueBeforeThePrintCommand:
            case Vanished::QueueBetweenTheDialogAndTheSend:
                ASSERT_TRUE(cups_.run("lpadmin", {"-x", chosen_}));
                return;
            case Vanished::SchedulerBeforeThePrintCommand:
            case Vanished::SchedulerBetweenTheDialogAndTheSend:
                cups_.stopScheduler();
                return;
        }
    }

    bool atTheDialog() const {
        return GetParam() == Vanished::QueueBetweenTheDialogAndTheSend ||
               GetParam() == Vanished::SchedulerBetweenTheDialogAndTheSend;
    }
    bool schedulerGone() const {
        return GetParam() == Vanished::SchedulerBeforeThePrintCommand ||
               GetParam() == Vanished::SchedulerBetweenTheDialogAndTheSend;
    }
};

// A print to a printer that has gone from this computer since the clerk
// chose it (its queue removed, or the printing service stopped), before the
// Print command or while the print dialog is up: a stop naming the printer
// and why, and no job in any queue, on the default printer neither. Once
// the clerk chooses the other printer in the print dialog's Setup, the next
// print comes out there.
TEST_P(CupsVanishedPrinter, IsAStopAndNoJobGoesToAnotherPrinter) {
    const QString stop =
        schedulerGone()
            ? "The printer " + chosen_ +
                  " chosen in the printer setup cannot be reached: the printing service of this "
                  "computer does not answer. Nothing was printed; print again in a moment."
            : "The printer " + chosen_ +
                  " chosen in the printer setup is no longer on this computer; choose one in the "
                  "printer setup. Nothing was printed.";
    {
        qf::rt::MessageScript messages;
        if (atTheDialog()) {
            answerPrint([this](qf::PrintDialog&) { vanish(); });
        } else {
            vanish();
            answerPrint();
        }
        editor_->PRINTIT();
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_EQ(messages.shown()[0].caption, "Prayer Cards");
        EXPECT_EQ(messages.shown()[0].text.toStdString(), stop.toStdString());
        EXPECT_EQ(messages.shown()[0].icon, qf::rt::MessageIcon::Stop);
    }
    EXPECT_TRUE(editor_->OPRNTR.isNull());
    EXPECT_EQ(editor_->NMODE, qf::PreviewMode);  // Print was chosen
    EXPECT_TRUE(cups_.outputs().isEmpty());
    if (schedulerGone()) return;  // its queues cannot be asked
    EXPECT_EQ(cups_.allJobs().toStdString(), "") << "a job went to another printer";

    qf::rt::MessageScript messages;
    answerPrint([this](qf::PrintDialog& dialog) {
        // The clerk opens the Setup, chooses the other printer and takes it.
        qf::test::onNextModal([this](QWidget* w) { qf::test::takePrinter(w, queue_); });
        auto* setup = dialog.findChild<QPushButton*>("PUSHBUTTON2");
        ASSERT_TRUE(setup);
        QTest::mouseClick(setup, Qt::LeftButton);
    });
    editor_->PRINTIT();
    EXPECT_TRUE(messages.shown().isEmpty());
    const QString pdf = cups_.output();
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_EQ(qf::test::darkAreas(qf::test::rasterisePdf(pdf, 72)).size(), 8);
}

std::string vanishedName(const ::testing::TestParamInfo<Vanished>& info) {
    const char* const names[] = {
        "QueueRemovedBeforeThePrintCommand", "QueueRemovedBetweenTheDialogAndTheSend",
        "SchedulerGoneBeforeThePrintCommand", "SchedulerGoneBetweenTheDialogAndTheSend"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Printers, CupsVanishedPrinter,
                         ::testing::Values(Vanished::QueueBeforeThePrintCommand,
                                           Vanished::QueueBetweenTheDialogAndTheSend,
                                           Vanished::SchedulerBeforeThePrintCommand,
                                           Vanished::SchedulerBetweenTheDialogAndTheSend),
                         vanishedName);

// Print Prayers, its printer gone as the row says: before the dialog opens,
// or while it is up before Print. A stop naming the printer and why, in
// place of a print on another printer; once the clerk chooses the other
// printer with Setup, the prayers come out there.
TEST_P(CupsVanishedPrinter, PrintPrayersIsAStopAndNoJobGoesToAnotherPrinter) {
    const QString stop =
        schedulerGone()
            ? "The printer " + chosen_ +
                  " chosen in the printer setup cannot be reached: the printing service of this "
                  "computer does not answer. Nothing was printed; print again in a moment."
            : "The printer " + chosen_ +
                  " chosen in the printer setup is no longer on this computer; choose one in the "
                  "printer setup. Nothing was printed.";
    {
        qf::rt::MessageScript messages;
        if (!atTheDialog()) vanish();
        printPrayers([this](qf::prayers::PRINTPRAYERSDLG&) {
            if (atTheDialog()) vanish();
        });
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_EQ(messages.shown()[0].caption, "Print Prayers");
        EXPECT_EQ(messages.shown()[0].text.toStdString(), stop.toStdString());
    }
    EXPECT_TRUE(cups_.outputs().isEmpty());
    if (schedulerGone()) return;  // its queues cannot be asked
    EXPECT_EQ(cups_.allJobs().toStdString(), "") << "a job went to another printer";

    qf::rt::MessageScript messages;
    printPrayers([this](qf::prayers::PRINTPRAYERSDLG& dialog) {
        qf::test::onNextModal([this](QWidget* w) { qf::test::takePrinter(w, queue_); });
        QTest::mouseClick(dialog.button(2), Qt::LeftButton);
    });
    EXPECT_TRUE(messages.shown().isEmpty());
    EXPECT_FALSE(cups_.output().isEmpty());
}

// Each job on the paper of the printer it goes to: the paper the clerk took
// in the printer setup, else the printer's own default paper, whatever the
// toolkit's own default is. The job asks the queue for that paper (media)
// and its pages are that paper.
enum class PaperJob { Sheet, Prayers };
struct PaperRow {
    PaperJob job;
    bool a4Queue;  // the printer chosen is chosen_ (A4 by default), else queue_ (letter)
};

class CupsJobPaper : public CupsChosenPrinter, public ::testing::WithParamInterface<PaperRow> {};

// The row's printer without a paper taken in the printer setup, then with
// the other paper taken there.
TEST_P(CupsJobPaper, IsThePaperOfTheChosenPrinter) {
    const bool a4 = GetParam().a4Queue;
    const QString queue = a4 ? chosen_ : queue_;
    const QPageSize::PageSizeId own = a4 ? QPageSize::A4 : QPageSize::Letter;
    const QPageSize::PageSizeId other = a4 ? QPageSize::Letter : QPageSize::A4;
    shell_->PRINTER()->setPrinterName(queue);
    ASSERT_EQ(shell_->PRINTER()->printerName(), queue);
    for (const bool setUp : {false, true}) {
        SCOPED_TRACE(setUp ? "the other paper set up" : "no paper set up");
        if (setUp) pageSetup(other);
        const QPageSize::PageSizeId paper = setUp ? other : own;
        qf::rt::MessageScript messages;
        if (GetParam().job == PaperJob::Sheet) {
            answerPrint();
            editor_->PRINTIT();
        } else {
            printPrayers();
        }
        EXPECT_TRUE(messages.shown().isEmpty()) << messages.shown().value(0).text.toStdString();
        const QString pdf = cups_.output();
        ASSERT_FALSE(pdf.isEmpty());
        EXPECT_EQ(cups_.lastJob(queue)["media"].toStdString(),
                  QPageSize(paper).key().toStdString());
        // The page, whichever way it is turned.
        const QImage page = qf::test::rasterisePdf(pdf, 72);
        const QSize points = QPageSize(paper).sizePoints();
        EXPECT_NEAR(std::min(page.width(), page.height()), points.width(), 2);
        EXPECT_NEAR(std::max(page.width(), page.height()), points.height(), 2);
        cups_.clearOutput();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, CupsJobPaper,
    ::testing::Values(PaperRow{PaperJob::Sheet, false}, PaperRow{PaperJob::Sheet, true},
                      PaperRow{PaperJob::Prayers, false}, PaperRow{PaperJob::Prayers, true}),
    [](const ::testing::TestParamInfo<PaperRow>& info) {
        return std::string(info.param.job == PaperJob::Sheet ? "EditorSheet" : "PrintPrayers") +
               (info.param.a4Queue ? "OnAnA4Queue" : "OnALetterQueue");
    });

// A scheduler that takes connections and answers nothing (stopped, not
// ended), before the Print command or while the print dialog is up: the
// print dialog opens all the same, and its Print, nothing chosen in its
// Setup, stops within seconds, telling that the printing service does not
// answer, and nothing is printed once it answers again.
TEST_F(CupsChosenPrinter, SchedulerThatDoesNotAnswerStopsThePrintWithinSeconds) {
    const QString stop = "The printer " + chosen_ +
                         " chosen in the printer setup cannot be reached: the printing service "
                         "of this computer does not answer. Nothing was printed; print again in a "
                         "moment.";
    for (const bool atTheDialog : {false, true}) {
        SCOPED_TRACE(atTheDialog ? "while the print dialog is up" : "before the Print command");
        qf::rt::MessageScript messages;
        qf::test::ModalGuard noDialog;  // none but the print dialog opens
        QElapsedTimer took;
        const auto stopHere = [this, &took] {
            cups_.pauseScheduler();
            took.start();
        };
        if (atTheDialog) {
            answerPrint([&stopHere](qf::PrintDialog&) { stopHere(); });
        } else {
            stopHere();
            answerPrint();
        }
        editor_->PRINTIT();
        const qint64 ms = took.elapsed();
        cups_.resumeScheduler();
        EXPECT_LT(ms, 3 * qf::rt::kSchedulerWait);
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_EQ(messages.shown()[0].caption, "Prayer Cards");
        EXPECT_EQ(messages.shown()[0].text.toStdString(), stop.toStdString());
        EXPECT_TRUE(editor_->OPRNTR.isNull());
        EXPECT_EQ(noDialog.count, 0);
    }
    EXPECT_EQ(cups_.allJobs().toStdString(), "") << "a job was sent";
    EXPECT_TRUE(cups_.outputs().isEmpty());
}

// A print is the program's one print while it runs: the clerk who clicks
// Print on the tool bar for another window meanwhile starts nothing (no
// print dialog opens, nothing is asked of the service, nothing is told);
// the first print comes out and its box closes as it ends, and that window
// prints once it has.
TEST_F(CupsChosenPrinter, APrintFromASecondWindowDuringAFirstStartsNothing) {
    addBlackDesign("PC01", "Other", QRect(0, 0, 192, 360));
    ASSERT_FALSE(HasFatalFailure());
    auto* second = qobject_cast<qf::LayoutEditor*>(
        qf::test::openFromChooser(*shell_, "OPENPRAYERCARDS", "Other"));
    ASSERT_TRUE(second);
    ASSERT_NE(second, editor_);
    QToolButton* print = nullptr;
    for (QToolButton* b : shell_->findChildren<QToolButton*>())
        if (b->defaultAction() && b->defaultAction()->toolTip() == "Print") print = b;
    ASSERT_TRUE(print);
    // Each answer held a moment, so that the print's box is up a while.
    cups_.paceScheduler({300, 0});
    ASSERT_FALSE(HasFatalFailure());
    qf::rt::MessageScript messages;
    int clicked = 0;
    std::size_t askedBefore = 0, askedAfter = 0;
    // The print's box, shown now.
    const auto boxShown = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "PrintAbortDlg" && w->isVisible()) return true;
        return false;
    };
    bool box = false;
    QTimer during;
    during.setInterval(50);
    QObject::connect(&during, &QTimer::timeout, [&] {
        box = box || boxShown();
        if (!box || clicked) return;
        askedBefore = cups_.requestsRelayed().size();
        QTest::mouseClick(print, Qt::LeftButton);
        ++clicked;
        askedAfter = cups_.requestsRelayed().size();
    });
    {
        qf::test::ModalGuard noSecondDialog;
        answerPrint();
        during.start();
        editor_->PRINTIT();
        during.stop();
        EXPECT_EQ(noSecondDialog.count, 0) << "the second window's print dialog opened";
    }
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(askedAfter, askedBefore);
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.shown().value(0).text.toStdString();
    EXPECT_TRUE(box);
    EXPECT_FALSE(boxShown()) << "the box stays after its print";
    EXPECT_FALSE(cups_.output().isEmpty());
    cups_.clearOutput();
    // Once it ended, the same click prints the second window.
    answerPrint();
    QTest::mouseClick(print, Qt::LeftButton);
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.shown().value(0).text.toStdString();
    EXPECT_FALSE(cups_.output().isEmpty());
}

// The printer the program starts on is the computer's default printer, which
// the clerk did not choose: a stop names it as such, whether the service
// does not answer or the printer is gone.
TEST_F(CupsChosenPrinter, TheDefaultPrinterIsNamedAsSuch) {
    shell_->PRINTER()->setPrinterName(queue_);
    ASSERT_EQ(shell_->PRINTER()->printerName(), queue_);
    const QString named = "The computer's default printer " + queue_;
    const struct {
        const char* name;
        bool silent;  // else removed
        QString stop;
    } cases[] = {
        {"silent", true,
         named + " cannot be reached: the printing service of this computer does not answer. "
                 "Nothing was printed; print again in a moment."},
        {"gone", false,
         named + " is no longer on this computer; choose one in the printer setup. Nothing was "
                 "printed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qf::rt::MessageScript messages;
        if (c.silent) {
            cups_.pauseScheduler();
        } else {
            QString refusal;
            ASSERT_TRUE(cups_.run("lpadmin", {"-x", queue_}, &refusal)) << refusal.toStdString();
        }
        answerPrint();
        editor_->PRINTIT();
        cups_.resumeScheduler();
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_EQ(messages.shown()[0].text.toStdString(), c.stop.toStdString());
    }
    EXPECT_TRUE(cups_.outputs().isEmpty());
}

// A print service that stops answering at one request of a print (a relay
// in front of the scheduler pauses it there): as the toolkit makes the
// job's device, as the job is made, as its document is sent; or that loses
// its answer to the document while it goes on with the job: printing it,
// or keeping it waiting on a printer that takes no job out of its queue,
// or taking it up once the job was found waiting but before the cancel
// reached it; or that breaks the connection in the middle of the document.
// The print ends within one bound with one message saying what came out,
// nothing printed meanwhile, the progress window answering while the send
// waits; once the service answers again, a job the program could cancel is
// not left waiting in the queue, and a job the printer got is told as such.
// A job made without its answer (lost) is found and cancelled; one whose
// making the service has not answered is told to hold no document.
enum class Told { NothingPrinted, MayStillPrint, Reached, NoDocument, Held };
struct UnansweredRow {
    qf::test::SchedulerRequest at;
    bool lost;  // the answer to it is lost, the service going on
    Told told;
    bool held = false;  // the printer keeps its jobs waiting (cupsdisable)
    // No thread can start beside those running (a per-user process limit
    // of the window's own threads): in a child run of its own.
    bool noThread = false;
    // The printer takes the job up (it starts taking jobs again) after the
    // job was found waiting, before the cancel reaches the service.
    bool takenUpAtTheCancel = false;
    // The connection is cut in the middle of the request, in place of the
    // pause.
    bool cut = false;
    // The service says it ignored the job's hold as it made it, and stops
    // at its document, in place of the fault at `at`.
    bool ignoresHold = false;
};

// One IPP attribute of the type `tag`, as a message carries it.
QByteArray ippAttribute(char tag, const QByteArray& name, const QByteArray& value) {
    QByteArray a(1, tag);
    for (const QByteArray& part : {name, value}) {
        a += char(part.size() >> 8);
        a += char(part.size());
        a += part;
    }
    return a;
}

// job-hold-until among the attributes a service does not support.
const QByteArray kHoldUnsupported = '\x05' + ippAttribute('\x44', "job-hold-until", "indefinite");

// The answer to a job's creation made to say that the service ignored its
// hold: successful-ok-ignored-or-substituted-attributes.
QByteArray holdIgnored(const QByteArray& body) {
    if (body.size() < 9 || body.back() != '\x03') return body;  // end of its attributes
    QByteArray changed = body.chopped(1);
    changed[2] = '\x00';
    changed[3] = '\x01';
    return changed + kHoldUnsupported + '\x03';
}

class CupsUnansweredPrint : public CupsChosenPrinter,
                            public ::testing::WithParamInterface<UnansweredRow> {};

TEST_P(CupsUnansweredPrint, EndsWithinItsBoundSayingWhatCameOut) {
    const UnansweredRow row = GetParam();
    if (row.noThread && !qf::test::rowRunsHere(QStringLiteral("no thread"), true)) return;
    const QString unreached = "The printer " + chosen_ +
                              " chosen in the printer setup cannot be reached: the printing "
                              "service of this computer does not answer. ";
    const QString noDocument = unreached +
                               "Nothing was printed; a job without its document may be left in "
                               "the printer's queue, where it prints nothing until it is "
                               "cancelled once the service answers again. Print again in a "
                               "moment.";
    const QString stop =
        row.told == Told::Reached
            ? "The job reached the printer " + chosen_ +
                  ", but the printing service of this computer did not confirm it: the printer "
                  "may have printed all or part of it. Look at the printer before printing "
                  "again."
        : row.told == Told::MayStillPrint
            ? QString(row.ignoresHold ? "The printing service of this computer would not hold "
                                        "the job until its document was whole. "
                                      : "") +
                  unreached +
                  "The job is cancelled once it answers again, unless the printer takes it up "
                  "first: look at the printer's queue before printing again."
        : row.told == Told::NoDocument ? noDocument
        : row.told == Told::Held
            ? unreached +
                  "Nothing was printed: the job waits, held, in the printer's queue, where it "
                  "prints nothing; it is cancelled once the service answers again, and can be "
                  "cancelled there should this program be closed first. Print again in a moment."
            : unreached + "Nothing was printed; print again in a moment.";
    if (row.held) {
        ASSERT_TRUE(cups_.run("cupsdisable", {chosen_}));
    }
    if (row.ignoresHold) {
        cups_.alterAnswerTo(qf::test::SchedulerRequest::JobCreation, holdIgnored);
        cups_.beforeRequest(qf::test::SchedulerRequest::DocumentSend,
                            [this] { cups_.pauseScheduler(); });
    } else if (row.cut)
        cups_.cutConnectionAt(row.at);
    else if (row.lost)
        cups_.loseAnswerTo(row.at);
    else
        cups_.pauseSchedulerAt(row.at);
    if (row.takenUpAtTheCancel)
        cups_.beforeRequest(qf::test::SchedulerRequest::JobCancel, [this] {
            // The printer takes its jobs again, and takes the job up.
            ASSERT_TRUE(cups_.run("cupsenable", {chosen_}));
            QElapsedTimer waited;
            waited.start();
            QString queue;
            while (waited.elapsed() < 3000 && cups_.run("lpq", {"-P", chosen_}, nullptr, &queue) &&
                   !queue.contains("active") && !queue.contains("no entries"))
                QThread::msleep(20);
        });
    ASSERT_FALSE(HasFatalFailure());
    if (row.noThread) {
        // As the program's start leaves it: every painting thread started,
        // so painting under the limit needs none.
        ASSERT_TRUE(qf::rt::keepPaintingThreadsStartable(0));
        ASSERT_TRUE(qf::test::limitThreads(0));
    }
    qf::rt::MessageScript messages;
    qf::test::ModalGuard noDialog;
    // The print dialog opens also where the device was made in vain.
    answerPrint();
    // The clerk's Cancel, clicked once the service stopped answering the
    // send: the progress window answers meanwhile.
    bool cancelled = false;
    QTimer clerk;
    clerk.setInterval(50);
    QObject::connect(&clerk, &QTimer::timeout, [&] {
        auto* progress = editor_->findChild<qf::PRINTABORT*>();
        if (cancelled || !cups_.relayFaulted() || !progress || !progress->isVisible()) return;
        QTest::mouseClick(progress->cancelButton(), Qt::LeftButton);
        // Taken, the box up until the job returns.
        cancelled = !progress->cancelButton()->isEnabled() && progress->isVisible();
    });
    const bool clerkCancels =
        row.at == qf::test::SchedulerRequest::DocumentSend && !row.lost && !row.cut;
    if (clerkCancels) clerk.start();
    QElapsedTimer took;
    took.start();
    editor_->PRINTIT();
    const qint64 ms = took.elapsed();
    clerk.stop();
    if (!row.lost) {
        EXPECT_TRUE(cups_.outputs().isEmpty());
    }
    cups_.resumeScheduler();
    EXPECT_LT(ms, 2 * qf::rt::kSchedulerWait);
    EXPECT_EQ(cancelled, clerkCancels);
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].caption, "Prayer Cards");
    // The clerk's Cancel, told first, may land before the last of the
    // document left, which then never reaches its job: told so, where its
    // cancel has no answer.
    const QString cancelledFirst = clerkCancels ? "Printing was cancelled.\n" : "";
    if (!(clerkCancels && messages.shown()[0].text == cancelledFirst + noDocument)) {
        EXPECT_EQ(messages.shown()[0].text.toStdString(), (cancelledFirst + stop).toStdString());
    }
    EXPECT_TRUE(editor_->OPRNTR.isNull());
    EXPECT_EQ(noDialog.count, 0);
    // No process left for the queue's tools.
    if (row.noThread) return;
    if (row.held) {
        ASSERT_TRUE(cups_.run("cupsenable", {chosen_}));
    }
    EXPECT_TRUE(cups_.jobsSettle()) << cups_.allJobs().toStdString();
    switch (row.told) {
        case Told::NothingPrinted:
            EXPECT_TRUE(cups_.outputs().isEmpty());
            break;
        case Told::Reached:
            // The one job, printed whole, unless the cancel cut it short.
            if (!row.takenUpAtTheCancel) {
                EXPECT_FALSE(cups_.output().isEmpty());
            }
            EXPECT_EQ(cups_.allJobs().split('\n', Qt::SkipEmptyParts).size(), 1)
                << cups_.allJobs().toStdString();
            break;
        case Told::NoDocument:
            // The job the service made once it answered again, without its
            // document, was cancelled then.
        case Told::Held:
            // The job held, cancelled once the service answered again.
            EXPECT_TRUE(cups_.outputs().isEmpty());
            break;
        case Told::MayStillPrint:
            break;
    }
}

std::string unansweredName(const ::testing::TestParamInfo<UnansweredRow>& info) {
    const char* const names[] = {
        "AtTheDefaultPrinter", "AsTheDeviceIsMade",       "AtTheJobsCreation", "AtTheDocumentsSend",
        "AtTheJobsCancel",     "AtThePrintersAttributes", "AtTheJobsRelease"};
    return std::string(info.param.lost  ? "LosingItsAnswer"
                       : info.param.cut ? "CuttingItsConnection"
                                        : "") +
           names[int(info.param.at)] + (info.param.held ? "ToAPrinterHoldingItsJobs" : "") +
           (info.param.noThread ? "WhereNoThreadCanStart" : "") +
           (info.param.takenUpAtTheCancel ? "TakingItUpBeforeTheCancel" : "") +
           (info.param.ignoresHold ? "IgnoringItsHoldThenStoppingAtItsDocument" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Requests, CupsUnansweredPrint,
    ::testing::Values(
        UnansweredRow{qf::test::SchedulerRequest::PrinterDescription, false, Told::NothingPrinted},
        UnansweredRow{qf::test::SchedulerRequest::JobCreation, false, Told::NoDocument},
        UnansweredRow{qf::test::SchedulerRequest::JobCreation, true, Told::NothingPrinted},
        UnansweredRow{qf::test::SchedulerRequest::DocumentSend, false, Told::Held},
        // Held, the job whose document's answer was lost is cancelled.
        UnansweredRow{qf::test::SchedulerRequest::DocumentSend, true, Told::NothingPrinted},
        UnansweredRow{qf::test::SchedulerRequest::DocumentSend, true, Told::NothingPrinted, true},
        UnansweredRow{qf::test::SchedulerRequest::PrinterDescription, false, Told::NothingPrinted,
                      false, true},
        // Found waiting at a printer that takes its jobs again before the
        // cancel reaches the service: held, the job is not taken up.
        UnansweredRow{qf::test::SchedulerRequest::DocumentSend, true, Told::NothingPrinted, true,
                      false, true},
        // The job released, the answer to its release lost: it prints, and
        // is told as one the printer got.
        UnansweredRow{qf::test::SchedulerRequest::JobRelease, true, Told::Reached},
        // A service that ignores the hold, stopped at the document: the job
        // may print, and the clerk is told why.
        UnansweredRow{qf::test::SchedulerRequest::JobCreation, false, Told::MayStillPrint, false,
                      false, false, false, true},
        // The service stopping in the middle of the document: no refusal.
        UnansweredRow{qf::test::SchedulerRequest::DocumentSend, false, Told::NothingPrinted, false,
                      false, false, true}),
    unansweredName);

// The program started while the print service does not answer: told once,
// within its bound, and the shell works without a printer; once the
// service answers again, a print goes to the computer's default printer.
TEST_F(CupsChosenPrinter, StartsWithoutAPrinterWhileThePrintServiceDoesNotAnswer) {
    startWhileSilent(
        [this] { cups_.pauseSchedulerAt(qf::test::SchedulerRequest::DefaultPrinter); });
    ASSERT_FALSE(HasFatalFailure());
    shell_->resize(1000, 800);
    shell_->show();
    editor_ = qobject_cast<qf::LayoutEditor*>(
        qf::test::openFromChooser(*shell_, "OPENPRAYERCARDS", "Black"));
    ASSERT_TRUE(editor_);
    qf::rt::MessageScript messages;
    answerPrint();
    editor_->PRINTIT();
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.shown().value(0).text.toStdString();
    EXPECT_FALSE(cups_.output().isEmpty());
    EXPECT_EQ(cups_.lastJob(queue_).count("job-id"), 1u);
}

// With the client set to ask for encryption, the encryption's set-up lies
// inside the bound: a service that does not answer is told within it as the
// program starts, as without encryption; encryption asked for always
// (where libcups sets a wait of its own for the set-up) too, never taken
// for no service.
TEST_F(CupsChosenPrinter, ASilentServiceWithEncryptionRequiredIsToldWithinTheBound) {
    // Always first: the second meets, within a moment, the silence the first
    // gave up on, and gives up sooner.
    for (const http_encryption_t encryption : {HTTP_ENCRYPTION_ALWAYS, HTTP_ENCRYPTION_REQUIRED}) {
        SCOPED_TRACE(encryption == HTTP_ENCRYPTION_REQUIRED ? "required" : "always");
        startWhileSilent([this, encryption] {
            cups_.pauseScheduler();
            // The connection of this thread made anew, asking for encryption.
            cupsSetServer(nullptr);
            cupsSetEncryption(encryption);
        });
        cupsSetEncryption(HTTP_ENCRYPTION_IF_REQUESTED);
        cupsSetServer(nullptr);
    }
}

// A print service that is slow but answers, through a relay that paces
// it: each answer a while after each question (longer than the bound's
// step, and all of a print's questions together longer than the bound), or
// a link that takes what is sent steadily but slowly, so that a large page
// takes longer than the bound to send; also after one question gave up on
// it while it was silent; or a pause between the headers and the body of
// one answer, short (a busy service, a lost packet sent again) or nearly
// the bound, as the program starts, at a print's look-up of its printer,
// at the job's creation and at its document's answer. None is silent: the
// program starts with its printer, or the print comes out, and nothing is
// told.
struct PacedRow {
    const char* name;
    qf::test::SchedulerPace pace;
    bool largePage;  // a page of noise, on a device of its own; else the editor's print
    bool overLocalSocket = false;
    // Before the print, a question gave up on the service, silent then: a
    // second before it; or a second and a half before it, where the service
    // answers no question within a second, so that the print's first
    // question meets a silence of its own before its answer, which a moment
    // longer than a second would take for the one given up on; or a moment
    // before a question cut short by that silence, which the service
    // answers late, the print coming within a second of it. A give-up
    // shortens the questions of a moment alone, and not beyond a late
    // answer.
    enum class GiveUp { None, ASecondBefore, BeyondTheMoment, BeforeAQuestionCutShort };
    GiveUp giveUp = GiveUp::None;
    bool atStart = false;  // the program started through the relay, in place of a print
    int noise = 860;       // the large page's picture of noise, pixels each way
};

// A picture of noise, `side` pixels each way, which no compression makes
// small.
QImage noiseOf(int side) {
    QImage noise(side, side, QImage::Format_RGB32);
    quint32 seed = 145;
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) line[x] = (seed = seed * 1664525u + 1013904223u);
    }
    return noise;
}

class CupsPacedService : public CupsChosenPrinter,
                         public ::testing::WithParamInterface<PacedRow> {};

TEST_P(CupsPacedService, PrintsAndTellsNothing) {
    const PacedRow row = GetParam();
    cups_.paceScheduler(row.pace, row.overLocalSocket);
    ASSERT_FALSE(HasFatalFailure());
    if (row.atStart) {
        shell_->LQUITING = true;
        shell_.reset();
        editor_ = nullptr;
        qf::rt::MessageScript messages;
        shell_ = std::make_unique<qf::shell::STANDARDSHELLWINDOW>();
        shell_->startPrinter();
        EXPECT_TRUE(messages.shown().isEmpty()) << messages.shown().value(0).text.toStdString();
        ASSERT_NE(shell_->PRINTER(), nullptr);
        EXPECT_EQ(shell_->PRINTER()->printerName(), queue_);
        EXPECT_TRUE(cups_.relayFaulted()) << "no answer's body was paused";
        return;
    }
    if (row.giveUp != PacedRow::GiveUp::None) {
        cups_.pauseScheduler();
        EXPECT_EQ(qf::rt::lookUpPrinter(chosen_).status, qf::rt::PrinterLookup::Status::NoAnswer);
        QElapsedTimer since;
        since.start();
        cups_.resumeScheduler();
        if (row.giveUp == PacedRow::GiveUp::ASecondBefore ||
            row.giveUp == PacedRow::GiveUp::BeyondTheMoment) {
            const int after = row.giveUp == PacedRow::GiveUp::ASecondBefore ? 1000 : 1500;
            QTest::qWait(int(std::max<qint64>(0, after - since.elapsed())));
        } else {
            // A question within the moment, cut short where it meets the
            // silence of late; the print comes within a second of it.
            QTest::qWait(100);
            since.restart();
            qf::rt::lookUpPrinter(chosen_);
            QTest::qWait(int(std::max<qint64>(0, 800 - since.elapsed())));
        }
    }
    qf::rt::MessageScript messages;
    if (row.largePage) {
        QString stop;
        const std::unique_ptr<QPrinter> device =
            qf::rt::makeJobDevice(shell_->PRINTER(), false, &stop);
        ASSERT_TRUE(device) << stop.toStdString();
        const QImage noise = noiseOf(row.noise);
        qf::rt::PrintJob job(*device);
        EXPECT_TRUE(job.run([&] {
            if (QPainter* painter = job.painter())
                painter->drawImage(QRect(0, 0, device->width() / 2, device->width() / 2), noise);
        })) << job.report().toStdString();
    } else {
        answerPrint();
        editor_->PRINTIT();
    }
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.shown().value(0).text.toStdString();
    EXPECT_FALSE(cups_.output().isEmpty());
    EXPECT_GT(cups_.connectionsRelayed(), 0);
    // One job, printed: none left without its document.
    EXPECT_EQ(cups_.allJobs().split('\n', Qt::SkipEmptyParts).size(), 1)
        << cups_.allJobs().toStdString();
    EXPECT_EQ(cups_.relayFaulted(), row.pace.bodyPauseMs > 0) << "no answer's body was paused";
    if (row.largePage) {
        // Longer than the bound to send at the row's rate; the small page
        // longer than a question's ceiling.
        const int longer = row.noise < 860 ? qf::rt::kQuestionCeiling : qf::rt::kSchedulerWait;
        EXPECT_GT(cups_.lastJob(chosen_)["job-k-octets"].toLongLong() * 1024,
                  row.pace.bytesPerSecond * longer / 1000);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paces, CupsPacedService,
    ::testing::Values(
        PacedRow{"AnAnswerEvery700ms", {700, 0}, false},
        PacedRow{"ALargePageAt1Mbit", {0, 125000}, true},
        PacedRow{"ALargePageAt1MbitOverALocalSocket", {0, 125000}, true, true},
        // Longer to send than a question's ceiling.
        PacedRow{"A200KBPageAt16KBps", {0, 16000}, true, false, PacedRow::GiveUp::None, false, 420},
        PacedRow{"AnAnswerEvery700msASecondAfterAGiveUp",
                 {700, 0},
                 false,
                 false,
                 PacedRow::GiveUp::ASecondBefore},
        PacedRow{"AnAnswerEvery1500msASecondAndAHalfAfterAGiveUp",
                 {1500, 0},
                 false,
                 false,
                 PacedRow::GiveUp::BeyondTheMoment},
        PacedRow{"AnAnswerEvery700msAfterAQuestionCutShort",
                 {700, 0},
                 false,
                 false,
                 PacedRow::GiveUp::BeforeAQuestionCutShort},
        PacedRow{"StartsWithABodyAfter300ms",
                 {0, 0, 0, 300, qf::test::SchedulerRequest::DefaultPrinter},
                 false,
                 false,
                 PacedRow::GiveUp::None,
                 true},
        PacedRow{"StartsWithABodyAfter4s",
                 {0, 0, 0, 4000, qf::test::SchedulerRequest::DefaultPrinter},
                 false,
                 false,
                 PacedRow::GiveUp::None,
                 true},
        PacedRow{"ALookUpWithABodyAfter300ms",
                 {0, 0, 0, 300, qf::test::SchedulerRequest::PrinterAttributes},
                 false},
        PacedRow{"ALookUpWithABodyAfter300msOverALocalSocket",
                 {0, 0, 0, 300, qf::test::SchedulerRequest::PrinterAttributes},
                 false,
                 true},
        PacedRow{"ALookUpWithABodyAfter4s",
                 {0, 0, 0, 4000, qf::test::SchedulerRequest::PrinterAttributes},
                 false},
        PacedRow{"AJobsCreationWithABodyAfter300ms",
                 {0, 0, 0, 300, qf::test::SchedulerRequest::JobCreation},
                 false},
        PacedRow{"AJobsCreationWithABodyAfter4s",
                 {0, 0, 0, 4000, qf::test::SchedulerRequest::JobCreation},
                 false},
        PacedRow{"ADocumentsAnswerWithABodyAfter300ms",
                 {0, 0, 0, 300, qf::test::SchedulerRequest::DocumentSend},
                 false},
        PacedRow{"ADocumentsAnswerWithABodyAfter4s",
                 {0, 0, 0, 4000, qf::test::SchedulerRequest::DocumentSend},
                 false}),
    [](const ::testing::TestParamInfo<PacedRow>& info) { return std::string(info.param.name); });

// A print of half a megabyte through the same relay, its link taking
// 16 KB/s, given up while it goes out: by the program, once the link stops
// carrying for longer than the bound, or by the clerk, with Escape or the
// window system's close of the "Printing . . ." box, which are its Cancel.
// Meanwhile the box's bar follows what left; the box stays up until the
// job returned, its Cancel greyed, the windows it holds never left without
// it. The clerk is told what came out, and the service ends with no job
// printed: what was still to leave is dropped, not sent once the link
// moves again, and the job is cancelled once the service answers again.
enum class GivenUpBy { LinkStopping, Escape, CloseButton };

class CupsPacedPrintGivenUp : public CupsChosenPrinter,
                              public ::testing::WithParamInterface<GivenUpBy> {};

TEST_P(CupsPacedPrintGivenUp, PrintsNothingThenOrLater) {
    const GivenUpBy by = GetParam();
    // A card of noise, which no compression makes small: half a megabyte
    // of print, half a minute at the link's rate.
    ASSERT_TRUE(noiseOf(470).save(path("assets/noise.bmp")));
    qf::ObjectDescriptor d;
    d.setType(qf::ObjectDescriptor::kPicture);
    d.setBox(QRect(0, 0, 192, 360), qf::ObjectDescriptor::Padding::Zeros);
    ASSERT_NE(qf::test::addDesign("PC01", "Noise", "2026010110:00:00",
                                  {{"OB1", d.text()}, {"OT1", path("assets/noise.bmp")}}),
              0u);
    auto* editor = qobject_cast<qf::LayoutEditor*>(
        qf::test::openFromChooser(*shell_, "OPENPRAYERCARDS", "Noise"));
    ASSERT_TRUE(editor);
    cups_.paceScheduler({0, 16000});
    ASSERT_FALSE(HasFatalFailure());
    // Once every card is drawn and the bar showed a part of the job gone
    // out: what goes out is followed.
    QPointer<qf::PRINTABORT> box;
    QElapsedTimer took;
    int firstSent = -1, laterSent = -1;  // the bar as every card is drawn, then as it moves
    int full = 0;
    qint64 gaveUpAt = 0, relayedAtTheStop = 0;
    bool gaveUp = false, stayedUp = false, heldWithoutBox = false;
    // Taken, the clerk's Cancel leaves the box up, its Cancel greyed.
    const auto stillUp = [&] { return box->isVisible() && !box->cancelButton()->isEnabled(); };
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!box) box = editor->findChild<qf::PRINTABORT*>();
        if (!box) return;
        const QProgressBar* bar = box->progressBar();
        const int drawn = bar->maximum() - bar->maximum() / 9;  // eight cards of nine steps
        if (firstSent < 0) {
            if (bar->value() >= drawn) firstSent = bar->value();
            return;
        }
        full = bar->maximum();
        if (laterSent < 0 && bar->value() > firstSent) laterSent = bar->value();
        if (gaveUp) {
            // Up until the job returned, the windows it holds never without it.
            stayedUp = stayedUp || stillUp();
            heldWithoutBox = heldWithoutBox || (!box->isVisible() && editor->OPRNTR);
            return;
        }
        if (laterSent < 0) return;
        gaveUp = true;
        gaveUpAt = took.elapsed();
        switch (by) {
            case GivenUpBy::LinkStopping:
                cups_.stopLink();
                relayedAtTheStop = cups_.bytesRelayed();
                break;
            case GivenUpBy::Escape:
                QTest::keyClick(box, Qt::Key_Escape);
                stayedUp = stillUp();
                break;
            case GivenUpBy::CloseButton: {
                QCloseEvent close;
                QCoreApplication::sendEvent(box->windowHandle(), &close);
                stayedUp = stillUp();
                break;
            }
        }
    });
    watch.start();
    qf::rt::MessageScript messages;
    answerPrint();
    took.start();
    editor->PRINTIT();
    const qint64 ms = took.elapsed();
    watch.stop();
    cups_.moveLink();
    ASSERT_TRUE(gaveUp) << "the bar stood still while the job went out";
    // What left, never full before the job returned.
    EXPECT_LT(laterSent, full);
    EXPECT_FALSE(heldWithoutBox);
    EXPECT_TRUE(editor->OPRNTR.isNull());
    ASSERT_EQ(messages.shown().size(), 1);
    if (by == GivenUpBy::LinkStopping) {
        // Told once the link was silent for the bound.
        EXPECT_LT(ms - gaveUpAt, 2 * qf::rt::kSchedulerWait);
        EXPECT_EQ(messages.shown()[0].text.toStdString(),
                  ("The printer " + chosen_ +
                   " chosen in the printer setup cannot be reached: the printing service of "
                   "this computer does not answer. Nothing was printed; a job without its "
                   "document may be left in the printer's queue, where it prints nothing until "
                   "it is cancelled once the service answers again. Print again in a moment.")
                      .toStdString());
    } else {
        EXPECT_TRUE(stayedUp) << "the box went before the job returned";
        EXPECT_EQ(messages.shown()[0].icon, qf::rt::MessageIcon::Information);
        EXPECT_EQ(messages.shown()[0].text.toStdString(),
                  "Printing was cancelled.\nNothing was sent to the printer.");
    }
    // Once the link moves again: no job printed, none left waiting, and
    // nothing more of it left than the relay held as it stopped.
    EXPECT_TRUE(cups_.jobsSettle()) << cups_.allJobs().toStdString();
    if (by == GivenUpBy::LinkStopping) {
        QTest::qWait(3000);
        EXPECT_LT(cups_.bytesRelayed() - relayedAtTheStop, 48 * 1024);
    }
    const std::map<QString, QString> job = cups_.lastJob(chosen_);
    EXPECT_NE(job.count("job-state") ? job.at("job-state") : QString(), "completed");
    EXPECT_TRUE(cups_.outputs().isEmpty());
}

std::string givenUpName(const ::testing::TestParamInfo<GivenUpBy>& info) {
    const char* const names[] = {"ByTheProgramWhenTheLinkStops", "WithEscape",
                                 "WithTheCloseButton"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(GivenUp, CupsPacedPrintGivenUp,
                         ::testing::Values(GivenUpBy::LinkStopping, GivenUpBy::Escape,
                                           GivenUpBy::CloseButton),
                         givenUpName);

// A small print whose document left whole, the service itself stopped (not
// the link) before it answered it: given up on by the program once the
// service is silent for the bound, or by the clerk's Cancel meanwhile. The
// job was made held, so that whatever the service reads first once it
// resumes (the document, or the cancel sent as it stood), it prints
// nothing: the clerk is told where it waits, and it is cancelled once the
// service answers. Where the service resumes while the program still
// waits, the job prints once.
enum class ServiceStopped { GivenUpByTheProgram, WithCancel, ResumingInTheWait };

class CupsStoppedServicePrint : public CupsChosenPrinter,
                                public ::testing::WithParamInterface<ServiceStopped> {};

TEST_P(CupsStoppedServicePrint, LeavesAHeldJobThatNeverPrints) {
    const ServiceStopped by = GetParam();
    cups_.pauseSchedulerAt(qf::test::SchedulerRequest::DocumentSend);
    ASSERT_FALSE(HasFatalFailure());
    // Once the whole document reached the stopped service, and the program
    // waits for its answer.
    bool acted = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (acted || !cups_.tookWhole(qf::test::SchedulerRequest::DocumentSend)) return;
        if (by == ServiceStopped::WithCancel) {
            auto* box = editor_->findChild<qf::PRINTABORT*>();
            if (!box || !box->isVisible()) return;
            QTest::mouseClick(box->cancelButton(), Qt::LeftButton);
        } else if (by == ServiceStopped::ResumingInTheWait) {
            cups_.resumeScheduler();
        }
        acted = true;
    });
    watch.start();
    qf::rt::MessageScript messages;
    answerPrint();
    editor_->PRINTIT();
    watch.stop();
    EXPECT_TRUE(acted) << "the document did not reach the service whole";
    EXPECT_TRUE(cups_.outputs().isEmpty());
    cups_.resumeScheduler();
    EXPECT_TRUE(editor_->OPRNTR.isNull());
    if (by == ServiceStopped::ResumingInTheWait) {
        EXPECT_TRUE(messages.shown().isEmpty()) << messages.shown().value(0).text.toStdString();
        EXPECT_FALSE(cups_.output().isEmpty());
        EXPECT_EQ(cups_.allJobs().split('\n', Qt::SkipEmptyParts).size(), 1)
            << cups_.allJobs().toStdString();
        return;
    }
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].text.toStdString(),
              (QString(by == ServiceStopped::WithCancel ? "Printing was cancelled.\n" : "") +
               "The printer " + chosen_ +
               " chosen in the printer setup cannot be reached: the printing service of this "
               "computer does not answer. Nothing was printed: the job waits, held, in the "
               "printer's queue, where it prints nothing; it is cancelled once the service "
               "answers again, and can be cancelled there should this program be closed "
               "first. Print again in a moment.")
                  .toStdString());
    // Once the service answers again: the job cancelled, never printed.
    EXPECT_TRUE(cups_.jobsSettle()) << cups_.allJobs().toStdString();
    EXPECT_EQ(cups_.lastJob(chosen_)["job-state"].toStdString(), "canceled");
    EXPECT_TRUE(cups_.outputs().isEmpty());
}

std::string stoppedName(const ::testing::TestParamInfo<ServiceStopped>& info) {
    const char* const names[] = {"ByTheProgram", "WithCancel",
                                 "NotWhereTheServiceResumesInTheWait"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(GivenUp, CupsStoppedServicePrint,
                         ::testing::Values(ServiceStopped::GivenUpByTheProgram,
                                           ServiceStopped::WithCancel,
                                           ServiceStopped::ResumingInTheWait),
                         stoppedName);

// Watches, from a thread of its own, that no box of a wait stands on the
// screen while the window cannot answer: its thread held for a second or
// more with a box up, or with the windows the box covered not drawn again
// since it went.
class WaitBoxWatch : public QObject {
public:
    WaitBoxWatch() {
        beat_.setInterval(20);
        QObject::connect(&beat_, &QTimer::timeout, [this] { last_ = Clock::now(); });
        last_ = Clock::now();
        beat_.start();
        qApp->installEventFilter(this);
        thread_ = std::thread([this] {
            while (!end_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (Clock::now() - last_.load() < std::chrono::seconds(1)) continue;
                held_ = true;
                if (up_ || (gone_ && !drawn_)) stood_ = true;
            }
        });
    }
    ~WaitBoxWatch() override {
        end_ = true;
        thread_.join();
        qApp->removeEventFilter(this);
    }
    WaitBoxWatch(const WaitBoxWatch&) = delete;
    WaitBoxWatch& operator=(const WaitBoxWatch&) = delete;

    bool shown() const { return shown_; }  // a box was up
    bool held() const { return held_; }    // the window could not answer a while
    bool stood() const { return stood_; }  // a box stood meanwhile

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w) return false;
        if (w->objectName() == "printerWait") {
            if (e->type() == QEvent::Show) up_ = shown_ = true, drawn_ = false;
            if (e->type() == QEvent::Hide) up_ = false, gone_ = true, drawn_ = false;
        } else if (e->type() == QEvent::Paint && w->isWindow() && gone_ && !up_) {
            drawn_ = true;
        }
        return false;
    }

private:
    using Clock = std::chrono::steady_clock;
    QTimer beat_;
    std::atomic<Clock::time_point> last_;
    std::atomic<bool> up_{false}, shown_{false}, gone_{false}, drawn_{false};
    std::atomic<bool> held_{false}, stood_{false}, end_{false};
    std::thread thread_;
};

// A document cut short by the clerk's Cancel while it still leaves over a
// slow link, whose job's cancel the service does not answer: the job never
// gets its document, so it never prints, and is told so.
TEST_F(CupsChosenPrinter, ADocumentCutShortWhoseCancelHasNoAnswerIsToldToPrintNothing) {
    // Over a local socket, whose buffers hold a fifth of a megabyte.
    cups_.paceScheduler({0, 16000}, true);
    ASSERT_FALSE(HasFatalFailure());
    std::atomic<bool> cancelAsked{false};
    cups_.beforeRequest(qf::test::SchedulerRequest::JobCancel, [this, &cancelAsked] {
        cancelAsked = true;
        cups_.pauseScheduler();
    });
    QString stop;
    const std::unique_ptr<QPrinter> device = qf::rt::makeJobDevice(shell_->PRINTER(), false, &stop);
    ASSERT_TRUE(device) << stop.toStdString();
    // 1.5 MB, more than all the buffers on the way hold, a minute and a
    // half at the link's rate: the Cancel, three seconds after the card is
    // drawn, comes while most of it is still to leave.
    const QImage noise = noiseOf(700);
    qf::rt::PrintJob job(*device);
    QTimer clerk;
    clerk.setSingleShot(true);
    QObject::connect(&clerk, &QTimer::timeout, [&job] { job.cancel(); });
    const bool printed = job.run([&] {
        job.letCancelIn();
        if (QPainter* painter = job.painter())
            painter->drawImage(QRect(0, 0, device->width() / 2, device->width() / 2), noise);
        clerk.start(3000);
    });
    cups_.resumeScheduler();
    EXPECT_TRUE(cancelAsked);
    EXPECT_FALSE(printed);
    // The clerk's Cancel told first, then what the service's silence left.
    EXPECT_EQ(job.report().toStdString(),
              ("Printing was cancelled.\nThe printer " + chosen_ +
               " chosen in the printer setup cannot be reached: the printing service of this "
               "computer does not answer. Nothing was printed; a job without its document may be "
               "left in the printer's queue, where it prints nothing until it is cancelled once "
               "the service answers again. Print again in a moment.")
                  .toStdString());
    EXPECT_TRUE(cups_.outputs().isEmpty());
}

// A service that refuses to make a job held (client-error-attributes-or-
// values-not-supported, naming job-hold-until) is asked for the job again
// without the hold, which prints as it comes, nothing told. The job the
// service made before its answer was altered waits held, and is cancelled
// here.
TEST_F(CupsChosenPrinter, AServiceThatRefusesTheHoldIsSentTheJobAsItComes) {
    cups_.alterAnswerTo(qf::test::SchedulerRequest::JobCreation, [](const QByteArray& body) {
        QByteArray refused = body.left(8);
        refused[2] = '\x04';
        refused[3] = '\x0b';
        return refused + '\x01' + ippAttribute('\x47', "attributes-charset", "utf-8") +
               ippAttribute('\x48', "attributes-natural-language", "en") + kHoldUnsupported +
               '\x03';
    });
    ASSERT_FALSE(HasFatalFailure());
    qf::rt::MessageScript messages;
    answerPrint();
    editor_->PRINTIT();
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.shown().value(0).text.toStdString();
    EXPECT_TRUE(cups_.relayFaulted());
    // The job sent as it came prints, once; the one refused waits, held,
    // until it is cancelled.
    for (int i = 0; i < 300 && cups_.outputs().isEmpty(); ++i) QTest::qWait(100);
    ASSERT_TRUE(cups_.run("cancel", {"-a", chosen_}));
    EXPECT_TRUE(cups_.jobsSettle()) << cups_.allJobs().toStdString();
    EXPECT_EQ(cups_.outputs().size(), 1);
    EXPECT_EQ(cups_.allJobs().split('\n', Qt::SkipEmptyParts).size(), 2)
        << cups_.allJobs().toStdString();
}

// A sheet sent to a printer that is stopped is told held there, and prints
// once the printer is started again.
TEST_F(CupsChosenPrinter, ASheetSentToAStoppedPrinterIsToldHeldThere) {
    ASSERT_TRUE(cups_.run("cupsdisable", {chosen_}));
    qf::rt::MessageScript messages;
    answerPrint();
    editor_->PRINTIT();
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].icon, qf::rt::MessageIcon::Information);
    EXPECT_EQ(messages.shown()[0].text.toStdString(),
              ("The print was sent to the printer " + chosen_ +
               ", which is stopped: it prints once the printer is started again.")
                  .toStdString());
    EXPECT_TRUE(cups_.outputs().isEmpty());
    ASSERT_TRUE(cups_.run("cupsenable", {chosen_}));
    EXPECT_FALSE(cups_.output().isEmpty());
}

// The editor's print to a service that holds each answer 700 ms: while the
// job goes out and its answer is awaited, every card drawn, the progress
// window's bar is not full.
TEST_F(CupsChosenPrinter, TheProgressBarIsNotFullWhileTheJobGoesOut) {
    cups_.paceScheduler({700, 0});
    ASSERT_FALSE(HasFatalFailure());
    bool allDrawn = false;  // seen with every card drawn
    bool full = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* progress = editor_->findChild<qf::PRINTABORT*>();
        if (!progress || !progress->isVisible()) return;
        const QProgressBar* bar = progress->progressBar();
        full = full || bar->value() == bar->maximum();
        // Eight cards of nine steps, the last the job's going out.
        allDrawn = allDrawn || (bar->value() > 0 && bar->value() >= bar->maximum() / 9 * 8);
    });
    watch.start();
    qf::rt::MessageScript messages;
    answerPrint();
    editor_->PRINTIT();
    watch.stop();
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.shown().value(0).text.toStdString();
    EXPECT_FALSE(cups_.output().isEmpty());
    EXPECT_TRUE(allDrawn || full);
    EXPECT_FALSE(full);
}

// A print service that answers, but so slowly that it never falls silent
// for the bound: each answer a while after each question, just under the
// bound, or each answer a byte every few seconds. The program's start, and
// a print's device, give up at their ceiling, telling that the service
// answers too slowly, and nothing is printed: a question whose answer never
// comes whole at the ceiling of a question, a chain of answered questions
// at the ceiling of a chain; meanwhile the window is painted, its timers
// run (the shell's clock goes on) and a box of the wait's own offers a
// Cancel. The clerk who clicks it is told that the wait was cancelled:
// nothing is printed, and no print dialog opens, or the program starts
// without a printer. A printer set-up (the shell's page setup, the print
// dialog's Setup, Print Prayers' Setup, the merge selection's set-up after
// its printer is asked for) with every answer held a while is one wait,
// also where the program has no printer yet and makes it first: our
// look-up and what the toolkit will ask are told within one ceiling,
// nothing is asked after it, and the window is painted all the while.
enum class SlowAt {
    Start,
    StartCancelled,
    Print,
    PrintCancelled,
    PageSetup,
    PageSetupWithoutPrinter,
    PrintDialogSetup,
    PrintPrayersSetup,
    MergeSetup,
    PageSetupCancelled,
    MergeSetupCancelled,
};
struct SlowRow {
    const char* name;
    qf::test::SchedulerPace pace;
    SlowAt at;
    int ceiling;  // the ceiling the wait meets
};

class CupsSlowService : public CupsChosenPrinter, public ::testing::WithParamInterface<SlowRow> {};

TEST_P(CupsSlowService, IsToldAtItsCeilingWhileTheWindowRuns) {
    using Clock = std::chrono::steady_clock;
    const SlowRow row = GetParam();
    const bool atStart = row.at == SlowAt::Start || row.at == SlowAt::StartCancelled;
    const bool setupCancelled =
        row.at == SlowAt::PageSetupCancelled || row.at == SlowAt::MergeSetupCancelled;
    const bool cancels =
        row.at == SlowAt::StartCancelled || row.at == SlowAt::PrintCancelled || setupCancelled;
    const bool setup = row.at == SlowAt::PageSetup || row.at == SlowAt::PageSetupWithoutPrinter ||
                       row.at == SlowAt::PrintDialogSetup || row.at == SlowAt::PrintPrayersSetup ||
                       row.at == SlowAt::MergeSetup || setupCancelled;
    // The ceiling, from the first question, the moment a question gives up
    // there, and the window's own moment to tell it.
    const auto within = std::chrono::milliseconds(row.ceiling + 2 * qf::rt::kSchedulerTick);
    qf::rt::MessageScript messages;
    // The window's timers, and the wait's Cancel, offered and, in its row,
    // clicked; at the start, the shell's clock as the wait shows it, and
    // its paints meanwhile.
    int ticks = 0;
    bool offered = false;
    QSet<QString> clockShown;
    struct Paints : QObject {
        QPointer<QWidget> of;
        int count = 0;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (of && o == of && e->type() == QEvent::Paint) ++count;
            return false;
        }
    } clockPaints;
    QTimer tick;
    tick.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++ticks;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != "printerWait" || !w->isVisible()) continue;
            if (!offered && atStart && qf::shell::GOSHELL) {
                clockPaints.of = qf::shell::GOSHELL->clock();
                qApp->installEventFilter(&clockPaints);
            }
            offered = true;
            if (atStart && qf::shell::GOSHELL)
                clockShown.insert(qf::shell::GOSHELL->clock()->text());
            auto* cancel = w->findChild<QPushButton*>("cancel");
            if (cancels && cancel && cancel->isEnabled()) QTest::mouseClick(cancel, Qt::LeftButton);
        }
    });
    // From the first question to the word told.
    const auto toldWithin = [&](Clock::time_point told) {
        const auto asked = cups_.requestsRelayed();
        ASSERT_FALSE(asked.empty());
        EXPECT_LT(told - asked.front(), within)
            << std::chrono::duration_cast<std::chrono::milliseconds>(told - asked.front()).count()
            << " ms";
    };
    if (!setup) {
        cups_.paceScheduler(row.pace);
        ASSERT_FALSE(HasFatalFailure());
    }
    if (atStart) {
        shell_->LQUITING = true;
        shell_.reset();
        editor_ = nullptr;
        // The program as it starts; it ends once it told why it has no
        // printer (or after a while, should it tell nothing).
        QElapsedTimer took;
        std::optional<Clock::time_point> toldAt;
        bool printerless = false;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            qf::shell::STANDARDSHELLWINDOW* shell = qf::shell::GOSHELL;
            if (!shell || shell->ended()) return;
            if (!toldAt && !messages.shown().isEmpty()) {
                toldAt = Clock::now();
                qApp->removeEventFilter(&clockPaints);
                printerless = shell->PRINTER() == nullptr;
            }
            if (toldAt || took.elapsed() > 2 * qf::rt::kChainCeiling) shell->FILEEXIT();
        });
        tick.start();
        took.start();
        EXPECT_EQ(qf::shell::APP::START(), 0);
        tick.stop();
        qApp->removeEventFilter(&clockPaints);
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_EQ(messages.shown()[0].text.toStdString(),
                  cancels ? "The wait for the printing service of this computer was cancelled: "
                            "the program starts without a printer. Once it answers, printing goes "
                            "to the computer's default printer, or to the one chosen in the "
                            "printer setup."
                          : "The printing service of this computer answers too slowly: the "
                            "program starts without a printer. Once it answers in time, printing "
                            "goes to the computer's default printer, or to the one chosen in the "
                            "printer setup.");
        ASSERT_TRUE(toldAt);
        if (!cancels) toldWithin(*toldAt);
        EXPECT_TRUE(printerless);
        EXPECT_TRUE(offered);
        if (!cancels) {
            EXPECT_GT(clockShown.size(), 3u);
            EXPECT_GT(clockPaints.count, 3);
        }
        EXPECT_TRUE(cups_.outputs().isEmpty());
        return;
    }
    if (setup) {
        const WaitBoxWatch boxes;
        // The set-up asked for once the service is slow; the words told then.
        bool told = false;
        const auto setUp = [&](const std::function<void()>& click) {
            cups_.paceScheduler(row.pace);
            ASSERT_FALSE(HasFatalFailure());
            click();
            told = !messages.shown().isEmpty();
        };
        qf::test::ModalGuard noSetup;  // no set-up opens
        if (setupCancelled) tick.start();
        switch (row.at) {
            case SlowAt::PageSetup:
            case SlowAt::PageSetupCancelled:
                setUp([this] { shell_->FILEPRINTERSETUP(); });
                break;
            case SlowAt::PageSetupWithoutPrinter:
                // A shell that has not made its printer yet: it makes it on
                // the computer's default printer first.
                shell_->LQUITING = true;
                shell_.reset();
                editor_ = nullptr;
                shell_ = std::make_unique<qf::shell::STANDARDSHELLWINDOW>();
                shell_->show();
                ASSERT_EQ(shell_->PRINTER(), nullptr);
                setUp([this] { shell_->FILEPRINTERSETUP(); });
                break;
            case SlowAt::PrintDialogSetup:
                qf::test::onNextModal([&](QWidget* w) {
                    auto* dialog = qobject_cast<qf::PrintDialog*>(w);
                    ASSERT_TRUE(dialog);
                    setUp([dialog] {
                        QTest::mouseClick(dialog->findChild<QPushButton*>("PUSHBUTTON2"),
                                          Qt::LeftButton);
                    });
                    dialog->reject();
                });
                editor_->PRINTIT();
                break;
            case SlowAt::PrintPrayersSetup: {
                qf::prayers::PRINTPRAYERSDLG dialog(shell_.get());
                setUp([&dialog] { QTest::mouseClick(dialog.button(2), Qt::LeftButton); });
                break;
            }
            case SlowAt::MergeSetup:
            case SlowAt::MergeSetupCancelled: {
                qf::POSTCARDS* cards = openPostCards(QRect(0, 0, 192, 360), 1);
                ASSERT_TRUE(cards);
                printSelection(*cards, [&](QPushButton* print) {
                    setUp([print] { QTest::mouseClick(print, Qt::LeftButton); });
                });
                break;
            }
            default:
                break;
        }
        tick.stop();
        // The clerk who gave up waiting is told so where a print ends
        // there, and of no silence of the service; the page setup tells
        // nothing more. No set-up opened.
        if (setupCancelled) {
            EXPECT_TRUE(offered);
            EXPECT_EQ(noSetup.count, 0);
            if (row.at == SlowAt::PageSetupCancelled) {
                EXPECT_TRUE(messages.shown().isEmpty())
                    << messages.shown().value(0).text.toStdString();
                return;
            }
            ASSERT_EQ(messages.shown().size(), 1);
            EXPECT_EQ(messages.shown()[0].icon, qf::rt::MessageIcon::Information);
            EXPECT_EQ(messages.shown()[0].text.toStdString(),
                      ("The wait for the printing service of this computer was cancelled: the "
                       "printer " +
                       chosen_ + " was not reached. Nothing was printed.")
                          .toStdString());
            return;
        }
        ASSERT_EQ(messages.shown().size(), 1);
        // Without a printer yet, none was made to name.
        EXPECT_EQ(messages.shown()[0].text.toStdString(),
                  (row.at == SlowAt::PageSetupWithoutPrinter
                       ? "The printer setup cannot be opened: the printing service of this "
                         "computer answers too slowly. Open it again in a moment."
                       : "The printer setup cannot be opened: the printer " + chosen_ +
                             " cannot be reached, the printing service of this computer answers "
                             "too slowly. Open it again in a moment.")
                      .toStdString());
        ASSERT_TRUE(told);
        // Nothing asked once the chain gave up at its ceiling, however
        // slowly this computer runs: each question in turn is answered no
        // sooner than the service's pace, so that no more than fit in the
        // ceiling were asked, the one it cut short among them.
        const auto requests = cups_.requestsRelayed();
        ASSERT_FALSE(requests.empty());
        EXPECT_LE(requests.size(), size_t(row.ceiling / row.pace.answerDelayMs + 1));
        EXPECT_EQ(noSetup.count, 0);
        // The look-up's box came, and the window was never held: what the
        // toolkit asks was asked in the look-up's wait.
        EXPECT_TRUE(boxes.shown());
        EXPECT_FALSE(boxes.held());
        EXPECT_FALSE(boxes.stood());
        return;
    }
    // A Cancel in the wait ends the print: no print dialog opens.
    qf::test::ModalGuard noDialog;
    int ticksBefore = 0;
    bool offeredBefore = false;
    std::optional<Clock::time_point> shownAt;
    if (!cancels)
        answerPrint([&](qf::PrintDialog&) {
            ticksBefore = ticks;
            offeredBefore = offered;
            shownAt = Clock::now();
        });
    tick.start();
    editor_->PRINTIT();
    tick.stop();
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].text.toStdString(),
              (cancels ? "The wait for the printing service of this computer was cancelled: the "
                         "printer " +
                             chosen_ + " was not reached. Nothing was printed."
                       : "The printer " + chosen_ +
                             " chosen in the printer setup cannot be reached: the printing "
                             "service of this computer answers too slowly. Nothing was printed; "
                             "print again in a moment.")
                  .toStdString());
    if (cancels) {
        EXPECT_EQ(messages.shown()[0].icon, qf::rt::MessageIcon::Information);
        EXPECT_EQ(noDialog.count, 0);
        EXPECT_TRUE(offered);
    } else {
        // As the print dialog shows, once the device was made in vain.
        EXPECT_GT(ticksBefore, 0);
        EXPECT_TRUE(offeredBefore);
        ASSERT_TRUE(shownAt);
        toldWithin(*shownAt);
    }
    EXPECT_TRUE(editor_->OPRNTR.isNull());
    EXPECT_TRUE(cups_.outputs().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Paces, CupsSlowService,
    ::testing::Values(
        SlowRow{"StartAnsweredEvery4s", {4000, 0, 0}, SlowAt::Start, qf::rt::kChainCeiling},
        SlowRow{"StartAnsweredAByteEvery3s", {0, 0, 3000}, SlowAt::Start, qf::rt::kQuestionCeiling},
        SlowRow{"StartAnsweredAByteEvery3sCancelledInTheWait",
                {0, 0, 3000},
                SlowAt::StartCancelled,
                qf::rt::kQuestionCeiling},
        SlowRow{"PrintAnsweredAByteEvery3s", {0, 0, 3000}, SlowAt::Print, qf::rt::kQuestionCeiling},
        SlowRow{"PrintAnsweredAByteEvery3sCancelledInTheWait",
                {0, 0, 3000},
                SlowAt::PrintCancelled,
                qf::rt::kQuestionCeiling},
        SlowRow{
            "PageSetupAnsweredEvery4500ms", {4500, 0, 0}, SlowAt::PageSetup, qf::rt::kChainCeiling},
        // The printer made and the set-up both within one ceiling.
        SlowRow{"PageSetupWithoutAPrinterYetAnsweredEvery4500ms",
                {4500, 0, 0},
                SlowAt::PageSetupWithoutPrinter,
                qf::rt::kChainCeiling},
        SlowRow{"PrintDialogsSetupAnsweredEvery4500ms",
                {4500, 0, 0},
                SlowAt::PrintDialogSetup,
                qf::rt::kChainCeiling},
        SlowRow{"PrintPrayersSetupAnsweredEvery4500ms",
                {4500, 0, 0},
                SlowAt::PrintPrayersSetup,
                qf::rt::kChainCeiling},
        SlowRow{"MergeSetupAnsweredEvery4500ms",
                {4500, 0, 0},
                SlowAt::MergeSetup,
                qf::rt::kChainCeiling},
        SlowRow{"PageSetupAnsweredEvery4500msCancelledInTheWait",
                {4500, 0, 0},
                SlowAt::PageSetupCancelled,
                qf::rt::kChainCeiling},
        SlowRow{"MergeSetupAnsweredEvery4500msCancelledInTheWait",
                {4500, 0, 0},
                SlowAt::MergeSetupCancelled,
                qf::rt::kChainCeiling}),
    [](const ::testing::TestParamInfo<SlowRow>& info) { return std::string(info.param.name); });

// A service that answers each question a second after it was asked opens
// every printer set-up, the window painted while it waits: the shell's page
// setup, also where the program has no printer yet and makes it first, the
// print dialog's Setup, Print Prayers' Setup and the merge selection's
// set-up, each on the program's printer. The toolkit's own dozen questions
// and more, the printer's making among them, are answered from one look-up
// in the wait.
enum class PacedSetup { Page, PageWithoutPrinter, PrintDialog, PrintPrayers, MergeSelection };

class CupsPacedSetup : public CupsChosenPrinter,
                       public ::testing::WithParamInterface<PacedSetup> {};

TEST_P(CupsPacedSetup, OpensPainted) {
    qf::POSTCARDS* cards = nullptr;
    if (GetParam() == PacedSetup::MergeSelection) {
        cards = openPostCards(QRect(0, 0, 192, 360), 1);
        ASSERT_TRUE(cards);
    }
    if (GetParam() == PacedSetup::PageWithoutPrinter) {
        // A shell that has not made its printer yet: it makes it on the
        // computer's default printer first.
        shell_->LQUITING = true;
        shell_.reset();
        editor_ = nullptr;
        shell_ = std::make_unique<qf::shell::STANDARDSHELLWINDOW>();
        shell_->show();
        ASSERT_EQ(shell_->PRINTER(), nullptr);
    }
    cups_.paceScheduler({1000, 0});
    ASSERT_FALSE(HasFatalFailure());
    qf::rt::MessageScript messages;
    const WaitBoxWatch boxes;
    // Each set-up that opened, painted, and the printer it opened on.
    QStringList opened;
    std::optional<qf::test::StandingAnswer> setups;
    setups.emplace(
        [](QWidget* w) {
            return qobject_cast<QPrintDialog*>(w) || qobject_cast<QPageSetupDialog*>(w);
        },
        [&](QWidget* w) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
            auto* dialog = qobject_cast<QPrintDialog*>(w);
            opened << (dialog ? qf::test::PrintSetup(w).printers->currentText()
                              : QStringLiteral("page setup"));
            qobject_cast<QDialog*>(w)->reject();
        });
    switch (GetParam()) {
        case PacedSetup::Page:
        case PacedSetup::PageWithoutPrinter:
            shell_->FILEPRINTERSETUP();
            break;
        case PacedSetup::PrintDialog:
            qf::test::onNextModal([](QWidget* w) {
                auto* dialog = qobject_cast<qf::PrintDialog*>(w);
                ASSERT_TRUE(dialog);
                QTest::mouseClick(dialog->findChild<QPushButton*>("PUSHBUTTON2"), Qt::LeftButton);
                dialog->reject();
            });
            editor_->PRINTIT();
            break;
        case PacedSetup::PrintPrayers: {
            qf::prayers::PRINTPRAYERSDLG dialog(shell_.get());
            QTest::mouseClick(dialog.button(2), Qt::LeftButton);
            break;
        }
        case PacedSetup::MergeSelection:
            printSelection(*cards);
            break;
    }
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.shown().value(0).text.toStdString();
    ASSERT_EQ(opened.size(), 1);
    if (GetParam() != PacedSetup::Page && GetParam() != PacedSetup::PageWithoutPrinter) {
        EXPECT_EQ(opened[0], chosen_);
    }
    // Asked through the paced service, the window painted all the while.
    EXPECT_GT(cups_.requestsRelayed().size(), 0u);
    EXPECT_FALSE(boxes.held());
    EXPECT_TRUE(cups_.outputs().isEmpty());
    if (GetParam() != PacedSetup::PageWithoutPrinter) return;
    // The printer made is the computer's default, its making asked nothing
    // beyond the set-up's one look-up (no more than the page setup of the
    // printer once made asks), and it prints as any other: the paper taken
    // in its page setup comes out there.
    ASSERT_NE(shell_->PRINTER(), nullptr);
    EXPECT_EQ(shell_->PRINTER()->printerName(), queue_);
    const size_t asked = cups_.requestsRelayed().size();
    shell_->FILEPRINTERSETUP();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_LE(asked, cups_.requestsRelayed().size() - asked);
    setups.reset();
    cups_.paceScheduler({0, 0});
    ASSERT_FALSE(HasFatalFailure());
    pageSetup(QPageSize::A4);
    printPrayers();
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.shown().value(0).text.toStdString();
    EXPECT_EQ(cups_.lastJob(queue_)["media"].toStdString(),
              QPageSize(QPageSize::A4).key().toStdString());
}

std::string pacedSetupName(const ::testing::TestParamInfo<PacedSetup>& info) {
    const char* const names[] = {"PageSetup", "PageSetupWithoutAPrinterYet", "PrintDialogsSetup",
                                 "PrintPrayersSetup", "MergeSetup"};
    return std::string(names[int(info.param)]) + "AnsweredEverySecond";
}

INSTANTIATE_TEST_SUITE_P(Setups, CupsPacedSetup,
                         ::testing::Values(PacedSetup::Page, PacedSetup::PageWithoutPrinter,
                                           PacedSetup::PrintDialog, PacedSetup::PrintPrayers,
                                           PacedSetup::MergeSelection),
                         pacedSetupName);

// A print service that refuses a question with an HTTP error of its own
// (403 Forbidden, 404 Not Found, 500 Internal Server Error), at once, is
// told as refusing, with who can change that, never as one that does not
// answer and is to be asked again in a moment: as the program starts, at a
// print's look-up of its printer, at its document, and as the page setup
// opens.
enum class RefusedAt { Start, Print, PageSetup, Document, DocumentAtOnce };
struct RefusalRow {
    int status;
    RefusedAt at;
};

class CupsRefusingService : public CupsChosenPrinter,
                            public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(CupsRefusingService, IsToldAsARefusal) {
    const RefusalRow row = GetParam();
    const QString refused =
        QString("the printing service of this computer refused the question (HTTP %1 %2)")
            .arg(row.status)
            .arg(httpStatus(http_status_t(row.status)));
    const QString remedy =
        "Whoever keeps the printing service of this computer (its administrator) can change that.";
    qf::rt::MessageScript messages;
    QString told;
    switch (row.at) {
        case RefusedAt::Start:
            shell_->LQUITING = true;
            shell_.reset();
            editor_ = nullptr;
            cups_.refuseAnswerTo(qf::test::SchedulerRequest::DefaultPrinter, row.status);
            ASSERT_FALSE(HasFatalFailure());
            shell_ = std::make_unique<qf::shell::STANDARDSHELLWINDOW>();
            shell_->startPrinter();
            EXPECT_EQ(shell_->PRINTER(), nullptr);
            told = "T" + refused.mid(1) + ": the program starts without a printer. " + remedy;
            break;
        case RefusedAt::Print:
            cups_.refuseAnswerTo(qf::test::SchedulerRequest::PrinterAttributes, row.status);
            ASSERT_FALSE(HasFatalFailure());
            answerPrint();
            editor_->PRINTIT();
            told = "The printer " + chosen_ +
                   " chosen in the printer setup cannot be reached: " + refused +
                   ". Nothing was printed. " + remedy;
            break;
        case RefusedAt::Document:
        case RefusedAt::DocumentAtOnce:
            // Once the scheduler answered, or at once as it begins, the
            // connection ended then.
            if (row.at == RefusedAt::Document)
                cups_.refuseAnswerTo(qf::test::SchedulerRequest::DocumentSend, row.status);
            else
                cups_.refuseAtOnce(qf::test::SchedulerRequest::DocumentSend, row.status);
            ASSERT_FALSE(HasFatalFailure());
            answerPrint();
            editor_->PRINTIT();
            told = "The printer \"" + chosen_ + "\" did not take the job: " + refused +
                   "; nothing was printed. " + remedy;
            break;
        case RefusedAt::PageSetup: {
            cups_.refuseAnswerTo(qf::test::SchedulerRequest::PrinterAttributes, row.status);
            ASSERT_FALSE(HasFatalFailure());
            const qf::test::ModalGuard noSetup;
            shell_->FILEPRINTERSETUP();
            EXPECT_EQ(noSetup.count, 0);
            told = "The printer setup cannot be opened: the printer " + chosen_ +
                   " cannot be reached, " + refused + ". " + remedy;
            break;
        }
    }
    EXPECT_TRUE(cups_.relayFaulted()) << "nothing was refused";
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].text.toStdString(), told.toStdString());
    EXPECT_TRUE(cups_.outputs().isEmpty());
}

std::string refusalName(const ::testing::TestParamInfo<RefusalRow>& info) {
    const char* const at[] = {"AtTheStart", "AtAPrint", "AtThePageSetup", "AtItsDocument",
                              "AtOnceAtItsDocument"};
    return "Http" + std::to_string(info.param.status) + at[int(info.param.at)];
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, CupsRefusingService,
    ::testing::Values(RefusalRow{403, RefusedAt::Start}, RefusalRow{500, RefusedAt::Start},
                      RefusalRow{403, RefusedAt::Print}, RefusalRow{404, RefusedAt::Print},
                      RefusalRow{500, RefusedAt::Print}, RefusalRow{404, RefusedAt::PageSetup},
                      RefusalRow{403, RefusedAt::Document}, RefusalRow{404, RefusedAt::Document},
                      RefusalRow{500, RefusedAt::Document},
                      RefusalRow{500, RefusedAt::DocumentAtOnce}),
    refusalName);

// A print service that says what is no answer a program can read: a
// default printer named with what is no name as the program starts, an
// answer that is none to a print's look-up of its printer, or a refusal of
// the job in four thousand characters over several lines. The program
// starts without a printer, or nothing is printed, told why in words of
// its own, the service's words one line of a sentence or two; never that
// the service does not answer, nor that the computer has no printer.
enum class Unreadable { DefaultPrinterName, LookUp, LongRefusal };

class CupsUnreadableAnswer : public CupsChosenPrinter,
                             public ::testing::WithParamInterface<Unreadable> {};

TEST_P(CupsUnreadableAnswer, IsToldForWhatItIs) {
    QByteArray refusal;
    for (int i = 0; i < 100; ++i) refusal += "The printer refused the job at length.\n";
    // An IPP attribute of `tag` named `name` with `value`.
    const auto attribute = [](char tag, const QByteArray& name, const QByteArray& value) {
        return QByteArray(1, tag) + char(name.size() >> 8) + char(name.size() & 0xff) + name +
               char(value.size() >> 8) + char(value.size() & 0xff) + value;
    };
    switch (GetParam()) {
        case Unreadable::DefaultPrinterName:
            cups_.alterAnswerTo(qf::test::SchedulerRequest::DefaultPrinter, [](QByteArray body) {
                // The name's tag, three bytes before it: a text's, not a name's.
                const qsizetype at = body.indexOf("printer-name");
                if (at >= 3 && body[at - 3] == '\x42') body[at - 3] = '\x41';
                return body;
            });
            break;
        case Unreadable::LookUp:
            cups_.alterAnswerTo(
                qf::test::SchedulerRequest::PrinterAttributes,
                [](const QByteArray& body) { return QByteArray(body.size(), '\xff'); });
            break;
        case Unreadable::LongRefusal:
            cups_.alterAnswerTo(qf::test::SchedulerRequest::JobCreation, [&](const QByteArray&) {
                return QByteArray::fromHex("0200040400000001") + '\x01' +
                       attribute(0x47, "attributes-charset", "utf-8") +
                       attribute(0x48, "attributes-natural-language", "en") +
                       attribute(0x41, "status-message", refusal) + '\x03';
            });
            break;
    }
    ASSERT_FALSE(HasFatalFailure());
    qf::rt::MessageScript messages;
    if (GetParam() == Unreadable::DefaultPrinterName) {
        shell_->LQUITING = true;
        shell_.reset();
        editor_ = nullptr;
        shell_ = std::make_unique<qf::shell::STANDARDSHELLWINDOW>();
        shell_->startPrinter();
        EXPECT_TRUE(cups_.relayFaulted()) << "no answer was altered";
        EXPECT_EQ(shell_->PRINTER(), nullptr);
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_EQ(messages.shown()[0].text.toStdString(),
                  "The printing service of this computer gave an answer that cannot be read: the "
                  "program starts without a printer. Once its answers can be read, printing goes "
                  "to the computer's default printer, or to the one chosen in the printer setup.");
        return;
    }
    answerPrint();
    editor_->PRINTIT();
    EXPECT_TRUE(cups_.relayFaulted()) << "no answer was altered";
    ASSERT_EQ(messages.shown().size(), 1);
    const QString told = messages.shown()[0].text;
    if (GetParam() == Unreadable::LookUp) {
        EXPECT_EQ(told.toStdString(),
                  ("The printer " + chosen_ +
                   " chosen in the printer setup cannot be reached: the printing service of "
                   "this computer gave an answer that cannot be read. Nothing was printed; print "
                   "again in a moment.")
                      .toStdString());
    } else {
        const QString start = "The printer \"" + chosen_ + "\" did not take the job: ";
        EXPECT_TRUE(told.startsWith(start)) << told.toStdString();
        EXPECT_TRUE(told.endsWith(QString(QChar(0x2026)) + "; nothing was printed."))
            << told.toStdString();
        EXPECT_LT(told.size(), start.size() + 250);
        EXPECT_FALSE(told.contains('\n'));
    }
    EXPECT_TRUE(cups_.outputs().isEmpty());
}

std::string unreadableName(const ::testing::TestParamInfo<Unreadable>& info) {
    const char* const names[] = {"ADefaultPrinterNamedWithNoName", "ALookUpAnsweredWithNoAnswer",
                                 "ALongRefusalOverSeveralLines"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Answers, CupsUnreadableAnswer,
                         ::testing::Values(Unreadable::DefaultPrinterName, Unreadable::LookUp,
                                           Unreadable::LongRefusal),
                         unreadableName);

// Print Prayers opened while the print service does not answer: it opens
// within its bound, and its Print says the service does not answer, at once
// since the service was silent a moment ago. Once the service answers
// again, Print from the same dialog makes its device anew and prints.
// Over the loopback interface, and over the scheduler's local socket, the
// usual way on a computer of its own.
class CupsSilentPrintPrayers : public CupsChosenPrinter,
                               public ::testing::WithParamInterface<bool> {};

TEST_P(CupsSilentPrintPrayers, OpenedWhileTheServiceIsSilentPrintsOnceItAnswers) {
    if (GetParam()) cups_.useLocalSocket();
    cups_.pauseScheduler();
    qf::rt::MessageScript messages;
    qf::test::ModalGuard noDialog;
    QElapsedTimer took;
    took.start();
    qint64 opened = 0, silent = 0;
    QList<qf::rt::ShownMessage> whileSilent;
    printPrayers([&](qf::prayers::PRINTPRAYERSDLG& dialog) {
        opened = took.elapsed();
        took.restart();
        QTest::mouseClick(dialog.button(1), Qt::LeftButton);
        silent = took.elapsed();
        whileSilent = messages.shown();
        cups_.resumeScheduler();
    });
    EXPECT_LT(opened, 2 * qf::rt::kSchedulerWait);
    EXPECT_LT(silent, qf::rt::kSchedulerWait);
    ASSERT_EQ(whileSilent.size(), 1);
    EXPECT_EQ(whileSilent[0].text.toStdString(),
              ("The printer " + chosen_ +
               " chosen in the printer setup cannot be reached: the printing service of this "
               "computer does not answer. Nothing was printed; print again in a moment.")
                  .toStdString());
    // The print after it answers: one job, on the chosen printer.
    EXPECT_EQ(messages.shown().size(), 1) << messages.shown().value(1).text.toStdString();
    EXPECT_FALSE(cups_.output().isEmpty());
    EXPECT_EQ(cups_.lastJob(chosen_).count("job-id"), 1u);
    EXPECT_EQ(cups_.allJobs().split('\n', Qt::SkipEmptyParts).size(), 1);
    EXPECT_EQ(noDialog.count, 0);
}

INSTANTIATE_TEST_SUITE_P(Transports, CupsSilentPrintPrayers, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "OverTheLocalSocket"
                                                           : "OverTheLoopbackInterface");
                         });

// A print to a file while the print service does not answer: a file needs
// no print service, so the print asks it nothing and the file is written
// at once (the editor's sheet, Print Prayers).
TEST_F(CupsChosenPrinter, APrintToAFileAsksNothingOfASilentService) {
    for (const PaperJob job : {PaperJob::Sheet, PaperJob::Prayers}) {
        SCOPED_TRACE(job == PaperJob::Sheet ? "sheet" : "prayers");
        const QString file = path(job == PaperJob::Sheet ? "sheet.pdf" : "prayers.pdf");
        shell_->PRINTER()->setOutputFormat(QPrinter::PdfFormat);
        shell_->PRINTER()->setOutputFileName(file);
        // Every connection to the service counted, and none answered.
        cups_.pauseSchedulerAt(qf::test::SchedulerRequest::DefaultPrinter);
        ASSERT_FALSE(HasFatalFailure());
        cups_.pauseScheduler();
        qf::rt::MessageScript messages;
        if (job == PaperJob::Sheet) {
            answerPrint();
            editor_->PRINTIT();
        } else {
            printPrayers();
        }
        const int asked = cups_.connectionsRelayed();
        cups_.resumeScheduler();
        EXPECT_EQ(asked, 0);
        EXPECT_TRUE(messages.shown().isEmpty()) << messages.shown().value(0).text.toStdString();
        EXPECT_GE(qf::test::pdfInfo(file).pages, 1);
    }
}

// While the print service does not answer from before the print, the
// print's printer set-up still opens, offering a file, which needs no
// service: the print goes to the file the clerk chose there (the editor's
// sheet, Print Prayers), nothing told and nothing sent to the service.
class CupsSilentSetup : public CupsChosenPrinter, public ::testing::WithParamInterface<PaperJob> {};

TEST_P(CupsSilentSetup, PrintsToTheFileChosenThere) {
    const QString file = path("chosen.pdf");
    cups_.pauseScheduler();
    qf::rt::MessageScript messages;
    QString offered;
    qf::test::StandingAnswer setups(qf::test::isPrintSetup, [&](QWidget* w) {
        const qf::test::PrintSetup setup(w);
        ASSERT_TRUE(setup.whole());
        offered = setup.printers->currentText();
        EXPECT_NE(w->findChild<QLabel*>("serviceSilent"), nullptr) << "nothing says why";
        setup.file->setText(file);
        setup.take();
    });
    if (GetParam() == PaperJob::Sheet) {
        answerPrint([](qf::PrintDialog& dialog) {
            QTest::mouseClick(dialog.findChild<QPushButton*>("PUSHBUTTON2"), Qt::LeftButton);
            EXPECT_TRUE(dialog.printerChosen());
        });
        editor_->PRINTIT();
    } else {
        printPrayers([](qf::prayers::PRINTPRAYERSDLG& dialog) {
            QTest::mouseClick(dialog.button(2), Qt::LeftButton);
        });
    }
    cups_.resumeScheduler();
    EXPECT_EQ(offered, "Print to File (PDF)");
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.shown().value(0).text.toStdString();
    EXPECT_TRUE(editor_->OPRNTR.isNull());
    EXPECT_GE(qf::test::pdfInfo(file).pages, 1);
    EXPECT_EQ(cups_.allJobs().toStdString(), "");
    EXPECT_TRUE(cups_.outputs().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Jobs, CupsSilentSetup,
                         ::testing::Values(PaperJob::Sheet, PaperJob::Prayers),
                         [](const ::testing::TestParamInfo<PaperJob>& info) {
                             return std::string(info.param == PaperJob::Sheet ? "EditorSheet"
                                                                              : "PrintPrayers");
                         });

// A printer set-up opened while the print service does not answer offers a
// file; the clerk takes one there (the file the print set-up of a machine
// without printers would propose) and prints to it, told nothing of a
// machine without printers, or closes the set-up. Once the service answers
// again, Setup asks it again and opens on the printer chosen for the
// program (not the computer's default, nor the file that stood in for it),
// saying nothing of the service, and the print goes there, on that
// printer's paper, letter or A4 (the print dialog's Setup, Print Prayers'
// Setup, the set-up of each print of the merge selection, one print while
// the service is silent and one after).
enum class ChoiceJob { PrintDialog, PrintPrayers, MergeSelection };
struct ChoiceRow {
    ChoiceJob job;
    bool fileTaken;  // and printed to, in the set-up opened while the service was silent
    bool a4;         // the printer chosen is on A4 paper, else on letter
};

class CupsSetupAfterASilence : public CupsChosenPrinter,
                               public ::testing::WithParamInterface<ChoiceRow> {};

TEST_P(CupsSetupAfterASilence, OpensOnWhatTheClerkChose) {
    const ChoiceRow row = GetParam();
    // The printer chosen for the program; the computer's default is queue_.
    QString printer = chosen_;
    if (!row.a4) {
        printer = queue_ + "c";
        cups_.addQueue(printer);
        ASSERT_FALSE(HasFatalFailure());
        shell_->PRINTER()->setPrinterName(printer);
        ASSERT_EQ(shell_->PRINTER()->printerName(), printer);
    }
    const QString home = path("home");
    ASSERT_TRUE(QDir().mkpath(home));
    const QByteArray wasHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home));
    const QString taken = QDir(home).filePath("print.pdf");
    struct Shown {
        QString words, printer;
    };
    QList<Shown> shown;
    qf::test::StandingAnswer setups(qf::test::isPrintSetup, [&](QWidget* w) {
        const qf::test::PrintSetup setup(w);
        ASSERT_TRUE(setup.whole());
        const auto* words = w->findChild<QLabel*>("serviceSilent");
        shown.append({words ? words->text() : QString(), setup.printers->currentText()});
        if (shown.size() == 1 && !row.fileTaken) {
            qobject_cast<QDialog*>(w)->reject();
            return;
        }
        if (shown.size() == 1) setup.file->setText(taken);
        setup.take();
    });
    // Setup while the service is silent, and Print (`print`, where given)
    // to the file taken there; then Setup again once it answers.
    const auto setUpTwice = [this](QPushButton* setup, QPushButton* print) {
        QTest::mouseClick(setup, Qt::LeftButton);
        if (print) QTest::mouseClick(print, Qt::LeftButton);
        cups_.resumeScheduler();
        QTest::mouseClick(setup, Qt::LeftButton);
    };
    // What the merge selection tells of each print: a silent service where
    // its set-up took nothing, else the cards printed.
    QStringList told;
    qf::rt::MessageScript messages;
    switch (row.job) {
        case ChoiceJob::PrintDialog:
            cups_.pauseScheduler();
            answerPrint([&](qf::PrintDialog& dialog) {
                setUpTwice(dialog.findChild<QPushButton*>("PUSHBUTTON2"), nullptr);
            });
            editor_->PRINTIT();
            break;
        case ChoiceJob::PrintPrayers:
            cups_.pauseScheduler();
            printPrayers([&](qf::prayers::PRINTPRAYERSDLG& dialog) {
                setUpTwice(dialog.button(2), row.fileTaken ? dialog.button(1) : nullptr);
            });
            break;
        case ChoiceJob::MergeSelection: {
            // A post card over an addressee of the address book.
            auto* cards = openPostCards(QRect(0, 0, 192, 360), 1);
            ASSERT_TRUE(cards);
            cups_.pauseScheduler();
            qf::test::onNextModal([&](QWidget* selection) {
                auto* print = selection->findChild<QPushButton*>("PUSHBUTTON6");
                auto* close = selection->findChild<QPushButton*>("PUSHBUTTON7");
                ASSERT_TRUE(print && close);
                setUpTwice(print, nullptr);
                QTest::mouseClick(close, Qt::LeftButton);
            });
            cards->MERGEIT();
            told << (row.fileTaken ? "1 post card was printed."
                                   : "The printer " + printer +
                                         " chosen in the printer setup cannot be reached: the "
                                         "printing service of this computer does not answer. "
                                         "Nothing was printed; print again in a moment.")
                 // The cards' sheet is letter paper: on A4 they are told,
                 // not printed.
                 << (row.a4 ? "The cards of this print lie on Letter paper (8.5 x 11 in), "
                              "landscape, the paper of their sheet; the printer " +
                                  printer +
                                  " is set to A4 paper (8.27 x 11.69 in), landscape, on which "
                                  "they would not come out where the sheet has them. Nothing was "
                                  "printed. Load the sheets in the printer and choose Letter paper "
                                  "in the printer setup, or choose there a printer that has that "
                                  "paper."
                            : "1 post card was printed.");
            break;
        }
    }
    cups_.resumeScheduler();
    qputenv("HOME", wasHome);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].words.toStdString(),
              "The printing service of this computer does not answer: no printer can be chosen "
              "now. Print to a file, or open the setup again in a moment.");
    EXPECT_EQ(shown[1].words.toStdString(), "");
    EXPECT_EQ(shown[1].printer, printer);
    QStringList said;
    for (const qf::rt::ShownMessage& m : messages.shown()) said << m.text;
    EXPECT_EQ(said.join("\n---\n").toStdString(), told.join("\n---\n").toStdString());
    // The print while the service was silent went to the file.
    EXPECT_EQ(QFile::exists(taken), row.fileTaken && row.job != ChoiceJob::PrintDialog);
    // The print once it answers: on the printer chosen, on its paper (a post
    // card on the sheet its job sets, where that is the printer's).
    if (row.job == ChoiceJob::MergeSelection && row.a4) {
        EXPECT_EQ(cups_.allJobs().toStdString(), "") << "a job was sent";
        return;
    }
    EXPECT_FALSE(cups_.output().isEmpty());
    EXPECT_EQ(cups_.allJobs().split('\n', Qt::SkipEmptyParts).size(), 1)
        << cups_.allJobs().toStdString();
    if (row.job != ChoiceJob::MergeSelection) {
        EXPECT_EQ(cups_.lastJob(printer)["media"].toStdString(), row.a4 ? "A4" : "Letter");
    }
}

std::string choiceName(const ::testing::TestParamInfo<ChoiceRow>& info) {
    const char* const jobs[] = {"PrintDialog", "PrintPrayers", "MergeSelection"};
    return std::string(jobs[int(info.param.job)]) +
           (info.param.fileTaken ? "AFileTaken" : "NothingTaken") +
           (info.param.a4 ? "OnAnA4Printer" : "OnALetterPrinter");
}

INSTANTIATE_TEST_SUITE_P(Setups, CupsSetupAfterASilence,
                         ::testing::Values(ChoiceRow{ChoiceJob::PrintDialog, false, false},
                                           ChoiceRow{ChoiceJob::PrintDialog, false, true},
                                           ChoiceRow{ChoiceJob::PrintDialog, true, true},
                                           ChoiceRow{ChoiceJob::PrintPrayers, true, false},
                                           ChoiceRow{ChoiceJob::PrintPrayers, false, true},
                                           ChoiceRow{ChoiceJob::MergeSelection, true, true},
                                           ChoiceRow{ChoiceJob::MergeSelection, false, false}),
                         choiceName);

// The merge of post cards on the sheets they are cut on (letter paper,
// landscape), to the program's printer set to another paper or to that
// one, through a service that answers each question after a moment, on a
// printer that prints a border short of each edge; its set-up taken as
// its Print button takes it. Each card comes out whole within what the
// printer prints, on a page no larger than its paper, or the clerk is told
// before anything is sent what keeps it from coming out whole, with a way
// that frees it, which then prints: which paper the printer has and which
// the cards need (on a printer that has no other paper, only the ways that
// can work, also where the program sets the paper size); that its border
// is too wide for them; that the print adjustment (a move of 1/32 inch to
// an inch, a scale up to a fifth larger, chosen for the print or saved for
// the format) moves them past it, named as the cause, where a card drawn
// to its edges would be cut, while a card whose edges are blank is
// printed, nothing drawn lost; or that the printer's paper was changed
// while the set-up was open.
enum class StockTold {
    Printed,
    OtherPaper,
    NoSuchPaper,
    Border,
    Adjustment,
    PaperChanged,
    Stopped,
    // The service answers slowly once the set-up is taken, and the clerk
    // gives up the wait of the last look before the cards are sent.
    CancelledInTheLastLook,
    // The printer's border widened while the set-up was open.
    AreaShrank,
    // The printer set to the sheet's paper while the set-up was open on
    // another.
    SetUpOnOtherPaper,
};
struct StockRow {
    const char* name;
    const char* paper;  // the printer's paper, as its driver names it
    QPageSize::PageSizeId id;
    int border;  // points
    StockTold told;
    bool onlyThatPaper = false;  // the printer has no other paper
    bool setsPaper = false;      // "Set printer paper size parameters" is on
    // The print adjustment: right, up in 1/32 inch, larger in percent;
    // kept for the format where `saved`.
    int right = 0, up = 0, larger = 0;
    bool saved = false;
    bool blankEdges = false;  // the card's picture leaves an edge of an inch and more
    // The printer's paper is changed to 8x10 (to Letter where it had
    // another) while the set-up is open.
    bool paperChangedInSetup = false;
    // The printer's driver takes a border of so many points while the
    // set-up is open (0: none).
    int borderInSetup = 0;
};

class CupsMergeOnTheStock : public CupsChosenPrinter,
                            public ::testing::WithParamInterface<StockRow> {
protected:
    void TearDown() override {
        qf::GLPSETSIZ = false;
        CupsChosenPrinter::TearDown();
    }
};

TEST_P(CupsMergeOnTheStock, CardsComeOutWholeOrNothingIsSent) {
    const StockRow row = GetParam();
    const int border = row.border;
    constexpr int kCards = 6;
    const QString printer = queue_ + "s";
    cups_.addQueue(printer, row.paper, border, row.onlyThatPaper);
    ASSERT_FALSE(HasFatalFailure());
    shell_->PRINTER()->setPrinterName(printer);
    ASSERT_EQ(shell_->PRINTER()->printerName(), printer);
    qf::GLPSETSIZ = row.setsPaper;
    // A post card covered by a black picture, or its middle only (an inch
    // and a quarter from its sides, a little more than an inch from its
    // top and bottom), over addressees of the address book.
    const QRect drawn = row.blankEdges ? QRect(120, 110, 240, 140) : QRect(0, 0, 480, 360);
    auto* cards = openPostCards(drawn, kCards);
    ASSERT_TRUE(cards);
    cups_.paceScheduler({100, 0});
    ASSERT_FALSE(HasFatalFailure());
    QString takes;  // the printer the next set-up takes, where not the one it shows
    bool changes = row.paperChangedInSetup;  // the first set-up sees the paper changed
    int widens = row.borderInSetup;          // and the border widened
    qf::test::StandingAnswer setups(qf::test::isPrintSetup, [&](QWidget* w) {
        const qf::test::PrintSetup setup(w);
        ASSERT_TRUE(setup.whole());
        if (std::exchange(changes, false)) {
            ASSERT_TRUE(cups_.run(
                "lpadmin", {"-p", printer, "-o",
                            row.id == QPageSize::Letter ? "PageSize=8x10" : "PageSize=Letter"}));
        }
        if (const int widened = std::exchange(widens, 0)) {
            cups_.addQueue(printer, row.paper, widened, row.onlyThatPaper);
            ASSERT_FALSE(HasFatalFailure());
        }
        if (!takes.isEmpty()) setup.choose(std::exchange(takes, QString()));
        if (row.told == StockTold::CancelledInTheLastLook) cups_.paceScheduler({4500, 0});
        setup.take();
    });
    // The clerk's Cancel in the last look's own box: a wait's box up once
    // every card is drawn.
    QTimer clerk;
    clerk.setInterval(50);
    QObject::connect(&clerk, &QTimer::timeout, [] {
        bool drawn = false;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* progress = qobject_cast<qf::PRINTABORT*>(w);
                progress && progress->isVisible())
                drawn = progress->progressBar()->value() >=
                        progress->progressBar()->maximum() * kCards / (kCards + 1);
        if (!drawn) return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "printerWait" && w->isVisible())
                if (auto* cancel = w->findChild<QPushButton*>("cancel"); cancel->isEnabled())
                    QTest::mouseClick(cancel, Qt::LeftButton);
    });
    if (row.told == StockTold::CancelledInTheLastLook) clerk.start();
    // The adjustment, made in the merge selection as the clerk makes it.
    const bool adjusted = row.right || row.up || row.larger;
    const auto adjust = [&](QPushButton* print) {
        if (adjusted) {
            qf::test::onNextModal([&](QWidget* w) {
                auto* a = qobject_cast<qf::PRINTADJUST*>(w);
                ASSERT_TRUE(a);
                a->horizontal()->setValue(row.right);
                a->vertical()->setValue(row.up);
                a->scale()->setValue(row.larger);
                a->findChild<QCheckBox*>("CHECKBOX1")->setChecked(row.saved);
                QTest::mouseClick(a->findChild<QPushButton*>("PUSHBUTTON1"), Qt::LeftButton);
            });
            QTest::mouseClick(print->parentWidget()->findChild<QPushButton*>("PUSHBUTTON5"),
                              Qt::LeftButton);
        }
        QTest::mouseClick(print, Qt::LeftButton);
    };
    // The merge's one print, and what it told.
    const auto merge = [&](bool withAdjustment) -> QString {
        qf::rt::MessageScript messages;
        if (withAdjustment)
            printSelection(*cards, adjust);
        else
            printSelection(*cards);
        EXPECT_EQ(messages.shown().size(), 1);
        return messages.shown().value(0).text;
    };
    // The cards printed whole on `paper`, within the border.
    const auto expectWhole = [&](QPageSize::PageSizeId paperId, int edge, int larger) {
        const QString pdf = cups_.output();
        ASSERT_FALSE(pdf.isEmpty());
        const qf::test::PdfInfo info = qf::test::pdfInfo(pdf);
        ASSERT_EQ(info.pages, 2);
        // No larger than the printer's paper, whichever way it is turned.
        const QSizeF paper = QPageSize(paperId).size(QPageSize::Point);
        EXPECT_LE(std::max(info.pageSize.width(), info.pageSize.height()),
                  std::max(paper.width(), paper.height()) + 1);
        EXPECT_LE(std::min(info.pageSize.width(), info.pageSize.height()),
                  std::min(paper.width(), paper.height()) + 1);
        // Each card's picture whole within the border, at 72 dpi: one point
        // a pixel; the picture 3/4 of its canvas pixels, at the scale.
        const double scale = 0.75 * (100 + larger) / 100.0;
        int whole = 0;
        for (int page = 1; page <= info.pages; ++page) {
            const QImage sheet = qf::test::rasterisePdf(pdf, 72, page);
            ASSERT_FALSE(sheet.isNull());
            const QRect printed = sheet.rect().adjusted(edge, edge, -edge, -edge);
            for (const QRect& card : qf::test::darkAreas(sheet)) {
                EXPECT_TRUE(printed.contains(card))
                    << "page " << page << ": " << card.x() << "," << card.y() << " " << card.width()
                    << "x" << card.height();
                // The page turned either way.
                EXPECT_NEAR(std::max(card.width(), card.height()), drawn.width() * scale, 3);
                EXPECT_NEAR(std::min(card.width(), card.height()), drawn.height() * scale, 3);
                ++whole;
            }
        }
        EXPECT_EQ(whole, kCards);
    };
    const QString printedWords = QString("%1 post cards were printed.").arg(kCards);
    const QString letter = "Letter paper (8.5 x 11 in), landscape";
    const QString borderWords = "The printer " + printer +
                                " does not print near enough to the edges of " + letter +
                                ", for the cards of this print: they would be cut. Nothing was "
                                "printed. Choose in the printer setup a printer that prints the "
                                "whole card.";
    const QString shown =
        qf::rt::describePaper(QPageSize(row.paperChangedInSetup ? QPageSize::Imperial8x10 : row.id),
                              QPageLayout::Landscape);
    if (row.told == StockTold::Stopped) {
        ASSERT_TRUE(cups_.run("cupsdisable", {printer}));
    }
    const QString told = merge(true);
    switch (row.told) {
        case StockTold::Printed:
            EXPECT_EQ(told.toStdString(), printedWords.toStdString());
            expectWhole(row.id, border, row.larger);
            return;
        case StockTold::CancelledInTheLastLook:
            EXPECT_EQ(told.toStdString(),
                      "Printing was cancelled.\nNothing was sent to the printer.");
            EXPECT_EQ(cups_.allJobs().toStdString(), "") << "a job was sent";
            return;
        case StockTold::Stopped:
            // Sent, held by the printer, and printed once it is started.
            EXPECT_EQ(told.toStdString(),
                      QString("%1 post cards were sent to the printer %2, which is stopped: they "
                              "print once the printer is started again.")
                          .arg(kCards)
                          .arg(printer)
                          .toStdString());
            EXPECT_TRUE(cups_.outputs().isEmpty());
            ASSERT_TRUE(cups_.run("cupsenable", {printer}));
            expectWhole(row.id, border, row.larger);
            return;
        case StockTold::Border:
            EXPECT_EQ(told.toStdString(), borderWords.toStdString());
            break;
        case StockTold::SetUpOnOtherPaper:
            EXPECT_EQ(
                told.toStdString(),
                ("The cards of this print lie on " + letter +
                 ", the paper of their sheet; the print was set up for the printer " + printer +
                 " on " + qf::rt::describePaper(QPageSize(row.id), QPageLayout::Landscape) +
                 "; the printer has been set to " + letter +
                 ", since. Nothing was printed. Load the sheets in the printer and choose "
                 "Letter paper in the printer setup, or choose there a printer that has "
                 "that paper.")
                    .toStdString());
            break;
        case StockTold::AreaShrank:
            EXPECT_EQ(told.toStdString(),
                      ("The printer " + printer +
                       " was changed while the print was set up: it "
                       "now prints less of " +
                       letter +
                       ", its unprinted edges wider, and the cards of this print, laid out for "
                       "the printer as it was, would be cut. Nothing was printed. Print again, "
                       "the cards laid out for the printer as it is now, or choose in the "
                       "printer setup another printer.")
                          .toStdString());
            break;
        case StockTold::OtherPaper:
            EXPECT_EQ(
                told.toStdString(),
                ("The cards of this print lie on " + letter +
                 ", the paper of their sheet; the printer " + printer + " is set to " + shown +
                 ", on which they would not come out where the sheet has them. Nothing was "
                 "printed. Load the sheets in the printer and choose Letter paper in the "
                 "printer setup, or choose there a printer that has that paper.")
                    .toStdString());
            break;
        case StockTold::NoSuchPaper:
            EXPECT_EQ(told.toStdString(),
                      ("The cards of this print lie on " + letter +
                       ", the paper of their sheet; the printer " + printer +
                       " has no such paper. Nothing was printed. Choose in the printer setup a "
                       "printer that has Letter paper.")
                          .toStdString());
            break;
        case StockTold::PaperChanged:
            EXPECT_EQ(told.toStdString(),
                      ("The printer " + printer + " was set to " + shown +
                       " while the print was set up for " + letter +
                       ". The cards of this print lie on " + letter +
                       ", the paper of their sheet. Nothing was printed. Load the sheets in the "
                       "printer and choose Letter paper in the printer setup, or choose there a "
                       "printer that has that paper.")
                          .toStdString());
            break;
        case StockTold::Adjustment: {
            QStringList named;
            if (row.right) named << qf::PRINTADJUST::horizontalTextFor(row.right);
            if (row.up) named << qf::PRINTADJUST::verticalTextFor(row.up);
            if (row.larger) named << qf::PRINTADJUST::scaleTextFor(row.larger);
            EXPECT_EQ(told.toStdString(),
                      ("The print adjustment " + named.join(", ") +
                       (row.saved ? ", saved for this format," : "") +
                       " moves the cards of this print past what the printer " + printer +
                       " prints of " + letter +
                       ": they would be cut. Nothing was printed. Set the adjustment back to 0 in "
                       "Adjustments" +
                       (row.saved ? ", with the box that saves it for the format ticked" : "") +
                       ", and print again.")
                          .toStdString());
            break;
        }
    }
    EXPECT_EQ(cups_.allJobs().toStdString(), "") << "a job was sent";
    EXPECT_TRUE(cups_.outputs().isEmpty());
    // What frees it, then prints: Letter paper chosen for the printer, or
    // a printer that has it; the adjustment set back; the print again.
    switch (row.told) {
        case StockTold::OtherPaper:
        case StockTold::SetUpOnOtherPaper:
            pageSetup(QPageSize::Letter);
            break;
        case StockTold::NoSuchPaper:
        case StockTold::Border:
            // Another printer, of letter paper with a narrower border.
            cups_.addQueue(queue_ + "l", "Letter", 18);
            ASSERT_FALSE(HasFatalFailure());
            takes = queue_ + "l";
            break;
        case StockTold::Adjustment:
            if (row.saved) {
                ASSERT_EQ(cards->APRINTS.XDEV(), row.right);
            }
            break;
        case StockTold::PaperChanged:
            ASSERT_TRUE(cups_.run("lpadmin", {"-p", printer, "-o", "PageSize=Letter"}));
            break;
        case StockTold::AreaShrank:
            // Again, laid out for the border it has now, as where it had
            // that border before the set-up: told, nothing sent.
            EXPECT_EQ(merge(false).toStdString(), borderWords.toStdString());
            EXPECT_EQ(cups_.allJobs().toStdString(), "") << "a job was sent";
            return;
        case StockTold::Printed:
        case StockTold::Stopped:
        case StockTold::CancelledInTheLastLook:
            break;
    }
    if (row.told == StockTold::Adjustment) {
        qf::rt::MessageScript messages;
        printSelection(*cards, [&row](QPushButton* print) {
            qf::test::onNextModal([&row](QWidget* w) {
                auto* a = qobject_cast<qf::PRINTADJUST*>(w);
                ASSERT_TRUE(a);
                a->horizontal()->setValue(0);
                a->vertical()->setValue(0);
                a->scale()->setValue(0);
                a->findChild<QCheckBox*>("CHECKBOX1")->setChecked(row.saved);
                QTest::mouseClick(a->findChild<QPushButton*>("PUSHBUTTON1"), Qt::LeftButton);
            });
            QTest::mouseClick(print->parentWidget()->findChild<QPushButton*>("PUSHBUTTON5"),
                              Qt::LeftButton);
            QTest::mouseClick(print, Qt::LeftButton);
        });
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_EQ(messages.shown()[0].text.toStdString(), printedWords.toStdString());
        EXPECT_EQ(cards->APRINTS.XDEV(), 0);
    } else {
        EXPECT_EQ(merge(false).toStdString(), printedWords.toStdString());
    }
    const bool otherPrinter = row.told == StockTold::NoSuchPaper || row.told == StockTold::Border;
    expectWhole(QPageSize::Letter, otherPrinter ? 18 : border, 0);
}

// A card drawn to its edges, told, and one whose edges are blank, printed,
// with the adjustment `name`.
std::vector<StockRow> adjusted(const char* drawn, const char* blank, int right, int up, int larger,
                               bool saved = false) {
    StockRow told{drawn, "Letter", QPageSize::Letter, 18, StockTold::Adjustment};
    told.right = right;
    told.up = up;
    told.larger = larger;
    told.saved = saved;
    StockRow printed = told;
    printed.name = blank;
    printed.told = StockTold::Printed;
    printed.blankEdges = true;
    return {told, printed};
}

std::vector<StockRow> stockRows() {
    std::vector<StockRow> rows{
        {"OnA4", "A4", QPageSize::A4, 18, StockTold::OtherPaper},
        {"OnCardStock8x10", "8x10", QPageSize::Imperial8x10, 18, StockTold::OtherPaper},
        {"OnLetter", "Letter", QPageSize::Letter, 18, StockTold::Printed},
        {"OnLetterWithAWideBorder", "Letter", QPageSize::Letter, 36, StockTold::Border},
        {"OnCardStock8x10Only", "8x10", QPageSize::Imperial8x10, 18, StockTold::NoSuchPaper, true},
        {"OnCardStock8x10OnlySettingThePaperSize", "8x10", QPageSize::Imperial8x10, 18,
         StockTold::NoSuchPaper, true, true},
    };
    rows.push_back(
        {"OnAStoppedLetterPrinter", "Letter", QPageSize::Letter, 18, StockTold::Stopped});
    rows.push_back({"OnLetterCancelledInTheLastLook", "Letter", QPageSize::Letter, 18,
                    StockTold::CancelledInTheLastLook});
    StockRow changed{"OnLetterWhosePaperChangesInTheSetup", "Letter", QPageSize::Letter, 18,
                     StockTold::PaperChanged};
    changed.paperChangedInSetup = true;
    rows.push_back(changed);
    StockRow toLetter{"OnCardStock8x10SetToLetterInTheSetup", "8x10", QPageSize::Imperial8x10, 18,
                      StockTold::SetUpOnOtherPaper};
    toLetter.paperChangedInSetup = true;
    rows.push_back(toLetter);
    StockRow widened{"OnLetterWhoseBorderWidensInTheSetup", "Letter", QPageSize::Letter, 18,
                     StockTold::AreaShrank};
    widened.borderInSetup = 36;
    rows.push_back(widened);
    for (const std::vector<StockRow>& pair :
         {adjusted("DrawnRight1", "BlankRight1", 1, 0, 0),
          adjusted("DrawnLeft1", "BlankLeft1", -1, 0, 0),
          adjusted("DrawnRight8Saved", "BlankRight8Saved", 8, 0, 0, true),
          adjusted("DrawnRightAnInch", "BlankRightAnInch", 32, 0, 0),
          adjusted("DrawnDown1", "BlankDown1", 0, -1, 0),
          adjusted("DrawnDownAnInch", "BlankDownAnInch", 0, -32, 0),
          adjusted("DrawnOnePercentLarger", "BlankOnePercentLarger", 0, 0, 1),
          adjusted("DrawnAFifthLarger", "BlankAFifthLarger", 0, 0, 20)})
        rows.insert(rows.end(), pair.begin(), pair.end());
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Printers, CupsMergeOnTheStock, ::testing::ValuesIn(stockRows()),
                         [](const ::testing::TestParamInfo<StockRow>& info) {
                             return std::string(info.param.name);
                         });

// A file the clerk took in a printer set-up while the print service
// answered is the clerk's choice: the next Setup shows it as the file, not
// the computer's default printer the toolkit's set-up would put it on, and
// the print goes there (the print dialog's Setup, Print Prayers' Setup).
// A printer's set-up that offers a file only, the service silent, asks
// nothing: a question of another thread that gives up while it is open
// (as one given up late) neither closes it nor throws away the file the
// clerk takes there, which the device then writes.
TEST_F(CupsChosenPrinter, AFileTakenInAFileOnlySetupIsTakenWhateverGivesUpElsewhere) {
    QString stop;
    const std::unique_ptr<QPrinter> device = qf::rt::makeJobDevice(shell_->PRINTER(), false, &stop);
    ASSERT_TRUE(device) << stop.toStdString();
    const QString taken = path("taken.pdf");
    cups_.pauseScheduler();
    std::thread elsewhere;
    qf::test::StandingAnswer setups(qf::test::isPrintSetup, [&](QWidget* w) {
        ASSERT_TRUE(w->findChild<QLabel*>("serviceSilent"));
        qf::test::typeFileAfterAGiveUpElsewhere(
            w, elsewhere, [this] { qf::rt::lookUpPrinter(chosen_); }, taken);
    });
    const qf::rt::SetupEnd end =
        qf::rt::runPrinterSetup(qf::rt::SetupKind::Printer, *device, shell_.get(), &stop);
    if (elsewhere.joinable()) elsewhere.join();
    cups_.resumeScheduler();
    EXPECT_EQ(int(end), int(qf::rt::SetupEnd::Accepted)) << stop.toStdString();
    EXPECT_TRUE(qf::rt::writesFile(*device));
    EXPECT_EQ(device->outputFileName(), taken);
}

TEST_F(CupsChosenPrinter, AFileTakenInASetupStaysShownAsTheFile) {
    for (const PaperJob job : {PaperJob::Sheet, PaperJob::Prayers}) {
        SCOPED_TRACE(job == PaperJob::Sheet ? "print dialog" : "Print Prayers");
        const QString taken = path(job == PaperJob::Sheet ? "sheet.pdf" : "prayers.pdf");
        QStringList shown;  // what each set-up showed: the printer, and the file
        qf::test::StandingAnswer setups(qf::test::isPrintSetup, [&](QWidget* w) {
            const qf::test::PrintSetup setup(w);
            ASSERT_TRUE(setup.whole());
            shown << setup.printers->currentText() + " " + setup.file->text();
            if (shown.size() == 1) {
                setup.choose("Print to File (PDF)");
                setup.file->setText(taken);
            }
            setup.take();
        });
        const auto setUpTwice = [](QPushButton* setup) {
            QTest::mouseClick(setup, Qt::LeftButton);
            QTest::mouseClick(setup, Qt::LeftButton);
        };
        qf::rt::MessageScript messages;
        if (job == PaperJob::Sheet) {
            answerPrint([&](qf::PrintDialog& dialog) {
                setUpTwice(dialog.findChild<QPushButton*>("PUSHBUTTON2"));
            });
            editor_->PRINTIT();
        } else {
            printPrayers(
                [&](qf::prayers::PRINTPRAYERSDLG& dialog) { setUpTwice(dialog.button(2)); });
        }
        ASSERT_EQ(shown.size(), 2);
        EXPECT_TRUE(shown[0].startsWith(chosen_ + " ")) << shown[0].toStdString();
        EXPECT_EQ(shown[1].toStdString(), ("Print to File (PDF) " + taken).toStdString());
        EXPECT_TRUE(messages.shown().isEmpty()) << messages.shown().value(0).text.toStdString();
        EXPECT_GE(qf::test::pdfInfo(taken).pages, 1);
    }
    EXPECT_EQ(cups_.allJobs().toStdString(), "");
}

// The printer set-ups of the toolkit ask the print service themselves.
// While it does not answer, the shell's page setup says so within its
// bound in place of opening; a printer's set-up (the print dialog's Setup,
// Print Prayers' Setup) opens within its bound on a file, saying why, and
// the clerk takes a file there, and prints to it from the print dialog.
// One that stops answering while a set-up is open, as the clerk chooses
// another printer there, closes it within its bound, telling so, and the
// window answers again; nothing chosen in it is taken. A set-up on a file
// opens within its bound all the same, stays open, and the clerk takes the
// file.
enum class PrinterSetup { Shell, PrintDialog, PrintPrayers };
struct SetupRow {
    PrinterSetup setup;
    bool open;          // the service stops once the set-up is open, else before
    bool file = false;  // the device writes a file
};

class CupsUnansweredSetup : public CupsChosenPrinter,
                            public ::testing::WithParamInterface<SetupRow> {};

TEST_P(CupsUnansweredSetup, IsToldWithinItsBound) {
    const SetupRow row = GetParam();
    const QString stop =
        row.open ? QStringLiteral(
                       "The printer setup was closed: the printing service of this "
                       "computer stopped answering. What was chosen in it was not "
                       "taken; open it again in a moment.")
                 : "The printer setup cannot be opened: the printer " + chosen_ +
                       " cannot be reached, the printing service of this computer does not "
                       "answer. Open it again in a moment.";
    const QString file = path("sheet.pdf");
    if (row.file) {
        shell_->PRINTER()->setOutputFormat(QPrinter::PdfFormat);
        shell_->PRINTER()->setOutputFileName(file);
    }
    // A printer's set-up stopped before it opens offers a file only.
    const bool fileOnly = !row.open && !row.file && row.setup != PrinterSetup::Shell;
    const QString taken = path("taken.pdf");
    int opened = 0;
    QString words;
    QElapsedTimer took;
    qf::test::StandingAnswer setups(
        [](QWidget* w) {
            return qobject_cast<QPrintDialog*>(w) || qobject_cast<QPageSetupDialog*>(w);
        },
        [&](QWidget* w) {
            ++opened;
            if (auto* told = w->findChild<QLabel*>("serviceSilent")) words = told->text();
            const qf::test::PrintSetup setup(w);
            if (fileOnly) {
                ASSERT_TRUE(setup.whole());
                EXPECT_EQ(setup.printers->count(), 1);
                EXPECT_EQ(setup.printers->currentText(), "Print to File (PDF)");
                setup.file->setText(taken);
                setup.take();
                return;
            }
            if (row.file) {
                // Taken a moment after it shows, where a set-up closed for
                // what its opening asked in vain would be gone.
                QTimer::singleShot(2 * qf::rt::kSchedulerTick, w, [w] {
                    auto* buttons = w->findChild<QDialogButtonBox*>();
                    ASSERT_TRUE(buttons && buttons->button(QDialogButtonBox::Ok));
                    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
                });
                return;
            }
            if (!row.open) {
                qobject_cast<QDialog*>(w)->reject();
                return;
            }
            // The clerk picks the computer's default printer, which the
            // set-up asks the service for.
            ASSERT_TRUE(setup.printers);
            ASSERT_GE(setup.printers->findText(queue_), 0);
            cups_.pauseScheduler();
            took.start();
            setup.choose(queue_);
        });
    qf::rt::MessageScript messages;
    const auto stopHere = [&] {
        if (row.open) return;
        cups_.pauseScheduler();
        took.start();
    };
    switch (row.setup) {
        case PrinterSetup::Shell:
            stopHere();
            shell_->FILEPRINTERSETUP();
            break;
        case PrinterSetup::PrintDialog:
            qf::test::onNextModal([&](QWidget* w) {
                auto* dialog = qobject_cast<qf::PrintDialog*>(w);
                ASSERT_TRUE(dialog);
                stopHere();
                QTest::mouseClick(dialog->findChild<QPushButton*>("PUSHBUTTON2"), Qt::LeftButton);
                if (row.file) {
                    EXPECT_EQ(dialog->device().outputFileName(), file);
                } else if (fileOnly) {
                    EXPECT_TRUE(dialog->printerChosen());
                    EXPECT_EQ(dialog->device().outputFileName(), taken);
                    // Printed there while the service is still silent.
                    QTest::mouseClick(dialog->findChild<QPushButton*>("PUSHBUTTON1"),
                                      Qt::LeftButton);
                    return;
                } else {
                    EXPECT_FALSE(dialog->printerChosen());
                    EXPECT_EQ(dialog->device().printerName(), chosen_);
                }
                dialog->reject();
            });
            editor_->PRINTIT();
            if (fileOnly) {
                EXPECT_GE(qf::test::pdfInfo(taken).pages, 1);
                EXPECT_TRUE(editor_->OPRNTR.isNull());
            }
            break;
        case PrinterSetup::PrintPrayers: {
            qf::prayers::PRINTPRAYERSDLG dialog(shell_.get());
            stopHere();
            QTest::mouseClick(dialog.button(2), Qt::LeftButton);
            if (fileOnly)
                EXPECT_EQ(dialog.OPRINTDEVICE()->outputFileName(), taken);
            else
                EXPECT_EQ(dialog.OPRINTDEVICE()->printerName(), chosen_);
            break;
        }
    }
    const qint64 ms = took.elapsed();
    // The window answers again: its timers run.
    bool answering = false;
    QTimer::singleShot(0, [&answering] { answering = true; });
    QTest::qWait(50);
    cups_.resumeScheduler();
    EXPECT_TRUE(answering);
    // Stopped once open: the first question that met the silence gives up
    // within the bound, and the toolkit asks nothing more.
    EXPECT_LT(ms, row.open ? qf::rt::kSchedulerWait * 3 / 2 : 2 * qf::rt::kSchedulerWait);
    EXPECT_EQ(opened, row.open || row.file || fileOnly ? 1 : 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The words, where a printer's set-up opened while the service was
    // silent.
    EXPECT_EQ(words.toStdString(),
              !row.open && row.setup != PrinterSetup::Shell
                  ? "The printing service of this computer does not answer: no printer can be "
                    "chosen now. Print to a file, or open the setup again in a moment."
                  : "");
    if (row.file || fileOnly) {
        EXPECT_TRUE(messages.shown().isEmpty()) << messages.shown().value(0).text.toStdString();
        return;
    }
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].text.toStdString(), stop.toStdString());
}

std::string setupName(const ::testing::TestParamInfo<SetupRow>& info) {
    const char* const names[] = {"PrinterSetup", "PrintDialogsSetup", "PrintPrayersSetup"};
    return std::string(names[int(info.param.setup)]) + (info.param.file ? "OnAFile" : "") +
           (info.param.open ? "StoppedOnceOpen" : "StoppedBefore");
}

INSTANTIATE_TEST_SUITE_P(Setups, CupsUnansweredSetup,
                         ::testing::Values(SetupRow{PrinterSetup::Shell, false},
                                           SetupRow{PrinterSetup::PrintDialog, false},
                                           SetupRow{PrinterSetup::PrintPrayers, false},
                                           SetupRow{PrinterSetup::Shell, false, true},
                                           SetupRow{PrinterSetup::PrintDialog, false, true},
                                           SetupRow{PrinterSetup::PrintDialog, true},
                                           SetupRow{PrinterSetup::PrintPrayers, true}),
                         setupName);
