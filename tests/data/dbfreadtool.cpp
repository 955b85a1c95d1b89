/*
 * Has python3-dbfread read a table as a check independent of the program's own table classes: a
 * script prints the table as JSON, which is parsed here, and its field part can be turned into
 * lines for comparison.
 */
#include "data/dbfreadtool.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace qf::test {

QJsonObject readWithDbfread(const QString& dbf) {
    const QString root =
        qEnvironmentVariable("QF_SOURCE_DIR", QStringLiteral(QF_SOURCE_DIR_DEFAULT));
    QProcess p;
    // The system's Python, which has python3-dbfread.
    p.start(QStringLiteral("/usr/bin/python3"),
            {root + QStringLiteral("/tests/data/tools/dbfdump.py"), dbf});
    // waitForFinished is also false when Python cannot start or takes over 60 seconds. ADD_FAILURE
    // does not stop the test, which goes on with an empty object.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "dbfread could not read " << dbf.toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

QStringList dbfreadFields(const QJsonObject& table) {
    QStringList lines;
    for (const QJsonValue& f : table[QStringLiteral("fields")].toArray()) {
        const QJsonArray a = f.toArray();
        lines.append(QStringLiteral("%1 %2 %3 %4")
                         .arg(a[0].toString(), a[1].toString())
                         .arg(a[2].toInt())
                         .arg(a[3].toInt()));
    }
    return lines;
}

}  // namespace qf::test
