#pragma once

#include <QJsonObject>
#include <QString>

namespace qf::test {

// A table as python3-dbfread reads it: "fields" ([name, type, length,
// decimals] each), "records" (objects by field name, memo texts included)
// and "deleted" (how many). Fails the test when the tool does.
QJsonObject readWithDbfread(const QString& dbf);

// The field list of that answer as "NAME C 40 0" lines.
QStringList dbfreadFields(const QJsonObject& table);

}  // namespace qf::test
