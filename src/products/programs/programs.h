#pragma once

#include "editor/editorlaunch.h"
#include "editor/layouteditor.h"

namespace qf {

class ProgramsExtension;

// The memorial-program editor: the layout editor with the program profile,
// adding the tab-side command of its canvas menu.
class PROGRAMS : public LayoutEditor {
    Q_OBJECT
public:
    PROGRAMS(const ProductProfile& profile, const QString& startKey,
             shell::STANDARDSHELLWINDOW* shell, QWidget* parent = nullptr);

    // The program's tab state and ruler.
    ProgramsExtension* TABS() const;

    // "&Set tab to left side": the tab to the other side, 3 inches wide.
    Q_INVOKABLE void SETTABSLEFT();
};

// The factory main.cpp registers with the program profile.
EditorWindow* makePrograms(const ProductProfile& profile, const QString& startKey,
                           shell::STANDARDSHELLWINDOW& shell);

}  // namespace qf
