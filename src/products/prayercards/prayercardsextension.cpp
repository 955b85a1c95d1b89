#include "products/prayercards/prayercardsextension.h"

#include <QPainter>

#include "editor/formatarray.h"
#include "editor/guides.h"

namespace qf {

void PrayerCardsExtension::paintUnder(QPainter& painter, const QSize& canvas, int,
                                      const QString& format) {
    if (format != u"PC03") return;
    const int x = canvas.width() / 2;
    drawGuide(painter, guidePen(GuideSolid), QPoint(x, -1), QPoint(x, canvas.height() - 1),
              canvas.height());
}

void PrayerCardsExtension::prepareSheet(FormatArray& copy, const QString&, int form,
                                        bool landscape) {
    if (form == 2) copy.set(landscape ? FormatArray::kFWID : FormatArray::kFHIG, 10.0);
}

void PrayerCardsExtension::placeItem(ItemPlacement& item) {
    if (item.form != 3) return;
    // The reverse side of the sheet comes back through the printer turned
    // and, for these two formats, shifted by one inch at the printer's grid,
    // counted in dots across the sheet.
    if (item.format == u"PC01" || item.format == u"PC03")
        item.rect.translate(300 * (item.dpiX / 300), 0);
    if (item.format != u"PC02") item.halfTurn = true;
}

}  // namespace qf
