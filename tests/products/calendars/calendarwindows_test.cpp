// The calendar object window, its two dialogs, the stand-alone calendar,
// the design drawing of a calendar (into a PDF) and the Calendar Reference
// windows the shell opens, driven as a person uses them.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCharFormat>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <vector>

#include "controls/datepicker.h"
#include "controls/editorprompts.h"
#include "dialogs/contextmenus.h"
#include "editor/formatarray.h"
#include "editor/printplan.h"
#include "editor/shippedfolder.h"
#include "harness/fakedesktop.h"
#include "harness/modal.h"
#include "harness/startfolderfixture.h"
#include "products/calendars/calendar1.h"
#include "products/calendars/calendardialogs.h"
#include "products/calendars/calendarsprofile.h"
#include "products/calendars/calendarwindow.h"
#include "products/calendars/caprinter.h"
#include "products/calendars/refcal.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/messagebox.h"
#include "runtime/gui/windowcaption.h"
#include "shell/recentdesigns.h"
#include "shell/shelltoolbar.h"
#include "shell/standardshellmenu.h"
#include "shell/standardshellwindow.h"

namespace qf {
namespace {

// The owner of a calendar: counts the changes it is told of and answers
// which dates are highlighted for the stand-alone calendar.
class Owner : public QWidget {
    Q_OBJECT

public:
    Q_INVOKABLE void EDITCHANGE() { ++changes; }
    Q_INVOKABLE bool INDATELIST(const QDate& date) const { return highlighted.contains(date); }

    int changes = 0;
    QList<QDate> highlighted;
};

QImage renderOf(QWidget& w) {
    QImage image(w.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    w.render(&image);
    return image;
}

// The share of dark pixels in `area` of `image`.
double darkShare(const QImage& image, const QRect& area) {
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) dark += qGray(image.pixel(x, y)) < 100;
    return double(dark) / (area.width() * area.height());
}

// Answers the next SELECTMONTH with a day of `month`.
void chooseMonth(const QDate& day) {
    test::onNextModal([day](QWidget* w) {
        auto* dialog = qobject_cast<SELECTMONTH*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select Starting Month"));
        dialog->monthCalendar()->setSelectedDate(day);
        dialog->findChild<QAbstractButton*>(QStringLiteral("PUSHBUTTON1"))->click();
    });
}

void pick(SELECTDATES& dialog, const QDate& date) {
    dialog.datePicker()->setDate(date);
    dialog.addButton()->click();
}

QStringList listed(const SELECTDATES& dialog) {
    QStringList texts;
    for (int i = 0; i < dialog.dateList()->count(); ++i)
        texts << dialog.dateList()->item(i)->text();
    return texts;
}

QAbstractButton* button(QWidget& w, const char* name) {
    return w.findChild<QAbstractButton*>(QString::fromLatin1(name));
}

class CalendarObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner.resize(400, 400);
        calendar = new CALENDAR1(&owner, &owner);
        owner.show();
    }

    Owner owner;
    CALENDAR1* calendar = nullptr;
};

TEST_F(CalendarObjectTest, StartsInJanuaryOfThisYearWithNoDates) {
    EXPECT_EQ(calendar->size(), QSize(271, 301));
    EXPECT_EQ(calendar->NSTARTMO, 1);
    EXPECT_EQ(calendar->NSTARTYR, QDate::currentDate().year());
    EXPECT_EQ(calendar->months().ARAMO[0], QDate(QDate::currentDate().year(), 1, 1));
    EXPECT_EQ(calendar->GETHDATES(), QString());
    calendar->SETHDATES(QStringLiteral("07/04/2024\r\n\r\n07/04/2024\r\n12/25/2024"));
    EXPECT_EQ(calendar->AHIDATES.size(), 3);
    EXPECT_TRUE(calendar->INDATELIST(QDate(2024, 12, 25)));
    EXPECT_FALSE(calendar->INDATELIST(QDate(2024, 12, 24)));
    EXPECT_EQ(calendar->GETHDATES(), QStringLiteral("07/04/2024\r\n07/04/2024\r\n12/25/2024\r\n"));
}

TEST_F(CalendarObjectTest, RightPressOpensTheCalendarMenuAndALeftPressNone) {
    QTest::mouseClick(calendar, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(calendar->menu()->isVisible());
    QTest::mousePress(calendar, Qt::RightButton, {}, QPoint(100, 100));
    ContextMenu* menu = calendar->menu();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->menuClass(), QStringLiteral("CMENU"));
    EXPECT_EQ(menu->itemIds(), (QList<int>{28083, 28084}));
    EXPECT_TRUE(menu->item(28083)->isEnabled());
    EXPECT_TRUE(menu->item(28084)->isEnabled());
    menu->close();
}

TEST_F(CalendarObjectTest, MenuChoosesStartMonthAndHighlightedDates) {
    // Closing the month dialog changes nothing.
    test::onNextModal([](QWidget* w) { w->close(); });
    calendar->menu()->item(28083)->trigger();
    EXPECT_EQ(calendar->NSTARTMO, 1);
    EXPECT_EQ(owner.changes, 0);

    chooseMonth(QDate(2024, 7, 19));
    calendar->menu()->item(28083)->trigger();
    EXPECT_EQ(calendar->NSTARTMO, 7);
    EXPECT_EQ(calendar->NSTARTYR, 2024);
    EXPECT_EQ(calendar->months().ARAMO[11], QDate(2025, 6, 1));
    EXPECT_EQ(owner.changes, 1);  // the design must be offered for saving

    test::onNextModal([](QWidget* w) {
        auto* dialog = qobject_cast<SELECTDATES*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select dates to highlight on calendar"));
        // The twelve months from July 2024, opening on the first day.
        EXPECT_EQ(dialog->datePicker()->minimumDate(), QDate(2024, 7, 1));
        EXPECT_EQ(dialog->datePicker()->maximumDate(), QDate(2025, 6, 30));
        EXPECT_EQ(dialog->datePicker()->date(), QDate(2024, 7, 1));
        pick(*dialog, QDate(2024, 12, 25));
        pick(*dialog, QDate(2025, 1, 1));
        pick(*dialog, QDate(2024, 12, 25));
        EXPECT_EQ(listed(*dialog), (QStringList{"01/01/2025", "12/25/2024"}));
        button(*dialog, "PUSHBUTTON3")->click();
    });
    calendar->menu()->item(28084)->trigger();
    EXPECT_EQ(calendar->AHIDATES, (QList<QDate>{QDate(2024, 12, 25), QDate(2025, 1, 1)}));
    EXPECT_EQ(calendar->GETHDATES(), QStringLiteral("12/25/2024\r\n01/01/2025\r\n"));
    EXPECT_EQ(owner.changes, 2);
    // December is the sixth month; it starts on a Sunday, so the 25th takes
    // cell 25.
    EXPECT_EQ(calendar->months().ARA[5][24], QStringLiteral("B25"));

    // Cancel keeps the dates.
    test::onNextModal([](QWidget* w) {
        auto* dialog = qobject_cast<SELECTDATES*>(w);
        ASSERT_NE(dialog, nullptr);
        pick(*dialog, QDate(2025, 3, 3));
        button(*dialog, "PUSHBUTTON4")->click();
    });
    calendar->menu()->item(28084)->trigger();
    EXPECT_EQ(calendar->AHIDATES.size(), 2);
    EXPECT_EQ(owner.changes, 2);
}

