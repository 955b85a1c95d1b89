#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace qf::rt {
class Table;
}

namespace qf::addresses {

// The three limits of a merge selection: code (TYPE), last name and ZIP.
// Kept without trailing blanks; empty means no limit.
struct MergeLimits {
    QString code;
    QString lastName;
    QString zip;
};

// Does the current record pass every limit? A limit passes when it is empty
// or when the field, trailing blanks removed, begins with it exactly, case
// included.
bool LISTIT(const MergeLimits& limits, rt::Table& table);

// Is the current record a complete address: a last name or a company, an
// address line, and city, state and ZIP? Blanks alone count as empty.
bool _VALIDADDRESS(rt::Table& table);
// What the current record's address lacks ("no address line, no ZIP code");
// empty for a complete address.
QString addressGap(rt::Table& table);
// The same of an address not stored yet: `field` gives the text of each
// column by its name.
QString addressGap(const std::function<QString(const char* column)>& field);
// The current record's addressee as a person reads it: first and last name,
// else the company, else its record number.
QString addresseeName(rt::Table& table);

// The addressees chosen for one merge print, kept by record number in the
// dialog that chose them, so that two workstations never share one
// selection. The address table only shows them: while a selection is
// applied, its filter lets through the chosen records alone. Each record's
// LIST is kept in step under a short lock of that record (a record another
// workstation holds keeps its stored value).
class MergeSelection {
public:
    MergeSelection();

    // Chooses every record that passes `limits`, their letters composed as
    // the table stores them, and filters `table` on the choice; the table
    // ends on its first listed record.
    void apply(rt::Table& table, const MergeLimits& limits);
    // Chooses no record at all.
    void clear(rt::Table& table);
    // Leaves record `recno` out until the limits are applied again.
    void remove(rt::Table& table, quint32 recno);
    bool contains(quint32 recno) const { return chosen_->contains(recno); }

    // Writes `file` anew with every column of `table`: the listed records
    // that hold a complete address, in the table's current order, each with
    // LIST true. Answers the number of records the written file holds, or -1
    // with `error` set when it could not be written, opened or counted.
    // `leftOut`, when given, receives the listed addressees whose address is
    // incomplete, in the same order, each as "name: what it lacks".
    int copyTo(rt::Table& table, const QString& file, QString* error,
               QStringList* leftOut = nullptr);

private:
    void listOnly(rt::Table& table);
    static void writeList(rt::Table& table, bool list);

    std::shared_ptr<QSet<quint32>> chosen_;
};

}  // namespace qf::addresses
