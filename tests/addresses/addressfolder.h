#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include "harness/startfolderfixture.h"

namespace qf::rt {
class Table;
}

namespace qf::test {

// A start folder with an empty layouts table (so the data folder is the
// start folder) and an address table written by Perl's XBase module from
// kAddresses.
class AddressFolder : public StartFolderTest {
protected:
    void SetUp() override;

    // The fixture's records in file order: the twelve columns, LIST as T or F.
    static const QList<QStringList>& addresses();
    static int columnOf(const QString& field);  // 0-based column of the fixture rows

    // Writes maildata.dbf, or another table of its columns, through XBase
    // from `rows`.
    void writeAddresses(const QList<QStringList>& rows,
                        const QString& file = QStringLiteral("maildata.dbf"));
    // Record numbers of `rows` ordered by the raw value of `field` padded to
    // its width (ties in record order), as a key-ordered index lists them.
    static QList<quint32> sortedBy(const QList<QStringList>& rows, const QString& field);

    // maildata.dbf as python3-dbfread reads it.
    QJsonObject readBack() const;
    // The record numbers of an index file in key order, as Perl's XBase
    // index reader walks it.
    QList<quint32> xbaseIndexOrder(const QString& ntx) const;
    // Gives maildata.dbf's count one record more than the file holds, as a
    // damaged disk would: its records cannot be read to their end.
    void cutShort(quint32 records) const;
    // Locks record `recno` through `other`, a second shared opening of the
    // table, as another workstation would.
    bool holdElsewhere(rt::Table& other, quint32 recno) const;
    // Another workstation appends `added` (the twelve columns but LIST) to
    // maildata.dbf and changes record `recno`'s last name to `lastName`.
    void addAndRenameElsewhere(const QStringList& added, quint32 recno,
                               const QString& lastName) const;

    static QString sourceDir();
};

}  // namespace qf::test
