#pragma once

#include <QList>
#include <QPixmap>
#include <optional>

#include "util/controls/zelcustomtextcntrl.h"
#include "util/controls/zelthemes.h"

namespace qf::util {

// Pictures of one size, used by index.
struct ImageList {
    QSize imageSize;
    QList<QPixmap> images;
};

// A rectangle as the layout computes it: right and bottom lie just outside.
struct ButtonRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    QRect toQRect() const { return QRect(left, top, right - left, bottom - top); }
    bool operator==(const ButtonRect&) const = default;
};

// An owner-drawn push button with a picture from an image list (0 normal,
// 1 pressed, 2 hot, 3 disabled; fewer will do) and a caption placed against
// it by CAPTIONPOS. Themed frames while ZELXPTHEMESLOADED and USEXPTHEME,
// classic ones otherwise. A click (press and release on the button, Enter or
// Space, or CLICK) calls the owner's method named like the button, when the
// owner has one.
class ZELBITMAPBUTTON : public ZELCUSTOMTEXTCNTRL {
    Q_OBJECT

public:
    enum class CaptionPos { LEFT, RIGHT, TOP, BOTTOM, CENTER };
    static constexpr int kMargin = 8;

    explicit ZELBITMAPBUTTON(QWidget* owner = nullptr);

    CaptionPos CAPTIONPOS() const { return captionPos_; }
    // Does not repaint.
    CaptionPos setCAPTIONPOS(CaptionPos position) { return captionPos_ = position; }
    const std::optional<ImageList>& IMAGELIST() const { return imageList_; }
    const std::optional<ImageList>& setIMAGELIST(const std::optional<ImageList>& images);
    bool USEXPTHEME() const { return useTheme_; }
    bool setUSEXPTHEME(bool on);

    bool ISDOWN() const { return down_; }
    bool ISHOT() const { return hot_; }
    bool ISFOCUSED() const { return focused_; }

    // Shows the button pressed or raised; a change clears the hot look.
    void SETSTATE(bool down);
    // Runs the click action.
    void CLICK();

    void DRAW(QPainter& dc) override;
    virtual void _DRAWBACKGROUND(QPainter& dc);
    virtual void _DRAWCONTROL(QPainter& dc);
    virtual void _DRAWIMAGE(QPainter& dc);
    virtual void _DRAWTEXT(QPainter& dc);
    virtual void _DRAWFOCUS(QPainter& dc);
    // Caption and picture rectangles for the font selected in `dc`.
    virtual ButtonRect _CALCTEXTRECT(const QPainter& dc) const;
    virtual ButtonRect _CALCIMAGERECT() const;
    // The area picture, caption and focus rectangle are placed in.
    virtual ButtonRect _GETCLIENTRECT() const;
    // A one-pixel checkerboard brush, its first pixel set.
    virtual QBrush _GETHALFTONEBRUSH() const;

protected:
    bool themed() const;
    ThemeState themeState() const;
    int imageCount() const;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::optional<ImageList> imageList_;
    CaptionPos captionPos_ = CaptionPos::CENTER;
    bool down_ = false;
    bool hot_ = false;
    bool focused_ = false;
    bool useTheme_ = false;
};

// The bitmap button with a drop-down arrow in a strip at its right edge.
class ZELDROPDOWNBITMAPBUTTON : public ZELBITMAPBUTTON {
    Q_OBJECT

public:
    static constexpr int kStrip = 14;

    explicit ZELDROPDOWNBITMAPBUTTON(QWidget* owner = nullptr);

    void _DRAWCONTROL(QPainter& dc) override;
    ButtonRect _GETCLIENTRECT() const override;
};

}  // namespace qf::util
