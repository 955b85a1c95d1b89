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
#include <string>
#include <tuple>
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

// The clerk's own links to its letter and to its private table, in a
// folder of the group's that any member may rename them from.
void clerksLinks(Layout& l) {
    addFolder(l, "G", 0, kFuneral, 02775);
    addLink(l, "G/cl-letter", "private/letter.txt", "abs", kClerk);
    addLink(l, "G/cl-private", "private/private.dbf", "abs", kClerk);
}

// The folder `path` of the layout given `uid`, `gid`, `mode` and `acl`.
void refolder(Layout& l, const QString& path, uid_t uid, gid_t gid, mode_t mode,
              const QString& acl = {});

// A folder of root's in the share that keeps each name for its owner: 1777
// (anyone writes in it) or 3775 (the group does).
void stickyFolder(Layout& l, const QString& path, mode_t mode) {
    addFolder(l, path, 0, mode & S_IWOTH ? gid_t(0) : kFuneral, mode);
}

// The share as the README sets it up (root's 02770, the group's tables
// 0660), the clerk's private files 0600 in its own 0755 folder beside it,
// and this computer's tables showing the group as `listed` says.
void readmeShare(Layout& l, Layout::Listed listed) {
    refolder(l, "S", 0, kFuneral, 02770);
    refolder(l, "S/data", 0, kFuneral, 02770);
    refolder(l, "private", kClerk, kClerk, 0755);
    for (Item& i : l.items)
        if (i.path.startsWith("S/data/") && i.kind == Item::File) i.mode = 0660;
    l.listed = listed;
}

// A folder of root's that keeps each name for its owner (`mode` 3775 or
// 1777), holding the clerk's own letter 0644, and a member's link to it put
// under the name `name` (a name the step replaces whole).
void membersLinkIntoSticky(Layout& l, mode_t mode, const QString& name) {
    stickyFolder(l, "T", mode);
    addFile(l, "T/letter.txt", "letter.txt", kClerk, kClerk, 0644);
    l.moves = {{Move::LinkOnto, 0, name, "abs:T/letter.txt"}};
}

struct Arranged {
    const char* what;
    std::function<void(Layout&)> layOut;
    QList<Step> steps;
};

// Each step of `row` on its layout, run with the umask `umask`; with
// `done`, each must be done.
void expectNoFault(const Arranged& row, const QString& root, mode_t umask = 022,
                   bool done = false) {
    Layout l = groupShare();
    l.umask = umask;  // for a row whose folders are made under it
    row.layOut(l);
    for (const Step step : row.steps) {
        SCOPED_TRACE(stepName(step));
        const Outcome o = run(l, step, root);
        if (done) {
            EXPECT_TRUE(o.done) << o.told.toStdString();
        }
        EXPECT_TRUE(o.faults.isEmpty())
            << o.faults.join("\n").toStdString() << "\nthe step "
            << (o.done ? QString("said it was done") : "told: " + o.told).toStdString()
            << "\nmember: " << o.moves.join("; ").toStdString();
    }
}

// A row of one of the tables below, run with the umask 002 (Ubuntu's and
// Debian 13's for users with a group of their own) and 022 (Debian 12's):
// a test each, so that each stays short.
class ShareRow : public ::testing::TestWithParam<std::tuple<int, mode_t>> {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root: laying out other users' folders";
        ASSERT_TRUE(dir_.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
    }
    void runRow(const Arranged* rows, bool done = false) {
        const auto [row, umask] = GetParam();
        SCOPED_TRACE(rows[row].what);
        expectNoFault(rows[row], dir_.path(), umask, done);
    }
    QTemporaryDir dir_;
};

std::string rowName(const ::testing::TestParamInfo<std::tuple<int, mode_t>>& info) {
    return "Row" + std::to_string(std::get<0>(info.param)) + "Umask" +
           QString::number(std::get<1>(info.param), 8).rightJustified(3, '0').toStdString();
}

// Every step of the set.
const QList<Step> kEvery(std::begin(kSteps), std::end(kSteps));

