/*
 * Tracks a mouse drag over a window and shows it as a rubber band. TRACKSTART lays a TrackBand
 * over the window, installs the object as an application event filter and spins a local loop;
 * eventFilter turns each mouse event into a new band_, and __DRAWSELECT hands that to the overlay.
 * The left button's release sets done_, which ends the loop. band_ stays in screen pixels and is
 * mapped to the window for drawing.
 */
#include "imaging/zelmousetrackselection.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

namespace qf {

// Shows the band over the tracked window; it takes no input.
class TrackBand : public QWidget {
public:
    explicit TrackBand(QWidget* window) : QWidget(window) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(window->rect());
    }
    // Band in the window's coordinates; an empty band draws nothing.
    QLine line;
    bool lineMode = false;
    QString text;

protected:
    void paintEvent(QPaintEvent*) override {
        if (line.p1() == line.p2()) return;
        QPainter p(this);
        // Black and white dashes stay visible on any picture.
        for (const auto& [colour, style] :
             {std::pair{Qt::white, Qt::SolidLine}, std::pair{Qt::black, Qt::DashLine}}) {
            // White goes down solid first and the black dashes over it; in the other order the
            // white line would cover the dashes.
            p.setPen(QPen(colour, 1, style));
            if (lineMode)
                p.drawLine(line);
            else
                p.drawRect(QRect(line.p1(), line.p2()).normalized().adjusted(0, 0, -1, -1));
        }
        if (!text.isEmpty()) {
            const QRect box = QRect(line.p1(), line.p2()).normalized();
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p.setPen(Qt::white);
            p.drawText(box, Qt::AlignCenter, text);
        }
    }
};

ZELMOUSETRACKSELECTION::ZELMOUSETRACKSELECTION(QWidget* window) : window_(window) {}

ZELMOUSETRACKSELECTION::~ZELMOUSETRACKSELECTION() {
    delete overlay_;
}

bool ZELMOUSETRACKSELECTION::SHOWCOORDS(bool on) {
    showCoords_ = on;
    return showCoords_;
}

bool ZELMOUSETRACKSELECTION::LINEMODE(bool on) {
    lineMode_ = on;
    return lineMode_;
}

QString ZELMOUSETRACKSELECTION::sizeText(const Band& b) {
    return QStringLiteral("%1x%2").arg(qAbs(b.right - b.left)).arg(qAbs(b.bottom - b.top));
}

// Each axis is swapped by itself, so a drag up and to the right only exchanges top and bottom.
void ZELMOUSETRACKSELECTION::__NORMALIZERECT() {
    if (band_.right < band_.left) std::swap(band_.left, band_.right);
    if (band_.bottom < band_.top) std::swap(band_.top, band_.bottom);
}

void ZELMOUSETRACKSELECTION::__DRAWSELECT() {
    if (!overlay_) return;
    overlay_->lineMode = LINEMODE();
    overlay_->line = QLine(window_->mapFromGlobal(QPoint(band_.left, band_.top)),
                           window_->mapFromGlobal(QPoint(band_.right, band_.bottom)));
    overlay_->text = SHOWCOORDS() ? sizeText(band_) : QString();
    overlay_->update();
}

ZELMOUSETRACKSELECTION* ZELMOUSETRACKSELECTION::TRACKSTART() {
    if (!window_ || tracking_) return this;
    // The band starts as a single point, which the overlay paints as nothing until the mouse
    // moves.
    start_ = QCursor::pos();
    band_ = {start_.x(), start_.y(), start_.x(), start_.y()};
    delete overlay_;
    overlay_ = new TrackBand(window_);
    overlay_->show();
    overlay_->raise();
    __DRAWSELECT();
    tracking_ = true;
    done_ = false;
    window_->grabMouse(Qt::CrossCursor);
    qApp->installEventFilter(this);
    // Each pass sleeps until events arrive, then tests done_ again, which eventFilter sets from
    // inside processEvents.
    QEventLoop loop;
    while (!done_ && window_) loop.processEvents(QEventLoop::WaitForMoreEvents);
    qApp->removeEventFilter(this);
    if (window_) window_->releaseMouse();
    tracking_ = false;
    delete overlay_;
    overlay_ = nullptr;
    return this;
}

bool ZELMOUSETRACKSELECTION::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            break;
        default:
            // Paint and timer events must pass, or the band could not repaint during the drag.
            return false;
    }
    if (done_ || !window_) return true;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QRect c(0, 0, window_->width(), window_->height());
    QPoint p = window_->mapFromGlobal(mouse->globalPosition().toPoint());
    // The limits include the full width, since sizes are differences: in a window 200 wide, x =
    // 250 becomes 200, and a band from 0 measures 200.
    if (!LINEMODE()) {
        p.setX(qBound(c.left(), p.x(), c.left() + c.width()));
        p.setY(qBound(c.top(), p.y(), c.top() + c.height()));
    }
    // In line mode a point outside the window keeps the last end point.
    if (p.x() >= 0 && p.x() <= c.width() && p.y() >= 0 && p.y() <= c.height()) {
        const QPoint g = window_->mapToGlobal(p);
        // Rebuilt from start_ because normalizing may have swapped the corners: from 100 to 60
        // gives 60..100, and moving on to 150 must give 100..150, not 60..150.
        band_ = {start_.x(), start_.y(), g.x(), g.y()};
    }
    if (!LINEMODE()) __NORMALIZERECT();
    __DRAWSELECT();
    if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton)
        done_ = true;
    return true;  // no window sees the mouse while tracking
}

}  // namespace qf
