#pragma once

#include "editor/layouteditor.h"
#include "products/postcards/mergefields.h"

namespace qf {

// The post-card editor: the shared layout editor with address blocks, merge
// fields and their rendering.
class POSTCARDS : public LayoutEditor {
    Q_OBJECT
public:
    using LayoutEditor::LayoutEditor;
    using LayoutEditor::METAGET;

    // "Add &address field": a 300 x 100 white rich text holding the address
    // in merge fields, at the add point (the canvas menu's place when there
    // is none). The design is marked changed even when no slot was free.
    Q_INVOKABLE void ADDRADDRESSFIELD();
    // "Insert &merge field": the field chosen in SELECTINS replaces the
    // selection (or goes in at the caret) of the rich text being edited;
    // nothing for any other object. It cannot be undone.
    Q_INVOKABLE void MERGEINSERT();
    // Whether a rich text of the design holds a merge field now.
    Q_INVOKABLE bool __ISMERGE() const;

    // The design picture of one card with `record`'s values in its merge
    // fields; an empty record draws the card as designed.
    rt::DesignPicture METAGET(const MergeRecord& record) const;
};

}  // namespace qf
