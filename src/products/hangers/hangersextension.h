#pragma once

#include "editor/productextension.h"

namespace qf {

// The procession tag's additions to the shared editor: the die-cut guides
// under the design, the first rich text selected when text mode starts,
// and the print forms (both tags, one side, a single tag) placed at the
// tag's full size with a quarter-inch edge allowance.
class HangersExtension : public ProductExtension {
    Q_OBJECT

public:
    using ProductExtension::ProductExtension;

    void paintUnder(QPainter& painter, const QSize& canvas, int mode,
                    const QString& format) override;
    void enterMode(int mode) override;
    void prepareSheet(FormatArray& copy, const QString& format, int form, bool landscape) override;
    void preparePlan(PrintPlan& plan, const PrintSettings& settings) override;

    // Repaints every object control but the pictures: rich texts, rotated
    // texts and frame pictures.
    Q_INVOKABLE void __REDRAWTEXT();
};

// Draws the die-cut guides of `format` on a canvas widget of `canvas`
// pixels whose item is `itemWidth` inches wide: the edge band, the hang
// holes with their slits, the centre line of the two-hole formats and the
// lower guide line. Nothing for an item width that is not above 0.
void drawDieCutGuides(QPainter& painter, const QSize& canvas, const QString& format,
                      double itemWidth);

}  // namespace qf
