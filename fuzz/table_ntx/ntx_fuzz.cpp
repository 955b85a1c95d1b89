// Feeds arbitrary bytes to the index reader as an index file: opening,
// walking both ways and seeking must fail cleanly or succeed, never crash.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "runtime/table/ntxindex.h"

using namespace qf::rt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    static const QString file = dir.filePath("fuzz.ntx");
    static const QList<FieldLayout> fields{{"NAME", 'C', 1, 10}, {"CITY", 'C', 11, 20}};
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    auto index = NtxIndex::open(file, fields, true);
    if (!index) return 0;
    // Bounded walks: a damaged file must end them, not loop them.
    int steps = 0;
    for (auto e = index->first(); e.valid() && steps < 100000; e = index->next(e)) ++steps;
    steps = 0;
    for (auto e = index->last(); e.valid() && steps < 100000; e = index->previous(e)) ++steps;
    for (const char* key : {"", "A", "N5", "ZZZZZZZZZZZZ"}) index->seek(key);
    return 0;
}
