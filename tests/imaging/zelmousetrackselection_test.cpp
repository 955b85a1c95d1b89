/*
 * Drives a selection band with simulated mouse input and compares the result with expected corners
 * in screen coordinates. Each case places the cursor, queues its mouse steps on a zero timer and
 * then calls TRACKSTART, which has to process events itself for the steps to arrive and returns
 * when the left button comes up. The finished band is read afterwards through TRACKRECT.
 */
#include "imaging/zelmousetrackselection.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QTest>
#include <QTimer>
#include <QWidget>

using qf::ZELMOUSETRACKSELECTION;
using Band = ZELMOUSETRACKSELECTION::Band;

namespace {

// Counts the mouse events that reach the window itself; during tracking there must be none.
class Counting : public QWidget {
public:
    int mouseEvents = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++mouseEvents; }
    void mouseReleaseEvent(QMouseEvent*) override { ++mouseEvents; }
    void mouseMoveEvent(QMouseEvent*) override { ++mouseEvents; }
};

struct Step {
    enum Kind { Move, RightPress, Release } kind;
    QPoint at;  // window coordinates
};

struct Case {
    const char* label;
    bool lineMode;
    QPoint start;
    std::vector<Step> steps;
    QRect expected;  // left, top as x, y; right, bottom as the second corner
};

class TrackerTest : public ::testing::TestWithParam<Case> {};

// In stopsAtTheEdge the release at (400, -30) is held to the 200 x 150 window, giving the corner
// (200, 0) and a band 150 wide and 40 high. In line mode a release outside is dropped instead, so
// the line ends at (40, 20), which is -60, -80 from its start.
TEST_P(TrackerTest, BandFollowsTheMouseUntilTheLeftButtonComesUp) {
    const Case& c = GetParam();
    Counting window;
    window.setMouseTracking(true);
    window.resize(200, 150);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The tracker is given no start point; it begins where the cursor is, so the position must
    // have taken effect first.
    QCursor::setPos(window.mapToGlobal(c.start));
    ASSERT_EQ(QCursor::pos(), window.mapToGlobal(c.start));

    ZELMOUSETRACKSELECTION tracker(&window);
    tracker.LINEMODE(c.lineMode);
    tracker.SHOWCOORDS(true);
    // The steps must be queued before TRACKSTART, as nothing after that call runs until tracking
    // ends.
    QTimer::singleShot(0, &window, [&] {
        for (const Step& s : c.steps) {
            switch (s.kind) {
                case Step::Move:
                    QTest::mouseMove(&window, s.at);
                    break;
                case Step::RightPress:
                    QTest::mousePress(&window, Qt::RightButton, {}, s.at);
                    break;
                case Step::Release:
                    QTest::mouseRelease(&window, Qt::LeftButton, {}, s.at);
                    break;
            }
        }
    });
    tracker.TRACKSTART();
    const QPoint tl = window.mapToGlobal(c.expected.topLeft());
    // QRect::bottomRight() lies one pixel short of x + width, so the far corner is added up by
    // hand.
    const QPoint br = window.mapToGlobal(
        QPoint(c.expected.x() + c.expected.width(), c.expected.y() + c.expected.height()));
    EXPECT_EQ(tracker.TRACKRECT(), (Band{tl.x(), tl.y(), br.x(), br.y()}));
    EXPECT_EQ(window.mouseEvents, 0);
}

// Expected bands as (left, top, width, height) in window coordinates; a
// line may run backwards (negative extents).
INSTANTIATE_TEST_SUITE_P(
    Bands, TrackerTest,
    ::testing::Values(
        Case{"noMove", false, {50, 40}, {{Step::Release, {50, 40}}}, QRect(50, 40, 0, 0)},
        Case{"downRight",
             false,
             {50, 40},
             {{Step::Move, {90, 60}}, {Step::Release, {170, 85}}},
             QRect(50, 40, 120, 45)},
        Case{"upLeftIsOrdered",
             false,
             {120, 100},
             {{Step::Release, {20, 30}}},
             QRect(20, 30, 100, 70)},
        Case{"stopsAtTheEdge",
             false,
             {50, 40},
             {{Step::Release, {400, -30}}},
             QRect(50, 0, 150, 40)},
        Case{"rightPressOnlyMoves",
             false,
             {10, 10},
             {{Step::RightPress, {60, 70}}, {Step::Move, {30, 20}}, {Step::Release, {30, 20}}},
             QRect(10, 10, 20, 10)},
        Case{"lineKeepsLastInsidePoint",
             true,
             {100, 100},
             {{Step::Move, {40, 20}}, {Step::Release, {-50, 500}}},
             QRect(100, 100, -60, -80)}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(TrackerText, SizeIsWidthXHeight) {
    EXPECT_EQ(ZELMOUSETRACKSELECTION::sizeText({10, 20, 130, 65}), "120x45");
    EXPECT_EQ(ZELMOUSETRACKSELECTION::sizeText({130, 65, 10, 20}), "120x45");
}

}  // namespace
