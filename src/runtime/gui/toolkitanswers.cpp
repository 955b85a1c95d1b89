#include "runtime/gui/toolkitanswers.h"

#include <cups/cups.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <cerrno>
#include <map>
#include <optional>
#include <utility>

#include "runtime/gui/printscheduler.h"

namespace qf::rt {

namespace {

template <typename F>
F libcups(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

using GetDests = int (*)(cups_dest_t**);
using GetNamedDest = cups_dest_t* (*)(http_t*, const char*, const char*);
using GetDescription = const char* (*)(const char*);

// The bytes of the file `name` libcups wrote; none where it cannot be read
// whole.
std::optional<QByteArray> readFile(const char* name) {
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    QByteArray bytes;
    char chunk[16384];
    ssize_t n = 0;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) bytes.append(chunk, n);
    ::close(fd);
    if (n < 0) return std::nullopt;
    return bytes;
}

}  // namespace

class ToolkitAnswers {
public:
    ToolkitAnswers() = default;
    ~ToolkitAnswers() {
        if (listed) cupsFreeDests(count, dests);
    }
    ToolkitAnswers(const ToolkitAnswers&) = delete;
    ToolkitAnswers& operator=(const ToolkitAnswers&) = delete;

    // The service's printers, asked once: false where they did not come.
    bool list() {
        if (listed) return true;
        static const auto getDests = libcups<GetDests>("cupsGetDests");
        if (!getDests) return false;
        cups_dest_t* got = nullptr;
        const int n = getDests(&got);
        // None at all is an answer too (libcups says none were found).
        const ipp_status_t said = cupsLastError();
        if (n <= 0 && said > IPP_STATUS_OK_EVENTS_COMPLETE && said != IPP_STATUS_ERROR_NOT_FOUND) {
            cupsFreeDests(n, got);
            return false;
        }
        dests = got;
        count = std::max(n, 0);
        listed = true;
        return true;
    }

    // The printer `name` (the default one where null), `instance` of it
    // where given, as listed; null where it is not.
    const cups_dest_t* find(const char* name, const char* instance) const {
        if (name) return cupsGetDest(name, instance, count, dests);
        for (int i = 0; i < count; ++i)
            if (dests[i].is_default) return &dests[i];
        return nullptr;
    }

    // The description file of the printer `queue`, asked once (none where
    // the service has none for it): false where it did not come. `file`,
    // where given, gets the file libcups wrote, left for its asker (kept
    // here only where it could be read).
    bool describe(const QByteArray& queue, const char** file = nullptr) {
        if (descriptions.count(queue)) return true;
        static const auto getDescription = libcups<GetDescription>("cupsGetPPD");
        if (!getDescription) return false;
        const char* written = getDescription(queue.constData());
        if (!written) {
            if (cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) return false;
            descriptions[queue] = std::nullopt;
            return true;
        }
        std::optional<QByteArray> bytes = readFile(written);
        // Left for its asker to remove, where there is one.
        if (file)
            *file = written;
        else
            ::unlink(written);
        if (!bytes) return file != nullptr;
        descriptions[queue] = std::move(bytes);
        return true;
    }

    bool listed = false;
    cups_dest_t* dests = nullptr;
    int count = 0;
    std::map<QByteArray, std::optional<QByteArray>> descriptions;
};

namespace {

thread_local std::shared_ptr<ToolkitAnswers> answersHere;

// A copy of `from`, as libcups gives one: the asker frees it.
int copyDests(const cups_dest_t* from, int count, cups_dest_t** to) {
    *to = nullptr;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        n = cupsCopyDest(const_cast<cups_dest_t*>(&from[i]), n, to);
        if (cups_dest_t* copy = cupsGetDest(from[i].name, from[i].instance, n, *to))
            copy->is_default = from[i].is_default;
    }
    return n;
}

}  // namespace

std::shared_ptr<ToolkitAnswers> askForToolkit(const QString& queue) {
    const unsigned silences = schedulerGiveUpsHere();
    auto answers = std::make_shared<ToolkitAnswers>();
    if (answers->list()) {
        QByteArray name = queue.section(QLatin1Char('/'), 0, 0).toLocal8Bit();
        if (name.isEmpty())
            if (const cups_dest_t* standard = answers->find(nullptr, nullptr))
                name = standard->name;
        if (!name.isEmpty()) answers->describe(name);
    }
    // What else did not come is asked again as the toolkit asks for it.
    if (schedulerGiveUpsHere() != silences) return nullptr;
    return answers;
}

ToolkitAnswersHere::ToolkitAnswersHere(std::shared_ptr<ToolkitAnswers> answers)
    : outer_(answersHere) {
    if (answers) answersHere = std::move(answers);
}

ToolkitAnswersHere::~ToolkitAnswersHere() {
    answersHere = std::move(outer_);
}

}  // namespace qf::rt

// The toolkit's questions of the print service, through libcups' table of
// imports: answered from the answers in force on the thread, where there
// are any (ToolkitAnswersHere), else asked of the service as libcups asks.

extern "C" int cupsGetDests(cups_dest_t** dests) {
    static const auto getDests = qf::rt::libcups<qf::rt::GetDests>("cupsGetDests");
    qf::rt::ToolkitAnswers* answers = qf::rt::answersHere.get();
    *dests = nullptr;
    if (!answers) return getDests ? getDests(dests) : 0;
    if (!answers->list()) return 0;
    return qf::rt::copyDests(answers->dests, answers->count, dests);
}

extern "C" cups_dest_t* cupsGetNamedDest(http_t* http, const char* name, const char* instance) {
    static const auto getNamed = qf::rt::libcups<qf::rt::GetNamedDest>("cupsGetNamedDest");
    qf::rt::ToolkitAnswers* answers = qf::rt::answersHere.get();
    const cups_dest_t* listed = answers && http == CUPS_HTTP_DEFAULT && answers->list()
                                    ? answers->find(name, instance)
                                    : nullptr;
    if (!listed) return getNamed ? getNamed(http, name, instance) : nullptr;
    cups_dest_t* copy = nullptr;
    qf::rt::copyDests(listed, 1, &copy);
    return copy;
}

extern "C" const char* cupsGetPPD(const char* name) {
    static const auto getDescription = qf::rt::libcups<qf::rt::GetDescription>("cupsGetPPD");
    qf::rt::ToolkitAnswers* answers = qf::rt::answersHere.get();
    if (!answers || !name) return getDescription ? getDescription(name) : nullptr;
    const QByteArray queue(name);
    if (!answers->descriptions.count(queue)) {
        const char* file = nullptr;
        answers->describe(queue, &file);
        return file;
    }
    const std::optional<QByteArray>& bytes = answers->descriptions[queue];
    if (!bytes) return nullptr;
    // A file of its own for each asker, who removes it once read.
    thread_local char file[1024];
    const int fd = cupsTempFd(file, sizeof file);
    if (fd < 0) return nullptr;
    qsizetype at = 0;
    while (at < bytes->size()) {
        const ssize_t n = ::write(fd, bytes->constData() + at, size_t(bytes->size() - at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += n;
    }
    if (::close(fd) != 0 || at != bytes->size()) {
        ::unlink(file);
        return nullptr;
    }
    return file;
}
