#include "controls/datepicker.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCalendarWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "harness/modal.h"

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

#include "datepicker_test.moc"
