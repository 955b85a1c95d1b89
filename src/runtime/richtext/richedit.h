#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QTextEdit>
#include <vector>

#include "runtime/richtext/charformat.h"

namespace qf::rt {

// The rich-edit control: a QTextEdit whose content goes in and out as RTF
// (rtfreader.h, rtfwriter.h), with the calls the design editors, the prayer
// library and the renderers make of a rich-edit control.
//
// Counting: character positions and line numbers start at 1, as the
// selection of the GUI class library counts them; a paragraph break is one
// character. Lengths are numbers of characters.
//
// Signals: QTextEdit::textChanged on every change of text or format (also
// when setValue() replaces the content); caretFormatChanged() when the caret's
// format may have changed for the tool bar: after an arrow key is released,
// after a left-button release and when the control gains the focus;
// linkClicked() on a left press on a link. The control never opens a link
// itself.
//
// Clipboard: cut, copy and paste are QTextEdit's, but what is copied is RTF
// and plain text, and what is pasted (RTF, HTML or text) keeps only what the
// RTF writer stores. Undo and redo go through undoStep() and redoStep().
// New controls use plain 10-point Arial. The text is laid out at 96 dpi with
// design metrics, as drawRichText() lays it out, whatever the screen.
class RichEdit : public QTextEdit {
    Q_OBJECT

public:
    explicit RichEdit(QWidget* parent = nullptr);

    // Content. value() is the RTF that designs and prayers store. setValue()
    // takes RTF, or plain text when it is not RTF, places the caret at the
    // start and clears the undo history; `problem` tells of malformed RTF.
    QString value() const;
    void setValue(const QString& text, QString* problem = nullptr);
    // The same in place of what the control holds, as one edit that undo
    // takes back (a prayer put into a text): the undo history is kept.
    void replaceValue(const QString& text, QString* problem = nullptr);
    QString plainText() const;  // paragraphs separated by '\n'
    int textLength() const;

    // Selection: from `start` (1 = the first character) over `length`
    // characters; a negative length reaches the end. (1, -1) selects all,
    // (1, 0) puts the caret at the start. Out-of-range values are clamped.
    void setSelection(int start, int length);
    int selectionStart() const;  // the caret's position when nothing is selected
    int selectionLength() const;
    QString selectedPlainText() const;
    QString textRange(int start, int length) const;

    // The character format of the selection: the values of its first
    // character, and in `mask` the attributes the whole selection shares.
    // Without a selection, the format in which typing would continue.
    CharFormat selectionCharFormat() const;
    // Applies the masked attributes of `format` to the selection; without a
    // selection, to the word at the caret (the caret inside it or at one of
    // its ends) and to the format in which typing continues.
    void applyCharFormat(const CharFormat& format);

    // Paragraph alignment (1 left, 2 right, 3 centre, 4 justify) of the
    // paragraph where the selection starts; setting aligns every paragraph
    // the selection touches.
    int paragraphAlignment() const;
    void setParagraphAlignment(int code);

    // The box: a background colour, or an invalid colour for a transparent
    // control that shows what lies beneath it.
    QColor backgroundColor() const { return background_; }
    void setBackgroundColor(const QColor& color);

    // Return and Enter start a new paragraph in the alignment, spacing and
    // character format of the one they break, an empty one too. With
    // want-return off, they go to the window (a dialog's default button);
    // Ctrl+Return still starts a new paragraph. On by default.
    bool wantReturn() const { return wantReturn_; }
    void setWantReturn(bool on) { wantReturn_ = on; }

    bool canUndo() const;
    // The kinds of edit that undo takes back and redo repeats, numbered as
    // rich-edit controls name them.
    enum EditKind : int {
        UnknownEdit = 0,
        TypingEdit = 1,
        DeleteEdit = 2,
        DragDropEdit = 3,
        CutEdit = 4,
        PasteEdit = 5,
    };
    // Undo and redo that keep the kinds of the steps in line; the keyboard's
    // undo and redo come here too. Each answers whether it acted.
    bool undoStep();
    // QTextEdit's cut(), remembered as a cut for redoKind().
    void cutSelection();
    bool redoStep();
    bool canRedo() const;
    // The kind of the step redoStep() would repeat; UnknownEdit when there is none.
    EditKind redoKind() const;
    // Deletes the selected characters (undoable).
    void deleteSelection();
    // Replaces the selection with plain text in the format of the selection's
    // first character (the caret's format when nothing is selected). CR LF,
    // CR and LF start paragraphs. This cannot be undone: the undo history is
    // cleared.
    void replaceSelection(const QString& text);

    // Lines as the control lays them out at its width, counted from 1.
    int lineCount() const;
    QString line(int line) const;   // its text without the break that ends it
    int lineIndex(int line) const;  // position of its first character; -1 beyond the last

    // The target of the link at `position`, empty when there is none.
    QString linkTarget(int position) const;

    // Automatic link detection, off by default: web addresses (http:, https:,
    // ftp:, www.) and mailto: addresses in the text are shown and answer
    // clicks as links. They are not stored as links: value() is unchanged.
    bool autoUrlDetect() const { return autoUrl_; }
    void setAutoUrlDetect(bool on);

    // Whole lines only: the control shows just the lines that lie whole in
    // its view, as drawRichText() draws a text into its box, and nothing of
    // a line cut by the view's lower edge. Off by default.
    bool wholeLinesOnly() const { return wholeLines_; }
    void setWholeLinesOnly(bool on);

signals:
    void caretFormatChanged();
    void linkClicked(int start, int length);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    // A cursor over the 1-based range, cut to the text; a negative length runs to the end.
    QTextCursor rangeCursor(int start, int length) const;
    void layOut() const;
    struct Range {
        int start = -1;  // from 0
        int length = 0;
    };
    Range linkRangeAt(int position) const;
    // The band of the view (its coordinates) that the lines lying whole in
    // it take; empty when none does.
    QRect wholeLinesBand() const;
    void detectUrls();
    // Return: a new paragraph at the caret in the format of the one it breaks.
    void breakParagraph();

    bool autoUrl_ = false;
    std::vector<Range> urls_;  // detected while autoUrl_ is on

    QImage device_;  // the 96 dpi reference the text is laid out on
    QColor background_;
    EditKind pending_ = UnknownEdit;  // the kind of the edit under way
    std::vector<EditKind> undoKinds_;
    std::vector<EditKind> redoKinds_;
    bool wantReturn_ = true;
    bool wholeLines_ = false;
};

}  // namespace qf::rt
