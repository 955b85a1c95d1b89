#include "products/yahrzeit/dlgyahr.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <cstring>

#include "common/datehelpers.h"
#include "common/settingsvalues.h"
#include "controls/datepicker.h"
#include "harness/filebytes.h"
#include "harness/modal.h"
#include "harness/othermember.h"
#include "harness/race.h"
#include "harness/startfolderfixture.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/messagebox.h"
#include "runtime/hebrew/hebcaltool.h"
#include "runtime/richtext/richedit.h"

namespace {

using qf::DLGYAHR;

// What the dialog says, before the cause, when the exchange file is refused.
const QString kNotWritten = QStringLiteral(
    "The dates shown are this calculation's, but their exchange file could not be written for "
    "other programs to read. ");

TEST(HebrewMonthName, NamesByNumberAndYear) {
    struct Case {
        int month, year;
        const char* name;
    };
    const Case cases[] = {
        {1, 5785, "Nisan"},   {2, 5785, "Iyar"},     {3, 5785, "Sivan"},    {4, 5785, "Tammuz"},
        {5, 5785, "Av"},      {6, 5785, "Elul"},     {7, 5785, "Tishri"},   {8, 5785, "Heshvan"},
        {9, 5785, "Kislev"},  {10, 5785, "Tevet"},   {11, 5785, "Shevat"},  {12, 5785, "Adar"},
        {12, 5784, "Adar I"}, {13, 5784, "Adar II"}, {13, 5785, "Adar II"}, {0, 5784, ""},
        {14, 5784, ""},       {-1, 5784, ""},        {12, 0, "Adar I"},     {12, -1, "Adar"},
        {12, -19, "Adar I"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qf::_GETHEBREWMONTHNAME(c.month, c.year), QString::fromLatin1(c.name))
            << c.month << ' ' << c.year;
    // The name's leap years are the calendar's.
    for (int year = 1; year < 8000; ++year)
        ASSERT_EQ(qf::_GETHEBREWMONTHNAME(12, year) == "Adar I", qf::rt::isHebrewLeapYear(year))
            << year;
}

TEST(HebrewMonthName, FloorModTakesTheSignOfTheDivisor) {
    struct Case {
        int a, b, r;
    };
    const Case cases[] = {{-1, 19, 18},  {-19, 19, 0},   {20, -19, -18}, {5, 0, 5},  {0, 0, 0},
                          {5784, 19, 8}, {-20, -19, -1}, {38, 19, 0},    {-5, 3, 1}, {7, 7, 0}};
    for (const Case& c : cases) EXPECT_EQ(qf::FLOORMOD(c.a, c.b), c.r) << c.a << ' ' << c.b;
}

class DlgYahrTest : public qf::test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        savedMode_ = qf::GLYPMODE2;
    }
    void TearDown() override {
        qf::GLYPMODE2 = savedMode_;
        StartFolderTest::TearDown();
    }

    // Types the date and start year as a person does and clicks Calculate.
    static void calculate(DLGYAHR& dialog, const QString& date, const QString& startYear,
                          bool afterSunset = false, bool sephardic = false) {
        dialog.dateField()->clear();
        QTest::keyClicks(dialog.dateField(), date);
        dialog.startYearField()->clear();
        QTest::keyClicks(dialog.startYearField(), startYear);
        dialog.afterSunsetBox()->setChecked(afterSunset);
        dialog.sephardicBox()->setChecked(sephardic);
        QTest::mouseClick(button(dialog, "PUSHBUTTON1"), Qt::LeftButton);
    }
    static QPushButton* button(DLGYAHR& dialog, const char* name) {
        return dialog.findChild<QPushButton*>(QLatin1String(name));
    }
    enum Way { CtrlV, ShiftInsert, Drop };
    // Puts `text` into `field` the way given; a drop lands at `at`.
    static void pasteOrDrop(QLineEdit* field, const QString& text, Way way, QPointF at) {
        if (way == Drop) {
            QMimeData data;
            data.setText(text);
            QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton,
                                  Qt::NoModifier);
            QCoreApplication::sendEvent(field, &enter);
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(field, &drop);
            return;
        }
        QGuiApplication::clipboard()->setText(text);
        if (way == CtrlV)
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        else
            QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
    }
    static QStringList listed(const DLGYAHR& dialog) {
        return dialog.anniversaryList()->toPlainText().split(u'\n');
    }
    // The list lines the dialog must show for these dates.
    static QStringList expectedLines(const QList<QDate>& dates) {
        QStringList lines;
        for (const QDate& d : dates)
            lines << QLocale(QLocale::English)
                             .toString(d, QStringLiteral("yyyy  dddd"))
                             .leftJustified(17) +
                         QLocale(QLocale::English).toString(d, QStringLiteral("MMM")) + u' ' +
                         QString::number(d.day()).rightJustified(2);
        return lines;
    }
    // hebcal's 20 anniversaries after `death` from 1 January of `startYear`.
    static QList<QDate> hebcalList(const QDate& death, int startYear) {
        QList<QDate> dates;
        for (const QDate& d : qf::test::hebcalYahrzeits(death, startYear, 23))
            if (d > death && dates.size() < 20) dates.append(d);
        return dates;
    }

    bool savedMode_ = false;
};

TEST_F(DlgYahrTest, LayoutTextsAndDefaults) {
    DLGYAHR dialog(nullptr, [] { return QDate(2026, 12, 13); });
    const qf::rt::DialogUnits du(dialog.font());
    EXPECT_EQ(dialog.windowTitle(), "Calculate Hebrew Dates");
    EXPECT_EQ(dialog.size(), du.size(229, 298));
    struct Control {
        const char* name;
        const char* text;
        QRect at;
    };
    const Control controls[] = {
        {"SINGLELINEEDIT1", nullptr, {73, 7, 48, 12}},
        {"CHECKBOX1", "After sunset", {114, 23, 54, 11}},
        {"CHECKBOX2", "Sephardic", {175, 23, 51, 11}},
        {"FIXEDTEXT1", "Enter date of death:", {7, 9, 65, 12}},
        {"FIXEDTEXT2", "Calendar start year:", {6, 26, 65, 12}},
        {"SINGLELINEEDIT2", nullptr, {73, 23, 29, 12}},
        {"PUSHBUTTON1", "Calculate &Hebrew dates", {34, 44, 86, 12}},
        {"SINGLELINEEDIT3", nullptr, {92, 67, 120, 12}},
        {"FIXEDTEXT3", "Hebrew date of death:", {18, 68, 74, 13}},
        {"PUSHBUTTON2", "&Return dates to all dedicated fields on composition", {26, 280, 179, 12}},
        {"FIXEDTEXT4", "Aniversary dates:", {20, 84, 59, 12}},
        {"PUSHBUTTON3", "&Cancel", {138, 44, 53, 12}},
        {"RICHEDIT1", nullptr, {17, 95, 195, 178}},
        {"FIXEDTEXT5", "<-Right click to select from calendar", {122, 9, 104, 13}},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        auto* w = dialog.findChild<QWidget*>(QLatin1String(c.name));
        ASSERT_NE(w, nullptr);
        const QRect want = du.rect(c.at.x(), c.at.y(), c.at.width(), c.at.height());
        EXPECT_EQ(w->pos(), want.topLeft());
        EXPECT_GE(w->width(), want.width());
        EXPECT_EQ(w->height(), want.height());
        if (!c.text) continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(label->text(), c.text);
        } else {
            auto* b = qobject_cast<QAbstractButton*>(w);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->text(), c.text);
        }
    }
    EXPECT_NE(qobject_cast<qf::SLEDATE*>(dialog.dateField()), nullptr);
    EXPECT_EQ(dialog.anniversaryList()->font().family(), "Courier New");
    EXPECT_EQ(dialog.anniversaryList()->font().pointSize(), 8);
    const auto* hint = dialog.findChild<QLabel*>("FIXEDTEXT5");
    EXPECT_EQ(hint->font().family(), "Microsoft Sans Serif");
    EXPECT_EQ(hint->font().pointSize(), 7);

    // Today and this year; the year takes four digits and nothing else.
    EXPECT_EQ(dialog.dateField()->text(), "12/13/2026");
    EXPECT_EQ(dialog.startYearField()->text(), "2026");
    dialog.startYearField()->clear();
    QTest::keyClicks(dialog.startYearField(), "20x2531");
    EXPECT_EQ(dialog.startYearField()->text(), "2025");
    for (const QString& text :
         {dialog.CHDDTEXT, dialog.CAD20TEXT, dialog.CAD01TEXT, dialog.CAD10TEXT})
        EXPECT_TRUE(text.isEmpty());
}

