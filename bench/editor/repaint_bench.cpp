// Repainting the canvas of a prayer card whose background is a 12-megapixel
// photo, as the editor's select mode paints it: the first paint after the
// photo was chosen (read from its file at the canvas size) and every repaint
// after it (target: under 10 ms).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "editor/designrenderer.h"
#include "editor/designsnapshot.h"
#include "editor/editormode.h"
#include "editor/objectkind.h"
#include "runtime/image/picturecache.h"
#include "support/benchsupport.h"
#include "support/picturefolder.h"

namespace {

const QString& photoFile() {
    static const QString file = [] {
        return qf::bench::savedPhoto(qf::bench::inPictureFolder(QStringLiteral("background.jpg")));
    }();
    return file;
}

qf::DesignSnapshot design() {
    qf::DesignSnapshot d;
    d.canvas = QSize(240, 408);
    qf::SnapshotObject o;
    o.slot = 1;
    o.descriptor.setType(qf::ObjectDescriptor::kPicture);
    o.descriptor.setBox(QRect(0, 0, 240, 408), qf::ObjectDescriptor::Padding::Zeros);
    o.descriptor.setLayer(u'B');
    o.box = QRect(0, 0, 240, 408);
    o.fileName = photoFile();
    o.kind = qf::ObjectKinds::standard().shared(qf::ObjectDescriptor::kPicture);
    d.objects.push_back(o);
    return d;
}

void paint(QImage& canvas, const qf::DesignSnapshot& d) {
    QPainter painter(&canvas);
    qf::renderDesign(painter, d, qf::renderOptionsForMode(qf::SelectMode));
}

void BM_FirstPaint(benchmark::State& state) {
    QImage canvas(240, 408, QImage::Format_RGB32);
    for (auto _ : state) {
        qf::rt::PictureCache::shared().clear();
        paint(canvas, design());
    }
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Repaint(benchmark::State& state) {
    QImage canvas(240, 408, QImage::Format_RGB32);
    qf::rt::PictureCache::shared().clear();
    paint(canvas, design());
    for (auto _ : state) paint(canvas, design());  // a snapshot is taken for every paint
}
BENCHMARK(BM_Repaint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