TEST_F(CalendarObjectTest, WindowShowsTheCalendarAsItPrints) {
    calendar->NSTARTMO = 7;
    calendar->NSTARTYR = 2024;
    calendar->SETHDATES(QStringLiteral("07/04/2024\r\n12/25/2024\r\n"));
    calendar->CLEARFORM();
    const QImage shown = renderOf(*calendar);
    QImage printed(calendar->size(), QImage::Format_RGB32);
    printed.fill(Qt::white);
    {
        QPainter painter(&printed);
        METACAL1(painter, calendar->rect(), calendar->face());
    }
    // Inside its one-pixel border the window is the printed drawing.
    const QRect inside = calendar->contentsRect();
    int differing = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            differing += shown.pixel(x, y) != printed.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

TEST(CalendarDialogs, CaptionsControlsAndPlaces) {
    SELECTDATES dates(nullptr, 7, 2024, {});
    SELECTMONTH month(nullptr);
    struct Control {
        const char* name;
        const char* text;
        QRect at;  // dialog units
    };
    const struct {
        QDialog* dialog;
        const char* caption;
        QSize size;
        QList<Control> controls;
    } dialogs[] = {
        {&dates,
         "Select dates to highlight on calendar",
         {271, 172},
         {{"LISTBOX1", nullptr, {9, 23, 103, 138}},
          {"PUSHBUTTON1", "&Add calendar selection to list", {136, 51, 105, 12}},
          {"PUSHBUTTON2", "&Delete selected list item", {136, 74, 105, 12}},
          {"FIXEDTEXT1", "Select a calendar date", {173, 9, 83, 13}},
          {"FIXEDTEXT2", "Dates to highlight", {10, 10, 129, 12}},
          {"PUSHBUTTON3", "&OK", {160, 112, 54, 12}},
          {"PUSHBUTTON4", "&Cancel", {161, 136, 53, 12}},
          {"DATETIMEPICKER1", nullptr, {120, 23, 136, 13}}}},
        {&month,
         "Select Starting Month",
         {162, 161},
         {{"MONTHCALENDAR1", nullptr, {18, 28, 127, 99}},
          {"FIXEDTEXT1", "Click on month and year to change or just scroll .", {5, 12, 153, 12}},
          {"PUSHBUTTON1", "&OK", {59, 136, 53, 12}}}},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.caption);
        const rt::DialogUnits du(d.dialog->font());
        EXPECT_EQ(d.dialog->windowTitle(), QLatin1String(d.caption));
        // As laid out, or wider with the controls centred where the caption
        // needs more room.
        const QSize laidOut = du.size(d.size.width(), d.size.height());
        EXPECT_EQ(d.dialog->height(), laidOut.height());
        EXPECT_EQ(d.dialog->width(), std::max(laidOut.width(), rt::captionWidth(d.caption)));
        const int shift = (d.dialog->width() - laidOut.width()) / 2;
        for (const Control& c : d.controls) {
            SCOPED_TRACE(c.name);
            auto* w = d.dialog->findChild<QWidget*>(QLatin1String(c.name));
            ASSERT_NE(w, nullptr);
            const QRect at =
                du.rect(c.at.x(), c.at.y(), c.at.width(), c.at.height()).translated(shift, 0);
            auto* label = qobject_cast<QLabel*>(w);
            if (!label || !label->wordWrap()) {
                EXPECT_EQ(w->geometry(), at);
            }
            if (!c.text) continue;
            if (label) {
                EXPECT_EQ(label->text(), QLatin1String(c.text));
                // The whole text shows inside the dialog, its last line
                // where it was laid out.
                EXPECT_TRUE(d.dialog->rect().contains(label->geometry()));
                if (label->wordWrap())
                    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
                else
                    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                              label->contentsRect().width());
                EXPECT_LE(label->geometry().bottom(), at.bottom() + 1);
            } else if (auto* b = qobject_cast<QAbstractButton*>(w))
                EXPECT_EQ(b->text(), QLatin1String(c.text));
            else
                ADD_FAILURE() << "no text control";
        }
    }
    // The start-month dialog has no cancel button.
    EXPECT_EQ(month.findChildren<QPushButton*>().size(), 1);
}

// The weekday names a month calendar shows over its columns, each with
// whether it fits its column whole.
struct DayHeader {
    QString name;
    bool whole;
};

QList<DayHeader> dayHeaders(QCalendarWidget& calendar) {
    auto* view = calendar.findChild<QTableView*>();
    if (!view) return {};
    QList<DayHeader> headers;
    for (int column = 0; column < view->model()->columnCount(); ++column) {
        // The name in the font its cell is drawn with.
        const QModelIndex cell = view->model()->index(0, column);
        const QString name = cell.data().toString();
        const QFontMetrics metrics(cell.data(Qt::FontRole).value<QFont>());
        headers.append({name, metrics.horizontalAdvance(name) + 6 <= view->columnWidth(column)});
    }
    return headers;
}

// A start month whose twelve months do not all have four-digit years cannot
// be stored or printed: OK says so and the dialog stays open, to be turned
// to another month; the first and the last start that fit are taken.
TEST(CalendarDialogs, StartingMonthOutsideThePrintableYearsIsRefused) {
    const struct {
        int year;
        int month;
        bool taken;
    } cases[] = {
        {202, 6, false}, {999, 12, false}, {1000, 1, true}, {9999, 1, true}, {9999, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.month << "/" << c.year);
        SELECTMONTH dialog(nullptr);
        dialog.show();
        QCalendarWidget& month = *dialog.monthCalendar();
        month.setCurrentPage(c.year, c.month);
        qf::rt::MessageScript script;
        dialog.findChild<QAbstractButton*>(QStringLiteral("PUSHBUTTON1"))->click();
        EXPECT_EQ(dialog.RESULT, c.taken ? 1 : 0);
        EXPECT_EQ(dialog.isVisible(), !c.taken);
        if (c.taken) {
            EXPECT_TRUE(script.shown().isEmpty());
            EXPECT_EQ(dialog.SDATE.year(), c.year);
            EXPECT_EQ(dialog.SDATE.month(), c.month);
            continue;
        }
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Select Starting Month");
        EXPECT_EQ(script.shown()[0].text,
                  QStringLiteral("A calendar starting in %1/%2 cannot be printed: its twelve "
                                 "months must lie in the years 1000 to 9999.")
                      .arg(c.month, 2, 10, QLatin1Char('0'))
                      .arg(c.year));
        EXPECT_FALSE(dialog.SDATE.isValid());
    }
}

