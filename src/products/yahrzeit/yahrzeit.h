#pragma once

#include "editor/layouteditor.h"

namespace qf {

// The yahrzeit-calendar editor: the shared layout editor whose text fields
// may run horizontally and be dedicated to the Hebrew date of death or to
// the anniversary dates, which the Hebrew-dates command fills in.
class YAHRZEIT : public LayoutEditor {
    Q_OBJECT
public:
    YAHRZEIT(const QString& startKey, shell::STANDARDSHELLWINDOW* shell, QWidget* parent = nullptr);

    const ObjectKinds& KINDS() const override;

    // A text field at the add point: the shared field for code "0" (or
    // none), else a Courier New field dedicated to `code` with its
    // placeholder text.
    using EditorContent::ADDDESCFIELD;
    Q_INVOKABLE void ADDDESCFIELD(const QString& letters, bool flag, const QString& code);
    // Horizontal fields dedicated to the Hebrew date of death, the 20
    // anniversaries, the first 10 and the second 10; a field of none.
    Q_INVOKABLE void ADDDESCHDD();
    Q_INVOKABLE void ADDDESCA20();
    Q_INVOKABLE void ADDDESCA01();
    Q_INVOKABLE void ADDDESCA10();
    Q_INVOKABLE void ADDDESC();

    // The selected text's dedication: set to the code with its placeholder
    // text, or, when it has that code already, cleared with its text kept.
    Q_INVOKABLE void SETHDD();
    Q_INVOKABLE void SETAD20();
    Q_INVOKABLE void SETAD01();
    Q_INVOKABLE void SETAD10();

    // The calculation dialog; its returned dates go into every dedicated
    // field of the design.
    Q_INVOKABLE void HEBREWDATES();

private:
    void dedicate(QChar code);
};

// Registers the yahrzeit editor with the shell (OPENYAHR and the recent
// designs of its formats).
void registerYahrzeitEditor();

}  // namespace qf
