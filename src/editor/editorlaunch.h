#pragma once

#include <QString>
#include <functional>

namespace qf::shell {
class STANDARDSHELLWINDOW;
}

namespace qf {

class EditorWindow;
struct ProductProfile;

// Makes a product's editor window (not yet set up) for a start key.
using EditorFactory = std::function<EditorWindow*(const ProductProfile&, const QString& startKey,
                                                  shell::STANDARDSHELLWINDOW&)>;

// Registers a product with the shell: its open command (the profile's
// shellOpenMethod) and its editor for the recent-design commands
// OPENITEM1..5, and SETRECENT for the shell's menu rebuild. Without a
// factory the shared layout editor is made. The profile must live as long
// as the program.
void registerProductEditor(const ProductProfile& profile, EditorFactory factory = {});

// The product command: makes the editor with `startKey` (the profile's
// default key when empty) and runs its set-up, which shows the chooser unless
// the key names a recent design. An editor that ended itself is not shown;
// otherwise it is shown and tracked in ACHILDWINDOWS, and the recent items
// are greyed. Answers the editor, or null when it ended itself.
EditorWindow* openProductEditor(shell::STANDARDSHELLWINDOW& shell, const ProductProfile& profile,
                                const QString& startKey = QString());

// Recent command n (1..5): the design of entry n of GALAST5 in its
// product's editor, without the chooser. Nothing for an empty entry or a
// format of no registered product.
EditorWindow* OPENITEM(shell::STANDARDSHELLWINDOW& shell, int n);

// Greys every recent item whose product has an editor open, and every item
// of a design open in an editor of any product (choosing it would open the
// design again, view-only, as its record is locked); enables the rest.
void SETRECENT(shell::STANDARDSHELLWINDOW& shell);
// Whether an editor of the product of `prefix` (its first two characters) is
// tracked; never for a product whose profile does not grey recent items
// (procession tags, yahrzeit calendars).
bool ISCHILDOPEN(const shell::STANDARDSHELLWINDOW& shell, const QString& prefix);
// Whether a tracked window is an editor of class `editorClass`.
bool CHILDFOUND(const shell::STANDARDSHELLWINDOW& shell, const QString& editorClass);

// The registered product of a format code's prefix, or null.
const ProductProfile* productOfFormat(const QString& format);

}  // namespace qf
