#pragma once

class QObject;

namespace qf {

// Clears to five blanks each of the owner's field values HDDFIELD,
// AD10FIELD, AD01FIELD and AD20FIELD whose number is `slot`; a value the
// owner does not have is skipped.
void _YAHRDEL(QObject* owner, int slot);

}  // namespace qf
