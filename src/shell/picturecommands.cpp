#include "imaging/dlgimages.h"
#include "shell/standardshellwindow.h"

namespace qf::shell {

void STANDARDSHELLWINDOW::OPENIMAGES() {
    // The dialog destroys itself when it ends, which empties OIMGR.
    if (!OIMGR) OIMGR = new DLGIMAGES;
    qobject_cast<QDialog*>(OIMGR.data())->exec();
}

void STANDARDSHELLWINDOW::VIEWIMAGES() {
    QPointer<DLGIMAGES> dialog = new DLGIMAGES(this, QString());
    dialog->exec();
    delete dialog.data();
}

}  // namespace qf::shell
