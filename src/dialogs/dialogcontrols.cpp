#include "dialogs/dialogcontrols.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace qf {

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, const QRect& at) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(at);
    button->setAutoDefault(false);
    return button;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& at) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    // Our dialog font is not the one the layout was drawn for: never cut the text.
    label->setGeometry(
        QRect(at.topLeft(), QSize(qMax(at.width(), label->sizeHint().width()), at.height())));
    return label;
}

QLabel* makeWrappedLabel(QWidget* parent, const char* name, const QString& text, const QRect& at) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    label->setGeometry(at);
    return label;
}

QRadioButton* makeRadio(QWidget* parent, const char* name, const QString& text, const QRect& at) {
    auto* radio = new QRadioButton(text, parent);
    radio->setObjectName(QLatin1String(name));
    radio->setGeometry(at);
    return radio;
}

}  // namespace qf
