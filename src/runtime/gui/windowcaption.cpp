#include "runtime/gui/windowcaption.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLayout>
#include <QStyle>
#include <QWidget>

namespace qf::rt {

int captionWidth(const QString& caption) {
    QFont title = QApplication::font();
    title.setBold(true);
    const QFontMetrics fm(title);
    // Title-bar buttons and the icon are about as wide as the bar is high.
    const int bar =
        qMax(QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight), fm.height() + 8);
    return fm.horizontalAdvance(caption) + 4 * bar + 2 * fm.averageCharWidth();
}

void fitCaption(QWidget* window) {
    const int need = captionWidth(window->windowTitle());
    if (window->minimumWidth() == window->maximumWidth()) {
        const int extra = need - window->minimumWidth();
        if (extra <= 0) return;
        window->setFixedWidth(need);
        // Controls placed by hand stay centred in the wider window.
        if (!window->layout())
            for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                child->move(child->x() + extra / 2, child->y());
        return;
    }
    if (window->minimumWidth() < need) window->setMinimumWidth(need);
}

}  // namespace qf::rt
