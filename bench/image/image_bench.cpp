// Loading a 24-megapixel photo, turning it a quarter and drawing it scaled
// onto a letter page at 300 dpi, next to GraphicsMagick's own command line
// doing the load and the turn on the same file; and the photo read for a
// one-inch preview at 96 dpi, next to "gm convert" with its size hint. Needs python3-pil (to make
// the photo) and graphicsmagick (for "gm"). Then pictures at the ceiling (16384 x
// 16384: a deflated grey TIFF, an RLE PCX) and the largest kind of progressive
// JPEG that is read (8000 x 8000 at 4:2:0, whose coefficients take 192 MB of the
// 256 allowed) read for the preview; and a 144-megapixel CMYK JPEG and the
// 24-megapixel photo printed across a letter page at 600 dpi. Each of these
// rows has the peak memory of one such read in a process of its own
// ("peak_MB").
#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "runtime/image/dibimage.h"
#include "runtime/image/rastersurface.h"

namespace {

// The file `name` in a folder of the run, made by the python3-pil
// `script` (given the path) unless it is there; empty when it cannot be.
QString madeByPil(const QString& name, const char* script) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (QFile::exists(path)) return path;
    const int rc = QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                     {QStringLiteral("-c"), QString::fromLatin1(script), path});
    return rc == 0 && QFile::exists(path) ? path : QString();
}

// A 6000 x 4000 JPEG with noise and gradients, made once per run.
const QString& photo() {
    static const QString file = madeByPil(QStringLiteral("photo24mp.jpg"),
                                          "import sys\n"
                                          "from PIL import Image\n"
                                          "size = (6000, 4000)\n"
                                          "r = Image.effect_noise(size, 60).convert('L')\n"
                                          "g = Image.linear_gradient('L').resize(size)\n"
                                          "b = Image.radial_gradient('L').resize(size)\n"
                                          "Image.merge('RGB', (r, g, b)).save(sys.argv[1], "
                                          "quality=90)\n");
    return file;
}

