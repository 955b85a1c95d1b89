#pragma once

#include <QString>

class QWidget;

namespace qf::shell {

// Opens a file of the start folder (named without a folder, letter case
// ignored) in the program the desktop has for it. A missing file, or no
// program for it, is said in a message box owned by `parent`.
void openLocalFile(QWidget* parent, const QString& name);

// Opens an http or https address in the web browser. Any other kind of
// address (a local program, a file) is refused with a message: the
// addresses come from a settings file.
void openWebPage(QWidget* parent, const QString& address);

}  // namespace qf::shell
