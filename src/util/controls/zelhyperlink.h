#pragma once

#include <QCursor>

#include "util/controls/zelcustomtextcntrl.h"

namespace qf::util {

// The library's hand cursor, hot spot at the finger tip (12, 1).
class CURSOR_HAND : public QCursor {
public:
    CURSOR_HAND();
};

// A one-line link: blue underlined caption, hand cursor, sized to its text.
// A left click (press and release on the link) opens the action when there
// is one; else calls the owner's method named like the control when the
// owner has it; else opens the caption. Only web and mail addresses (http,
// https, mailto) are ever opened; any other target is left alone.
class ZELHYPERLINK : public ZELCUSTOMTEXTCNTRL {
    Q_OBJECT

public:
    explicit ZELHYPERLINK(QWidget* owner = nullptr);

    virtual QString ACTION() const { return action_; }
    QString setACTION(const QString& action) { return action_ = action; }
    bool AUTOSIZE() const { return autoSize_; }
    bool setAUTOSIZE(bool on) { return autoSize_ = on; }
    bool TRANSPARENT() const { return transparent_; }
    // Repaints at once.
    bool setTRANSPARENT(bool on);

    const QCursor& LINKCURSOR() const { return linkCursor_; }

    // With AUTOSIZE, first fits the control to the caption's extent; then
    // fills the background (unless transparent) and writes the caption at
    // the top left corner.
    void DRAW(QPainter& dc) override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void click();

    QString action_;
    CURSOR_HAND linkCursor_;
    bool autoSize_ = true;
    bool transparent_ = false;
};

}  // namespace qf::util
