// Feeds a table file and its memo file to the engine: header, records and
// memo texts are read, then a memo and a number are written back. Input: a
// 4-byte little-endian length of the .dbf part, the .dbf bytes, then the .dbt.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstddef>
#include <cstdint>

#include "runtime/table/table.h"

namespace {

void writeFile(const QString& path, const char* data, qsizetype size) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(data, size);
}

void readEverything(qf::rt::Table& t) {
    int steps = 0;
    for (t.goTop(); !t.eof() && steps < 200; t.skip(), ++steps)
        for (int i = 1; i <= t.fieldCount(); ++i) t.fieldGet(i);
    t.goBottom();
    t.skip(-3);
    t.goTo(2);
    t.recCount();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    if (size < 4 || !dir.isValid()) return 0;
    const size_t dbfSize = qMin<size_t>(qFromLittleEndian<quint32>(data), size - 4);
    const QString dbf = dir.filePath("t.dbf");
    const QString dbt = dir.filePath("t.dbt");
    writeFile(dbf, reinterpret_cast<const char*>(data + 4), qsizetype(dbfSize));
    writeFile(dbt, reinterpret_cast<const char*>(data + 4 + dbfSize),
              qsizetype(size - 4 - dbfSize));

    qf::rt::Table t;
    if (!t.open(dbf, {true, true})) return 0;
    readEverything(t);
    t.close();

    if (!t.open(dbf, {false, false})) return 0;
    t.goTop();
    for (int i = 1; i <= t.fieldCount(); ++i) {
        const char type = t.layout()[i - 1].type;
        if (type == 'M') t.fieldPut(i, QStringLiteral("fuzz memo text"));
        if (type == 'N') t.fieldPut(i, 7);
    }
    t.commit();
    readEverything(t);
    return 0;
}
