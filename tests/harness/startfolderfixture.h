#pragma once

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qf::test {

// A fresh temporary start folder for each test, made the working directory
// and the program's start folder; the previous ones come back afterwards.
class StartFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Absolute path of `name` inside the start folder.
    QString path(const QString& name) const;
    // Writes a file (creating folders) and returns its absolute path.
    QString writeFile(const QString& name, const QByteArray& data) const;
    // The folder of shipped source fixtures, tests/fixtures.
    static QString fixturePath(const QString& name);
    // Lets posted events and deferred deletions run, a few rounds deep, so
    // that what a closing window posts has happened.
    static void settle();

    QTemporaryDir dir_;

private:
    QString previous_;
};

}  // namespace qf::test
