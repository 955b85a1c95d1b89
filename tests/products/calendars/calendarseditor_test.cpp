// The calendar editor opened from the shell: a new design's calendar
// object, selecting and moving it, its own menu in text mode, rebuilds,
// saving (read back by python3-dbfread), modes, and printing.

#include <QCalendarWidget>
#include <QDateEdit>
#include <QJsonArray>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <algorithm>
#include <functional>

#include "controls/canvascontrol.h"
#include "controls/canvascoords.h"
#include "editor/formatarray.h"
#include "editor/pdfsheet.h"
#include "editor/printplan.h"
#include "editor/selectionframe.h"
#include "products/calendars/calendar1.h"
#include "products/calendars/calendardialogs.h"
#include "products/calendars/calendars.h"
#include "products/calendars/calendarsextension.h"
#include "products/calendars/calendarsprofile.h"
#include "products/productshell.h"

namespace qf {
namespace {

// A calendar object's descriptor at `origin`, 266 x 315, from `first`.
ObjectDescriptor calendarAt(const QPoint& origin, const QDate& first) {
    ObjectDescriptor d;
    d.setType(u'Y');
    d.setFirstMonth(first);
    d.setBox(QRect(origin, QSize(266, 315)), ObjectDescriptor::Padding::Zeros);
    d.setField(72, 8, QStringLiteral("00000000"));
    return d;
}

ObjectDescriptor pictureAt(const QRect& box) {
    ObjectDescriptor d;
    d.setType(ObjectDescriptor::kPicture);
    d.setBox(box, ObjectDescriptor::Padding::Zeros);
    return d;
}

class CalendarsEditorTest : public test::ProductShellTest {
protected:
    void SetUp() override {
        ProductShellTest::SetUp();
        openProduct(calendarsProfile());
        // The shell's command makes the calendar editor, not the shared one.
        registerCalendarsEditor();
    }

