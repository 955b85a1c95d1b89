#include "products/programs/programs.h"

#include "products/programs/programsextension.h"

namespace qf {

PROGRAMS::PROGRAMS(const ProductProfile& profile, const QString& startKey,
                   shell::STANDARDSHELLWINDOW* shell, QWidget* parent)
    : LayoutEditor(profile, startKey, shell, parent) {}

ProgramsExtension* PROGRAMS::TABS() const {
    return qobject_cast<ProgramsExtension*>(EXTENSION());
}

void PROGRAMS::SETTABSLEFT() {
    if (ProgramsExtension* tabs = TABS()) tabs->SETTABSLEFT();
}

EditorWindow* makePrograms(const ProductProfile& profile, const QString& startKey,
                           shell::STANDARDSHELLWINDOW& shell) {
    return new PROGRAMS(profile, startKey, &shell);
}

}  // namespace qf
