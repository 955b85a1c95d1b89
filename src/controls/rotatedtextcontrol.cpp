/*
 * Draws a text object's lines unturned or turned a quarter either way. SETFONT and the property
 * setters only store values; each paint parses the descriptor again, cuts the text into lines and
 * places them one by one. The anchor point starts at the edge where the first line belongs and
 * moves by one line height after each line.
 */
#include "controls/rotatedtextcontrol.h"

#include <QEvent>
#include <QPainter>
#include <QRegularExpression>

#include "common/fontdescriptor.h"
#include "controls/canvascontrol.h"
#include "controls/fonthelpers.h"

namespace qf {

DECONTROL::DECONTROL(QWidget* owner) : QWidget(owner) {
    passMouseWhileDisabled(this);
    SETFONT(QString(), rotation_);
}

void DECONTROL::SETFONT(const QString& descriptor, const QString& rotation) {
    font_ = descriptor.isEmpty() ? defaultRotatedTextDescriptor() : descriptor;
    // The empty string has to be excluded first, since every string contains it. DRAW compares the
    // whole value, so a run such as "CL" draws unturned.
    if (!rotation.isEmpty() && QStringLiteral("CLR").contains(rotation)) rotation_ = rotation;
}

QStringList DECONTROL::drawnLines(const QString& text) {
    QStringList lines;
    // The two-character break stands first, so that it counts as one break and not two.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    for (const QString& line : text.split(breaks)) {
        // The test for 0 keeps a blank line as one empty entry. A line of 600 characters gives
        // pieces of 254, 254 and 92.
        for (qsizetype at = 0; at == 0 || at < line.size(); at += kMaxLine)
            lines << line.mid(at, kMaxLine);
    }
    // Splitting an empty text still yields one empty line, which must not be drawn.
    if (text.isEmpty()) lines.clear();
    return lines;
}

void DECONTROL::DRAW(QPainter& dc, const QRect& client) const {
    dc.fillRect(client, QColor::fromRgb(kBackground));
    const FontDescriptor descriptor = FontDescriptor::parse(font_);
    dc.setPen(descriptor.color());
    dc.setFont(ROTFONT(font_));

    // Exclusive right and bottom edges, as window rectangles count them.
    const int left = client.left();
    const int top = client.top();
    const int right = client.left() + client.width();
    const int bottom = client.top() + client.height();
    const int w = width();
    const int h = height();
    // Any other value, also the initial empty one, centres the lines.
    const TextAnchor anchor = align_ == u"R"   ? TextAnchor::Right
                              : align_ == u"L" ? TextAnchor::Left
                                               : TextAnchor::Center;
    // In tenths of a degree, counterclockwise: 2700 reads downward, 900 upward.
    int escapement = 0;
    QPoint at;
    const int in = kInset;
    if (rotation_ == u"R") {
        escapement = 2700;
        // Reading downward, a line starts at the top and the next one lies to its left. In a
        // client area of 100 by 40 at the origin, the first left-aligned line is anchored at (98,
        // 2).
        at = QPoint(right - in, anchor == TextAnchor::Left    ? top + in
                                : anchor == TextAnchor::Right ? bottom - in
                                                              : bottom - h / 2);
    } else if (rotation_ == u"L") {
        escapement = 900;
        // Reading upward, the start of a line is at the bottom, so the two ends swap and further
        // lines go to the right.
        at = QPoint(left + in, anchor == TextAnchor::Left    ? bottom - in
                               : anchor == TextAnchor::Right ? top + in
                                                             : bottom - h / 2);
    } else {
        at = QPoint(anchor == TextAnchor::Left    ? left + in
                    : anchor == TextAnchor::Right ? right - in
                                                  : left + w / 2,
                    top + in);
    }

    const bool turned = rotation_ == u"R" || rotation_ == u"L";
    for (const QString& line : drawnLines(text_)) {
        const int step = GETTXHGT(&dc, line.leftJustified(kMaxLine, u' '));
        if (!turned && !fitsAbove(at.y(), step, bottom)) break;
        textOut(dc, at, line.trimmed(), escapement, anchor);
        if (rotation_ == u"R")
            at.rx() -= step;
        else if (rotation_ == u"L")
            at.rx() += step;
        else
            at.ry() += step;
    }
}

void DECONTROL::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DRAW(painter, rect());
}

void DECONTROL::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) passMouseWhileDisabled(this);
}

}  // namespace qf
