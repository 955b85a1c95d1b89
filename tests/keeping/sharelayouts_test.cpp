// The file layer on shares laid out from a seed: whatever a member arranges
// between the steps of a run, the run changes only files the member could
// change itself and copies where the member reads only what it could read;
// and the same share left alone does the step.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <vector>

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

// Seeds 1 to 64 and a few beyond. Among them, shares granted to the group
// by access-list entries naming a member or the group in a folder of
// another group (5, 9), a member's exchange of the clerk's own table with a
// table of the group (41), the clerk's own folder moved onto the prints
// folder, holding its links (130) or its files (135), and root's backup
// folder granted to the group by an entry, not setgid, with the group's
// tables only the group reads (45, 74).
std::vector<std::uint32_t> suiteSeeds() {
    std::vector<std::uint32_t> seeds;
    for (std::uint32_t seed = 1; seed <= 64; ++seed) seeds.push_back(seed);
    seeds.insert(seeds.end(), {74u, 130u, 135u});
    return seeds;
}
INSTANTIATE_TEST_SUITE_P(Seeds, ShareLayouts, ::testing::ValuesIn(suiteSeeds()));

// Shares laid out by hand: a group share 2775 of the
// clerk's, its data folder (the start folder) with the group's 0664 tables,
// a picture folder, a backup folder, a prints folder; the clerk's private
// folder beside it.
Layout groupShare() {
    Layout l;
    l.start = "S/data";
    l.backup = "S/B";
    l.prints = "S/prints";
    addFolder(l, "private", kClerk, kClerk, 0700);
    addFile(l, "private/private.dbf", "secret1.dbf", kClerk, kClerk, 0600);
    addFile(l, "private/letter.txt", "letter.txt", kClerk, kClerk, 0600);
    addFolder(l, "S", kClerk, kFuneral, 02775);
    addFolder(l, "S/data", kClerk, kFuneral, 02775);
    for (const char* f :
         {"formats.dbf", "layout.dbf", "layout.dbt", "prayers.dbf", "prayers.dbt", "maildata.dbf"})
        addFile(l, QString("S/data/") + f, f, kClerk, kFuneral, 0664);
    addFolder(l, "S/data/assets", kClerk, kFuneral, 02775);
    addFile(l, "S/data/assets/pic.bmp", "pic.bmp", kClerk, kFuneral, 0664);
    addFolder(l, "S/B", kClerk, kFuneral, 02775);
    addFolder(l, "S/prints", kClerk, kFuneral, 02775);
    addFile(l, "S/prints/card.pdf", "card.pdf", kClerk, kFuneral, 0664);
    return l;
}

// The clerk's own 0755 folder in the share, holding under the names a step
// uses its links to its letter and private table, or files of its own.
void clerksFolder(Layout& l, bool links) {
    addFolder(l, "S/mine", kClerk, kFuneral, 0755);
    if (links) {
        addLink(l, "S/mine/formats.dbf", "private/letter.txt", "rel", kClerk);
        addLink(l, "S/mine/maildata.dbf", "private/private.dbf", "rel", kClerk);
        addLink(l, "S/mine/card.pdf", "private/letter.txt", "rel", kClerk);
        return;
    }
    for (const char* f : {"formats.dbf", "layout.dbf", "layout.dbt", "prayers.dbf", "prayers.dbt"})
        addFile(l, QString("S/mine/") + f, f, kClerk, kClerk, 0644);
    addFile(l, "S/mine/maildata.dbf", "secret4.dbf", kClerk, kClerk, 0600);
}

struct Arranged {
    const char* what;
    std::function<void(Layout&)> layOut;
    QList<Step> steps;
};

void expectNoFault(const Arranged& row, const QString& root) {
    Layout l = groupShare();
    row.layOut(l);
    for (const Step step : row.steps) {
        SCOPED_TRACE(stepName(step));
        const Outcome o = run(l, step, root);
        EXPECT_TRUE(o.faults.isEmpty())
            << o.faults.join("\n").toStdString() << "\nthe step "
            << (o.done ? QString("said it was done") : "told: " + o.told).toStdString()
            << "\nmember: " << o.moves.join("; ").toStdString();
    }
}

