#include "runtime/gui/printscheduler.h"

#include <cups/cups.h>

#include <QCoreApplication>
#include <QFile>
#include <QSizeF>

namespace qf::rt {

namespace {

// A connection to the scheduler of its own, not libcups' shared one, whose
// waits libcups would renew for minutes: each wait here gives up after
// kSchedulerWait ms and says so.
class SchedulerConnection {
public:
    SchedulerConnection()
        : http_(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                             kSchedulerWait, nullptr)) {
        if (http_)
            httpSetTimeout(http_, kSchedulerWait / 1000.0, &SchedulerConnection::giveUp, this);
    }
    ~SchedulerConnection() {
        if (http_) httpClose(http_);
    }
    SchedulerConnection(const SchedulerConnection&) = delete;
    SchedulerConnection& operator=(const SchedulerConnection&) = delete;

    http_t* http() const { return http_; }
    bool timedOut() const { return timedOut_; }

private:
    static int giveUp(http_t*, void* self) {
        static_cast<SchedulerConnection*>(self)->timedOut_ = true;
        return 0;
    }

    http_t* http_;
    bool timedOut_ = false;
};

QPageSize paperOf(const char* media) {
    const pwg_media_t* pwg = media ? pwgMediaForPWG(media) : nullptr;
    if (!pwg || pwg->width <= 0 || pwg->length <= 0) return {};
    // PWG sizes are in hundredths of a millimetre.
    return QPageSize(QSizeF(pwg->width / 100.0, pwg->length / 100.0), QPageSize::Millimeter,
                     QString(), QPageSize::FuzzyMatch);
}

// One question about the printer `queue` (the default printer when empty)
// on `connection`.
PrinterLookup ask(SchedulerConnection& connection, const QByteArray& queue, bool asClass) {
    PrinterLookup found;
    static const char* const wanted[] = {"printer-name", "media-default"};
    ipp_t* request =
        ippNewRequest(queue.isEmpty() ? IPP_OP_CUPS_GET_DEFAULT : IPP_OP_GET_PRINTER_ATTRIBUTES);
    if (!queue.isEmpty()) {
        char uri[HTTP_MAX_URI];
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                         ippPort(), asClass ? "/classes/%s" : "/printers/%s", queue.constData());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    }
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(std::size(wanted)), nullptr, wanted);
    ipp_t* response = cupsDoRequest(connection.http(), request, "/");
    if (!response) {
        // A connection the scheduler broke off is no answer either.
        found.status = PrinterLookup::Status::NoAnswer;
        return found;
    }
    const ipp_status_t status = ippGetStatusCode(response);
    if (status == IPP_STATUS_ERROR_NOT_FOUND) {
        found.status = PrinterLookup::Status::Unknown;
    } else if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
        found.status = PrinterLookup::Status::Failed;
    } else {
        found.status = PrinterLookup::Status::Known;
        if (ipp_attribute_t* a = ippFindAttribute(response, "printer-name", IPP_TAG_NAME))
            found.name = QString::fromUtf8(ippGetString(a, 0, nullptr));
        if (ipp_attribute_t* a = ippFindAttribute(response, "media-default", IPP_TAG_ZERO))
            found.paper = paperOf(ippGetString(a, 0, nullptr));
    }
    ippDelete(response);
    return found;
}

QByteArray queueOf(const QString& name) {
    return name.section(QLatin1Char('/'), 0, 0).toLocal8Bit();
}

}  // namespace

PrinterLookup lookUpPrinter(const QString& name) {
    SchedulerConnection connection;
    if (!connection.http()) {
        PrinterLookup none;
        none.status = PrinterLookup::Status::NoScheduler;
        return none;
    }
    const QByteArray queue = queueOf(name);
    PrinterLookup found = ask(connection, queue, false);
    // A class of printers is asked for where it lives.
    if (found.status == PrinterLookup::Status::Unknown && !queue.isEmpty())
        found = ask(connection, queue, true);
    if (connection.timedOut()) found.status = PrinterLookup::Status::NoAnswer;
    if (found.status == PrinterLookup::Status::Known && !queue.isEmpty() && found.name.isEmpty())
        found.name = name;
    return found;
}

