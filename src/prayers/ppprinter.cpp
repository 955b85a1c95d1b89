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

QRect prayerCell(int position, int dpiX, int dpiY, int printableHeight) {
    const int width = int(3.75 * dpiX);
    const int height = int(4.75 * dpiY);
    const int left = position == 2 || position == 4 ? int(4.25 * dpiX) : 0;
    const int top = position >= 3 ? printableHeight - int(5.0 * dpiY) : 0;
    return QRect(left, top, width, height);
}

PPPRINTER::PPPRINTER(const QString& jobName, QPrinter* device, PRINTPRAYERSDLG* dialog,
                     QListWidget* list, bool selectedOnly)
    : job_(jobName), device_(device), dialog_(dialog), list_(list), selectedOnly_(selectedOnly) {}

bool PPPRINTER::ISVALID() const {
    return device_ && device_->isValid() && dialog_ && list_;
}

bool PPPRINTER::START(QString* error) {
    device_->setDocName(job_);
    // A file gets the paper every design prints on, as the editors give it.
    if (device_->outputFormat() == QPrinter::PdfFormat)
        device_->setPageSize(QPageSize(fileSheetFor(), QPageSize::Inch));
    QPainter painter;
    if (!painter.begin(device_)) {
        if (error)
            *error = QStringLiteral("The printer %1 cannot be opened.")
                         .arg(device_->printerName().isEmpty() ? device_->outputFileName()
                                                               : device_->printerName());
        return false;
    }
    PRINTEREXPOSE(painter);
    return painter.end();
}

void PPPRINTER::drawPrayer(QPainter& painter, const QString& rtf, const QRect& cell) {
    dialog_->setRICHEDIT1(rtf);
    const rt::DesignPicture picture = dialog_->METAGET();
    if (!picture.isNull()) picture.play(painter, cell);
}

int PPPRINTER::PRINTEREXPOSE(QPainter& painter) {
    const int dpiX = device_->logicalDpiX();
    const int dpiY = device_->logicalDpiY();
    const int printable = device_->height();
    data::CPPRAYERS table(true, true);
    showNetPathWarning(table.folderWarning());
    if (!table.isOpen()) return 0;
    table.goTop();
    int pages = 1;

    if (!selectedOnly_) {
        if (table.eof()) return 0;
        for (int position = 1;; ++position) {
            if (position > 4) {
                device_->newPage();
                ++pages;
                position = 1;
            }
            drawPrayer(painter, table.PRTEXT().toString(),
                       prayerCell(position, dpiX, dpiY, printable));
            table.skip();
            if (table.eof()) break;
        }
    } else {
        QStringList names;  // in the list's order
        for (int row = 0; row < list_->count(); ++row)
            if (list_->item(row)->isSelected()) names.append(list_->item(row)->text().trimmed());
        const int n = int(names.size());
        if (n == 0) return 0;
        for (int done = 0; done < n; done += 4) {
            if (done > 0) {
                device_->newPage();
                ++pages;
            }
            for (int position = 1; position <= 4 && done + position <= n; ++position) {
                const QString& name = names.value(done + position - 1);
                if (!name.isEmpty() && table.seek(paddedPrayerName(name)))
                    drawPrayer(painter, table.PRTEXT().toString(),
                               prayerCell(position, dpiX, dpiY, printable));
            }
        }
    }
    table.close();
    return pages;
}

}  // namespace qf::prayers
