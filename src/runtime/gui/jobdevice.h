#pragma once

#include <QString>
#include <memory>

class QPageSize;
class QPrinter;

namespace qf::rt {

// A new device on the printer `name`, or on the computer's default printer
// where `name` is empty or names no printer the toolkit knows (printerName()
// says which); a device writing a file where there is no printer. The
// toolkit asks the print scheduler as it makes a device (for the printer,
// its description, its paper), without a bound: where `schedulerRuns` (a
// scheduler took the connection of a bounded question just before), the
// device is made on a thread of its own and waited for kSchedulerWait ms
// (printscheduler.h), so that a scheduler that stops answering cannot hold
// the window; where none runs, the toolkit's questions fail at once, and
// the device is made on the calling thread, as it is where no thread can
// start (a per-user process limit). `ownPaper`, when given, receives the
// printer's own default paper as the toolkit reads it (invalid for a
// file). Null where it was not made in time; what the thread makes is then
// thrown away as it ends.
std::unique_ptr<QPrinter> newDevice(const QString& name, bool schedulerRuns,
                                    QPageSize* ownPaper = nullptr);

// The one way a print job gets its device: a new device on the printer the
// clerk chose, `chosen` (the program's printing device; null for the
// computer's default printer), on that printer's paper: the paper chosen on
// `chosen` in a page set-up where `paperChosen`, else the paper the printer
// is set to in the print scheduler, never the toolkit's own default. Where
// `chosen` writes a file (no printer), the device writes that file. Every
// question to the scheduler is bounded (printscheduler.h), and the
// toolkit's own, which it cannot bound, are made only once the scheduler
// has answered, on a thread of their own (newDevice).
// - Null, with `stop` saying so, where the scheduler does not answer.
// - A device on another printer, with `stop` the stop to tell, where the
//   chosen printer is no longer there (or the scheduler is gone): it is
//   printed on only once the clerk chose its printer in a printer set-up
//   of the job's own.
// - Otherwise the device, `stop` empty.
std::unique_ptr<QPrinter> makeJobDevice(const QPrinter* chosen, bool paperChosen, QString* stop);

// Asks the scheduler, bounded, before a dialog of the toolkit opens on
// `device` (a printer set-up, which asks the scheduler itself without a
// bound): the stop to tell in its place where the scheduler does not
// answer, else empty.
QString setupStop(const QPrinter& device);
// The stop told in place of a printer set-up, for the printer `name` (none:
// the computer's default printer), where the scheduler does not answer.
QString setupUnanswered(const QString& name);

}  // namespace qf::rt
