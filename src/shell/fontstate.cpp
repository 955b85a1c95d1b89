// The shell's font state: shown on the tool bar, sent to the active window.

#include <QAction>

#include "controls/editorprompts.h"
#include "controls/richtextcontrols.h"
#include "runtime/gui/dispatch.h"
#include "shell/fontsample.h"
#include "shell/shelltoolbar.h"
#include "shell/standardshellwindow.h"

namespace qf::shell {

// Copies the font fields to the size box, face box and style buttons. Either box or the whole bar
// may be absent, and each is checked separately.
void STANDARDSHELLWINDOW::SETFONTINFO() {
    if (O_SIZECB) O_SIZECB->setEditText(QString::number(NPTS));
    if (O_FACECB) O_FACECB->setEditText(SFACE.trimmed());
    MYTOOLBAR* bar = TOOLBAR();
    if (!bar) return;
    const struct {
        int id;
        bool on;
    } flags[] = {{BoldItem, LBOLD}, {ItalicItem, LITALIC}, {UnderlineItem, LUNDERLINE}};
    // Buttons that are off are released explicitly, otherwise they would keep showing the previous
    // state.
    for (const auto& f : flags) f.on ? bar->CLICKITEM(f.id) : bar->UNCLICKITEM(f.id);
}

void STANDARDSHELLWINDOW::SETALIGNMENT() {
    MYTOOLBAR* bar = TOOLBAR();
    if (!bar) return;
    const struct {
        int id;
        // At most one button ends up pressed: NALIGN 3 presses CenterItem and releases the other
        // three, and a value outside 1 to 4 releases all four.
        int align;
    } buttons[] = {{LeftItem, 1}, {RightItem, 2}, {CenterItem, 3}, {JustifyItem, 4}};
    for (const auto& b : buttons) NALIGN == b.align ? bar->CLICKITEM(b.id) : bar->UNCLICKITEM(b.id);
}

// Forwards to the active window only if it has an RTFSETFONT method and its OSELEDIT property
// holds a RICHEDIT20; a missing or null property fails the cast and nothing is sent. Code 0 is
// left out of the arguments, so the method then gets the editor alone.
void STANDARDSHELLWINDOW::CHECKFONT(int code) {
    if (!OACTIVE || !rt::hasMethod(OACTIVE, "RTFSETFONT")) return;
    QObject* selected = OACTIVE->property("OSELEDIT").value<QObject*>();
    if (!qobject_cast<RICHEDIT20*>(selected)) return;
    QVariantList args{QVariant::fromValue(selected)};
    if (code != 0) args.append(code);
    rt::invokeMethod(OACTIVE, "RTFSETFONT", args);
}

// The fields are stored before each display call because SETFONTINFO and SETALIGNMENT read them
// from the shell, not from the format passed in.
void STANDARDSHELLWINDOW::takeCaretFormat(const CaretFormat& format) {
    NPTS = format.points;
    LBOLD = format.bold;
    LITALIC = format.italic;
    LUNDERLINE = format.underline;
    SFACE = format.face;
    NRED = format.red;
    NGREEN = format.green;
    NBLUE = format.blue;
    SETFONTINFO();
    NALIGN = format.alignment;
    SETALIGNMENT();
}

QPoint STANDARDSHELLWINDOW::fontSamplePoint(const QWidget* box) const {
    // Beside the right end of the box, level with the bottom of the tool bar:
    // next to the open list, not over it.
    const QWidget* bar = TOOLBAR();
    // Without a tool bar the bottom of the box is used. A box ending at screen x 300 with a bar
    // ending at y 80 gives (300, 80).
    const int bottom = bar ? bar->mapToGlobal(QPoint(0, bar->height())).y()
                           : box->mapToGlobal(QPoint(0, box->height())).y();
    return QPoint(box->mapToGlobal(QPoint(box->width(), 0)).x(), bottom);
}

void STANDARDSHELLWINDOW::FONTSHOW(const QPoint& point, const QString& face, int size) {
    // The panel is created on first use and then reused, as a child of the shell.
    auto* sample = qobject_cast<FONTSAMPLE*>(OFONTSHOW.data());
    if (!sample) {
        sample = new FONTSAMPLE(this);
        OFONTSHOW = sample;
    }
    sample->move(point);
    // Formatted before it is shown, so a reused panel does not appear with its previous face.
    sample->FONTSET(face.trimmed(), size);
    sample->show();
}

}  // namespace qf::shell