TEST_F(DlgYahrTest, CalculateAfterSunsetAndReturnTheFourTexts) {
    QWidget owner;
    DLGYAHR dialog(&owner);
    qf::test::onNextModal([](QWidget* w) {
        auto& d = *static_cast<DLGYAHR*>(w);
        calculate(d, "01/15/2025", "2025", true);
        QTest::mouseClick(button(d, "PUSHBUTTON2"), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), 2);
    EXPECT_EQ(dialog.RESULT, 2);

    // After sunset on 15 January 2025 is Tevet 16: shifted once.
    EXPECT_EQ(dialog.CHDDTEXT, "Tevet 16, 5785");
    const QStringList lines = expectedLines(hebcalList(QDate(2025, 1, 16), 2025));
    ASSERT_EQ(lines.size(), 20);
    EXPECT_EQ(dialog.CAD20TEXT, lines.join("\r\n"));
    EXPECT_EQ(dialog.CAD01TEXT, lines.mid(0, 10).join("\r\n") + "\r\n");
    EXPECT_EQ(dialog.CAD10TEXT, lines.mid(10).join("\r\n") + "\r\n");
    EXPECT_EQ(lines.first(), "2026  Monday     Jan  5");

    // The exchange file stays in the start folder after it has been read.
    QFile file(path("ydate.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.count("\r\n"), 22);
    EXPECT_TRUE(bytes.startsWith("2026-01-05\r\n")) << bytes.left(12).toStdString();
}

TEST_F(DlgYahrTest, ListLinesAndTheStartYear) {
    DLGYAHR dialog;
    // Tevet 15, 5784: its anniversary in 5785 is Wednesday 15 January 2025.
    calculate(dialog, "12/27/2023", "2024");
    EXPECT_EQ(dialog.hebrewDateField()->text(), "Tevet 15, 5784");
    const QStringList lines = listed(dialog);
    ASSERT_EQ(lines.size(), 20);
    EXPECT_EQ(lines.first(), "2025  Wednesday  Jan 15");
    EXPECT_EQ(lines.first().size(), 23);
    EXPECT_EQ(lines, expectedLines(hebcalList(QDate(2023, 12, 27), 2024)));
    EXPECT_FALSE(dialog.anniversaryList()->toPlainText().endsWith(u'\n'));

    // A start year not after the year of death, or none, counts from the
    // death; a later one from that year.
    struct Case {
        const char* startYear;
        int countsFrom;
    };
    const Case cases[] = {{"", 2023}, {"1990", 2023}, {"2023", 2023}, {"2030", 2030}};
    for (const Case& c : cases) {
        calculate(dialog, "12/25/2023", c.startYear);
        EXPECT_EQ(listed(dialog), expectedLines(hebcalList(QDate(2023, 12, 25), c.countsFrom)))
            << c.startYear;
    }
    // Tevet 13 of 5790 falls in December 2029, of 5791 in January 2031.
    EXPECT_TRUE(listed(dialog).first().startsWith("2031  "))
        << listed(dialog).first().toStdString();
}

TEST_F(DlgYahrTest, SephardicAndModeTwo) {
    DLGYAHR dialog;
    calculate(dialog, "03/14/2025", "2026", false, true);
    EXPECT_EQ(dialog.hebrewDateField()->text(), "Adar 14, 5785");
    // By the Sephardic custom Adar of a common year is kept in Adar II, the
    // days hebcal gives a death on Adar II 14.
    EXPECT_EQ(listed(dialog), expectedLines(hebcalList(QDate(2024, 3, 24), 2026)));
    calculate(dialog, "03/14/2025", "2026");
    EXPECT_EQ(listed(dialog), expectedLines(hebcalList(QDate(2025, 3, 14), 2026)));

    // The stored mode 2 no longer changes the result: the shift is made once.
    for (bool mode : {false, true}) {
        qf::GLYPMODE2 = mode;
        calculate(dialog, "12/31/2024", "2024", true);
        EXPECT_EQ(dialog.hebrewDateField()->text(), "Tevet 01, 5785") << mode;
        EXPECT_EQ(listed(dialog), expectedLines(hebcalList(QDate(2025, 1, 1), 2024))) << mode;
    }
}

// The date field has the date picture: digits typed alone fill
// 99/99/9999, and the common forms are read, a two-digit year on or before
// today. Calculate shows the date read in the program's form.
TEST_F(DlgYahrTest, DateOfDeathTakesTheCommonForms) {
    DLGYAHR dialog(nullptr, [] { return QDate(2026, 12, 13); });
    const struct {
        const char* typed;
        const char* shown;  // while typed
        QDate date;
    } cases[] = {
        {"3/5/2024", "3/5/2024", {2024, 3, 5}},
        {"03/05/24", "03/05/24", {2024, 3, 5}},
        {"3-5-2024", "3-5-2024", {2024, 3, 5}},
        {"2024-03-05", "2024-03-05", {2024, 3, 5}},
        {"3.5.2024", "3.5.2024", {2024, 3, 5}},
        {"03052024", "03/05/2024", {2024, 3, 5}},
        {"030524", "03/05/24", {2024, 3, 5}},
        {"12x25/1999", "12/25/1999", {1999, 12, 25}},  // a letter is refused
        {"123119", "12/31/19", {2019, 12, 31}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        dialog.dateField()->clear();
        QTest::keyClicks(dialog.dateField(), QString::fromLatin1(c.typed));
        EXPECT_EQ(dialog.dateField()->text(), QString::fromLatin1(c.shown));
        dialog.startYearField()->setText(QString::number(c.date.year()));
        qf::rt::MessageScript script;
        QTest::mouseClick(button(dialog, "PUSHBUTTON1"), Qt::LeftButton);
        EXPECT_TRUE(script.shown().isEmpty());
        EXPECT_EQ(dialog.dateField()->text(), c.date.toString("MM/dd/yyyy"));
        EXPECT_EQ(listed(dialog), expectedLines(hebcalList(c.date, c.date.year())));
    }
    EXPECT_EQ(qf::readDate("3/5/24", QDate(2025, 1, 1)), QDate(2024, 3, 5));
    calculate(dialog, "3/5/2024", "2024");
    EXPECT_EQ(dialog.hebrewDateField()->text(), "Adar I 25, 5784");
}

// A date that cannot be read leaves no result of an earlier date behind: the
// Hebrew date and the list are cleared and the user is told what to type.
// The exchange file is left as it was: a refused date removes nothing.
TEST_F(DlgYahrTest, UnreadableDateClearsTheResultsAndSaysWhatToType) {
    DLGYAHR dialog;
    for (const char* bad : {"", "13/01/2024", "02/30/2024", "3/5", "2024/03/05", "3-5/2024"}) {
        SCOPED_TRACE(bad);
        calculate(dialog, "10/17/2024", "2024");
        ASSERT_EQ(dialog.hebrewDateField()->text(), "Tishri 15, 5785");
        const QByteArray exchanged = qf::test::readAll(path("ydate.txt"));
        ASSERT_FALSE(exchanged.isEmpty());
        qf::rt::MessageScript script;
        calculate(dialog, bad, "2024");
        EXPECT_EQ(qf::test::readAll(path("ydate.txt")), exchanged);
        EXPECT_EQ(dialog.hebrewDateField()->text(), "");
        EXPECT_EQ(dialog.anniversaryList()->toPlainText(), "");
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Calculate Hebrew Dates");
        EXPECT_TRUE(script.shown()[0].text.contains("03/05/2024"))
            << script.shown()[0].text.toStdString();
        EXPECT_EQ(dialog.dateField()->text(), QString::fromLatin1(bad));
    }
}

// Typed and pasted dates of death, today being 15 June 2025, and start
// years: a two-digit year takes the century that puts the date on or before
// today, unless that is a day at most a year ahead, a slip refused as after
// today; a date after today or before 1584, or a start year whose twenty
// anniversaries run past 2999, is refused, saying so, leaves no results and
// gives Return nothing to hand over.
TEST_F(DlgYahrTest, DateOfDeathTypedAndPastedAgainstToday) {
    const QDate today(2025, 6, 15);
    DLGYAHR dialog(nullptr, [today] { return today; });
    EXPECT_EQ(dialog.dateField()->text(), "06/15/2025");
    EXPECT_EQ(dialog.startYearField()->text(), "2025");
    enum Entry { Typed, Pasted };
    const char* const kAfterToday = "lies after today, 06/15/2025";
    const char* const kBefore = "lies before the year 1584";
    const char* const kLateStart = "is too late";
    const struct {
        Entry entry;
        const char* text;
        const char* read;     // the date calculated, or null when refused
        const char* message;  // what the refusal says
        const char* startYear = "";
        const char* more = nullptr;  // and what else it says
    } cases[] = {
        {Typed, "12-1-99", "12/01/1999", nullptr},
        {Typed, "12/31/99", "12/31/1999", nullptr},
        {Typed, "123199", "12/31/1999", nullptr},
        {Typed, "1/1/45", "01/01/1945", nullptr},
        {Typed, "6/15/25", "06/15/2025", nullptr},
        {Typed, "061726", "06/17/1926", nullptr},
        {Typed, "2/29/00", "02/29/2000", nullptr},
        {Typed, "01/01/1584", "01/01/1584", nullptr},
        {Typed, "061625", nullptr, kAfterToday, "",
         "needs the year in four digits, for "
         "example 06/16/1925."},
        {Typed, "1/1/26", nullptr, kAfterToday, "", "needs the year in four digits"},
        {Typed, "6/15/26", nullptr, kAfterToday, "", "needs the year in four digits"},
        {Typed, "6/16/2025", nullptr, kAfterToday},
        {Typed, "12/31/2099", nullptr, kAfterToday},
        {Typed, "01/01/3000", nullptr, kAfterToday},
        {Typed, "12/31/1583", nullptr, kBefore},
        {Typed, "01/01/1500", nullptr, kBefore},
        {Typed, "01/01/0024", nullptr, kBefore},
        {Typed, "0024-01-01", nullptr, kBefore},
        {Typed, "1200-01-01", nullptr, kBefore},
        {Pasted, " 3/5/2024", "03/05/2024", nullptr},
        {Pasted, "3/5/2024\n", "03/05/2024", nullptr},
        {Pasted, "\t12/31/99\r\n", "12/31/1999", nullptr},
        {Pasted, "  2024-03-05  ", "03/05/2024", nullptr},
        {Pasted, "6/16/2025\r\n", nullptr, kAfterToday},
        {Pasted, "6/16/25", nullptr, kAfterToday, "", "needs the year in four digits"},
        // Start years: twenty anniversaries of Tishri 15 from 2980 end in
        // 2999, from 2981 in 3000.
        {Typed, "10/17/2024", "10/17/2024", nullptr, "2980"},
        {Typed, "10/17/2024", nullptr, kLateStart, "2981", "takes the years up to 2980."},
        {Typed, "10/17/2024", nullptr, kLateStart, "9999", "past the year 2999"},
        {Typed, "6/15/75", nullptr, kLateStart, "9999", "For a death on 06/15/1975"},
        {Typed, "01/01/1584", nullptr, kLateStart, "3000", "takes the years up to"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromLatin1(c.text).toStdString() + " from " + c.startYear);
        calculate(dialog, "10/17/2024", "");
        ASSERT_EQ(listed(dialog).size(), 20);
        dialog.dateField()->clear();
        const QString text = QString::fromLatin1(c.text);
        if (c.entry == Typed) {
            QTest::keyClicks(dialog.dateField(), text);
        } else {
            QGuiApplication::clipboard()->setText(text);
            QTest::keySequence(dialog.dateField(), QKeySequence::Paste);
        }
        // As it was entered, but for the slashes the picture lays out.
        EXPECT_EQ(dialog.dateField()->text().remove(u'/'), text.trimmed().remove(u'/'));
        dialog.startYearField()->clear();
        QTest::keyClicks(dialog.startYearField(), QString::fromLatin1(c.startYear));
        const bool exchangeThere = QFile::exists(path("ydate.txt"));
        const QByteArray exchanged = qf::test::readAll(path("ydate.txt"));
        qf::rt::MessageScript script;
        QTest::mouseClick(button(dialog, "PUSHBUTTON1"), Qt::LeftButton);
        if (c.read) {
            const QDate death = QDate::fromString(QString::fromLatin1(c.read), "MM/dd/yyyy");
            EXPECT_TRUE(script.shown().isEmpty());
            EXPECT_EQ(dialog.dateField()->text(), c.read);
            const int from = std::max(death.year(), QString::fromLatin1(c.startYear).toInt());
            EXPECT_EQ(listed(dialog), expectedLines(hebcalList(death, from)));
            continue;
        }
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Calculate Hebrew Dates");
        const QString said = script.shown()[0].text;
        EXPECT_TRUE(said.contains(QString::fromLatin1(c.message))) << said.toStdString();
        if (c.message != kLateStart)
            EXPECT_TRUE(said.contains("from the year 1584 up to today")) << said.toStdString();
        else
            EXPECT_TRUE(said.contains(QStringLiteral("start year %1").arg(c.startYear)))
                << said.toStdString();
        if (c.more) {
            EXPECT_TRUE(said.contains(QString::fromLatin1(c.more))) << said.toStdString();
        }
        EXPECT_EQ(said.contains("four digits"), c.more && strstr(c.more, "four digits"))
            << said.toStdString();
        EXPECT_EQ(dialog.hebrewDateField()->text(), "");
        EXPECT_EQ(dialog.anniversaryList()->toPlainText(), "");
        // A refused date removes nothing.
        EXPECT_EQ(QFile::exists(path("ydate.txt")), exchangeThere);
        EXPECT_EQ(qf::test::readAll(path("ydate.txt")), exchanged);
        // Nothing to hand over.
        dialog.returnDates();
        EXPECT_EQ(dialog.RESULT, 0);
        ASSERT_EQ(script.shown().size(), 2);
        EXPECT_TRUE(script.shown()[1].text.contains("no dates to return"))
            << script.shown()[1].text.toStdString();
        for (const QString& handed :
             {dialog.CHDDTEXT, dialog.CAD20TEXT, dialog.CAD01TEXT, dialog.CAD10TEXT})
            EXPECT_TRUE(handed.isEmpty());
    }
}

// A paste that is no date, by the keys or dropped, is named and leaves the
// field as it held: empty, or a date with its results.
TEST_F(DlgYahrTest, PasteThatIsNoDateIsNamedAndTheFieldKept) {
    DLGYAHR dialog(nullptr, [] { return QDate(2026, 12, 13); });
    enum Field { Empty, Selected, CaretAtEnd };
    const struct {
        const char* pasted;
        Way way;
        Field field;
    } cases[] = {
        {"March 5, 2024", CtrlV, Empty},     {"03/05/2024 10:30", CtrlV, Empty},
        {"3 5 2024", CtrlV, Empty},          {"March 5, 2024", CtrlV, Selected},
        {"3 5 2024", ShiftInsert, Selected}, {"03/05/2024 10:30", Drop, Empty},
        {"March 5, 2024", Drop, CaretAtEnd}, {"5 March 2024\n", ShiftInsert, Empty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pasted << " way " << c.way << " into " << c.field);
        calculate(dialog, "10/17/2024", "2024");
        ASSERT_EQ(listed(dialog).size(), 20);
        auto* field = dialog.dateField();
        if (c.field == Empty) field->clear();
        if (c.field == Selected) field->selectAll();
        if (c.field == CaretAtEnd) field->end(false);
        const QString held = field->text();
        const QString list = dialog.anniversaryList()->toPlainText();
        const QString pasted = QString::fromLatin1(c.pasted);
        qf::rt::MessageScript script;
        pasteOrDrop(field, pasted, c.way, QPointF(field->width() - 2, field->height() / 2));
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Calculate Hebrew Dates");
        EXPECT_TRUE(script.shown()[0].text.startsWith(u'"' + pasted.trimmed() + u'"'))
            << script.shown()[0].text.toStdString();
        EXPECT_TRUE(script.shown()[0].text.contains("03/05/2024"));
        EXPECT_EQ(field->text(), held);
        EXPECT_EQ(dialog.anniversaryList()->toPlainText(), list);
    }
    // A date pasted over the field is taken, and calculated.
    calculate(dialog, "10/17/2024", "2024");
    dialog.dateField()->selectAll();
    QGuiApplication::clipboard()->setText("03/05/2024");
    qf::rt::MessageScript script;
    QTest::keyClick(dialog.dateField(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(dialog.dateField()->text(), "03/05/2024");
    QTest::mouseClick(button(dialog, "PUSHBUTTON1"), Qt::LeftButton);
    EXPECT_TRUE(script.shown().isEmpty());
    EXPECT_EQ(dialog.hebrewDateField()->text(), "Adar I 25, 5784");
}

// A whole date pasted or dropped takes the place of what the field holds,
// wherever the caret is; text that is not a whole date still goes in at the
// caret (a year typed after a pasted month and day).
TEST_F(DlgYahrTest, WholeDatePastedOrDroppedReplacesTheField) {
    DLGYAHR dialog(nullptr, [] { return QDate(2026, 12, 13); });
    enum Field { Empty, Selected, CaretAtEnd, CaretAtStart, PartSelected };
    const struct {
        const char* held;
        const char* pasted;
        Way way;
        Field field;
        const char* shown;
    } cases[] = {
        {"03/05/1931", "04/01/2024", CtrlV, CaretAtEnd, "04/01/2024"},
        {"03/05/1931", "04/01/2024", CtrlV, CaretAtStart, "04/01/2024"},
        {"03/05/1931", "04/01/2024", ShiftInsert, PartSelected, "04/01/2024"},
        {"03/05/1931", " 4/1/24\n", ShiftInsert, CaretAtEnd, "4/1/24"},
        {"03/05/1931", "2024-04-01", Drop, CaretAtEnd, "2024-04-01"},
        {"03/05/1931", "04/01/2024", Drop, CaretAtStart, "04/01/2024"},
        {"03/05/1931", "04/01/2024", Drop, Empty, "04/01/2024"},
        {"03/05/1931", "04/01/2024", CtrlV, Selected, "04/01/2024"},
        {"04/01/", "2024", CtrlV, CaretAtEnd, "04/01/2024"},  // not whole: at the caret
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pasted << " way " << c.way << " into " << c.field);
        auto* field = dialog.dateField();
        field->setText(QString::fromLatin1(c.held));
        if (c.field == Empty) field->clear();
        if (c.field == Selected) field->selectAll();
        if (c.field == CaretAtEnd) field->end(false);
        if (c.field == CaretAtStart) field->home(false);
        if (c.field == PartSelected) field->setSelection(3, 2);
        const QString pasted = QString::fromLatin1(c.pasted);
        qf::rt::MessageScript script;
        pasteOrDrop(field, pasted, c.way,
                    QPointF(c.field == CaretAtStart ? 1 : field->width() - 2, field->height() / 2));
        EXPECT_TRUE(script.shown().isEmpty());
        EXPECT_EQ(field->text(), QString::fromLatin1(c.shown));
    }
    // What was pasted is what is calculated.
    qf::rt::MessageScript script;
    QTest::mouseClick(button(dialog, "PUSHBUTTON1"), Qt::LeftButton);
    EXPECT_TRUE(script.shown().isEmpty());
    EXPECT_EQ(dialog.dateField()->text(), "04/01/2024");
}

// Results belong to the date they were calculated for: another date typed
// or picked takes them away, so Return never hands one person's dates over
// under another's date: it says there is nothing to return and the dialog
// stays open.
TEST_F(DlgYahrTest, ReturnNeverPassesAnotherDatesResults) {
    for (const char* retyped : {"3/5/2024", "01/1", ""}) {
        SCOPED_TRACE(retyped);
        DLGYAHR dialog;
        qf::rt::MessageScript script;
        bool stayed = false;
        qf::test::onNextModal([&](QWidget* w) {
            auto& d = *static_cast<DLGYAHR*>(w);
            calculate(d, "01/15/2025", "2025");
            EXPECT_EQ(d.hebrewDateField()->text(), "Tevet 15, 5785");
            d.dateField()->selectAll();
            QTest::keyClicks(d.dateField(), QString::fromLatin1(retyped));
            if (!*retyped) QTest::keyClick(d.dateField(), Qt::Key_Delete);
            QTest::mouseClick(button(d, "PUSHBUTTON2"), Qt::LeftButton);
            stayed = d.isVisible();
            QTest::mouseClick(button(d, "PUSHBUTTON3"), Qt::LeftButton);
        });
        EXPECT_EQ(dialog.exec(), 0);
        EXPECT_TRUE(stayed);
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_TRUE(script.shown()[0].text.contains("no dates to return"))
            << script.shown()[0].text.toStdString();
        EXPECT_EQ(dialog.CHDDTEXT, "");
        EXPECT_EQ(dialog.CAD20TEXT, "");
        EXPECT_EQ(dialog.CAD01TEXT, "");
    }
    // A date picked from the calendar counts as another date too.
    DLGYAHR dialog;
    calculate(dialog, "01/15/2025", "2025");
    qf::test::onNextModal([](QWidget* w) {
        auto* calendar = w->findChild<QCalendarWidget*>();
        ASSERT_NE(calendar, nullptr);
        calendar->setSelectedDate(QDate(2024, 3, 5));
        w->findChild<QPushButton*>("PUSHBUTTON1")->click();
    });
    QTest::mouseClick(dialog.dateField(), Qt::RightButton);
    EXPECT_EQ(dialog.dateField()->text(), "03/05/2024");
    EXPECT_EQ(dialog.hebrewDateField()->text(), "");
    EXPECT_EQ(dialog.anniversaryList()->toPlainText(), "");
}

// Return hands over the results of exactly the date, ticks and start year
// shown. A tick or start year changed since Calculate makes it refuse, and
// say so, until Calculate is pressed again; what reaches the design is then
// what a fresh dialog calculates for the same entries, and what hebcal gives.
TEST_F(DlgYahrTest, ReturnPassesTheResultsOfWhatIsShown) {
    const struct {
        const char* what;
        const char* date;
        const char* startYear;        // at the first calculation
        bool afterSunset, sephardic;  // then ticked
        const char* startYearShown;   // then typed
        bool refused;
        const char* hebrew;
        QDate counted;  // hebcal's day of death and first year for what is shown
        int countsFrom;
    } cases[] = {
        {"After sunset ticked",
         "10/17/2024",
         "2024",
         true,
         false,
         "2024",
         true,
         "Tishri 16, 5785",
         {2024, 10, 18},
         2024},
        {"Sephardic ticked",
         "03/14/2025",
         "2026",
         false,
         true,
         "2026",
         true,
         "Adar 14, 5785",
         {2024, 3, 24},
         2026},
        {"start year changed",
         "10/17/2024",
         "2024",
         false,
         false,
         "2030",
         true,
         "Tishri 15, 5785",
         {2024, 10, 17},
         2030},
        {"start year emptied",
         "10/17/2024",
         "2024",
         false,
         false,
         "",
         false,
         "Tishri 15, 5785",
         {2024, 10, 17},
         2024},
        {"start year before the death",
         "10/17/2024",
         "2024",
         false,
         false,
         "1990",
         false,
         "Tishri 15, 5785",
         {2024, 10, 17},
         2024},
        {"nothing changed",
         "10/17/2024",
         "2024",
         false,
         false,
         "2024",
         false,
         "Tishri 15, 5785",
         {2024, 10, 17},
         2024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DLGYAHR dialog;
        qf::rt::MessageScript script;
        qf::test::onNextModal([&](QWidget* w) {
            auto& d = *static_cast<DLGYAHR*>(w);
            calculate(d, c.date, c.startYear);
            d.afterSunsetBox()->setChecked(c.afterSunset);
            d.sephardicBox()->setChecked(c.sephardic);
            d.startYearField()->clear();
            QTest::keyClicks(d.startYearField(), QString::fromLatin1(c.startYearShown));
            QTest::mouseClick(button(d, "PUSHBUTTON2"), Qt::LeftButton);
            if (!d.isVisible()) return;
            QTest::mouseClick(button(d, "PUSHBUTTON1"), Qt::LeftButton);
            QTest::mouseClick(button(d, "PUSHBUTTON2"), Qt::LeftButton);
        });
        EXPECT_EQ(dialog.exec(), 2);
        ASSERT_EQ(script.shown().size(), c.refused ? 1 : 0);
        if (c.refused) {
            EXPECT_TRUE(script.shown()[0].text.contains("calculated before"))
                << script.shown()[0].text.toStdString();
        }

        DLGYAHR fresh;
        calculate(fresh, c.date, c.startYearShown, c.afterSunset, c.sephardic);
        fresh.returnDates();
        EXPECT_EQ(dialog.CHDDTEXT, fresh.CHDDTEXT);
        EXPECT_EQ(dialog.CAD20TEXT, fresh.CAD20TEXT);
        EXPECT_EQ(dialog.CAD01TEXT, fresh.CAD01TEXT);
        EXPECT_EQ(dialog.CAD10TEXT, fresh.CAD10TEXT);
        EXPECT_EQ(dialog.CHDDTEXT, c.hebrew);
        EXPECT_EQ(dialog.CAD20TEXT,
                  expectedLines(hebcalList(c.counted, c.countsFrom)).join("\r\n"));
    }
}

// The dates shown are those this calculation made; an exchange file that
// cannot be written (a folder in its place, a link to a device or to a
// folder) is told beside them, naming ydate.txt, what it is and what frees
// it, and stays; Return hands the dates over.
TEST_F(DlgYahrTest, AnExchangeFileThatCannotBeWrittenIsToldBesideTheDates) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir("elsewhere"));
    const QString file = path("ydate.txt");
    // A link that leads to something other than a file goes as the name
    // itself: what it leads to is no disk to bring back.
    const QString relink = ".\nMove what is under the name " + file + " away, then try again.";
    const struct {
        const char* what;
        const char* linkTo;  // nullptr: a folder named ydate.txt
        QString is;
    } cases[] = {
        {"a folder", nullptr,
         "it is not an ordinary file but a folder.\nMove what is under the name " + file +
             " away, then try again."},
        {"a link to a device", "/dev/zero",
         "it is a link to /dev/zero, which is not an ordinary file but a device" + relink},
        {"a link to a folder", "elsewhere",
         "it is a link to elsewhere, which is not an ordinary file but a folder" + relink},
    };
    const QStringList lines = expectedLines(hebcalList(QDate(2024, 3, 24), 2024));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DLGYAHR dialog;
        calculate(dialog, "10/17/2024", "2024");
        ASSERT_EQ(listed(dialog).size(), 20);
        ASSERT_TRUE(QFile::remove(path("ydate.txt")));
        if (c.linkTo)
            ASSERT_EQ(::symlink(c.linkTo, QFile::encodeName(path("ydate.txt")).constData()), 0);
        else
            ASSERT_TRUE(QDir(dir_.path()).mkdir("ydate.txt"));
        qf::rt::MessageScript script;
        calculate(dialog, "03/24/2024", "2024");
        EXPECT_EQ(dialog.hebrewDateField()->text(), "Adar II 14, 5784");
        EXPECT_EQ(listed(dialog), lines);
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown().first().caption, "Calculate Hebrew Dates");
        EXPECT_EQ(script.shown().first().text.toStdString(),
                  (kNotWritten + "Cannot write " + file + ": " + c.is).toStdString());
        EXPECT_EQ(QFileInfo(path("ydate.txt")).isSymLink(), c.linkTo != nullptr);
        dialog.returnDates();
        EXPECT_EQ(dialog.RESULT, 2);
        EXPECT_EQ(dialog.CHDDTEXT, "Adar II 14, 5784");
        EXPECT_EQ(dialog.CAD20TEXT, lines.join("\r\n"));
        if (c.linkTo)
            ASSERT_TRUE(QFile::remove(path("ydate.txt")));
        else
            ASSERT_TRUE(QDir(dir_.path()).rmdir("ydate.txt"));
    }
}

// ydate.txt holds another date's anniversaries, written by another member,
// and this user can neither remove nor replace it: in a group folder with the
// sticky bit, or in a start folder this user may not write (the folder
// blamed also where the file may not be written either); or it is that
// member's link, in a sticky group folder, to a table in another folder
// (never written over, whoever made the link) or to that member's own file
// in a folder everyone may write in, which not everyone may write. The
// dialog shows and returns this death's dates, says why the file could not
// be written, naming ydate.txt and blaming what refused it; the other's
// file, or the file the link leads to, stays byte for byte, and the link
// stays.
TEST_F(DlgYahrTest, AnotherMembersFileOrLinkIsNeverWrittenNorShown) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as another user";
    constexpr uid_t kClerk = 4321, kOther = 4322;
    constexpr gid_t kUsers = 100;
    const QString start = QDir::toNativeSeparators(QDir::cleanPath(dir_.path()));
    const QString file = path("ydate.txt");
    const QString table =
        ", which is the layouts table of the program.\nRemove the link " + file +
        ", or make it lead to a file that is not one of the program's own files, then try "
        "again.";
    // That file lies in a folder everyone may write in: the list would
    // replace it there, which this user may not do to a file it may not
    // write; what frees it lets everyone write it.
    const QString home = start + "/home", notes = home + "/notes.txt";
    const QString othersFile = "(a link to " + notes +
                               "): this user may not write it.\nHave root, " +
                               "who owns the folder " + home + ", let everyone write " + notes +
                               " too, or use a folder outside " + home + ", then try again.";
    const QString folderBlamed = "Cannot write " + file +
                                 ": this user may not make or replace files in its folder " +
                                 start + ".\nHave the user root, who owns the folder " + start +
                                 ", let this user write in it, then try again.";
    const struct {
        const char* what;
        mode_t folder, other;
        const char* linkTo;  // ydate.txt is the other's link to this file
        QString why;
    } cases[] = {
        {"a sticky group folder", 01775, 0664, nullptr,
         "Cannot replace " + file + ": it belongs to the user number 4322, and its folder " +
             start +
             " lets only the owner of a file replace or remove it.\nHave the user root, who owns "
             "the folder " +
             start + ", let this user replace the files others own in it, then try again."},
        {"a start folder this user may not write", 0755, 0666, nullptr, folderBlamed},
        {"a start folder this user may not write, with a file it may not write", 0755, 0644,
         nullptr, folderBlamed},
        {"a link to a table in another folder", 01775, 0666, "data/layout.dbf",
         "Cannot write " + file + ": it is a link to data/layout.dbf" + table},
        {"a link to the other member's own file", 01775, 0644, "home/notes.txt",
         "Cannot write " + file + " " + othersFile},
        {"a link to a table, in a group folder without the sticky bit", 0775, 0666,
         "data/layout.dbf", "Cannot write " + file + ": it is a link to data/layout.dbf" + table},
    };
    const QByteArray native = QFile::encodeName(dir_.path());
    const qf::test::RootAgainAtEnd restore(native.toStdString());
    const QStringList lines = expectedLines(hebcalList(QDate(2024, 3, 24), 2024));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(file);
        // The other member's calculation, for a death on 10/17/2024.
        DLGYAHR other;
        calculate(other, "10/17/2024", "2024");
        ASSERT_EQ(listed(other).size(), 20);
        const QStringList othersLines = listed(other);
        // What the other member's name leads to: the file, or a file of its
        // own that the link names.
        QString kept = file;
        if (c.linkTo) {
            kept = path(c.linkTo);
            QFile::remove(kept);
            writeFile(c.linkTo, "the other member's bytes");
            ASSERT_TRUE(QFile::remove(file));
            ASSERT_EQ(::symlink(c.linkTo, QFile::encodeName(file).constData()), 0);
            ASSERT_EQ(::lchown(QFile::encodeName(file).constData(), kOther, kUsers), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(kept).path()).constData(), 0777), 0);
        }
        const QByteArray othersFile = qf::test::readAll(kept);
        ASSERT_FALSE(othersFile.isEmpty());
        const QByteArray name = QFile::encodeName(kept);
        ASSERT_EQ(::chown(name.constData(), kOther, kUsers), 0);
        ASSERT_EQ(::chmod(name.constData(), c.other), 0);
        ASSERT_EQ(::chown(native.constData(), 0, kUsers), 0);
        ASSERT_EQ(::chmod(native.constData(), c.folder), 0);

        // This user, a member of the same group, calculates for 03/24/2024,
        // twice.
        ::setfsgid(kUsers);
        ::setfsuid(kClerk);
        DLGYAHR dialog;
        qf::rt::MessageScript script;
        for (int round = 0; round < 2; ++round) {
            calculate(dialog, "03/24/2024", "2024");
            EXPECT_EQ(dialog.hebrewDateField()->text(), "Adar II 14, 5784");
            EXPECT_EQ(listed(dialog), lines);
            ASSERT_EQ(script.shown().size(), round + 1);
            EXPECT_EQ(script.shown().last().text.toStdString(),
                      (kNotWritten + c.why).toStdString());
        }
        dialog.returnDates();
        EXPECT_EQ(dialog.RESULT, 2);
        EXPECT_EQ(dialog.CAD20TEXT, lines.join("\r\n"));
        for (const QString& line : othersLines) EXPECT_FALSE(dialog.CAD20TEXT.contains(line));
        ::setfsuid(0);
        ::setfsgid(0);
        EXPECT_EQ(qf::test::readAll(kept), othersFile);
        EXPECT_EQ(QFileInfo(file).isSymLink(), c.linkTo != nullptr);
        for (const QString& folder : {dir_.path(), QFileInfo(kept).path()})
            EXPECT_TRUE(
                QDir(folder).entryList({".qfwrite-*"}, QDir::Files | QDir::Hidden).isEmpty());
        ASSERT_EQ(::chmod(native.constData(), 0700), 0);
    }
}

