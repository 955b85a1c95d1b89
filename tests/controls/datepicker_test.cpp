#include "controls/datepicker.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QPushButton>
#include <QTest>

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

#include "datepicker_test.moc"
