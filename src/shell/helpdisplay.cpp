#include "shell/helpdisplay.h"

#include "shell/desktoplinks.h"

namespace qf::shell {

void HelpDisplay::SHOW(const QString&) const {
    openLocalFile(owner_, fileName_);
}

}  // namespace qf::shell
