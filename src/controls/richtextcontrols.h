#pragma once

#include <QMenu>
#include <QMetaType>
#include <QPointer>
#include <QString>
#include <memory>

#include "runtime/gui/designpicture.h"
#include "runtime/richtext/richedit.h"

namespace qf {

// The caret's font and paragraph alignment, as the shell's font tool bar
// shows them.
struct CaretFormat {
    int points = 0;  // whole points, the fraction dropped
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QString face;
    int red = 0;
    int green = 0;
    int blue = 0;
    int alignment = 0;  // 1 left, 2 right, 3 centre, 4 justify

    bool operator==(const CaretFormat&) const = default;
};

// The program's rich-edit control: the rich-text layer's control with a
// copy of its value taken before each key press, paste and resize (CTEXT).
class RICHEDIT20 : public rt::RichEdit {
    Q_OBJECT
    Q_PROPERTY(QString CTEXT READ CTEXT WRITE setCTEXT)

public:
    explicit RICHEDIT20(QWidget* owner = nullptr);

    QString CTEXT() const { return ctext_; }
    void setCTEXT(const QString& text) { ctext_ = text; }

    Q_INVOKABLE QString VALUE() const { return value(); }
    Q_INVOKABLE void VALUE(const QString& rtf) { setValue(rtf); }
    // Undoes the last edit; true when there was one.
    Q_INVOKABLE bool UNDO();
    // Repeats the last undone edit.
    Q_INVOKABLE void REDO() { redoStep(); }
    // The kind of edit REDO would repeat: 0 unknown or none, 1 typing,
    // 2 delete, 3 drag and drop, 4 cut, 5 paste.
    Q_INVOKABLE int GETREDONAME() const { return redoKind(); }
    // Automatic link detection; off unless set.
    Q_INVOKABLE bool URLSET(bool on) {
        setAutoUrlDetect(on);
        return on;
    }
    Q_INVOKABLE bool ISAUTOURL() const { return autoUrlDetect(); }
    // A picture of the text as it is now, framed in hundredths of a
    // millimetre at the control's size less its 3-pixel edges.
    rt::DesignPicture GETMETA() const;
    // An unchanging copy of the text as it is now. One copy serves until the
    // text changes, so drawing the design again costs no copy of a long text.
    std::shared_ptr<const QTextDocument> textCopy() const;
    // Draws the text of `control` into `painter` (96 dpi pixels from the
    // top left) as the control shows it: its background over the control's
    // size less the edges, then the whole lines that fit. GETMETA draws the
    // same way from its copy of the text.
    static void SETFORMAT(const rt::RichEdit& control, QPainter& painter);
    Q_INVOKABLE void PASTE();
    Q_INVOKABLE void CUT() { cutSelection(); }
    // The space between the control's edges and its text.
    void setTextMargins(const QMargins& margins) { setViewportMargins(margins); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString ctext_;
    mutable std::shared_ptr<const QTextDocument> copy_;
};

// Items of a rich-text field's context menu, by the menu identifiers their
// actions carry as data.
enum RichTextMenuItem : int {
    UndoItem = 28322,
    CutItem = 28332,
    CopyItem = 28333,
    DeleteItem = 28335,
    MergeFieldItem = 28338,
};

// The rich-text field of a design on the editor canvas. It reports the
// caret's format (formatNotified) when an arrow key or the left button is
// released and when it gains the focus, asks its owner to redraw its object
// controls (the owner's __REDRAW, when it has one) on a press, and lets the
// mouse through to the editor while disabled; disabled, it shows its text
// from the top, as it prints, and drops a selection made while editing, so
// no highlight stays over its text. A right press readies its
// context menu: Cut, Copy and Delete only with a selection, Undo only when
// there is something to undo.
class MULTIRICH : public RICHEDIT20 {
    Q_OBJECT

public:
    explicit MULTIRICH(QWidget* owner = nullptr);

    // The context menu the editor gives the field (not owned); without one
    // the field shows the text control's own.
    QMenu* CONTEXTMENU() const { return menu_; }
    void CONTEXTMENU(QMenu* menu) { menu_ = menu; }

    // The format at the caret (of the selection's first character).
    CaretFormat caretFormat() const;
    // Emits formatNotified() with caretFormat().
    Q_INVOKABLE void FORMATNOTIFY();

signals:
    void formatNotified(const qf::CaretFormat& format);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void prepareContextMenu();

    QPointer<QMenu> menu_;
};

}  // namespace qf

Q_DECLARE_METATYPE(qf::CaretFormat)