void LoadRotate90DrawScaled(benchmark::State& state) {
    if (photo().isEmpty()) return state.SkipWithError("python3-pil could not make the photo");
    QImage page(2550, 3300, QImage::Format_RGB32);  // 8.5 x 11 inches at 300 dpi
    for (auto _ : state) {
        qf::rt::DibImage picture = qf::rt::DibImage::fromFile(photo());
        if (picture.isNull()) return state.SkipWithError("the photo did not load");
        if (!picture.rotate(90, 0)) return state.SkipWithError("the photo could not be turned");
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

// A 16384 x 16384 grey gradient as `suffix` ("tif" deflated, "pcx"), made
// once per run.
QString ceilingPicture(const QString& suffix) {
    return madeByPil(QStringLiteral("ceiling.") + suffix,
                     "import sys\n"
                     "from PIL import Image\n"
                     "im = Image.linear_gradient('L').resize((16384, 16384))\n"
                     "if sys.argv[1].endswith('.tif'):\n"
                     "    im.save(sys.argv[1], compression='tiff_deflate')\n"
                     "else:\n"
                     "    im.save(sys.argv[1])\n");
}

// The letter page at 600 dpi a picture is printed across.
const QSize kPage(5100, 6600);

// A white letter page at 600 dpi, or none.
QImage blankPage(bool page) {
    if (!page) return {};
    QImage sheet(kPage, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    return sheet;
}

// `file` read for the preview thumbnail, or, with `page`, read for a letter
// page at 600 dpi and drawn across one, as printing does.
void readOnce(const QString& file, QImage* page) {
    if (!page) {
        const qf::rt::DibImage picture = qf::rt::DibImage::fromFile(file, QSize(96, 64));
        benchmark::DoNotOptimize(picture.image().constBits());
        return;
    }
    const qf::rt::DibImage picture = qf::rt::DibImage::fromFile(file, kPage);
    if (picture.isNull()) return;
    const QSize drawn = picture.image().size().scaled(kPage, Qt::KeepAspectRatio);
    qf::rt::RasterSurface surface(*page);
    surface.drawPicture(0, 0, drawn.width(), drawn.height(), picture.image());
    benchmark::DoNotOptimize(page->constBits());
}

// The peak resident memory of this process, in megabytes: its own, which
// getrusage would not tell in a process started by exec (it carries the
// parent's peak across).
double ownPeakMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ')[0].toDouble() / 1024;
    return -1;
}

// Started as a child of this program with QF_BENCH_PEAK naming a file (and
// QF_BENCH_PEAK_PAGE set for a printed page): reads it once as readOnce
// does, prints its own peak resident memory in megabytes and ends, before
// any benchmark runs. A fresh process rather than a fork, which would start
// with its parent's memory.
const bool kPeakRun = [] {
    const QByteArray file = qgetenv("QF_BENCH_PEAK");
    if (file.isEmpty()) return false;
    QImage page = blankPage(qEnvironmentVariableIsSet("QF_BENCH_PEAK_PAGE"));
    readOnce(QString::fromLocal8Bit(file), page.isNull() ? nullptr : &page);
    std::printf("%.1f\n", ownPeakMegabytes());
    std::fflush(stdout);
    std::_Exit(0);
}();

// The peak resident memory, in megabytes, of a process of its own that
// reads `file` once as readOnce does.
double peakMegabytes(const QString& file, bool page) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QF_BENCH_PEAK"), file);
    if (page) environment.insert(QStringLiteral("QF_BENCH_PEAK_PAGE"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral("/proc/self/exe"), {});
    if (!child.waitForFinished(-1) || child.exitCode() != 0) return -1;
    bool ok = false;
    const double peak = child.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? peak : -1;
}

// Reads `file` as readOnce does, then measures the peak of one such read.
void readRepeatedly(benchmark::State& state, const QString& file, bool page) {
    if (qf::rt::DibImage::fromFile(file, QSize(16, 16)).isNull())
        return state.SkipWithError("the picture did not load");
    QImage sheet = blankPage(page);
    for (auto _ : state) readOnce(file, page ? &sheet : nullptr);
    state.counters["peak_MB"] = peakMegabytes(file, page);
}

void CeilingPictureForPreview(benchmark::State& state, const char* suffix) {
    const QString file = ceilingPicture(QString::fromLatin1(suffix));
    if (file.isEmpty()) return state.SkipWithError("python3-pil could not make the picture");
    readRepeatedly(state, file, false);
}
BENCHMARK_CAPTURE(CeilingPictureForPreview, Tiff, "tif")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK_CAPTURE(CeilingPictureForPreview, Pcx, "pcx")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

// An 8000 x 8000 progressive JPEG with noise and gradients, made once per run.
QString progressivePhoto() {
    return madeByPil(QStringLiteral("progressive64mp.jpg"),
                     "import sys\n"
                     "from PIL import Image\n"
                     "size = (8000, 8000)\n"
                     "r = Image.effect_noise(size, 60).convert('L')\n"
                     "g = Image.linear_gradient('L').resize(size)\n"
                     "b = Image.radial_gradient('L').resize(size)\n"
                     "Image.merge('RGB', (r, g, b)).save(sys.argv[1], quality=90, "
                     "progressive=True)\n");
}

void ProgressiveJpegForPreview(benchmark::State& state) {
    const QString file = progressivePhoto();
    if (file.isEmpty()) return state.SkipWithError("python3-pil could not make the picture");
    readRepeatedly(state, file, false);
}
BENCHMARK(ProgressiveJpegForPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// A 12000 x 12000 CMYK JPEG of gradients, as a print shop sends them, made
// once per run.
QString cmykPoster() {
    return madeByPil(QStringLiteral("cmyk144mp.jpg"),
                     "import sys\n"
                     "from PIL import Image\n"
                     "size = (12000, 12000)\n"
                     "g = Image.linear_gradient('L').resize(size)\n"
                     "r = Image.radial_gradient('L').resize(size)\n"
                     "Image.merge('CMYK', (g, r, g.transpose(Image.Transpose.ROTATE_90), r))"
                     ".save(sys.argv[1], quality=90)\n");
}

void CmykJpegFullPagePrint(benchmark::State& state) {
    const QString file = cmykPoster();
    if (file.isEmpty()) return state.SkipWithError("python3-pil could not make the picture");
    readRepeatedly(state, file, true);
}
BENCHMARK(CmykJpegFullPagePrint)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void PhotoFullPagePrint(benchmark::State& state) {
    if (photo().isEmpty()) return state.SkipWithError("python3-pil could not make the photo");
    readRepeatedly(state, photo(), true);
}
BENCHMARK(PhotoFullPagePrint)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
