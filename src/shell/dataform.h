#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>

#include "data/shownrecord.h"

class QLabel;
class QPushButton;

namespace qf::rt {
class Table;
}

namespace qf::shell {

// Dates as the program shows them: month/day/year with the century.
QString dateText(const QDate& d);
// A date typed in, as readDate reads it with `today` (a two-digit year lies
// within 50 years of it); blank text is the blank date (a null QDate);
// false for text that is no date.
bool parseDateText(const QString& text, QDate* date, const QDate& today);

// The form view of a data window: one record of a table at a time, one
// control per column, and buttons to move through the records. Changes made
// in the controls are written back, under the record's lock, before moving
// on; when they cannot be written the form stays on the record and keeps them.
// They are written only over the record as the form read it: one changed or
// deleted elsewhere since is told, and nothing is written.
class DataForm : public QWidget {
    Q_OBJECT
public:
    DataForm(rt::Table* table, bool readOnly, QWidget* parent = nullptr);

    bool isModified() const { return modified_; }
    // The control that shows field `pos` (1-based).
    QWidget* control(int pos) const { return controls_.value(pos - 1); }

    // Moves and show the record there; false when the record's changes could
    // not be written (the form is then unchanged).
    bool goTop();
    bool goBottom();
    bool skip(int n);
    // Writes the changes made in the controls. True when there were none.
    bool save();
    // Forgets the changes and shows the record as stored.
    void revert();

signals:
    void moved();

private:
    bool moveTo(const std::function<bool()>& move);
    void showRecord();
    QString controlText(int pos) const;
    // Checks one control's value against its field; the error says why not.
    bool valueOf(int pos, QVariant* value, QString* error) const;
    void report(const QString& text);

    rt::Table* table_;
    bool readOnly_;
    bool modified_ = false;
    bool showing_ = false;  // filling the controls: no edits to note
    QList<QWidget*> controls_;
    QLabel* position_;
    QList<QPushButton*> buttons_;
    data::ShownRecord shown_;  // the record as the controls were filled from it
};

}  // namespace qf::shell
