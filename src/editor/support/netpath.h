#pragma once

#include <QString>

namespace qf {

// The folder of the shared layouts, prayers and address tables: the network
// folder (GNETPATH, in '/' form with a trailing '/') when it holds a file
// "layout.dbf", else an empty string, meaning the start folder. In that case
// it says so in a warning box, also when no network folder is set, so every
// table object built while the folder is out of reach warns again.
QString _GETNETPATH();

// The same rule without a message: the network folder when it holds
// "layout.dbf", else an empty string (the start folder).
QString sharedTablesFolder();

// GNETPATH as a folder prefix: backslashes turned into '/', a trailing '/'
// added; empty when no network folder is set.
QString networkFolder();

}  // namespace qf
