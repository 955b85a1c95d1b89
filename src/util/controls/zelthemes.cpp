/*
 * Draws and measures push-button parts through Qt's style system, in a state the caller picks
 * rather than the widget's live one. The drawing and measuring functions have buttonOption
 * translate that state into style flags, then pass the option to the control's own style. The
 * check for a themed style asks the application's style instead.
 */
#include "util/controls/zelthemes.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

namespace qf::util {

namespace {

QStyleOptionButton buttonOption(const QWidget& control, ThemeState state, const QRect& rect) {
    QStyleOptionButton option;
    option.initFrom(&control);
    option.rect = rect;
    // initFrom copies the widget's live flags. Those the requested state decides are cleared
    // first, so a control that happens to have the focus or the mouse over it still draws as
    // asked.
    option.state &= ~(QStyle::State_Sunken | QStyle::State_MouseOver | QStyle::State_HasFocus |
                      QStyle::State_Enabled);
    option.state |= QStyle::State_Raised;
    switch (state) {
        case ThemeState::Pressed:
            option.state |= QStyle::State_Enabled | QStyle::State_Sunken;
            // Raised and sunken are opposites, so the flag set above has to go.
            option.state &= ~QStyle::State_Raised;
            break;
        case ThemeState::Hot:
            option.state |= QStyle::State_Enabled | QStyle::State_MouseOver;
            break;
        case ThemeState::Default:
            option.state |= QStyle::State_Enabled | QStyle::State_HasFocus;
            option.features |= QStyleOptionButton::DefaultButton;
            break;
        case ThemeState::Normal:
            option.state |= QStyle::State_Enabled;
            break;
        // The enabled flag was cleared above, which is all this state needs.
        case ThemeState::Disabled:
            break;
    }
    return option;
}

}  // namespace

bool ZELXPTHEMESLOADED() {
    const QStyle* style = QApplication::style();
    // Without a style the answer is false, and the name is compared regardless of case.
    return style && style->name().compare(QLatin1String("windows"), Qt::CaseInsensitive) != 0;
}

void DRAWTHEMEBACKGROUND(QPainter& dc, const QWidget& control, ThemeState state,
                         const QRect& rect) {
    const QStyleOptionButton option = buttonOption(control, state, rect);
    control.style()->drawControl(QStyle::CE_PushButtonBevel, &option, &dc, &control);
}

void DRAWTHEMETEXT(QPainter& dc, const QWidget& control, ThemeState state, const QString& text,
                   const QRect& rect) {
    const QStyleOptionButton option = buttonOption(control, state, rect);
    control.style()->drawItemText(&dc, rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic,
                                  option.palette, state != ThemeState::Disabled, text,
                                  QPalette::ButtonText);
}

QRect GETTHEMEBACKGROUNDCONTENTRECT(const QWidget& control, ThemeState state, const QRect& bounds) {
    const QStyleOptionButton option = buttonOption(control, state, bounds);
    return control.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &control);
}

}  // namespace qf::util
