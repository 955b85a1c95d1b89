#pragma once

#include <QString>
#include <functional>

namespace qf::test {

// A large input (a file or a folder) that several tests read, made once
// per build tree and kept there (tests/inputs): the first test to ask makes
// it, tests that ask at the same time wait for it under a lock instead of
// making it again, and it is made under a temporary name and renamed into
// place, so that a test stopped while making it leaves no half input
// behind. `make` writes the file, or makes the folder, at the path it is
// given and answers whether it could. `maker` names what writes the bytes
// with every version they depend on (its own, raised when its code changes,
// and its libraries'): an input is kept under its maker and `name`, so that
// a build tree never serves what an older maker wrote.
// Answers the input's path, empty when it could not be made.
QString sharedInput(const QString& name, const QString& maker,
                    const std::function<bool(const QString& path)>& make);

// The same for an input whose `name` says everything its bytes depend on.
QString sharedInput(const QString& name, const std::function<bool(const QString& path)>& make);

// The running test program as a maker: its name and a digest of its bytes,
// for an input that it makes by running the code it tests, so that a
// rebuilt program makes it again. Empty when the program cannot be read.
QString thisProgram();

}  // namespace qf::test
