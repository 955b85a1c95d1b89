#include "controls/datepicker.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <vector>

#include "harness/modal.h"
#include "runtime/gui/messagebox.h"

namespace {

class HebrewDateDialog : public QWidget {
    Q_OBJECT
public:
    int updates = 0;
    Q_INVOKABLE void UPDATEAFTERDATEPICK() { ++updates; }
};

void pickInNextCalendar(QDate date) {
    qf::test::onNextModal([date](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Select date");
        w->findChild<QCalendarWidget*>("MONTHCALENDAR1")->setSelectedDate(date);
        w->findChild<QPushButton*>("PUSHBUTTON1")->click();
    });
}

}  // namespace

TEST(DatePickerTest, RightPressPicksADateLeftPressDoesNot) {
    HebrewDateDialog dialog;
    auto* field = new qf::SLEDATE(&dialog);
    field->setText("01/02/2003");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_EQ(field->text(), "01/02/2003");

    pickInNextCalendar(QDate(2021, 11, 5));
    QTest::mousePress(field, Qt::RightButton);
    EXPECT_EQ(field->text(), "11/05/2021");
    EXPECT_EQ(dialog.updates, 1);

    qf::test::clickInNextModal("Cancel");
    QTest::mousePress(field, Qt::RightButton);
    EXPECT_EQ(field->text(), "11/05/2021");
    EXPECT_EQ(dialog.updates, 1);
}

TEST(DatePickerTest, CalendarOpensWhereAskedAndAnswersNothingOnCancel) {
    qf::test::onNextModal([](QWidget* w) {
        EXPECT_EQ(w->pos(), QPoint(120, 80));
        w->findChild<QPushButton*>("PUSHBUTTON2")->click();
    });
    EXPECT_FALSE(qf::GETSLEDATE(nullptr, QPoint(120, 80)).isValid());
    pickInNextCalendar(QDate(1999, 12, 31));
    EXPECT_EQ(qf::GETSLEDATE(nullptr), QDate(1999, 12, 31));
}

