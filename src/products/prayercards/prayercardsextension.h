#pragma once

#include "editor/productextension.h"

namespace qf {

// The prayer-card branches of the shared editor: the centre line of
// "PC03", the ten-inch sheet of form 2 and the reverse-side placement of
// sheet form 3.
class PrayerCardsExtension : public ProductExtension {
    Q_OBJECT

public:
    using ProductExtension::ProductExtension;

    void paintUnder(QPainter& painter, const QSize& canvas, int mode,
                    const QString& format) override;
    void prepareSheet(FormatArray& copy, const QString& format, int form, bool landscape) override;
    void placeItem(ItemPlacement& item) override;
};

}  // namespace qf
