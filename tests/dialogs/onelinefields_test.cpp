// The one-line fields of the program's dialogs: Alt letters that nothing
// carries type nothing in them, AltGr types, and a limit counts letters as
// the tables store them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>

#include "addresses/dlgeditit.h"
#include "addresses/mergelimitdlg.h"
#include "controls/datepicker.h"
#include "controls/smallcontrols.h"
#include "dialogs/designdialogs.h"
#include "editor/shippedfolder.h"
#include "harness/startfolderfixture.h"
#include "products/calendars/calendardialogs.h"
#include "products/calendars/refcal.h"
#include "runtime/gui/messagebox.h"
#include "shell/shelltoolbar.h"
#include "shell/standardshellwindow.h"

namespace qf {
namespace {

// A dialog of the program and one of its one-line fields: `edit` holds the
// text; `clickIn`, when set, is how a clerk puts the focus there (else a
// click into the edit), and the keys go to the widget that has it then.
struct Field {
    std::unique_ptr<QWidget> window;
    QLineEdit* edit;
    std::function<void()> clickIn = {};
};

// The year box of a calendar's title, opened by a click on the year.
Field yearBoxOf(std::unique_ptr<QWidget> window, QCalendarWidget* calendar) {
    auto* box = calendar->findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit"));
    return Field{std::move(window), box->findChild<QLineEdit*>(), [calendar] {
                     QTest::mouseClick(calendar->findChild<QToolButton*>(
                                           QStringLiteral("qt_calendar_yearbutton")),
                                       Qt::LeftButton);
                 }};
}

// A shell with its tool bar, its font boxes enabled as in an editor's text
// mode, and one of them.
Field toolBarBox(bool face) {
    auto shell = std::make_unique<shell::STANDARDSHELLWINDOW>();
    shell->GETLAST5();
    shell->TOOLBAR()->show();
    for (QComboBox* box : {shell->O_FACECB.data(), static_cast<QComboBox*>(shell->O_SIZECB)})
        box->setEnabled(true);
    QComboBox* box = face ? shell->O_FACECB.data() : static_cast<QComboBox*>(shell->O_SIZECB);
    QLineEdit* edit = box->lineEdit();
    return Field{std::move(shell), edit};
}

struct FieldCase {
    const char* what;
    std::function<Field()> open;
};

const FieldCase kFields[] = {
    {"address, Last name",
     [] {
         auto d = std::make_unique<addresses::DLGEDITIT>(nullptr, true);
         QLineEdit* edit = d->field(1);
         return Field{std::move(d), edit};
     }},
    {"address, Company",
     [] {
         auto d = std::make_unique<addresses::DLGEDITIT>(nullptr, true);
         QLineEdit* edit = d->field(3);
         return Field{std::move(d), edit};
     }},
    {"merge selection, Last name equals",
     [] {
         auto d = std::make_unique<addresses::MERGELIMITDLG>(nullptr);
         QLineEdit* edit = d->edit(2);
         return Field{std::move(d), edit};
     }},
    {"save layout, name",
     [] {
         auto d = std::make_unique<DLGSAVELAYOUT>(nullptr, "", "", "PC01");
         QLineEdit* edit = d->nameField();
         return Field{std::move(d), edit};
     }},
    {"rename layout, name",
     [] {
         auto d = std::make_unique<DLGRENAMELAYOUT>(nullptr, "", "PC01");
         QLineEdit* edit = d->nameField();
         return Field{std::move(d), edit};
     }},
    {"date field",
     [] {
         auto w = std::make_unique<QWidget>();
         QLineEdit* edit = new SLEDATE(w.get());
         return Field{std::move(w), edit};
     }},
    {"tool bar, Font box", [] { return toolBarBox(true); }},
    {"tool bar, Size box", [] { return toolBarBox(false); }},
    {"Select Starting Month, year",
     [] {
         auto d = std::make_unique<SELECTMONTH>(nullptr);
         QCalendarWidget* calendar = d->monthCalendar();
         return yearBoxOf(std::move(d), calendar);
     }},
    {"Select date (a date field's calendar), year",
     [] {
         auto d = std::make_unique<PICKDATE>(nullptr);
         QCalendarWidget* calendar = d->findChild<QCalendarWidget*>();
         return yearBoxOf(std::move(d), calendar);
     }},
    {"Select dates to highlight, the drop-down's year",
     [] {
         auto d = std::make_unique<SELECTDATES>(nullptr, 1, 2030, QList<QDate>());
         QDateEdit* picker = d->datePicker();
         QCalendarWidget* calendar = picker->calendarWidget();
         Field f = yearBoxOf(std::move(d), calendar);
         f.clickIn = [picker, open = f.clickIn] {
             // The drop-down, by a click on the arrow at the field's right.
             QTest::mouseClick(picker, Qt::LeftButton, {},
                               QPoint(picker->width() - 4, picker->height() / 2));
             open();
         };
         return f;
     }},
    {"Calendar Reference, year",
     [] {
         auto d = std::make_unique<REFCAL>(nullptr);
         QCalendarWidget* calendar = d->monthCalendar()->months().first();
         return yearBoxOf(std::move(d), calendar);
     }},
};

// The row of kFields named `what`.
const FieldCase& fieldCase(const char* what) {
    const auto row = std::find_if(std::begin(kFields), std::end(kFields),
                                  [&](const FieldCase& f) { return QString(f.what) == what; });
    EXPECT_NE(row, std::end(kFields)) << what;
    return row != std::end(kFields) ? *row : kFields[0];
}

class OneLineFieldsTest : public test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        ASSERT_TRUE(test::copyShippedData(dir_.path()));
    }
    // The field of `c`, shown in its active window, clicked into and
    // emptied; the widget with the focus then.
    static QWidget* shown(const Field& f) {
        f.window->show();
        f.window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
        if (f.clickIn)
            f.clickIn();
        else
            QTest::mouseClick(f.edit, Qt::LeftButton);
        f.edit->clear();
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus && (focus == f.edit || focus == f.edit->focusProxy()));
        return focus;
    }
};

