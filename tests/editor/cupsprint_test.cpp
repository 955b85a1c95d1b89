// A sheet printed through a real CUPS server: a scheduler of our own on the
// loopback interface, with its configuration, spool and logs in a temporary
// folder, and a PDF queue whose output is measured.

#include <arpa/inet.h>
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPrintEngine>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <map>
#include <memory>
#include <new>
#include <optional>

#include "common/printsetup.h"
#include "data/tables.h"
#include "editor/pdfsheet.h"
#include "editor/printplan.h"
#include "editor/sheetprinter.h"
#include "harness/noroom.h"
#include "harness/startfolderfixture.h"
#include "products/postcards/addresslist.h"
#include "runtime/gui/printjob.h"

namespace {

const char* const kCupsd = "/usr/sbin/cupsd";
const char* const kPdfBackend = "/usr/lib/cups/backend/cups-pdf";
const char* const kPdfDriver = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

// A port of the loopback interface that nothing listens on now; 0 when none.
quint16 freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

bool writeText(const QString& name, const QString& text) {
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) == text.toUtf8().size();
}

class CupsPrinting : public qf::test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        if (!QFile::exists(kCupsd) || !QFile::exists(kPdfBackend) || !QFile::exists(kPdfDriver))
            GTEST_SKIP() << "cupsd or the cups-pdf queue is not installed (packages cups and "
                            "printer-driver-cups-pdf)";
        // The PDF backend runs only as root, and reads its settings for a
        // queue from the system's CUPS folder.
        if (geteuid() != 0)
            GTEST_SKIP()
                << "needs root: the cups-pdf backend runs only under a scheduler run as root";
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(QF_SHIPPED_DIR "/formats.dbf"), path("formats.dbf")));

        ASSERT_TRUE(server_.isValid());
        root_ = server_.path();
        for (const char* d : {"conf", "spool", "cache", "state", "log", "tmp", "out", "pdfspool"})
            ASSERT_TRUE(QDir(root_).mkpath(QLatin1String(d)));
        // Filters run as the lp user and must reach the spool and temporary files.
        for (const QString& d : {root_, root_ + "/conf", root_ + "/spool", root_ + "/cache",
                                 root_ + "/state", root_ + "/log", root_ + "/out"})
            QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                         QFile::ExeOther);
        ::chmod(QFile::encodeName(root_ + "/tmp").constData(), 01777);

        port_ = freeLoopbackPort();
        ASSERT_NE(port_, 0);
        queue_ = QStringLiteral("qftest%1").arg(::getpid());

        ASSERT_TRUE(writeText(root_ + "/conf/cupsd.conf", QStringLiteral(R"(Listen 127.0.0.1:%1
LogLevel info
WebInterface No
Browsing Off
DefaultAuthType None
<Location />
  Order allow,deny
  Allow 127.0.0.1
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
)")
                                                              .arg(port_)));
        ASSERT_TRUE(writeText(root_ + "/conf/cups-files.conf", QStringLiteral(R"(ServerRoot %1/conf
RequestRoot %1/spool
CacheDir %1/cache
StateDir %1/state
TempDir %1/tmp
ErrorLog %1/log/error_log
AccessLog %1/log/access_log
PageLog %1/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
Sandboxing Relaxed
)")
                                                                   .arg(root_)));
        // The queue's own settings: its PDF files go to our folder.
        pdfConf_ = QStringLiteral("/etc/cups/cups-pdf-%1.conf").arg(queue_);
        ASSERT_TRUE(writeText(pdfConf_, QStringLiteral("Out %1/out\nAnonDirName %1/out\nSpool "
                                                       "%1/pdfspool\nLog %1/log\nGrp root\n")
                                            .arg(root_)));
        // The cups-pdf driver with letter paper by default, and copies made
        // by the filters so that each copy is a page of the PDF.
        QFile driver(kPdfDriver);
        ASSERT_TRUE(driver.open(QIODevice::ReadOnly));
        QString ppd = QString::fromLatin1(driver.readAll());
        ppd.replace("*DefaultPageSize: A4", "*DefaultPageSize: Letter\n*cupsManualCopies: True");
        ppd.replace("*DefaultPageRegion: A4", "*DefaultPageRegion: Letter");
        ppd.replace("*DefaultImageableArea: A4", "*DefaultImageableArea: Letter");
        ppd.replace("*DefaultPaperDimension: A4", "*DefaultPaperDimension: Letter");
        // Two-sided printing, off by default, so that the device offers it.
        ppd.replace("*OpenUI *Resolution", R"(*OpenUI *Duplex/2-Sided Printing: PickOne
*OrderDependency: 10 AnySetup *Duplex
*DefaultDuplex: None
*Duplex None/Off: "<</Duplex false>>setpagedevice"
*Duplex DuplexNoTumble/Long Edge: "<</Duplex true/Tumble false>>setpagedevice"
*Duplex DuplexTumble/Short Edge: "<</Duplex true/Tumble true>>setpagedevice"
*CloseUI: *Duplex

*OpenUI *Resolution)");
        ASSERT_TRUE(writeText(root_ + "/queue.ppd", ppd));

        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(port_));
        qputenv("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(port_).toLatin1());
        // libcups keeps the scheduler it first found for the process: that
        // of an earlier test, gone.
        cupsSetServer(nullptr);

        cupsd_.setProcessEnvironment(env_);
        cupsd_.setProcessChannelMode(QProcess::MergedChannels);
        cupsd_.start(kCupsd, {"-f", "-c", root_ + "/conf/cupsd.conf", "-s",
                              root_ + "/conf/cups-files.conf"});
        if (!cupsd_.waitForStarted(10000))
            GTEST_SKIP() << "cupsd cannot run here: " << cupsd_.errorString().toStdString();
        QElapsedTimer wait;
        wait.start();
        while (!run("lpstat", {"-r"}) && wait.elapsed() < 15000) {
            if (cupsd_.state() != QProcess::Running)
                GTEST_SKIP() << "cupsd cannot run here: " << cupsd_.readAll().toStdString();
            QThread::msleep(100);
        }
        ASSERT_TRUE(run("lpstat", {"-r"})) << "the scheduler does not answer";
        // A scheduler that has just started answers before it takes queue
        // changes (it is still loading its state), so lpadmin is tried again
        // until it is accepted.
        const QStringList addQueue = {
            "-p", queue_, "-E", "-v", "cups-pdf:/" + queue_, "-P", root_ + "/queue.ppd"};
        QString refusal;
        wait.restart();
        while (!run("lpadmin", addQueue, &refusal) && wait.elapsed() < 30000) {
            ASSERT_EQ(cupsd_.state(), QProcess::Running)
                << "cupsd ended: " << cupsd_.readAll().toStdString();
            QThread::msleep(200);
        }
        ASSERT_TRUE(refusal.isEmpty()) << "lpadmin was refused for 30 s: " << refusal.toStdString();
    }

    void TearDown() override {
        if (cupsd_.state() == QProcess::Running) {
            cupsd_.terminate();
            if (!cupsd_.waitForFinished(10000)) cupsd_.kill();
            cupsd_.waitForFinished(5000);
        }
        if (!pdfConf_.isEmpty()) QFile::remove(pdfConf_);
        qunsetenv("CUPS_SERVER");
        StartFolderTest::TearDown();
    }

    // Runs a CUPS tool for at most 30 s; true when it succeeded, `said`
    // (when given) holding what it wrote, else `failure` (when given) says
    // why. A tool still running is killed.
    bool run(const QString& tool, const QStringList& args, QString* failure = nullptr,
             QString* said = nullptr) {
        QProcess p;
        p.setProcessEnvironment(env_);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(tool, args);
        QString why;
        if (!p.waitForFinished(30000)) {
            why = p.state() == QProcess::NotRunning ? p.errorString()
                                                    : tool + " did not end within 30 s";
            p.kill();
            p.waitForFinished(5000);
        } else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            why = QString::fromLocal8Bit(p.readAll()).trimmed();
            if (why.isEmpty()) why = QStringLiteral("exit code %1").arg(p.exitCode());
        }
        if (failure) *failure = why;
        if (said && why.isEmpty()) *said = QString::fromLocal8Bit(p.readAll()).trimmed();
        return why.isEmpty();
    }

    // The PDF the queue wrote for the job, once it is complete.
    QString output() {
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 60000) {
            const QStringList pdfs = QDir(root_ + "/out").entryList({"*.pdf"}, QDir::Files);
            if (!pdfs.isEmpty() && run("lpstat", {"-o", queue_}) && jobsDone())
                return root_ + "/out/" + pdfs.first();
            QThread::msleep(200);
        }
        ADD_FAILURE() << "no PDF came out of the queue";
        return {};
    }
    bool jobsDone() {
        QProcess p;
        p.setProcessEnvironment(env_);
        p.start("lpstat", {"-o", queue_});
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished(5000);
            return false;
        }
        return p.exitCode() == 0 && p.readAllStandardOutput().trimmed().isEmpty();
    }

    // What the scheduler keeps of the queue's last job: each job attribute
    // by name, its values as text.
    std::map<QString, QString> lastJob() {
        cups_job_t* jobs = nullptr;
        const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue_.toLocal8Bit().constData(),
                                       0, CUPS_WHICHJOBS_ALL);
        int id = 0;
        for (int i = 0; i < count; ++i) id = std::max(id, jobs[i].id);
        cupsFreeJobs(count, jobs);
        std::map<QString, QString> said;
        if (id == 0) return said;
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
                     QStringLiteral("ipp://localhost/jobs/%1").arg(id).toLatin1().constData());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     cupsUser());
        ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
        for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
            if (ippGetGroupTag(a) != IPP_TAG_JOB || !ippGetName(a)) continue;
            char text[1024];
            ippAttributeString(a, text, sizeof text);
            said[QString::fromUtf8(ippGetName(a))] = QString::fromUtf8(text);
        }
        ippDelete(response);
        return said;
    }

    qf::FormatArray format(const QString& code) {
        qf::data::FORMATS table;
        return qf::FormatArray::read(table, code).value_or(qf::FormatArray());
    }

    QTemporaryDir server_;
    QString root_;
    QString queue_;
    QString pdfConf_;
    quint16 port_ = 0;
    QProcessEnvironment env_;
    QProcess cupsd_;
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
        for (const QString& old : QDir(root_ + "/out").entryList({"*.pdf"}, QDir::Files))
            QFile::remove(root_ + "/out/" + old);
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

        const QString pdf = output();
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
        const QString pdf = output();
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
        EXPECT_TRUE(ran.report.endsWith("\n\nNothing was sent to the printer."))
            << ran.report.toStdString();
        switch (stop) {
            case Stop::Memory:
                EXPECT_TRUE(ran.error.startsWith("Printing stopped. There is not enough memory"))
                    << ran.error.toStdString();
                break;
            case Stop::Cancel:
            case Stop::CancelAtTheLast:
                EXPECT_EQ(ran.error, "");
                EXPECT_EQ(ran.report,
                          "Printing was cancelled.\n\nNothing was sent to the printer.");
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
    QString jobs;
    ASSERT_TRUE(run("lpstat", {"-W", "all", "-o", queue_}, nullptr, &jobs));
    EXPECT_EQ(jobs.toStdString(), "") << "the items before the stop were sent";
    EXPECT_TRUE(QDir(root_ + "/out").entryList({"*.pdf"}, QDir::Files).isEmpty());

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
    ASSERT_TRUE(run("cupsreject", {queue_}));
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
    QString jobs;
    ASSERT_TRUE(run("lpstat", {"-W", "all", "-o", queue_}, nullptr, &jobs));
    EXPECT_EQ(jobs.toStdString(), "");

    ASSERT_TRUE(run("cupsaccept", {queue_}));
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
    EXPECT_EQ(sheet.report(), "Printing was cancelled.\n\nNothing was sent to the printer.");
    QString jobs;
    ASSERT_TRUE(run("lpstat", {"-W", "all", "-o", queue_}, nullptr, &jobs));
    EXPECT_EQ(jobs.toStdString(), "");
    EXPECT_TRUE(QDir(root_ + "/out").entryList({"*.pdf"}, QDir::Files).isEmpty());
}

