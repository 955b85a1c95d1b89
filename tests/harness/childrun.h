#pragma once
// Rows of a test that must run in a process of their own, started afresh:
// such as a write past a file-size limit, which ends a process by SIGXFSZ
// unless its start says otherwise.

#include <QString>

namespace qf::test {

// Whether the row `row` of the current test runs in this process. A row
// with `inChild` false runs in the test's own process only. A row with
// `inChild` true runs in a child run of the current test: a new process of
// this test program, started from the signal dispositions a new process has
// (SIGXFSZ at its default), that runs the test again with only that row;
// in the test's own process this starts the child, expects it to pass (its
// output shows there when it does not) and answers false.
bool rowRunsHere(const QString& row, bool inChild);

// Lets this process start `more` threads or processes beyond those it has,
// as a per-user process limit does (ulimit -u): the process becomes a user
// of its own (its real user; the rights to pass the limit dropped, the
// right to its files kept), for good, so only in a child run. False when it
// cannot.
bool limitThreads(int more);

}  // namespace qf::test
