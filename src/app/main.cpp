#include "app/programcommands.h"
#include "runtime/fs/filesizelimit.h"
#include "shell/app.h"

int main(int argc, char** argv) {
    qf::rt::failWritesPastTheFileSizeLimit();
    qf::registerProgramCommands();
    qf::shell::APP app(argc, argv);
    return app.START();
}
