#pragma once

#include <QString>
#include <QStringList>

#include "harness/startfolderfixture.h"

namespace qf::rt {
class Table;
}

namespace qf::test {

// A start folder with an empty layouts table (so the data folder is the
// start folder) and a prayers table with its name index.
class PrayerFolder : public StartFolderTest {
protected:
    void SetUp() override;

    // Adds prayers whose text is an RTF paragraph "Text of <name>".
    void addPrayers(const QStringList& names);
    // A prayers table of these prayers alone, made anew.
    void startOver(const QStringList& names);
    // Takes away the record `recno` and packs the table, as a restore of
    // another workstation putting another set in place does: every later
    // prayer gets another number.
    void dropAndPack(quint32 recno);
    // Builds the name index again after records were added behind its back.
    void reindex();
    // Names in name order, and one prayer's stored text.
    QStringList names();
    QString storedText(const QString& name);
    static QString rtfOf(const QString& words);
    // Points the text of every prayer past the end of prayers.dbt, as an
    // older memo file copied back over the table's own leaves them.
    void pointTextsPastTheMemoFile();
    // Gives PRTEXT another type letter than the memo's in the table's header.
    void unmarkTheTextColumn();
    // The bytes of prayers.dbf, prayers.dbt and prname.ntx.
    QByteArray prayerFiles() const;
    // Locks the prayer `name` through `other`, a second shared opening of the
    // table, as another workstation holding it would.
    bool holdElsewhere(rt::Table& other, const QString& name) const;
    // Stores the text `text` as the prayer `name`'s through such an opening,
    // as another workstation saving it would.
    void saveElsewhere(const QString& name, const QString& text) const;
};

}  // namespace qf::test
