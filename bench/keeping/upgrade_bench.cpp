// A start that brings a release in beside kept copies of a layouts table of
// 2,000 designs (about 9 MB with its memo file): 1, 5 and 10 copies, each
// holding one design found nowhere else, so every copy stays and each is
// judged. Beside it, one read of such a copy, record by record with its
// memo texts: each added copy should cost about that much.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "data/tables.h"
#include "runtime/fs/startfolder.h"
#include "runtime/gui/messagebox.h"
#include "runtime/table/table.h"
#include "shell/upgradequestion.h"

namespace {

using namespace qf;

constexpr int kDesigns = 2000;

void fail(const QString& why) {
    std::fprintf(stderr, "bench_upgrade: %s\n", qPrintable(why));
    std::exit(1);
}

// A layouts table at `file` of `count` designs named after `prefix`, each
// with ten lines of text and a memo text of about a kilobyte.
void writeLayouts(const QString& file, const QString& prefix, int count) {
    QString why;
    if (!rt::Table::create(file, data::toStructure(data::LAYOUTS::columns()), &why)) fail(why);
    rt::Table t;
    if (!t.open(file, {false, false})) fail(t.lastError());
    const QString text = QStringLiteral("In loving memory. ").repeated(56);
    for (int n = 1; n <= count; ++n) {
        if (!t.append()) fail(t.lastError());
        t.fieldPut(QStringLiteral("LODE"), QStringLiteral("%1 %2").arg(prefix).arg(n));
        t.fieldPut(QStringLiteral("FOID"), QStringLiteral("PC01"));
        for (int f = 1; f <= 10; ++f)
            t.fieldPut(QStringLiteral("OB%1").arg(f),
                       QStringLiteral("line %1 of %2").arg(f).arg(n));
        t.fieldPut(QStringLiteral("OT1"), text + QString::number(n));
        if (!t.commit()) fail(t.lastError());
    }
    if (!t.close()) fail(t.lastError());
}

void copyFile(const QString& from, const QString& to) {
    QFile::remove(to);
    if (!QFile::copy(from, to)) fail(QStringLiteral("cannot copy %1 to %2").arg(from, to));
}

// The tables every run starts from, made once: the clerk's layouts, the
// release's, and a kept copy holding one more design than the clerk's.
struct Prepared {
    QTemporaryDir dir;
    Prepared() {
        writeLayouts(dir.filePath("layout.dbf"), QStringLiteral("Design"), kDesigns);
        writeLayouts(dir.filePath("_layout.dbf"), QStringLiteral("Shipped"), 20);
        writeLayouts(dir.filePath("copy.dbf"), QStringLiteral("Design"), kDesigns + 1);
    }
    // A start folder at `folder` with `copies` kept copies beside the tables.
    void startFolder(const QString& folder, int copies) const {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (const char* f : {"layout.dbf", "layout.dbt", "_layout.dbf", "_layout.dbt"})
            copyFile(dir.filePath(f), folder + '/' + f);
        for (int n = 1; n <= copies; ++n) {
            const QString name =
                n == 1 ? QStringLiteral("layout") : QStringLiteral("layout%1").arg(n);
            copyFile(dir.filePath("copy.dbf"), folder + '/' + name + ".olf");
            copyFile(dir.filePath("copy.dbt"), folder + '/' + name + ".olt");
        }
    }
};

const Prepared& prepared() {
    static const Prepared p;
    return p;
}

// Answers the upgrade question "Yes" as soon as it shows.
void answerYes() {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return;
        if (auto* yes = w->findChild<QPushButton*>(QStringLiteral("PUSHBUTTON1"))) {
            yes->click();
            timer->deleteLater();
        }
    });
    timer->start(5);
}

void BM_StartWithKeptCopies(benchmark::State& state) {
    const QString folder = prepared().dir.filePath(QStringLiteral("start"));
    for (auto _ : state) {
        state.PauseTiming();
        prepared().startFolder(folder, int(state.range(0)));
        if (!rt::setStartFolder(folder)) fail(QStringLiteral("cannot use %1").arg(folder));
        rt::MessageScript messages;  // the end message, answered with its default
        answerYes();
        state.ResumeTiming();
        if (!shell::RELEASEUPGRADE(nullptr)) fail(QStringLiteral("the question was closed"));
        state.PauseTiming();
        if (messages.shown().isEmpty()) fail(QStringLiteral("the kept copies were not named"));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartWithKeptCopies)->Arg(1)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_ReadOneCopy(benchmark::State& state) {
    const QString table = prepared().dir.filePath(QStringLiteral("copy.dbf"));
    for (auto _ : state) {
        rt::Table t;
        if (!t.open(table, {true, true}) || !t.verify()) fail(t.lastError());
        qsizetype bytes = 0;
        for (quint32 n = 1; n <= t.recCount(); ++n) {
            t.goTo(n);
            for (int f = 1; f <= t.fieldCount(); ++f) bytes += t.fieldGet(f).toString().size();
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_ReadOneCopy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    rt::Table::setDeletedHidden(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