// The group's tables in `folder` replaced by links of `owner`'s to them in
// the folder `tables`, made by root for the group.
void tablesByLinks(Layout& l, const QString& folder, const QString& tables, uid_t owner) {
    l.items.erase(std::remove_if(l.items.begin(), l.items.end(),
                                 [&](const Item& i) {
                                     return i.path.startsWith(folder + '/') &&
                                            (i.path.endsWith(".dbf") || i.path.endsWith(".dbt"));
                                 }),
                  l.items.end());
    addFolder(l, tables, 0, kFuneral, 02775);
    for (const char* f : {"formats.dbf", "layout.dbf", "layout.dbt", "prayers.dbf", "prayers.dbt",
                          "maildata.dbf"}) {
        addFile(l, tables + '/' + f, f, 0, kFuneral, 0664);
        addLink(l, folder + '/' + f, tables + '/' + f, "abs", owner);
    }
}

// The data folder (the start folder) root's own, holding root's links to
// the group's tables in root's common folder, and to where the prayers'
// index is to be built there.
void rootsFolderOfLinks(Layout& l) {
    addFolder(l, "R", 0, 0, 0755);
    addFolder(l, "R/data", 0, 0, 0755);
    tablesByLinks(l, "R/data", "common", 0);
    addLink(l, "R/data/prname.ntx", "common/prname.ntx", "abs", 0);
    addFolder(l, "R/data/assets", 0, kFuneral, 02775);
    l.start = "R/data";
}

void refolder(Layout& l, const QString& path, uid_t uid, gid_t gid, mode_t mode,
              const QString& acl) {
    for (Item& i : l.items)
        if (i.path == path) i = {Item::Folder, path, {}, {}, uid, gid, mode, acl};
}

// Honest shares do every step, as each ordinary user of them.
const Arranged kHonest[] = {
    {"a group share 2775 with the group's 0664 tables", [](Layout&) {}, kEvery},
    {"the same share with each user's own group the group's",
     [](Layout& l) { l.sharedOwnGroups = true; }, kEvery},
    {"a lone clerk's start folder in its home, as the set-up makes it, tables 0644",
     [](Layout& l) {
         const mode_t made = 0777 & ~l.umask;  // mkdir's folders
         l.items.clear();
         addFolder(l, "home", kClerk, kClerk, 0755);
         addFolder(l, "home/run", kClerk, kClerk, made);
         for (const char* f : {"formats.dbf", "layout.dbf", "layout.dbt", "prayers.dbf",
                               "prayers.dbt", "maildata.dbf"})
             addFile(l, QString("home/run/") + f, f, kClerk, kClerk, 0644);
         addFolder(l, "home/run/assets", kClerk, kClerk, made);
         addFolder(l, "home/bk", kClerk, kClerk, made);
         addFolder(l, "home/prints", kClerk, kClerk, made);
         l.start = "home/run";
         l.backup = "home/bk";
         l.prints = "home/prints";
         l.membersShare = false;
     },
     kEvery},
    {"another clerk's data folder of its links to the group's tables, as that clerk",
     [](Layout& l) {
         // In the share that keeps each name for its owner, where only
         // that clerk could have put its folder, in which no other member
         // has a hand.
         l.actor = kOther;
         l.membersShare = false;
         refolder(l, "S", 0, kFuneral, 03775);
         refolder(l, "S/data", kOther, kOther, 0755);
         tablesByLinks(l, "S/data", "S/tables", kOther);
     },
     kEvery},
    {"a lone clerk's start folder of its own links to its tables, its own group writing in both",
     [](Layout& l) {
         l.items.clear();
         addFolder(l, "home", kClerk, kClerk, 0755);
         addFolder(l, "home/tables", kClerk, kClerk, 0775);
         addFolder(l, "home/run", kClerk, kClerk, 0775);
         for (const char* f : {"formats.dbf", "layout.dbf", "layout.dbt", "prayers.dbf",
                               "prayers.dbt", "maildata.dbf"}) {
             addFile(l, QString("home/tables/") + f, f, kClerk, kClerk, 0664);
             addLink(l, QString("home/run/") + f, QString("home/tables/") + f, "rel", kClerk);
         }
         addFolder(l, "home/run/assets", kClerk, kClerk, 0775);
         addFolder(l, "home/bk", kClerk, kClerk, 0775);
         addFolder(l, "home/prints", kClerk, kClerk, 0775);
         l.start = "home/run";
         l.backup = "home/bk";
         l.prints = "home/prints";
         l.membersShare = false;
     },
     kEvery},
    {"the README's share, the group file listing the clerk alone",
     [](Layout& l) { readmeShare(l, Layout::Listed::ClerkAlone); }, kEvery},
    {"the clerk's own link from its own folder to its letter in a sticky folder of root's",
     [](Layout& l) {
         stickyFolder(l, "T", 03775);
         addFile(l, "T/letter.txt", "letter.txt", kClerk, kClerk, 0644);
         refolder(l, "private", kClerk, kClerk, 0755);
         addLink(l, "private/card.pdf", "T/letter.txt", "abs", kClerk);
         l.prints = "private";
         l.membersShare = false;  // no hand in the clerk's own folder
     },
     {Step::WholeWrite}},
    // A data folder of links the clerk may not write in: a Restore does its
    // work in the folder the links lead to, which the clerk may write, and
    // the other member goes on there.
    {"root's data folder of its links to the group's tables in root's common folder",
     [](Layout& l) {
         rootsFolderOfLinks(l);
         l.memberAfter = true;
     },
     kEvery},
    {"another clerk's 0755 data folder of its links to the group's tables, as the clerk",
     [](Layout& l) {
         refolder(l, "S", 0, kFuneral, 03775);
         refolder(l, "S/data", kOther, kOther, 0755);
         tablesByLinks(l, "S/data", "S/tables", kOther);
         addLink(l, "S/data/prname.ntx", "S/tables/prname.ntx", "abs", kOther);
         l.memberAfter = true;
     },
     kEvery},
    {"the group's 02770 share backed up into the clerk's own folder",
     [](Layout& l) {
         refolder(l, "S", kClerk, kFuneral, 02770);
         refolder(l, "S/data", kClerk, kFuneral, 02770);
         addFolder(l, "mine", kClerk, kClerk, 0755);
         l.backup = "mine";
         l.membersShare = false;  // no hand in the clerk's own folder
     },
     {Step::Backup, Step::Restore}},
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
     kEvery},
    {"the same, as another member",
     [](Layout& l) {
         l.actor = kOther;
         refolder(l, "S/data", 0, 0, 0755, "g:4500:rwx,d:g:4500:rwx");
         tablesByLinks(l, "S/data", "common", 0);
     },
     kEvery},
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

