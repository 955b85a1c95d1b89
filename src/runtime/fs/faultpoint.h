#pragma once

#include <QString>
#include <functional>

namespace qf::rt {

// The crash harness's hook: with QF_TABLE_KILL_AT=n in the environment the
// process kills itself (SIGKILL) at its n-th fault point: before each write
// of a table, memo or index file, after each step that replaces a file and
// between a record's write and its rename. Without the variable it does
// nothing.
void faultPoint();
// How many fault points this process has reached.
long faultPoints();
// The crash harness's second actor: while set, called at each fault point
// with its number, before the kill aimed there, so that what another user
// does between two steps happens there. An empty hook ends it.
void setFaultPointHook(std::function<void(long point)> hook);

// The test harness's failing file system: while a hook is set, each rename
// it answers true for fails with EIO, as on a network folder that drops out.
// An empty hook ends it.
void setRenameFault(std::function<bool(const QString& from, const QString& to)> fault);
// Likewise each second name (hard link) it answers true for fails with
// EPERM, as on a file system without them (FAT).
void setLinkFault(std::function<bool(const QString& from, const QString& to)> fault);
// Likewise each flush of a folder's names or of a file's bytes it answers
// true for (by the folder's or the file's path: Folder::flush, syncFile)
// fails with EIO, as on a disk that is failing.
void setFlushFault(std::function<bool(const QString& folder)> fault);
bool flushFaulted(const QString& folder);
// Whether the hooks fail the rename or the second name `from` to `to`
// (paths, for the hook).
bool renameFaulted(const QString& from, const QString& to);
bool linkFaulted(const QString& from, const QString& to);
// Likewise each look the link rule takes at the state of a folder or file
// (its path, for the hook) fails with the errno the hook answers, 0 for
// none: a share going bad under the walk.
void setStateFault(std::function<int(const QString& path)> fault);
int stateFaulted(const QString& path);

// The test harness's hook at the named steps where another user or a second
// fault may meet a run: while set, it is called with the step's name and the
// file or folder the step concerns. An empty hook ends it. Among them, those
// of the file layer: "link looked at" (a name found to be a link, before
// where it leads is read; the name as it was asked), "whole file resolved"
// (atomicWrite's name resolved and judged, before its work file; the file it
// leads to), "folder not opened" (a name the folder handle could not open
// as a folder, before it looks at what the name is; the name's path), "work
// file written" (a work file flushed, before it is put in
// place), "lock file made" and "stale lock tested" (LiveLock); of the
// table engine, "table resolved" (a table's name walked and judged, before
// its file is opened; the file it leads to); of the
// picture folder, "picture judged" (a picture's name judged, before its
// file is opened; the picture's path) and "picture rename judged" (the new
// name of a Rename found free, before the rename; the new name's path); of
// the binary file, "write time resolved" (a closed file's name resolved,
// before its write time is set; the file it leads to).
void setStepHook(std::function<void(const QString& step, const QString& path)> hook);
void reachStep(const QString& step, const QString& path);

}  // namespace qf::rt
