#include "harness/sharedinput.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "harness/filebytes.h"

namespace {

// An input is kept under its maker as well as its name: another maker's
// version makes it anew beside it, the same one finds it made; an input
// that could not be made leaves nothing and is tried again.
TEST(SharedInputs, KeptByMakerAndName) {
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + ".bin";
    int made = 0;
    const auto writing = [&](const QByteArray& bytes) {
        return [&made, bytes](const QString& path) {
            ++made;
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
    };
    const QString first = qf::test::sharedInput(name, "writer-1 lib-62", writing("one"));
    const QString again = qf::test::sharedInput(name, "writer-1 lib-62", writing("other"));
    const QString second = qf::test::sharedInput(name, "writer-2 lib-62", writing("two"));
    const QString byName = qf::test::sharedInput(name, writing("named"));
    EXPECT_EQ(made, 3);
    EXPECT_EQ(again, first);
    for (const QString& p : {first, second, byName}) {
        ASSERT_FALSE(p.isEmpty());
        EXPECT_EQ(QFileInfo(p).fileName(), name);
    }
    EXPECT_EQ(qf::test::readAll(first), "one");
    EXPECT_EQ(qf::test::readAll(second), "two");
    EXPECT_EQ(qf::test::readAll(byName), "named");

    const QString failed = qf::test::sharedInput(name, "writer-3", [&](const QString& path) {
        writing("half")(path);
        return false;
    });
    EXPECT_TRUE(failed.isEmpty());
    const QString retried = qf::test::sharedInput(name, "writer-3", writing("three"));
    EXPECT_EQ(made, 5);
    EXPECT_EQ(qf::test::readAll(retried), "three");
    EXPECT_FALSE(QFile::exists(retried + ".part"));
    for (const QString& p : {first, second, byName, retried}) {
        QFile::remove(p);
        QFile::remove(p + ".lock");
        QDir().rmdir(QFileInfo(p).path());
    }
}

// A folder is made, kept and made again the same way; a make that fails
// part way leaves no half folder, and the program that makes an input from
// its own code names itself the same way each time it asks.
TEST(SharedInputs, FolderKeptLikeAFile) {
    const QString program = qf::test::thisProgram();
    ASSERT_FALSE(program.isEmpty());
    EXPECT_EQ(qf::test::thisProgram(), program);
    const QString maker = program + "-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    int made = 0;
    const auto making = [&](bool whole) {
        return [&made, whole](const QString& path) {
            ++made;
            if (!QDir().mkpath(path + "/inner")) return false;
            qf::test::writeAll(path + "/inner/file", "inside");
            return whole;
        };
    };
    EXPECT_TRUE(qf::test::sharedInput("set", maker, making(false)).isEmpty());
    const QString folder = qf::test::sharedInput("set", maker, making(true));
    const QString again = qf::test::sharedInput("set", maker, making(true));
    EXPECT_EQ(made, 2);
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(again, folder);
    EXPECT_EQ(qf::test::readAll(folder + "/inner/file"), "inside");
    EXPECT_FALSE(QFileInfo::exists(folder + ".part"));
    const QString parent = QFileInfo(folder).path();
    EXPECT_TRUE(QDir(parent).removeRecursively());
}

}  // namespace
