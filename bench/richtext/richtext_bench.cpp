// A prayer as the designs store it: read from RTF, written back, and drawn
// into a field of a design at screen resolution and onto a 600 dpi page,
// which every repaint and every printed item does again. Then the growth:
// a pasted verse of 1,000 to 20,000 format changes in one paragraph, and one
// word of up to 100,000 letters without a break, read into the shown
// rich-text control; a text of up to 100,000 short paragraphs and a
// paragraph of up to 2.5 million characters drawn into a small box.
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

#include "runtime/richtext/richedit.h"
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

// One paragraph of `changes` runs, bold and plain in turn.
QString formatChanges(int changes) {
    QString rtf = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 ");
    for (int i = 0; i < changes; ++i)
        rtf += (i % 2 ? QStringLiteral("\\b0 ") : QStringLiteral("\\b ")) +
               QStringLiteral("word%1 ").arg(i);
    return rtf + QStringLiteral("\\par}");
}

// Read into the rich-text control the designs and the prayer book show,
// laid out as it shows it.
void timeShown(benchmark::State& state, const QString& rtf) {
    qf::rt::RichEdit edit;
    edit.resize(300, 600);
    edit.show();
    for (auto _ : state) {
        qf::rt::setDocumentText(*edit.document(), rtf);
        benchmark::DoNotOptimize(edit.document()->documentLayout()->documentSize());
    }
}

// Drawn into a box that holds a few of its lines.
void timeDrawn(benchmark::State& state, const QTextDocument& doc) {
    QImage image(320, 220, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        benchmark::DoNotOptimize(qf::rt::drawRichText(painter, doc, QRectF(10, 10, 300, 200)));
    }
}

// A verse of `changes` format changes, shown.
void showFormatChanges(benchmark::State& state) {
    const int changes = int(state.range(0));
    timeShown(state, formatChanges(changes));
    state.SetComplexityN(changes);
    state.counters["per_change"] = benchmark::Counter(
        double(changes),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
}
BENCHMARK(showFormatChanges)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Arg(16000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// One word of `length` letters without a break, read into the shown
// control, which breaks it where each line ends.
void showUnbrokenWord(benchmark::State& state) {
    const int length = int(state.range(0));
    timeShown(state, QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 ") +
                         QString(length, u'w') + QStringLiteral("\\par}"));
    state.SetComplexityN(length);
}
BENCHMARK(showUnbrokenWord)
    ->Arg(12'500)
    ->Arg(25'000)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oAuto);

// A text of `paragraphs` short paragraphs drawn into a box that holds a few
// of them.
void drawShortParagraphs(benchmark::State& state) {
    const int paragraphs = int(state.range(0));
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("In loving memory\n").repeated(paragraphs));
    timeDrawn(state, doc);
    state.SetComplexityN(paragraphs);
}
BENCHMARK(drawShortParagraphs)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// A paragraph of `length` characters drawn into a box that holds a few of
// its lines.
void drawLongParagraph(benchmark::State& state) {
    const int length = int(state.range(0));
    QTextDocument doc;
    const QString words = QStringLiteral("Remember me with love. ");
    doc.setPlainText(words.repeated(length / words.size() + 1).left(length));
    timeDrawn(state, doc);
    state.SetComplexityN(length);
}
BENCHMARK(drawLongParagraph)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Arg(2'500'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
