#pragma once

#include <QDialog>
#include <QPointer>

#include "runtime/gui/windowinput.h"

class QProgressBar;
class QPushButton;

namespace qf {

// The modeless "Printing . . ." window of a running job: progress (the
// items drawn, and a last step for the job's going out) and a
// Cancel that asks the printer (by its ABORT method) to stop before the next
// item. It has no close box. While it lives (the job's run), what the clerk
// does reaches no other window shown as it was made: the job lets the
// Cancel in, and no window starts another print meanwhile.
class PRINTABORT : public QDialog {
    Q_OBJECT
public:
    PRINTABORT(QWidget* editor, QObject* printer);

    QPushButton* cancelButton() const { return cancel_; }
    QProgressBar* progressBar() const { return progress_; }

public slots:
    void setProgress(int done, int total);

private:
    QPointer<QObject> printer_;
    QPushButton* cancel_;
    QProgressBar* progress_;
    rt::WindowsHeld held_{this};
};

}  // namespace qf
