#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "runtime/table/table.h"

namespace qf::rt {

// Tables opened in work areas under an alias, as the maintenance steps use
// them: open in a new area, select an area by its alias, close all areas.
class WorkAreas {
public:
    WorkAreas() = default;
    WorkAreas(const WorkAreas&) = delete;
    WorkAreas& operator=(const WorkAreas&) = delete;
    ~WorkAreas() { closeAll(); }

    // Opens `name` in a new work area and selects it. The alias defaults to
    // the file's base name; an alias in use is refused. On failure answers
    // nullptr with lastError() and refused() as Table gives them.
    Table* open(const QString& name, Table::Mode mode, const QString& alias = QString());
    // The table of `alias` (any letter case), which becomes the current
    // area; nullptr when no area has it.
    Table* select(const QString& alias);
    Table* current() const { return current_; }
    // Closes every area; false when a table could not write its last changes.
    bool closeAll();

    const QString& lastError() const { return error_; }
    bool refused() const { return refused_; }

private:
    std::vector<std::unique_ptr<Table>> areas_;
    Table* current_ = nullptr;
    QString error_;
    bool refused_ = false;
};

}  // namespace qf::rt