// Each year typed in the year box is the year the calendar starts in,
// whatever was refused before it and however the typing ends; a year that
// cannot start a printable calendar is refused, quoting what was typed, and
// the page stays where it was.
TEST(CalendarDialogs, EveryYearTypedIsTheStartYearOrRefusedWhereThePageIs) {
    enum class End { Return, Ok };
    struct Step {
        const char* typed;
        End end;
    };
    const auto unprintable = [](const char* year) {
        return QStringLiteral(
                   "A calendar starting in 12/%1 cannot be printed: its twelve months "
                   "must lie in the years 1000 to 9999.")
            .arg(QLatin1String(year));
    };
    const auto notAYear = [](const char* typed) {
        return QStringLiteral(
                   "\"%1\" is not a year this calendar shows: type a year from 1000 "
                   "to 9999 in digits.")
            .arg(QLatin1String(typed));
    };
    const struct {
        const char* what;
        std::vector<Step> steps;
        int taken;
        QStringList refusals;
    } cases[] = {
        {"0 refused, then 2027", {{"0", End::Return}, {"2027", End::Ok}}, 2027, {unprintable("0")}},
        {"10000 refused, then 99",
         {{"10000", End::Return}, {"99", End::Return}},
         1999,
         {unprintable("10000")}},
        {"a negative year and letters refused, then 27",
         {{"-1", End::Return}, {"2o27", End::Ok}, {"27", End::Return}},
         2027,
         {notAYear("-1"), notAYear("2o27")}},
        {"9999 refused from December, then 1000",
         {{"9999", End::Return}, {"1000", End::Ok}},
         1000,
         {unprintable("9999")}},
        {"999 refused at OK, then 2030 at OK",
         {{"999", End::Ok}, {"2030", End::Ok}},
         2030,
         {unprintable("999")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SELECTMONTH dialog(nullptr);
        dialog.show();
        QCalendarWidget& month = *dialog.monthCalendar();
        month.setSelectedDate(QDate(2026, 12, 13));
        qf::rt::MessageScript script;
        for (const Step& step : c.steps) {
            const QDate page(month.yearShown(), month.monthShown(), 1);
            const qsizetype refusals = script.shown().size();
            QTest::mouseClick(
                month.findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton")),
                Qt::LeftButton);
            auto* box = month.findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit"));
            ASSERT_TRUE(box->isVisible());
            box->selectAll();
            QTest::keyClicks(box, QLatin1String(step.typed));
            EXPECT_EQ(box->text(), QLatin1String(step.typed));
            if (step.end == End::Return) QTest::keyClick(box, Qt::Key_Return);
            if (step.end == End::Ok) button(dialog, "PUSHBUTTON1")->click();
            if (script.shown().size() > refusals) {
                EXPECT_EQ(QDate(month.yearShown(), month.monthShown(), 1), page);
                EXPECT_EQ(dialog.RESULT, 0);
            }
        }
        if (dialog.isVisible()) button(dialog, "PUSHBUTTON1")->click();
        EXPECT_EQ(dialog.RESULT, 1);
        EXPECT_EQ(dialog.SDATE, QDate(c.taken, 12, 13));
        QStringList shown;
        for (const auto& m : script.shown()) {
            EXPECT_EQ(m.caption, "Select Starting Month");
            shown << m.text;
        }
        EXPECT_EQ(shown, c.refusals);
    }
}

// A year half typed in the year box, then a real click on a button of the
// date picker or of "Select Starting Month": the button that answers a date
// takes the year (a year refused is said, and neither the page nor the
// dialog goes anywhere, so no date the clerk did not choose comes back);
// Cancel drops it without a word.
TEST(CalendarDialogs, HalfTypedYearAndAClickOnEachButton) {
    const auto notAYear = [](const char* typed) {
        return QStringLiteral(
                   "\"%1\" is not a year this calendar shows: type a year from 1 to 9999 in "
                   "digits.")
            .arg(QLatin1String(typed));
    };
    const struct {
        const char* what;
        bool picker;  // else Select Starting Month
        const char* typed;
        const char* button;  // clicked
        QStringList said;
        QDate answered;  // invalid: none (still open, or cancelled)
    } cases[] = {
        {"picker, 0 and Return date", true, "0", "PUSHBUTTON1", {notAYear("0")}, {}},
        {"picker, 0 and Cancel", true, "0", "PUSHBUTTON2", {}, {}},
        {"picker, 1931 and Return date", true, "1931", "PUSHBUTTON1", {}, {1931, 12, 14}},
        {"picker, 1931 and Cancel", true, "1931", "PUSHBUTTON2", {}, {}},
        {"starting month, 0 and OK",
         false,
         "0",
         "PUSHBUTTON1",
         {QStringLiteral("A calendar starting in 12/0 cannot be printed: its twelve months must "
                         "lie in the years 1000 to 9999.")},
         {}},
        {"starting month, 27 and OK", false, "27", "PUSHBUTTON1", {}, {2027, 12, 14}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QDialog> dialog;
        if (c.picker)
            dialog = std::make_unique<PICKDATE>();
        else
            dialog = std::make_unique<SELECTMONTH>(nullptr);
        const auto answered = [&]() -> QDate {
            if (auto* picker = qobject_cast<PICKDATE*>(dialog.get())) return picker->DPICKED();
            return static_cast<SELECTMONTH*>(dialog.get())->SDATE;
        };
        auto* month = dialog->findChild<QCalendarWidget*>(QStringLiteral("MONTHCALENDAR1"));
        ASSERT_NE(month, nullptr);
        month->setSelectedDate(QDate(2026, 12, 14));
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        QTest::mouseClick(month->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton")),
                          Qt::LeftButton);
        auto* box = month->findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit"));
        ASSERT_TRUE(box->hasFocus());
        box->selectAll();
        QTest::keyClicks(box, QLatin1String(c.typed));
        qf::rt::MessageScript script;
        QTest::mouseClick(button(*dialog, c.button), Qt::LeftButton);
        QCoreApplication::processEvents();  // what follows the release
        QStringList said;
        for (const auto& m : script.shown()) said << m.text;
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(answered(), c.answered);
        const bool refused = !c.said.isEmpty();
        EXPECT_EQ(dialog->isVisible(), refused);
        if (!refused) continue;
        // The page stayed; a click now answers it, as chosen, and says nothing more.
        EXPECT_EQ(QDate(month->yearShown(), month->monthShown(), 1), QDate(2026, 12, 1));
        QTest::mouseClick(button(*dialog, c.button), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(script.shown().size(), 1);
        EXPECT_EQ(answered(), QDate(2026, 12, 14));
        EXPECT_FALSE(dialog->isVisible());
    }
}

// Shows the dialog and opens its drop-down with a click on the arrow at the
// field's right; null when the drop-down did not open.
QCalendarWidget* openDropDown(SELECTDATES& dialog) {
    dialog.show();
    dialog.activateWindow();
    if (!QTest::qWaitForWindowActive(&dialog)) return nullptr;
    QDateEdit& field = *dialog.datePicker();
    QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(field.width() - 4, field.height() / 2));
    QCalendarWidget* calendar = field.calendarWidget();
    return calendar->isVisible() ? calendar : nullptr;
}

// The date field's drop-down returns the day marked on the page it was
// turned to, however it closes (Return, a click outside); Escape keeps the
// date the field had. Add then lists that day.
TEST(SelectDates, TheDropDownReturnsTheDayMarkedOnThePageShown) {
    using Close = std::function<void(QCalendarWidget&)>;
    const struct {
        const char* what;
        int pages;
        Close close;
        QDate taken;
    } cases[] = {
        {"Return after two pages",
         2,
         [](QCalendarWidget& c) { QTest::keyClick(c.findChild<QTableView*>(), Qt::Key_Return); },
         {2024, 9, 1}},
        {"a click outside after three pages",
         3,
         [](QCalendarWidget& c) {
             QTest::mouseClick(c.window(), Qt::LeftButton, {}, QPoint(-20, -20));
         },
         {2024, 10, 1}},
        {"Escape after a page",
         1,
         [](QCalendarWidget& c) { QTest::keyClick(c.findChild<QTableView*>(), Qt::Key_Escape); },
         {2024, 7, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SELECTDATES dialog(nullptr, 7, 2024, {});
        QCalendarWidget* dropDown = openDropDown(dialog);
        ASSERT_TRUE(dropDown);
        QCalendarWidget& calendar = *dropDown;
        const QDateEdit& field = *dialog.datePicker();
        for (int i = 0; i < c.pages; ++i)
            QTest::mouseClick(
                calendar.findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth")),
                Qt::LeftButton);
        c.close(calendar);
        EXPECT_FALSE(calendar.isVisible());
        EXPECT_EQ(field.date(), c.taken);
        dialog.addButton()->click();
        EXPECT_EQ(dialog.AHDATES, QList<QDate>{c.taken});
    }
}

// A year typed in the drop-down's year box and ended with Return, taken or
// refused, leaves the keys with the days: the arrows move the day, Return
// takes it. (The calendar's months are July 2024 to June 2025.)
TEST(SelectDates, AfterAYearTypedTheKeysActOnTheDays) {
    const struct {
        const char* typed;
        int refusals;
    } cases[] = {{"2030", 1}, {"2024", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        SELECTDATES dialog(nullptr, 7, 2024, {});
        QCalendarWidget* dropDown = openDropDown(dialog);
        ASSERT_TRUE(dropDown);
        QCalendarWidget& calendar = *dropDown;
        const QDateEdit& field = *dialog.datePicker();
        QTest::mouseClick(
            calendar.findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton")),
            Qt::LeftButton);
        auto* box = calendar.findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit"));
        ASSERT_TRUE(box->hasFocus());
        box->selectAll();
        QTest::keyClicks(box, QLatin1String(c.typed));
        rt::MessageScript script;
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(script.shown().size(), c.refusals);
        EXPECT_TRUE(calendar.isVisible());
        QWidget* focus = QApplication::focusWidget();
        ASSERT_EQ(focus, calendar.findChild<QTableView*>());
        QTest::keyClick(focus, Qt::Key_Right);
        QTest::keyClick(focus, Qt::Key_Return);
        EXPECT_FALSE(calendar.isVisible());
        EXPECT_EQ(field.date(), QDate(2024, 7, 2));
    }
}

TEST(DatePickers, WeeksStartOnSundayUnderWholeDayNames) {
    PICKDATE pickDate;
    SELECTMONTH startMonth(nullptr);
    SELECTDATES highlight(nullptr, 7, 2024, {});
    DLGREFCAL reference(nullptr);
    const struct {
        const char* what;
        QDialog* dialog;
        QList<QCalendarWidget*> calendars;
    } pickers[] = {
        {"Select date", &pickDate, {pickDate.findChild<QCalendarWidget*>()}},
        {"Select Starting Month", &startMonth, {startMonth.monthCalendar()}},
        {"Select dates to highlight", &highlight, {highlight.datePicker()->calendarWidget()}},
        {"Calendar Reference", &reference, reference.monthCalendar()->months()},
    };
    for (const auto& p : pickers) {
        SCOPED_TRACE(p.what);
        p.dialog->show();
        ASSERT_FALSE(p.calendars.isEmpty());
        for (QCalendarWidget* calendar : p.calendars) {
            ASSERT_NE(calendar, nullptr);
            EXPECT_EQ(calendar->firstDayOfWeek(), Qt::Sunday);
            EXPECT_EQ(calendar->verticalHeaderFormat(), QCalendarWidget::NoVerticalHeader);
            // The popup of the date field is looked at where it opens.
            calendar->window()->show();
            QApplication::processEvents();
            EXPECT_FALSE(calendar->grab().isNull());
            const QList<DayHeader> headers = dayHeaders(*calendar);
            ASSERT_EQ(headers.size(), 7);
            for (int column = 0; column < 7; ++column) {
                // Sunday first, each day by its whole short name, never a letter.
                const int day = column == 0 ? Qt::Sunday : column;
                const DayHeader& h = headers[column];
                EXPECT_EQ(h.name, calendar->locale().dayName(day, QLocale::ShortFormat));
                EXPECT_GE(h.name.size(), 2) << h.name.toStdString();
                EXPECT_TRUE(h.whole) << h.name.toStdString();
                EXPECT_FALSE(h.name.contains(QChar(0x2026)) ||
                             h.name.contains(QStringLiteral("...")));
            }
        }
        p.dialog->hide();
    }
    // The drop-down of the highlight date, opened by its arrow, is as wide
    // as its field.
    highlight.show();
    QDateEdit* field = highlight.datePicker();
    QWidget* dropDown = field->calendarWidget()->window();
    ASSERT_FALSE(dropDown->isVisible());
    QTest::mouseClick(field, Qt::LeftButton, {}, {field->width() - 4, field->height() / 2});
    ASSERT_TRUE(dropDown->isVisible());
    EXPECT_EQ(dropDown->width(), field->width());
    EXPECT_EQ(field->calendarWidget()->width(), field->width());
    dropDown->hide();
    highlight.hide();
    // The reference's months share its whole area: no strip is left empty
    // at the right or below.
    QRect covered;
    int area = 0;
    for (QCalendarWidget* month : reference.monthCalendar()->months()) {
        covered |= month->geometry();
        area += month->width() * month->height();
    }
    EXPECT_EQ(covered, reference.monthCalendar()->rect());
    EXPECT_EQ(area, covered.width() * covered.height());
}

TEST(SelectDates, AddStopsAtOneHundredDatesAndDeleteFreesIt) {
    QList<QDate> dates;
    for (int i = 0; i < 120; ++i) dates.append(QDate(2025, 1, 1).addDays(i));
    SELECTDATES full(nullptr, 1, 2025, dates);
    EXPECT_EQ(full.datePicker()->minimumDate(), QDate(2025, 1, 1));
    EXPECT_EQ(full.datePicker()->maximumDate(), QDate(2025, 12, 31));
    EXPECT_EQ(full.dateList()->count(), 120);
    EXPECT_FALSE(full.addButton()->isEnabled());
    // Delete without a selected entry removes nothing.
    full.dateList()->clearSelection();
    button(full, "PUSHBUTTON2")->click();
    EXPECT_EQ(full.AHDATES.size(), 120);
    for (int n = 120; n > 99; --n) {
        EXPECT_FALSE(full.addButton()->isEnabled()) << n;
        full.dateList()->setCurrentRow(0);
        button(full, "PUSHBUTTON2")->click();
    }
    EXPECT_EQ(full.AHDATES.size(), 99);
    EXPECT_TRUE(full.addButton()->isEnabled());
    pick(full, QDate(2025, 12, 31));
    EXPECT_EQ(full.AHDATES.size(), 100);
    EXPECT_FALSE(full.addButton()->isEnabled());

    // The picker keeps to the calendar's months.
    full.datePicker()->setDate(QDate(2026, 1, 1));
    EXPECT_LE(full.datePicker()->date(), QDate(2025, 12, 31));
}

TEST(SelectDates, OkWithAnEmptyListClearsTheDates) {
    SELECTDATES dialog(nullptr, 3, 2024, {QDate(2024, 5, 5)});
    dialog.dateList()->setCurrentRow(0);
    button(dialog, "PUSHBUTTON2")->click();
    button(dialog, "PUSHBUTTON3")->click();
    EXPECT_EQ(dialog.RESULT, 1);
    EXPECT_TRUE(dialog.AHDATES.isEmpty());
}

TEST(StandAloneCalendar, AsksItsOwnerForHighlightsAndChoosesItsStartMonth) {
    Owner owner;
    owner.highlighted = {QDate(2025, 3, 17)};
    owner.resize(400, 400);
    auto* calendar = new CALENDAR(&owner);
    owner.show();
    EXPECT_EQ(calendar->size(), QSize(321, 361));
    EXPECT_EQ(calendar->NSTARTMO, 1);
    EXPECT_EQ(calendar->NSTARTYR, QDate::currentDate().year());
    calendar->NSTARTYR = 2025;
    calendar->CLEARFORM();
    // March 2025 starts on a Saturday: the 17th is cell 23.
    EXPECT_EQ(calendar->months().ARA[2][22], QStringLiteral("B17"));
    EXPECT_EQ(calendar->months().ARA[2][21], QStringLiteral("16"));

    QTest::mousePress(calendar, Qt::RightButton, {}, QPoint(50, 50));
    ContextMenu* menu = calendar->menu();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(menu->item(28083)->isEnabled());
    EXPECT_FALSE(menu->item(28084)->isEnabled());  // it keeps no dates of its own
    menu->close();

    chooseMonth(QDate(2026, 3, 9));
    menu->item(28083)->trigger();
    EXPECT_EQ(calendar->NSTARTMO, 3);
    EXPECT_EQ(calendar->NSTARTYR, 2026);
    EXPECT_EQ(calendar->months().ARAMO[11], QDate(2027, 2, 1));
    // The title is drawn in its top rows.
    EXPECT_GT(darkShare(renderOf(*calendar), QRect(100, 8, 120, 18)), 0.02);
}

// The text of a PDF.
QString pdfText(const QString& pdf) {
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0) return {};
    return QString::fromUtf8(tool.readAllStandardOutput());
}

QImage pdfPage(const QString& pdf, int dpi, const QString& base) {
    QProcess tool;
    tool.start(QStringLiteral("pdftoppm"),
               {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"),
                QStringLiteral("-singlefile"), pdf, base});
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0) return {};
    return QImage(base + QStringLiteral(".pgm")).convertToFormat(QImage::Format_RGB32);
}

TEST(CalendarDrawing, DesignDrawingPrintsTitleMonthsAndHighlightedBoxes) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("calendar.pdf"));
    CalendarFace face{7, 2024,
                      monthTable(7, 2024, [](const QDate& d) { return d == QDate(2024, 7, 4); })};
    // The calendar window at (10, 10) from the canvas top left, 271 x 301.
    const QRect window(10, 10, 271, 301);
    {
        QPdfWriter writer(pdf);
        writer.setResolution(600);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        painter.scale(600.0 / 96, 600.0 / 96);
        const QFont font = painter.font();
        painter.setPen(QPen(Qt::blue, 5));
        painter.setBrush(Qt::green);
        METACAL1(painter, window, face);
        // The painter is as the drawing found it.
        EXPECT_EQ(painter.font(), font);
        EXPECT_EQ(painter.pen(), QPen(Qt::blue, 5));
        EXPECT_EQ(painter.brush(), QBrush(Qt::green));
        EXPECT_EQ(painter.backgroundMode(), Qt::TransparentMode);
    }
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("2024 / 2025"))) << text.toStdString();
    const QStringList names = {"July",     "August",   "September", "October",
                               "November", "December", "January",   "February",
                               "March",    "April",    "May",       "June"};
    qsizetype at = 0;
    for (const QString& name : names) {
        const qsizetype found = text.indexOf(name, at);
        EXPECT_GE(found, 0) << name.toStdString();
        if (found >= 0) at = found;
    }
    // At 192 dpi a canvas pixel is two. The 4th of July (cell 5) has its
    // top left at (12 + 3 + 48, 43 + 17): a black box with white digits; the
    // 3rd beside it is black digits on white.
    const QImage page = pdfPage(pdf, 192, dir.filePath(QStringLiteral("page")));
    ASSERT_FALSE(page.isNull());
    const QRect fourth(2 * 63, 2 * 60, 2 * 11, 2 * 5);
    EXPECT_GT(darkShare(page, fourth), 0.5);
    EXPECT_LT(darkShare(page, fourth.translated(-2 * 12, 0)), 0.4);
    // The frame's left edge runs at x 12 from the top line down.
    EXPECT_GT(darkShare(page, QRect(2 * 12, 2 * 60, 2, 2 * 200)), 0.5);
}

