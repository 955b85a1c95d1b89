#include "products/calendars/calendarsextension.h"

#include "editor/layouteditor.h"
#include "editor/printplan.h"
#include "products/calendars/calendarkind.h"

namespace qf {

void CalendarsExtension::newDesign() {
    LayoutEditor* e = editor();
    if (!e) return;
    // Without a press the object stands 390 below the canvas top, but never
    // below the canvas bottom on a low canvas.
    QPoint at(0, std::max(0, e->NTOPY - 390));
    if (e->OADPOINT) {
        at = *e->OADPOINT;
        if (at.x() + kNewSize.width() > e->NENDX) at.setX(0);
        if (at.y() + kNewSize.height() > e->NTOPY) at.setY(std::max(0, e->NTOPY - 315));
    }
    ObjectDescriptor d;
    d.setType(CalendarKind::kLetter);
    d.setFirstMonth(QDate(QDate::currentDate().year(), 1, 1));
    d.setBox(QRect(at, kNewSize), ObjectDescriptor::Padding::Zeros);
    d.setField(72, 8, QStringLiteral("00000000"));
    e->addObject(d, QString());
    e->LCHANGE = true;  // also when no slot was free
}

void CalendarsExtension::preparePlan(PrintPlan& plan, const PrintSettings&) {
    plan.inset = plan.formatCode.trimmed() == QStringLiteral("CA02") ? 0.2 : 0.5;
}

}  // namespace qf
