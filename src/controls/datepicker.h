#pragma once

#include <QDate>
#include <QDialog>
#include <QLineEdit>
#include <functional>
#include <optional>

class QCalendarWidget;

namespace qf {

// Sets up a month calendar as every calendar of the program reads: weeks
// from Sunday, no week numbers (they count from Monday), and whole weekday
// names ("Sun", never "S") over the columns, in a smaller type when the
// columns are too narrow for them at the calendar's own.
void setUpMonthCalendar(QCalendarWidget& calendar);

// A year typed in a calendar's year box as the calendar reads it: the year
// it stands for, or why it cannot be used (a sentence quoting the text).
struct TypedYear {
    int year = 0;
    QString refusal;
};
using YearReader = std::function<TypedYear(const QString& typed)>;

// The year `typed` holds when it is digits alone.
std::optional<int> yearDigits(const QString& typed);
// The refusal of text that is not a year in digits from `first` to `last`.
QString notAYear(const QString& typed, int first, int last);

// Makes the year box of a calendar's title turn the page to the year typed
// (as `read` reads it; unset, any year in digits from the year 1 whose page
// of the month shown lies within the calendar's dates), however its typing ends (Return, a click
// elsewhere, the focus leaving); a year it cannot use is refused in a
// message quoting what was typed, and the page stays where it was. The box
// keeps every character typed, so a refusal can quote it.
void takeTypedYears(QCalendarWidget& calendar, YearReader read = {});

// Keeps a day marked on the page shown: turning the months (arrows, menus,
// keys, the year box) marks the same day of the new month, or its last day
// when the month is shorter. The year box takes years as takeTypedYears.
void markDayOnEveryPage(QCalendarWidget& calendar, YearReader read = {});

// The day marked on the page shown, a year still being typed in the
// title's year box counting as shown; an invalid date when that year was
// refused.
QDate markedDayShown(QCalendarWidget& calendar);

// The calendar dialog "Select date": "&Return date" (also Return, wherever
// the focus is) answers the day marked on the page shown, however the page
// was reached, "&Cancel" none. Its years run from 1 to 9999, those a date
// field takes. Given a position (global, top left), it opens there.
class PICKDATE : public QDialog {
    Q_OBJECT

public:
    explicit PICKDATE(QWidget* owner = nullptr, std::optional<QPoint> position = std::nullopt);

    // The date picked; invalid until "&Return date" is pressed.
    QDate DPICKED() const { return picked_; }

private:
    QCalendarWidget* calendar_;
    QDate picked_;
};

// Runs PICKDATE; the date picked, or an invalid date when it was cancelled.
QDate GETSLEDATE(QWidget* owner, std::optional<QPoint> position = std::nullopt);

// A date field that opens the calendar below itself on a right press and
// takes the date picked (then calls the owner's UPDATEAFTERDATEPICK(), when
// it has one). A cancelled calendar leaves the text as it was. A whole date
// pasted or dropped (one the validator takes by itself) replaces the text;
// other text goes in at the caret, and a paste or drop that the validator
// then refuses leaves the text as it was and is named in a message.
class SLEDATE : public QLineEdit {
    Q_OBJECT

public:
    explicit SLEDATE(QWidget* owner = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    enum class Paste { AtCaret, Whole, Refused };
    // Puts a whole date `pasted` in place of the text (Whole); refuses, with
    // a message, text the validator does not take in place of `replacing`
    // characters at `at` (Refused); else leaves it to the line edit's own
    // paste (AtCaret).
    Paste put(const QString& pasted, int at, int replacing);
};

}  // namespace qf
