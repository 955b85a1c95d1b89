#include "harness/modal.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QThread>

namespace {

using qf::test::failOnWaitingModalAnswers;
using qf::test::ModalGuard;
using qf::test::onNextModal;
using qf::test::StandingAnswer;

// A dialog named `name`, run modal: answers its result.
int run(const char* name) {
    QDialog d;
    d.setObjectName(name);
    return d.exec();
}

// An expected dialog goes to the answer waiting for it, never to the guard,
// however late the event loop comes round to either.
TEST(ModalAnswers, AGuardRejectsOnlyWhatNoOneWaitsFor) {
    ModalGuard guard;
    // A busy machine: the test is held up between the two.
    QThread::msleep(8);
    QString answered;
    onNextModal([&](QWidget* w) {
        answered = w->objectName();
        static_cast<QDialog*>(w)->accept();
    });
    EXPECT_EQ(run("chooser"), QDialog::Accepted);
    EXPECT_EQ(answered, "chooser");
    EXPECT_EQ(guard.count, 0);
    EXPECT_EQ(run("unexpected"), QDialog::Rejected);
    EXPECT_EQ(guard.count, 1);
}

// Who answers which: a standing answer takes what it wants ahead of the
// answers waiting, which take the rest in the order they were made, also
// inside the event loop of a dialog being answered; a dialog answered and
// still open underneath is not handed out again.
TEST(ModalAnswers, EachDialogGoesToItsAnswerInOrder) {
    QStringList seen;
    const auto accept = [&](const char* who) {
        return [&seen, who](QWidget* w) {
            seen << QString("%1:%2").arg(who, w->objectName());
            static_cast<QDialog*>(w)->accept();
        };
    };
    ModalGuard guard;
    StandingAnswer warnings([](QWidget* w) { return w->objectName() == "warning"; },
                            accept("standing"));
    onNextModal([&](QWidget* w) {
        seen << "first:" + w->objectName();
        // Opens two more while this one stays open underneath.
        EXPECT_EQ(run("warning"), QDialog::Accepted);
        EXPECT_EQ(run("inner"), QDialog::Accepted);
        static_cast<QDialog*>(w)->accept();
    });
    onNextModal(accept("second"));
    onNextModal(accept("third"));
    EXPECT_EQ(run("outer"), QDialog::Accepted);
    EXPECT_EQ(run("later"), QDialog::Accepted);
    EXPECT_EQ(seen,
              (QStringList{"first:outer", "standing:warning", "second:inner", "third:later"}));
    EXPECT_EQ(guard.count, 0);
}

// At a test's end an answer whose dialog never came fails the test; one
// whose dialog came, a standing answer and a guard do not.
TEST(ModalAnswers, AnAnswerStillWaitingAtTheEndFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(
        {
            onNextModal([](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
            onNextModal([](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
            run("only one");
            failOnWaitingModalAnswers();
        },
        "1 answer(s) waited for a dialog that never came up");
    // What failed is dropped: it answers no later dialog.
    ModalGuard guard;
    StandingAnswer maybe([](QWidget* w) { return w->objectName() == "maybe"; },
                         [](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
    EXPECT_EQ(run("unexpected"), QDialog::Rejected);
    EXPECT_EQ(guard.count, 1);
    failOnWaitingModalAnswers();
}

// The same through the suite's own test main, which no test here calls: a
// test that leaves an answer waiting fails, with its process, and the test
// after it, whose answers were all used, passes.
TEST(ModalAnswers, TheTestMainFailsATestThatLeavesAnAnswerWaiting) {
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral(QF_LEFT_WAITING_PROGRAM), {"--gtest_filter=LeftWaiting.*"});
    ASSERT_TRUE(child.waitForFinished(60000)) << child.errorString().toStdString();
    const QString said = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 1) << said.toStdString();
    const qsizetype waited = said.indexOf("1 answer(s) waited for a dialog that never came up");
    const qsizetype failed = said.indexOf("[  FAILED  ] LeftWaiting.AnAnswerWhoseDialogNeverCame");
    EXPECT_TRUE(waited >= 0 && failed > waited) << said.toStdString();
    EXPECT_TRUE(said.contains("[       OK ] LeftWaiting.EveryAnswerUsed")) << said.toStdString();
    EXPECT_TRUE(said.contains("1 FAILED TEST")) << said.toStdString();
}

}  // namespace
