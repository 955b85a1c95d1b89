#pragma once

#include <QObject>
#include <QWidget>

#include "controls/richtextcontrols.h"
#include "editor/editorcontent.h"

namespace qf {

// The fourth layer of the layout editor: the commands that style what is
// selected (OSELEDIT, OSELIMAGE). Rich text takes alignment, face, size,
// bold, italic, underline and colour at its selection, or at the word at the
// caret, and only in the attributes that were changed; its box takes a
// background colour; it takes a prayer from the library. Rotated texts take a
// font and an alignment, pictures a new file, stretch or fit, and quarter
// turns. Every command that changes the design sets LCHANGE.
class EditorCommands : public EditorContent {
    Q_OBJECT
    // The shell's font commands find the selected object by this name.
    Q_PROPERTY(QObject* OSELEDIT READ selectedObject)
public:
    EditorCommands(const ProductProfile& profile, const QString& startKey,
                   shell::STANDARDSHELLWINDOW* shell, QWidget* parent = nullptr);

    // What RTFSETFONT applies of the shell's font state.
    enum FontCode : int {
        FaceCode = 1,
        SizeCode = 2,
        ColorCode = 3,
        BoldCode = 4,
        ItalicCode = 5,
        UnderlineCode = 6,
    };

    // Rich text.
    Q_INVOKABLE void TEXTLEFT();
    Q_INVOKABLE void TEXTCENTER();
    Q_INVOKABLE void TEXTRIGHT();
    Q_INVOKABLE void TEXTJUSTIFY();
    Q_INVOKABLE void FONTBOLD();
    Q_INVOKABLE void FONTITALIC();
    Q_INVOKABLE void FONTUNDERLINE();
    Q_INVOKABLE void FONTCOLOR();
    Q_INVOKABLE void SELECTFONT();
    // Applies one attribute of the shell's font state to `control`.
    Q_INVOKABLE void RTFSETFONT(QObject* control, int code);
    // The font dialog over `control`'s selection; applies what the user changed.
    Q_INVOKABLE void RTFSELECTFONT(QObject* control);
    Q_INVOKABLE void BGCOLOR();
    Q_INVOKABLE void BGCOLORCLEAR();
    Q_INVOKABLE void SELECTPRAYER();

    // Rotated text.
    Q_INVOKABLE void NUMFONT();
    Q_INVOKABLE void NUMBERLEFT();
    Q_INVOKABLE void NUMBERCENTER();
    Q_INVOKABLE void NUMBERRIGHT();

    // Pictures.
    Q_INVOKABLE void SELECTIMAGE();
    Q_INVOKABLE void IMAGESTRETCH();
    Q_INVOKABLE void IMAGEROTATE();

    QObject* selectedObject() const { return OSELEDIT.data(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void alignText(int code, int button);
    void toggleFont(int button, bool shell::STANDARDSHELLWINDOW::*flag, int code);
    void alignNumber(QChar letter);
    // The slot of the selected control, 0 when it has none that is shown.
    int slotOfSelected(QWidget* control);
    void repaintControl(const QWidget* control);
    // The caret format a rich-text field reports goes to the tool bar.
    void caretFormatChanged(const CaretFormat& format);
};

}  // namespace qf
