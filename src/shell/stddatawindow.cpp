/*
 * Shows one table in a child window of the shell, with its own menu, and prints that window as a
 * picture. The constructor takes an open table or opens one by name, then puts either a form or
 * the reason for its absence in the body. Closing and printing both test `form_`, which is set
 * only when the table could be shown. Menu choices go to the shell, which finds the method by
 * name, and the destructor takes the window off the shell's list.
 */
#include "shell/stddatawindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QVBoxLayout>

#include "controls/editorprompts.h"
#include "runtime/gui/messagebox.h"
#include "runtime/gui/printjob.h"
#include "runtime/table/table.h"
#include "shell/dataform.h"
#include "shell/qflogo.h"
#include "shell/standardshellmenu.h"
#include "shell/standardshellwindow.h"

namespace qf::shell {

STDDATAWINDOW::STDDATAWINDOW(STANDARDSHELLWINDOW* owner, const QString& fileName, bool readOnly,
                             std::unique_ptr<rt::Table> server)
    : QMdiSubWindow(nullptr), owner_(owner), server_(std::move(server)) {
    // An accepted close deletes the window, so the destructor, and REMOVECHILD with it, follows
    // from FILECLOSE too.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    menu_ = new STANDARDSHELLMENU(body);
    layout->setMenuBar(menu_);
    // The shell is also the connection's context object, so Qt drops the connection when the shell
    // is destroyed and the captured pointer is not used after that.
    if (owner)
        connect(menu_, &STANDARDSHELLMENU::chosen, owner,
                [owner](int, const QByteArray& name) { owner->dispatchCommand(name); });

    // With a table handed in, `fileName` serves just for the messages and the title.
    if (!server_) {
        server_ = std::make_unique<rt::Table>();
        server_->open(fileName, rt::Table::Mode{true, readOnly});
    }
    if (server_->guarded()) {
        // Its folder is refused until it is put right: said once, and the
        // window is not shown.
        checkTable(QStringLiteral("The table ") + fileName, *server_);
    } else if (server_->isOpen()) {
        form_ = new DataForm(server_.get(), readOnly, body);
        layout->addWidget(form_);
    } else {
        auto* why = new QLabel(server_->refused()
                                   ? QStringLiteral("The table is in use at another workstation.")
                                   : server_->lastError(),
                               body);
        why->setWordWrap(true);
        layout->addWidget(why);
    }
    setWidget(body);
    setWindowTitle(QStringLiteral("Browse Database: ") + fileName);
    setWindowIcon(QFLOGO());
}

STDDATAWINDOW::~STDDATAWINDOW() {
    if (owner_) owner_->REMOVECHILD(this);
}

// Saves the pending record first. When that fails, No keeps the window and the edits, while Yes
// reverts the record before the close goes on.
void STDDATAWINDOW::closeEvent(QCloseEvent* e) {
    if (form_ && !form_->save()) {
        const auto answer = rt::showMessage(
            this, QStringLiteral("Browse Database"),
            QStringLiteral("The changes to this record could not be saved. Close the window and "
                           "lose them?"),
            rt::MessageButtons::YesNo, rt::MessageIcon::Question);
        if (answer != rt::MessageAnswer::Yes) {
            e->ignore();
            return;
        }
        form_->revert();
    }
    QMdiSubWindow::closeEvent(e);
}

void STDDATAWINDOW::FILEPRINT() {
    if (!owner_) return;
    if (!form_) {
        // Nothing of the table is shown: a print would hold only why.
        rt::showMessage(this, QStringLiteral("Browse Database"),
                        QStringLiteral("Nothing was printed: ") +
                            tableProblem(QStringLiteral("the table"), *server_),
                        rt::MessageButtons::Ok, rt::MessageIcon::Warning);
        return;
    }
    QString stop;
    bool cancelled = false;
    const std::unique_ptr<QPrinter> device = owner_->jobDevice(&stop, &cancelled);
    // Tested before the device is used, since that can be null when the wait was cancelled.
    if (!stop.isEmpty()) {
        // A wait the clerk cancelled is told as a Cancel is.
        rt::showMessage(this, QStringLiteral("Browse Database"), stop, rt::MessageButtons::Ok,
                        cancelled ? rt::MessageIcon::Information : rt::MessageIcon::Warning);
        return;
    }
    QPrinter* printer = device.get();
    rt::PrintJob job(*printer);
    const bool printed = job.run([&] {
        QPainter* p = job.painter();
        if (!p) return;
        // The window as it is on screen, scaled to the page's width at most.
        QWidget* what = widget();
        const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
        // The second limit keeps a narrow window at its size on a 96 dpi screen. At 600 dpi and
        // 4800 pixels of page width, a window 1000 wide gets min(4.8, 6.25) = 4.8 and fills the
        // width; one 600 wide gets min(8, 6.25) = 6.25 and stays narrower.
        const double scale =
            std::min(double(page.width()) / what->width(), double(printer->resolution()) / 96.0);
        p->scale(scale, scale);
        what->render(p);
        job.itemDone();
    });
    // A print on a real printer ends without a message.
    if (printed)
        tellWithoutPrinter(this, QStringLiteral("Browse Database"), *printer, job.replacedAFile());
    else
        rt::showMessage(this, QStringLiteral("Browse Database"), job.report(),
                        rt::MessageButtons::Ok, rt::MessageIcon::Warning);
}

void STDDATAWINDOW::FILECLOSE() {
    close();
}

}  // namespace qf::shell
