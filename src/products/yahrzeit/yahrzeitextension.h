#pragma once

#include <QList>
#include <QString>

#include "editor/productextension.h"

namespace qf {

class ObjectDescriptor;

// The band width of the page guides: a quarter inch at the canvas's scale,
// canvas width / item width / 4 rounded half away from zero; 0 when the
// item width is not above 0.
int yahrzeitBandWidth(int canvasWidth, double itemWidth);
// The x of each fold guide of a format: the middle of "YZ04", the thirds of
// "YZ09" (the third doubled before the fraction is dropped); none else.
QList<int> yahrzeitFoldLines(const QString& format, int canvasWidth);

// The yahrzeit calendar's additions to the shared editor: the page guides
// under the design, the check mark of a field's dedication in its menu, and
// a print that places every item at its full size a quarter inch toward the
// sheet's lower left corner.
class YahrzeitExtension : public ProductExtension {
    Q_OBJECT

public:
    using ProductExtension::ProductExtension;

    void paintUnder(QPainter& painter, const QSize& canvas, int mode,
                    const QString& format) override;
    void prepareMenu(ContextMenu& menu, int slot) override;
    void preparePlan(PrintPlan& plan, const PrintSettings& settings) override;
};

}  // namespace qf
