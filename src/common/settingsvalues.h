#pragma once

#include <QString>

namespace qf {

// The process-wide values of the settings record, loaded once at start-up by
// the shell and changed later only by the preferences dialog and the merge
// selection. Until the load they hold what the program uses without a
// settings table, except that the network folder is empty either way.
inline QString GNETPATH;                // network folder, trimmed; empty: the start folder
inline bool GLPMFEDGE = true;           // manual feed edge justified
inline bool GLRITEDGE = true;           // landscape: right edge exits first
inline bool GLPSETSIZ = false;          // printing sets the paper size
inline bool GLYPMODE2 = false;          // "Use Yahrzeit mode 2": kept, changes nothing
inline QString GCPCSORT1 = "LASTNAME";  // merge sort column
inline QString GCPCLIM1;                // merge limits: code, last name, ZIP code
inline QString GCPCLIM2;
inline QString GCPCLIM3;

}  // namespace qf
