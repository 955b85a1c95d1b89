// A prayer as the designs store it: read from RTF, written back, and drawn
// into a field of a design at screen resolution and onto a 600 dpi page,
// which every repaint and every printed item does again.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

#include "runtime/richtext/richlayout.h"
#include "runtime/richtext/rtfreader.h"
#include "runtime/richtext/rtfwriter.h"

namespace {

// The prayer fixture, ten times over: a long prayer of a service folder.
QString prayer() {
    static const QString text = [] {
        const QString root =
            qEnvironmentVariable("QF_SOURCE_DIR", QStringLiteral(QF_SOURCE_DIR_DEFAULT));
        QFile f(root + QStringLiteral("/tests/fixtures/richtext/prayer.rtf"));
        if (!f.open(QIODevice::ReadOnly)) return QString();
        const QString one = QString::fromLatin1(f.readAll()).trimmed();
        const qsizetype body = one.indexOf(QStringLiteral("\\viewkind4"));
        return one.chopped(1) + one.mid(body).chopped(1).repeated(9) + u'}';
    }();
    return text;
}

void readPrayer(benchmark::State& state) {
    const QString rtf = prayer();
    for (auto _ : state) {
        QTextDocument doc;
        qf::rt::setDocumentText(doc, rtf);
        benchmark::DoNotOptimize(doc.characterCount());
    }
}
BENCHMARK(readPrayer);

void writePrayer(benchmark::State& state) {
    QTextDocument doc;
    qf::rt::setDocumentText(doc, prayer());
    for (auto _ : state) benchmark::DoNotOptimize(qf::rt::toRtf(doc));
}
BENCHMARK(writePrayer);

// A 300 x 600 pixel field on the screen, and on a 600 dpi PDF page as the
// printer gets it.
void drawPrayerOnScreen(benchmark::State& state) {
    QTextDocument doc;
    qf::rt::setDocumentText(doc, prayer());
    QImage image(320, 620, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        benchmark::DoNotOptimize(
            qf::rt::drawRichText(painter, doc, QRectF(10, 10, 300, 600), QColor(255, 250, 230)));
    }
}
BENCHMARK(drawPrayerOnScreen)->Unit(benchmark::kMillisecond);

void drawPrayerOnPrinter(benchmark::State& state) {
    QTextDocument doc;
    qf::rt::setDocumentText(doc, prayer());
    for (auto _ : state) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&out);
        pdf.setResolution(600);
        QPainter painter(&pdf);
        painter.scale(600.0 / 96.0, 600.0 / 96.0);
        benchmark::DoNotOptimize(
            qf::rt::drawRichText(painter, doc, QRectF(10, 10, 300, 600), QColor(255, 250, 230)));
        painter.end();
        benchmark::DoNotOptimize(out.size());
    }
}
BENCHMARK(drawPrayerOnPrinter)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
