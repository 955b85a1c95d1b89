#pragma once

#include <Qt>

namespace qf::rt {

// The busy pointer over the program's windows while the clerk waits on the
// program (pictures read, a print job, data files copied): on from
// construction until reset() or the end of the guard. Guards nest. A message
// box shown meanwhile has the arrow (showMessage).
class BusyCursor {
public:
    // Qt::WaitCursor while nothing answers; Qt::BusyCursor while something
    // does (a print job's Cancel).
    explicit BusyCursor(Qt::CursorShape shape = Qt::WaitCursor);
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    // Ends the busy pointer before the guard ends; again does nothing.
    void reset();

private:
    bool on_ = true;
};

}  // namespace qf::rt
