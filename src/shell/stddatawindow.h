#pragma once

#include <QMdiSubWindow>
#include <QPointer>
#include <memory>

#include "runtime/table/table.h"

namespace qf::shell {

class DataForm;
class STANDARDSHELLMENU;
class STANDARDSHELLWINDOW;

// A child window of the shell that browses any dBASE table in form view,
// with the main menu of its own. Build it through
// STANDARDSHELLWINDOW::NEWDATAWINDOW.
class STDDATAWINDOW : public QMdiSubWindow {
    Q_OBJECT
public:
    // Opens `fileName` shared, read-only when asked, unless `server` is given.
    STDDATAWINDOW(STANDARDSHELLWINDOW* owner, const QString& fileName, bool readOnly,
                  std::unique_ptr<rt::Table> server = nullptr);
    ~STDDATAWINDOW() override;

    rt::Table* server() const { return server_.get(); }
    // False when the table's folder is refused until it is put right (told
    // to the user): the window is then not shown.
    bool opened() const { return !server_->guarded(); }
    // Null when the table could not be opened.
    DataForm* form() const { return form_; }
    STANDARDSHELLMENU* menu() const { return menu_; }

    Q_INVOKABLE void FILEPRINT();
    Q_INVOKABLE void FILECLOSE();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QPointer<STANDARDSHELLWINDOW> owner_;
    std::unique_ptr<rt::Table> server_;
    STANDARDSHELLMENU* menu_;
    DataForm* form_ = nullptr;
};

}  // namespace qf::shell
