#pragma once

#include <QMargins>
#include <QString>
#include <QStringList>
#include <functional>

#include "editor/designsnapshot.h"
#include "editor/objectkind.h"

class QPainter;
class QTransform;

namespace qf {

// What one rendering draws.
struct RenderOptions {
    bool pictures = true;         // the four layer passes
    bool backgroundOnly = false;  // only the background pictures (select mode)
    bool rotatedTexts = true;
    bool richTexts = true;
    // Each rich text's document, copied, just before it is drawn.
    MergeDocument merge;
};

// The options of a repaint in an editor mode: select mode draws the
// background pictures, text mode every picture, background mode nothing,
// preview everything.
RenderOptions renderOptionsForMode(int mode);

// Draws a design into `painter`, whose coordinates are canvas pixels with
// the origin at the canvas's top left; its transform may take them to any
// device. Each object is drawn by its kind in the kind's pass: pictures
// are combined (layers "U", "B" by AND, "O", blank, each from slot 42 down
// to 1) at the device's own resolution, on a printer or PDF no finer than
// the pictures need, then rotated texts and self-drawing
// objects are drawn from slot 42 down, then the rich texts from slot 1 up.
// False when memory ran short for combining or drawing the pictures: those
// not yet drawn are left out, everything else is drawn.
bool renderDesign(QPainter& painter, const DesignSnapshot& design, const RenderOptions& options);

// The pictures renderDesign() with `options` would leave out when drawing
// through `toDevice` (canvas pixels to device pixels), each decoded at the
// size it is drawn: "<file>: <why>", each once. Files named in `known` (the
// user has been told of them) are not listed. Empty when every picture can
// be drawn.
QStringList undrawablePictures(const DesignSnapshot& design, const RenderOptions& options,
                               const QTransform& toDevice, const QStringList& known = {});

// One rotated text aligned by 72 within its box, its lines cut at line
// breaks and after 254 characters: `orientation` "R" turns it right (reads
// downward), "L" left (reads upward), "C" leaves it horizontal, each line
// trimmed and one line height below the last from the box's top.
void renderRotatedText(QPainter& painter, const SnapshotObject& object, int canvasHeight,
                       QChar orientation);

// Where a rich text is laid out inside its box: 3 pixels in from the left,
// 4 from the right, 1 from the top. The text's control on the canvas keeps
// the same margins, so that it breaks its lines where print does.
inline constexpr QMargins kRichTextMargins{3, 1, 4, 0};

// One rich text laid out at 96 dpi in its box; only the lines that fit are
// drawn. `merge` gets a copy of the document first. False, drawing nothing
// (not even the background), when it holds no text, unless the merge asked
// for an empty text's background.
bool renderRichText(QPainter& painter, const SnapshotObject& object, int canvasHeight,
                    const MergeDocument& merge = {});

}  // namespace qf