// The design drawing of a calendar printed at 600 dpi, looked at cell by
// cell: canvas pixels are 6.25 page pixels. Which cell holds a day comes
// from QDate, the drawing's places from its window: the frame's left edge
// 2 right of the window, the first month row's line 33 below its top; a
// month is 88 wide and 70 high, its day cells 12 across and 9 down from
// (3, 17).
class PrintedMonths {
public:
    static constexpr double kScale = 600.0 / 96;

    PrintedMonths(const QString& folder, const CalendarFace& face) : face_(face) {
        const QString pdf = folder + QStringLiteral("/months.pdf");
        {
            QPdfWriter writer(pdf);
            writer.setResolution(600);
            writer.setPageSize(QPageSize(QSizeF(3.25, 3.75), QPageSize::Inch));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            QPainter painter(&writer);
            painter.scale(kScale, kScale);
            METACAL1(painter, kWindow, face);
        }
        page_ = pdfPage(pdf, 600, folder + QStringLiteral("/months"));
        text_ = pdfText(pdf);
    }

    const QImage& page() const { return page_; }
    const QString& text() const { return text_; }

    // The day's cell in canvas pixels: from 1 left of its text to 1 short
    // of the next cell, one week row high from half a pixel below the
    // text's top line (the digits' ink begins some way below it).
    QRectF cell(const QDate& day) const {
        int month = 0;
        while (month < 12 && !(face_.months.ARAMO[month].month() == day.month() &&
                               face_.months.ARAMO[month].year() == day.year()))
            ++month;
        EXPECT_LT(month, 12) << day.toString().toStdString();
        const QDate first = face_.months.ARAMO[month];
        const int at = first.dayOfWeek() % 7 + day.day() - 1;  // Sunday first
        const double x = kWindow.x() + 2 + 88 * (month % 3) + 3 + 12 * (at % 7);
        const double y = kWindow.y() + 33 + 70 * (month / 3) + 17 + 9 * (at / 7);
        return {x - 1, y + 0.5, 12, 9};
    }