    CALENDAR1* calendarIn(LayoutEditor& e, int slot) const {
        return qobject_cast<CALENDAR1*>(e.ALAYOUT[slot].control.data());
    }
    QPoint at(LayoutEditor& e, const QPoint& canvasPoint) const {
        return e.CANVAS()->toWidget(canvasPoint);
    }
    // A left drag on the canvas from one canvas point to another.
    void drag(LayoutEditor& e, const QPoint& from, const QPoint& to) {
        QTest::mousePress(e.CANVAS(), Qt::LeftButton, {}, at(e, from));
        QMouseEvent move(QEvent::MouseMove, at(e, to), e.CANVAS()->mapToGlobal(at(e, to)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(e.CANVAS(), &move);
        QTest::mouseRelease(e.CANVAS(), Qt::LeftButton, {}, at(e, to));
    }
    // The calendar's own menu: July 2024 as start month, then the two
    // dates 12/25/2024 and 01/01/2025.
    void chooseJulyWithTwoDates(CALENDAR1& calendar) {
        test::onNextModal([](QWidget* w) {
            auto* dialog = qobject_cast<SELECTMONTH*>(w);
            ASSERT_NE(dialog, nullptr);
            dialog->monthCalendar()->setSelectedDate(QDate(2024, 7, 10));
            dialog->findChild<QAbstractButton*>(QStringLiteral("PUSHBUTTON1"))->click();
        });
        calendar.menu()->item(28083)->trigger();
        test::onNextModal([](QWidget* w) {
            auto* dialog = qobject_cast<SELECTDATES*>(w);
            ASSERT_NE(dialog, nullptr);
            for (const QDate& d : {QDate(2024, 12, 25), QDate(2025, 1, 1)}) {
                dialog->datePicker()->setDate(d);
                dialog->addButton()->click();
            }
            dialog->findChild<QAbstractButton*>(QStringLiteral("PUSHBUTTON3"))->click();
        });
        calendar.menu()->item(28084)->trigger();
    }
    // A new CA01 design from the menu, in text mode, its calendar on July
    // 2024 with two dates; null when it did not open with its calendar.
    LayoutEditor* newJulyCalendar() {
        LayoutEditor* e = openFromMenu(QStringLiteral("CA01"));
        CALENDAR1* calendar = e ? calendarIn(*e, 1) : nullptr;
        if (!calendar) return nullptr;
        e->EDITFORM();
        chooseJulyWithTwoDates(*calendar);
        return e;
    }
    // The OB and OT columns of a stored design as python3-dbfread reads them.
    QJsonObject storedRecord(const QString& name) const {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import json, sys\n"
                                     "from dbfread import DBF\n"
                                     "for r in DBF(sys.argv[1], encoding='cp1252'):\n"
                                     "    if r['LODE'].strip() == sys.argv[2]:\n"
                                     "        print(json.dumps({k: (v or '') for k, v in r.items()"
                                     " if k[:2] in ('OB', 'OT')}))\n"),
                      path(QStringLiteral("layout.dbf")), name});
        if (!python.waitForFinished(30000)) return {};
        return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    }
};

TEST_F(CalendarsEditorTest, NewDesignHoldsOneCalendarAndAsksOnClosing) {
    LayoutEditor* e = openFromMenu(QStringLiteral("CA01"));
    ASSERT_NE(e, nullptr);
    EXPECT_NE(qobject_cast<CALENDARS*>(e), nullptr);
    EXPECT_EQ(e->objectName(), QStringLiteral("CALENDARS"));
    EXPECT_EQ(e->NMODE, SelectMode);
    ASSERT_EQ(e->ALAYOUT.filledCount(), 1);
    const QString year = QString::number(QDate::currentDate().year());
    EXPECT_EQ(e->ALAYOUT[1].descriptor.text(), QStringLiteral("01/01/") + year + QString(41, u' ') +
                                                   QStringLiteral("00000006180026600315") +
                                                   QStringLiteral("00000000Y"));
    EXPECT_EQ(e->ALAYOUT[1].text, QString());
    CALENDAR1* calendar = calendarIn(*e, 1);
    ASSERT_NE(calendar, nullptr);
    EXPECT_TRUE(calendar->isVisible());
    EXPECT_FALSE(calendar->isEnabled());
    EXPECT_EQ(calendar->NSTARTMO, 1);
    EXPECT_EQ(calendar->geometry(), QRect(0, 1008 - 618 - 315, 266, 315));
    EXPECT_TRUE(calendar->AHIDATES.isEmpty());
    EXPECT_TRUE(e->LCHANGE);

    rt::MessageScript ask;
    ask.answer(rt::MessageAnswer::Cancel);
    EXPECT_FALSE(e->QUERYCLOSE());
    ASSERT_EQ(ask.shown().size(), 1);
    EXPECT_EQ(ask.shown()[0].caption, QStringLiteral("Changes to Calendars"));
}

TEST_F(CalendarsEditorTest, NewCalendarIsPlacedFromTheAddPointAndKeptOnTheCanvas) {
    const struct {
        QSize canvas;
        std::optional<QPoint> addPoint;
        QPoint origin;
    } cases[] = {
        {{816, 1056}, std::nullopt, {0, 666}},
        {{816, 1056}, QPoint(816 - 100, 50), {0, 50}},
        {{816, 1056}, QPoint(20, 1056 - 10), {20, 1056 - 315}},
        {{816, 1056}, QPoint(550, 700), {550, 700}},
        // A canvas lower than the calendar: never below its bottom.
        {{816, 300}, std::nullopt, {0, 0}},
        {{816, 300}, QPoint(10, 200), {10, 0}},
    };
    for (const auto& c : cases) {
        CALENDARS e(calendarsProfile(), QStringLiteral("CA010"), nullptr);
        e.setCanvasSize(c.canvas);
        e.OADPOINT = c.addPoint;
        ASSERT_NE(e.EXTENSION(), nullptr);
        e.EXTENSION()->newDesign();
        EXPECT_EQ(e.ALAYOUT[1].descriptor.box(), QRect(c.origin, QSize(266, 315)))
            << c.canvas.height() << " " << (c.addPoint ? c.addPoint->x() : -1);
        EXPECT_TRUE(e.LCHANGE);
    }
}

TEST_F(CalendarsEditorTest, CalendarMovesWithoutHandlesAndTakesItsMenuInTextMode) {
    ASSERT_NE(test::addDesign("CA01", "Fixture", "2026010110:00:00",
                              {{"OB1", calendarAt({100, 200}, QDate(2023, 1, 1)).text()},
                               {"OT1", "05/05/2023\r\n"}}),
              0u);
    LayoutEditor* e = openFromMenu(QStringLiteral("CA01"), QStringLiteral("Fixture"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->NMODE, PreviewMode);
    CALENDAR1* calendar = calendarIn(*e, 1);
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->NSTARTYR, 2023);
    EXPECT_EQ(calendar->AHIDATES, QList<QDate>{QDate(2023, 5, 5)});
    EXPECT_FALSE(calendar->isVisible());  // preview draws it on the canvas
    EXPECT_FALSE(calendar->isEnabled());

    e->EDITLAYOUT();
    EXPECT_TRUE(calendar->isVisible());
    QTest::mousePress(e->CANVAS(), Qt::LeftButton, {}, at(*e, {150, 300}));
    ASSERT_TRUE(e->ORECT.has_value());
    EXPECT_EQ(e->ORECT->rect, QRect(98, 198, 270, 319));
    EXPECT_FALSE(e->ORECT->sizable);
    EXPECT_EQ(e->OSELEDIT.data(), calendar);
    QMouseEvent move(QEvent::MouseMove, at(*e, {180, 280}),
                     e->CANVAS()->mapToGlobal(at(*e, {180, 280})), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(e->CANVAS(), &move);
    EXPECT_EQ(canvasOrigin(calendar), QPoint(100, 200));  // until the release
    QTest::mouseRelease(e->CANVAS(), Qt::LeftButton, {}, at(*e, {180, 280}));
    EXPECT_EQ(canvasOrigin(calendar), QPoint(130, 180));
    const ObjectDescriptor& d = e->ALAYOUT[1].descriptor;
    EXPECT_EQ(d.field(52, 20), QStringLiteral("  130  180  266  315"));
    EXPECT_EQ(d.field(1, 10), QStringLiteral("01/01/2023"));
    EXPECT_EQ(d.field(72, 9), QStringLiteral("00000000Y"));
    EXPECT_TRUE(e->LCHANGE);

    // A right press on it in select mode opens no menu.
    QTest::mousePress(e->CANVAS(), Qt::RightButton, {}, at(*e, {200, 300}));
    for (ContextMenu* menu : e->findChildren<ContextMenu*>()) EXPECT_FALSE(menu->isVisible());
    QTest::mouseRelease(e->CANVAS(), Qt::RightButton, {}, at(*e, {200, 300}));

    // Text commands leave it alone.
    e->LCHANGE = false;
    e->OSELEDIT = calendar;
    const ObjectDescriptor before = e->ALAYOUT[1].descriptor;
    e->FONTBOLD();
    e->FONTITALIC();
    e->TEXTCENTER();
    e->SELECTFONT();
    e->BGCOLORCLEAR();
    EXPECT_FALSE(e->LCHANGE);
    EXPECT_EQ(e->ALAYOUT[1].descriptor, before);
    EXPECT_EQ(calendar->GETHDATES(), QStringLiteral("05/05/2023\r\n"));

    // In text mode it takes the press itself: its own menu.
    e->EDITFORM();
    EXPECT_TRUE(calendar->isEnabled());
    QTest::mousePress(calendar, Qt::RightButton, {}, QPoint(100, 100));
    EXPECT_TRUE(calendar->menu()->isVisible());
    calendar->menu()->close();
    chooseJulyWithTwoDates(*calendar);
    EXPECT_EQ(calendar->NSTARTMO, 7);
    EXPECT_EQ(calendar->NSTARTYR, 2024);
    // The date it had stays listed, first.
    EXPECT_EQ(calendar->GETHDATES(), QStringLiteral("05/05/2023\r\n12/25/2024\r\n01/01/2025\r\n"));
    EXPECT_TRUE(e->LCHANGE);
}

// "Select Starting Month" takes the month it shows when OK is pressed,
// however the clerk turned to it: the arrows, the month menu, the year box,
// PageUp and PageDown on the days, or a day clicked after turning.
TEST_F(CalendarsEditorTest, StartingMonthIsTheMonthShownAtOk) {
    using Turn = std::function<void(QCalendarWidget&)>;
    const auto press = [](QCalendarWidget& c, const char* name, int times) {
        auto* arrow = c.findChild<QToolButton*>(QLatin1String(name));
        ASSERT_NE(arrow, nullptr);
        for (int i = 0; i < times; ++i) QTest::mouseClick(arrow, Qt::LeftButton);
    };
    const auto keys = [](QCalendarWidget& c, Qt::Key key, int times) {
        auto* days = c.findChild<QTableView*>();
        ASSERT_NE(days, nullptr);
        for (int i = 0; i < times; ++i) QTest::keyClick(days, key);
    };
    const auto typeYear = [](QCalendarWidget& c, const char* typed, bool enter) {
        QTest::mouseClick(c.findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton")),
                          Qt::LeftButton);
        auto* year = c.findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit"));
        ASSERT_NE(year, nullptr);
        year->selectAll();
        QTest::keyClicks(year, QLatin1String(typed));
        if (enter) QTest::keyClick(year, Qt::Key_Return);
    };
    const struct {
        const char* what;
        Turn turn;
        int months;     // turned from the month it opened on
        int year = 0;   // or this year, of that month
        int month = 0;  // or this month, of that year
    } cases[] = {
        {"right arrow 14 times", [&](QCalendarWidget& c) { press(c, "qt_calendar_nextmonth", 14); },
         14},
        {"left arrow 3 times", [&](QCalendarWidget& c) { press(c, "qt_calendar_prevmonth", 3); },
         -3},
        {"PageDown 5 times", [&](QCalendarWidget& c) { keys(c, Qt::Key_PageDown, 5); }, 5},
        {"PageUp twice", [&](QCalendarWidget& c) { keys(c, Qt::Key_PageUp, 2); }, -2},
        {"March from the month menu",
         [](QCalendarWidget& c) {
             auto* button = c.findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
             ASSERT_NE(button, nullptr);
             ASSERT_NE(button->menu(), nullptr);
             for (QAction* a : button->menu()->actions())
                 if (a->data().toInt() == 3) a->trigger();
         },
         0, 0, 3},
        {"2031 typed in the year box",
         [](QCalendarWidget& c) {
             QTest::mouseClick(c.findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton")),
                               Qt::LeftButton);
             auto* year = c.findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit"));
             ASSERT_NE(year, nullptr);
             year->selectAll();
             QTest::keyClicks(year, QStringLiteral("2031"));
             QTest::keyClick(year, Qt::Key_Return);
         },
         0, 2031},
        // Two digits take the century dates typed elsewhere take: the one
        // within 50 years of today.
        {"27 typed in the year box", [&](QCalendarWidget& c) { typeYear(c, "27", true); }, 0, 2027},
        {"45 typed in the year box, then OK at once",
         [&](QCalendarWidget& c) { typeYear(c, "45", false); }, 0, 2045},
        {"99 typed in the year box", [&](QCalendarWidget& c) { typeYear(c, "99", true); }, 0, 1999},
        {"2032 typed in the year box, then OK at once",
         [](QCalendarWidget& c) {
             QTest::mouseClick(c.findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton")),
                               Qt::LeftButton);
             auto* year = c.findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit"));
             ASSERT_NE(year, nullptr);
             year->selectAll();
             QTest::keyClicks(year, QStringLiteral("2032"));
         },
         0, 2032},
        {"right arrow 14 times, then the 15th clicked",
         [&](QCalendarWidget& c) {
             press(c, "qt_calendar_nextmonth", 14);
             auto* days = c.findChild<QTableView*>();
             for (int row = 0; row < days->model()->rowCount(); ++row)
                 for (int col = 0; col < days->model()->columnCount(); ++col) {
                     const QModelIndex cell = days->model()->index(row, col);
                     if (cell.data().toString() == u"15")
                         QTest::mouseClick(days->viewport(), Qt::LeftButton, {},
                                           days->visualRect(cell).center());
                 }
             EXPECT_EQ(c.selectedDate().day(), 15);
         },
         14},
    };
    LayoutEditor* e = openFromMenu(QStringLiteral("CA01"));
    ASSERT_NE(e, nullptr);
    CALENDAR1* calendar = calendarIn(*e, 1);
    ASSERT_NE(calendar, nullptr);
    e->EDITFORM();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDate shown;
        test::onNextModal([&](QWidget* w) {
            auto* dialog = qobject_cast<SELECTMONTH*>(w);
            ASSERT_NE(dialog, nullptr);
            QCalendarWidget& month = *dialog->monthCalendar();
            const QDate opened(month.yearShown(), month.monthShown(), 1);
            EXPECT_EQ(opened, QDate(month.selectedDate().year(), month.selectedDate().month(), 1));
            c.turn(month);
            QTest::mouseClick(dialog->findChild<QAbstractButton*>(QStringLiteral("PUSHBUTTON1")),
                              Qt::LeftButton);
            shown = QDate(month.yearShown(), month.monthShown(), 1);
            QDate want = opened.addMonths(c.months);
            if (c.year) want = QDate(c.year, opened.month(), 1);
            if (c.month) want = QDate(opened.year(), c.month, 1);
            EXPECT_EQ(shown, want);
        });
        QTest::mousePress(calendar, Qt::RightButton, {}, QPoint(100, 100));
        ASSERT_TRUE(calendar->menu()->isVisible());
        calendar->menu()->close();
        calendar->menu()->item(28083)->trigger();
        ASSERT_TRUE(shown.isValid());
        EXPECT_EQ(calendar->NSTARTMO, shown.month());
        EXPECT_EQ(calendar->NSTARTYR, shown.year());
        EXPECT_EQ(calendar->months().ARAMO[0], shown);
        EXPECT_EQ(calendar->months().ARAMO[11], shown.addMonths(11));
    }
}

TEST_F(CalendarsEditorTest, RebuildKeepsTheUnsavedMonthAndDates) {
    const QString flower = blackPicture(QSize(20, 20));
    // A hidden calendar object: no window, its slot kept as stored.
    ObjectDescriptor hidden = calendarAt({300, 300}, QDate(2020, 1, 1));
    hidden.setType(u'X');
    ASSERT_NE(test::addDesign("CA01", "Five", "2026010110:00:00",
                              {{"OB1", pictureAt({600, 900, 40, 40}).text()},
                               {"OT1", flower},
                               {"OB2", pictureAt({600, 800, 40, 40}).text()},
                               {"OT2", flower},
                               {"OB3", pictureAt({600, 700, 40, 40}).text()},
                               {"OT3", flower},
                               {"OB4", pictureAt({600, 600, 40, 40}).text()},
                               {"OT4", flower},
                               {"OB5", calendarAt({20, 300}, QDate(2023, 3, 1)).text()},
                               {"OB6", hidden.text()},
                               {"OT6", "01/01/2020\r\n"}}),
              0u);
    LayoutEditor* e = openFromMenu(QStringLiteral("CA01"), QStringLiteral("Five"));
    ASSERT_NE(e, nullptr);
    CALENDAR1* calendar = calendarIn(*e, 5);
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->NSTARTMO, 3);
    e->EDITFORM();
    chooseJulyWithTwoDates(*calendar);

