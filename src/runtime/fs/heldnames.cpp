#include "runtime/fs/heldnames.h"

#include <signal.h>
#include <unistd.h>

#include <QMutex>
#include <QSysInfo>
#include <cerrno>
#include <vector>

#include "runtime/fs/folder.h"

namespace qf::rt {

namespace {

// The one list. Kinds join it as their makers' sources are loaded and
// leave it only as the program ends; it is read under the same lock.
struct List {
    QMutex lock;
    std::vector<const HeldName*> kinds;
};

List& list() {
    static List held;
    return held;
}

}  // namespace

HeldName::HeldName(Kind kind, Form form, QString prefix, QString suffix, QString what)
    : kind_(kind),
      form_(form),
      prefix_(std::move(prefix)),
      suffix_(std::move(suffix)),
      what_(std::move(what)) {
    List& held = list();
    const QMutexLocker locked(&held.lock);
    held.kinds.push_back(this);
}

HeldName::~HeldName() {
    List& held = list();
    const QMutexLocker locked(&held.lock);
    std::erase(held.kinds, this);
}

bool HeldName::matches(const QString& name) const {
    const auto starts = [&] { return name.startsWith(prefix_, Qt::CaseInsensitive); };
    const auto ends = [&] { return name.endsWith(suffix_, Qt::CaseInsensitive); };
    const qsizetype between = name.size() - prefix_.size() - suffix_.size();
    switch (form_) {
        case Form::Named:
            return name.compare(prefix_, Qt::CaseInsensitive) == 0;
        case Form::Ending:
            return name.size() > suffix_.size() && ends();
        case Form::Around:
            return between > 0 && starts() && ends() &&
                   heldNameOf(name.mid(prefix_.size(), between)) != nullptr;
        case Form::Starting:
            return name.size() > prefix_.size() && starts();
        case Form::Dated:
            return name.size() > prefix_.size() && starts() && name.at(prefix_.size()).isDigit();
        case Form::Work:
            // Any host's: a work name of another workstation is held too.
            return between > 0 && starts() && ends() &&
                   name.mid(prefix_.size(), between).contains(QLatin1Char('-'));
    }
    return false;
}

QString HeldName::workName(const QString& tail) const {
    return prefix_ + QSysInfo::machineHostName() + QStringLiteral("-%1").arg(::getpid()) + tail +
           suffix_;
}

pid_t HeldName::processOf(const QString& name) const {
    const QString start = prefix_ + QSysInfo::machineHostName() + QLatin1Char('-');
    if (form_ != Form::Work || !name.startsWith(start) || !name.endsWith(suffix_) ||
        name.size() <= start.size() + suffix_.size())
        return 0;
    // Read from the right: a host's name may hold '-' and digits, so that
    // "<prefix>vm-4000000-12" is host "vm-4000000", process 12.
    QString rest = name.mid(prefix_.size(), name.size() - prefix_.size() - suffix_.size());
    if (suffix_.isEmpty()) rest = rest.section(QLatin1Char('-'), 0, -2);
    const int dash = int(rest.lastIndexOf(QLatin1Char('-')));
    if (dash < 0 || rest.left(dash) != QSysInfo::machineHostName()) return 0;
    bool number = false;
    const pid_t pid = pid_t(rest.mid(dash + 1).toLong(&number));
    return number && pid > 0 ? pid : 0;
}

const HeldName* heldNameOf(const QString& name) {
    List& held = list();
    std::vector<const HeldName*> kinds;
    {
        const QMutexLocker locked(&held.lock);
        kinds = held.kinds;
    }
    // Read without the lock: an Around kind asks the list again.
    for (const HeldName* kind : kinds)
        if (kind->form() == HeldName::Form::Named && kind->matches(name)) return kind;
    for (const HeldName* kind : kinds)
        if (kind->form() != HeldName::Form::Named && kind->matches(name)) return kind;
    return nullptr;
}

void clearStaleWorkFiles(const Folder& folder, const HeldName& work) {
    const std::optional<QStringList> names = folder.names();
    if (!names) return;
    for (const QString& name : *names) {
        const pid_t pid = work.processOf(name);
        if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        // A link under the name goes as a link: what it leads to is not ours.
        folder.clear(name);
    }
}

}  // namespace qf::rt
