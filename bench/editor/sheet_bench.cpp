// Printing prayer-card sheets to PDF on letter paper at 600 dpi through the
// one renderer and the sheet printer, the photos read from their files as
// the editor's designs name them:
// - a full sheet of eight identical cards with a 12-megapixel photo over the
//   whole card: time per sheet, peak resident memory, PDF size;
// - 1, 8 and 32 cards, each with a 12-megapixel photo of its own: time and
//   peak memory (run each in a process of its own for its own peak);
// - a sequence job of N different items (the photo and a merged line of text
//   each): time per item, and the peak memory, which must not grow with N;
// - one card with two small pictures in opposite corners, and one with only
//   one of them: peak memory and PDF size, which follow the pictures, not
//   the span between them (run each in a process of its own);
// - one register-book page (8 1/2 x 11 inches, one item) with a 12-megapixel
//   photo over the whole page, as the background or as an ordinary picture,
//   and a 400 x 300 picture stretched over it, at 600 and at 1200 dpi: time
//   and peak memory, which should stay of the order of the eight-card
//   sheet's, whatever the printer's resolution (run each in a process of its
//   own).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <vector>

#include "editor/designrenderer.h"
#include "editor/designsnapshot.h"
#include "editor/objectkind.h"
#include "editor/printplan.h"
#include "editor/sheetprinter.h"
#include "runtime/image/picturecache.h"
#include "support/benchsupport.h"
#include "support/picturefolder.h"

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

// The card's design: the photo on the background layer over the whole card.
qf::DesignSnapshot cardDesign(const QString& file) {
    qf::DesignSnapshot d;
    d.canvas = QSize(240, 408);
    qf::SnapshotObject o;
    o.slot = 1;
    o.descriptor.setType(qf::ObjectDescriptor::kPicture);
    o.descriptor.setBox(QRect(0, 0, 240, 408), qf::ObjectDescriptor::Padding::Zeros);
    o.descriptor.setLayer(u'B');
    o.box = QRect(0, 0, 240, 408);
    o.fileName = file;
    o.kind = qf::ObjectKinds::standard().shared(qf::ObjectDescriptor::kPicture);
    d.objects.push_back(o);
    return d;
}

// The card with a line of text under the photo's top edge: "Item NUMBER".
qf::DesignSnapshot mergeCardDesign(const QString& file) {
    qf::DesignSnapshot d = cardDesign(file);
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

// A landscape letter sheet written to `file` at the printer's usual 600 dpi.
void setUpLetterPdf(QPrinter& printer, const QString& file) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setResolution(600);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageOrientation(QPageLayout::Landscape);
}

void BM_PrintSheet(benchmark::State& state) {
    QTemporaryDir dir;
    const QImage picture = qf::bench::photo();
    picture.save(qf::bench::inPictureFolder("photo.jpg"), "JPEG", 90);
    const qf::DesignSnapshot design = cardDesign(qf::bench::inPictureFolder("photo.jpg"));
    qf::PrintRequest request;
    request.NFORM = 1;
    request.landscape = true;
    const qf::PrintPlan plan =
        qf::PrintPlan::make(prayerCardSheet(), "PC01", request, qf::PrintSettings());
    qint64 bytes = 0;
    for (auto _ : state) {
        qf::rt::PictureCache::shared().clear();  // every sheet reads its photo anew
        QPrinter printer(QPrinter::HighResolution);
        setUpLetterPdf(printer, dir.filePath("sheet.pdf"));
        qf::SheetPrinter sheet(printer, plan, [&design] {
            return qf::rt::DesignPicture(QRectF(0, 0, 240, 408), [&design](QPainter& p) {
                qf::renderDesign(p, design, qf::RenderOptions());
            });
        });
        if (!sheet.START()) state.SkipWithError(sheet.error().toUtf8().constData());
        bytes = QFileInfo(dir.filePath("sheet.pdf")).size();
    }
    state.counters["peak_MB"] = qf::bench::peakMegabytes();
    state.counters["pdf_MB"] = bytes / 1048576.0;
}
BENCHMARK(BM_PrintSheet)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SequenceJob(benchmark::State& state) {
    const int items = int(state.range(0));
    QTemporaryDir dir;
    const QImage picture = qf::bench::photo();
    picture.save(qf::bench::inPictureFolder("photo.jpg"), "JPEG", 90);
    const qf::DesignSnapshot design = mergeCardDesign(qf::bench::inPictureFolder("photo.jpg"));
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
        setUpLetterPdf(printer, dir.filePath("sequence.pdf"));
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
    state.counters["peak_MB"] = qf::bench::peakMegabytes();
    state.counters["pdf_MB"] = bytes / 1048576.0;
}
// Peak memory is the process's: the short job runs first, so the long one
// shows whether it grows with the number of items.
BENCHMARK(BM_SequenceJob)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);

