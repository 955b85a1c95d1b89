#include "data/steprights.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <optional>

#include "runtime/fs/linkrule.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/pathtext.h"
#include "runtime/fs/remedies.h"
#include "runtime/fs/resolve.h"
#include "runtime/table/tablefiles.h"

namespace qf::data {

namespace {

// A file of the step that refuses this user.
struct Refused {
    QString path;  // where the file lies, links followed
    StepTable::Need need;
    bool read = false;    // may not read it
    bool write = false;   // may not write it, and the step writes it
    bool folder = false;  // may not replace files in its folder, and the step does
    bool link = false;    // a link the link rule refuses: the step may not follow it
    bool placed = false;  // a file or folder on its way others could have put where it
                          // lies, and the rule refuses: the step may not use it
    // A folder this user may not enter (`path`), owned by `owner`: which of
    // the files in it are there cannot be told, and each is needed.
    bool enter = false;
    uid_t owner = 0;
};

// "a", "a and b", "a, b and c".
QString listed(const QStringList& items) {
    if (items.size() < 2) return items.value(0);
    return QStringList(items.mid(0, items.size() - 1)).join(QStringLiteral(", ")) +
           QStringLiteral(" and ") + items.last();
}

// What `file` refuses of what the step needs of it, its folder with it;
// nullopt where the file gives all of it, or is no ordinary file (its open
// tells that).
std::optional<Refused> refusedBy(const rt::Resolved& file, StepTable::Need need) {
    if (file.found.kind != rt::NameOnDisk::File) return std::nullopt;
    const QByteArray name = QFile::encodeName(file.name);
    // Only a lack of right: a disk that can only be read is told by the open.
    const auto may = [&](int mode) {
        return ::faccessat(file.folder.fd(), name.constData(), mode, AT_EACCESS) == 0 ||
               (errno != EACCES && errno != EPERM);
    };
    Refused r{file.path(), need};
    r.read = !may(R_OK);
    r.write = need != StepTable::Read && !may(W_OK);
    r.folder = need == StepTable::Replace && !file.folder.mayWrite() && errno == EACCES;
    // A folder that refuses alone is told by the step that writes in it.
    if (!r.read && !r.write) return std::nullopt;
    return r;
}

rt::FailCause causeOf(StepTable::Need need) {
    switch (need) {
        case StepTable::Read:
            return rt::FailCause::NoRightToRead;
        case StepTable::Write:
            return rt::FailCause::NoRightToChange;
        case StepTable::Replace:
            return rt::FailCause::NoRightToReplace;
    }
    return rt::FailCause::NoRight;
}

// The remedies of every file refused, each once, as one sentence: files
// whose remedy is the same but for the file's name named together.
QString remedies(const QList<Refused>& refused) {
    const QString mark = QStringLiteral("\x01");
    QStringList forms;  // a remedy with the file's name marked, in order of first use
    QList<QStringList> files;
    for (const Refused& r : refused) {
        // A folder to enter: the files in it for what the step needs of
        // them, whichever are there.
        if (r.enter) {
            const QString what = r.need == StepTable::Read
                                     ? QStringLiteral("read the files in it")
                                     : QStringLiteral("read and write the files in it");
            forms.append(
                r.owner == rt::fileSystemUser()
                    ? QStringLiteral("Let this user enter the folder %1 and %2").arg(r.path, what)
                    : QStringLiteral("Have %1, who owns the folder %2, let this user "
                                     "enter it and %3")
                          .arg(rt::userName(r.owner), r.path, what));
            files.append(QStringList());
            continue;
        }
        // A link is judged as every open of a table judges it, for a write.
        QString form = rt::remedyFor(r.link || r.placed ? rt::FailCause::NoRight : causeOf(r.need),
                                     r.path, QString());
        form.replace(r.path, mark);
        const qsizetype at = forms.indexOf(form);
        if (at < 0) {
            forms.append(form);
            files.append({r.path});
        } else {
            files[at].append(r.path);
        }
    }
    QStringList sentences;
    for (qsizetype i = 0; i < forms.size(); ++i) {
        QString form = forms[i];
        if (!form.contains(mark)) {
            sentences.append(form);  // the folder's: once
            continue;
        }
        if (files[i].size() > 1 && form.endsWith(QLatin1String(" it"))) {
            form.chop(2);
            sentences.append(form.append(QLatin1String("them")).replace(mark, listed(files[i])));
            continue;
        }
        // One remedy for all the files it frees, never once for each.
        sentences.append(form.replace(mark, listed(files[i])));
    }
    for (qsizetype i = 1; i < sentences.size(); ++i)
        if (sentences[i].startsWith(QLatin1String("Have ")) ||
            sentences[i].startsWith(QLatin1String("Let ")) ||
            sentences[i].startsWith(QLatin1String("You ")))
            sentences[i][0] = sentences[i][0].toLower();
    return sentences.join(QStringLiteral("; ")) + QStringLiteral(", then try again.");
}

}  // namespace

QString stepRefusal(const QList<StepTable>& tables, const QString& cannot, qsizetype fewest,
                    const QString& unusable) {
    QList<Refused> refused;
    QStringList whats;  // the tables refused
    // What the file `file` (a path, or a name of the folder `folder`)
    // refuses of `need`: a link the link rule refuses on its way too, named
    // by the link, so that its remedy is told with the others'.
    const auto look = [&](const rt::Folder* folder, const QString& file, StepTable::Need need) {
        // A folder this user may not enter: which of its files are there
        // cannot be told; named once, for all of them.
        struct stat st {};
        if (folder && ::faccessat(folder->fd(), ".", X_OK, AT_EACCESS) != 0 && errno == EACCES &&
            ::fstat(folder->fd(), &st) == 0) {
            const QString shown = rt::cleanPath(folder->path());
            if (std::none_of(refused.begin(), refused.end(),
                             [&](const Refused& r) { return r.enter && r.path == shown; })) {
                Refused r{shown, need};
                r.enter = true;
                r.owner = st.st_uid;
                refused.append(r);
            }
            return;
        }
        QString at;
        const std::optional<rt::Resolved> reached =
            folder ? rt::resolve(*folder, file, nullptr, &at) : rt::resolve(file, nullptr, &at);
        if (!reached) {
            // One link on the way to several of them (a folder's) is one.
            const bool told = std::any_of(refused.begin(), refused.end(), [&](const Refused& r) {
                return (r.link || r.placed) && r.path == at;
            });
            if (errno == EPERM && !told) {
                const rt::LinkMaker* met = rt::lastRefusedWalk().name(at);
                const bool placed = met && !met->isLink;
                refused.append({at, need, false, false, false, !placed, placed});
            }
            return;
        }
        if (std::optional<Refused> r = refusedBy(*reached, need)) refused.append(*r);
    };
    for (const StepTable& t : tables) {
        const qsizetype before = refused.size();
        const QString memo =
            t.folder ? rt::nameIn(*t.folder, rt::baseNameOf(t.table) + QStringLiteral(".dbt"))
                     : rt::memoFilePath(t.table);
        look(t.folder, t.table, t.need);
        if (!t.alone) look(t.folder, memo, t.need);
        // An index is written where its table is, and never replaced by the step.
        const StepTable::Need indexNeed = t.need == StepTable::Read ? t.need : StepTable::Write;
        for (const QString& index : t.indexes) look(nullptr, index, indexNeed);
        if (refused.size() > before && !t.what.isEmpty())
            whats.append(whats.isEmpty() || t.what.isEmpty()
                             ? t.what
                             : t.what.at(0).toLower() + t.what.mid(1));
    }
    // A folder to enter stands for every file of it the step needs.
    const bool entered =
        std::none_of(refused.begin(), refused.end(), [](const Refused& r) { return r.enter; });
    if (refused.size() < std::max<qsizetype>(entered ? fewest : 1, 1)) return {};
    // What each file refuses, the files of one kind named together.
    QStringList read, both, write, folders, links, placed, enter;
    for (const Refused& r : refused) {
        if (r.enter)
            enter.append(r.path);
        else if (r.link)
            links.append(r.path);
        else if (r.placed)
            placed.append(r.path);
        else if (r.read && r.write)
            both.append(r.path);
        else if (r.read)
            read.append(r.path);
        else if (r.write)
            write.append(r.path);
        const QString folder = rt::folderOf(r.path);
        if (r.folder && !folders.contains(folder)) folders.append(folder);
    }
    QStringList lacks;
    if (!enter.isEmpty())
        lacks.append(QStringLiteral("enter the folder%1 %2")
                         .arg(enter.size() > 1 ? QStringLiteral("s") : QString(), listed(enter)));
    if (!read.isEmpty()) lacks.append(QStringLiteral("read ") + listed(read));
    if (!both.isEmpty()) lacks.append(QStringLiteral("read and write ") + listed(both));
    if (!write.isEmpty()) lacks.append(QStringLiteral("write ") + listed(write));
    if (!folders.isEmpty())
        lacks.append(
            QStringLiteral("make or replace files in the folder%1 %2")
                .arg(folders.size() > 1 ? QStringLiteral("s") : QString(), listed(folders)));
    if (!links.isEmpty())
        lacks.append(QStringLiteral("follow the link%1 %2")
                         .arg(links.size() > 1 ? QStringLiteral("s") : QString(), listed(links)));
    if (!placed.isEmpty())
        lacks.append(QStringLiteral("use %1, which others could have put where %2")
                         .arg(listed(placed), placed.size() > 1 ? QStringLiteral("they lie")
                                                                : QStringLiteral("it lies")));
    // Told as unread only where a file is: the cause may be who could have
    // put them there alone.
    const bool unread = std::any_of(refused.begin(), refused.end(), [](const Refused& r) {
        return r.enter || r.read || r.write || r.folder;
    });
    const QString& headline = unread || unusable.isEmpty() ? cannot : unusable;
    const QString refusedWhole =
        whats.isEmpty() ? headline : listed(whats) + QLatin1Char(' ') + headline;
    return refusedWhole + QStringLiteral("\nThis user may not ") +
           lacks.join(QStringLiteral(", nor ")) + QStringLiteral(".\n") + remedies(refused);
}

}  // namespace qf::data
