#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "imaging/zelpaintlib.h"

class QScrollBar;

namespace qf {

// A control that shows one image object: scaled down to fit at its top
// left (fit mode) or stretched over the whole control, on the button-face
// colour; an empty control shows the button-shadow colour. It owns the
// image object and passes the object's change reports on to its parent
// window (ONZELPAINTLIB(control, operation), when the parent has it).
// Loading is the caller's business: load through IMAGE(), then INVALIDATE().
// With scroll bars wanted, a zoomed picture larger than the control (outside
// fit mode) gets scroll bars whose positions the bars, the scroll requests
// and dragging with the left button move; the drawing itself stays put.
class ZELPAINTLIBCTRL : public QWidget {
    Q_OBJECT

public:
    explicit ZELPAINTLIBCTRL(QWidget* owner = nullptr);
    ~ZELPAINTLIBCTRL() override;

    ZELPAINTLIB* IMAGE() const { return image_.get(); }
    // Takes over `image` when it holds a picture (the old object is
    // destroyed); anything else is dropped and the control keeps its image.
    ZELPAINTLIB* IMAGE(std::unique_ptr<ZELPAINTLIB> image);
    Q_INVOKABLE bool ISVALID() const;

    Q_INVOKABLE bool IMAGEFIT() const { return fit_; }
    Q_INVOKABLE bool IMAGEFIT(bool on);

    // Zoom setting: 0 is 1:1, a positive value the factor, -n means 1/n. It
    // scales the reported size, not the drawing.
    double ZOOM() const { return zoom_; }
    double ZOOM(double zoom);
    double __REALZOOM() const;
    // The picture's size times the zoom, in whole pixels.
    Q_INVOKABLE int IMAGEWIDTH() const;
    Q_INVOKABLE int IMAGEHEIGHT() const;

    // Scroll bars. Setting WANTSCROLLBAR true also sets the zoom to 0 (1:1)
    // and validates the bars; false leaves them as they are, and no later
    // change validates them while it stays false. Validation runs after
    // IMAGE, IMAGEFIT and a non-zero ZOOM while they are wanted; a resize of
    // the control does not run it.
    bool WANTSCROLLBAR() const { return wantScrollBar_; }
    bool WANTSCROLLBAR(bool on);
    // Shows each bar when the zoomed picture is larger than the control that
    // way and fit mode is off, with positions back at 0; the maximum is the
    // overhang plus two frame widths, plus the other bar's width when both
    // are shown.
    virtual void __VALIDATESCROLLBARS();
    // Brings the position of one axis into 0 to its maximum, moves that
    // bar's thumb there and repaints.
    virtual void __VALIDATESCROLLING(bool horizontal);
    // Scroll requests, as the bars send them.
    enum ScrollRequest {
        LineBack = 0,
        LineForward = 1,
        PageBack = 2,
        PageForward = 3,
        ThumbReleased = 4,
        ThumbTrack = 5,
        ToStart = 6,
        ToEnd = 7,
        EndScroll = 8
    };
    // A line moves 4 pixels, a page 20; ThumbTrack takes `thumb`; the other
    // requests move nothing. Only with a picture.
    Q_INVOKABLE void VERTICALSCROLL(int request, int thumb = 0);
    Q_INVOKABLE void HORIZONTALSCROLL(int request, int thumb = 0);
    int NHORZPOS() const { return horzPos_; }
    int NVERTPOS() const { return vertPos_; }
    int NHORZMAX() const { return horzMax_; }
    int NVERTMAX() const { return vertMax_; }
    bool LHORZBAR() const { return horzBar_; }
    bool LVERTBAR() const { return vertBar_; }

    // With selection tracking on, a Shift+left press calls the parent's
    // ONTRACKSELECTION() (when it has one) and does nothing else.
    bool TRACKSELECTION() const { return trackSelection_; }
    void TRACKSELECTION(bool on) { trackSelection_ = on; }

    // The image's own background colour; none without a picture.
    std::optional<QColor> BACKGROUNDCOLOR() const;
    std::optional<QColor> BACKGROUNDCOLOR(const QColor& colour);

    Q_INVOKABLE void INVALIDATE() { update(); }

    // Draws the control's content into `dc`, which covers its client area.
    virtual void __DRAWCONTROL(QImage& dc);

    // The image object's change reports, passed on to the parent.
    Q_INVOKABLE void ONZELPAINTLIB(qf::ZELPAINTLIB* image, const QString& operation);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Moves one axis by a request, then validates it.
    void scroll(bool horizontal, int request, int thumb);
    // A bar's action turned into a scroll request.
    void barAction(bool horizontal, int action);
    // Places the shown bars along the bottom and right edges.
    void placeBars();

    std::unique_ptr<ZELPAINTLIB> image_;
    bool fit_ = false;
    double zoom_ = 1.0;
    bool trackSelection_ = false;
    bool wantScrollBar_ = false;
    bool horzBar_ = false;
    bool vertBar_ = false;
    int horzPos_ = 0;
    int vertPos_ = 0;
    int horzMax_ = 0;
    int vertMax_ = 0;
    int lastX_ = 0;
    int lastY_ = 0;
    bool dragging_ = false;
    QScrollBar* horizontal_ = nullptr;
    QScrollBar* vertical_ = nullptr;
};

}  // namespace qf
