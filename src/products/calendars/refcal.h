#pragma once

#include <QDialog>
#include <QList>

class QCalendarWidget;

namespace qf {

// A month calendar that shows as many whole months as its size allows, in
// rows of months from the current one that share its whole area, with
// today marked. Turning the page of any month turns them all.
class MonthCalendars : public QWidget {
public:
    MonthCalendars(QWidget* parent, const QSize& size);

    const QList<QCalendarWidget*>& months() const { return months_; }

private:
    void turn(int index, int year, int month);

    QList<QCalendarWidget*> months_;
    bool turning_ = false;
};

// "Calendar Reference": a modeless window that stays above its owner's
// window, never above a dialog or message of the program, holding nothing
// but the month calendar. Closing it destroys it.
class DLGREFCAL : public QDialog {
    Q_OBJECT

public:
    explicit DLGREFCAL(QWidget* owner);

    MonthCalendars* monthCalendar() const { return calendar_; }

private:
    MonthCalendars* calendar_;
};

// The window the shell opens: one more for every choice of the command.
class REFCAL : public DLGREFCAL {
    Q_OBJECT

public:
    explicit REFCAL(QWidget* owner) : DLGREFCAL(owner) {}
};

// Registers the shell command OPENREFCAL.
void registerCalendarCommands();

}  // namespace qf
