#pragma once

#include <QColor>
#include <QPen>
#include <QPoint>

class QPainter;

namespace qf {

// The canvas guides products draw under or over a design (centre and fold
// lines, tab rulers, bands, markers), by the pen codes they are given.
// Guides are screen aids: they are never drawn into the design picture.
enum GuideStyle : int { GuideSolid = 1, GuideBroken = 2 };
enum GuideColour : int { GuideBlack = 1, GuideMarked = 4 };

// A pen from a style code (1 solid, 2 broken; any other solid), a colour
// code (1 black, 4 the guide colour; any other black) and a width in
// pixels (0: one pixel).
QPen guidePen(int style = GuideSolid, int colour = GuideBlack, int width = 0);
// A pen of a colour given as red, green and blue: the grey fold line, the
// light grey band.
QPen guidePen(const QColor& colour, int style = GuideSolid, int width = 0);
// The colour behind colour code 4.
QColor guideMarkedColour();

// Draws a guide line between two canvas points (origin bottom left, Y up)
// on a canvas widget `canvasHeight` pixels high.
void drawGuide(QPainter& painter, const QPen& pen, const QPoint& from, const QPoint& to,
               int canvasHeight);

}  // namespace qf
