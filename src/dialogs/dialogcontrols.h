#pragma once

#include <QRect>
#include <QString>
#include <functional>

class QAbstractItemView;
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

// Runs `again` after a left click on the item that was already the current
// one of `list`, once the list's own handling of the click is done: a list
// tells only a change of its current item, and a click on the chosen row is
// a use of it all the same (a list read again as it is used).
void onClickOnCurrentItem(QAbstractItemView* list, std::function<void()> again);

}  // namespace qf