// The exchange file where the clerk keeps it: a file of the start folder,
// the clerk's own link to a file in an exchange folder, or such a link to a
// file not there yet. Each Calculate writes its death's anniversaries whole
// to the file the name leads to (hebcal's dates), the link staying a link;
// a date refused between two Calculates removes nothing and changes
// nothing.
TEST_F(DlgYahrTest, TheExchangeFileIsReplacedWholeWhereItsNameLeads) {
    const QString exchange = path("exchange/ydate.txt");
    const struct {
        const char* what;
        const char* linkTo;  // nullptr: a file of the start folder
        bool there;          // the file the link names is there before
    } cases[] = {
        {"a file of the start folder", nullptr, true},
        {"the clerk's link to an exchange folder", "exchange/ydate.txt", true},
        {"the clerk's link to a file not there yet", "exchange/ydate.txt", false},
    };
    // The first 20 dates the file holds, one a line.
    const auto datesIn = [](const QString& file) {
        QList<QDate> dates;
        for (const QByteArray& line : qf::test::readAll(file).split('\n').mid(0, 20))
            dates << QDate::fromString(QString::fromLatin1(line.trimmed()), "yyyy-MM-dd");
        return dates;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path("ydate.txt"));
        QDir(path("exchange")).removeRecursively();
        ASSERT_TRUE(QDir(dir_.path()).mkdir("exchange"));
        if (c.there) writeFile(c.linkTo ? "exchange/ydate.txt" : "ydate.txt", "earlier dates");
        if (c.linkTo) {
            ASSERT_EQ(::symlink(c.linkTo, QFile::encodeName(path("ydate.txt")).constData()), 0);
        }
        const QString written = c.linkTo ? exchange : path("ydate.txt");
        DLGYAHR dialog;
        qf::rt::MessageScript script;
        calculate(dialog, "10/17/2024", "2024");
        EXPECT_EQ(datesIn(written), hebcalList(QDate(2024, 10, 17), 2024));
        EXPECT_EQ(QFileInfo(path("ydate.txt")).isSymLink(), c.linkTo != nullptr);
        const QByteArray first = qf::test::readAll(written);
        calculate(dialog, "13/01/2024", "2024");
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(qf::test::readAll(written), first);
        EXPECT_EQ(QFileInfo(path("ydate.txt")).isSymLink(), c.linkTo != nullptr);
        calculate(dialog, "03/24/2024", "2024");
        EXPECT_EQ(datesIn(written), hebcalList(QDate(2024, 3, 24), 2024));
        EXPECT_EQ(QFileInfo(path("ydate.txt")).isSymLink(), c.linkTo != nullptr);
        EXPECT_EQ(script.shown().size(), 1);
        EXPECT_EQ(QDir(dir_.path())
                      .entryList({"ydate*", "Ydate*", "YDATE*"}, QDir::AllEntries | QDir::System),
                  QStringList{"ydate.txt"});
    }
}

