#include "addresses/mergelimitdlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "addresses/addresssort.h"
#include "addresses/dlgeditit.h"
#include "common/settingsvalues.h"
#include "dialogs/dialogcontrols.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/onelinefields.h"

namespace qf::addresses {

namespace {

const char* const kLimits[3] = {"CSLIM", "CLLIM", "CZLIM"};

}  // namespace

MERGELIMITDLG::MERGELIMITDLG(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("MERGELIMITDLG"));
    setWindowTitle(QStringLiteral("Select Addressee(s)"));
    const rt::DialogUnits du(font());
    setFixedSize(du.size(202, 115));

    auto* select =
        makeButton(this, "PUSHBUTTON1", QStringLiteral("&Select"), du.rect(27, 90, 53, 12));
    auto* cancel =
        makeButton(this, "PUSHBUTTON2", QStringLiteral("&Cancel"), du.rect(121, 90, 53, 12));
    const QRect places[3] = {du.rect(100, 20, 53, 12), du.rect(100, 40, 53, 12),
                             du.rect(100, 60, 53, 13)};
    const int limits[3] = {5, 18, 10};
    for (int i = 0; i < 3; ++i) {
        edits_[i] = new QLineEdit(this);
        edits_[i]->setObjectName(QStringLiteral("SINGLELINEEDIT%1").arg(i + 1));
        edits_[i]->setGeometry(places[i]);
        if (owner) edits_[i]->setText(owner->property(kLimits[i]).toString());
    }
    edits_[2]->setValidator(zipValidator(edits_[2]));
    for (int i = 0; i < 3; ++i) rt::limitLetters(*edits_[i], limits[i]);
    makeLabel(this, "FIXEDTEXT1", QStringLiteral("Code equals"), du.rect(14, 24, 54, 12));
    makeLabel(this, "FIXEDTEXT2", QStringLiteral("Last name equals"), du.rect(14, 43, 83, 12));
    makeWrappedLabel(this, "FIXEDTEXT6",
                     QStringLiteral("Select for: (Leave all items blank to select entire list)"),
                     du.rect(10, 4, 165, 16));
    makeLabel(this, "FIXEDTEXT10", QStringLiteral("ZIP Code equals"), du.rect(14, 63, 77, 12));
    connect(select, &QPushButton::clicked, this, &MERGELIMITDLG::select);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    edits_[0]->setFocus();
}

int MERGELIMITDLG::SHOW() {
    exec();
    return RESULT;
}

QLineEdit* MERGELIMITDLG::edit(int n) const {
    return n >= 1 && n <= 3 ? edits_[n - 1] : nullptr;
}

void MERGELIMITDLG::select() {
    QString* settings[3] = {&GCPCLIM1, &GCPCLIM2, &GCPCLIM3};
    for (int i = 0; i < 3; ++i) {
        const QString limit = trimmedRight(edits_[i]->text());
        if (parentWidget()) parentWidget()->setProperty(kLimits[i], limit);
        *settings[i] = limit;
    }
    RESULT = 1;
    accept();
}

DLGSEARCH::DLGSEARCH(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("DLGSEARCH"));
    setModal(true);
    setWindowTitle(QStringLiteral("Search "));
    const rt::DialogUnits du(font());
    setFixedSize(du.size(321, 178));
    makeLabel(this, "FIXEDTEXT1", QStringLiteral("Last name from:"), du.rect(16, 46, 54, 12));
    auto* from = new QLineEdit(this);
    from->setObjectName(QStringLiteral("SINGLELINEEDIT1"));
    from->setGeometry(du.rect(72, 42, 87, 12));
    makeLabel(this, "FIXEDTEXT2", QStringLiteral("to:"), du.rect(172, 46, 12, 12));
    auto* to = new QLineEdit(this);
    to->setObjectName(QStringLiteral("SINGLELINEEDIT2"));
    to->setGeometry(du.rect(187, 43, 87, 12));
    makeLabel(this, "FIXEDTEXT3", QStringLiteral("Type ="), du.rect(40, 67, 28, 12));
    auto* code = new QComboBox(this);
    code->setObjectName(QStringLiteral("COMBOBOXEX1"));
    code->setEditable(true);
    code->setGeometry(du.rect(72, 63, 50, 12));
}

}  // namespace qf::addresses
