#pragma once

#include "editor/layouteditor.h"

namespace qf {

// The yahrzeit-calendar editor: the shared layout editor whose text fields
// may run horizontally and be dedicated to the Hebrew date of death or to
// the anniversary dates.
class YAHRZEIT : public LayoutEditor {
    Q_OBJECT
public:
    YAHRZEIT(const QString& startKey, shell::STANDARDSHELLWINDOW* shell, QWidget* parent = nullptr);

    const ObjectKinds& KINDS() const override;
};

// Registers the yahrzeit editor with the shell (OPENYAHR and the recent
// designs of its formats).
void registerYahrzeitEditor();

}  // namespace qf