// "Return date" without a click on a day answers the day marked on the page
// shown, however the page was turned: the arrows, the keys, the month menu,
// the year box (finished or still being typed). The marked day follows the
// page, as the last day of a shorter month.
TEST(DatePickerTest, ReturnWithoutAClickAnswersTheDayMarkedOnThePageShown) {
    using Turn = std::function<void(QCalendarWidget&)>;
    const auto arrow = [](const char* name, int times) -> Turn {
        return [=](QCalendarWidget& c) {
            auto* button = c.findChild<QToolButton*>(QLatin1String(name));
            ASSERT_NE(button, nullptr);
            for (int i = 0; i < times; ++i) QTest::mouseClick(button, Qt::LeftButton);
        };
    };
    const auto keys = [](Qt::Key key, int times) -> Turn {
        return [=](QCalendarWidget& c) {
            auto* days = c.findChild<QTableView*>();
            ASSERT_NE(days, nullptr);
            for (int i = 0; i < times; ++i) QTest::keyClick(days, key);
        };
    };
    const auto year = [](const char* typed, bool enter) -> Turn {
        return [=](QCalendarWidget& c) {
            QTest::mouseClick(c.findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton")),
                              Qt::LeftButton);
            auto* box = c.findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit"));
            ASSERT_NE(box, nullptr);
            box->selectAll();
            QTest::keyClicks(box, QLatin1String(typed));
            if (enter) QTest::keyClick(box, Qt::Key_Return);
        };
    };
    const struct {
        const char* what;
        QDate opened;
        Turn turn;
        QDate answered;
    } cases[] = {
        {"right arrow 14 times", {2024, 1, 13}, arrow("qt_calendar_nextmonth", 14), {2025, 3, 13}},
        {"left arrow 3 times", {2024, 1, 13}, arrow("qt_calendar_prevmonth", 3), {2023, 10, 13}},
        {"a month with fewer days",
         {2024, 1, 31},
         arrow("qt_calendar_nextmonth", 1),
         {2024, 2, 29}},
        {"PageDown 5 times", {2024, 1, 13}, keys(Qt::Key_PageDown, 5), {2024, 6, 13}},
        {"PageUp twice", {2024, 1, 13}, keys(Qt::Key_PageUp, 2), {2023, 11, 13}},
        {"March from the month menu",
         {2024, 1, 13},
         [](QCalendarWidget& c) {
             auto* button = c.findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
             ASSERT_NE(button, nullptr);
             for (QAction* a : button->menu()->actions())
                 if (a->data().toInt() == 3) a->trigger();
         },
         {2024, 3, 13}},
        {"1931 typed in the year box", {2024, 1, 13}, year("1931", true), {1931, 1, 13}},
        {"1931 typed, then Return date at once", {2024, 1, 13}, year("1931", false), {1931, 1, 13}},
        {"nothing turned", {2024, 1, 13}, [](QCalendarWidget&) {}, {2024, 1, 13}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qf::test::onNextModal([&](QWidget* w) {
            auto* calendar = w->findChild<QCalendarWidget*>("MONTHCALENDAR1");
            ASSERT_NE(calendar, nullptr);
            calendar->setSelectedDate(c.opened);
            c.turn(*calendar);
            w->findChild<QPushButton*>("PUSHBUTTON1")->click();
        });
        EXPECT_EQ(qf::GETSLEDATE(nullptr), c.answered);
    }
}

// Each year typed in the year box is the year taken, whatever was refused
// before it and however the typing ends (Return, "Return date", a click on
// the days); one no date can take is refused, quoting what was typed, and
// the page stays where it was.
TEST(DatePickerTest, EveryYearTypedIsTheYearTakenOrRefusedWhereThePageIs) {
    enum class End { Return, ReturnDate, Elsewhere, NextMonth };
    struct Step {
        const char* typed;
        End end;
    };
    const auto refusal = [](const char* typed) {
        return QStringLiteral(
                   "\"%1\" is not a year this calendar shows: type a year from 1 to "
                   "9999 in digits.")
            .arg(QLatin1String(typed));
    };
    const struct {
        const char* what;
        std::vector<Step> steps;
        QDate answered;
        QStringList refused;
    } cases[] = {
        {"0 refused, then 1998",
         {{"0", End::Return}, {"1998", End::Return}},
         {1998, 12, 13},
         {"0"}},
        {"0 refused, a page turned, 1998, Return date",
         {{"0", End::Return}, {nullptr, End::NextMonth}, {"1998", End::ReturnDate}},
         {1998, 1, 13},
         {"0"}},
        {"-1 and 10000 refused, then 2027",
         {{"-1", End::Return}, {"10000", End::Return}, {"2027", End::Return}},
         {2027, 12, 13},
         {"-1", "10000"}},
        {"letters refused at Return date, then 1931 by a click on the days",
         {{"19x1", End::ReturnDate}, {"1931", End::Elsewhere}},
         {1931, 12, 13},
         {"19x1"}},
        {"10000 refused by a click on the days, then 9999",
         {{"10000", End::Elsewhere}, {"9999", End::ReturnDate}},
         {9999, 12, 13},
         {"10000"}},
        {"two digits are the year typed", {{"27", End::Return}}, {27, 12, 13}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList shown;
        qf::test::onNextModal([&](QWidget* w) {
            auto* calendar = w->findChild<QCalendarWidget*>("MONTHCALENDAR1");
            ASSERT_NE(calendar, nullptr);
            calendar->setSelectedDate(QDate(2026, 12, 13));
            // A click elsewhere ends the typing only in the active window.
            w->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(w));
            qf::rt::MessageScript script;
            for (const Step& step : c.steps) {
                if (!w->isVisible()) break;
                if (step.end == End::NextMonth) {
                    QTest::mouseClick(
                        calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth")),
                        Qt::LeftButton);
                    continue;
                }
                const QDate page(calendar->yearShown(), calendar->monthShown(), 1);
                const qsizetype refusals = script.shown().size();
                QTest::mouseClick(
                    calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton")),
                    Qt::LeftButton);
                auto* box = calendar->findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit"));
                ASSERT_TRUE(box->isVisible());
                box->selectAll();
                QTest::keyClicks(box, QLatin1String(step.typed));
                EXPECT_EQ(box->text(), QLatin1String(step.typed));
                if (step.end == End::Return) QTest::keyClick(box, Qt::Key_Return);
                if (step.end == End::ReturnDate) w->findChild<QPushButton*>("PUSHBUTTON1")->click();
                if (step.end == End::Elsewhere) {
                    auto* days = calendar->findChild<QTableView*>();
                    QTest::mouseClick(days->viewport(), Qt::LeftButton, {},
                                      days->viewport()->rect().bottomRight() - QPoint(2, 2));
                }
                if (script.shown().size() > refusals) {
                    EXPECT_EQ(QDate(calendar->yearShown(), calendar->monthShown(), 1), page);
                    EXPECT_FALSE(box->isVisible());
                    EXPECT_TRUE(w->isVisible());
                }
            }
            if (w->isVisible()) w->findChild<QPushButton*>("PUSHBUTTON1")->click();
            for (const auto& m : script.shown()) {
                EXPECT_EQ(m.caption, "Select date");
                shown << m.text;
            }
        });
        EXPECT_EQ(qf::GETSLEDATE(nullptr), c.answered);
        QStringList want;
        for (const QString& typed : c.refused) want << refusal(qPrintable(typed));
        EXPECT_EQ(shown, want);
    }
}

// Cancel with a year half typed drops it without a word.
TEST(DatePickerTest, CancelWithAYearHalfTypedSaysNothing) {
    qf::rt::MessageScript script;
    qf::test::onNextModal([](QWidget* w) {
        auto* calendar = w->findChild<QCalendarWidget*>("MONTHCALENDAR1");
        QTest::mouseClick(
            calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton")),
            Qt::LeftButton);
        auto* box = calendar->findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit"));
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("0"));
        w->findChild<QPushButton*>("PUSHBUTTON2")->click();
    });
    EXPECT_FALSE(qf::GETSLEDATE(nullptr).isValid());
    EXPECT_TRUE(script.shown().isEmpty());
}