    e->EDITLAYOUT();
    e->OSELEDIT = e->ALAYOUT[3].control;
    e->DELETEOBJECT();
    EXPECT_EQ(e->ALAYOUT.filledCount(), 5);
    CALENDAR1* rebuilt = calendarIn(*e, 4);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->NSTARTMO, 7);
    EXPECT_EQ(rebuilt->NSTARTYR, 2024);
    EXPECT_EQ(rebuilt->AHIDATES, (QList<QDate>{QDate(2024, 12, 25), QDate(2025, 1, 1)}));
    EXPECT_EQ(canvasOrigin(rebuilt), QPoint(20, 300));
    EXPECT_TRUE(rebuilt->isVisible());
    EXPECT_EQ(e->ALAYOUT[4].descriptor.field(1, 10), QStringLiteral("07/01/2024"));
    EXPECT_EQ(e->ALAYOUT[5].descriptor, hidden);
    EXPECT_EQ(e->ALAYOUT[5].control, nullptr);

    ASSERT_TRUE(saveAs(*e, QStringLiteral("Five again")));
    const QJsonObject stored = storedRecord(QStringLiteral("Five again"));
    EXPECT_TRUE(stored.value(QStringLiteral("OB4")).toString().startsWith(u"07/01/2024"));
    EXPECT_EQ(stored.value(QStringLiteral("OB5")).toString(), hidden.text());
    EXPECT_EQ(stored.value(QStringLiteral("OT5")).toString(), QStringLiteral("01/01/2020\r\n"));
}

