/*
 * Builds a fixed-size confirmation box around one prayer name and runs it modally. Nothing is
 * deleted here: the buttons end the dialog with a number, which SHOW returns and result() keeps,
 * and acting on it is left to the caller.
 */
#include "prayers/delprayer.h"

#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include "dialogs/dialogcontrols.h"
#include "runtime/gui/dialogunits.h"

namespace qf::prayers {

DELPRAYER::DELPRAYER(QWidget* owner, const QString& name) : QDialog(owner) {
    setObjectName(QStringLiteral("DELPRAYER"));
    setWindowTitle(QStringLiteral("Delete a Prayer"));
    const rt::DialogUnits du(font());
    setFixedSize(du.size(224, 85));

    auto* text = new QLabel(QStringLiteral("The following prayer will be deleted."), this);
    text->setGeometry(du.rect(40, 11, 142, 13));
    name_ = new QLineEdit(name.trimmed(), this);
    name_->setObjectName(QStringLiteral("THESINGLELINEEDIT1"));
    name_->setGeometry(du.rect(43, 30, 137, 13));
    name_->setReadOnly(true);
    name_->setEnabled(false);
    // Drawn dark although the field is disabled.
    QPalette dark = name_->palette();
    dark.setColor(QPalette::Disabled, QPalette::Text, Qt::black);
    name_->setPalette(dark);

    auto* ok = makeButton(this, "PUSHBUTTON1", QStringLiteral("&OK"), du.rect(52, 60, 53, 14));
    auto* cancel =
        makeButton(this, "PUSHBUTTON2", QStringLiteral("&Cancel"), du.rect(116, 60, 53, 14));
    // The numbers are QDialog's own Accepted (1) and Rejected (0), so Escape or closing the
    // window, which Qt turns into reject(), gives the same answer as Cancel.
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(0); });
}

int DELPRAYER::SHOW() {
    return exec();
}

}  // namespace qf::prayers
