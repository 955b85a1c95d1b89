#pragma once

#include <QPoint>
#include <optional>

#include "editor/layouteditor.h"

namespace qf {

// The register-book page editor: the shared layout editor with the page-size
// marker and the left-margin guide. Its hooks (drawing, the mouse on the
// marker, storage, the printed page) are RegBookExtension's; this class holds
// the values and the four commands of its canvas menu RDMENU.
class REGBOOK : public LayoutEditor {
    Q_OBJECT
public:
    REGBOOK(const ProductProfile& profile, const QString& startKey,
            shell::STANDARDSHELLWINDOW* shell, QWidget* parent = nullptr);

    // The marker's origin (its bottom-left corner, canvas pixels); none
    // without a marker. Always within pagemarker::keepOnCanvas.
    std::optional<QPoint> ORECTP;
    // The left margin in inches; 0 or less: no guide.
    double NLMARGIN = 0.0;
    // The x of the margin guide; none without one.
    std::optional<int> OGUIDELINE;
    // The marker cannot be grabbed or hovered with the mouse.
    bool LPAGELOCK = false;

    // "&Set page size": a marker at the last right press (200 pixels in from
    // the left and down from the top before any press), replacing one there.
    Q_INVOKABLE void SETSIZE();
    // "&Clear page size": removes the marker; nothing without one.
    Q_INVOKABLE void CLEARSIZE();
    // "&Lock page size": the lock on or off.
    Q_INVOKABLE void SETPAGELOCK();
    // "Set left margin &guide": asks for the margin (MARGINSET) and puts the
    // guide there, or removes it for 0 or less; Cancel changes nothing.
    Q_INVOKABLE void SETMARGIN();

    // Sets the margin and rebuilds the guide from it and the format's width
    // (FWID); no guide for a format without a width.
    void setMargin(double inches);
    // Places the marker, kept on the canvas.
    void setMarker(const QPoint& origin);
};

}  // namespace qf
