#pragma once

#include "editor/productextension.h"

namespace qf {

// The thank-you card's additions to the shared editor: the fold line under
// the design, and the first rich text selected when text mode starts.
class AcknowledgmentsExtension : public ProductExtension {
    Q_OBJECT

public:
    using ProductExtension::ProductExtension;

    void paintUnder(QPainter& painter, const QSize& canvas, int mode,
                    const QString& format) override;
    void enterMode(int mode) override;
};

}  // namespace qf
