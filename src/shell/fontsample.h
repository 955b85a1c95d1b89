#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

namespace qf::rt {
class RichEdit;
}

namespace qf::shell {

class STANDARDSHELLWINDOW;

// The small panel that previews a face and size while a font list of the
// tool bar is open: "AaBbCc..." in that face and size, with the shell's bold,
// italic, underline and colour, never struck out. It takes no input.
class FONTSAMPLE : public QWidget {
    Q_OBJECT
public:
    explicit FONTSAMPLE(STANDARDSHELLWINDOW* shell);
    // Formats the whole sample; a size of 0 or less shows 12 points. A face
    // longer than a font record keeps is cut and found again by prefix.
    Q_INVOKABLE void FONTSET(const QString& face, int size = 0);
    // The format of the sample text, as drawn.
    QFont sampleFont() const;
    QColor sampleColor() const;
    rt::RichEdit* sample() const { return text_; }

private:
    STANDARDSHELLWINDOW* shell_;
    rt::RichEdit* text_;
};

}  // namespace qf::shell
