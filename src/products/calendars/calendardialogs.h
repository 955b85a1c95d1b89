#pragma once

#include <QDate>
#include <QDialog>
#include <QList>

class QCalendarWidget;
class QDateEdit;
class QListWidget;
class QPushButton;

namespace qf {

// "Select dates to highlight on calendar": the dates listed (sorted by
// their text), a picker limited to the twelve months from the calendar's
// start month (its drop-down gives the day marked on the page it was turned
// to; Escape keeps the date it had), Add (a date not yet listed; off from
// 100 dates on), Delete,
// OK and Cancel. RESULT is 1 after OK, when AHDATES holds the listed dates
// in the order they were given and added.
class SELECTDATES : public QDialog {
    Q_OBJECT

public:
    // The calendar's start month (1-12) and year, and its highlighted dates.
    SELECTDATES(QWidget* owner, int startMonth, int startYear, const QList<QDate>& dates);

    static constexpr int kMostDates = 100;

    int RESULT = 0;
    QList<QDate> AHDATES;

    QListWidget* dateList() const { return list_; }
    QDateEdit* datePicker() const { return picker_; }
    QPushButton* addButton() const { return add_; }

private:
    void add();
    void remove();
    void accept() override;
    // Refills the list from AHDATES and sets Add by the list's length.
    void fill();

    QListWidget* list_;
    QDateEdit* picker_;
    QPushButton* add_;
};

// The years a calendar's twelve months can be printed in.
inline constexpr int kFirstCalendarYear = 1000;
inline constexpr int kLastCalendarYear = 9999;

// "Select Starting Month": a month calendar and "&OK". RESULT is 1 after
// OK, when SDATE holds the date chosen, a day of the month shown however
// it was reached; closing the window leaves it 0. A year typed is the year
// taken, one with two digits in the century of the Near rule; a start whose
// twelve months do not all lie in kFirstCalendarYear..kLastCalendarYear is
// refused with a message quoting the year (typed in the year box: the page
// stays; at OK: the dialog stays open).
class SELECTMONTH : public QDialog {
    Q_OBJECT

public:
    explicit SELECTMONTH(QWidget* owner);

    int RESULT = 0;
    QDate SDATE;

    QCalendarWidget* monthCalendar() const { return calendar_; }

private:
    QCalendarWidget* calendar_;
};

}  // namespace qf
