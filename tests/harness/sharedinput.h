#pragma once

#include <QString>
#include <functional>

namespace qf::test {

// A large input that several tests read, made once per build tree and kept
// there (tests/inputs): the first test to ask makes it, tests that ask at
// the same time wait for it under a lock instead of making it again, and it
// is made under a temporary name and renamed into place, so that a test
// stopped while making it leaves no half file behind. `name` is the file's
// name and says everything its bytes depend on (give it a new name when what
// `make` writes changes); `make` writes the file at the path it is given and
// answers whether it could. Answers the input's path, empty when it could
// not be made.
QString sharedInput(const QString& name, const std::function<bool(const QString& path)>& make);

}  // namespace qf::test
