#include "runtime/gui/windowcaption.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLayout>
#include <QStyle>
#include <QWidget>

namespace qf::rt {

int captionWidth(const QString& caption) {
    // The window system draws the title in a face of its own, which the
    // program cannot ask for: the widest bold face it may take is measured.
    int text = 0;
    int height = 0;
    for (QFont face : {QApplication::font(), QFontDatabase::systemFont(QFontDatabase::GeneralFont),
                       QFontDatabase::systemFont(QFontDatabase::TitleFont)}) {
        face.setBold(true);
        const QFontMetrics fm(face);
        text = qMax(text, fm.horizontalAdvance(caption) + 2 * fm.averageCharWidth());
        height = qMax(height, fm.height());
    }
    // Title-bar buttons and the icon are about as wide as the bar is high.
    const int bar = qMax(QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight), height + 8);
    return text + 4 * bar;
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