    QRect onPage(const QRectF& canvas) const {
        return QRectF(canvas.topLeft() * kScale, canvas.size() * kScale).toAlignedRect();
    }
    bool dark(const QPoint& p) const { return qGray(page_.pixel(p)) < 128; }

    // The dark area joined to the darkest pixel of `area`'s middle row.
    QRect darkAreaIn(const QRect& area) const {
        QPoint seed(-1, -1);
        const int middle = area.center().y();
        for (int x = area.left(); x <= area.right() && seed.x() < 0; ++x)
            if (dark({x, middle})) seed = {x, middle};
        if (seed.x() < 0) return {};
        QRect joined(seed, seed);
        QSet<quint64> seen{key(seed)};
        QList<QPoint> todo{seed};
        while (!todo.isEmpty()) {
            const QPoint p = todo.takeLast();
            joined |= QRect(p, p);
            for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                const QPoint next = p + step;
                if (!page_.rect().contains(next) || !dark(next) || seen.contains(key(next)))
                    continue;
                seen.insert(key(next));
                todo.append(next);
            }
        }
        return joined;
    }

    // The light pixels inside `area`, as one bounding rectangle.
    QRect lightIn(const QRect& area) const {
        QRect light;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (!dark({x, y})) light |= QRect(x, y, 1, 1);
        return light;
    }

    // Whether some page column of `area` holds no dark pixel.
    bool hasLightColumn(const QRect& area) const {
        for (int x = area.left(); x <= area.right(); ++x) {
            bool clear = true;
            for (int y = area.top(); y <= area.bottom() && clear; ++y) clear = !dark({x, y});
            if (clear) return true;
        }
        return false;
    }

    static constexpr QRect kWindow{10, 10, 266, 315};

private:
    static quint64 key(const QPoint& p) { return (quint64(quint32(p.x())) << 32) | quint32(p.y()); }

    CalendarFace face_;
    QImage page_;
    QString text_;
};

