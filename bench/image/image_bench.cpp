// Loading a 24-megapixel photo, turning it a quarter and drawing it scaled
// onto a letter page at 300 dpi, next to GraphicsMagick's own command line
// doing the load and the turn on the same file; and the photo read for a
// one-inch preview at 96 dpi, next to "gm convert" with its size hint. Needs python3-pil (to make
// the photo) and graphicsmagick (for "gm").
#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "runtime/image/dibimage.h"
#include "runtime/image/rastersurface.h"

namespace {

// A 6000 x 4000 JPEG with noise and gradients, made once per run.
const QString& photo() {
    static QTemporaryDir dir;
    static const QString file = [] {
        const QString path = dir.filePath(QStringLiteral("photo24mp.jpg"));
        const char* script =
            "import sys\n"
            "from PIL import Image\n"
            "size = (6000, 4000)\n"
            "r = Image.effect_noise(size, 60).convert('L')\n"
            "g = Image.linear_gradient('L').resize(size)\n"
            "b = Image.radial_gradient('L').resize(size)\n"
            "Image.merge('RGB', (r, g, b)).save(sys.argv[1], quality=90)\n";
        const int rc = QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                         {QStringLiteral("-c"), QString::fromLatin1(script), path});
        return rc == 0 && QFile::exists(path) ? path : QString();
    }();
    return file;
}

void LoadRotate90DrawScaled(benchmark::State& state) {
    if (photo().isEmpty()) return state.SkipWithError("python3-pil could not make the photo");
    QImage page(2550, 3300, QImage::Format_RGB32);  // 8.5 x 11 inches at 300 dpi
    for (auto _ : state) {
        qf::rt::DibImage picture = qf::rt::DibImage::fromFile(photo());
        if (picture.isNull()) return state.SkipWithError("the photo did not load");
        picture.rotate(90, 0);
        qf::rt::RasterSurface surface(page);
        surface.drawPicture(75, 75, 2400, 3600 * 2400 / 4000, picture.image());
        benchmark::DoNotOptimize(page.constBits());
    }
}
BENCHMARK(LoadRotate90DrawScaled)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void GmConvertRotate90(benchmark::State& state) {
    if (photo().isEmpty()) return state.SkipWithError("python3-pil could not make the photo");
    for (auto _ : state) {
        const int rc = QProcess::execute(
            QStringLiteral("gm"), {QStringLiteral("convert"), photo(), QStringLiteral("-rotate"),
                                   QStringLiteral("90"), QStringLiteral("null:")});
        if (rc != 0) return state.SkipWithError("gm convert failed (install graphicsmagick)");
    }
}
BENCHMARK(GmConvertRotate90)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void LoadForPreview(benchmark::State& state) {
    if (photo().isEmpty()) return state.SkipWithError("python3-pil could not make the photo");
    for (auto _ : state) {
        const qf::rt::DibImage picture = qf::rt::DibImage::fromFile(photo(), QSize(96, 64));
        if (picture.isNull()) return state.SkipWithError("the photo did not load");
        benchmark::DoNotOptimize(picture.image().constBits());
    }
}
BENCHMARK(LoadForPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void GmConvertForPreview(benchmark::State& state) {
    if (photo().isEmpty()) return state.SkipWithError("python3-pil could not make the photo");
    for (auto _ : state) {
        const int rc = QProcess::execute(
            QStringLiteral("gm"),
            {QStringLiteral("convert"), QStringLiteral("-size"), QStringLiteral("96x64"), photo(),
             QStringLiteral("-resize"), QStringLiteral("96x64"), QStringLiteral("null:")});
        if (rc != 0) return state.SkipWithError("gm convert failed (install graphicsmagick)");
    }
}
BENCHMARK(GmConvertForPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
