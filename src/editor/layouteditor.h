#pragma once

#include "editor/editorcommands.h"

namespace qf {

// The layout editor every product opens: the last layer, which prints the
// sheet and keeps the print adjustments of the format.
class LayoutEditor : public EditorCommands {
    Q_OBJECT
public:
    using EditorCommands::EditorCommands;

    // Prints full sheets of the design: the product's print dialog, the
    // paper, then the sheet printer with the progress window. The window
    // refuses to close until the job has returned.
    Q_INVOKABLE void PRINTIT();
    // Stores the adjustments of APRINTS (28 horizontal, 29 vertical, 30
    // scale) in the format's record; a record that cannot be written is
    // reported. False when nothing was stored.
    Q_INVOKABLE bool UPFORMAT();
    // The print dialog's save: puts the values into APRINTS, then stores them.
    Q_INVOKABLE bool UPFORMAT(int sadj, int hadj, int vadj);
};

}  // namespace qf
