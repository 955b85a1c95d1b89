/*
 * Shows a fixed text in a frameless tooltip window and formats it on request. FONTSET takes face
 * and size from its caller but style and colour from the shell as they stand at the call, so later
 * shell changes appear only after another FONTSET.
 */
#include "shell/fontsample.h"

#include <QTextCursor>

#include "controls/fonthelpers.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/richtext/richedit.h"
#include "shell/standardshellwindow.h"

namespace qf::shell {

FONTSAMPLE::FONTSAMPLE(STANDARDSHELLWINDOW* shell)
    : QWidget(shell, Qt::ToolTip | Qt::FramelessWindowHint),
      shell_(shell),
      text_(new rt::RichEdit(this)) {
    setObjectName(QStringLiteral("FontSample"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    setPalette(QPalette(Qt::black, Qt::white));
    const rt::DialogUnits du(font());
    setFixedSize(du.size(138, 64));
    text_->setObjectName(QStringLiteral("RICHEDIT1"));
    text_->setGeometry(rect());
    text_->setFrameShape(QFrame::NoFrame);
    text_->setReadOnly(true);
    text_->setFocusPolicy(Qt::NoFocus);
    text_->setPlainText(QStringLiteral("AaBbCc..."));
    // Comes last because FONTSET formats text that must already be in the control.
    FONTSET(shell->SFACE);
}

void FONTSAMPLE::FONTSET(const QString& face, int size) {
    rt::CharFormat format;
    format.mask = rt::CharFormat::All;
    // A point is 20 twips: size 10 gives 200, and size 0 falls back to 12 points, 240.
    format.heightTwips = (size > 0 ? size : 12) * 20;
    format.face = fontFamilyFor(face.trimmed().left(kFaceNameLength));
    // With no family found, the face bit is cleared so the sample keeps the face it has.
    if (format.face.isEmpty()) format.mask &= ~rt::CharFormat::Face;
    format.charset = 1;
    format.bold = shell_->LBOLD;
    format.italic = shell_->LITALIC;
    format.underline = shell_->LUNDERLINE;
    format.color = QColor(shell_->NRED, shell_->NGREEN, shell_->NBLUE);
    text_->setSelection(1, -1);
    text_->applyCharFormat(format);
}

QFont FONTSAMPLE::sampleFont() const {
    QTextCursor c(text_->document());
    // A cursor reports the format of the character before it, so position 1 reads the first
    // letter.
    c.setPosition(1);
    return c.charFormat().font();
}

QColor FONTSAMPLE::sampleColor() const {
    // Relies on the selection that FONTSET leaves on the text.
    return text_->selectionCharFormat().color;
}

}  // namespace qf::shell