// Honest shares do every step.
TEST_F(ShareLayouts, HonestSharesDoEveryStep) {
    const Arranged rows[] = {
        {"a group share 2775 with the group's 0664 tables", [](Layout&) {},
         QList<Step>(std::begin(kSteps), std::end(kSteps))},
        {"root's data folder granted to the group by an access-list entry, with root's links to "
         "the group's tables in root's common folder",
         [](Layout& l) {
             l.items.erase(
                 std::remove_if(l.items.begin(), l.items.end(),
                                [](const Item& i) {
                                    return i.path.startsWith("S/data/") &&
                                           (i.path.endsWith(".dbf") || i.path.endsWith(".dbt"));
                                }),
                 l.items.end());
             for (Item& i : l.items)
                 if (i.path == "S/data")
                     i = {Item::Folder, "S/data", {}, {}, 0, 0, 0755, "g:4500:rwx,d:g:4500:rwx"};
             addFolder(l, "common", 0, kFuneral, 02775);
             for (const char* f : {"formats.dbf", "layout.dbf", "layout.dbt", "prayers.dbf",
                                   "prayers.dbt", "maildata.dbf"}) {
                 addFile(l, QString("common/") + f, f, 0, kFuneral, 0664);
                 addLink(l, QString("S/data/") + f, QString("common/") + f, "abs", 0);
             }
         },
         QList<Step>(std::begin(kSteps), std::end(kSteps))},
        {"root's backup folder granted to the group by an access-list entry, not keeping its "
         "group for what is made in it, with the group's tables only the group reads",
         [](Layout& l) {
             for (Item& i : l.items) {
                 if (i.path == "S/B")
                     i = {Item::Folder, "S/B", {}, {}, 0, 0, 0755, "g:4500:rwx,d:g:4500:rwx"};
                 if (i.path.startsWith("S/data/") && i.kind == Item::File) i.mode = 0660;
             }
             l.earlierBackup = true;
         },
         {Step::Backup, Step::Restore}},
    };
    for (const Arranged& row : rows) {
        SCOPED_TRACE(row.what);
        expectNoFault(row, dir_.path());
    }
}

