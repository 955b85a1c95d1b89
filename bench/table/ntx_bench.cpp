// Indexes over a 100,000-record address table: building an index, random
// seeks, and a full scan in index order.
#include <benchmark/benchmark.h>

#include <QRandomGenerator>
#include <QTemporaryDir>

#include "runtime/fs/startfolder.h"
#include "runtime/table/table.h"

using namespace qf::rt;

namespace {

constexpr int kRecords = 100000;

QString lastName(quint32 i) {
    return QString("Name%1").arg(i * 7919u % kRecords, 6, 10, QChar('0'));
}

// The table, made once per run in a temporary start folder.
class AddressTable {
public:
    AddressTable() {
        setStartFolder(dir_.path());
        QString error;
        Table::create("maildata",
                      {{"TYPE", 'C', 5, 0},
                       {"FIRSTNAME", 'C', 20, 0},
                       {"LASTNAME", 'C', 20, 0},
                       {"COMPANY", 'C', 35, 0},
                       {"CITY", 'C', 20, 0},
                       {"ZIP", 'C', 10, 0}},
                      &error);
        Table t;
        t.open("maildata", {false, false});
        for (quint32 i = 0; i < kRecords; ++i) {
            t.append();
            t.fieldPut("LASTNAME", lastName(i));
            t.fieldPut("FIRSTNAME", QString("First%1").arg(i % 97));
            t.fieldPut("CITY", QString("City%1").arg(i % 500));
        }
        t.close();
    }

private:
    QTemporaryDir dir_;
};

AddressTable& table() {
    static AddressTable t;
    return t;
}

void BM_BuildIndex(benchmark::State& state) {
    table();
    Table t;
    t.open("maildata", {true, false});
    for (auto _ : state) {
        if (!t.createIndex("lname", "LASTNAME+FIRSTNAME")) state.SkipWithError("build failed");
    }
    state.counters["keys"] = kRecords;
}

// The yardstick of a build: reading every record once in record order.
void BM_ReadRecordsOnce(benchmark::State& state) {
    table();
    Table t;
    t.open("maildata", {true, false});
    for (auto _ : state) {
        qint64 bytes = 0;
        for (t.goTop(); !t.eof(); t.skip(1)) bytes += t.rawRecord().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["records"] = kRecords;
}

void BM_RandomSeeks(benchmark::State& state) {
    table();
    Table t;
    t.open("maildata", {true, false});
    t.createIndex("lname", "LASTNAME+FIRSTNAME");
    QList<QString> keys;
    QRandomGenerator rng(1);
    for (int i = 0; i < kRecords; ++i) keys << lastName(rng.bounded(kRecords));
    for (auto _ : state) {
        int found = 0;
        for (const QString& k : keys) found += t.seek(k);
        if (found != kRecords) state.SkipWithError("a seek failed");
    }
    state.counters["seeks"] = kRecords;
}

void BM_OrderedScan(benchmark::State& state) {
    table();
    Table t;
    t.open("maildata", {true, false});
    t.createIndex("lname", "LASTNAME+FIRSTNAME");
    for (auto _ : state) {
        int n = 0;
        for (t.goTop(); !t.eof(); t.skip(1)) ++n;
        if (n != kRecords) state.SkipWithError("the scan missed records");
    }
    state.counters["records"] = kRecords;
}

}  // namespace

BENCHMARK(BM_ReadRecordsOnce)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RandomSeeks)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OrderedScan)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