QString printerGone(const QString& name) {
    return QCoreApplication::translate(
               "qf::rt::PrintJob",
               "The printer %1 chosen in the printer setup is no longer on this computer; choose "
               "one in the printer setup. Nothing was printed.")
        .arg(name);
}

QString schedulerSilent(const QString& name) {
    if (name.isEmpty())
        return QCoreApplication::translate("qf::rt::PrintJob",
                                           "The print cannot be made: the printing service of "
                                           "this computer does not answer. Nothing was printed.");
    return QCoreApplication::translate(
               "qf::rt::PrintJob",
               "The printer %1 chosen in the printer setup cannot be reached: the printing "
               "service of this computer does not answer. Nothing was printed.")
        .arg(name);
}

bool sendToPrinter(const QString& name, const QString& file, const QString& title, int count,
                   cups_option_t* options, bool* noAnswer, QString* refusal) {
    *noAnswer = false;
    // The scheduler's words for a refusal, unless set where they would be
    // lost.
    refusal->clear();
    SchedulerConnection connection;
    const QByteArray queue = queueOf(name);
    // The printer is asked for first: a scheduler that does not answer is
    // given up on before it is asked to make a job it would make once it
    // answers again.
    PrinterLookup found = connection.http() ? ask(connection, queue, false) : PrinterLookup();
    const bool asClass = found.status == PrinterLookup::Status::Unknown && !connection.timedOut();
    if (asClass) found = ask(connection, queue, true);
    if (!connection.http() || connection.timedOut() ||
        found.status == PrinterLookup::Status::NoAnswer) {
        *noAnswer = true;
        return false;
    }
    // The scheduler's own word for the refusal stays cupsLastError's.
    if (found.status != PrinterLookup::Status::Known) return false;
    QFile document(file);
    if (!document.open(QIODevice::ReadOnly)) return false;
    // The job, then its one document, each on this connection.
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     asClass ? "/classes/%s" : "/printers/%s", queue.constData());
    ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    const QByteArray jobName = title.toLocal8Bit();
    if (!jobName.isEmpty())
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                     jobName.constData());
    cupsEncodeOptions2(request, count, options, IPP_TAG_OPERATION);
    cupsEncodeOptions2(request, count, options, IPP_TAG_JOB);
    cupsEncodeOptions2(request, count, options, IPP_TAG_SUBSCRIPTION);
    ipp_t* response = cupsDoRequest(connection.http(), request, "/");
    int job = 0;
    if (response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE)
        if (ipp_attribute_t* a = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER))
            job = ippGetInteger(a, 0);
    ippDelete(response);
    if (job <= 0) {
        *noAnswer = connection.timedOut() || !response;
        return false;
    }
    bool written = cupsStartDocument(connection.http(), queue.constData(), job, jobName.constData(),
                                     CUPS_FORMAT_AUTO, 1) == HTTP_STATUS_CONTINUE;
    while (written && !document.atEnd()) {
        const QByteArray chunk = document.read(64 * 1024);
        written =
            !chunk.isEmpty() && cupsWriteRequestData(connection.http(), chunk.constData(),
                                                     size_t(chunk.size())) == HTTP_STATUS_CONTINUE;
    }
    const ipp_status_t finished = written ? cupsFinishDocument(connection.http(), queue.constData())
                                          : IPP_STATUS_ERROR_INTERNAL;
    if (finished <= IPP_STATUS_OK_EVENTS_COMPLETE) return true;
    *noAnswer = connection.timedOut();
    // A job left without its whole document is cancelled where the
    // scheduler still answers; the refusal stays the one told.
    if (!*noAnswer) {
        *refusal = QString::fromUtf8(cupsLastErrorString());
        cupsCancelJob2(connection.http(), queue.constData(), job, 0);
    }
    return false;
}

}  // namespace qf::rt
