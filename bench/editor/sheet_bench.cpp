// Printing a full prayer-card sheet: eight cards, each with a 12-megapixel
// photo over the whole card, to PDF at 600 dpi through the one renderer and
// the sheet printer. Reports the time per sheet and the process's peak
// resident memory (targets: under 2 s and under 500 MB).
// A sequence job of N different items (the photo and a merged line of text
// each) on the same sheet: time per item, and the peak memory, which must not
// grow with N: the photo is decoded once per job, not per item.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include "editor/designrenderer.h"
#include "editor/designsnapshot.h"
#include "editor/objectkind.h"
#include "editor/printplan.h"
#include "editor/sheetprinter.h"

namespace {

// The PC01 card: canvas 240 x 408 pixels; 2 1/2 x 4 1/4 inch items, eight
// to a landscape letter sheet.
qf::FormatArray prayerCardSheet() {
    qf::FormatArray f;
    const double origins[8][2] = {{0, 4.25}, {2.5, 4.25}, {5, 4.25}, {7.5, 4.25},
                                  {0, 0},    {2.5, 0},    {5, 0},    {7.5, 0}};
    for (int k = 1; k <= 8; ++k) {
        f.set(2 * k - 1, origins[k - 1][0]);
        f.set(2 * k, origins[k - 1][1]);
    }
    f.set(qf::FormatArray::kFORI, "L");
    f.set(qf::FormatArray::kFHIG, 8.5);
    f.set(qf::FormatArray::kFWID, 11.0);
    f.set(qf::FormatArray::kSUBH, 4.25);
    f.set(qf::FormatArray::kSUBW, 2.5);
    f.set(qf::FormatArray::kNSUB, 8);
    f.set(qf::FormatArray::kSCAL, 1.8);
    return f;
}

// A 4000 x 3000 picture with the smooth tones and fine detail of a photo.
QImage photo() {
    QImage img(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = qRgb((x * 255) / 4000, (y * 255) / 3000, ((x ^ y) & 0x3f) + 96);
    }
    return img;
}

qf::DesignSnapshot cardDesign(const QImage& picture, const QString& file) {
    qf::DesignSnapshot d;
    d.canvas = QSize(240, 408);
    qf::SnapshotObject o;
    o.slot = 1;
    o.descriptor.setType(qf::ObjectDescriptor::kPicture);
    o.descriptor.setBox(QRect(0, 0, 240, 408), qf::ObjectDescriptor::Padding::Zeros);
    o.box = QRect(0, 0, 240, 408);
    o.fileName = file;  // the renderer draws a picture only while its file is there
    o.image = picture;
    o.kind = qf::ObjectKinds::standard().shared(qf::ObjectDescriptor::kPicture);
    d.objects.push_back(o);
    return d;
}

// The card with a line of text under the photo's top edge: "Item NUMBER".
qf::DesignSnapshot mergeCardDesign(const QImage& picture, const QString& file) {
    qf::DesignSnapshot d = cardDesign(picture, file);
    qf::SnapshotObject text;
    text.slot = 2;
    text.descriptor.setType(qf::ObjectDescriptor::kRichText);
    text.descriptor.setBox(QRect(20, 300, 200, 60), qf::ObjectDescriptor::Padding::Zeros);
    text.box = QRect(20, 300, 200, 60);
    auto document = std::make_shared<QTextDocument>();
    document->setPlainText(QStringLiteral("Item NUMBER"));
    text.document = document;
    text.kind = qf::ObjectKinds::standard().shared(qf::ObjectDescriptor::kRichText);
    d.objects.push_back(text);
    return d;
}

double peakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;  // kilobytes on Linux
}

void BM_PrintSheet(benchmark::State& state) {
    QTemporaryDir dir;
    const QImage picture = photo();
    picture.save(dir.filePath("photo.jpg"), "JPEG", 90);
    const qf::DesignSnapshot design = cardDesign(picture, dir.filePath("photo.jpg"));
    qf::PrintRequest request;
    request.NFORM = 1;
    request.landscape = true;
    const qf::PrintPlan plan =
        qf::PrintPlan::make(prayerCardSheet(), "PC01", request, qf::PrintSettings());
    qint64 bytes = 0;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("sheet.pdf"));
        printer.setResolution(600);
        printer.setPageOrientation(QPageLayout::Landscape);
        qf::SheetPrinter sheet(printer, plan, [&design] {
            return qf::rt::DesignPicture(QRectF(0, 0, 240, 408), [&design](QPainter& p) {
                qf::renderDesign(p, design, qf::RenderOptions());
            });
        });
        if (!sheet.START()) state.SkipWithError(sheet.error().toUtf8().constData());
        bytes = QFileInfo(dir.filePath("sheet.pdf")).size();
    }
    state.counters["peak_MB"] = peakMegabytes();
    state.counters["pdf_MB"] = bytes / 1048576.0;
}
BENCHMARK(BM_PrintSheet)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SequenceJob(benchmark::State& state) {
    const int items = int(state.range(0));
    QTemporaryDir dir;
    const QImage picture = photo();
    picture.save(dir.filePath("photo.jpg"), "JPEG", 90);
    const qf::DesignSnapshot design = mergeCardDesign(picture, dir.filePath("photo.jpg"));
    qf::PrintRequest request;
    request.NFORM = 1;
    request.landscape = true;
    const qf::PrintPlan plan =
        qf::PrintPlan::make(prayerCardSheet(), "PC01", request, qf::PrintSettings());
    qint64 bytes = 0;
    qint64 elapsed = 0;  // milliseconds
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("sequence.pdf"));
        printer.setResolution(600);
        printer.setPageOrientation(QPageLayout::Landscape);
        qf::SheetPrinter job(printer, plan, items, false, [&design](int number) {
            qf::RenderOptions options;
            options.merge = [number](const qf::SnapshotObject&, QTextDocument& copy, bool&) {
                QTextCursor at = copy.find(QStringLiteral("NUMBER"));
                if (!at.isNull()) at.insertText(QString::number(number));
            };
            return qf::rt::DesignPicture(QRectF(0, 0, 240, 408), [&design, options](QPainter& p) {
                qf::renderDesign(p, design, options);
            });
        });
        if (!job.START()) state.SkipWithError(job.error().toUtf8().constData());
        elapsed += clock.elapsed();
        bytes = QFileInfo(dir.filePath("sequence.pdf")).size();
    }
    state.counters["ms_per_item"] = double(elapsed) / (double(items) * state.iterations());
    state.counters["peak_MB"] = peakMegabytes();
    state.counters["pdf_MB"] = bytes / 1048576.0;
}
// Peak memory is the process's: the short job runs first, so the long one
// shows whether it grows with the number of items.
BENCHMARK(BM_SequenceJob)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
