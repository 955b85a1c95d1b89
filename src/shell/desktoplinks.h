#pragma once

#include <QString>

class QWidget;

namespace qf::shell {

// Opens a file of the start folder (named without a folder, letter case
// ignored) in the program the desktop has for it (xdg-open). A missing file,
// no program for it, or a program that fails on it, is said in a message box
// owned by `parent`; the program's failure is said when it has ended.
void openLocalFile(QWidget* parent, const QString& name);

// Opens the help file `name` of the start folder as openLocalFile does, at
// its page `page` when the desktop's viewer for help files is xchm, the one
// that can be told a page; any other viewer shows the file from its start.
void openHelpFile(QWidget* parent, const QString& name, const QString& page);

// Opens an http or https address in the web browser. Any other kind of
// address (a local program, a file) is refused with a message: the
// addresses come from a settings file.
void openWebPage(QWidget* parent, const QString& address);

}  // namespace qf::shell