// Cards each with a photo of their own: a sequence job of N items, item n
// showing photo n % 32, the photos read from their files.
void BM_OwnPhotoCards(benchmark::State& state) {
    const int cards = int(state.range(0));
    static QTemporaryDir dir;
    static std::vector<QString> files;
    if (files.empty()) {
        QImage picture = qf::bench::photo();
        for (int i = 0; i < 32; ++i) {
            // Each its own picture: a band moved along the photo.
            QPainter(&picture).fillRect(i * 120, 0, 120, 3000, QColor(i * 8, 0, 255 - i * 8));
            files.push_back(qf::bench::inPictureFolder(QStringLiteral("photo%1.jpg").arg(i)));
            picture.save(files.back(), "JPEG", 90);
        }
    }
    qf::PrintRequest request;
    request.NFORM = 1;
    request.landscape = true;
    const qf::PrintPlan plan =
        qf::PrintPlan::make(prayerCardSheet(), "PC01", request, qf::PrintSettings());
    for (auto _ : state) {
        qf::rt::PictureCache::shared().clear();
        QPrinter printer(QPrinter::HighResolution);
        setUpLetterPdf(printer, dir.filePath("own.pdf"));
        qf::SheetPrinter job(printer, plan, cards, false, [](int number) {
            const qf::DesignSnapshot design = cardDesign(files[size_t(number - 1) % files.size()]);
            return qf::rt::DesignPicture(QRectF(0, 0, 240, 408), [design](QPainter& p) {
                qf::renderDesign(p, design, qf::RenderOptions());
            });
        });
        if (!job.START()) state.SkipWithError(job.error().toUtf8().constData());
    }
    state.counters["peak_MB"] = qf::bench::peakMegabytes();
}
BENCHMARK(BM_OwnPhotoCards)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->Iterations(1);

// One card with small pictures (0.6 inch on the printed card) in opposite
// corners, or only the top left one: what a print of it takes.
void BM_CornerPictures(benchmark::State& state) {
    const bool both = state.range(0) == 2;
    QImage picture(600, 600, QImage::Format_RGB32);
    picture.fill(QColor(40, 90, 160));
    const QString file = qf::bench::inPictureFolder("corner.jpg");
    picture.save(file, "JPEG", 90);
    qf::DesignSnapshot design = cardDesign(file);
    design.objects.front().descriptor.setBox(QRect(4, 346, 58, 58),
                                             qf::ObjectDescriptor::Padding::Zeros);
    design.objects.front().box = QRect(4, 346, 58, 58);
    if (both) {
        qf::SnapshotObject other = design.objects.front();
        other.slot = 2;
        other.descriptor.setBox(QRect(178, 4, 58, 58), qf::ObjectDescriptor::Padding::Zeros);
        other.box = QRect(178, 4, 58, 58);
        design.objects.push_back(other);
    }
    QTemporaryDir dir;
    qf::PrintRequest request;
    request.NFORM = 1;
    request.landscape = true;
    const qf::PrintPlan plan =
        qf::PrintPlan::make(prayerCardSheet(), "PC01", request, qf::PrintSettings());
    qint64 bytes = 0;
    for (auto _ : state) {
        qf::rt::PictureCache::shared().clear();
        QPrinter printer(QPrinter::HighResolution);
        setUpLetterPdf(printer, dir.filePath("corners.pdf"));
        qf::SheetPrinter job(printer, plan, 1, false, [&design](int) {
            return qf::rt::DesignPicture(QRectF(0, 0, 240, 408), [&design](QPainter& p) {
                qf::renderDesign(p, design, qf::RenderOptions());
            });
        });
        if (!job.START()) state.SkipWithError(job.error().toUtf8().constData());
        bytes = QFileInfo(dir.filePath("corners.pdf")).size();
    }
    state.counters["peak_MB"] = qf::bench::peakMegabytes();
    state.counters["pdf_KB"] = bytes / 1024.0;
}
BENCHMARK(BM_CornerPictures)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

