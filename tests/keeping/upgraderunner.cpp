// What one workstation does with a start folder, as a program of its own,
// so that the tests can kill it (QF_TABLE_KILL_AT) or run it as another
// user. `runner <folder> [yes|no]` starts as the program does: the release
// upgrade, its question answered with the given answer ("yes" unless "no";
// "No" confirmed), every message with its default, then the rebuild of a
// missing prayer index; it prints whether it asked and how many fault points
// it passed. `runner <folder> prayers` opens the prayer library and prints
// the prayers' names; `runner <folder> reindex` starts the shell and runs
// its reindex; `runner <folder> picture <name>` saves a picture under that
// name, replacing one there. Each prints the messages shown, but for the
// confirmation of "No" and the note on the kept copies that follows it,
// which it prints as "told kept: " and the kept files it names. With
// QF_PAUSE_AT="<step>|<text>" in the environment it stops at the first
// named step of that name whose file's path holds the text, prints
// "paused at <step> in <path>" and goes on once a line is read from its
// input.
#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/tables.h"
#include "harness/modal.h"
#include "imaging/picturefolder.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/fs/startfolder.h"
#include "runtime/gui/messagebox.h"
#include "runtime/table/fileio.h"
#include "runtime/table/table.h"
#include "shell/standardshellwindow.h"
#include "shell/upgradequestion.h"

// The kept files a message names, in order, as "a.olf b.olt".
static QString keptFiles(const QString& text) {
    QStringList files;
    static const QRegularExpression name(QStringLiteral("\\b\\w+\\.(?:ol|dm)[ft]\\b"));
    for (auto it = name.globalMatch(text); it.hasNext();) files << it.next().captured();
    return files.join(' ');
}

static void pauseAtStep() {
    const QStringList at = qEnvironmentVariable("QF_PAUSE_AT").split('|');
    if (at.size() != 2) return;
    qf::rt::setStepHook([at, paused = false](const QString& step, const QString& path) mutable {
        if (paused || step != at[0] || !path.contains(at[1])) return;
        paused = true;
        std::printf("paused at %s in %s\n", qPrintable(step), qPrintable(path));
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin)) std::exit(4);
    });
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2 || argc > 4 || !qf::rt::setStartFolder(QString::fromLocal8Bit(argv[1]))) return 2;
    const QString command = argc >= 3 ? QString::fromLocal8Bit(argv[2]) : QString();
    qf::rt::Table::setDeletedHidden(true);
    pauseAtStep();
    qf::rt::MessageScript messages;
    const auto printMessages = [&] {
        for (const auto& m : messages.shown())
            if (m.text.contains("Your earlier tables are kept, unchanged"))
                std::printf("told kept: %s\n", qPrintable(keptFiles(m.text)));
            else if (!m.text.startsWith("Are you sure?") && !m.text.startsWith("Please be certain"))
                std::printf("message: %s\n", qPrintable(m.text));
    };
    if (command == "prayers") {
        qf::data::CPPRAYERS prayers;
        std::printf("opened: %s\n", qPrintable(prayers.status()));
        for (prayers.goTop(); !prayers.eof(); prayers.skip())
            std::printf("prayer: %s\n", qPrintable(prayers.PRNAME().toString().trimmed()));
        printMessages();
        return 0;
    }
    if (command == "reindex") {
        messages.answer(qf::rt::MessageAnswer::Ok);
        qf::shell::STANDARDSHELLWINDOW shell;
        std::printf("reindexed: %d\n", int(shell.REINDEXFILES()));
        printMessages();
        return 0;
    }
    if (command == "picture" && argc == 4) {
        QString why;
        const bool saved =
            qf::writePicture(QString::fromLocal8Bit(argv[3]), "BM picture", true, nullptr, &why);
        std::printf("saved: %d %s\n", int(saved), qPrintable(why));
        return 0;
    }
    if (argc == 4) return 2;
    const bool no = command == "no";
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
    printMessages();
    std::printf("fault points %ld\n", qf::rt::fileio::faultPoints());
    return 0;
}
