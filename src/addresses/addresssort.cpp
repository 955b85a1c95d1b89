#include "addresses/addresssort.h"

#include "data/tableproblem.h"
#include "runtime/table/table.h"

namespace qf::addresses {

namespace {

constexpr SortChoice kChoices[7] = {
    {"<none>", "", ""},
    {"CITY", "CITY", "cities.ntx"},
    {"CODE", "TYPE", "codes.ntx"},
    {"COMPANY", "COMPANY", "orgs.ntx"},
    {"LASTNAME", "LASTNAME", "lnames.ntx"},
    {"STATE", "STATE", "states.ntx"},
    {"ZIP", "ZIP", "zips.ntx"},
};

}  // namespace

QString trimmedRight(QString text) {
    while (text.endsWith(u' ')) text.chop(1);
    return text;
}

const SortChoice* sortChoice(int entry) {
    return entry >= 1 && entry <= 7 ? &kChoices[entry - 1] : nullptr;
}

int sortEntryOf(const QString& text) {
    for (int i = 0; i < 7; ++i)
        if (text == QLatin1String(kChoices[i].text)) return i + 1;
    return 0;
}

bool applySort(rt::Table& table, int entry, QString* why) {
    const SortChoice* choice = sortChoice(entry);
    if (!choice) return false;
    if (entry == 1) return table.clearIndex();
    // Always built from scratch: a file left by an earlier run may be stale.
    if (table.createOrder(QString::fromLatin1(choice->file), QString::fromLatin1(choice->key)))
        return true;
    if (why) *why = data::tableFailure(table);
    // Record order needs no keys: what is shown is then certain.
    table.clearIndex();
    table.goTop();
    return false;
}

QString sortRefused(const QString& by, const QString& why, bool printed) {
    return QStringLiteral(
               "The addresses could not be sorted by %1.\n%2\n%3 in the order they "
               "were added.")
        .arg(by, why,
             printed ? QStringLiteral("They are printed")
                     : QStringLiteral("The list shows them, sorted by \"<none>\","));
}

}  // namespace qf::addresses
