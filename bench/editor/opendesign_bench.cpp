// Opening a design whose picture object shows a 24-megapixel photo: the
// picture's control made and given its file as the loader does, then the
// first preview paint of the canvas; beside it the photo read whole, which
// is what opening cost when controls held their pictures at full size
// (target: under 300 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <memory>

#include "editor/designrenderer.h"
#include "editor/designsnapshot.h"
#include "editor/objectkind.h"
#include "runtime/image/dibimage.h"
#include "runtime/image/picturecache.h"
#include "support/benchsupport.h"
#include "support/picturefolder.h"

namespace {

constexpr QSize kCanvas(816, 1056);  // a letter page

// A 6000 x 4000 JPEG with the smooth tones and fine detail of a photo.
const QString& photoFile() {
    static const QString file = [] {
        return qf::bench::savedPhoto(qf::bench::inPictureFolder(QStringLiteral("photo24mp.jpg")),
                                     QSize(6000, 4000));
    }();
    return file;
}

void BM_OpenDesignWithPhoto(benchmark::State& state) {
    const auto kind = qf::ObjectKinds::standard().shared(qf::ObjectDescriptor::kPicture);
    qf::ObjectDescriptor d;
    d.setType(qf::ObjectDescriptor::kPicture);
    d.setBox(QRect(100, 400, 600, 400), qf::ObjectDescriptor::Padding::Zeros);
    d.setLayer(u'O');
    QImage shown(kCanvas, QImage::Format_RGB32);
    for (auto _ : state) {
        qf::rt::PictureCache::shared().clear();
        QWidget canvas;
        canvas.resize(kCanvas);
        QWidget* control = kind->create(&canvas, 1, d);
        kind->setText(control, d, photoFile());
        qf::DesignSnapshot design;
        design.canvas = kCanvas;
        design.objects.push_back(kind->snapshot(control, 1, d, QString()));
        design.objects.back().kind = kind;
        QPainter painter(&shown);
        qf::renderDesign(painter, design, qf::RenderOptions());
    }
}
BENCHMARK(BM_OpenDesignWithPhoto)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_PhotoReadWhole(benchmark::State& state) {
    for (auto _ : state) {
        const qf::rt::DibImage picture = qf::rt::DibImage::fromFile(photoFile());
        benchmark::DoNotOptimize(picture.image().constBits());
    }
}
BENCHMARK(BM_PhotoReadWhole)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
