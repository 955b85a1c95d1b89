#pragma once

#include <QString>
#include <QWidget>

class QPainter;

namespace qf {

// The control of a rotated-text object: its lines in the font and colour of
// its font descriptor on a pale yellow ground, turned right (CROT "R",
// reading downward), left ("L", reading upward) or not at all (any other
// letter), aligned to the start ("L"), the end ("R") or centred (CALIGN).
// Changes show at the next paint; callers repaint.
class DECONTROL : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString CTEXT READ CTEXT WRITE setCTEXT)
    Q_PROPERTY(QString CALIGN READ CALIGN WRITE setCALIGN)
    Q_PROPERTY(QString CFNT READ CFNT)
    Q_PROPERTY(QString CROT READ CROT)

public:
    static constexpr QRgb kBackground = 0xfff5f9b9;  // red 245, green 249, blue 185
    static constexpr int kMaxLine = 254;             // longer lines continue on the next
    // Lines start this far inside the edge where reading begins, and an
    // unturned line lies this far below the top edge: on the screen as on
    // paper (the renderer), so that both show the same lines.
    static constexpr int kInset = 2;

    explicit DECONTROL(QWidget* owner = nullptr);

    QString CTEXT() const { return text_; }
    void setCTEXT(const QString& text) { text_ = text; }
    QString CALIGN() const { return align_; }
    void setCALIGN(const QString& align) { align_ = align; }
    QString CFNT() const { return font_; }
    QString CROT() const { return rotation_; }

    // The descriptor, or the default one (10 pt Arial, weight 800, black)
    // when it is empty; the rotation letter when it is one of "C", "L",
    // "R" (or a run of "CLR" such as "CL"), otherwise the rotation stays.
    Q_INVOKABLE void SETFONT(const QString& descriptor, const QString& rotation = QString());

    // Draws background and text into `dc` over the client rectangle
    // `client`. Unturned lines are drawn while they fit whole above its
    // bottom edge (fitsAbove), as the renderer draws them.
    void DRAW(QPainter& dc, const QRect& client) const;

    // Whether an unturned line whose top is at `top` and whose height is
    // `height` fits whole above `bottom` (exclusive).
    static bool fitsAbove(int top, int height, int bottom) { return top + height <= bottom; }

    // The text cut into the lines that are drawn: at line breaks and after
    // kMaxLine characters.
    static QStringList drawnLines(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString rotation_ = QStringLiteral("C");
    QString font_;
    QString align_;
    QString text_;
};

}  // namespace qf
