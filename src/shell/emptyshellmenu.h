#pragma once

#include "shell/standardshellmenu.h"

class QToolBar;

namespace qf::shell {

// A smaller shell menu (File: open, printer set-up, send, exit; Help: index,
// using help, about) with the accelerators Ctrl+O, Alt+F4 and F1 and a tool
// bar of two buttons, open and help. No window carries it.
class EMPTYSHELLMENU : public STANDARDSHELLMENU {
    Q_OBJECT
public:
    explicit EMPTYSHELLMENU(QWidget* owner);

    // Its own tool bar: its buttons choose the items of their ids.
    QToolBar* toolBar() const { return toolBar_; }

private:
    QToolBar* toolBar_;
};

}  // namespace qf::shell
