#include "shell/fontsample.h"

#include <QHBoxLayout>
#include <QLabel>

#include "shell/standardshellwindow.h"

namespace qf::shell {

FONTSAMPLE::FONTSAMPLE(STANDARDSHELLWINDOW* shell)
    : QWidget(shell, Qt::ToolTip | Qt::FramelessWindowHint),
      shell_(shell),
      text_(new QLabel(QStringLiteral("AaBbCc..."), this)) {
    setObjectName(QStringLiteral("FONTSAMPLE"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    setPalette(QPalette(Qt::black, Qt::white));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(text_);
    FONTSET(shell->SFACE);
}

void FONTSAMPLE::FONTSET(const QString& face, int size) {
    QFont f(face.trimmed());
    f.setPointSize(size > 0 ? size : 12);
    f.setBold(shell_->LBOLD);
    f.setItalic(shell_->LITALIC);
    f.setUnderline(shell_->LUNDERLINE);
    text_->setFont(f);
    QPalette pal = text_->palette();
    pal.setColor(QPalette::WindowText, QColor(shell_->NRED, shell_->NGREEN, shell_->NBLUE));
    text_->setPalette(pal);
    adjustSize();
}

QFont FONTSAMPLE::sampleFont() const {
    return text_->font();
}

QColor FONTSAMPLE::sampleColor() const {
    return text_->palette().color(QPalette::WindowText);
}

}  // namespace qf::shell
