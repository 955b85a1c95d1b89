#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace qf {

// A text the clerk typed for a table, the control it sits in (a QLineEdit,
// QPlainTextEdit or QTextEdit; may be null) and the field's name as the
// window shows it ("Address #1").
struct TypedText {
    QString shownAs;
    QWidget* field;
    QString text;
};

// Whether the tables can store every text as typed (Windows-1252). When one
// cannot, says under `caption` which field holds which letter, gives that
// field the focus with the letter selected and answers false. Nothing typed
// is changed; the caller writes nothing and keeps its window open.
bool tablesCanStore(QWidget* owner, const QString& caption, const QList<TypedText>& texts);

}  // namespace qf
