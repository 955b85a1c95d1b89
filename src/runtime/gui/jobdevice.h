#pragma once

#include <QString>
#include <memory>

class QPrinter;

namespace qf::rt {

// The one way a print job gets its device: a new device on the printer the
// clerk chose, `chosen` (the program's printing device; null for the
// computer's default printer), on that printer's paper: the paper chosen on
// `chosen` in a page set-up where `paperChosen`, else the paper the printer
// is set to in the print scheduler, never the toolkit's own default. Where
// `chosen` writes a file (no printer), the device writes that file. Every
// question to the scheduler is bounded (printscheduler.h), and the
// toolkit's own, which it cannot bound, are made only once the scheduler
// has answered.
// - Null, with `stop` saying so, where the scheduler does not answer.
// - A device on another printer, with `stop` the stop to tell, where the
//   chosen printer is no longer there (or the scheduler is gone): it is
//   printed on only once the clerk chose its printer in a printer set-up
//   of the job's own.
// - Otherwise the device, `stop` empty.
std::unique_ptr<QPrinter> makeJobDevice(const QPrinter* chosen, bool paperChosen, QString* stop);

}  // namespace qf::rt
