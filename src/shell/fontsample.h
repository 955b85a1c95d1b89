#pragma once

#include <QWidget>

class QLabel;

namespace qf::shell {

class STANDARDSHELLWINDOW;

// The small window that previews a face and size while a font list of the
// tool bar is open: "AaBbCc..." in the face and size, with the shell's bold,
// italic, underline and colour. It takes no input.
class FONTSAMPLE : public QWidget {
    Q_OBJECT
public:
    explicit FONTSAMPLE(STANDARDSHELLWINDOW* shell);
    // A size of 0 or less shows 12 points.
    Q_INVOKABLE void FONTSET(const QString& face, int size = 0);
    QFont sampleFont() const;
    QColor sampleColor() const;

private:
    STANDARDSHELLWINDOW* shell_;
    QLabel* text_;
};

}  // namespace qf::shell
