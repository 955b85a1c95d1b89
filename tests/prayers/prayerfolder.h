#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "harness/startfolderfixture.h"

class QListWidget;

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
    // Another workstation's change, through a second opening of the table
    // with its name index, as that workstation's library window would; with
    // stand() on a prayer, its lock held, and addTo() a prayer of that name.
    void elsewhere(const std::function<void(rt::Table&)>& change) const;
    static void stand(rt::Table& t, const QString& name);
    static void addTo(rt::Table& t, const QString& name);
    // A mouse click on the item of `list` starting with `name`, as the clerk
    // makes it, and then what it set going.
    static void click(QListWidget* list, const QString& name);
    // The names `list` highlights.
    static QStringList highlighted(const QListWidget* list);
};

}  // namespace qf::test
