#pragma once

#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>

#include "runtime/image/rastersurface.h"

class QObject;

namespace qf {

// Frame pictures are transparent wherever they have this colour.
inline constexpr QRgb kFrameKeyColour = qRgb(220, 196, 223);

// The drawn size of a picture of `picture` pixels that keeps its aspect ratio
// inside a control of `box` pixels with a 1-pixel border: the picture's own
// size when it is smaller both ways, otherwise the border box on the
// limiting side and the scaled other side plus one pixel. Empty when either
// size has no area, so that nothing is drawn.
QSize zoomSize(const QSize& box, const QSize& picture);

// Where a picture object's picture is drawn in its box of `box` pixels,
// from the box's top left: inside the box's 1-pixel border, at its top left
// in `fitted` (its zoomSize()) when it keeps its aspect ratio, over the whole
// inside when it is stretched. Empty when nothing is drawn. The picture
// controls on the screen, the design picture and print all draw it here.
QRect pictureArea(const QSize& box, const QSize& fitted, bool keepAspect);

// zoomSize() of a picture control (class ACONTROL) or frame picture control
// (class TCONTROL): its widget size and its invokable IMAGEWIDTH() and
// IMAGEHEIGHT(). Any other object, or none, gives 100.
int GETZOOMWIDTH(QObject* control);
int GETZOOMHEIGHT(QObject* control);

// Draw a picture file into (x, y, width, height) of `dc` after turning it
// clockwise by `degrees`: _STRETCHDIBA combines it with what is there by a
// bitwise AND (background pictures), _STRETCHDIBT and _STRETCHDIBTC leave
// what is there wherever the picture has kFrameKeyColour (frame pictures).
// The file `fileName` names is reached through the walk (rt::PictureFile)
// and kept in the shared picture cache until it changes. False, drawing
// nothing, when the file does not exist or cannot be read, or the rectangle
// has no area.
bool _STRETCHDIBA(rt::RasterSurface& dc, int x, int y, int width, int height,
                  const QString& fileName, int degrees);
bool _STRETCHDIBT(rt::RasterSurface& dc, int x, int y, int width, int height,
                  const QString& fileName, int degrees);
bool _STRETCHDIBTC(rt::RasterSurface& dc, int x, int y, int width, int height,
                   const QString& fileName, int degrees);

}  // namespace qf