TEST_F(CalendarsEditorTest, SavedCalendarIsReadBackByDbfreadAndReopensEqual) {
    LayoutEditor* e = newJulyCalendar();
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(saveAs(*e, QStringLiteral("Smith 2024")));
    EXPECT_FALSE(e->LCHANGE);
    EXPECT_EQ(e->windowTitle(), QStringLiteral("Calendar ") + e->APRINTS.FODE().trimmed() +
                                    QStringLiteral("  -  Smith 2024"));

    const QJsonObject stored = storedRecord(QStringLiteral("Smith 2024"));
    const QString ob1 = stored.value(QStringLiteral("OB1")).toString();
    ASSERT_EQ(ob1.size(), 80) << ob1.toStdString();
    EXPECT_TRUE(ob1.startsWith(QStringLiteral("07/01/2024")));
    EXPECT_EQ(ob1.mid(51, 20), QStringLiteral("    0  618  266  315"));
    EXPECT_TRUE(ob1.endsWith(QStringLiteral("00000000Y")));
    EXPECT_EQ(stored.value(QStringLiteral("OT1")).toString(),
              QStringLiteral("12/25/2024\r\n01/01/2025\r\n"));
    const ObjectDescriptor saved = e->ALAYOUT[1].descriptor;

    test::onNextModal([](QWidget* w) {
        if (auto* chooser = qobject_cast<QDialog*>(w)) chooser->reject();
    });
    e->close();
    settle();
    LayoutEditor* again = openFromMenu(QStringLiteral("CA01"), QStringLiteral("Smith 2024"));
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->LCHANGE);
    EXPECT_EQ(again->ALAYOUT[1].descriptor, saved);
    CALENDAR1* reopened = calendarIn(*again, 1);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->NSTARTMO, 7);
    EXPECT_EQ(reopened->NSTARTYR, 2024);
    EXPECT_EQ(reopened->GETHDATES(), QStringLiteral("12/25/2024\r\n01/01/2025\r\n"));
    // Closing what was not changed asks nothing.
    rt::MessageScript none;
    EXPECT_TRUE(again->QUERYCLOSE());
    EXPECT_TRUE(none.shown().isEmpty());
}

