/*
 * Keeps a list of open tables, each found by its alias in any letter case, and one current table
 * that a successful open or select moves.
 */
#include "runtime/table/workareas.h"

#include "runtime/table/tablefiles.h"

namespace qf::rt {

Table* WorkAreas::open(const QString& name, Table::Mode mode, const QString& alias) {
    error_.clear();
    refused_ = false;
    const QString wanted = alias.isEmpty() ? baseNameOf(name) : alias;
    for (const auto& t : areas_) {
        if (t->alias().compare(wanted, Qt::CaseInsensitive) == 0) {
            error_ = QStringLiteral("The alias %1 is already in use.").arg(wanted.toUpper());
            return nullptr;
        }
    }
    // Joins the list only once opened, so a failure leaves the areas and the current one as they
    // were.
    auto table = std::make_unique<Table>();
    if (!table->open(name, mode, wanted)) {
        error_ = table->lastError();
        refused_ = table->refused();
        return nullptr;
    }
    current_ = table.get();
    areas_.push_back(std::move(table));
    return current_;
}

Table* WorkAreas::select(const QString& alias) {
    for (const auto& t : areas_) {
        if (t->alias().compare(alias, Qt::CaseInsensitive) == 0) {
            current_ = t.get();
            return current_;
        }
    }
    return nullptr;
}

bool WorkAreas::closeAll() {
    bool ok = true;
    error_.clear();
    // A failed close does not stop the rest; the last failure's message remains.
    for (const auto& t : areas_) {
        if (!t->close()) {
            ok = false;
            error_ = t->lastError();
        }
    }
    // Destroys the tables: pointers from open() and select() end here.
    areas_.clear();
    current_ = nullptr;
    return ok;
}

}  // namespace qf::rt
