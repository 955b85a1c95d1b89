#include <QApplication>
#include <QDir>
#include <QMainWindow>

#include "runtime/fs/startfolder.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillfern"));
    qf::rt::setStartFolder(QDir::currentPath());

    QMainWindow shell;
    shell.setWindowTitle(QStringLiteral("Quillfern"));
    shell.resize(1024, 720);
    shell.show();
    return app.exec();
}