TEST_F(CalendarsEditorTest, WindowShowsInSelectAndTextModeAndPreviewDrawsTheCalendar) {
    LayoutEditor* e = openFromMenu(QStringLiteral("CA01"));
    ASSERT_NE(e, nullptr);
    CALENDAR1* calendar = calendarIn(*e, 1);
    ASSERT_NE(calendar, nullptr);
    const struct {
        int mode;
        bool shown, enabled;
    } expected[] = {{SelectMode, true, false},
                    {TextMode, true, true},
                    {PreviewMode, false, false},
                    {BackgroundMode, false, false}};
    const QList<QImage> canvases = canvasInEveryMode(*e);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].mode);
        // Where the window shows, it paints the calendar; preview draws it
        // on the canvas; background mode shows none.
        const QImage& canvas = canvases[i];
        int dark = 0;
        for (int y = 1008 - 618 - 315; y < 1008 - 618; ++y)
            for (int x = 0; x < 266; ++x) dark += test::isDark(canvas, x, y);
        if (expected[i].mode == PreviewMode)
            EXPECT_GT(dark, 1000);
        else
            EXPECT_EQ(dark, 0);
    }
    EXPECT_EQ(e->NMODE, BackgroundMode);
    EXPECT_FALSE(calendar->isVisible());
    for (const auto& m : expected) {
        SCOPED_TRACE(m.mode);
        switch (m.mode) {
            case SelectMode:
                e->EDITLAYOUT();
                break;
            case TextMode:
                e->EDITFORM();
                break;
            case PreviewMode:
                e->FORMVIEW();
                break;
            default:
                e->EDITBACK();
                break;
        }
        EXPECT_EQ(calendar->isVisible(), m.shown);
        EXPECT_EQ(calendar->isEnabled(), m.enabled);
        // Presses reach the calendar itself only where it is enabled.
        EXPECT_EQ(e->CANVAS()->childAt(at(*e, {100, 800})) == calendar, m.enabled);
    }
    // In preview straight after background mode a right press on the
    // calendar reaches the canvas: the preview menu.
    e->FORMVIEW();
    EXPECT_EQ(e->CANVAS()->childAt(at(*e, {100, 800})), nullptr);
    QTest::mousePress(e->CANVAS(), Qt::RightButton, {}, at(*e, {100, 800}));
    QStringList shown;
    for (ContextMenu* menu : e->findChildren<ContextMenu*>())
        if (menu->isVisible()) shown << menu->menuClass();
    EXPECT_EQ(shown, QStringList{QStringLiteral("PMENU")});
    for (ContextMenu* menu : e->findChildren<ContextMenu*>()) menu->close();
}

// What the user sees in preview, the calendar with a text laid over it, is
// the design picture that prints, pixel for pixel.
TEST_F(CalendarsEditorTest, PreviewShowsTheCalendarAndTheTextOverItAsPrinted) {
    LayoutEditor* e = newJulyCalendar();
    ASSERT_NE(e, nullptr);
    CALENDAR1* calendar = calendarIn(*e, 1);
    e->OADPOINT = QPoint(20, 800);  // inside the calendar, over its months
    e->ADDRTEXTFIELD();
    auto* rich = qobject_cast<MULTIRICH*>(e->ALAYOUT[2].control.data());
    ASSERT_NE(rich, nullptr);
    rich->setPlainText(QStringLiteral("In loving memory"));
    const QRect text = canvasToWidget(e->ALAYOUT[2].descriptor.box(), e->CANVAS()->height());
    const QRect area = calendar->geometry().adjusted(0, 0, 0, 3);  // the frame's last rows
    ASSERT_TRUE(area.intersects(text));

    e->FORMVIEW();
    settle();
    const QImage preview = e->CANVAS()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage printed(e->CANVAS()->size(), QImage::Format_RGB32);
    printed.fill(Qt::white);
    {
        QPainter painter(&printed);
        e->METAGET().play(painter, QRectF(printed.rect()));
    }
    QImage calendarAlone(e->CANVAS()->size(), QImage::Format_RGB32);
    calendarAlone.fill(Qt::white);
    {
        QPainter painter(&calendarAlone);
        METACAL1(painter, calendar->geometry(), calendar->face());
    }
    int differing = 0, overCalendar = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            differing += preview.pixel(x, y) != printed.pixel(x, y);
            overCalendar += preview.pixel(x, y) != calendarAlone.pixel(x, y);
        }
    EXPECT_EQ(differing, 0);
    // The text shows over the calendar.
    EXPECT_GT(overCalendar, 50);
}

