#pragma once

#include <functional>
#include <memory>

#include "editor/editorcommands.h"
#include "editor/printplan.h"
#include "runtime/gui/jobdevice.h"

class QPrinter;

namespace qf {

class SheetPrinter;

// Where a sequence job runs when not on the editor's defaults.
struct SequenceJob {
    // The parent of the progress window, so that its Cancel answers while a
    // modal dialog of the job's own is up (the post card's merge selection);
    // the editor when null.
    QWidget* progressOwner = nullptr;
    // A device configured by the product's own printer set-up (printer or
    // file, paper, tray, duplex), kept as it is, instead of a new one on the
    // printer chosen for the program.
    QPrinter* device = nullptr;
    // The running printer's object name instead of the profile's.
    QString printerClass;
    // The paper the printer was set to as the job was set up (as the print
    // service said it then): where the printer is set to another when the
    // job goes out, it stops, telling so. None: not looked at.
    rt::TakenPaper printersPaper;
};

// The layout editor every product opens: the last layer, which prints the
// sheet and keeps the print adjustments of the format.
class LayoutEditor : public EditorCommands {
    Q_OBJECT
public:
    using EditorCommands::EditorCommands;

    // Prints full sheets of the design: the product's print dialog, the
    // paper, then the sheet printer with the progress window. The window
    // refuses to close until the job has returned.
    Q_INVOKABLE void PRINTIT();
    // Prints `count` different items of the design in one job, laid over the
    // positions of the plan made for `request` (one copy): before item n's
    // design picture is taken, `prepareItem(n)` readies the design (the post
    // card's merge record). Items run from `count` down when `reverse`.
    // False when the job did not print every item (cancelled or failed;
    // either is told with what came out of it); a job whose items would
    // come out cut on the printer's paper stops before anything is sent
    // (cutOnPaper), and so does one whose printer's paper was changed since
    // the job was set up.
    bool printSequence(const PrintRequest& request, int count, bool reverse,
                       const std::function<void(int number)>& prepareItem,
                       const SequenceJob& job = {});
    // Stores the adjustments of APRINTS (28 horizontal, 29 vertical, 30
    // scale) in the format's record; a record that cannot be written is
    // reported. False when nothing was stored.
    Q_INVOKABLE bool UPFORMAT();
    // The print dialog's save: puts the values into APRINTS, then stores them.
    Q_INVOKABLE bool UPFORMAT(int sadj, int hadj, int vadj);

protected:
    // A new device of a job on the printer chosen for the program and its
    // paper (shell::jobDevice), readied. Where the print scheduler does not
    // answer, the device is on no file yet; where that printer is no longer
    // there, Qt keeps the device on another one. Then `gone` is the stop to
    // tell the clerk: the device prints only once the clerk has chosen its
    // printer or a file in a printer setup of the job's own; otherwise
    // `gone` is empty. Null where the clerk gave up waiting for the print
    // service (`gone` says so): the print ends, the clerk told by
    // tellNoDevice.
    std::unique_ptr<QPrinter> newDevice(QString* gone) const;
    // Tells `gone`, why no device was made (a wait cancelled, as told of a
    // Cancel), or why the one made cannot be printed on (a stop).
    void tellNoDevice(const QString& gone, bool made);
    // The device of a job: `given`, when there is one, readied for this
    // editor's job and otherwise as configured; else a new one kept in
    // `own`; null, the clerk told why, where the printer chosen for the
    // program cannot be printed on.
    QPrinter* jobDevice(QPrinter* given, std::unique_ptr<QPrinter>& own);
    // Readies `device` as printSequence does for a job of `request`: the
    // orientation and the paper the job prints on.
    void readySequenceDevice(const PrintRequest& request, QPrinter& device);
    // The last job went whole to a file that held an earlier print.
    bool lastJobReplacedAFile() const { return replacedAFile_; }
    // The last job went whole to a printer that was stopped, which holds it.
    bool lastJobPrinterStopped() const { return printerStopped_; }

private:
    // The job name, orientation and, for a PDF file, resolution of this
    // editor's jobs.
    void readyDevice(QPrinter& device) const;
    // The plan of one print: the product's sheet on a copy of APRINTS, then
    // its plan hook; the paper set on `device`.
    PrintPlan makePlan(const PrintRequest& request, QPrinter& device);
    // The plan of a printSequence job on `device`, readied for it: the
    // orientation of `request` and the plan's paper set on it.
    PrintPlan sequencePlan(const PrintRequest& request, QPrinter& device);
    // Runs a job with the progress window (a child of `progressOwner`, the
    // editor when null), holding OPRNTR until it returns; a job that did not
    // go out whole is told with what came out of it.
    bool runJob(SheetPrinter& printer, QWidget* progressOwner = nullptr);
    // Why the items of `printer`'s sequence would come out cut on its
    // printer, as the print service says the printer is now: the paper the
    // job asks for and its page are not the sheet's, or the printer has no
    // such paper, or its paper was changed since `set` (the one it had as
    // the job was set up), or something drawn on an item would fall outside
    // what the printer prints on it (the print adjustment named where it
    // is the cause). Empty where every item comes out whole, and for a
    // file, which holds the whole page; where the clerk gave up waiting for
    // the service, the job is cancelled instead.
    QString cutOnPaper(SheetPrinter& printer, const rt::TakenPaper& set) const;

    bool replacedAFile_ = false;
    bool printerStopped_ = false;
};

}  // namespace qf
