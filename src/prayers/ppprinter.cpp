/*
 * Prints prayers four to a page, either the whole library in table order or the rows selected in
 * the list. START first checks that the table opens and that the texts can be read, then lets the
 * print job call PRINTEREXPOSE, which walks the prayers and passes each found text with its cell
 * to drawPrayer. The dialog's rich text control turns the text into a picture for the page.
 * Failures while drawing are recorded in the job, whose report START hands back.
 */
#include "prayers/ppprinter.h"

#include <QListWidget>
#include <QPainter>
#include <QPrinter>

#include "common/printsetup.h"
#include "controls/editorprompts.h"
#include "data/tables.h"
#include "prayers/prayerrecords.h"
#include "prayers/printprayersdlg.h"
#include "runtime/gui/designpicture.h"

namespace qf::prayers {

// Positions run 1 and 2 across the top, 3 and 4 across the bottom. At 600 dpi with a printable
// height of 6300, a cell is 2250 by 2850, the right column starts at 2550 and the lower row at
// 6300 - 3000 = 3300, which leaves 150 dots below it. The rows stay apart while the printable
// height is at least 9.75 inches.
QRect prayerCell(int position, int dpiX, int dpiY, int printableHeight) {
    const int width = int(3.75 * dpiX);
    const int height = int(4.75 * dpiY);
    const int left = position == 2 || position == 4 ? int(4.25 * dpiX) : 0;
    const int top = position >= 3 ? printableHeight - int(5.0 * dpiY) : 0;
    return QRect(left, top, width, height);
}

PPPRINTER::PPPRINTER(const QString& jobName, QPrinter* device, PRINTPRAYERSDLG* dialog,
                     QListWidget* list, bool selectedOnly)
    : jobName_(jobName),
      device_(device),
      job_(device ? std::make_unique<rt::PrintJob>(*device) : nullptr),
      dialog_(dialog),
      list_(list),
      selectedOnly_(selectedOnly) {}

// To be asked before START, which uses device_ and job_ without testing them; job_ is null when no
// device was given.
bool PPPRINTER::ISVALID() const {
    return device_ && device_->isValid() && dialog_ && list_;
}

QStringList PPPRINTER::selectedNames() const {
    QStringList names;  // in the list's order
    for (int row = 0; row < list_->count(); ++row)
        if (list_->item(row)->isSelected()) names.append(list_->item(row)->text().trimmed());
    return names;
}

// Follows the same choice of prayers as PRINTEREXPOSE, so what is checked is what would be drawn;
// a selected name not found in the table is passed over. An empty answer also comes back when the
// table does not open, which is why START tests that first.
QStringList PPPRINTER::unreadablePrayers(QString* why) const {
    QStringList names;
    data::CPPRAYERS table(true, true);
    if (!table.isOpen()) return names;
    const auto check = [&] {
        if (table.PRTEXT().isValid()) return;
        // Taken at the first unreadable prayer, so `why` keeps that cause while later ones add
        // just their names.
        if (names.isEmpty()) *why = table.lastError();
        names.append(QStringLiteral("\"%1\"").arg(table.PRNAME().toString().trimmed()));
    };
    if (!selectedOnly_) {
        for (bool at = firstPrayer(table); at; at = nextPrayer(table)) check();
    } else {
        for (const QString& name : selectedNames())
            if (!name.isEmpty() && table.seek(paddedPrayerName(name))) check();
    }
    return names;
}

bool PPPRINTER::START(QString* error) {
    // A list that cannot be read prints nothing, not a blank sheet; the
    // open puts a refused folder right first where it can.
    {
        data::CPPRAYERS table(true, true);
        if (!table.isOpen()) {
            if (error)
                *error =
                    tableProblem(QStringLiteral("Nothing was printed: the prayer library"), table);
            return false;
        }
    }
    // A prayer whose text cannot be read would print as an empty cell.
    QString why;
    QStringList unreadable = unreadablePrayers(&why);
    if (!unreadable.isEmpty()) {
        constexpr int kNamed = 10;  // the box stays on the screen
        // With 13 unreadable prayers the message names ten and ends in "3 more".
        const int more = int(unreadable.size()) - kNamed;
        if (more > 0) unreadable = unreadable.mid(0, kNamed) << QStringLiteral("%1 more").arg(more);
        if (error)
            *error = unreadableProblem(
                QStringLiteral("Nothing was printed: the text of %1").arg(unreadable.join(", ")),
                why);
        return false;
    }
    device_->setDocName(jobName_);
    // A file gets the paper every design prints on, as the editors give it.
    if (device_->outputFormat() == QPrinter::PdfFormat)
        device_->setPageSize(QPageSize(fileSheetFor(), QPageSize::Inch));
    if (job_->run([this] { PRINTEREXPOSE(); })) return true;
    if (error) *error = job_->report();
    return false;
}

// False tells the caller to stop printing: no painter, not enough memory, or a stopped job. A null
// picture is no failure; its cell stays empty and still counts as done.
bool PPPRINTER::drawPrayer(const QString& rtf, const QRect& cell) {
    QPainter* painter = job_->painter();
    if (!painter) return false;
    dialog_->setRICHEDIT1(rtf);
    const rt::DesignPicture picture = dialog_->METAGET();
    if (!picture.isNull() && !picture.play(*painter, cell)) {
        job_->outOfMemory(rt::PrintJob::notEnoughMemoryToPrint());
        return false;
    }
    job_->itemDone();
    return !job_->stopped();
}

void PPPRINTER::PRINTEREXPOSE() {
    const int dpiX = device_->logicalDpiX();
    const int dpiY = device_->logicalDpiY();
    const int printable = device_->height();
    data::CPPRAYERS table(true, true);
    showNetPathWarning(table.folderWarning());
    if (!table.isOpen()) {
        // Refused since START looked: the job stops, and nothing goes out.
        job_->fail(tableProblem(QStringLiteral("The prayer library"), table));
        return;
    }

    if (!selectedOnly_) {
        if (!firstPrayer(table)) return;
        for (int position = 1;; ++position) {
            // The fifth prayer finds position at 5, so it starts a new page in cell 1. The page is
            // asked for just when another prayer is there to draw, so four prayers do not leave a
            // blank second sheet.
            if (position > 4) {
                if (!job_->newPage()) return;
                position = 1;
            }
            if (!drawPrayer(table.PRTEXT().toString(), prayerCell(position, dpiX, dpiY, printable)))
                return;
            if (!nextPrayer(table)) break;
        }
    } else {
        const QStringList names = selectedNames();
        const int n = int(names.size());
        // `done` counts the names of finished pages. With six names the first page takes 1 to 4
        // and the second takes 5 and 6, stopping at position 3 because 4 + 3 exceeds 6.
        for (int done = 0; done < n; done += 4) {
            if (done > 0 && !job_->newPage()) return;
            for (int position = 1; position <= 4 && done + position <= n; ++position) {
                const QString& name = names.value(done + position - 1);
                // A name that is empty or no longer in the table leaves its cell blank and the
                // others keep their places; just a false from drawPrayer ends the run.
                if (!name.isEmpty() && table.seek(paddedPrayerName(name)) &&
                    !drawPrayer(table.PRTEXT().toString(),
                                prayerCell(position, dpiX, dpiY, printable)))
                    return;
            }
        }
    }
    table.close();
}

}  // namespace qf::prayers
