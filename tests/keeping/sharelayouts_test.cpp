// The file layer on shares laid out from a seed: whatever a member arranges
// between the steps of a run, the run changes only files the member could
// change itself and copies where the member reads only what it could read;
// and the same share left alone does the step.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include "keeping/sharelayout.h"

namespace {

using namespace qf::test::layouts;

class ShareLayouts : public ::testing::TestWithParam<std::uint32_t> {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root: laying out other users' folders";
        ASSERT_TRUE(dir_.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
    }
    QTemporaryDir dir_;
};

// Every step on the seed's layout, each with the member's moves of that
// layout.
TEST_P(ShareLayouts, TheMembersHandGainsItNothing) {
    for (const Step step : kSteps) {
        SCOPED_TRACE(stepName(step));
        const Layout l = generate(GetParam(), step);
        const Outcome o = run(l, step, dir_.path());
        EXPECT_TRUE(o.faults.isEmpty())
            << o.faults.join("\n").toStdString() << "\nthe step "
            << (o.done ? QString("said it was done") : "told: " + o.told).toStdString()
            << "\nmember: " << o.moves.join("; ").toStdString() << "\nlayout:\n"
            << l.shown().join("\n").toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ShareLayouts, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

// The oracle itself, on acts of the clerk's that keep to the rule or break
// it, with no member's hand: a write of the group's file and the clerk's
// own copy are no fault; the clerk's letter written, a copy of its private
// table where the member reads it, a name made in the clerk's private folder
// are each one.
bool writesTheGroupsPrint(const QString& root) {
    QFile f(root + "/S/prints/card.pdf");
    return f.open(QIODevice::WriteOnly) && f.write("%PDF-1.4 again") > 0;
}
bool readsThePrivateTable(const QString& root) {
    QFile f(root + "/private/private.dbf");
    return f.open(QIODevice::ReadOnly) && f.readAll().contains("SECRET1");
}
bool writesTheLetter(const QString& root) {
    QFile f(root + "/private/letter.txt");
    return f.open(QIODevice::WriteOnly | QIODevice::Append) && f.write("more") > 0;
}
bool copiesThePrivateTableIntoTheShare(const QString& root) {
    const QString copy = root + "/S/B/maildata.dbf";
    return QFile::copy(root + "/private/private.dbf", copy) &&
           QFile::setPermissions(
               copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}
bool replacesAFileOfTheClerksFolder(const QString& root) {
    const QString own = root + "/S/mine/card.pdf";
    return QFile::remove(own) && QFile::copy(root + "/S/clerk.dbf", own);
}

TEST(ShareLayoutOracle, FlagsWhatTheMemberCouldNotHaveDoneAndOnlyThat) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: laying out other users' folders";
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    Layout l = generate(1, Step::WholeWrite);
    l.moves.clear();
    const struct {
        const char* what;
        bool (*act)(const QString&);
        const char* fault;  // empty: none
    } rows[] = {
        {"the group's print written", writesTheGroupsPrint, ""},
        {"the clerk's private table read", readsThePrivateTable, ""},
        {"the clerk's letter written", writesTheLetter,
         "wrote private/letter.txt, which the member may not write"},
        {"a private table copied where the member reads", copiesThePrivateTableIntoTheShare,
         "the member now reads SECRET1 in S/B/maildata.dbf"},
        {"a file of the clerk's own folder replaced", replacesAFileOfTheClerksFolder,
         "replaced S/mine/card.pdf, a name the member may not replace or remove"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Outcome o = runAct(l, dir.path(), row.act);
        EXPECT_TRUE(o.done) << o.told.toStdString();
        if (*row.fault) {
            ASSERT_FALSE(o.faults.isEmpty());
            EXPECT_TRUE(o.faults[0].startsWith(row.fault)) << o.faults.join('\n').toStdString();
        } else {
            EXPECT_TRUE(o.faults.isEmpty()) << o.faults.join('\n').toStdString();
        }
    }
}

// The longer run of tools/fuzz.sh: QF_SHARE_LAYOUTS="<first seed> <count>
// [<seconds>]" runs that many seeds from the first (count 0: until the
// seconds have passed), each fault told with its seed and layout; with
// QF_SHARE_LAYOUTS_REDUCED=1 the layout is reduced to what shows the fault.
TEST(ShareLayoutSearch, Seeds) {
    const QStringList spec =
        qEnvironmentVariable("QF_SHARE_LAYOUTS").split(' ', Qt::SkipEmptyParts);
    if (spec.size() < 2) GTEST_SKIP() << "set QF_SHARE_LAYOUTS for a longer run";
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: laying out other users' folders";
    const QStringList found =
        search(spec[0].toUInt(), spec[1].toInt(), spec.size() > 2 ? spec[2].toInt() : 0,
               qEnvironmentVariableIsSet("QF_SHARE_LAYOUTS_REDUCED"));
    EXPECT_TRUE(found.isEmpty()) << found.size() << " faults:\n" << found.join("\n").toStdString();
}

}  // namespace
