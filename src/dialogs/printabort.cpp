#include "dialogs/printabort.h"

#include <QCloseEvent>
#include <QProgressBar>
#include <QPushButton>

#include "dialogs/dialogcontrols.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/dispatch.h"

namespace qf {

namespace {

// The bar's units in each step: an item, or the job's going out.
constexpr int kStep = 1000;

}  // namespace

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
    connect(cancel_, &QPushButton::clicked, this, &PRINTABORT::cancel);
}

void PRINTABORT::cancel() {
    // The job stops before its next item, or gives its send up; the window
    // stays until the job has returned, so that what holds the other
    // windows is on the screen.
    if (finished_ || !cancel_->isEnabled()) return;
    cancel_->setEnabled(false);
    rt::invokeMethod(printer_, "ABORT");
}

void PRINTABORT::reject() {
    if (finished_)
        QDialog::reject();
    else
        cancel();
}

void PRINTABORT::closeEvent(QCloseEvent* event) {
    if (finished_) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    cancel();
}

void PRINTABORT::finish() {
    finished_ = true;
    close();
}

int PRINTABORT::sendSteps() const {
    // The job's going out, which may take a while over a slow link, so the
    // bar is not full while it is sent: one item's step, and a tenth of the
    // bar at least, so that it moves with what leaves also after a thousand
    // items.
    return qMax(kStep, items_ * kStep / 9);
}

void PRINTABORT::setProgress(int done, int total) {
    items_ = qMax(0, total);
    progress_->setRange(0, items_ * kStep + sendSteps());
    progress_->setValue(qBound(0, done, items_) * kStep);
}

void PRINTABORT::setSent(qint64 left, qint64 size) {
    if (size <= 0) return;
    // Full only once the job returned: what left is not yet confirmed.
    const qint64 part = (sendSteps() - 1) * qBound<qint64>(0, left, size) / size;
    progress_->setValue(items_ * kStep + int(part));
}

}  // namespace qf
