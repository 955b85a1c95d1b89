#pragma once

#include <QPageSize>
#include <QString>

typedef struct cups_option_s cups_option_t;

namespace qf::rt {

// The print scheduler (CUPS) as a print asks it: every question on a
// connection of its own whose every wait ends after kSchedulerWait ms, so
// that a scheduler that takes the connection and never answers (stopped,
// hung) stops the print within seconds instead of holding the window.

constexpr int kSchedulerWait = 5000;

struct PrinterLookup {
    enum class Status {
        Known,        // the scheduler has the printer
        Unknown,      // the scheduler answered that it has no such printer
        NoScheduler,  // nothing takes the connection: no scheduler runs
        NoAnswer,     // it took the connection and did not answer in time
        Failed,       // it answered with another error
    };
    Status status = Status::Failed;
    QString name;     // the printer's name (for the default printer)
    QPageSize paper;  // its default paper (media-default); invalid if none
};

// What the scheduler says of the printer `name` (a queue, or a queue and
// its instance, of which the queue is asked); an empty name asks for the
// computer's default printer.
PrinterLookup lookUpPrinter(const QString& name);

// The stops told for a print to the printer `name`.
QString printerGone(const QString& name);
QString schedulerSilent(const QString& name);

// The stop told for a job to the printer `name` that was made, or may have
// been, when the scheduler stopped answering, and could not be cancelled:
// it may still print once the scheduler answers again.
QString jobMayStillPrint(const QString& name);

// How a send to the printer ended.
enum class SendOutcome {
    Sent,           // the scheduler confirmed the job whole
    Refused,        // it answered with a refusal; a job made is cancelled
    NoAnswer,       // it did not answer in time; no job is left (none was
                    // made, or the one made was cancelled)
    MayStillPrint,  // it stopped answering once a job was asked for, and the
                    // job could not be cancelled: it may print when it
                    // answers again
};

// Sends `file` to the printer `name` as one job named `title` with
// `options`. A job made but not confirmed whole is cancelled, with a
// request bounded as every other. For Refused, `refusal`, when not empty,
// holds the scheduler's words (else cupsLastErrorString() does).
SendOutcome sendToPrinter(const QString& name, const QString& file, const QString& title, int count,
                          cups_option_t* options, QString* refusal);

}  // namespace qf::rt