TEST_F(CalendarsEditorTest, PrintedCalendarShowsTitleAndMonths) {
    LayoutEditor* e = newJulyCalendar();
    ASSERT_NE(e, nullptr);
    printToPdf(*e, 1);
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-layout"), path(QStringLiteral("sheet.pdf")), QStringLiteral("-")});
    ASSERT_TRUE(tool.waitForFinished(60000));
    const QString text = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("2024 / 2025"))) << text.toStdString();
    qsizetype from = 0;
    for (const char* name : {"July", "August", "September", "October", "November", "December",
                             "January", "February", "March", "April", "May", "June"}) {
        const qsizetype found = text.indexOf(QLatin1String(name), from);
        EXPECT_GE(found, 0) << name;
        if (found >= 0) from = found;
    }

    // Of the months' 25ths only the highlighted one, 12/25/2024, prints
    // white on a dark box, which fills most of the word's box (the line's
    // height, descent included); plain digits fill a quarter of it.
    // pdftotext gives each word's box in points; the sheet is rasterised
    // at 144 dpi, two pixels a point.
    QProcess words;
    words.start(QStringLiteral("pdftotext"),
                {QStringLiteral("-bbox"), path(QStringLiteral("sheet.pdf")), QStringLiteral("-")});
    ASSERT_TRUE(words.waitForFinished(60000));
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">25</word>)re"));
    const QImage sheet = test::rasterisePdf(path(QStringLiteral("sheet.pdf")), 144);
    ASSERT_FALSE(sheet.isNull());
    QList<double> darkness;
    for (auto m = word.globalMatch(QString::fromUtf8(words.readAllStandardOutput()));
         m.hasNext();) {
        const auto match = m.next();
        const QRect box(
            QPoint(int(match.captured(1).toDouble() * 2), int(match.captured(2).toDouble() * 2)),
            QPoint(int(match.captured(3).toDouble() * 2), int(match.captured(4).toDouble() * 2)));
        int dark = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) dark += test::isDark(sheet, x, y);
        darkness.append(double(dark) / (box.width() * box.height()));
    }
    ASSERT_EQ(darkness.size(), 12);
    EXPECT_EQ(std::count_if(darkness.begin(), darkness.end(), [](double d) { return d > 0.45; }),
              1);
    EXPECT_EQ(std::count_if(darkness.begin(), darkness.end(), [](double d) { return d < 0.35; }),
              11);
}

// The frame's bottom line lies 3 pixels below the calendar's box; the
// design picture and the printed item both show it.
TEST_F(CalendarsEditorTest, FrameKeepsItsBottomLineInTheDesignPictureAndInPrint) {
    ASSERT_NE(test::addDesign("CA01", "Fixture", "2026010110:00:00",
                              {{"OB1", calendarAt({100, 200}, QDate(2024, 7, 1)).text()}}),
              0u);
    LayoutEditor* e = openFromMenu(QStringLiteral("CA01"), QStringLiteral("Fixture"));
    ASSERT_NE(e, nullptr);

    // Two image pixels a canvas pixel. The box's top is at row
    // 1008 - 200 - 315 = 493, its last row 807; the frame runs from row
    // 493 + 26 to 493 + 317 and from x 102 to 365. Each one-pixel line is
    // looked for in a band of two rows or columns, as a scaled line may
    // straddle two.
    const rt::DesignPicture picture = e->METAGET();
    QImage image(QSize(768, 1008) * 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        picture.play(painter, QRectF(image.rect()));
    }
    const auto darkShare = [&image](const QRect& canvasArea) {
        const QRect area(canvasArea.topLeft() * 2, canvasArea.size() * 2);
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        return double(dark) / (area.width() * area.height());
    };
    const struct {
        const char* what;
        QRect area;
        bool dark;
    } rows[] = {
        {"top line", {110, 518, 240, 2}, true},
        {"bottom line", {110, 809, 240, 2}, true},
        {"left edge, last rows", {101, 802, 2, 8}, true},
        {"right edge, last rows", {364, 802, 2, 8}, true},
        {"below the frame", {90, 812, 290, 6}, false},
    };
    for (const auto& r : rows) {
        if (r.dark)
            EXPECT_GT(darkShare(r.area), 0.4) << r.what;
        else
            EXPECT_EQ(darkShare(r.area), 0.0) << r.what;
    }

    // Printed, the frame is the largest dark area: 292 canvas rows high,
    // 96 of them an inch, as on screen.
    printToPdf(*e, 1);
    constexpr int kDpi = 200;
    const QList<QRect> areas =
        test::darkAreas(test::rasterisePdf(path(QStringLiteral("sheet.pdf")), kDpi));
    ASSERT_FALSE(areas.isEmpty());
    const QRect frame = *std::max_element(areas.begin(), areas.end(), [](auto& a, auto& b) {
        return a.width() * a.height() < b.width() * b.height();
    });
    EXPECT_NEAR(frame.height(), 292 / 96.0 * kDpi, 1.5);
    EXPECT_NEAR(frame.width(), 264 / 96.0 * kDpi, 1.5);
}

