#include "runtime/fs/door.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "runtime/fs/failcause.h"
#include "runtime/fs/heldfiles.h"
#include "runtime/fs/linkrule.h"

namespace qf::rt {

// The door's own ways to a writable descriptor, which the folder handle and
// the walk's result keep for it alone.
struct WriteDoor {
    static Fd inPlace(const Resolved& file, bool alsoRead, QString* why, struct stat* state) {
        return file.openAs(alsoRead ? Folder::Use::ReadWrite : Folder::Use::Write, why, state);
    }
    static Fd make(const Folder& folder, const QString& name, bool afresh, mode_t mode,
                   QString* why) {
        return folder.createFile(name, afresh ? Folder::Make::Afresh : Folder::Make::New, why,
                                 mode);
    }
};

namespace {

Fd refused(QString* why, int cause, const QString& text) {
    if (why) *why = text;
    errno = cause;
    return {};
}

// Why a step that means `meant` may not write the ordinary file of the
// state `st`, reached as `file`: empty where it may.
QString heldRefusalOf(const Resolved& file, const struct stat& st, Meant meant) {
    const std::optional<HeldFile> held = heldAsOther(st.st_dev, st.st_ino, meant);
    return held ? heldRefusal(file, *held) : QString();
}

}  // namespace

Fd openToWrite(const Resolved& file, Meant meant, const Opening& how, QString* why) {
    // The name the file takes past a link, whatever lies there or does not,
    // and whatever device number the view it was reached by shows.
    if (const std::optional<HeldFile> named = heldNameReached(file, meant))
        return refused(why, EPERM, heldRefusal(file, *named));
    if (how.way == Opening::InPlace) {
        // What the walk found under the name, past a link named with it; a
        // name taken as itself is told as the open finds it.
        if (const NameOnDisk& found = file.found;
            !file.asItself && found.kind != NameOnDisk::File && found.kind != NameOnDisk::Nothing) {
            const QString kind = fileKind(found.mode);
            return refused(why, found.isFolder() ? EISDIR : EINVAL,
                           file.throughLink()
                               ? QStringLiteral("it is a link to %1, which is not an ordinary "
                                                "file but %2")
                                     .arg(file.linkText, kind)
                               : QStringLiteral("it is not an ordinary file but %1").arg(kind));
        }
        // Judged by the state the open read of the very file it opened.
        struct stat st {};
        Fd fd = WriteDoor::inPlace(file, how.alsoRead, why, &st);
        if (!fd) return fd;
        if (const QString words = heldRefusalOf(file, st, meant); !words.isEmpty())
            return refused(why, EPERM, words);
        return fd;
    }
    // What the new file is to replace, where the name holds one now.
    if (how.way == Opening::Beside || !how.as.isEmpty())
        if (const QString words = heldFileRefusal(file, meant); !words.isEmpty())
            return refused(why, EPERM, words);
    if (how.way == Opening::Beside) {
        Fd fd(::openat(file.folder.fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, how.mode));
        if (fd) {
            // Named later by this run: nobody else put it where it lies.
            madeByThisRun(fd.get());
            return fd;
        }
        const int cause = errno;
        if (cause == EOPNOTSUPP || cause == EISDIR || cause == EINVAL)
            return refused(why, EOPNOTSUPP, systemWords(EOPNOTSUPP));
        return refused(why, cause, writeRefusal(file.folder, file.name, cause));
    }
    const QString& name = how.as.isEmpty() ? file.name : how.as;
    // A name of its own is one of the kind the step means, or of none.
    if (how.as.isEmpty())
        if (const HeldName* kind = heldNameOf(name); kind && !mayTakeName(*kind, meant))
            return refused(why, EPERM, QStringLiteral("%1 is %2").arg(name, kind->what()));
    return WriteDoor::make(file.folder, name, how.way == Opening::Afresh, how.mode, why);
}

Fd openToWrite(const Folder& folder, const QString& name, Meant meant, const Opening& how,
               QString* why) {
    QString words;
    const Resolved file = Resolved::itself(folder, name, &words);
    if (!file.folder.isOpen()) return refused(why, errno, words);
    return openToWrite(file, meant, how, why);
}

}  // namespace qf::rt
