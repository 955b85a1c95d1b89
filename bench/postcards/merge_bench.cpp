// Post-card merge printing to PDF at 600 dpi through the one renderer and
// the sheet printer's sequence job, and the address list report:
// - N merged cards four to a landscape letter sheet, each with a
//   12-megapixel photo over the card (read from its file) and an address
//   block merged with the card's own addressee: time per card, peak
//   resident memory, PDF size;
// - the address list of N addressees: time, peak memory, pages.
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

#include "editor/designrenderer.h"
#include "editor/designsnapshot.h"
#include "editor/objectkind.h"
#include "editor/printplan.h"
#include "editor/sheetprinter.h"
#include "products/postcards/addresslist.h"
#include "products/postcards/mergefields.h"
#include "runtime/image/picturecache.h"
#include "support/benchsupport.h"
#include "support/picturefolder.h"

namespace {

// The PO01 card: canvas 528 x 408 pixels; 5 1/2 x 4 1/4 inch items, four
// to a landscape letter sheet.
qf::FormatArray postCardSheet() {
    qf::FormatArray f;
    const double origins[4][2] = {{0, 4.25}, {5.5, 4.25}, {0, 0}, {5.5, 0}};
    for (int k = 1; k <= 4; ++k) {
        f.set(2 * k - 1, origins[k - 1][0]);
        f.set(2 * k, origins[k - 1][1]);
    }
    f.set(qf::FormatArray::kFORI, "L");
    f.set(qf::FormatArray::kFHIG, 8.5);
    f.set(qf::FormatArray::kFWID, 11.0);
    f.set(qf::FormatArray::kSUBH, 4.25);
    f.set(qf::FormatArray::kSUBW, 5.5);
    f.set(qf::FormatArray::kNSUB, 4);
    f.set(qf::FormatArray::kSCAL, 1.8);
    return f;
}

// The card: the photo on the background layer, an address block over it.
qf::DesignSnapshot cardDesign(const QString& file) {
    qf::DesignSnapshot d;
    d.canvas = QSize(528, 408);
    qf::SnapshotObject picture;
    picture.slot = 2;
    picture.descriptor.setType(qf::ObjectDescriptor::kPicture);
    picture.descriptor.setBox(QRect(0, 0, 528, 408), qf::ObjectDescriptor::Padding::Zeros);
    picture.descriptor.setLayer(u'B');
    picture.box = QRect(0, 0, 528, 408);
    picture.fileName = file;
    picture.kind = qf::ObjectKinds::standard().shared(qf::ObjectDescriptor::kPicture);
    qf::SnapshotObject block;
    block.slot = 1;
    block.descriptor = qf::ObjectDescriptor(QStringLiteral(".RTF") + QString(38, u' ') +
                                            QStringLiteral("255255255") + QString(20, u' ') +
                                            QStringLiteral("M0000000R"));
    block.descriptor.setBox(QRect(200, 40, 300, 100), qf::ObjectDescriptor::Padding::Zeros);
    block.box = QRect(200, 40, 300, 100);
    block.background = QColor(Qt::white);
    auto document = std::make_shared<QTextDocument>();
    QTextCursor(document.get()).insertText(qf::addressBlockText().replace("\r\n", "\n"));
    block.document = document;
    block.kind = qf::ObjectKinds::standard().shared(qf::ObjectDescriptor::kRichText);
    d.objects.push_back(block);
    d.objects.push_back(picture);
    return d;
}

qf::MergeRecord addressee(int n) {
    return {QStringLiteral("Name%1").arg(n),
            "Ann",
            n % 3 ? "" : "Acme Florists",
            "12 Oak St",
            n % 2 ? "" : "Apt 4",
            "Dayton",
            "OH",
            "45402",
            "937-555-0100"};
}

void setUpPdf(QPrinter& printer, const QString& file, bool landscape) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setResolution(600);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

void BM_MergedCards(benchmark::State& state) {
    const int cards = int(state.range(0));
    QTemporaryDir dir;
    qf::bench::photo().save(qf::bench::inPictureFolder("photo.jpg"), "JPEG", 90);
    const qf::DesignSnapshot design = cardDesign(qf::bench::inPictureFolder("photo.jpg"));
    qf::PrintRequest request;
    request.NFORM = 1;
    request.landscape = true;
    const qf::PrintPlan plan =
        qf::PrintPlan::make(postCardSheet(), "PO01", request, qf::PrintSettings());
    qint64 bytes = 0;
    qint64 elapsed = 0;  // milliseconds
    for (auto _ : state) {
        qf::rt::PictureCache::shared().clear();
        QElapsedTimer clock;
        clock.start();
        QPrinter printer(QPrinter::HighResolution);
        setUpPdf(printer, dir.filePath("cards.pdf"), true);
        qf::SheetPrinter job(printer, plan, cards, false, [&design](int number) {
            qf::RenderOptions options;
            options.merge = [record = addressee(number)](const qf::SnapshotObject& object,
                                                         QTextDocument& copy, bool& empty) {
                qf::mergeCard(object, copy, empty, record);
            };
            return qf::rt::DesignPicture(QRectF(0, 0, 528, 408), [&design, options](QPainter& p) {
                qf::renderDesign(p, design, options);
            });
        });
        if (!job.START()) state.SkipWithError(job.error().toUtf8().constData());
        elapsed += clock.elapsed();
        bytes = QFileInfo(dir.filePath("cards.pdf")).size();
    }
    state.counters["ms_per_card"] = double(elapsed) / (double(cards) * state.iterations());
    state.counters["peak_MB"] = qf::bench::peakMegabytes();
    state.counters["pdf_MB"] = bytes / 1048576.0;
}
BENCHMARK(BM_MergedCards)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AddressList(benchmark::State& state) {
    const int count = int(state.range(0));
    QTemporaryDir dir;
    QList<qf::ListRecord> rows;
    for (int n = 1; n <= count; ++n) rows.append(QStringList{"C"} + addressee(n));
    qint64 bytes = 0;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        setUpPdf(printer, dir.filePath("list.pdf"), false);
        qf::PLPRINTER job(printer, rows);
        if (!job.START()) state.SkipWithError(job.error().toUtf8().constData());
        bytes = QFileInfo(dir.filePath("list.pdf")).size();
    }
    state.counters["peak_MB"] = qf::bench::peakMegabytes();
    state.counters["pdf_MB"] = bytes / 1048576.0;
}
BENCHMARK(BM_AddressList)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
