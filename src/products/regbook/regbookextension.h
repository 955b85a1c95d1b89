#pragma once

#include <QPoint>

#include "editor/productextension.h"

namespace qf {

class REGBOOK;

// The register book's additions to the shared editor, on the values of its
// REGBOOK: the marker with the page's right and bottom edges and the margin
// guide under the design in every mode; grabbing, dragging and hovering the
// marker; the lock's check mark in RDMENU; the marker, margin and lock in
// the layout record (XSIZ, YSIZ, MSIZ, XTRA); and the marker's page on
// paper: its size on the print's copy of the format, its region as the
// design picture's frame.
class RegBookExtension : public ProductExtension {
    Q_OBJECT

public:
    using ProductExtension::ProductExtension;

    void paintUnder(QPainter& painter, const QSize& canvas, int mode,
                    const QString& format) override;
    bool mouse(MousePhase phase, const CanvasMouse& event) override;
    void prepareCanvasMenu(ContextMenu& menu, int mode) override;
    void loadExtras(const LayoutRecord& record) override;
    void saveExtras(LayoutRecord& record) override;
    void prepareSheet(FormatArray& copy, const QString& format, int form, bool landscape) override;
    void pictureFrame(QRect& frame) override;

    // Item "&Lock page size" of RDMENU.
    static constexpr int kLockItem = 24489;

private:
    REGBOOK* regBook() const;
    bool onMarker(const REGBOOK& book, const QPoint& point) const;
    void showSize(const QString& text) const;

    QPoint pressPoint_;  // where the press that grabbed the marker was
    QPoint ODRAGORI;     // the marker's origin at that press
};

}  // namespace qf
