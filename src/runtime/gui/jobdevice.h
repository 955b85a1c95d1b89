#pragma once

#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <memory>

#include "runtime/gui/printerthread.h"

class QPrinter;

namespace qf::rt {

class ToolkitAnswers;

// Whether `device` writes a file rather than feed a printer.
bool writesFile(const QPrinter& device);

// The property of a device's print engine where Qt's CUPS engine keeps the
// printer's own options, as its print dialog sets them: name and value in
// turn.
constexpr int kPrinterOptions = 0xfe00;

// The paper the clerk took in a page set-up for the printer `printer`;
// none where `paper` is invalid.
struct TakenPaper {
    QString printer;
    QPageSize paper;
};
// What `chosen` holds where `paperChosen`: its printer and its paper.
TakenPaper takenPaper(const QPrinter* chosen, bool paperChosen);
// The paper the printer `name` is set to now: `said`, the one the print
// scheduler gives (media-default), where valid, else the one its
// description gives, as the toolkit reads it (asking the scheduler).
QPageSize printersPaper(const QString& name, const QPageSize& said);

// The paper of a job on the printer `printer`: the paper `taken` for that
// printer, else `printersOwn`, the paper the printer is set to in the print
// scheduler (invalid: none known).
QPageSize jobPaper(const TakenPaper& taken, const QString& printer, const QPageSize& printersOwn);

// The paper the job on `device` asks the print scheduler for: the one the
// printer's own options (kPrinterOptions) name, where they name one, else
// the device's; they hold over it as the job is sent.
QPageSize sentPaper(const QPrinter& device);

// "Letter paper (8.5 x 11 in), landscape"; a size without a name by its
// inches.
QString describePaper(const QPageSize& paper, QPageLayout::Orientation orientation);

// A device writing `file` (none yet where empty), made without asking the
// print service.
std::unique_ptr<QPrinter> fileDevice(const QString& file);

// The one way a print job gets its device: a new device on the printer the
// clerk chose, `chosen` (the program's printing device; null for the
// computer's default printer), on that printer's paper (jobPaper, with
// printersPaper). Where `chosen` writes a file, the device writes that
// file, and nothing asks the print service.
// Otherwise the scheduler is asked first, and then the toolkit, which asks
// it too as it makes any device (the printer, its description and paper),
// all on `thread` (printerthread.h), each question bounded by the
// scheduler's silence (printscheduler.h).
// - Null, with `stop` saying so, where the scheduler does not answer, or
//   the printer thread is still held by an earlier question that did not
//   answer (told at once), or the clerk gave up waiting (`*cancelled`
//   set, where given).
// - Where the chosen printer is no longer there, a device on the
//   computer's default printer and its own paper, with `stop` the stop to
//   tell (printerGone): it is printed on only once the clerk chose its
//   printer in a printer set-up of the job's own. Where no scheduler runs,
//   the device the toolkit makes (which writes no file and feeds no
//   printer), with `stop` saying so for a printer chosen.
// - Otherwise the device, `stop` empty.
// Where `toolkit` is given (a device made for a set-up to open on, in its
// wait), what the toolkit asks of the printer as it makes the device is
// answered from one look-up (askForToolkit), handed back in `*toolkit` for
// the set-up (null where none was made for it).
std::unique_ptr<QPrinter> makeJobDevice(const QPrinter* chosen, bool paperChosen, QString* stop,
                                        TaskThread thread = TaskThread::Printer,
                                        bool* cancelled = nullptr,
                                        std::shared_ptr<ToolkitAnswers>* toolkit = nullptr);

}  // namespace qf::rt
