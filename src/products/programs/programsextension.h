#pragma once

#include <QPointer>
#include <optional>

#include "dialogs/smalldialogs.h"
#include "editor/productextension.h"
#include "products/programs/programtabs.h"

namespace qf {

// The memorial program's additions to the shared editor: the fold guides
// under the design, the tab line and tab ruler over it, the ruler's presses
// and tips, the tab state in the layout record, and legal paper for the
// 8.5 x 14 inch sheet.
class ProgramsExtension : public ProductExtension {
    Q_OBJECT

public:
    using ProductExtension::ProductExtension;

    TabState tabs;
    // The tip over a ruler box while one is up: a window of the editor's,
    // so it goes with the editor; it closes itself after its time.
    QPointer<TABMSG> OTABMSG;

    // The tabbed formats show the fold line, the tab line and the ruler.
    bool __ISTAB() const;
    // Whether the tab code is a left-side one.
    bool __GETTABSPOS() const;
    // The fold line's x in canvas pixels.
    int __GETCENTER() const;
    // The tab line's x, when the code is one of the ruler's side.
    std::optional<int> OLO() const;
    // Ruler box 0..8 in canvas pixels.
    QRect OTREC(int box) const;
    // The tab to the other side, 3 inches wide; marks the design changed.
    void SETTABSLEFT();

    void paintUnder(QPainter& painter, const QSize& canvas, int mode,
                    const QString& format) override;
    void paintOver(QPainter& painter, const QSize& canvas, int mode,
                   const QString& format) override;
    bool mouse(MousePhase phase, const CanvasMouse& event) override;
    void prepareCanvasMenu(ContextMenu& menu, int mode) override;
    void loadExtras(const LayoutRecord& record) override;
    void saveExtras(LayoutRecord& record) override;
    void preparePlan(PrintPlan& plan, const PrintSettings& settings) override;

private:
    // The box under a canvas point while the ruler shows; -1 when none.
    int rulerBoxAt(const QPoint& point) const;
    void showTip(int box, const QPoint& point);
    void closeTip();
};

}  // namespace qf
