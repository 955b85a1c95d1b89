// Starts the program's data files on a start folder as the start of the
// program does: the release upgrade, its question answered with the given
// answer ("yes" unless "no"; "No" confirmed), every message with its default,
// then the rebuild of a missing prayer index. Prints whether it asked, the
// messages and how many fault points it passed. The upgrade test kills it at
// each of them (QF_TABLE_KILL_AT).
#include <QApplication>
#include <QPushButton>
#include <cstdio>
#include <cstring>

#include "harness/modal.h"
#include "runtime/fs/startfolder.h"
#include "runtime/gui/messagebox.h"
#include "runtime/table/fileio.h"
#include "runtime/table/table.h"
#include "shell/releaseupgrade.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2 || argc > 3 || !qf::rt::setStartFolder(QString::fromLocal8Bit(argv[1]))) return 2;
    const bool no = argc == 3 && std::strcmp(argv[2], "no") == 0;
    qf::rt::Table::setDeletedHidden(true);
    qf::rt::MessageScript messages;
    bool asked = false;
    // Answered when it shows; a start that does not ask leaves this unused.
    qf::test::onNextModal([&](QWidget* w) {
        auto* button = w->findChild<QPushButton*>(no ? "PUSHBUTTON2" : "PUSHBUTTON1");
        if (!button) return;
        asked = true;
        if (no) messages.answer(qf::rt::MessageAnswer::Yes);
        button->click();
    });
    if (!qf::shell::RELEASEUPGRADE(nullptr)) return 3;
    qf::shell::REBUILDPRAYERINDEX(nullptr);
    if (asked) std::printf("asked\n");
    for (const auto& m : messages.shown())
        if (!m.text.startsWith("Are you sure?")) std::printf("message: %s\n", qPrintable(m.text));
    std::printf("fault points %ld\n", qf::rt::fileio::faultPoints());
    return 0;
}
