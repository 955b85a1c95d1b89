#pragma once

#include <QMargins>
#include <QString>
#include <functional>

#include "editor/designsnapshot.h"

class QPainter;

namespace qf {

// What one rendering draws.
struct RenderOptions {
    bool pictures = true;         // the four layer passes
    bool backgroundOnly = false;  // only the background pictures (select mode)
    bool rotatedTexts = true;
    bool richTexts = true;
    // A rich text's RTF just before it is drawn (merge fields).
    std::function<void(int slot, QString& rtf)> mergeText;
};

// The options of a repaint in an editor mode: select mode draws the
// background pictures, text mode every picture, background mode nothing,
// preview everything.
RenderOptions renderOptionsForMode(int mode);

// Draws a design into `painter`, whose coordinates are canvas pixels with
// the origin at the canvas's top left; its transform may take them to any
// device. Pictures are combined at the device's own resolution (layers
// "U", "B" by AND, "O", blank, each from slot 42 down to 1), then the
// rotated texts are drawn from slot 42 down, then the rich texts from slot
// 1 up.
void renderDesign(QPainter& painter, const DesignSnapshot& design, const RenderOptions& options);

// One rotated text, turned right ("R" in 73: reads downward) or else left,
// aligned by 72 within its box.
void renderRotatedText(QPainter& painter, const SnapshotObject& object, int canvasHeight);

// Where a rich text is laid out inside its box: 3 pixels in from the left,
// 4 from the right, 1 from the top. The text's control on the canvas keeps
// the same margins, so that it breaks its lines where print does.
inline constexpr QMargins kRichTextMargins{3, 1, 4, 0};

// One rich text laid out at 96 dpi in its box; only the lines that fit are
// drawn. False, drawing nothing (not even the background), when it holds
// no text.
bool renderRichText(QPainter& painter, const SnapshotObject& object, int canvasHeight,
                    const std::function<void(int slot, QString& rtf)>& mergeText = {});

}  // namespace qf
