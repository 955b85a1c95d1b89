#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "runtime/table/dbfformat.h"

namespace qf::test {

using Row = QMap<QString, QVariant>;

// Creates the table `file` (and its memo file when a field is M) with
// `rows`; a row whose "_DELETED" is true is stored as deleted.
void writeTable(const QString& file, const QList<rt::FieldDef>& structure, const QList<Row>& rows);

// The bytes of a file; empty when it does not exist.
QByteArray fileBytes(const QString& file);

// What the release upgrade left in `folder` besides the data files and the
// record of its pass: shipped files, work files and work folders.
QStringList leftBehind(const QString& folder);

}  // namespace qf::test
