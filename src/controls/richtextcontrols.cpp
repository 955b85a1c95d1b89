/*
 * Extends a rich-text edit with a saved previous value, drawing into other painters, and
 * caret-format reports. Pictures are drawn from one cached copy of the document, which a content
 * change drops and the next request rebuilds. The canvas field adds owner redraws on a press, menu
 * states set before the menu opens, and a view reset on being disabled.
 */
#include "controls/richtextcontrols.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <memory>

#include "controls/canvascontrol.h"
#include "runtime/gui/dispatch.h"
#include "runtime/richtext/richlayout.h"

namespace qf {

RICHEDIT20::RICHEDIT20(QWidget* owner) : rt::RichEdit(owner) {
    // Only this control's reference is dropped: a picture made earlier shares ownership of its
    // copy and goes on drawing the old text.
    connect(document(), &QTextDocument::contentsChanged, this, [this] { copy_.reset(); });
}

bool RICHEDIT20::UNDO() {
    return undoStep();
}

namespace {

constexpr int kEdges = 6;  // the client edge, 3 pixels each side

QRectF textRectOf(const rt::RichEdit& control) {
    // A control smaller than its edges gives a zero size instead of a negative one.
    return QRectF(0, 0, std::max(0, control.width() - kEdges),
                  std::max(0, control.height() - kEdges));
}

}  // namespace

void RICHEDIT20::SETFORMAT(const rt::RichEdit& control, QPainter& painter) {
    rt::drawRichText(painter, *control.document(), textRectOf(control), control.backgroundColor());
}

rt::DesignPicture RICHEDIT20::GETMETA() const {
    // The text as it is now: the picture does not follow later edits.
    std::shared_ptr<const QTextDocument> text = textCopy();
    const QRectF rect = textRectOf(*this);
    const QColor background = backgroundColor();
    constexpr double pixelsPerMm = rt::RichLayout::kDpi / 25.4;
    // The frame is rounded down to whole units: at 96 dpi a control 200 pixels wide has 194
    // inside, 5132.9 hundredths of a millimetre, so 5132.
    const QRectF frame(0, 0, std::floor(rect.width() / pixelsPerMm * 100),
                       std::floor(rect.height() / pixelsPerMm * 100));
    // Everything is captured by value, so the picture can be drawn after the control has changed
    // or gone.
    return rt::DesignPicture(frame, [text, rect, background](QPainter& p) {
        // The painter works in hundredths of a millimetre; the scale lets the text be laid out in
        // the same pixels as on the control.
        p.scale(100 / pixelsPerMm, 100 / pixelsPerMm);
        rt::drawRichText(p, *text, rect, background);
    });
}

std::shared_ptr<const QTextDocument> RICHEDIT20::textCopy() const {
    // The clone has no parent, so the shared pointer alone owns it.
    if (!copy_) copy_.reset(document()->clone());
    return copy_;
}

void RICHEDIT20::PASTE() {
    ctext_ = value();
    paste();
}

void RICHEDIT20::keyPressEvent(QKeyEvent* event) {
    // Must come before the base handler, which may change the text. Keys that change nothing
    // replace the saved value too.
    ctext_ = value();
    rt::RichEdit::keyPressEvent(event);
}

void RICHEDIT20::resizeEvent(QResizeEvent* event) {
    ctext_ = value();
    rt::RichEdit::resizeEvent(event);
}

MULTIRICH::MULTIRICH(QWidget* owner) : RICHEDIT20(owner) {
    // Sets the state for the start; changeEvent() repeats this whenever the enabled state changes.
    passMouseWhileDisabled(this);
    connect(this, &rt::RichEdit::caretFormatChanged, this, &MULTIRICH::FORMATNOTIFY);
}

CaretFormat MULTIRICH::caretFormat() const {
    const rt::CharFormat f = selectionCharFormat();
    CaretFormat c;
    c.points = f.points();
    c.bold = f.bold;
    c.italic = f.italic;
    c.underline = f.underline;
    c.face = f.face;
    c.red = f.color.red();
    c.green = f.color.green();
    c.blue = f.color.blue();
    c.alignment = paragraphAlignment();
    return c;
}

void MULTIRICH::FORMATNOTIFY() {
    emit formatNotified(caretFormat());
}

void MULTIRICH::mousePressEvent(QMouseEvent* event) {
    // The base class goes first, so the caret and selection are already updated when the owner
    // redraws and the menu items are set.
    RICHEDIT20::mousePressEvent(event);
    if (QObject* owner = parent(); owner && rt::hasMethod(owner, "__REDRAW"))
        rt::invokeMethod(owner, "__REDRAW");
    if (event->button() == Qt::RightButton) prepareContextMenu();
}

void MULTIRICH::prepareContextMenu() {
    if (!menu_) return;
    const bool selected = selectionLength() > 0;
    for (QAction* action : menu_->actions()) {
        // An action without data gives 0, matches no case and keeps its state, as the merge field
        // item does.
        switch (action->data().toInt()) {
            case CutItem:
            case CopyItem:
            case DeleteItem:
                action->setEnabled(selected);
                break;
            case UndoItem:
                action->setEnabled(canUndo());
                break;
            default:
                break;
        }
    }
}

void MULTIRICH::contextMenuEvent(QContextMenuEvent* event) {
    if (!menu_) {
        RICHEDIT20::contextMenuEvent(event);
        return;
    }
    menu_->exec(event->globalPos());
}

void MULTIRICH::mouseReleaseEvent(QMouseEvent* event) {
    RICHEDIT20::mouseReleaseEvent(event);  // reports the format after a left release
    viewport()->update();
}

void MULTIRICH::changeEvent(QEvent* event) {
    RICHEDIT20::changeEvent(event);
    if (event->type() != QEvent::EnabledChange) return;
    passMouseWhileDisabled(this);
    // Out of text mode the field shows its text as it prints: from its top,
    // however far editing scrolled it toward the caret, and without the
    // highlight of a selection made while editing.
    if (isEnabled()) return;
    if (textCursor().hasSelection()) {
        QTextCursor caret = textCursor();
        // Clearing moves the anchor to the caret, so the caret itself stays where it was.
        caret.clearSelection();
        setTextCursor(caret);
    }
    // Last, because setting the text cursor can scroll the view back to the caret.
    verticalScrollBar()->setValue(0);
}

}  // namespace qf
