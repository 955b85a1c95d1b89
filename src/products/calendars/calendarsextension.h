#pragma once

#include "editor/productextension.h"

namespace qf {

// The calendar editor's additions to the shared editor: every new design
// starts with one calendar object, and printed items keep a smaller edge on
// CA02 stock.
class CalendarsExtension : public ProductExtension {
    Q_OBJECT

public:
    using ProductExtension::ProductExtension;

    // The new calendar object's size.
    static constexpr QSize kNewSize{266, 315};

    // ADDCALENDARFIELD: one calendar object from January of this year in the
    // first free slot, placed from the add point and kept on the canvas.
    void newDesign() override;
    void preparePlan(PrintPlan& plan, const PrintSettings& settings) override;
};

}  // namespace qf
