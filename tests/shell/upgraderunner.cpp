// Runs the release upgrade on a start folder as the start of the program
// does, answering the question with "Yes" and every message with its
// default, and prints how many fault points it passed. The upgrade test
// kills it at each of them (QF_TABLE_KILL_AT).
#include <QApplication>
#include <QPushButton>
#include <cstdio>

#include "harness/modal.h"
#include "runtime/fs/startfolder.h"
#include "runtime/gui/messagebox.h"
#include "runtime/table/fileio.h"
#include "runtime/table/table.h"
#include "runtime/table/tablefiles.h"
#include "shell/releaseupgrade.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2 || !qf::rt::setStartFolder(QString::fromLocal8Bit(argv[1]))) return 2;
    qf::rt::Table::setDeletedHidden(true);
    qf::rt::MessageScript messages;
    const auto meet = [](const char* name) {
        return qf::rt::fileExists(QString::fromLatin1(name)) &&
               qf::rt::fileExists(QLatin1Char('_') + QString::fromLatin1(name));
    };
    if (meet("layout.dbf") || meet("formats.dbf"))
        qf::test::onNextModal([](QWidget* w) {
            if (auto* yes = w->findChild<QPushButton*>(QStringLiteral("PUSHBUTTON1"))) yes->click();
        });
    if (!qf::shell::RELEASEUPGRADE(nullptr)) return 3;
    for (const auto& m : messages.shown()) std::printf("message: %s\n", qPrintable(m.text));
    std::printf("fault points %ld\n", qf::rt::fileio::faultPoints());
    return 0;
}