TEST(CalendarDrawing, PrintedHighlightsAndNumbersAreClean) {
    QTemporaryDir dir;
    const struct {
        int month, year;
        QList<QDate> marked;
    } calendars[] = {
        // Boxes above each other (the 18th and 25th of December, the 23rd
        // and 30th of June), beside each other (24th and 25th) and alone.
        {7,
         2024,
         {QDate(2024, 7, 4), QDate(2024, 12, 18), QDate(2024, 12, 24), QDate(2024, 12, 25),
          QDate(2025, 6, 23), QDate(2025, 6, 30)}},
        // Against the month's borders: a Saturday (right), a Sunday (left)
        // and a Sunday of the sixth week (bottom).
        {1, 2026, {QDate(2026, 7, 4), QDate(2026, 3, 1), QDate(2026, 5, 31), QDate(2026, 1, 1)}},
    };
    for (const auto& c : calendars) {
        SCOPED_TRACE(c.year);
        const CalendarFace face{c.month, c.year, monthTable(c.month, c.year, [&](const QDate& d) {
                                    return c.marked.contains(d);
                                })};
        const PrintedMonths printed(dir.path(), face);
        ASSERT_FALSE(printed.page().isNull());
        const QSize box = printed.onPage(QRectF(QPointF(), kDayBox)).size();
        for (const QDate& day : c.marked) {
            SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
            const QRect cell = printed.onPage(printed.cell(day));
            const QRect black = printed.darkAreaIn(cell);
            ASSERT_TRUE(black.isValid());
            // The box alone, inside its own cell: no tab, nothing of a
            // neighbour's number or box, no border line joined to it.
            EXPECT_TRUE(cell.contains(black))
                << cell.x() << "," << cell.y() << " " << black.x() << "," << black.y() << " "
                << black.width() << "x" << black.height();
            EXPECT_NEAR(black.width(), box.width(), 2);
            EXPECT_NEAR(black.height(), box.height(), 2);
            // Its number in white, clear of the box's edges.
            const QRect digits = printed.lightIn(black);
            ASSERT_TRUE(digits.isValid());
            EXPECT_TRUE(black.adjusted(2, 2, -2, -2).contains(digits));
            EXPECT_GT(digits.height(), black.height() / 2);
        }
        // Every two days side by side in a week row have a clear column
        // between their numbers.
        for (int month = 0; month < 12; ++month) {
            const QDate first = face.months.ARAMO[month];
            for (QDate day = first; day.month() == first.month(); day = day.addDays(1)) {
                if (day.dayOfWeek() == Qt::Saturday || day.addDays(1).month() != first.month())
                    continue;
                const QRectF left = printed.cell(day);
                const QRectF between(left.right() - 1.5, left.top(), 3, left.height());
                EXPECT_TRUE(printed.hasLightColumn(printed.onPage(between)))
                    << day.toString(Qt::ISODate).toStdString();
            }
        }
        // The text of the page has every day on its own: no number runs
        // into the next. The title's years are the only longer numbers.
        const QString text = printed.text();
        EXPECT_TRUE(text.contains(calendarTitle(c.month, c.year)));
        QString days = text;
        days.remove(calendarTitle(c.month, c.year));
        EXPECT_FALSE(days.contains(QRegularExpression(QStringLiteral("\\d{3,}"))))
            << text.toStdString();
    }
}

// Month names in the order the text has them, from the first.
void expectMonthsInOrder(const QString& text, const QStringList& names) {
    qsizetype at = 0;
    for (const QString& name : names) {
        const qsizetype found = text.indexOf(name, at);
        EXPECT_GE(found, 0) << name.toStdString();
        if (found >= 0) at = found;
    }
}

const QStringList kJulyOn = {"July",    "August",   "September", "October", "November", "December",
                             "January", "February", "March",     "April",   "May",      "June"};

// A strip of the drawing in canvas pixels: one that holds a line along
// it, or one that is mostly light.
struct Strip {
    const char* what;
    QRect area;
    bool line;
};

// The darkest row (of a wide strip) or column (of a tall one) of `area`:
// its share of dark pixels.
double darkestLine(const QImage& page, const QRect& area) {
    double best = 0;
    const bool wide = area.width() >= area.height();
    for (int i = 0; i < (wide ? area.height() : area.width()); ++i) {
        const QRect line = wide ? QRect(area.left(), area.top() + i, area.width(), 1)
                                : QRect(area.left() + i, area.top(), 1, area.height());
        best = std::max(best, darkShare(page, line));
    }
    return best;
}

// The strips of a page drawn at `scale` page pixels per canvas pixel.
void expectStrips(const QImage& page, double scale, const QList<Strip>& strips) {
    for (const Strip& s : strips) {
        const QRect area = QRectF(s.area.x() * scale, s.area.y() * scale, s.area.width() * scale,
                                  s.area.height() * scale)
                               .toAlignedRect();
        if (s.line)
            EXPECT_GT(darkestLine(page, area), 0.9) << s.what;
        else
            EXPECT_LT(darkShare(page, area), 0.3) << s.what;
    }
}

// The two column rules between the months run from the frame's top line to
// its bottom line at 600 dpi: past the boxes of the sixth week's days when
// a month of six weeks (May 2027, January 2028) stands in the last row, and
// the same with five-week months there; they stop at the frame.
TEST(CalendarDrawing, ColumnRulesRunToTheFrame) {
    QTemporaryDir dir;
    const struct {
        int month, year;
        QList<QDate> marked;  // days of the last month row's sixth week
    } calendars[] = {
        {8, 2026, {QDate(2027, 5, 30), QDate(2027, 5, 31)}},
        {4, 2027, {QDate(2028, 1, 30), QDate(2028, 1, 31)}},
        {7, 2024, {}},  // April, May and June 2025: five weeks each
    };
    const QRect window = PrintedMonths::kWindow;
    const int top = window.y() + 33 - 7;  // the frame's top line
    const int bottom = top + 291;         // and its bottom line
    for (const auto& c : calendars) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.month).arg(c.year).toStdString());
        const CalendarFace face{c.month, c.year, monthTable(c.month, c.year, [&](const QDate& d) {
                                    return c.marked.contains(d);
                                })};
        const PrintedMonths printed(dir.path(), face);
        ASSERT_FALSE(printed.page().isNull());
        for (const QDate& day : c.marked) {
            // The day's box lies in the last row's sixth week, beside the rule's end.
            const QRectF cell = printed.cell(day);
            EXPECT_GT(cell.top(), top + 270);
            EXPECT_TRUE(printed.darkAreaIn(printed.onPage(cell)).isValid());
        }
        QList<Strip> strips;
        for (int x : {88, 176}) {
            const int rule = window.x() + 2 + x;
            strips.append({"rule through the last row", QRect(rule - 1, top + 220, 2, 60), true});
            strips.append({"rule's end at the frame", QRect(rule - 1, bottom - 14, 2, 14), true});
            strips.append({"nothing below the frame", QRect(rule - 1, bottom + 2, 2, 6), false});
        }
        strips.append({"frame's bottom line", QRect(window.x() + 4, bottom - 1, 250, 2), true});
        expectStrips(printed.page(), PrintedMonths::kScale, strips);
    }
}

TEST(CalendarDrawing, LargerDrawingBoxesEachMonthAndMarksNoDay) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("large.pdf"));
    CalendarFace face{7, 2024,
                      monthTable(7, 2024, [](const QDate& d) { return d == QDate(2024, 7, 4); })};
    // The window at (10, 10), 321 x 361: X0 = 12; the first month row's
    // reference line at 10 + 60 = 70.
    const QRect window(10, 10, 321, 361);
    {
        QPdfWriter writer(pdf);
        writer.setResolution(600);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        painter.scale(600.0 / 96, 600.0 / 96);
        painter.setPen(QPen(Qt::blue, 5));
        painter.setBrush(Qt::green);
        METACAL(painter, window, face);
        EXPECT_EQ(painter.pen(), QPen(Qt::blue, 5));
        EXPECT_EQ(painter.brush(), QBrush(Qt::green));
    }
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("2024 / 2025"))) << text.toStdString();
    expectMonthsInOrder(text, kJulyOn);
    // The highlighted day is printed as its cell holds it.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("B\\s*4")))) << text.toStdString();

    const QImage page = pdfPage(pdf, 192, dir.filePath(QStringLiteral("page")));
    ASSERT_FALSE(page.isNull());
    expectStrips(page, 2,
                 {
                     {"3-pixel rule", {22, 13, 290, 3}, true},
                     {"rule, 321 long", {326, 13, 6, 3}, true},
                     {"no rule beyond", {336, 13, 6, 3}, false},
                     {"first row's top, 24 over its line", {20, 45, 290, 2}, true},
                     {"line under the first names", {20, 84, 290, 2}, true},
                     {"second row's top", {20, 149, 290, 2}, true},
                     {"last row's bottom", {20, 389, 290, 2}, true},
                     {"left edge", {11, 50, 2, 330}, true},
                     {"edge 106 across", {117, 50, 2, 330}, true},
                     {"edge 212 across", {223, 50, 2, 330}, true},
                     {"right edge", {329, 50, 2, 330}, true},
                     // The 4th of July, cell 5, at (12 + 4 + 60, 70 + 15).
                     {"no box on the highlighted day", {76, 86, 12, 9}, false},
                 });
}