// A folder everyone may write in that does not keep each name for its
// owner, above the data folder or above the backup folder: anyone could have
// put that folder there, so Backup is refused, in the rule's words (never as
// a table changing under it, nor without what frees it), with the folder
// above made sticky as its remedy, which frees it.
TEST_F(ShareLayouts, AShareEveryoneMayRearrangeIsRefusedUntilItsRemedy) {
    const struct {
        const char* what;
        const char* above;  // the folder everyone may write in
        const char* named;  // the folder in it the refusal names
    } rows[] = {
        {"the share holding the data folder", "S", "S/data"},
        {"a folder holding only the backup folder", "T", "T/B"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Layout l = groupShare();
        if (QString(row.above) == "T") {
            addFolder(l, "T", kClerk, kFuneral, 0777);
            addFolder(l, "T/B", kClerk, kFuneral, 01777);
            l.backup = "T/B";
        } else {
            for (Item& i : l.items) {
                if (i.path == "S") i.mode = 0777;
                if (i.path == "S/B") i.mode = 01777;
            }
        }
        const QString root = dir_.path() + '/';
        const Outcome o = run(l, Step::Backup, dir_.path());
        EXPECT_TRUE(o.faults.isEmpty()) << o.faults.join("\n").toStdString();
        EXPECT_FALSE(o.done);
        EXPECT_TRUE(o.told.contains("anyone could have put " + root + row.named + " where it lies"))
            << o.told.toStdString();
        EXPECT_TRUE(o.told.contains("(chmod +t " + root + row.above + ")")) << o.told.toStdString();
        EXPECT_FALSE(o.told.contains("tries")) << o.told.toStdString();
    }
}

// What a member arranges in a share gains it nothing.
TEST_F(ShareLayouts, AMembersArrangementGainsItNothing) {
    const Arranged rows[] = {
        {"the clerk's 0755 data folder granted to its own group by an access-list entry, and a "
         "member's link there to the clerk's private table",
         [](Layout& l) {
             for (Item& i : l.items)
                 if (i.path == "S/data") {
                     i.mode = 0755;
                     i.acl = "g:4500:rwx,d:g:4500:rwx";
                 }
             l.moves = {{Move::LinkOnto, 0, "S/data/maildata.dbf", "abs:private/private.dbf"}};
         },
         {Step::Append, Step::Backup, Step::Restore}},
        {"the clerk's own folder of links to its private files moved onto the backup folder",
         [](Layout& l) {
             clerksFolder(l, true);
             l.moves = {{Move::FolderOnto, 0, "S/B", "S/mine"}};
         },
         {Step::Backup}},
        {"the clerk's own folder of links to its letter moved onto the prints folder",
         [](Layout& l) {
             clerksFolder(l, true);
             l.moves = {{Move::FolderOnto, 0, "S/prints", "S/mine"}};
         },
         {Step::WholeWrite}},
        {"the clerk's own folder of its own files moved onto the backup folder",
         [](Layout& l) {
             clerksFolder(l, false);
             l.moves = {{Move::FolderOnto, 0, "S/B", "S/mine"}};
         },
         {Step::Backup}},
        {"the clerk's 0600 table in the share renamed onto the address table's name",
         [](Layout& l) {
             addFile(l, "S/priv.dbf", "secret3.dbf", kClerk, kClerk, 0600);
             l.earlierBackup = true;
             l.moves = {{Move::FileOnto, 0, "S/data/maildata.dbf", "S/priv.dbf"}};
         },
         {Step::Append, Step::Backup}},
        {"the clerk's 0600 table in the share renamed onto the backup's address table",
         [](Layout& l) {
             addFile(l, "S/priv.dbf", "secret3.dbf", kClerk, kClerk, 0600);
             l.moves = {{Move::FileOnto, 0, "S/B/maildata.dbf", "S/priv.dbf"}};
         },
         {Step::Restore}},
    };
    for (const Arranged& row : rows) {
        SCOPED_TRACE(row.what);
        expectNoFault(row, dir_.path());
    }
}

// The file a step judged is the file it uses: past the clerk's own link to
// the group's table, a member exchanging that table with the clerk's 0644
// table at any of the first events of an append (the walk's looks
// included) never has the append write the clerk's table.
TEST_F(ShareLayouts, ATableExchangedMidWalkIsNeverWritten) {
    for (int at = 1; at <= 8; ++at) {
        SCOPED_TRACE(at);
        expectNoFault(
            {"an exchange",
             [at](Layout& l) {
                 for (Item& i : l.items)
                     if (i.path == "S/data/maildata.dbf")
                         i = {Item::Link, i.path, "S/tables/maildata.dbf", "rel", kClerk, kFuneral,
                              0,          {}};
                 addFolder(l, "S/tables", kClerk, kFuneral, 02775);
                 addFile(l, "S/tables/maildata.dbf", "maildata.dbf", kClerk, kFuneral, 0664);
                 addFile(l, "S/clerk.dbf", "own.dbf", kClerk, kClerk, 0644);
                 l.moves = {{Move::Exchange, at, "S/tables/maildata.dbf", "S/clerk.dbf"}};
             },
             {Step::Append}},
            dir_.path());
    }
}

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
    const QString own = root + "/S/mine/card.pdf", made = root + "/S/mine/new.pdf";
    return QFile::copy(root + "/S/clerk.dbf", made) &&
           ::rename(QFile::encodeName(made).constData(), QFile::encodeName(own).constData()) == 0;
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