TEST_F(CalendarsEditorTest, PrintedItemKeepsTheInsetOfItsStock) {
    // A black design spanning the canvas prints half an inch smaller than
    // the item on CA01 stock. CA02's item, a fifth of an inch smaller, is as
    // wide as the legal sheet's printable width allows.
    const struct {
        const char* format;
        QSize canvas;
        double wide, high;  // inches printed
    } cases[] = {
        {"CA01", {768, 1008}, 8.5 - 0.5, 11 - 0.5},
        {"CA02", {797, 1325}, 8.5 - 0.2, 14 - 0.2},
    };
    GLPSETSIZ = true;  // the sheet's own paper: legal for CA02
    constexpr int kDpi = 50;
    QList<QRect> printed;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const QString name = QStringLiteral("Black ") + QLatin1String(c.format);
        ASSERT_NE(test::addDesign(QLatin1String(c.format), name, "2026010110:00:00",
                                  test::blackCanvas(blackPicture(c.canvas / 12), c.canvas)),
                  0u);
        LayoutEditor* e = openFromMenu(QLatin1String(c.format), name);
        ASSERT_NE(e, nullptr);
        printToPdf(*e, 1);
        const QList<QRect> items =
            test::darkAreas(test::rasterisePdf(path(QStringLiteral("sheet.pdf")), kDpi));
        ASSERT_EQ(items.size(), 1);
        printed.append(items[0]);
        test::onNextModal([](QWidget* w) {
            if (auto* chooser = qobject_cast<QDialog*>(w)) chooser->reject();
        });
        e->close();
        settle();
    }
    EXPECT_NEAR(printed[0].width(), 8.0 * kDpi, 2);
    EXPECT_NEAR(printed[0].height(), 10.5 * kDpi, 2);
    EXPECT_GT(printed[1].width(), 8.0 * kDpi + 10);
    EXPECT_GT(printed[1].height(), 13.5 * kDpi + 10);

    // The item of an 8 x 5.25 inch format at 300 dpi with a scale of +3 %.
    FormatArray example;
    example.set(1, 0.0);
    example.set(2, 0.0);
    example.set(FormatArray::kSUBW, 8.0);
    example.set(FormatArray::kSUBH, 5.25);
    example.set(FormatArray::kNSUB, 1);
    PrintRequest request;
    request.NSADJ = 3;
    CALENDARS e(calendarsProfile(), QStringLiteral("CA010"), nullptr);
    for (const auto& [code, size] :
         {std::pair{"CA02", QSize(2410, 1560)}, std::pair{"CA01", QSize(2317, 1467)},
          std::pair{"CA03", QSize(2317, 1467)}}) {
        PrintPlan plan = PrintPlan::make(example, QLatin1String(code), request, PrintSettings());
        e.EXTENSION()->preparePlan(plan, PrintSettings());
        EXPECT_EQ(plan.place(1, 300, 300, QSize(2550, 3300)).rect.size(), size) << code;
    }
}

