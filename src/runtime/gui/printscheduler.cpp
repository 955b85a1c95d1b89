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
                   cups_option_t* options, bool* noAnswer) {
    *noAnswer = false;
    SchedulerConnection connection;
    if (!connection.http()) {
        *noAnswer = true;
        return false;
    }
    // libcups asks for the printer first on the same connection: a
    // scheduler that does not answer is given up on before any job is made.
    const int job = cupsPrintFile2(connection.http(), queueOf(name).constData(),
                                   QFile::encodeName(file).constData(),
                                   title.toLocal8Bit().constData(), count, options);
    if (job > 0) return true;
    *noAnswer = connection.timedOut();
    return false;
}

}  // namespace qf::rt