// Return presses "Return date" wherever the focus is: on the days right
// after opening, after an arrow or the month menu.
TEST(DatePickerTest, ReturnPressesReturnDate) {
    using Turn = std::function<void(QCalendarWidget&)>;
    const struct {
        const char* what;
        Turn turn;
        QDate answered;
    } cases[] = {
        {"right after opening", [](QCalendarWidget&) {}, {2024, 1, 13}},
        {"after an arrow",
         [](QCalendarWidget& c) {
             QTest::mouseClick(c.findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth")),
                               Qt::LeftButton);
         },
         {2024, 2, 13}},
        {"after the month menu",
         [](QCalendarWidget& c) {
             auto* button = c.findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
             for (QAction* a : button->menu()->actions())
                 if (a->data().toInt() == 5) a->trigger();
         },
         {2024, 5, 13}},
        {"after Right on the days",
         [](QCalendarWidget& c) { QTest::keyClick(c.findChild<QTableView*>(), Qt::Key_Right); },
         {2024, 1, 14}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qf::test::onNextModal([&](QWidget* w) {
            auto* calendar = w->findChild<QCalendarWidget*>("MONTHCALENDAR1");
            calendar->setSelectedDate(QDate(2024, 1, 13));
            w->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(w));
            c.turn(*calendar);
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            QTest::keyClick(focus, Qt::Key_Return);
            // Not answered: Cancel ends the dialog without a date.
            if (w->isVisible()) w->findChild<QPushButton*>("PUSHBUTTON2")->click();
        });
        EXPECT_EQ(qf::GETSLEDATE(nullptr), c.answered);
    }
}

#include "datepicker_test.moc"