// A day's work on a calendar: a verse and a name beside it, the calendar
// moved and given its month and dates, saved, closed, opened again from the
// recent list as it was, and printed with everything on it.
TEST_F(CalendarsEditorTest, DesignWithTextsIsReopenedFromTheRecentListAndPrinted) {
    LayoutEditor* e = openFromMenu(QStringLiteral("CA01"));
    ASSERT_NE(e, nullptr);
    e->OADPOINT = QPoint(300, 900);
    e->ADDRTEXTFIELD();
    auto* rich = qobject_cast<MULTIRICH*>(e->ALAYOUT[2].control.data());
    ASSERT_NE(rich, nullptr);
    rich->setPlainText(QStringLiteral("In loving memory"));
    // Its corner handle dragged out to make room for the verse.
    e->EDITLAYOUT();
    const QRect box = e->ALAYOUT[2].descriptor.box();
    drag(*e, box.center(), box.center());
    drag(*e, box.topLeft() + QPoint(box.width() + 1, box.height() + 1),
         box.topLeft() + QPoint(401, 101));
    EXPECT_EQ(e->ALAYOUT[2].descriptor.box(), QRect(box.topLeft(), QSize(400, 100)));
    e->OADPOINT = QPoint(600, 300);
    e->ADDDESC90();
    ASSERT_EQ(e->ALAYOUT.filledCount(), 3);
    const QString rotated = e->ALAYOUT[3].text;
    CALENDAR1* calendar = calendarIn(*e, 1);
    ASSERT_NE(calendar, nullptr);
    e->EDITFORM();
    chooseJulyWithTwoDates(*calendar);
    e->EDITLAYOUT();
    drag(*e, {100, 800}, {120, 780});
    EXPECT_EQ(e->ALAYOUT[1].descriptor.box(), QRect(20, 598, 266, 315));

    ASSERT_TRUE(saveAs(*e, QStringLiteral("Smith")));
    EXPECT_EQ(e->windowTitle(), QStringLiteral("Calendar ") + e->APRINTS.FODE().trimmed() +
                                    QStringLiteral("  -  Smith"));
    QString chooserTitle;
    test::onNextModal([&chooserTitle](QWidget* w) {
        chooserTitle = w->windowTitle();
        if (auto* chooser = qobject_cast<QDialog*>(w)) chooser->reject();
    });
    e->close();
    settle();
    EXPECT_EQ(chooserTitle, QStringLiteral("Select a calendar"));
    ASSERT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
    EXPECT_TRUE(shell_->MENU()->item(28610)->isEnabled());

    QAction* recent = shell_->MENU()->item(13001);
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(recent->iconText(), QStringLiteral("Calendar - Smith"));
    recent->trigger();
    LayoutEditor* again = current();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->windowTitle(),
              QStringLiteral("Calendar ") + again->APRINTS.FODE().trimmed() + "  -  Smith");
    EXPECT_FALSE(shell_->MENU()->item(28610)->isEnabled());
    ASSERT_EQ(again->ALAYOUT.filledCount(), 3);
    CALENDAR1* reopened = calendarIn(*again, 1);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(canvasOrigin(reopened), QPoint(20, 598));
    EXPECT_EQ(reopened->NSTARTMO, 7);
    EXPECT_EQ(reopened->NSTARTYR, 2024);
    EXPECT_EQ(reopened->GETHDATES(), QStringLiteral("12/25/2024\r\n01/01/2025\r\n"));
    auto* verse = qobject_cast<MULTIRICH*>(again->ALAYOUT[2].control.data());
    ASSERT_NE(verse, nullptr);
    EXPECT_EQ(verse->plainText().trimmed(), QStringLiteral("In loving memory"));
    EXPECT_EQ(again->ALAYOUT[3].text, rotated);
    EXPECT_FALSE(again->LCHANGE);
    {
        rt::MessageScript none;
        EXPECT_TRUE(again->QUERYCLOSE());
        EXPECT_TRUE(none.shown().isEmpty());
    }

    printToPdf(*again, 1);
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"),
               {path(QStringLiteral("sheet.pdf")), QStringLiteral("-")});
    ASSERT_TRUE(tool.waitForFinished(60000));
    const QString text = QString::fromUtf8(tool.readAllStandardOutput());
    for (const QString& expected : {QStringLiteral("In loving memory"),
                                    QStringLiteral("2024 / 2025"), QStringLiteral("July")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n"
                                             << text.toStdString();
}

// Closing a changed calendar asks "Changes to Calendars": Yes saves it
// first through the save dialog, No drops the change, Cancel keeps the
// window; a closed window brings the chooser back.
TEST_F(CalendarsEditorTest, ClosingAChangedCalendarSavesOrDropsAsAnswered) {
    const struct {
        rt::MessageAnswer answer;
        const char* name;
        bool saved, closed;
    } cases[] = {
        {rt::MessageAnswer::Yes, "Brown", true, true},
        {rt::MessageAnswer::No, "Green", false, true},
        {rt::MessageAnswer::Cancel, "White", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutEditor* e = openFromMenu(QStringLiteral("CA01"));
        ASSERT_NE(e, nullptr);
        CALENDAR1* calendar = calendarIn(*e, 1);
        ASSERT_NE(calendar, nullptr);
        e->EDITFORM();
        chooseJulyWithTwoDates(*calendar);
        ASSERT_TRUE(e->LCHANGE);

        QStringList dialogs;
        const QString name = QLatin1String(c.name);
        test::onNextModal([&dialogs, name](QWidget* w) {
            dialogs << w->windowTitle();
            if (auto* save = qobject_cast<DLGSAVELAYOUT*>(w)) {
                // The chooser follows the save.
                test::onNextModal([&dialogs](QWidget* next) {
                    dialogs << next->windowTitle();
                    if (auto* d = qobject_cast<QDialog*>(next)) d->reject();
                });
                save->nameField()->setText(name);
                save->findChild<QAbstractButton*>("PUSHBUTTON1")->click();
            } else if (auto* d = qobject_cast<QDialog*>(w)) {
                d->reject();
            }
        });
        rt::MessageScript ask;
        ask.answer(c.answer);
        e->close();
        settle();
        ASSERT_EQ(ask.shown().size(), 1);
        EXPECT_EQ(ask.shown()[0].caption, QStringLiteral("Changes to Calendars"));
        EXPECT_EQ(shell_->ACHILDWINDOWS.isEmpty(), c.closed);
        EXPECT_EQ(shell_->MENU()->item(28610)->isEnabled(), c.closed);
        if (c.saved) {
            EXPECT_EQ(dialogs, (QStringList{QStringLiteral("Save this Calendar layout"),
                                            QStringLiteral("Select a calendar")}));
        } else if (c.closed) {
            EXPECT_EQ(dialogs, QStringList{QStringLiteral("Select a calendar")});
        }
        const QJsonObject stored = storedRecord(name);
        EXPECT_EQ(stored.isEmpty(), !c.saved);
        if (c.saved) {
            EXPECT_TRUE(stored.value(QStringLiteral("OB1")).toString().startsWith(u"07/01/2024"));
            EXPECT_EQ(stored.value(QStringLiteral("OT1")).toString(),
                      QStringLiteral("12/25/2024\r\n01/01/2025\r\n"));
        }
        if (!c.closed) {
            // The dialog answer still waiting is used up here.
            EXPECT_TRUE(dialogs.isEmpty());
            QDialog spare;
            spare.exec();
            e->LCHANGE = false;
            test::onNextModal([](QWidget* w) {
                if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
            });
            e->close();
            settle();
            EXPECT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
        }
    }
}

}  // namespace
}  // namespace qf
