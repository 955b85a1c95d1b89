#pragma once

#include <QComboBox>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QToolBar>

class QAction;

namespace qf::shell {

class STANDARDSHELLWINDOW;

// The pictures of the tool bar, drawn by the program: 16 x 16.
enum class ToolPicture {
    Save,
    Print,
    Arrow,
    LetterT,
    LetterB,
    Magnifier,
    Book,
    HebrewDates,
    Colour,
    Bold,
    Italic,
    Underline,
    AlignLeft,
    AlignCentre,
    AlignRight,
    Justify,
    QuickHelp,
};
QIcon toolPicture(ToolPicture picture);

// The face box (CBSPECIAL) and the size box (CBSPECIALSIZE) of the shell's
// tool bar. While the list is open, each newly highlighted entry is shown in
// the shell's font sample; opening and closing the list are reported to the
// tool bar, and so is a choice (chosen()): an entry picked from the list, or
// a text typed and confirmed with Enter, also one the box shows already.
// An entry chosen shows without the blanks that pad it. Text typed and not
// chosen is dropped when the focus leaves the box: it shows again what it
// was last given to show or what was chosen.
class FontBox : public QComboBox {
    Q_OBJECT
public:
    FontBox(STANDARDSHELLWINDOW* shell, QWidget* parent, int id);
    int CONTROLID() const { return id_; }
    void showPopup() override;
    void hidePopup() override;

signals:
    void droppedDown();
    void closedUp();
    void chosen();

protected:
    // The face and size that entry `row` previews.
    virtual void preview(int row) = 0;
    // Whether the typed text is a choice; the box may show it as its list
    // does. A typed text that is not gives the box back the shell's font.
    virtual bool takeTyped() { return true; }
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    QPointer<STANDARDSHELLWINDOW> shell_;

private:
    int id_;
    QString shown_;          // the text last given to the box or chosen in it
    bool typed_ = false;     // the text changing was typed
    int lastRow_ = 0;        // the entry highlighted when the sample was last shown
    bool reported_ = false;  // a choice was reported during the key press
};

class CBSPECIAL : public FontBox {
    Q_OBJECT
public:
    CBSPECIAL(STANDARDSHELLWINDOW* shell, QWidget* parent, int id = 4711);

protected:
    void preview(int row) override;
    // A typed face is one of the list's or one of the program's own faces
    // (programFaces()), in any letter case; the box then shows its spelling.
    bool takeTyped() override;
};

class CBSPECIALSIZE : public FontBox {
    Q_OBJECT
public:
    CBSPECIALSIZE(STANDARDSHELLWINDOW* shell, QWidget* parent, int id = 4712);
    // The 26 sizes of the list, in order.
    static const QStringList& sizes();

protected:
    void preview(int row) override;
};

// The shell's tool bar: the main button strip, the bands FNAME (face box)
// and FSIZE (size box), and the formatting strip SUBTOOLBAR. Buttons carry
// command ids; a click emits commandChosen(), which the shell routes through
// its menu's registration of that id.
class MYTOOLBAR : public QToolBar {
    Q_OBJECT
public:
    explicit MYTOOLBAR(STANDARDSHELLWINDOW* shell);
    ~MYTOOLBAR() override;

    // A button at the end of the strip `bar` (empty: the main strip). A
    // checkable button shows a pressed state.
    QAction* APPENDITEM(int id, const QIcon& picture, const QString& tip, const QString& text = {},
                        const QString& bar = {});
    void APPENDSEPARATOR(const QString& bar = {});
    // A band holding `control` with a caption in front of it.
    void ADDBAND(const QString& name, QWidget* control, int minWidth, int minHeight,
                 const QString& caption);
    // A further flat button strip as a band of at least `minWidth`.
    QToolBar* ADDSUBTOOLBARBAND(const QString& name, int minWidth);

    QAction* item(int id) const { return items_.value(id); }
    QList<int> itemIds() const { return items_.keys(); }
    QWidget* band(const QString& name) const { return bands_.value(name); }
    void ENABLEITEM(int id);
    void DISABLEITEM(int id);
    void CLICKITEM(int id);
    void UNCLICKITEM(int id);
    bool ISCLICKED(int id) const;

    CBSPECIAL* faceBox() const { return face_; }
    CBSPECIALSIZE* sizeBox() const { return size_; }
    // Builds the two boxes and their bands; the face list is read again.
    void addFontBands();

signals:
    void commandChosen(int id);

private:
    QToolBar* strip(const QString& bar) const;
    void endChoice(FontBox* box);
    void openSample(FontBox* box);

    QPointer<STANDARDSHELLWINDOW> shell_;
    QHash<int, QAction*> items_;
    QHash<QString, QWidget*> bands_;
    QPointer<CBSPECIAL> face_;
    QPointer<CBSPECIALSIZE> size_;
};

// An older tool bar: the shell's tool bar that also inserts buttons by place.
class MYOLDTOOLBAR : public MYTOOLBAR {
    Q_OBJECT
public:
    using MYTOOLBAR::MYTOOLBAR;

    // Inserts into strip `bar` (empty: the main strip) before its button
    // `before` (1-based; -1 or past the end: at the end) a separator for
    // button id 0, else the button of picture `buttonId` - 1 (in ToolPicture
    // order) that chooses `commandId`. `state` holds the enabled bit 4 (the
    // default) and the pressed bit 1; `style` 2 makes a check button. False
    // when the strip or the picture does not exist.
    bool INSERTITEM(int buttonId, int commandId, int before = -1, int state = kEnabled,
                    int style = 0, const QString& bar = {});

    static constexpr int kEnabled = 4;
    static constexpr int kPressed = 1;
    static constexpr int kCheckStyle = 2;
};

}  // namespace qf::shell
