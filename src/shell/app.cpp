#include "shell/app.h"

#include <QDir>
#include <QThread>

#include "runtime/fs/startfolder.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/table/table.h"
#include "shell/qflogo.h"
#include "shell/standardshellwindow.h"

namespace qf::shell {

APP::APP(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Quillfern"));
    // Every window, also a box shown without an owner, carries the icon.
    setWindowIcon(QFLOGO());
    setFont(rt::dialogFont());
}

int APP::START() {
    // The working directory is the start folder: every file named without a
    // folder is found and created there.
    rt::setStartFolder(QDir::currentPath());
    rt::Table::setDeletedHidden(true);

    GOSHELL = new STANDARDSHELLWINDOW(qApp);
    if (GOSHELL->ended()) {  // ended by its set-up: nothing is shown
        delete GOSHELL.data();
        return 0;
    }
    GOSHELL->setAttribute(Qt::WA_DeleteOnClose);
    GOSHELL->resize(1024, 720);
    GOSHELL->showNormal();
    GOSHELL->showSplash();
    QThread::msleep(500);
    return exec();
}

}  // namespace qf::shell
