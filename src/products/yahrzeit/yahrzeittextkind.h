#pragma once

#include "editor/objectkind.h"

namespace qf {

// The yahrzeit editor's text fields ("D"): the shared rotated texts, with
// a third, horizontal orientation ("C" for every letter but "R" and "L")
// and the field menu YDMENU in select mode.
class YahrzeitTextKind : public RotatedTextKind {
public:
    QString menuClass(int mode) const override;
    QChar orientation(const ObjectDescriptor& d) const override;
};

}  // namespace qf