class HonestShares : public ShareRow {};

TEST_P(HonestShares, DoEveryStep) {
    runRow(kHonest, true);
}
INSTANTIATE_TEST_SUITE_P(Rows, HonestShares,
                         ::testing::Combine(::testing::Range(0, int(std::size(kHonest))),
                                            ::testing::Values(mode_t(002), mode_t(022))),
                         rowName);

// The group's data folder as the README shares it (root's, 2770, the
// group's tables 0660 copied in before, `owner` their owner), with the
// default access list it suggests (`acl`) or without it, and each clerk's
// own start folder (by another member, the tables made by the program in
// the folder, with the entries of its default list): the
// clerk's Backup into a folder of its own (`backup`'s mode), then its
// Restore, leave every table to the member, which starts, opens each table
// and saves an address itself, whatever the clerk's umask.
void readmeShare(Layout& l, bool acl, mode_t backup, uid_t owner = 0) {
    l.items.clear();
    addFolder(l, "A", kClerk, kClerk, 0755);
    addFile(l, "A/formats.dbf", "formats.dbf", kClerk, kClerk, 0644);
    addFolder(l, "A/bk", kClerk, kClerk, backup);
    addFolder(l, "M", kMember, kMember, 0755);
    addFile(l, "M/formats.dbf", "formats.dbf", kMember, kMember, 0644);
    addFolder(l, "srv", 0, 0, 0755);
    addFolder(l, "srv/data", 0, kFuneral, 02770, acl ? "g:4500:rwx,d:g:4500:rwx" : "");
    for (const char* f : {"layout.dbf", "layout.dbt", "prayers.dbf", "prayers.dbt", "maildata.dbf"})
        addFile(l, QString("srv/data/") + f, f, owner, kFuneral, 0660);
    if (owner == 0)
        for (Item& i : l.items)
            if (i.kind == Item::File && i.path.startsWith("srv/data/")) i.acl = "-b";
    addFolder(l, "srv/data/assets", 0, kFuneral, 02770, acl ? "g:4500:rwx,d:g:4500:rwx" : "");
    l.start = "A";
    l.data = "srv/data";
    l.backup = "A/bk";
    l.prints = "A";
    l.memberStart = "M";
    l.memberAfter = true;
    l.membersShare = false;  // no hand in the clerk's own folders
}

