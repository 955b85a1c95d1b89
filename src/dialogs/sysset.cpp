/*
 * Loads the process-wide settings into the controls of the Preferences dialog and, on Update,
 * carries them back and on to the settings file. The constructor builds the controls first and
 * fills them last. UPDATE makes its checks before it changes a value, then assigns, writes through
 * writeSettings and looks up the network folder; only a lookup without a warning closes the dialog
 * with RESULT 1. RESETDEFAULTS touches the controls alone, so its choices count only after an
 * Update.
 */
#include "dialogs/sysset.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "common/netpath.h"
#include "common/settingsrecord.h"
#include "common/settingsvalues.h"
#include "controls/editorprompts.h"
#include "controls/typedtext.h"
#include "dialogs/dialogcontrols.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/messagebox.h"
#include "runtime/text/cp1252.h"

namespace qf {

SYSSET::SYSSET(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("SysSetDlg"));
    setModal(true);
    setWindowTitle(QStringLiteral("Preferences"));
    const rt::DialogUnits du(font());
    setFixedSize(du.size(262, 129));
    auto* feed = new QGroupBox(QStringLiteral("Type of printer manual feed"), this);
    feed->setObjectName(QStringLiteral("GROUPBOX1"));
    feed->setGeometry(du.rect(10, 5, 102, 43));
    auto* exits = new QGroupBox(QStringLiteral("When printing landscape"), this);
    exits->setObjectName(QStringLiteral("GROUPBOX2"));
    exits->setGeometry(du.rect(147, 5, 102, 43));
    edge_ =
        makeRadio(this, "RADIOBUTTON1", QStringLiteral("Edge justified"), du.rect(20, 18, 80, 11));
    centred_ = makeRadio(this, "RADIOBUTTON2", QStringLiteral("Centered"), du.rect(20, 29, 80, 11));
    right_ = makeRadio(this, "RADIOBUTTON3", QStringLiteral("Right edge exits first"),
                       du.rect(157, 18, 82, 11));
    left_ = makeRadio(this, "RADIOBUTTON4", QStringLiteral("Left edge exits first"),
                      du.rect(157, 29, 83, 11));
    // The four radio buttons are all made on the dialog itself, not inside the group boxes.
    // Without a button group for each pair Qt would treat them as one exclusive set, and choosing
    // a paper feed would clear the landscape choice.
    auto* feedGroup = new QButtonGroup(this);
    feedGroup->addButton(edge_);
    feedGroup->addButton(centred_);
    auto* exitGroup = new QButtonGroup(this);
    exitGroup->addButton(right_);
    exitGroup->addButton(left_);
    paper_ = new QCheckBox(QStringLiteral("Set printer paper size parameters"), this);
    paper_->setObjectName(QStringLiteral("CHECKBOX1"));
    paper_->setGeometry(du.rect(10, 55, 121, 11));
    mode2_ = new QCheckBox(QStringLiteral("Use Yahrzeit mode 2"), this);
    mode2_->setObjectName(QStringLiteral("CHECKBOX2"));
    mode2_->setGeometry(du.rect(150, 55, 80, 11));
    // Kept and stored for older settings files; the Hebrew-date calculation
    // treats a death after sunset one way only.
    mode2_->setEnabled(false);
    mode2_->setToolTip(
        QStringLiteral("No longer has an effect: a death after sunset always "
                       "counts from the next day."));
    makeLabel(this, "FIXEDTEXT1", QStringLiteral("Network path:"), du.rect(4, 78, 47, 13));
    path_ = new QLineEdit(this);
    path_->setObjectName(QStringLiteral("SINGLELINEEDIT1"));
    path_->setGeometry(du.rect(51, 76, 203, 13));
    auto* update =
        makeButton(this, "PUSHBUTTON1", QStringLiteral("&Update"), du.rect(16, 100, 54, 12));
    auto* cancel =
        makeButton(this, "PUSHBUTTON2", QStringLiteral("&Cancel"), du.rect(96, 100, 53, 12));
    auto* reset = makeButton(this, "PUSHBUTTON3", QStringLiteral("Reset &Defaults"),
                             du.rect(199, 100, 53, 13));