// The RB01 page: canvas 768 x 1008 pixels, one 8 1/2 x 11 inch item on a
// portrait letter sheet.
qf::FormatArray registerBookPage() {
    qf::FormatArray f;
    f.set(1, 0.0);
    f.set(2, 0.0);
    f.set(qf::FormatArray::kFORI, " ");
    f.set(qf::FormatArray::kFHIG, 11.0);
    f.set(qf::FormatArray::kFWID, 8.5);
    f.set(qf::FormatArray::kSUBH, 11.0);
    f.set(qf::FormatArray::kSUBW, 8.5);
    f.set(qf::FormatArray::kNSUB, 1);
    f.set(qf::FormatArray::kSCAL, 1.8);
    return f;
}

// One register-book page with a picture over the whole page: range(0) 0 the
// 12-megapixel photo as the background, 1 the photo as an ordinary picture,
// 2 a 400 x 300 picture as the background, stretched; range(1) the
// printer's resolution in dots per inch.
void BM_RegisterBookPage(benchmark::State& state) {
    const int kind = int(state.range(0));
    const int dpi = int(state.range(1));
    const QString file = qf::bench::inPictureFolder("page.jpg");
    qf::bench::savedPhoto(file, kind == 2 ? QSize(400, 300) : QSize(4000, 3000));
    qf::DesignSnapshot design;
    design.canvas = QSize(768, 1008);
    qf::SnapshotObject o;
    o.slot = 1;
    o.descriptor.setType(qf::ObjectDescriptor::kPicture);
    o.descriptor.setBox(QRect(0, 0, 768, 1008), qf::ObjectDescriptor::Padding::Zeros);
    o.descriptor.setLayer(kind == 1 ? u' ' : u'B');
    o.box = QRect(0, 0, 768, 1008);
    o.fileName = file;
    o.kind = qf::ObjectKinds::standard().shared(qf::ObjectDescriptor::kPicture);
    design.objects.push_back(o);
    QTemporaryDir dir;
    qf::PrintRequest request;
    request.NFORM = 1;
    const qf::PrintPlan plan =
        qf::PrintPlan::make(registerBookPage(), "RB01", request, qf::PrintSettings());
    qint64 bytes = 0;
    for (auto _ : state) {
        qf::rt::PictureCache::shared().clear();  // the photo read anew
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("page.pdf"));
        printer.setResolution(dpi);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        printer.setPageOrientation(QPageLayout::Portrait);
        qf::SheetPrinter job(printer, plan, 1, false, [&design](int) {
            return qf::rt::DesignPicture(QRectF(0, 0, 768, 1008), [&design](QPainter& p) {
                qf::renderDesign(p, design, qf::RenderOptions());
            });
        });
        if (!job.START()) state.SkipWithError(job.error().toUtf8().constData());
        bytes = QFileInfo(dir.filePath("page.pdf")).size();
    }
    state.counters["peak_MB"] = qf::bench::peakMegabytes();
    state.counters["pdf_MB"] = bytes / 1048576.0;
}
BENCHMARK(BM_RegisterBookPage)
    ->Args({0, 600})
    ->Args({1, 600})
    ->Args({2, 600})
    ->Args({0, 1200})
    ->Args({2, 1200})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