// What the clerk sets on the device reaches the queue's job as set: the
// copies and their collation, the paper, the orientation, two-sided
// printing, and an option of the printer's own as the print dialog keeps it
// on the device.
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
          {"landscape", "true"},
          {"sides", "two-sided-long-edge"},
          {"PDFVer", "1.4"}}},
        {1,
         false,
         QPageSize::Legal,
         QPageLayout::Portrait,
         QPrinter::DuplexNone,
         {},
         {{"media", "Legal"}, {"sides", "one-sided"}}},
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
        const std::map<QString, QString> said = lastJob();
        ASSERT_FALSE(said.empty()) << "the scheduler has no job";
        for (const auto& [name, value] : c.job) {
            SCOPED_TRACE(name.toStdString());
            ASSERT_EQ(said.count(name), 1u);
            EXPECT_EQ(said.at(name).toStdString(), value.toStdString());
        }
        if (c.copies == 1) {
            EXPECT_EQ(said.count("copies"), 0u);
        }
        if (c.orientation == QPageLayout::Portrait) {
            EXPECT_EQ(said.count("landscape"), 0u);
        }
        EXPECT_FALSE(output().isEmpty());
        for (const QString& old : QDir(root_ + "/out").entryList({"*.pdf"}, QDir::Files))
            QFile::remove(root_ + "/out/" + old);
    }
}