TEST(CalendarDrawing, PrinterPageDrawingScalesLengthsAndFonts) {
    QTemporaryDir dir;
    // The scale factor: canvas pixels to device pixels.
    const struct {
        int dpi;
        int NSADJ;
        double scaleFactor;
    } factors[] = {{300, 0, 1.8}, {600, 0, 3.6}, {300, 10, 1.98}};
    for (const auto& c : factors) {
        QPdfWriter writer(dir.filePath(QStringLiteral("unused.pdf")));
        writer.setResolution(c.dpi);
        PrintRequest request;
        request.NSADJ = c.NSADJ;
        const CAPRINTER printer(PrintPlan::make(FormatArray(), QStringLiteral("CA01"), request, {}),
                                writer);
        EXPECT_NEAR(printer.scaleFactor, c.scaleFactor, 1e-9) << c.dpi << " " << c.NSADJ;
        EXPECT_NEAR(printer.NSC, 1 + c.NSADJ / 100.0, 1e-9);
    }

    Owner owner;
    owner.resize(700, 500);
    CALENDAR1 calendar(&owner, &owner);
    calendar.setGeometry(200, 10, 266, 315);
    calendar.NSTARTMO = 7;
    calendar.NSTARTYR = 2024;
    calendar.SETHDATES(QStringLiteral("07/04/2024\r\n"));
    calendar.CLEARFORM();

    const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
    {
        QPdfWriter writer(pdf);
        writer.setResolution(300);
        writer.setPageSize(QPageSize(QSizeF(4, 3), QPageSize::Inch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        const CAPRINTER printer(
            PrintPlan::make(FormatArray(), QStringLiteral("CA01"), PrintRequest(), {}), writer);
        QPainter painter(&writer);
        const QFont font = painter.font();
        painter.setPen(QPen(Qt::blue, 5));
        printer.CAEXPOSE(painter, calendar);
        EXPECT_EQ(painter.font(), font);
        EXPECT_EQ(painter.pen(), QPen(Qt::blue, 5));
    }
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("2024 / 2025"))) << text.toStdString();
    expectMonthsInOrder(text, kJulyOn);
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("B\\s*4")))) << text.toStdString();

    // A canvas pixel is 1.8 pixels of the 300 dpi page, 3.6 of its raster
    // at 600. The calendar's centre is at x 333, the grid's left edge 160
    // left of it; the first row's reference line at 10 + 42 = 52, its boxes
    // 12 higher.
    const QImage page = pdfPage(pdf, 600, dir.filePath(QStringLiteral("page")));
    ASSERT_FALSE(page.isNull());
    expectStrips(page, 3.6,
                 {
                     {"first row's top", {180, 39, 300, 2}, true},
                     {"line under the first names", {180, 64, 300, 2}, true},
                     {"second row's top", {180, 131, 300, 2}, true},
                     {"last row's bottom", {180, 371, 300, 2}, true},
                     {"nothing below", {180, 376, 300, 4}, false},
                     {"left edge", {172, 45, 2, 320}, true},
                     {"nothing left of it", {166, 45, 4, 320}, false},
                     {"edge 106 across", {278, 45, 2, 320}, true},
                     {"edge 212 across", {384, 45, 2, 320}, true},
                     {"right edge", {490, 45, 2, 320}, true},
                     // The 4th of July, cell 5, at (173 + 4 + 60, 52 + 13).
                     {"no box on the highlighted day", {237, 66, 12, 9}, false},
                 });
}

class CalendarReferenceTest : public test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        ASSERT_TRUE(test::copyShippedData(dir_.path()));
        shell::GALAST5.clear();
        registerCalendarCommands();
        rt::MessageScript quiet;
        shell_ = std::make_unique<shell::STANDARDSHELLWINDOW>();
        shell_->startPrinter();
        shell_->resize(1000, 800);
        shell_->show();
    }
    void TearDown() override {
        if (shell_) shell_->LQUITING = true;
        shell_.reset();
        StartFolderTest::TearDown();
    }

    QList<REFCAL*> windows() const { return shell_->findChildren<REFCAL*>(); }

    std::unique_ptr<shell::STANDARDSHELLWINDOW> shell_;
};

TEST_F(CalendarReferenceTest, EveryChoiceOpensOneMoreWindowThatClosesAlone) {
    QAction* item = shell_->MENU()->item(28636);
    ASSERT_NE(item, nullptr);
    item->trigger();
    item->trigger();
    const QList<REFCAL*> open = windows();
    ASSERT_EQ(open.size(), 2);
    const QDate today = QDate::currentDate();
    for (REFCAL* w : open) {
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(w->isModal());
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Calendar Reference"));
        // Above the shell and its editors, never above everything.
        EXPECT_FALSE(w->windowFlags() & Qt::WindowStaysOnTopHint);
        ASSERT_TRUE(w->windowHandle());
        EXPECT_EQ(w->windowHandle()->transientParent(), shell_->windowHandle());
        const QList<QCalendarWidget*>& months = w->monthCalendar()->months();
        ASSERT_FALSE(months.isEmpty());
        // Whole months from the current one, today marked.
        for (int i = 0; i < months.size(); ++i) {
            const QDate page = today.addMonths(i);
            EXPECT_EQ(months[i]->monthShown(), page.month());
            EXPECT_EQ(months[i]->yearShown(), page.year());
            EXPECT_TRUE(w->monthCalendar()->rect().contains(months[i]->geometry()));
        }
        EXPECT_EQ(months[0]->dateTextFormat(today).fontWeight(), QFont::Bold);
    }
    EXPECT_TRUE(shell_->ACHILDWINDOWS.isEmpty());  // the shell keeps no note of them

    QPointer<REFCAL> first = open[0];
    first->close();
    settle();
    EXPECT_TRUE(first.isNull());
    ASSERT_EQ(windows().size(), 1);
    EXPECT_TRUE(windows()[0]->isVisible());
}

TEST_F(CalendarReferenceTest, TurningOneMonthTurnsTheOthers) {
    REFCAL window(shell_.get());
    const QList<QCalendarWidget*>& months = window.monthCalendar()->months();
    if (months.size() < 2) GTEST_SKIP() << "one month fits";
    months[0]->setCurrentPage(2030, 12);
    EXPECT_EQ(months[1]->yearShown(), 2031);
    EXPECT_EQ(months[1]->monthShown(), 1);
}

