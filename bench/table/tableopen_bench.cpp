// Opening and closing a table as the windows do it many times a session (the
// chooser, the prayer picker, each save): the layouts-shaped table with its
// memo file, by its name in the start folder, shared and exclusive, and with
// the table and memo file reached through links to a shared folder, as a
// workstation pointed at the group's tables has them.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include "runtime/fs/startfolder.h"
#include "runtime/table/table.h"

using namespace qf::rt;

namespace {

// layout.dbf with 200 designs in the start folder, and the same table in
// share/ reached from linked.dbf and linked.dbt (a table of no particular
// name there too: a name held as another kind is never written through).
class Folder {
public:
    Folder() {
        setStartFolder(dir_.path());
        QList<FieldDef> fields = {{"LODE", 'C', 40, 0}, {"FOID", 'C', 4, 0}};
        for (int i = 1; i <= 42; ++i) fields.append({QStringLiteral("OB%1").arg(i), 'C', 80, 0});
        for (int i = 1; i <= 42; ++i) fields.append({QStringLiteral("OT%1").arg(i), 'M', 10, 0});
        const QString share = dir_.filePath("share");
        ::mkdir(QFile::encodeName(share).constData(), 0775);
        for (const QString& table : {dir_.filePath("layout"), share + "/linked"}) {
            QString error;
            if (!Table::create(table, fields, &error)) qFatal("%s", qPrintable(error));
            Table t;
            t.open(table, {false, false});
            for (int i = 0; i < 200; ++i) {
                t.append();
                t.fieldPut("LODE", QStringLiteral("Design %1").arg(i));
                t.fieldPut("OT1", QStringLiteral("{\\rtf1 text %1}").arg(i));
            }
            t.close();
        }
        for (const char* ext : {".dbf", ".dbt"}) {
            const QByteArray target = QFile::encodeName(share + "/linked" + ext);
            const QByteArray link = QFile::encodeName(dir_.filePath("linked") + ext);
            if (::symlink(target.constData(), link.constData()) != 0) qFatal("no link");
        }
    }

private:
    QTemporaryDir dir_;
};

void folder() {
    static Folder f;
}

// Argument 0: the name opened (0 "layout", 1 "LAYOUT.DBF", 2 "linked");
// argument 1: 1 for exclusive use.
void BM_OpenClose(benchmark::State& state) {
    folder();
    static const char* const names[] = {"layout", "LAYOUT.DBF", "linked"};
    const QString name = QString::fromLatin1(names[state.range(0)]);
    const Table::Mode mode{state.range(1) == 0, false};
    for (auto _ : state) {
        Table t;
        if (!t.open(name, mode)) state.SkipWithError(qPrintable(t.lastError()));
        benchmark::DoNotOptimize(t.recNo());
        t.close();
    }
    state.SetLabel(
        QStringLiteral("%1, %2")
            .arg(name, mode.shared ? QStringLiteral("shared") : QStringLiteral("exclusive"))
            .toStdString());
}
BENCHMARK(BM_OpenClose)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
