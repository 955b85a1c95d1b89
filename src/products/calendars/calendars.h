#pragma once

#include "editor/layouteditor.h"

namespace qf {

// The calendar editor: the shared layout editor with calendar objects as a
// further object kind.
class CALENDARS : public LayoutEditor {
    Q_OBJECT

public:
    CALENDARS(const ProductProfile& profile, const QString& startKey,
              shell::STANDARDSHELLWINDOW* shell);

    const ObjectKinds& KINDS() const override;

private:
    ObjectKinds kinds_;
};

}  // namespace qf