// Another member of the group changes ydate.txt while a Calculate writes it,
// towards the designs table, in a group folder where members may replace
// each other's names: a link of the member's put under the name once it was
// resolved is replaced by the dates, never written through; the clerk's own
// link to the exchange folder swapped for the member's link while it is read
// is judged as the link it is then, one to the designs table, refused,
// named, and left where it is. The designs
// stay byte for byte; the dialog shows this death's dates either way.
TEST_F(DlgYahrTest, AMembersLinkMadeWhileTheDatesAreWrittenIsNeverFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as another user";
    constexpr uid_t kClerk = 4321, kOther = 4322;
    constexpr gid_t kUsers = 100;
    const QString start = QDir::cleanPath(dir_.path());
    const QString file = path("ydate.txt");
    const QByteArray native = QFile::encodeName(dir_.path());
    const qf::test::RootAgainAtEnd restore(native.toStdString());
    // The member's link to the designs, as root makes it for the member.
    const auto membersLink = [&] {
        ::setfsuid(0);
        QFile::remove(file);
        EXPECT_EQ(::symlink("data/layout.dbf", QFile::encodeName(file).constData()), 0);
        EXPECT_EQ(::lchown(QFile::encodeName(file).constData(), kOther, kUsers), 0);
        ::setfsuid(kClerk);
    };
    const struct {
        const char* what;
        const char* step;
        bool clerksLink;  // ydate.txt is the clerk's link to exchange/ydate.txt
        QString refusal;  // empty: written
    } cases[] = {
        {"the member's link put under the name once it was resolved",
         "whole file resolved",
         false,
         {}},
        {"the clerk's link swapped for the member's while it is read", "link looked at", true,
         "Cannot write " + file +
             ": it is a link to data/layout.dbf, which is the layouts table of the program.\n"
             "Remove the link " +
             file +
             ", or make it lead to a file that is not one of the program's own files, then try "
             "again."},
    };
    const QStringList lines = expectedLines(hebcalList(QDate(2024, 3, 24), 2024));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(file);
        QDir(path("data")).removeRecursively();
        QDir(path("exchange")).removeRecursively();
        writeFile("data/layout.dbf", "the designs");
        writeFile("exchange/ydate.txt", "earlier dates");
        // The designs are the group's to write: only the link rule keeps them.
        for (const char* folder : {"data", "exchange"})
            ASSERT_EQ(::chmod(QFile::encodeName(path(folder)).constData(), 0777), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path("data/layout.dbf")).constData(), 0666), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path("exchange/ydate.txt")).constData(), 0666), 0);
        if (c.clerksLink) {
            ASSERT_EQ(::symlink("exchange/ydate.txt", QFile::encodeName(file).constData()), 0);
            ASSERT_EQ(::lchown(QFile::encodeName(file).constData(), kClerk, kUsers), 0);
        } else {
            writeFile("ydate.txt", "earlier dates");
            ASSERT_EQ(::chown(QFile::encodeName(file).constData(), kClerk, kUsers), 0);
            // The group's, as a file in a group folder is kept.
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0664), 0);
        }
        ASSERT_EQ(::chown(native.constData(), 0, kUsers), 0);
        ASSERT_EQ(::chmod(native.constData(), 0775), 0);
        ::setfsgid(kUsers);
        ::setfsuid(kClerk);
        bool met = false;
        qf::rt::setStepHook([&](const QString& step, const QString& at) {
            if (met || step != c.step || (step == "link looked at" && at != "ydate.txt")) return;
            met = true;
            membersLink();
        });
        DLGYAHR dialog;
        qf::rt::MessageScript script;
        calculate(dialog, "03/24/2024", "2024");
        qf::rt::setStepHook({});
        ::setfsuid(0);
        ::setfsgid(0);
        EXPECT_TRUE(met);
        EXPECT_EQ(listed(dialog), lines);
        EXPECT_EQ(qf::test::readAll(path("data/layout.dbf")), "the designs");
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(script.shown().isEmpty());
            EXPECT_FALSE(QFileInfo(file).isSymLink());
            EXPECT_TRUE(qf::test::readAll(file).startsWith(
                hebcalList(QDate(2024, 3, 24), 2024).first().toString("yyyy-MM-dd").toLatin1() +
                "\r\n"));
        } else {
            ASSERT_EQ(script.shown().size(), 1);
            EXPECT_EQ(script.shown().first().text.toStdString(),
                      (kNotWritten + c.refusal).toStdString());
            EXPECT_EQ(QFileInfo(file).symLinkTarget(), path("data/layout.dbf"));
            EXPECT_EQ(qf::test::readAll(path("exchange/ydate.txt")), "earlier dates");
        }
        EXPECT_EQ(QDir(dir_.path())
                      .entryList({".qfwrite-*"}, QDir::AllEntries | QDir::Hidden | QDir::System),
                  QStringList());
        ASSERT_EQ(::chmod(native.constData(), 0700), 0);
    }
}

