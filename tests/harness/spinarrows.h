#pragma once
// Clicking the arrows of a spin button drawn as a scroll bar, where the
// style draws them, and the other parts of a scroll bar.

#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

namespace qf::test {

enum class SpinArrow { UpOrLeft, DownOrRight };

// Where the style puts the part `part` of `bar` as it stands.
inline QRect scrollBarPart(const QScrollBar& bar, QStyle::SubControl part) {
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    if (bar.orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.upsideDown = bar.invertedAppearance();
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, part, &bar);
}

// The middle of the arrow `arrow` of `bar`: the first arrow (top or left)
// or the second (bottom or right).
inline QPoint spinArrowPoint(const QScrollBar& bar, SpinArrow arrow) {
    return scrollBarPart(bar, arrow == SpinArrow::UpOrLeft ? QStyle::SC_ScrollBarSubLine
                                                           : QStyle::SC_ScrollBarAddLine)
        .center();
}

// Clicks the arrow `times` times with the left button.
inline void clickSpinArrow(QScrollBar* bar, SpinArrow arrow, int times) {
    const QPoint at = spinArrowPoint(*bar, arrow);
    for (int i = 0; i < times; ++i) QTest::mouseClick(bar, Qt::LeftButton, {}, at);
}

}  // namespace qf::test
