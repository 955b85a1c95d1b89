#pragma once

#include <QString>

#include "shell/shellfixture.h"

namespace qf::test {

// A shell start folder with a layouts table to which designs are saved.
class RecentTest : public ShellTest {
protected:
    void SetUp() override;
    // Appends a design; `deleted` marks it deleted.
    void saveDesign(const QString& foid, const QString& lode, const QString& date,
                    const QString& time, bool deleted = false);
};

}  // namespace qf::test
