#pragma once

#include <QRect>
#include <QString>

class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

namespace qf {

// Controls as the dialogs lay them out: named, at a fixed rectangle. A push
// button never takes Enter for itself; each dialog says which one does.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, const QRect& at);
// A label one line high grows to its text's width, so the dialog font
// never cuts it; a wrapped label keeps its rectangle and breaks its text
// into lines inside it.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& at);
QLabel* makeWrappedLabel(QWidget* parent, const char* name, const QString& text, const QRect& at);
QRadioButton* makeRadio(QWidget* parent, const char* name, const QString& text, const QRect& at);

}  // namespace qf