// A year typed in a month's title is the year it shows, the others
// following; one no calendar shows is refused and nothing turns.
TEST_F(CalendarReferenceTest, AYearTypedIsTheYearShown) {
    REFCAL window(shell_.get());
    window.show();
    const QList<QCalendarWidget*>& months = window.monthCalendar()->months();
    ASSERT_FALSE(months.isEmpty());
    QCalendarWidget& first = *months[0];
    first.setCurrentPage(2026, 12);
    const struct {
        const char* typed;
        int year;  // shown after it; 0: refused, still 2026
    } cases[] = {{"0", 0}, {"1998", 1998}, {"10000", 0}, {"2027", 2027}};
    int shown = 2026;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        rt::MessageScript script;
        QTest::mouseClick(first.findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton")),
                          Qt::LeftButton);
        auto* box = first.findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit"));
        box->selectAll();
        QTest::keyClicks(box, QLatin1String(c.typed));
        QTest::keyClick(box, Qt::Key_Return);
        if (c.year) shown = c.year;
        EXPECT_EQ(script.shown().size(), c.year ? 0 : 1);
        EXPECT_EQ(first.yearShown(), shown);
        EXPECT_EQ(first.monthShown(), 12);
        if (months.size() > 1) {
            EXPECT_EQ(months[1]->yearShown(), shown + 1);
        }
    }
}

// A year that would put one of the months shown outside the years 1 to
// 9999 is refused, quoting it, by whichever month's box it is typed in; the
// arrows stop there too. The months shown always follow one another.
TEST_F(CalendarReferenceTest, NoMonthShownLeavesTheYearsOneTo9999) {
    REFCAL window(shell_.get());
    window.show();
    const QList<QCalendarWidget*>& months = window.monthCalendar()->months();
    if (months.size() < 2) GTEST_SKIP() << "one month fits";
    const auto consecutive = [&] {
        for (int i = 1; i < months.size(); ++i) {
            const QDate before(months[i - 1]->yearShown(), months[i - 1]->monthShown(), 1);
            if (before.addMonths(1) != QDate(months[i]->yearShown(), months[i]->monthShown(), 1))
                return false;
        }
        return months.first()->yearShown() >= 1 && months.last()->yearShown() <= 9999;
    };
    const struct {
        const char* what;
        bool last;  // typed in the last month shown, else the first
        int month;  // the month it shows
        const char* typed;
        bool taken;
    } cases[] = {
        {"first month, January of 1", false, 1, "1", true},
        {"last month, January of 1", true, 1, "1", false},
        {"last month, December of 9999", true, 12, "9999", true},
        {"first month, December of 9999", false, 12, "9999", false},
        {"first month, December of 2026", false, 12, "2026", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QCalendarWidget& month = *(c.last ? months.last() : months.first());
        month.setCurrentPage(2026, c.month);
        ASSERT_EQ(month.monthShown(), c.month);
        const QDate before(month.yearShown(), month.monthShown(), 1);
        rt::MessageScript script;
        QTest::mouseClick(month.findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton")),
                          Qt::LeftButton);
        auto* box = month.findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit"));
        box->selectAll();
        QTest::keyClicks(box, QLatin1String(c.typed));
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_TRUE(consecutive());
        if (c.taken) {
            EXPECT_TRUE(script.shown().isEmpty());
            EXPECT_EQ(QDate(month.yearShown(), month.monthShown(), 1),
                      QDate(QString(c.typed).toInt(), c.month, 1));
        } else {
            ASSERT_EQ(script.shown().size(), 1);
            EXPECT_TRUE(script.shown()[0].text.startsWith(
                QStringLiteral("\"%1\" is not a year this calendar shows").arg(c.typed)))
                << script.shown()[0].text.toStdString();
            EXPECT_EQ(QDate(month.yearShown(), month.monthShown(), 1), before);
        }
    }
    // At either end the arrows turn no further.
    for (const auto& [page, arrow] : {std::pair{QDate(1, 1, 1), "qt_calendar_prevmonth"},
                                      std::pair{QDate(9999, 12, 1), "qt_calendar_nextmonth"}}) {
        SCOPED_TRACE(arrow);
        QCalendarWidget& end = *(page.year() == 1 ? months.first() : months.last());
        end.setCurrentPage(page.year(), page.month());
        for (QCalendarWidget* m : months)
            QTest::mouseClick(m->findChild<QToolButton*>(QLatin1String(arrow)), Qt::LeftButton);
        EXPECT_TRUE(consecutive());
        EXPECT_EQ(QDate(end.yearShown(), end.monthShown(), 1), page);
    }
}

// Every dialog and message the program opens while the Reference is open
// comes above it: no window of the program stays above all the others, the
// dialog takes the keys, and once it is answered the Reference closes with
// its close box.
TEST_F(CalendarReferenceTest, DialogsAndMessagesOpenAboveIt) {
    registerCalendarsEditor();
    const struct {
        const char* what;
        const char* title;  // of the dialog or message
        std::function<void()> open;
    } cases[] = {
        {"Print of a calendar design", "Print calendars",
         [this] {
             shell::MYTOOLBAR* bar = shell_->TOOLBAR();
             ASSERT_TRUE(bar && bar->isVisible());
             QTest::mouseClick(bar->widgetForAction(bar->item(PrintItem)), Qt::LeftButton);
         }},
        {"F1 without the help file", "Quillfern",
         [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1); }},
        {"a year no calendar shows", "Calendar Reference",
         [] {
             QWidget* days = QApplication::focusWidget();
             QWidget* calendar = days ? days->parentWidget() : nullptr;
             while (calendar && !qobject_cast<QCalendarWidget*>(calendar))
                 calendar = calendar->parentWidget();
             ASSERT_TRUE(calendar);
             QTest::mouseClick(
                 calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton")),
                 Qt::LeftButton);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("0"));
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
         }},
        {"Preferences from the menu", "Preferences",
         [this] { shell_->MENU()->item(28626)->trigger(); }},
    };
    // A new calendar design in its editor, behind the Reference.
    test::onNextModal([](QWidget* chooser) {
        chooser->findChild<QAbstractButton*>(QStringLiteral("PUSHBUTTON5"))->click();
    });
    shell_->MENU()->item(calendarsProfile().menuItem)->trigger();
    ASSERT_EQ(shell_->ACHILDWINDOWS.size(), 1);
    if (auto* menu = shell_->ACHILDWINDOWS.last()->findChild<ContextMenu*>()) menu->close();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shell_->MENU()->item(28636)->trigger();
        ASSERT_EQ(windows().size(), 1);
        const QPointer<REFCAL> reference = windows().first();
        reference->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(reference));
        QTableView* days = reference->monthCalendar()->months().first()->findChild<QTableView*>();
        QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, days->viewport()->rect().center());
        ASSERT_EQ(QApplication::focusWidget()->window(), reference.data());
        QString seen;
        test::onNextModal([&seen](QWidget* w) {
            seen = w->windowTitle();
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window != w && window->isVisible()) {
                    EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint)
                        << window->windowTitle().toStdString();
                }
            }
            EXPECT_EQ(QApplication::activeModalWidget(), w);
            qobject_cast<QDialog*>(w)->reject();
        });
        c.open();
        EXPECT_EQ(seen, c.title);
        ASSERT_FALSE(reference.isNull());
        EXPECT_TRUE(reference->close());
        settle();
        EXPECT_TRUE(reference.isNull());
    }
}

// F1 in the Calendar Reference, a window beside the shell, shows its page
// of the help.
TEST_F(CalendarReferenceTest, F1ShowsTheCalendarsHelp) {
    writeFile(QStringLiteral("qf_help.chm"), "help");
    test::FakeDesktop desktop;
    REFCAL* window = new REFCAL(shell_.get());
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window->monthCalendar()->months().first()->findChild<QTableView*>(),
                    Qt::Key_F1);
    ASSERT_TRUE(desktop.waitForCalls(1));
    EXPECT_EQ(desktop.calls(),
              QStringList("xchm file:" + path("qf_help.chm") + "#xchm:/calendars.html"));
    window->close();
}

}  // namespace
}  // namespace qf

#include "calendarwindows_test.moc"
