#include "app/programcommands.h"
#include "shell/app.h"

int main(int argc, char** argv) {
    qf::registerProgramCommands();
    qf::shell::APP app(argc, argv);
    return app.START();
}
