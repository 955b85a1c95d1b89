/*
 * Gives the release upgrade its user interface as a set of callbacks: one asks the question in a
 * modal dialog, one shows a message box, one passes on a network path warning. RELEASEUPGRADE and
 * REBUILDPRAYERINDEX each build a new set for their owner and hand it to the upgrade code. The
 * dialog leaves its outcome in RESULT, which the first callback turns into an Answer once exec has
 * returned.
 */
#include "shell/upgradequestion.h"

#include <QLabel>
#include <QPushButton>

#include "controls/editorprompts.h"
#include "keeping/releaseupgrade.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/messagebox.h"

namespace qf::shell {

namespace {

using upgrade::Answer;
using upgrade::Tone;

// The shell's windows for the upgrade, owned by `owner`.
UpgradeWindows windowsOf(QWidget* owner) {
    // The first two callbacks hold the bare owner pointer, so the owner has to outlive every call
    // made through them.
    return {
        [owner] {
            SETFILES question(owner);
            question.exec();
            // RESULT decides, not what exec returns: Yes and a confirmed No both end in accept(),
            // and only RESULT tells them apart.
            return question.RESULT == 0   ? Answer::None
                   : question.RESULT == 1 ? Answer::No
                                          : Answer::Yes;
        },
        [owner](const QString& caption, const QString& text, Tone tone) {
            rt::showMessage(
                owner, caption, text, rt::MessageButtons::Ok,
                tone == Tone::Warning ? rt::MessageIcon::Warning : rt::MessageIcon::Information);
        },
        [](const QString& warning) { showNetPathWarning(warning); },
    };
}

}  // namespace

SETFILES::SETFILES(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("SetFiles"));
    setWindowTitle(QStringLiteral("WARNING!!!"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    const rt::DialogUnits du(font());
    setFixedSize(du.size(332, 100));
    const auto label = [&](const char* name, const QString& text, QRect r, bool centred) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(r);
        if (centred) l->setAlignment(Qt::AlignCenter);
    };
    label("FIXEDTEXT1",
          QStringLiteral("Data files from a previous version of Quillfern have been detected."),
          du.rect(4, 6, 326, 13), true);
    label("FIXEDTEXT2", QStringLiteral("INCLUDE ANY UNIQUE RECORDS FROM THESE FILES?"),
          du.rect(14, 27, 300, 12), true);
    label("FIXEDTEXT3", QStringLiteral("Select 'YES' to include old data records.."),
          du.rect(86, 48, 140, 12), false);
    label("FIXEDTEXT4", QStringLiteral("Select 'NO' to discard old data records.."),
          du.rect(86, 63, 130, 12), false);
    const auto button = [&](const char* name, const QString& text, QRect r) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(r);
        // Enter presses an auto-default button in a QDialog; with that off, a stray Enter does not
        // answer the question.
        b->setAutoDefault(false);
        // The lambda copies only the pointer, which stays valid because the names passed below are
        // string literals.
        connect(b, &QPushButton::clicked, this, [this, name] { BUTTONCLICK(name); });
    };
    button("PUSHBUTTON1", QStringLiteral("&Yes"), du.rect(83, 80, 53, 12));
    button("PUSHBUTTON2", QStringLiteral("&No"), du.rect(196, 80, 54, 12));
}

// Yes closes the dialog at once, while No closes it only after a second Yes in the confirmation.
// Otherwise RESULT stays 0 and the question remains open for another choice.
void SETFILES::BUTTONCLICK(const QString& name) {
    if (name.toUpper() == QStringLiteral("PUSHBUTTON1")) {
        RESULT = 2;
        accept();
    } else if (name.toUpper() == QStringLiteral("PUSHBUTTON2")) {
        const auto sure = rt::showMessage(
            this, QStringLiteral("WARNING!!"),
            QStringLiteral(
                "Are you sure? This action will permanently delete all layouts you may have "
                "entered and Saved"),
            rt::MessageButtons::YesNo, rt::MessageIcon::Question, rt::MessageAnswer::No);
        if (sure == rt::MessageAnswer::Yes) {
            RESULT = 1;
            accept();
        }
    }
}

bool RELEASEUPGRADE(QWidget* owner, QString* heldBack) {
    return upgradeRelease(windowsOf(owner), heldBack);
}

void REBUILDPRAYERINDEX(QWidget* owner) {
    buildPrayerIndex(windowsOf(owner));
}

}  // namespace qf::shell