class CupsSpoolWithoutRoom : public CupsStoppedJob {};

// Each job to a queue with its temporary folder on a full disk, or under a
// limit on the size of a file: the job is written there whole before
// anything is sent, so it is a stop naming the cause and the folder, the
// queue gets nothing, no work file is left, and the next job, with room
// again, comes out whole.
TEST_P(CupsSpoolWithoutRoom, IsAStopAndNothingIsSent) {
    const QByteArray tmpdir = qgetenv("TMPDIR");
    for (const auto kind : {qf::test::NoRoomKind::FullDisk, qf::test::NoRoomKind::FileSizeLimit}) {
        const bool full = kind == qf::test::NoRoomKind::FullDisk;
        SCOPED_TRACE(full ? "full disk" : "file-size limit");
        QTemporaryDir dir;
        qf::test::NoRoom room(kind, dir.path());
        if (!room.unavailable().isEmpty()) GTEST_SKIP() << room.unavailable().toStdString();
        QString before;
        ASSERT_TRUE(run("lpstat", {"-W", "all", "-o", queue_}, nullptr, &before));
        Ran ran;
        {
            QPrinter printer(QPrinter::HighResolution);
            toQueue(printer);
            ASSERT_TRUE(printer.isValid());
            qputenv("TMPDIR", QFile::encodeName(room.folder()));
            ASSERT_TRUE(room.start());
            ran = runJob(printer, std::nullopt);
            room.stop();
            qputenv("TMPDIR", tmpdir);
            if (tmpdir.isNull()) qunsetenv("TMPDIR");
        }
        const QString cause =
            full ? "the disk holding the temporary folder " + room.folder() + " is full"
                 : "it would be larger than this computer lets a file be in the temporary "
                   "folder " +
                       room.folder();
        EXPECT_FALSE(ran.whole);
        EXPECT_FALSE(ran.cancelled);
        EXPECT_EQ(ran.error, "The job for the printer \"" + queue_ +
                                 "\" could not be written: " + cause + "; nothing was printed.");
        EXPECT_EQ(ran.report, ran.error);
        EXPECT_EQ(room.names(), QStringList());
        QString jobs;
        ASSERT_TRUE(run("lpstat", {"-W", "all", "-o", queue_}, nullptr, &jobs));
        EXPECT_EQ(jobs.toStdString(), before.toStdString()) << "a job was sent";
        EXPECT_TRUE(QDir(root_ + "/out").entryList({"*.pdf"}, QDir::Files).isEmpty());

        expectTheNextJobWhole();
        for (const QString& old : QDir(root_ + "/out").entryList({"*.pdf"}, QDir::Files))
            QFile::remove(root_ + "/out/" + old);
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
