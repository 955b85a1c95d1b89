#pragma once

// What a step over several tables needs of this user, looked at for all of
// them before it refuses: so that one box names every file that refuses and
// one remedy frees the step.

#include <QList>
#include <QString>
#include <QStringList>

namespace qf::rt {
class Folder;
}

namespace qf::data {

struct StepTable {
    enum Need {
        Read,     // reads the table
        Write,    // reads and writes it where it is
        Replace,  // reads it and replaces its files in their folder
    };
    // The table as messages name it ("The layouts table").
    QString what;
    // The table file's path, or with `folder` its name there.
    QString table;
    Need need = Read;
    const rt::Folder* folder = nullptr;
    // The paths of the index files the step opens with it.
    QStringList indexes = {};
    // A file of its own (a record, a lock): no memo file lies beside it.
    bool alone = false;
};

// Why this user may not do a step over `tables`: the tables whose files
// refuse, then `cannot` ("The layouts table and the formats table cannot be
// opened."); on a line of its own each table file, memo file beside it and index
// that refuses what the step needs of it (to read it, to write it), the
// folders of those the step replaces that refuse it, and each link the link
// rule refuses on the way to one of them, in one sentence ("This user may
// not read <a>, <b> and <c>, nor write <d>, nor follow the link <e>."); then
// on a line of its own the remedies of all of them at once in remedyFor's
// words, files of one owner and one need named together ("Have the user
// root, who owns <a>, <b> and <c>, let this user read them; have ... remove
// the link <e> ..., then try again."), so that they followed once free the
// step. Only a lack of right counts (not a disk that can only be read).
// A table with no `what` is not named before `cannot`, which then says the
// whole ("The backup in <folder> cannot be read."). Where this user may
// read every file the step reads and only who could have put files or
// links there refuses them, `unusable` (where given) stands in its place
// ("The backup in <folder> cannot be used."). A folder (given as
// `folder`) this user may not enter is named instead of its files, which
// of them are there being unknown ("This user may not enter the folder
// <f>"; "Have <its owner>, who owns the folder <f>, let this user enter it
// and read the files in it"), so that no remedy names a file that is not
// there; it stands for several. Empty where fewer than
// `fewest` refuse: one alone is told by its open, with the system's or the
// link rule's words and its own remedy. A name that leads nowhere (no file,
// a circle of links) is left to the open, which tells it.
QString stepRefusal(const QList<StepTable>& tables,
                    const QString& cannot = QStringLiteral("cannot be opened."),
                    qsizetype fewest = 2, const QString& unusable = {});

}  // namespace qf::data
