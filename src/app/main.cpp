#include "shell/app.h"

int main(int argc, char** argv) {
    qf::shell::APP app(argc, argv);
    return app.START();
}