// Alt with a letter or digit that no button of the dialog carries types
// nothing; AltGr (Control and Alt, or a key without Alt) types its letter.
TEST_F(OneLineFieldsTest, AltLettersTypeNothingAndAltGrTypes) {
    rt::MessageScript script;  // a year box refuses the text when it closes
    for (const FieldCase& c : kFields) {
        SCOPED_TRACE(c.what);
        const Field f = c.open();
        QWidget* focus = shown(f);
        ASSERT_TRUE(focus);
        QTest::keyClicks(focus, "Walk");
        for (const Qt::Key key : {Qt::Key_X, Qt::Key_Z, Qt::Key_1, Qt::Key_Q})
            QTest::keyClick(focus, key, Qt::AltModifier);
        QTest::keyClicks(focus, "Seven");
        EXPECT_EQ(f.edit->text(), "WalkSeven");
        EXPECT_TRUE(f.window->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), focus);
        QTest::sendKeyEvent(QTest::Click, focus, Qt::Key_E, QStringLiteral(u"\u20ac"),
                            Qt::ControlModifier | Qt::AltModifier);
        QTest::sendKeyEvent(QTest::Click, focus, Qt::Key_Q, QStringLiteral("@"),
                            Qt::GroupSwitchModifier);
        EXPECT_EQ(f.edit->text(), QStringLiteral(u"WalkSeven\u20ac@"));
    }
}

// A year typed with Alt letters between its digits is the year: Return
// turns the calendar to it, without a word.
TEST_F(OneLineFieldsTest, YearTypedWithAltLettersIsTaken) {
    const struct {
        const char* what;  // a row of kFields
        int year;          // typed; one the calendar shows
    } cases[] = {
        {"Select Starting Month, year", 2030},
        {"Select date (a date field's calendar), year", 1987},
        {"Select dates to highlight, the drop-down's year", 2030},
        {"Calendar Reference, year", 2030},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FieldCase& row = fieldCase(c.what);
        rt::MessageScript script;
        const Field f = row.open();
        QWidget* focus = shown(f);
        ASSERT_TRUE(focus);
        QWidget* calendar = focus;
        while (calendar && !qobject_cast<QCalendarWidget*>(calendar))
            calendar = calendar->parentWidget();
        ASSERT_TRUE(calendar);
        QTest::keyClicks(focus, QString::number(c.year).left(2));
        QTest::keyClick(focus, Qt::Key_X, Qt::AltModifier);
        QTest::keyClicks(focus, QString::number(c.year).mid(2));
        QTest::keyClick(focus, Qt::Key_Q, Qt::AltModifier);
        EXPECT_EQ(f.edit->text(), QString::number(c.year));
        QTest::keyClick(focus, Qt::Key_Return);
        EXPECT_TRUE(script.shown().isEmpty());
        EXPECT_EQ(static_cast<QCalendarWidget*>(calendar)->yearShown(), c.year);
    }
}

