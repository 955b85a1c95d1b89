#pragma once

#include <QIcon>
#include <QPixmap>

namespace qf::shell {

// The program's logo icon: a white quill on a fern-green tile, 32 x 32
// pixels. It is the shell's window icon and the About box's picture.
class QFLOGO : public QIcon {
public:
    QFLOGO();

    static QPixmap picture();
};

}  // namespace qf::shell