// Two workstations calculate different deaths in one start folder at the
// same time, many times over: each Calculate shows and returns its own
// death's dates, never the other's, and nothing is refused.
TEST_F(DlgYahrTest, TwoWorkstationsAtOnceEachShowTheirOwnDates) {
    struct Death {
        const char* date;
        QDate day;
        QString hebrew;
        QStringList lines;
    };
    Death deaths[] = {{"10/17/2024", QDate(2024, 10, 17), {}, {}},
                      {"03/24/2024", QDate(2024, 3, 24), {}, {}}};
    for (Death& d : deaths) {
        DLGYAHR alone;
        calculate(alone, d.date, "2024");
        d.hebrew = alone.hebrewDateField()->text();
        d.lines = expectedLines(hebcalList(d.day, 2024));
        ASSERT_EQ(listed(alone), d.lines);
    }
    const QString first = path("first");
    const QByteArray answers = qf::test::raceTwo([&](const std::function<bool()>& go) {
        // The first to start takes the first death.
        const int mark =
            ::open(QFile::encodeName(first).constData(), O_CREAT | O_EXCL | O_WRONLY, 0600);
        const Death& mine = deaths[mark >= 0 ? 0 : 1];
        if (mark >= 0) ::close(mark);
        DLGYAHR dialog;
        qf::rt::MessageScript script;
        if (!go()) return 'n';
        for (int i = 0; i < 60; ++i) {
            calculate(dialog, mine.date, "2024");
            if (dialog.hebrewDateField()->text() != mine.hebrew || listed(dialog) != mine.lines)
                return 'x';
        }
        dialog.returnDates();
        if (dialog.RESULT != 2 || dialog.CAD20TEXT != mine.lines.join("\r\n")) return 'r';
        return script.shown().isEmpty() ? 'o' : 'm';
    });
    EXPECT_EQ(answers, "oo");
}

