#pragma once

#include <QRect>
#include <QString>

class QPainter;
class QWidget;

namespace qf::util {

// Push-button states of themed drawing.
enum class ThemeState { Normal = 1, Hot = 2, Pressed = 3, Disabled = 4, Default = 5 };

// True while the application draws with a themed style; false under the
// classic "Windows" style, whose controls get classic frames instead.
bool ZELXPTHEMESLOADED();

// A push-button frame over `rect` in the application's style, in `state`.
void DRAWTHEMEBACKGROUND(QPainter& dc, const QWidget& control, ThemeState state, const QRect& rect);
// `text` at the top left of `rect` in the style's button-text colour of
// `state`; "&" underlines the next character.
void DRAWTHEMETEXT(QPainter& dc, const QWidget& control, ThemeState state, const QString& text,
                   const QRect& rect);
// The part of `bounds` that a push-button frame in `state` leaves for content.
QRect GETTHEMEBACKGROUNDCONTENTRECT(const QWidget& control, ThemeState state, const QRect& bounds);

}  // namespace qf::util