// A limited field takes a text written with separate accents whole when,
// composed as the tables store it, it fits; a letter more is cut as ever.
TEST_F(OneLineFieldsTest, LimitCountsLettersComposed) {
    // Each a base letter and a combining accent where the text has one.
    const auto decomposed = [](QString text) {
        return text.normalized(QString::NormalizationForm_D);
    };
    const struct {
        const char* what;  // a row of kFields
        QString text;      // exactly the field's limit, composed
    } cases[] = {
        {"address, Last name", QStringLiteral(u"Vaillancourt-L\u00e9v\u00eaque")},
        {"address, Company", QStringLiteral(u"Pompes fun\u00e8bres C\u00f4t\u00e9 & Fr\u00e8res")
                                 .leftJustified(35, u'.')},
        {"merge selection, Last name equals",
         QStringLiteral(u"Ch\u00e2teauneuf-B\u00e9ranger").left(18)},
        {"save layout, name", QStringLiteral(u"H\u00e9l\u00e8ne & Fran\u00e7ois L\u00e9v\u00eaque")
                                  .leftJustified(40, u'.')},
        {"rename layout, name",
         QStringLiteral(u"\u00c9glise Notre-Dame-des-Pri\u00e8res ").leftJustified(40, u'.')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FieldCase& row = fieldCase(c.what);
        const QString text = decomposed(c.text);
        ASSERT_GT(text.size(), c.text.size());
        for (const bool pasted : {true, false}) {
            SCOPED_TRACE(pasted ? "pasted" : "typed");
            const Field f = row.open();
            shown(f);
            if (pasted) {
                QApplication::clipboard()->setText(text);
                QTest::keyClick(f.edit, Qt::Key_V, Qt::ControlModifier);
            } else {
                // One key for each code unit, the accents after their letters.
                for (const QChar c : text) {
                    QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                    QApplication::sendEvent(f.edit, &key);
                }
            }
            EXPECT_EQ(f.edit->text(), text);
            QTest::keyClicks(f.edit, "s");
            EXPECT_EQ(f.edit->text(), text);
        }
    }
}

// One key for each code unit of `text` to the widget with the focus, as an
// input method sends a letter and its separate accents.
void typeUnits(const QString& text) {
    for (const QChar c : text) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(QApplication::focusWidget(), &key);
    }
}

void paste(const QString& text) {
    QApplication::clipboard()->setText(text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
}

// At a field's limit, a letter written with a separate accent is refused
// whole: the accent never lands on the letter before it, however the two
// come in. An accent for a letter the field still has room for is taken.
TEST_F(OneLineFieldsTest, AccentOfARefusedLetterIsRefusedWithIt) {
    const QString name = QStringLiteral(u"Lef\u00e8vre-D\u00e9sir\u00e9e An\u00e9s\u00e9 Jr");
    const struct {
        const char* what;  // a row of kFields
        int limit;         // its letters; the next letter of `name` is "é"
    } cases[] = {
        {"address, Last name", 20},
        {"merge selection, Last name equals", 18},
    };
    const struct {
        const char* how;
        std::function<void(const QString&)> enter;
    } ways[] = {
        {"typed", typeUnits},
        {"pasted whole", paste},
        {"pasted a code unit at a time",
         [](const QString& text) {
             for (const QChar c : text) paste(QString(c));
         }},
        {"letters pasted, accents typed",
         [](const QString& text) {
             for (const QChar c : text) c.isMark() ? typeUnits(QString(c)) : paste(QString(c));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(name[c.limit], QChar(u'\u00e9'));
        const QString typed = name.left(c.limit + 3).normalized(QString::NormalizationForm_D);
        const QString kept = name.left(c.limit).normalized(QString::NormalizationForm_D);
        for (const auto& way : ways) {
            SCOPED_TRACE(way.how);
            const Field f = fieldCase(c.what).open();
            shown(f);
            way.enter(typed);
            EXPECT_EQ(f.edit->text(), kept);
            // Room again: a letter and its accent go in together.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
            way.enter(QStringLiteral(u"e\u0301"));
            EXPECT_EQ(f.edit->text(), kept.chopped(1) + QStringLiteral(u"e\u0301"));
        }
    }
}

// The design dialogs take a name of forty letters written with separate
// accents, and hand it on whole.
TEST_F(OneLineFieldsTest, DesignNameOfFortyLettersWithSeparateAccentsIsSaved) {
    const QString name =
        QStringLiteral(u"Ren\u00e9e & Jos\u00e9 Pel\u00e9tier, Saint-J\u00e9r\u00f4me 1952")
            .normalized(QString::NormalizationForm_D);
    ASSERT_EQ(name.normalized(QString::NormalizationForm_C).size(), 40);
    DLGSAVELAYOUT save(nullptr, "", "", "PC01");
    QApplication::clipboard()->setText(name);
    save.nameField()->setFocus();
    QTest::keyClick(save.nameField(), Qt::Key_V, Qt::ControlModifier);
    rt::MessageScript script;
    save.findChild<QPushButton*>("PUSHBUTTON1")->click();
    EXPECT_TRUE(script.shown().isEmpty());
    EXPECT_EQ(save.RESULT, 1);
    EXPECT_EQ(save.CLAY, name);
}

}  // namespace
}  // namespace qf
