#include "dialogs/printabort.h"

#include <QProgressBar>
#include <QPushButton>

#include "dialogs/dialogcontrols.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/dispatch.h"

namespace qf {

PRINTABORT::PRINTABORT(QWidget* editor, QObject* printer) : QDialog(editor), printer_(printer) {
    setObjectName(QStringLiteral("PrintAbortDlg"));
    setModal(false);
    // A caption without a close box: Cancel is the only way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Printing . . ."));
    const rt::DialogUnits du(font());
    setFixedSize(du.size(166, 50));
    makeLabel(this, "FIXEDTEXT1", QStringLiteral("Print job in progress . ."),
              du.rect(10, 12, 77, 12));
    cancel_ = makeButton(this, "PUSHBUTTON1", QStringLiteral("&Cancel"), du.rect(99, 11, 53, 13));
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("PROGRESS1"));
    progress_->setGeometry(du.rect(10, 32, 142, 10));
    progress_->setRange(0, 1);
    progress_->setValue(0);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        // The job stops before its next item; the editor keeps the printer
        // until the job has returned.
        rt::invokeMethod(printer_, "ABORT");
        close();
    });
}

void PRINTABORT::setProgress(int done, int total) {
    // One step more than the items: the job's going out, which may take a
    // while over a slow link, so the bar is not full while it is sent.
    progress_->setRange(0, qMax(0, total) + 1);
    progress_->setValue(done);
}

}  // namespace qf
