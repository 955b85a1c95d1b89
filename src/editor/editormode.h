#pragma once

namespace qf {

// The editor's modes, as NMODE holds them.
enum EditorMode : int {
    SelectMode = 1,
    TextMode = 2,
    BackgroundMode = 3,
    PreviewMode = 4,
};

}  // namespace qf