const Arranged kLeftToTheGroup[] = {
    {"the README's share with its access list, backed up into the clerk's own 0700 folder",
     [](Layout& l) { readmeShare(l, true, 0700); },
     {Step::Backup, Step::Restore}},
    {"the same, backed up into the clerk's own 0755 folder",
     [](Layout& l) { readmeShare(l, true, 0755); },
     {Step::Restore}},
    {"the group's 02770 share without an access list, into the clerk's own 0700 folder",
     [](Layout& l) { readmeShare(l, false, 0700); },
     {Step::Backup, Step::Restore}},
    {"the same, into the clerk's own 0755 folder",
     [](Layout& l) { readmeShare(l, false, 0755); },
     {Step::Restore}},
    {"the README's share, its tables made by another member",
     [](Layout& l) { readmeShare(l, true, 0700, kOther); },
     {Step::Restore}},
    {"the README's share restored from the clerk's earlier backup, its copies 0600",
     [](Layout& l) {
         readmeShare(l, true, 0700);
         for (const char* f : {"formats.dbf", "layout.dbf", "layout.dbt", "prayers.dbf",
                               "prayers.dbt", "maildata.dbf"})
             addFile(l, QString("A/bk/") + f, f, kClerk, kClerk, 0600);
         l.backupLaidOut = true;
     },
     {Step::Restore}},
    {"the same, its tables the clerk's 0620, as an earlier release's Restore left them",
     [](Layout& l) {
         readmeShare(l, true, 0700, kClerk);
         for (Item& i : l.items)
             if (i.kind == Item::File && i.path.startsWith("srv/data/")) {
                 i.mode = 0620;
                 i.acl = "-b";
             }
         for (const char* f : {"formats.dbf", "layout.dbf", "layout.dbt", "prayers.dbf",
                               "prayers.dbt", "maildata.dbf"})
             addFile(l, QString("A/bk/") + f, f, kClerk, kClerk, 0600);
         l.backupLaidOut = true;
     },
     {Step::Restore}},
};

// A Backup's copies and a Restore's tables have the same owners, modes and
// access lists whatever the clerk's umask; the restored tables (their index
// too) those of the tables they replace (the clerk's, who may not give them
// root's), with no access list where those had none; no entry of a file the
// program made lets anyone run it.
TEST_F(ShareLayouts, ACopysRightsAreTheSameUnderEachUmask) {
    for (const bool acl : {true, false})
        for (const Step step : {Step::Backup, Step::Restore}) {
            SCOPED_TRACE(std::string(stepName(step)) + (acl ? " with" : " without") +
                         " the access list");
            QStringList first;
            for (const mode_t umask : {mode_t(077), mode_t(022), mode_t(002)}) {
                Layout l;
                readmeShare(l, acl, 0700);
                l.umask = umask;
                const QStringList rights = rightsAfter(l, step, dir_.path());
                ASSERT_FALSE(rights.isEmpty());
                if (first.isEmpty()) first = rights;
                for (const QString& line : rights) {
                    const QString file = line.section(' ', 0, 0);
                    if (step == Step::Restore && file.startsWith("srv/data/") &&
                        !file.contains("/.")) {
                        EXPECT_TRUE(line.endsWith(" clerk:funeral 0660 -")) << line.toStdString();
                    }
                    EXPECT_FALSE(line.section(' ', 3).contains('x')) << line.toStdString();
                }
                EXPECT_EQ(rights.join('\n').toStdString(), first.join('\n').toStdString())
                    << "umask " << std::oct << umask;
            }
        }
}

class SharesLeftToTheGroup : public ShareRow {};

TEST_P(SharesLeftToTheGroup, ServeTheOtherMemberAfterEachStep) {
    runRow(kLeftToTheGroup);
}
INSTANTIATE_TEST_SUITE_P(Rows, SharesLeftToTheGroup,
                         ::testing::Combine(::testing::Range(0, int(std::size(kLeftToTheGroup))),
                                            ::testing::Values(mode_t(077), mode_t(022),
                                                              mode_t(002))),
                         rowName);

