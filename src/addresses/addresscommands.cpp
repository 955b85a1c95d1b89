#include "addresses/addresscommands.h"

#include "addresses/mergeedit.h"
#include "shell/standardshellwindow.h"

namespace qf::addresses {

using shell::STANDARDSHELLWINDOW;

void registerCommands() {
    STANDARDSHELLWINDOW::registerCommand("EDITMERGE", [](STANDARDSHELLWINDOW& shell) {
        MERGEEDIT dialog(&shell);
        dialog.SHOW();
    });
}

}  // namespace qf::addresses
