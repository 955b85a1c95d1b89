#pragma once

#include <QString>

#include "editor/productprofile.h"

namespace qf {

// The last format code and design name chosen in the calendar editor in
// this run.
inline QString GCLASTFORMATCA;
inline QString GCLASTLAYOUTCA;

// The calendar editor: the shared editor with calendar objects, no guides,
// and a smaller print inset for CA02.
const ProductProfile& calendarsProfile();

// Registers the calendar editor with the shell (OPENCALENDARS and the
// recent designs), made as CALENDARS.
void registerCalendarsEditor();

}  // namespace qf
