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

QString jobMayStillPrint(const QString& name) {
    return QCoreApplication::translate(
               "qf::rt::PrintJob",
               "The printer %1 chosen in the printer setup cannot be reached: the printing "
               "service of this computer does not answer. The job may still print once it "
               "answers again: look at the printer's queue before printing again.")
        .arg(name);
}

namespace {

// Cancels the job `job` of the printer `queue` on a connection of its own;
// true when the scheduler answered that it did.
bool cancelJob(const QByteArray& queue, bool asClass, int job) {
    SchedulerConnection connection;
    if (!connection.http()) return false;
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     asClass ? "/classes/%s" : "/printers/%s", queue.constData());
    ipp_t* request = ippNewRequest(IPP_OP_CANCEL_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ipp_t* response = cupsDoRequest(connection.http(), request, "/");
    const bool cancelled = response && !connection.timedOut() &&
                           ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE;
    ippDelete(response);
    return cancelled;
}

}  // namespace

SendOutcome sendToPrinter(const QString& name, const QString& file, const QString& title, int count,
                          cups_option_t* options, QString* refusal) {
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
        found.status == PrinterLookup::Status::NoAnswer)
        return SendOutcome::NoAnswer;
    // The scheduler's own word for the refusal stays cupsLastError's.
    if (found.status != PrinterLookup::Status::Known) return SendOutcome::Refused;
    QFile document(file);
    if (!document.open(QIODevice::ReadOnly)) return SendOutcome::Refused;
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
    // A request that had no answer may yet have made the job, which is not
    // known to cancel it.
    if (!response || connection.timedOut()) {
        ippDelete(response);
        return SendOutcome::MayStillPrint;
    }
    int job = 0;
    if (ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE)
        if (ipp_attribute_t* a = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER))
            job = ippGetInteger(a, 0);
    ippDelete(response);
    if (job <= 0) return SendOutcome::Refused;
    bool written = cupsStartDocument(connection.http(), queue.constData(), job, jobName.constData(),
                                     CUPS_FORMAT_AUTO, 1) == HTTP_STATUS_CONTINUE;
    while (written && !document.atEnd()) {
        const QByteArray chunk = document.read(64 * 1024);
        written =
            !chunk.isEmpty() && cupsWriteRequestData(connection.http(), chunk.constData(),
                                                     size_t(chunk.size())) == HTTP_STATUS_CONTINUE;
    }
    // The document's end, and the scheduler's answer to it read here: the
    // status libcups keeps for a response that never came may be the job's.
    ipp_t* answer = written ? cupsGetResponse(connection.http(), "/") : nullptr;
    const bool timedOut = connection.timedOut();
    const bool whole =
        answer && !timedOut && ippGetStatusCode(answer) <= IPP_STATUS_OK_EVENTS_COMPLETE;
    ippDelete(answer);
    if (whole) return SendOutcome::Sent;
    // A job left without its whole document is cancelled; the refusal
    // stays the one told.
    if (!timedOut) {
        *refusal = QString::fromUtf8(cupsLastErrorString());
        cancelJob(queue, asClass, job);
        return SendOutcome::Refused;
    }
    // The scheduler may yet take the document whole once it answers again,
    // and print it, unless the job is cancelled.
    return cancelJob(queue, asClass, job) ? SendOutcome::NoAnswer : SendOutcome::MayStillPrint;
}

}  // namespace qf::rt
