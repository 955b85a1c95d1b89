#pragma once

#include <QPixmap>

namespace qf::util {

// The library's tool-bar strip "ZeltoolsBar1": 47 pictures of 16 x 16 side
// by side, 752 x 16 pixels in 16 colours.
class ZELTOOLSBAR1 : public QPixmap {
public:
    static constexpr int kCells = 47;
    static constexpr int kCellSize = 16;

    ZELTOOLSBAR1();
};

}  // namespace qf::util