// The dedicated fields keep the texts as they are, in the design's table: a
// letter it cannot store, typed into the results, is refused at Return
// naming the field and the letter, and the dialog keeps what was typed.
TEST_F(DlgYahrTest, ReturnRefusesALetterTheDesignCannotStore) {
    const struct {
        const char* what;
        bool inList;
        const char* shownAs;
    } cases[] = {{"Hebrew date", false, "The Hebrew date of death"},
                 {"list", true, "The list of anniversary dates"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DLGYAHR dialog(nullptr, [] { return QDate(2026, 12, 13); });
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        calculate(dialog, "10/17/2024", "2024");
        const QString letter = QStringLiteral(u"\u05d7");
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, letter);
        if (c.inList) {
            dialog.anniversaryList()->setFocus();
            dialog.anniversaryList()->moveCursor(QTextCursor::End);
            QCoreApplication::sendEvent(dialog.anniversaryList(), &key);
        } else {
            dialog.hebrewDateField()->setFocus();
            dialog.hebrewDateField()->end(false);
            QCoreApplication::sendEvent(dialog.hebrewDateField(), &key);
        }
        const QString hebrew = dialog.hebrewDateField()->text();
        const QString list = dialog.anniversaryList()->toPlainText();
        qf::rt::MessageScript script;
        QTest::mouseClick(button(dialog, "PUSHBUTTON2"), Qt::LeftButton);
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Calculate Hebrew Dates");
        EXPECT_TRUE(script.shown()[0].text.startsWith(
            QStringLiteral("%1 holds \"%2\"").arg(QLatin1String(c.shownAs), letter)))
            << script.shown()[0].text.toStdString();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.RESULT, 0);
        EXPECT_TRUE(dialog.CHDDTEXT.isEmpty());
        EXPECT_EQ(dialog.hebrewDateField()->text(), hebrew);
        EXPECT_EQ(dialog.anniversaryList()->toPlainText(), list);
        EXPECT_TRUE((c.inList ? list : hebrew).endsWith(letter));
    }
}