    (GLPMFEDGE ? edge_ : centred_)->setChecked(true);
    (GLRITEDGE ? right_ : left_)->setChecked(true);
    paper_->setChecked(GLPSETSIZ);
    path_->setText(GNETPATH);
    // A disabled box still holds its check mark, so UPDATE stores the loaded value again unchanged
    // unless RESETDEFAULTS has cleared it.
    mode2_->setChecked(GLYPMODE2);

    connect(update, &QPushButton::clicked, this, &SYSSET::UPDATE);
    connect(reset, &QPushButton::clicked, this, &SYSSET::RESETDEFAULTS);
    // Escape reaches reject() without passing here; RESULT is then still its initial 0, since
    // UPDATE sets 1 only just before accept().
    connect(cancel, &QPushButton::clicked, this, [this] {
        RESULT = 0;
        reject();
    });
}

// Both refusals return before the first assignment, so a path that is turned down leaves the
// process-wide values and the file as they were and the dialog open.
void SYSSET::UPDATE() {
    if (!tablesCanStore(this, windowTitle(),
                        {{QStringLiteral("The network path"), path_, path_->text()}}))
        return;
    // The folder as the table stores it, letters composed: the one checked
    // now is the one the next start finds.
    QString path = rt::cp1252::composed(path_->text().trimmed());
    // "C:\data" becomes "C:\data\", and a path that already ends so is kept. An empty path stays
    // empty: a lone backslash would name the root of the current drive.
    if (!path.isEmpty() && !path.endsWith(u'\\')) path += u'\\';
    // The table keeps 80 characters; a longer folder would be stored cut and
    // point somewhere else at the next start.
    if (path.size() > kNetPathWidth) {
        rt::showMessage(
            this, QStringLiteral("Network path too long"),
            QStringLiteral("The network path can have at most %1 characters.").arg(kNetPathWidth),
            rt::MessageButtons::Ok, rt::MessageIcon::Warning);
        path_->setFocus();
        return;
    }
    GLPMFEDGE = edge_->isChecked();
    GLRITEDGE = right_->isChecked();
    GLPSETSIZ = paper_->isChecked();
    GLYPMODE2 = mode2_->isChecked();
    GNETPATH = path;
    // The result is not needed here: a failed write has already been told, and the values hold for
    // this run, so the folder is looked up either way.
    writeSettings();
    // No path is passed in, so this call has to come after the new one is in place.
    const NetPath net = _GETNETPATH();
    if (net.warning.isEmpty()) {
        RESULT = 1;
        accept();
        return;
    }
    // By now the values are set and the write has been tried. The dialog stays open to let the
    // path be corrected, and another Update runs the whole sequence again.
    showNetPathWarning(net.warning);
    path_->setFocus();
}

// Success means that no problem text is left, not merely that the write answered true. A failure
// without a text is given the "in use" wording, so the message has a reason to show in its second
// line.
bool SYSSET::writeSettings() {
    QString problem;
    if (!writeSettingsRecord({{QStringLiteral("LPMFEDGE"), GLPMFEDGE},
                              {QStringLiteral("LRITEDGE"), GLRITEDGE},
                              {QStringLiteral("LPSETSIZ"), GLPSETSIZ},
                              {QStringLiteral("NETPATH"), GNETPATH},
                              {QStringLiteral("LYPMODE2"), GLYPMODE2}},
                             &problem) &&
        problem.isEmpty())
        problem = QStringLiteral("The settings file sysset.dbf is in use elsewhere.");
    if (problem.isEmpty()) return true;
    rt::showMessage(this, QStringLiteral("Preferences"),
                    QStringLiteral("The settings could not be saved; they apply until Quillfern "
                                   "ends.\n%1")
                        .arg(problem),
                    rt::MessageButtons::Ok, rt::MessageIcon::Warning);
    return false;
}

// Checking one button of a pair clears the other through its button group, so only the default one
// is named here.
void SYSSET::RESETDEFAULTS() {
    edge_->setChecked(true);
    right_->setChecked(true);
    paper_->setChecked(false);
    mode2_->setChecked(false);
    path_->clear();
    rt::showMessage(this, QStringLiteral("Settings returned to original values"),
                    QStringLiteral("To permanently save these default settings, press 'Update'"),
                    rt::MessageButtons::Ok, rt::MessageIcon::Warning);
}

}  // namespace qf
