// The preview paint of a tent sign whose design area holds a 12-megapixel
// photo: the design rendered onto the canvas, then rendered again as the
// design picture turned into the band above the fold, as every preview
// paint does.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "editor/designrenderer.h"
#include "editor/designsnapshot.h"
#include "editor/editormode.h"
#include "editor/objectkind.h"
#include "products/gravemarkers/gravemarkersextension.h"
#include "runtime/gui/designpicture.h"
#include "runtime/image/picturecache.h"
#include "support/benchsupport.h"
#include "support/picturefolder.h"

namespace {

constexpr QSize kCanvas(816, 1056);
constexpr int kHalf = 528;

const QString& photoFile() {
    static const QString file = [] {
        return qf::bench::savedPhoto(qf::bench::inPictureFolder(QStringLiteral("photo.jpg")));
    }();
    return file;
}

qf::DesignSnapshot design() {
    qf::DesignSnapshot d;
    d.canvas = kCanvas;
    qf::SnapshotObject o;
    o.slot = 1;
    o.descriptor.setType(qf::ObjectDescriptor::kPicture);
    const QRect box(0, kCanvas.height() - kHalf, kCanvas.width(), kHalf);  // widget pixels
    o.descriptor.setBox(QRect(0, 0, kCanvas.width(), kHalf), qf::ObjectDescriptor::Padding::Zeros);
    o.descriptor.setLayer(u'B');
    o.box = box;
    o.fileName = photoFile();
    o.kind = qf::ObjectKinds::standard().shared(qf::ObjectDescriptor::kPicture);
    d.objects.push_back(o);
    return d;
}

void paint(QImage& canvas) {
    // A snapshot for the paint and one for the design picture, as the
    // editor takes them.
    QPainter painter(&canvas);
    qf::renderDesign(painter, design(), qf::renderOptionsForMode(qf::PreviewMode));
    const qf::rt::DesignPicture picture(
        QRectF(0, kCanvas.height() - kHalf, kCanvas.width(), kHalf),
        [d = design()](QPainter& p) { qf::renderDesign(p, d, qf::RenderOptions{}); });
    qf::paintTentCopy(painter, kCanvas, kHalf, picture);
}

void BM_FirstPreviewPaint(benchmark::State& state) {
    QImage canvas(kCanvas, QImage::Format_RGB32);
    for (auto _ : state) {
        qf::rt::PictureCache::shared().clear();
        paint(canvas);
    }
}
BENCHMARK(BM_FirstPreviewPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreviewPaint(benchmark::State& state) {
    QImage canvas(kCanvas, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    qf::rt::PictureCache::shared().clear();
    paint(canvas);
    // The photo's turned copy fills the band above the fold.
    if (canvas.pixel(kCanvas.width() / 2, 10) == qRgb(255, 255, 255))
        state.SkipWithError("no copy above the fold");
    for (auto _ : state) paint(canvas);
}
BENCHMARK(BM_PreviewPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
