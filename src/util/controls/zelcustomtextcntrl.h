#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

#include "util/controls/guiextensions.h"

namespace qf::util {

using FontObject = FONT;

// The base of the library's self-painting text controls: a caption, a font
// and a text colour, and one painting hook, DRAW, that subclasses fill in.
// Every paint draws into an off-screen picture of the control's size that
// starts transparent (what DRAW leaves unpainted shows the window behind)
// and copies it to the screen in one step.
//
// The owner is the parent widget; the control's name (objectName) is the
// name of the owner's method that a subclass calls for a click.
class ZELCUSTOMTEXTCNTRL : public QWidget {
    Q_OBJECT

public:
    explicit ZELCUSTOMTEXTCNTRL(QWidget* owner = nullptr);

    QString CAPTION() const { return caption_; }
    virtual QString setCAPTION(const QString& text);
    QString TEXTVALUE() const { return CAPTION(); }
    QString setTEXTVALUE(const QString& text) { return setCAPTION(text); }

    // The font held; else, without storing it, a copy of the owner's when the
    // owner has a font set of its own; else the window's current font, which
    // is then held and answered from then on.
    FontObject FONT();
    // Holds `font` (none clears it) and gives the window that font, or the
    // stock default GUI font when cleared. Answers the font now held.
    std::optional<FontObject> setFONT(const std::optional<FontObject>& font);
    // As setFONT, but a cleared font falls back to the stock ANSI variable
    // font. Answers the font held before the call.
    std::optional<FontObject> FONT(const std::optional<FontObject>& font);
    bool holdsFont() const { return font_.has_value(); }

    // The text colour; invalid while none was given.
    QColor TEXTCOLOR() const { return textColor_; }
    // Holds `color` and repaints at once. An invalid colour is refused:
    // answers false and keeps the colour held, so a colour once set can be
    // replaced but never cleared.
    bool setTEXTCOLOR(const QColor& color);

    // The background brush; without one the control paints on button face.
    const std::optional<BRUSH>& background() const { return background_; }
    void setBackground(const std::optional<BRUSH>& brush);

    // Asks for a repaint.
    virtual void UPDATE();
    // The painting hook; empty here.
    virtual void DRAW(QPainter& dc);

    // Prepares `dc`: pen in the text colour (the palette's window-text colour
    // without one) and background from the background brush, its origin
    // lined up with the window the control sits on (button face without
    // one). Answers the background brush.
    virtual QBrush __SETCOLORS(QPainter& dc);

protected:
    // The font to paint with: the one held, else the window's current font.
    QFont paintFont() const;

    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
    std::optional<FontObject> font_;
    QColor textColor_;
    std::optional<BRUSH> background_;
};

}  // namespace qf::util
