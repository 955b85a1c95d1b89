#pragma once

#include <QString>

namespace qf::rt {

// Threads the toolkit starts of its own and then waits for, for ever where
// one could not start (a per-user process limit, ulimit -u): the window
// system's event reader, which the X platform starts with the application
// object and without which no window is ever drawn or answers, and the
// session bus's thread, which the desktop's accessibility bridge starts
// with the first window. The session bus is given only where its thread can
// start (the program's answer to Qt's QDBusConnection::sessionBus, as for
// the painting threads' in paintingthreads.cpp): elsewhere the program runs
// without it, and without the accessibility bridge.

// How many such threads the toolkit may start once the start has begun:
// the event reader and the session bus's.
constexpr int kToolkitThreads = 2;

// Whether the window system's event reader runs, on a platform that has
// one; waits a moment for it to start. Called once the application object
// is made.
bool windowSystemReaderRuns();

// What the program says on its error output as it ends where the event
// reader could not start.
QString tooFewProcessesAllowed();

}  // namespace qf::rt
