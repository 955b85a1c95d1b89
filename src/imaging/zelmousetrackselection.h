#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

class QWidget;

namespace qf {

class TrackBand;

// Lets the user pull a rectangle (or a straight line) over a window with the
// mouse, from where the left button is held down to where it is released.
// TRACKSTART runs its own loop that takes every mouse event of the program
// until the left button comes up; nothing else sees those events. The band
// is drawn over the window while the mouse moves, with its size in the
// middle when SHOWCOORDS is on.
class ZELMOUSETRACKSELECTION : public QObject {
    Q_OBJECT
public:
    // The band, in screen pixels; ordered (left <= right, top <= bottom)
    // except in line mode, where it runs from the start to the end point.
    struct Band {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        bool operator==(const Band&) const = default;
    };

    // Tracks over `window`'s area; create it while the left button is down.
    explicit ZELMOUSETRACKSELECTION(QWidget* window);
    ~ZELMOUSETRACKSELECTION() override;

    // Runs until the left button is released.
    virtual ZELMOUSETRACKSELECTION* TRACKSTART();
    virtual Band TRACKRECT() const { return band_; }
    virtual bool SHOWCOORDS() const { return showCoords_; }
    virtual bool SHOWCOORDS(bool on);
    virtual bool LINEMODE() const { return lineMode_; }
    virtual bool LINEMODE(bool on);

    // The size text shown in the band: width "x" height, without blanks.
    static QString sizeText(const Band& band);

protected:
    virtual void __NORMALIZERECT();
    virtual void __DRAWSELECT();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    TrackBand* overlay_ = nullptr;
    Band band_;
    QPoint start_;
    bool showCoords_ = false;
    bool lineMode_ = false;
    bool tracking_ = false;
    bool done_ = false;
};

}  // namespace qf
