#pragma once

#include "editor/productextension.h"

namespace qf::rt {
class DesignPicture;
}

namespace qf {

// Whether a grave-marker format folds across its middle: the fold-over
// marker "GM03" and the tent sign "GM04". Only their lower half is designed.
bool isFoldOver(const QString& format);

// Plays `design` (the editable half) into the band of a canvas widget of
// `canvas` pixels above the design area `designHeight` high, turned 180
// degrees, so that both halves meet top edge to top edge at the fold.
void paintTentCopy(QPainter& painter, const QSize& canvas, int designHeight,
                   const rt::DesignPicture& design);

// The grave marker's additions to the shared editor: the fold-over formats
// design their lower half under a fold line, ignore presses above it, and
// the tent sign shows and prints its half a second time, turned; the sheet
// of the small landscape form and the positions of each form.
class GraveMarkersExtension : public ProductExtension {
    Q_OBJECT

public:
    using ProductExtension::ProductExtension;

    int designHeight(const QSize& canvas, const QString& format) override;
    void paintUnder(QPainter& painter, const QSize& canvas, int mode,
                    const QString& format) override;
    void paintOver(QPainter& painter, const QSize& canvas, int mode,
                   const QString& format) override;
    bool mouse(MousePhase phase, const CanvasMouse& event) override;
    void prepareSheet(FormatArray& copy, const QString& format, int form, bool landscape) override;
    void preparePlan(PrintPlan& plan, const PrintSettings& settings) override;
    void placeItem(ItemPlacement& item) override;
};

}  // namespace qf
