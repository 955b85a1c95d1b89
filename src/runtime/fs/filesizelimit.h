#pragma once

namespace qf::rt {

// A write past the limit on a file's size (ulimit -f) ends the process by
// SIGXFSZ, unless the process ignores that signal: then the write fails with
// EFBIG and is told as such (FailCause::TooLarge), never as a full disk. The
// first call of the program, so that it holds for every thread and every
// write.
void failWritesPastTheFileSizeLimit();

}  // namespace qf::rt
