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
// Why the settings table could not be read at the start, with what frees
// it; empty where it was read or there is none. The data files' folder is
// then not known: a table missing where the defaults look is told so.
inline QString GSETTINGSUNREAD;

// `what` (a table's or file's words) cannot be found where the defaults
// look because the settings naming its folder could not be read: the
// settings' refusal told in its place; else empty.
inline QString settingsUnreadFor(const QString& what) {
    if (GSETTINGSUNREAD.isEmpty()) return {};
    return QStringLiteral(
               "%1: the settings table could not be read, so the folder of the data "
               "files is not known.\n%2")
        .arg(what, GSETTINGSUNREAD);
}

}  // namespace qf
