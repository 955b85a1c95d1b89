#include "products/calendars/calendarkind.h"

#include <algorithm>

#include "controls/canvascontrol.h"
#include "editor/editormode.h"
#include "editor/editorwindow.h"
#include "products/calendars/calendar1.h"
#include "products/calendars/calendardrawing.h"

namespace qf {

namespace {

// The editor that owns the canvas hears of the calendar's changes.
QObject* ownerOf(QWidget* canvas) {
    for (QWidget* w = canvas; w; w = w->parentWidget())
        if (auto* editor = qobject_cast<EditorWindow*>(w)) return editor;
    return canvas;
}

}  // namespace

QWidget* CalendarKind::create(QWidget* canvas, int slot, const ObjectDescriptor& d) const {
    if (d.isFree()) return nullptr;
    auto* calendar = new CALENDAR1(ownerOf(canvas), canvas);
    // A start date that reads as no date leaves the window's own January.
    if (const QDate first = d.firstMonth(); first.isValid()) {
        calendar->NSTARTMO = first.month();
        calendar->NSTARTYR = first.year();
    }
    const QRect box = d.box();
    placeOnCanvas(calendar, box.topLeft(), box.size());
    calendar->setProperty(kWindowIdProperty, windowId(slot));
    calendar->setEnabled(false);
    calendar->RECALC();
    return calendar;
}

void CalendarKind::setText(QWidget* control, const ObjectDescriptor&, const QString& text) const {
    if (auto* calendar = qobject_cast<CALENDAR1*>(control)) {
        calendar->SETHDATES(text);
        calendar->CLEARFORM();
    }
}

QString CalendarKind::text(const QWidget* control) const {
    auto* calendar = qobject_cast<const CALENDAR1*>(control);
    return calendar ? calendar->GETHDATES() : QString();
}

ObjectDescriptor CalendarKind::descriptorFrom(const QWidget* control,
                                              const ObjectDescriptor& old) const {
    ObjectDescriptor d = ObjectKind::descriptorFrom(control, old);
    if (auto* calendar = qobject_cast<const CALENDAR1*>(control))
        d.setFirstMonth(QDate(calendar->NSTARTYR, calendar->NSTARTMO, 1));
    return d;
}

QMargins CalendarKind::overhang(const SnapshotObject& object) const {
    return {0, 0, 0, std::max(0, kMetaCalRows - object.box.height())};
}

bool CalendarKind::shownIn(int mode, const ObjectDescriptor&) const {
    // Preview hides the window like every other object's control: the
    // canvas then draws the calendar as it prints, under the texts laid
    // over it.
    return mode == SelectMode || mode == TextMode;
}

bool CalendarKind::enabledIn(int mode, const ObjectDescriptor&) const {
    return mode == TextMode;
}

SnapshotObject CalendarKind::snapshot(const QWidget* control, int slot, const ObjectDescriptor& d,
                                      const QString& text) const {
    SnapshotObject object = ObjectKind::snapshot(control, slot, d, text);
    if (auto* calendar = qobject_cast<const CALENDAR1*>(control)) {
        // The months as the window last worked them out, highlights
        // included: what it shows is what prints.
        const CalendarFace face = calendar->face();
        object.paint = [face](QPainter& painter, const QRect& box) {
            METACAL1(painter, box, face);
        };
    }
    return object;
}

}  // namespace qf
