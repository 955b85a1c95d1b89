#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>

#include "runtime/gui/printjob.h"

class QListWidget;
class QPainter;
class QPrinter;

namespace qf::prayers {

class PRINTPRAYERSDLG;

// The cell of position 1..4 (upper left, upper right, lower left, lower
// right) on a prayer page, in device pixels from the printable area's top
// left: 3.75 x 4.75 inch cells, the right column 4.25 inch in, the lower row
// 5 inch above the printable bottom. Lengths are truncated to whole pixels.
QRect prayerCell(int position, int dpiX, int dpiY, int printableHeight);

// "Prayers": a print job of four prayers to a page, drawn from the dialog's
// preview so that a printed prayer breaks its lines as the preview does.
// Prints every prayer in name order, or the prayers selected in the list in
// the list's order.
class PPPRINTER {
public:
    PPPRINTER(const QString& jobName, QPrinter* device, PRINTPRAYERSDLG* dialog, QListWidget* list,
              bool selectedOnly);

    // The printer can be used.
    bool ISVALID() const;
    // Runs the whole job as an rt::PrintJob; false with `error` set when it
    // did not go out whole, saying why and what came out: nothing is printed
    // when the prayers table cannot be opened (`error` saying why, as
    // tableProblem does) or the text of a prayer to print cannot be read,
    // `error` naming those prayers, why and what to do.
    bool START(QString* error);
    // The job went whole to a file that held an earlier print.
    bool replacedAFile() const { return job_ && job_->replacedAFile(); }

private:
    // Draws every page of the job; pages after the first are begun here.
    void PRINTEREXPOSE();
    // Draws the prayer `rtf` into `cell`; false, the job stopped, when it
    // cannot.
    bool drawPrayer(const QString& rtf, const QRect& cell);
    // The names selected in the list, in its order.
    QStringList selectedNames() const;
    // The prayers the job prints whose text cannot be read, quoted; `why`
    // gets the table engine's reason for the first.
    QStringList unreadablePrayers(QString* why) const;

    QString jobName_;
    QPrinter* device_;
    std::unique_ptr<rt::PrintJob> job_;
    QPointer<PRINTPRAYERSDLG> dialog_;
    QPointer<QListWidget> list_;
    bool selectedOnly_;
};

}  // namespace qf::prayers
