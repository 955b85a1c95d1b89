#pragma once

#include <QApplication>

namespace qf::shell {

// The application object: Qt's application with the program's start.
class APP : public QApplication {
    Q_OBJECT
public:
    APP(int& argc, char** argv);

    // Fixes the start folder, creates and shows the shell, puts up the
    // edition's splash, and runs the message loop until the shell has ended.
    // Works on the running application, whatever its class.
    static int START();
};

}  // namespace qf::shell
