#pragma once

#include <QString>

class QWidget;

namespace qf::rt {

// The width a top-level window needs for the window system to show
// `caption` whole in its title bar: the caption in the widest bold face a
// title bar may use (the application's, the system's or the platform's title
// font), with room for the window icon and the three title-bar buttons.
int captionWidth(const QString& caption);

// Widens `window` to at least captionWidth() of its own title, keeping its
// height; a window of fixed size stays fixed at the new width, its
// hand-placed controls centred in it.
void fitCaption(QWidget* window);

}  // namespace qf::rt
