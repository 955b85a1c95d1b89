#pragma once

#include <QString>
#include <functional>
#include <memory>

class QPrinter;
class QWidget;

namespace qf::rt {

class ToolkitAnswers;

// The toolkit's printer set-ups (the printer, its properties and paper;
// the page set-up), which ask the print scheduler themselves as they open
// and as the clerk chooses in them, each question bounded as every other
// (printscheduler.h). A set-up opens only once a question of its own
// answered; once a question of the toolkit gave up, the toolkit asks
// nothing more in it, and one that is open is closed as soon as the window
// answers again, with every window it opened over itself, and what was
// chosen in it is not taken.

enum class SetupKind {
    Printer,  // the printer, its properties, paper and copies
    Page,     // the paper and its margins
};

// How a printer set-up ended.
enum class SetupEnd {
    Accepted,    // the clerk took what the set-up shows: it is on the device
    Rejected,    // the clerk closed it: the device is as it was
    Unanswered,  // the printing service did not answer before a page set-up
                 // opened, or stopped answering while a set-up was open, or
                 // the printer taken there cannot be had; `stop` says so
    Cancelled,   // the clerk gave up waiting for the printing service before
                 // it opened; `stop` says so, as a Cancel is told
};

// Runs the set-up of `kind` on `device`, owned by `parent`. A device that
// writes a file opens its set-up without asking first, and keeps it open
// where what the toolkit asked as it opened had no answer (the clerk may
// still take the file). A printer's set-up (`SetupKind::Printer`) on a
// printer the service does not answer for opens on a file instead, saying
// so: a file taken there is on `device` once accepted. A page set-up on
// such a printer does not open. `unreached`: the service was just found
// not to answer (for the device's printer, or as the device was made, which
// then writes no file yet), and is not asked again. A printer's set-up on
// a device made while the service did not answer (which writes no file
// yet), or on a file taken only because it did not answer (`*stopgap`,
// where given: set once a file is taken in a set-up that offered a file
// only, cleared once anything is taken where a printer could be chosen),
// opens, where the service answers now, on `printer`, the printer chosen
// for the program (none: the computer's default printer). A set-up on any
// other device that writes a file shows that file. `readyFile` (where
// given) readies a device that writes a file as the job prints on it: a
// set-up that offers a file only shows the file on that page, whatever
// device it was made from. Our question whether the printer answers and
// what the toolkit asks as the set-up opens are one chain of questions
// (printscheduler.h), and nothing is asked once it gave up. `madeWith`:
// the toolkit's answers for the device's printer, looked up as the device
// was just made for this set-up in the same wait (makeJobDevice), which it
// opens from without asking again. `pageChosen` (where given): the clerk
// opened the printer's Properties, where its paper and the page's turn are
// chosen; taken without, the page is the one the set-up opened on where
// that printer was kept and can hold it.
SetupEnd runPrinterSetup(SetupKind kind, QPrinter& device, QWidget* parent, QString* stop,
                         bool unreached = false, const QString& printer = {},
                         bool* stopgap = nullptr,
                         const std::function<void(QPrinter&)>& readyFile = {},
                         std::shared_ptr<ToolkitAnswers> madeWith = nullptr,
                         bool* pageChosen = nullptr);

// The stop told in place of a printer set-up, for the printer `name` (none:
// the computer's default printer), where the scheduler does not answer.
QString setupUnanswered(const QString& name);

}  // namespace qf::rt
