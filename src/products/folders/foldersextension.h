#pragma once

#include "editor/productextension.h"

namespace qf {

// The folder's one addition to the shared editor: the centre fold line
// under the design, in every format and mode.
class FoldersExtension : public ProductExtension {
    Q_OBJECT

public:
    using ProductExtension::ProductExtension;

    void paintUnder(QPainter& painter, const QSize& canvas, int mode,
                    const QString& format) override;
};

}  // namespace qf