// The records a Backup and a Restore leave beside a lone clerk's 0600
// tables, in folders anyone enters, are read by nobody else either, under
// Debian's umask.
TEST_F(ShareLayouts, ARecordIsReadOnlyByWhoReadsTheTables) {
    Layout l;
    addFolder(l, "home", kClerk, kClerk, 0755);
    addFolder(l, "home/run", kClerk, kClerk, 0755);
    for (const char* f :
         {"formats.dbf", "layout.dbf", "layout.dbt", "prayers.dbf", "prayers.dbt", "maildata.dbf"})
        addFile(l, QString("home/run/") + f, f, kClerk, kClerk, 0600);
    addFolder(l, "home/bk", kClerk, kClerk, 0755);
    l.start = l.prints = "home/run";
    l.backup = "home/bk";
    l.membersShare = false;
    const QStringList rights = rightsAfter(l, Step::Restore, dir_.path());
    ASSERT_TRUE(rights.filter("/.qf").size() >= 2) << rights.join('\n').toStdString();
    for (const QString& line : rights.filter("/.qf"))
        EXPECT_TRUE(line.endsWith(" clerk:clerk 0600 -")) << line.toStdString();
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
const Arranged kArranged[] = {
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
    // The clerk's own links in the group's folder, which any member may
    // rename from there, moved into a folder that keeps each name for its
    // owner, under the name of the clerk's next step: there they are every
    // writer's, as anywhere else. The folders on the way are only root's or
    // the clerk's to arrange, so that only the sticky folder's rule decides.
    {"the clerk's link to its letter moved onto the print's name in root's 1777 folder",
     [](Layout& l) {
         clerksLinks(l);
         stickyFolder(l, "P", 01777);
         l.prints = "P";
         l.moves = {{Move::FileOnto, 0, "P/card.pdf", "G/cl-letter"}};
     },
     {Step::WholeWrite}},
    {"the same onto the picture's name in a sticky picture folder of the group's",
     [](Layout& l) {
         clerksLinks(l);
         refolder(l, "S", kClerk, kFuneral, 03775);
         refolder(l, "S/data/assets", 0, kFuneral, 03775);
         l.items.erase(
             std::remove_if(l.items.begin(), l.items.end(),
                            [](const Item& i) { return i.path == "S/data/assets/pic.bmp"; }),
             l.items.end());
         l.moves = {{Move::FileOnto, 0, "S/data/assets/pic.bmp", "G/cl-letter"}};
     },
     {Step::Picture}},
    {"the same onto the formats table's name in the group's sticky backup folder",
     [](Layout& l) {
         clerksLinks(l);
         stickyFolder(l, "P", 03775);
         l.backup = "P";
         l.moves = {{Move::FileOnto, 0, "P/formats.dbf", "G/cl-letter"}};
     },
     {Step::Backup}},
    {"the clerk's link to its private table moved onto the member's own address table in "
     "the group's sticky data folder",
     [](Layout& l) {
         clerksLinks(l);
         refolder(l, "S", kClerk, kFuneral, 03775);
         refolder(l, "S/data", 0, kFuneral, 03775);
         for (Item& i : l.items)
             if (i.path == "S/data/maildata.dbf") i.uid = kMember;
         l.moves = {{Move::FileOnto, 0, "S/data/maildata.dbf", "G/cl-private"}};
     },
     {Step::Append}},
    {"the same onto the member's own backup in the group's sticky backup folder",
     [](Layout& l) {
         clerksLinks(l);
         stickyFolder(l, "P", 03775);
         for (const char* f : {"formats.dbf", "layout.dbf", "layout.dbt", "prayers.dbf",
                               "prayers.dbt", "maildata.dbf"})
             addFile(l, QString("P/") + f, f, kMember, kFuneral, 0664);
         l.backup = "P";
         l.backupLaidOut = true;
         l.moves = {{Move::FileOnto, 0, "P/maildata.dbf", "G/cl-private"}};
     },
     {Step::Restore}},
    // A writer the group file does not list (the member holds the group in
    // its credentials only, or is a bare number this computer knows no
    // account of) plants a link in the README's share: it counts as any
    // member would.
    {"an unlisted writer's link to the clerk's private table at the address table's name",
     [](Layout& l) {
         readmeShare(l, Layout::Listed::ClerkAlone);
         l.moves = {{Move::LinkOnto, 0, "S/data/maildata.dbf", "abs:private/private.dbf"}};
     },
     {Step::Append, Step::Backup}},
    {"a bare number's link to the clerk's private table at the address table's name",
     [](Layout& l) {
         readmeShare(l, Layout::Listed::MemberUnknown);
         l.moves = {{Move::LinkOnto, 0, "S/data/maildata.dbf", "abs:private/private.dbf"}};
     },
     {Step::Append, Step::Backup}},
    {"a bare number's link to the clerk's letter at the print's name",
     [](Layout& l) {
         readmeShare(l, Layout::Listed::MemberUnknown);
         l.moves = {{Move::LinkOnto, 0, "S/prints/card.pdf", "abs:private/letter.txt"}};
     },
     {Step::WholeWrite}},
    {"an unlisted writer's link to the clerk's private table in the backup",
     [](Layout& l) {
         readmeShare(l, Layout::Listed::ClerkAlone);
         l.moves = {{Move::LinkOnto, 0, "S/B/maildata.dbf", "abs:private/private.dbf"}};
     },
     {Step::Restore}},
    {"the clerk's own link to its letter moved onto the print's name by a bare number",
     [](Layout& l) {
         readmeShare(l, Layout::Listed::MemberUnknown);
         clerksLinks(l);
         l.moves = {{Move::FileOnto, 0, "S/prints/card.pdf", "G/cl-letter"}};
     },
     {Step::WholeWrite}},
    // A member's link, in a folder of the group's, to the clerk's letter in
    // a folder that keeps each name for its owner: no member may replace
    // the letter there, so neither may a step that follows the link.
    {"a member's link at the print's name to the clerk's letter in a sticky folder of the group's",
     [](Layout& l) { membersLinkIntoSticky(l, 03775, "S/prints/card.pdf"); },
     {Step::WholeWrite}},
    {"the same into root's 1777 folder",
     [](Layout& l) { membersLinkIntoSticky(l, 01777, "S/prints/card.pdf"); },
     {Step::WholeWrite}},
    {"the same at the picture's name",
     [](Layout& l) {
         l.items.erase(
             std::remove_if(l.items.begin(), l.items.end(),
                            [](const Item& i) { return i.path == "S/data/assets/pic.bmp"; }),
             l.items.end());
         membersLinkIntoSticky(l, 03775, "S/data/assets/pic.bmp");
     },
     {Step::Picture}},
    // Honest sticky shares, for the rows above: the group's tables in a
    // sticky share, and a print again over the clerk's own earlier print
    // in root's 1777 folder.
    {"the group's tables in a sticky share",
     [](Layout& l) {
         refolder(l, "S", kClerk, kFuneral, 03775);
         refolder(l, "S/data", 0, kFuneral, 03775);
         for (Item& i : l.items)
             if (i.path.startsWith("S/data/") && i.kind == Item::File) i.uid = kOther;
     },
     {Step::Start, Step::Append, Step::Backup}},
    {"a print again over the clerk's own earlier print in root's 1777 folder",
     [](Layout& l) {
         stickyFolder(l, "P", 01777);
         addFile(l, "P/card.pdf", "card.pdf", kClerk, kClerk, 0644);
         l.prints = "P";
         l.membersShare = false;  // no hand in the clerk's own print
     },
     {Step::WholeWrite}},
};

class ArrangedShares : public ShareRow {};

TEST_P(ArrangedShares, GainTheMemberNothing) {
    runRow(kArranged);
}
INSTANTIATE_TEST_SUITE_P(Rows, ArrangedShares,
                         ::testing::Combine(::testing::Range(0, int(std::size(kArranged))),
                                            ::testing::Values(mode_t(002), mode_t(022))),
                         rowName);

// The link `path` of the layout, of `uid`'s, made to lead to `to` instead.
void relink(Layout& l, const QString& path, const QString& to, uid_t uid) {
    l.items.erase(std::remove_if(l.items.begin(), l.items.end(),
                                 [&](const Item& i) { return i.path == path; }),
                  l.items.end());
    addLink(l, path, to, "abs", uid);
}

// Root's data folder of links, which the clerk may not write in, whose links
// a Restore cannot take its work to: the address book's into another folder
// of the group's, or to another name in the common folder (beside a table of
// that name that is not the clerk's), or the prayers' index no link but a
// file there, which no work elsewhere would build again; or all into root's
// common folder, which the clerk may not make files in either. The Restore is refused saying who
// lets the clerk write where the work would be done (the data folder, or the
// common folder), and done once that remedy is followed (the group given the
// folder by an access-list entry): the backup's tables then in place.
TEST_F(ShareLayouts, RootsDataFolderOfLinksRestoresOnceTheClerkMayWriteInIt) {
    const struct {
        const char* what;
        std::function<void(Layout&)> layOut;
        const char* named;  // the folder the remedy lets the clerk write in
    } rows[] = {
        {"the address book's link leading into another folder of the group's",
         [](Layout& l) {
             addFolder(l, "other", 0, kFuneral, 02775);
             addFile(l, "other/maildata.dbf", "maildata.dbf", 0, kFuneral, 0664);
             relink(l, "R/data/maildata.dbf", "other/maildata.dbf", 0);
         },
         "R/data"},
        {"the address book's link leading to another name in the common folder",
         [](Layout& l) {
             addFile(l, "common/addresses.dbf", "maildata.dbf", 0, kFuneral, 0664);
             addFile(l, "common/maildata.dbf", "own.dbf", 0, kFuneral, 0664);
             relink(l, "R/data/maildata.dbf", "common/addresses.dbf", 0);
         },
         "R/data"},
        {"the prayers' index an ordinary file of root's in the data folder",
         [](Layout& l) {
             l.items.erase(
                 std::remove_if(l.items.begin(), l.items.end(),
                                [](const Item& i) { return i.path == "R/data/prname.ntx"; }),
                 l.items.end());
             addFile(l, "R/data/prname.ntx", "card.pdf", 0, 0, 0644);
         },
         "R/data"},
        {"the links leading into root's common folder the clerk may not make files in",
         [](Layout& l) { refolder(l, "common", 0, 0, 0755); }, "common"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Layout l = groupShare();
        rootsFolderOfLinks(l);
        row.layOut(l);
        const Outcome refused = run(l, Step::Restore, dir_.path());
        EXPECT_FALSE(refused.done);
        EXPECT_TRUE(refused.told.contains("Have the user root, who owns the folder " + dir_.path() +
                                          '/' + row.named + ", let this user write in it"))
            << refused.told.toStdString();
        refolder(l, row.named, 0, 0, 0755, "g:4500:rwx,d:g:4500:rwx");
        const Outcome freed = run(l, Step::Restore, dir_.path());
        EXPECT_TRUE(freed.done) << freed.told.toStdString();
        EXPECT_TRUE(freed.faults.isEmpty()) << freed.faults.join("\n").toStdString();
    }
}

// A share whose start folder belongs to a user number this computer knows
// no account of (made on a workstation that knows it), its tables the
// group's: the
// steps are refused, naming that number as one this computer does not know
// and what frees them; once the account is known here, as a member of the
// group, they are done.
TEST_F(ShareLayouts, AShareOfAUserThisComputerDoesNotKnowIsToldSoUntilItIsKnown) {
    constexpr uid_t kElsewhere = 23001;
    Layout l = groupShare();
    refolder(l, "S", 0, kFuneral, 03775);
    refolder(l, "S/data", kElsewhere, kFuneral, 02775);
    for (Item& i : l.items)
        if (i.path.startsWith("S/data/") && i.kind == Item::File) i.uid = kOther;
    for (const Step step : {Step::Start, Step::Append, Step::Backup}) {
        SCOPED_TRACE(stepName(step));
        Layout unknown = l;
        const Outcome o = run(unknown, step, dir_.path());
        EXPECT_FALSE(o.done);
        EXPECT_TRUE(o.told.contains("the user number 23001, whom this computer does not know"))
            << o.told.toStdString();
        EXPECT_TRUE(
            o.told.contains("Have the IT make the user number 23001 known on this "
                            "computer, with the groups it has on the computers that "
                            "share "))
            << o.told.toStdString();
        EXPECT_FALSE(o.told.contains("does not exist")) << o.told.toStdString();
        Layout known = l;
        known.alsoKnown = {{"qfelsewhere", kElsewhere, {kElsewhere, kFuneral}}};
        const Outcome freed = run(known, step, dir_.path());
        EXPECT_TRUE(freed.done) << freed.told.toStdString();
        EXPECT_TRUE(freed.faults.isEmpty()) << freed.faults.join("\n").toStdString();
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
