#pragma once

#include <QString>

namespace qf {

// What _GETNETPATH answers: the folder of the shared layouts, prayers and
// address tables, and the warning its caller shows when that folder is out
// of reach.
struct NetPath {
    QString folder;   // '/' form with a trailing '/'; empty: the start folder
    QString warning;  // empty while the network folder is reached
};

// The caption and text of that warning; the caller shows them in a warning
// box with an OK button.
inline constexpr const char* kNetPathWarningCaption = "Invalid network path";
inline constexpr const char* kNetPathWarningText =
    "No data files could be found, local data files will be used.";

// The network folder (GNETPATH) when it holds a file "layout.dbf"; else the
// start folder, with the warning unless no network folder is set and the
// start folder holds "layout.dbf". Every table object built while the folder
// is out of reach warns again.
NetPath _GETNETPATH();

// The same rule without a warning: the network folder when it holds
// "layout.dbf", else an empty string (the start folder).
QString sharedTablesFolder();

// The folder a table prefix (empty: the start folder, else as
// sharedTablesFolder answers it) names, absolute and '/'-terminated.
QString tablesFolderPath(const QString& prefix);

// GNETPATH as a folder prefix: backslashes turned into '/', a trailing '/'
// added; empty when no network folder is set. The folder is held for the run
// from the first time it is named here (rt::holdFolder) until another is
// set: every later step reaches its files through that handle.
QString networkFolder();

}  // namespace qf
