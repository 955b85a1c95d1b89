#pragma once

#include <QString>

namespace qf::rt {

// A message box for where the toolkit's windows can never answer: its
// event reader could not start (toolkitthreads.h). The box is drawn and
// answered on the calling thread alone, on its own connection to the X
// display: `text` under the caption `caption`, with an OK button, which a
// click, Return, Enter, Escape or the window's close ends. Returns once
// the clerk ended it (true), or at once, false, where no X display can be
// opened. Needs the application object, for the text's font.
bool showBareBox(const QString& caption, const QString& text);

}  // namespace qf::rt
