#pragma once

#include <QDialog>
#include <QPointer>

#include "runtime/gui/windowinput.h"

class QProgressBar;
class QPushButton;

namespace qf {

// The modeless "Printing . . ." window of a running job: progress (the
// items drawn, then the job going out as it leaves this computer) and a
// Cancel that asks the printer (by its ABORT method) to stop before the next
// item. It has no close box; Escape, and a close the window system asks
// for, are its Cancel. It stays up until the job has returned (finish()),
// its Cancel greyed once clicked: while it lives, what the clerk does
// reaches no other window shown as it was made (the job lets the Cancel
// in, and no window starts another print meanwhile), so a print under way
// is never hidden.
class PRINTABORT : public QDialog {
    Q_OBJECT
public:
    PRINTABORT(QWidget* editor, QObject* printer);

    QPushButton* cancelButton() const { return cancel_; }
    QProgressBar* progressBar() const { return progress_; }
    // The job returned: the window closes.
    void finish();

public slots:
    void setProgress(int done, int total);
    // While the job goes out: `left` bytes of its `size` have left this
    // computer.
    void setSent(qint64 left, qint64 size);
    // Escape: the Cancel.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void cancel();
    // The bar's steps for the job's going out, after the items'.
    int sendSteps() const;

    QPointer<QObject> printer_;
    QPushButton* cancel_;
    QProgressBar* progress_;
    int items_ = 0;  // the job's items, the bar's steps but the last
    bool finished_ = false;
    rt::WindowsHeld held_{this};
};

}  // namespace qf