TEST_F(DlgYahrTest, ReturnTakesWhatTheControlsHoldAndCancelNothing) {
    {
        // Nothing calculated and nothing typed (blanks are nothing): nothing
        // to return.
        DLGYAHR dialog;
        qf::rt::MessageScript script;
        qf::test::onNextModal([](QWidget* w) {
            auto& d = *static_cast<DLGYAHR*>(w);
            QTest::mouseClick(button(d, "PUSHBUTTON2"), Qt::LeftButton);
            QTest::keyClicks(d.hebrewDateField(), "  ");
            QTest::keyClicks(d.anniversaryList(), " ");
            QTest::keyClick(d.anniversaryList(), Qt::Key_Return);
            QTest::mouseClick(button(d, "PUSHBUTTON2"), Qt::LeftButton);
            QTest::mouseClick(button(d, "PUSHBUTTON3"), Qt::LeftButton);
        });
        EXPECT_EQ(dialog.exec(), 0);
        ASSERT_EQ(script.shown().size(), 2);
        for (const auto& said : script.shown())
            EXPECT_TRUE(said.text.contains("no dates to return")) << said.text.toStdString();
        EXPECT_EQ(dialog.CHDDTEXT, "");
        EXPECT_EQ(dialog.CAD20TEXT, "");
    }
    {
        // Results typed by hand without calculating are returned as typed:
        // the Hebrew date alone, the list alone, or both; also after a
        // refused date took the results away.
        const struct {
            const char* what;
            const char* refusedDate;  // calculated first, or null
            const char* hebrew;
            QStringList lines;
        } cases[] = {
            {"Hebrew date", nullptr, "Nisan 01, 5786", {}},
            {"list", nullptr, "", {"2027  Thursday   Apr  8", "2028  Monday     Mar 27"}},
            {"both after a refusal",
             "13/45/2024",
             "Nisan 01, 5786",
             {"2027  Thursday   Apr  8", "2028  Monday     Mar 27", "2029  Friday     Apr 13",
              "2030  Thursday   Apr  4", "2031  Monday     Mar 24", "2032  Sunday     Apr 11",
              "2033  Thursday   Mar 31", "2034  Monday     Mar 20", "2035  Sunday     Apr  8",
              "2036  Thursday   Mar 27", "2037  Tuesday    Apr 14"}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            DLGYAHR dialog;
            qf::rt::MessageScript script;
            qf::test::onNextModal([&](QWidget* w) {
                auto& d = *static_cast<DLGYAHR*>(w);
                if (c.refusedDate) calculate(d, QString::fromLatin1(c.refusedDate), "");
                QTest::keyClicks(d.hebrewDateField(), QString::fromLatin1(c.hebrew));
                for (qsizetype i = 0; i < c.lines.size(); ++i) {
                    if (i) QTest::keyClick(d.anniversaryList(), Qt::Key_Return);
                    QTest::keyClicks(d.anniversaryList(), c.lines[i]);
                }
                QTest::mouseClick(button(d, "PUSHBUTTON2"), Qt::LeftButton);
            });
            EXPECT_EQ(dialog.exec(), 2);
            EXPECT_EQ(script.shown().size(), c.refusedDate ? 1 : 0);
            EXPECT_EQ(dialog.CHDDTEXT, c.hebrew);
            EXPECT_EQ(dialog.CAD20TEXT, c.lines.join("\r\n"));
            const auto ended = [](const QStringList& lines) {
                QString text;
                for (const QString& line : lines) text += line + "\r\n";
                return text;
            };
            EXPECT_EQ(dialog.CAD01TEXT, ended(c.lines.mid(0, 10)));
            EXPECT_EQ(dialog.CAD10TEXT, ended(c.lines.mid(10)));
        }
    }
    {
        // Edited lines are returned as typed.
        DLGYAHR dialog;
        qf::test::onNextModal([](QWidget* w) {
            auto& d = *static_cast<DLGYAHR*>(w);
            calculate(d, "01/15/2025", "2025");
            d.anniversaryList()->moveCursor(QTextCursor::Start);
            QTest::keyClicks(d.anniversaryList(), "*");
            QTest::keyClicks(d.hebrewDateField(), " *");
            QTest::mouseClick(button(d, "PUSHBUTTON2"), Qt::LeftButton);
        });
        EXPECT_EQ(dialog.exec(), 2);
        EXPECT_EQ(dialog.CHDDTEXT, "Tevet 15, 5785 *");
        EXPECT_TRUE(dialog.CAD20TEXT.startsWith("*2026  ")) << dialog.CAD20TEXT.toStdString();
        EXPECT_TRUE(dialog.CAD01TEXT.startsWith("*2026  "));
        EXPECT_EQ(dialog.CAD01TEXT.count("\r\n"), 10);
        EXPECT_EQ(dialog.CAD10TEXT.count("\r\n"), 10);
        EXPECT_EQ(dialog.CAD01TEXT + dialog.CAD10TEXT, dialog.CAD20TEXT + "\r\n");
    }
    {
        DLGYAHR dialog;
        qf::test::onNextModal([](QWidget* w) {
            auto& d = *static_cast<DLGYAHR*>(w);
            calculate(d, "01/15/2025", "2025");
            QTest::mouseClick(button(d, "PUSHBUTTON3"), Qt::LeftButton);
        });
        EXPECT_EQ(dialog.exec(), 0);
        EXPECT_EQ(dialog.RESULT, 0);
        EXPECT_TRUE(dialog.CHDDTEXT.isEmpty());
        EXPECT_TRUE(dialog.CAD20TEXT.isEmpty());
    }
}

}  // namespace
