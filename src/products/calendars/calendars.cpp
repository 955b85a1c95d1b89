#include "products/calendars/calendars.h"

#include "products/calendars/calendarkind.h"

namespace qf {

CALENDARS::CALENDARS(const ProductProfile& profile, const QString& startKey,
                     shell::STANDARDSHELLWINDOW* shell)
    : LayoutEditor(profile, startKey, shell) {
    kinds_.add(std::make_shared<CalendarKind>());
}

const ObjectKinds& CALENDARS::KINDS() const {
    return kinds_;
}

}  // namespace qf
