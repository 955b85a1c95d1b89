// The address record dialog: what its fields accept and where the focus goes.

#include "addresses/dlgeditit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "controls/smallcontrols.h"
#include "runtime/gui/messagebox.h"

namespace {

using qf::SMARTSLE;
using qf::addresses::DLGEDITIT;

constexpr int kState = 7;
constexpr int kZip = 8;
constexpr int kPhone = 9;

class RecordDialog : public ::testing::Test {
protected:
    void SetUp() override {
        dialog_ = std::make_unique<DLGEDITIT>(nullptr, true);
        dialog_->show();
        dialog_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
    }
    // Types `text` into field `n` and leaves it with Enter; answers the field
    // that has the focus once the move has settled.
    QWidget* typeAndLeave(int n, const QString& text) {
        SMARTSLE* edit = dialog_->field(n);
        edit->setFocus();
        QApplication::processEvents();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        QApplication::processEvents();
        QApplication::processEvents();
        return QApplication::focusWidget();
    }
    void save() { dialog_->findChild<QPushButton*>("PUSHBUTTON1")->click(); }
    // A new "Add an address", active, with a whole address for its post card.
    void openNamed() {
        dialog_ = std::make_unique<DLGEDITIT>(nullptr, true);
        dialog_->show();
        dialog_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
        dialog_->field(1)->setText("Tran");
        dialog_->field(4)->setText("1 Main St");
        dialog_->field(6)->setText("Houston");
        dialog_->field(kState)->setText("TX");
        dialog_->field(kZip)->setText("77002");
    }

    std::unique_ptr<DLGEDITIT> dialog_;
};

// Leaving State, ZIP or Phone never holds the focus back, whatever they
// hold; Save is what refuses a text that does not pass.
TEST_F(RecordDialog, StateZipAndPhoneLetTheFocusGoWhateverTheyHold) {
    const struct {
        int field;
        const char* typed;
        const char* shown;  // the field's text afterwards
    } cases[] = {
        {kState, "pa", "PA"},
        {kState, "XX", "XX"},
        {kState, "^A", "^A"},
        {kState, "p", "P"},
        {kState, "", ""},
        {kZip, "G1R 4P3", "G1R 4P3"},
        {kPhone, "", ""},
        {kPhone, "215555", "215-555"},
        {kPhone, "2155550100", "215-555-0100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " in field " + std::to_string(c.field));
        SMARTSLE* edit = dialog_->field(c.field);
        edit->clear();
        QWidget* focus = typeAndLeave(c.field, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit->text(), c.shown);
        EXPECT_EQ(focus, dialog_->field(c.field + 1));
    }
}

// A click on another field takes the focus and the keys typed next there,
// with a State, ZIP or Phone that Save will refuse left behind; Save then names
// that text as it was typed and puts the focus back into its field.
TEST_F(RecordDialog, ClickOnAnotherFieldTakesTheKeysAndSaveNamesWhatIsWrong) {
    constexpr int kCode = 10;
    const struct {
        int field;
        const char* typed;
        const char* shown;
        const char* said;  // how Save's message begins
    } cases[] = {
        {kPhone, "55512", "555-12", "The phone number 555-12 has 5 of its 10 digits."},
        {kPhone, "(610) 555", "610-555", "The phone number 610-555 has 6 of its 10 digits."},
        {kState, "p", "P", "The state P is no state code."},
        {kZip, "G1R 4P3", "G1R 4P3", "The ZIP code G1R 4P3 is no ZIP code."},
        {kState, "zz", "ZZ", "The state ZZ is no state code."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        for (const int n : {kState, kZip, kPhone, kCode}) dialog_->field(n)->clear();
        SMARTSLE* edit = dialog_->field(c.field);
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        QTest::mouseClick(dialog_->field(kCode), Qt::LeftButton);
        QApplication::processEvents();
        QTest::keyClicks(QApplication::focusWidget(), "F1");
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), dialog_->field(kCode));
        EXPECT_EQ(dialog_->field(kCode)->text(), "F1");
        EXPECT_EQ(edit->text(), c.shown);
        {
            qf::rt::MessageScript script;
            save();
            QApplication::processEvents();
            ASSERT_EQ(script.shown().size(), 1);
            EXPECT_EQ(script.shown()[0].caption, "Add an address");
            EXPECT_TRUE(script.shown()[0].text.startsWith(QString::fromLatin1(c.said)))
                << script.shown()[0].text.toStdString();
        }
        EXPECT_EQ(dialog_->RESULT, 0);
        EXPECT_EQ(QApplication::focusWidget(), edit);
    }
    dialog_->field(kState)->clear();
    save();
    EXPECT_EQ(dialog_->RESULT, 1);
    EXPECT_EQ(dialog_->CCODE, "F1");
}

TEST_F(RecordDialog, KeysMoveThroughTheFieldsInTheirOrder) {
    const struct {
        int from;
        Qt::Key key;
        int to;
    } cases[] = {{11, Qt::Key_Return, 1}, {11, Qt::Key_Down, 11}, {1, Qt::Key_Up, 1},
                 {1, Qt::Key_Return, 2},  {6, Qt::Key_Down, 7},   {10, Qt::Key_Up, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        dialog_->field(c.from)->setFocus();
        QApplication::processEvents();
        QTest::keyClick(dialog_->field(c.from), c.key);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), dialog_->field(c.to));
    }
    EXPECT_TRUE(dialog_->isVisible());  // Enter closes nothing
}

TEST_F(RecordDialog, SaveChecksStateAndPhoneAndStoresABlankPhone) {
    dialog_->field(1)->setText("Levi");
    dialog_->field(4)->setText("9 Elm St");
    dialog_->field(6)->setText("Camden");
    dialog_->field(kZip)->setText("08102");
    dialog_->field(kState)->setText("XX");
    {
        qf::rt::MessageScript script;
        save();
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_TRUE(script.shown()[0].text.startsWith("The state XX is no state code."));
    }
    EXPECT_EQ(dialog_->RESULT, 0);
    EXPECT_TRUE(dialog_->isVisible());
    dialog_->field(kState)->setText("NJ");
    dialog_->field(kPhone)->setText("215-555");
    {
        qf::rt::MessageScript script;
        save();
        EXPECT_EQ(script.shown().size(), 1);
    }
    EXPECT_EQ(dialog_->RESULT, 0);
    dialog_->field(kPhone)->clear();
    save();
    EXPECT_EQ(dialog_->RESULT, 1);
    EXPECT_EQ(dialog_->CLAST, "Levi");
    EXPECT_EQ(dialog_->CSTATE, "NJ");
    EXPECT_EQ(dialog_->CPHONE, "");  // untouched phone: no template stored
}

// An address abroad has no state code, nor a ZIP code: State refuses "QC"
// saying that an address without a state gets no post card, and Save, once
// the State is cleared, asks before it keeps such an address; No goes back
// to the field the card lacks. A name alone, or an address stored so and
// left so, is saved without a question.
TEST_F(RecordDialog, SaveSaysWhenAnAddressGetsNoPostCard) {
    const auto fill = [this](const QStringList& values) {
        for (int n = 1; n <= values.size(); ++n) dialog_->field(n)->setText(values[n - 1]);
    };
    // Last, first, company, address lines, city, state, ZIP.
    const QStringList abroad = {"Tremblay", "Luc",      "",   "12 rue Sainte-Catherine",
                                "H2X 1K4",  "Montreal", "QC", ""};
    fill(abroad);
    {
        qf::rt::MessageScript script;
        save();
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].text.toStdString(),
                  "The state QC is no state code.\nType the two letters of a state, the "
                  "District of Columbia or a territory (PA, DC, PR), or clear the field: an "
                  "address without a state is kept, but gets no post card.");
    }
    dialog_->field(kState)->clear();
    dialog_->field(1)->setFocus();
    {
        qf::rt::MessageScript script;
        script.answer(qf::rt::MessageAnswer::No);
        save();
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Add an address");
        EXPECT_EQ(script.shown()[0].buttons, qf::rt::MessageButtons::YesNo);
        EXPECT_EQ(script.shown()[0].text.toStdString(),
                  "This address gets no post card: it has no state, no ZIP code. A merge "
                  "prints a card only "
                  "for an address with a last name or a company, an address line, a city, a "
                  "state code and a ZIP code, so an address abroad, which has no state code, "
                  "gets none.\nSave it all the same?");
    }
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(dialog_->RESULT, 0);
    EXPECT_EQ(QApplication::focusWidget(), dialog_->field(kState));
    {
        qf::rt::MessageScript script;
        script.answer(qf::rt::MessageAnswer::Yes);
        save();
        EXPECT_EQ(script.shown().size(), 1);
    }
    EXPECT_EQ(dialog_->RESULT, 1);
    EXPECT_EQ(dialog_->CCITY, "Montreal");
    EXPECT_EQ(dialog_->CSTATE, "");

    const struct {
        const char* what;
        bool newRecord;
        QStringList stored;
        QStringList typed;
        const char* told;  // what the question says it has; null: no question
    } rows[] = {
        {"a name alone", true, {}, {"Baird"}, nullptr},
        {"a street without its city",
         true,
         {},
         {"Baird", "", "", "4 Elm St"},
         "it has no city, no state, no ZIP code"},
        {"a company's whole address",
         true,
         {},
         {"", "", "Rose Florist", "", "2 Oak Ave", "Media", "PA", "19063"},
         nullptr},
        {"stored without a state, its phone changed", false,
         abroad.mid(0, 6) + QStringList{"", "H2X 1K4"},
         abroad.mid(0, 6) + QStringList{"", "H2X 1K4", "2155550100"}, nullptr},
        {"a whole address, its ZIP code cleared",
         false,
         {"Levi", "", "", "9 Elm St", "", "Camden", "NJ", "08102"},
         {"Levi", "", "", "9 Elm St", "", "Camden", "NJ", ""},
         "it has no ZIP code"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        dialog_ = std::make_unique<DLGEDITIT>(nullptr, row.newRecord);
        QString* values[] = {&dialog_->CLAST,     &dialog_->CFIRST,    &dialog_->CCOMPANY,
                             &dialog_->CADDRESS1, &dialog_->CADDRESS2, &dialog_->CCITY,
                             &dialog_->CSTATE,    &dialog_->CZIP};
        for (int i = 0; i < row.stored.size(); ++i) *values[i] = row.stored[i];
        dialog_->UPDATER();
        dialog_->show();
        fill(row.typed);
        qf::rt::MessageScript script;
        script.answer(qf::rt::MessageAnswer::Yes);
        save();
        EXPECT_EQ(dialog_->RESULT, 1);
        if (!row.told) {
            EXPECT_TRUE(script.shown().isEmpty()) << script.shown()[0].text.toStdString();
            continue;
        }
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_TRUE(script.shown()[0].text.startsWith(
            QStringLiteral("This address gets no post card: %1.").arg(QLatin1String(row.told))))
            << script.shown()[0].text.toStdString();
    }
}

TEST_F(RecordDialog, FieldsTakeTheirWidthsAndShowValuesTrimmed) {
    const QString twenty = "Lindqvist-Montgomery";
    QTest::keyClicks(dialog_->field(1), twenty + "XY");
    EXPECT_EQ(dialog_->field(1)->text(), twenty);
    QTest::keyClicks(dialog_->field(2), "Bartholomew-Augustin");
    EXPECT_EQ(dialog_->field(2)->text(), "Bartholomew-Augustin");
    QTest::keyClicks(dialog_->field(kZip), "19901-2233x");
    EXPECT_EQ(dialog_->field(kZip)->text(), "19901-2233");

    DLGEDITIT edit(nullptr, false);
    EXPECT_EQ(edit.windowTitle(), "Edit address");
    edit.CLAST = twenty;
    edit.CCITY = "Dover               ";
    edit.CSTATE = "de";
    edit.CPHONE = "302-555-0123";
    edit.UPDATER();
    EXPECT_EQ(edit.field(1)->text(), twenty);
    EXPECT_EQ(edit.field(6)->text(), "Dover");
    EXPECT_EQ(edit.field(kState)->text(), "DE");
    EXPECT_EQ(edit.field(kPhone)->displayText(), "302-555-0123");
}

// An edit dialog showing a stored phone, up, with the focus in the phone field.
std::unique_ptr<DLGEDITIT> editingPhone(const char* stored) {
    auto d = std::make_unique<DLGEDITIT>(nullptr, false);
    d->CPHONE = QString::fromLatin1(stored);
    d->UPDATER();
    d->show();
    d->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(d.get()));
    d->field(kPhone)->setFocus();
    QApplication::processEvents();
    return d;
}

// Clicks Save: `saved` is the phone it stores; null when Save must refuse,
// naming the phone as the field shows it and keeping the focus there.
void expectSave(DLGEDITIT& d, const char* saved) {
    SMARTSLE* phone = d.field(kPhone);
    const QString shown = phone->text();
    qf::rt::MessageScript script;
    d.findChild<QPushButton*>("PUSHBUTTON1")->click();
    QApplication::processEvents();
    if (saved) {
        EXPECT_EQ(d.RESULT, 1);
        EXPECT_EQ(d.CPHONE, QString::fromLatin1(saved));
        EXPECT_TRUE(script.shown().isEmpty());
        return;
    }
    EXPECT_EQ(d.RESULT, 0);
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].caption, "Edit address");
    EXPECT_TRUE(
        script.shown()[0].text.startsWith(QStringLiteral("The phone number %1 has ").arg(shown)))
        << script.shown()[0].text.toStdString();
    EXPECT_TRUE(script.shown()[0].text.contains("999-999-9999"));
    EXPECT_EQ(QApplication::focusWidget(), phone);
}

// The phone field takes digits in order into 999-999-9999 wherever the
// caret is put, so no digit ever stands after a blank, and reads a leading
// country code 1 away; Save stores a whole number and says what is wrong
// with a partial one. A stored phone the picture cannot show as it is stays
// as it is until the clerk edits it.
// Keys: < Home, > End, ] Right, ~ Backspace; anything else is typed.
TEST(PhoneField, TakesDigitsInOrderAndSaveSaysWhatIsWrong) {
    const struct {
        const char* stored;
        const char* keys;
        const char* shown;
        const char* saved;  // null: Save refuses, with a message
    } cases[] = {
        {"", "2155550100", "215-555-0100", "215-555-0100"},
        {"", ">2155550100", "215-555-0100", "215-555-0100"},
        {"", "215-555-0100", "215-555-0100", "215-555-0100"},
        {"", "(215) 555 0100", "215-555-0100", "215-555-0100"},
        {"", "21555501009", "215-555-0100", "215-555-0100"},  // an eleventh digit is refused
        {"", "1-215-555-0100", "215-555-0100", "215-555-0100"},
        {"", "+1 (215) 555-0100", "215-555-0100", "215-555-0100"},
        {"", "555123<]]]]]]]]]]45", "555-123-45", nullptr},
        {"", "555123<45", "455-551-23", nullptr},
        {"", "2155550100~~~~", "215-555", nullptr},
        {"", "abc", "", ""},
        {"123-4567", "", "123-4567", "123-4567"},
        {"123-4567", ">8", "123-456-78", nullptr},
        {"123-4567", ">890", "123-456-7890", "123-456-7890"},
        {"   -   -    ", "", "", ""},  // the bare template of older records
        {"2155550100", "", "215-555-0100", "215-555-0100"},
        {"1-2155550100", "", "1-2155550100", "1-2155550100"},
        {"n/a", "", "n/a", "n/a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " / " + c.keys);
        const std::unique_ptr<DLGEDITIT> d = editingPhone(c.stored);
        SMARTSLE* phone = d->field(kPhone);
        for (const char key : std::string(c.keys)) {
            switch (key) {
                case '<':
                    QTest::keyClick(phone, Qt::Key_Home);
                    break;
                case '>':
                    QTest::keyClick(phone, Qt::Key_End);
                    break;
                case ']':
                    QTest::keyClick(phone, Qt::Key_Right);
                    break;
                case '~':
                    QTest::keyClick(phone, Qt::Key_Backspace);
                    break;
                default:
                    QTest::keyClick(phone, key);
            }
        }
        EXPECT_EQ(phone->text(), QString::fromLatin1(c.shown));
        expectSave(*d, c.saved);
    }
}

// A paste over the whole field keeps every digit of a ten-digit number,
// whatever is around them, a leading country code 1 read away; a shorter
// number goes in as far as it goes. A paste the field cannot take (no
// digit, too many digits) leaves the field as it was and says why.
TEST(PhoneField, PasteKeepsEveryDigitOfTheNumber) {
    const struct {
        const char* stored;
        const char* pasted;
        const char* shown;
        const char* saved;  // null: Save refuses, with a message
        const char* said;   // how the paste's message begins; null: none
    } cases[] = {
        {"", "(610) 555-1234", "610-555-1234", "610-555-1234", nullptr},
        {"", "+1 610 555 1234", "610-555-1234", "610-555-1234", nullptr},
        {"", "610.555.1234", "610-555-1234", "610-555-1234", nullptr},
        {"", "1-610-555-1234", "610-555-1234", "610-555-1234", nullptr},
        {"", "  6105551234\n", "610-555-1234", "610-555-1234", nullptr},
        {"215-555-0100", "(610) 555-1234", "610-555-1234", "610-555-1234", nullptr},
        {"123-4567", "+1 (610) 555-1234", "610-555-1234", "610-555-1234", nullptr},
        {"", "555-1234", "555-123-4", nullptr, nullptr},
        {"", "call the office", "", "",
         "The phone number cannot take \"call the office\": it holds no digits."},
        {"215-555-0100", "call the office", "215-555-0100", "215-555-0100",
         "The phone number cannot take \"call the office\": it holds no digits."},
        {"", "610 555 1234 ext. 22", "", "",
         "The phone number cannot take \"610 555 1234 ext. 22\": the field would hold 12 "
         "digits"},
        {"215-555-0100", "2-610-555-1234", "215-555-0100", "215-555-0100",
         "The phone number cannot take \"2-610-555-1234\": the field would hold 11 digits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " / " + c.pasted);
        const std::unique_ptr<DLGEDITIT> d = editingPhone(c.stored);
        SMARTSLE* phone = d->field(kPhone);
        QApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
        QTest::keyClick(phone, Qt::Key_A, Qt::ControlModifier);
        {
            qf::rt::MessageScript script;
            QTest::keyClick(phone, Qt::Key_V, Qt::ControlModifier);
            if (c.said) {
                ASSERT_EQ(script.shown().size(), 1);
                EXPECT_EQ(script.shown()[0].caption, "Edit address");
                EXPECT_TRUE(script.shown()[0].text.startsWith(QString::fromLatin1(c.said)))
                    << script.shown()[0].text.toStdString();
                EXPECT_TRUE(script.shown()[0].text.contains("999-999-9999"));
            } else {
                EXPECT_TRUE(script.shown().isEmpty());
            }
        }
        EXPECT_EQ(phone->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(QApplication::focusWidget(), phone);
        expectSave(*d, c.saved);
    }
}

// The field's context menu pastes as the keys do: what it cannot take is
// refused with the same message.
TEST(PhoneField, MenuPasteIsCheckedAsTheKeysPaste) {
    const std::unique_ptr<DLGEDITIT> d = editingPhone("215-555-0100");
    SMARTSLE* phone = d->field(kPhone);
    const struct {
        const char* pasted;
        const char* shown;
        int messages;
    } cases[] = {{"call the office", "215-555-0100", 1}, {"(610) 555-1234", "610-555-1234", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pasted);
        QApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
        phone->selectAll();
        qf::rt::MessageScript script;
        QMenu* shown = nullptr;
        QTimer::singleShot(0, [&] {
            shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_TRUE(shown);
            for (QAction* item : shown->actions())
                if (item->text().startsWith("&Paste")) item->trigger();
            shown->close();
        });
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5),
                                    phone->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(phone, &menuEvent);
        EXPECT_TRUE(shown);
        EXPECT_EQ(script.shown().size(), c.messages);
        EXPECT_EQ(phone->text(), QString::fromLatin1(c.shown));
    }
}

// The middle button pastes the selection as the keys paste the clipboard:
// what the phone field cannot take is refused with the same message. Only
// where the window system has a selection (not on the offscreen platform).
TEST(PhoneField, MiddleButtonPasteIsCheckedAsTheKeysPaste) {
    if (!QApplication::clipboard()->supportsSelection())
        GTEST_SKIP() << "no selection on this platform";
    const std::unique_ptr<DLGEDITIT> d = editingPhone("215-555-0100");
    SMARTSLE* phone = d->field(kPhone);
    for (const char* pasted : {"call the office", "610 555 1234 ext. 22"}) {
        SCOPED_TRACE(pasted);
        QApplication::clipboard()->setText(QString::fromLatin1(pasted), QClipboard::Selection);
        qf::rt::MessageScript script;
        QTest::mouseClick(phone, Qt::MiddleButton, {}, QPoint(phone->width() - 3, 5));
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_TRUE(script.shown()[0].text.startsWith(
            QStringLiteral("The phone number cannot take \"%1\"").arg(QLatin1String(pasted))))
            << script.shown()[0].text.toStdString();
        EXPECT_EQ(phone->text(), "215-555-0100");
    }
    // A whole number, taken.
    phone->clear();
    QApplication::clipboard()->setText(QStringLiteral("(610) 555-1234"), QClipboard::Selection);
    qf::rt::MessageScript script;
    QTest::mouseClick(phone, Qt::MiddleButton, {}, QPoint(5, 5));
    EXPECT_TRUE(script.shown().isEmpty());
    EXPECT_EQ(phone->text(), "610-555-1234");
}

// The ZIP field shows what the clerk types, the letters of a postal code
// from abroad too, and Save refuses a code that is not five digits with the
// four of ZIP+4 where given, saying so: nothing is stored, the field has the
// focus with its text selected, and the digits typed next replace it. A
// stored code is saved as it is while the field is untouched.
TEST(ZipField, ShowsWhatIsTypedAndSaveSaysWhatIsWrong) {
    const struct {
        const char* stored;
        const char* typed;
        bool refused;
    } cases[] = {
        {"", "19103", false},  {"", "19103-1234", false}, {"", "1910", false},  // as far as typed
        {"", "G1R 4P3", true}, {"", "K1A0B1", true},      {"", "19103 1234", true},
        {"", "1910A", true},   {"G1R 4P3", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " / " + c.typed);
        DLGEDITIT d(nullptr, false);
        d.CLAST = "Levi";
        d.CADDRESS1 = "9 Elm St";
        d.CCITY = "Camden";
        d.CSTATE = "NJ";
        d.CZIP = QString::fromLatin1(c.stored);
        d.UPDATER();
        d.show();
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        SMARTSLE* zip = d.field(kZip);
        QTest::mouseClick(zip, Qt::LeftButton);
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(c.typed));
        const QString shown = QString::fromLatin1(c.stored) + QString::fromLatin1(c.typed);
        EXPECT_EQ(zip->text(), shown);
        auto* save = d.findChild<QPushButton*>("PUSHBUTTON1");
        {
            qf::rt::MessageScript script;
            save->click();
            QApplication::processEvents();
            if (!c.refused) {
                EXPECT_TRUE(script.shown().isEmpty());
                EXPECT_EQ(d.RESULT, 1);
                EXPECT_EQ(d.CZIP, shown);
                continue;
            }
            ASSERT_EQ(script.shown().size(), 1);
            EXPECT_TRUE(script.shown()[0].text.startsWith(
                QStringLiteral("The ZIP code %1 is no ZIP code.\n").arg(shown)))
                << script.shown()[0].text.toStdString();
        }
        EXPECT_EQ(d.RESULT, 0);
        EXPECT_EQ(d.CZIP, QString::fromLatin1(c.stored));
        EXPECT_EQ(QApplication::focusWidget(), zip);
        QTest::keyClicks(zip, "08102");
        save->click();
        EXPECT_EQ(d.RESULT, 1);
        EXPECT_EQ(d.CZIP, "08102");
    }
}

// The accepted codes are the states, the District and the territories of the
// standard subdivision list, less the minor outlying islands, plus the three
// freely associated states.
TEST(StateCodes, AreTheUnitedStatesSubdivisionsOfTheStandardList) {
    QFile file("/usr/share/iso-codes/json/iso_3166-2.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray all = QJsonDocument::fromJson(file.readAll())["3166-2"].toArray();
    QStringList expected{"FM", "MH", "PW"};
    for (const QJsonValue& v : all) {
        const QString code = v.toObject()["code"].toString();
        if (code.startsWith("US-") && code != "US-UM") expected << code.mid(3);
    }
    QStringList ours = DLGEDITIT::stateCodes();
    EXPECT_EQ(ours.size(), 59);
    ours.sort();
    expected.sort();
    EXPECT_EQ(ours, expected);
    for (const QString& code : ours) EXPECT_TRUE(DLGEDITIT::stateAccepted(code));
}

}  // namespace

// An invisible character the tables cannot store is named in words with
// where it is, since quoted it would show as "" or as the letter before it,
// and selected.
TEST_F(RecordDialog, InvisibleCharacterIsNamedWithWhereItIs) {
    const struct {
        const char16_t* text;
        const char* where;
        int at;
    } cases[] = {
        {u"12 Main\u200b St", "after \"12 Main\", character 8", 7},
        {u"\u200b12 Main St", "at the start, character 1", 0},
        {u"12\u2003Main St", "after \"12\", character 3", 2},
        // Marks that join the letter before them are named apart from it.
        {u"12 Joh\u200d St", "after \"12 Joh\", character 7", 6},
        {u"12 Oak\u200cdale", "after \"12 Oak\", character 7", 6},
        {u"12 Elm\u2060wood", "after \"12 Elm\", character 7", 6},
        {u"12 Pine\ufeff St", "after \"12 Pine\", character 8", 7},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(c.where);
        openNamed();
        if (HasFatalFailure()) return;
        dialog_->field(4)->setText(text);
        qf::rt::MessageScript script;
        save();
        ASSERT_EQ(script.shown().size(), 1);
        const QString code = QString::number(text[c.at].unicode(), 16).toUpper();
        EXPECT_EQ(script.shown()[0].text,
                  QStringLiteral("Address #1 holds an invisible character (U+%1) %2 of the text, "
                                 "which Quillfern cannot store: its files take Western European "
                                 "letters only (Windows-1252).\n\nDelete it, then try again.")
                      .arg(code, QLatin1String(c.where)));
        EXPECT_EQ(dialog_->RESULT, 0);
        EXPECT_EQ(dialog_->field(4)->text(), text);
        EXPECT_EQ(dialog_->field(4)->selectionStart(), c.at);
        EXPECT_EQ(dialog_->field(4)->selectedText(), text.mid(c.at, 1));
    }
}

// A letter the tables cannot store, typed or pasted into any field that
// takes it, is refused at Save: the message names the field as the dialog
// labels it and the letter, the dialog stays open with every field as
// typed, that field has the focus with the letter selected, and nothing is
// handed back to be written. (State takes state codes only, and says so.)
TEST_F(RecordDialog, LetterTheTablesCannotStoreKeepsEverythingTyped) {
    const struct {
        int field;
        const char* shownAs;
        const char16_t* before;   // set ahead of what is typed or pasted
        const char16_t* typed;    // typed or pasted at the end
        const char16_t* refused;  // the letter the message quotes; null: saved
    } cases[] = {
        {1, "Last name", u"Nguy", u"\u1ec5n", u"\u1ec5"},
        {2, "First name", u"Tom", u"\u00e1\u0161", nullptr},  // both in the code page
        {2, "First name", u"Ji", u"\u0159\u00ed", u"\u0159"},
        {3, "Company", u"Dvo", u"\u0159\u00e1k", u"\u0159"},
        {4, "Address #1", u"Hlavn\u00ed ", u"\u011b", u"\u011b"},
        {5, "Address #2", u"Suite ", u"\u2116 4", u"\u2116"},
        {6, "City", u"\u0141", u"\u00f3d\u017a", u"\u0141"},  // the first one
        {8, "Zip", u"19103", u"\u2012", u"\u2012"},
        {10, "Code", u"", u"\u263a", u"\u263a"},
        {11, "e-mail", u"info@", u"\U0001F54A", u"\U0001F54A"},  // beyond 16 bits, whole
        {1, "Last name", u"Dvor", u"\u030c", u"r\u030c"},        // an accent with its letter
        {2, "First name", u"Jose", u"\u0301", nullptr},          // composed, the code page's \u00e9
    };
    for (const bool pasted : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.shownAs << (pasted ? " pasted" : " typed"));
            openNamed();
            if (HasFatalFailure()) return;
            SMARTSLE* edit = dialog_->field(c.field);
            edit->setFocus();
            edit->setText(QString::fromUtf16(c.before));
            const QString typed = QString::fromUtf16(c.typed);
            if (pasted) {
                QApplication::clipboard()->setText(typed);
                QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            } else {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
                QApplication::sendEvent(edit, &key);
            }
            QList<QString> held;
            for (int n = 1; n <= 11; ++n) held << dialog_->field(n)->text();
            ASSERT_EQ(held[c.field - 1].size(), QString::fromUtf16(c.before).size() + typed.size());
            qf::rt::MessageScript script;
            save();
            if (!c.refused) {
                EXPECT_TRUE(script.shown().isEmpty());
                EXPECT_EQ(dialog_->RESULT, 1);
                EXPECT_EQ(dialog_->CFIRST, held[1]);
                continue;
            }
            const QString refused = QString::fromUtf16(c.refused);
            ASSERT_EQ(script.shown().size(), 1);
            EXPECT_EQ(script.shown()[0].caption, "Add an address");
            EXPECT_TRUE(script.shown()[0].text.startsWith(
                QStringLiteral("%1 holds \"%2\" (").arg(QLatin1String(c.shownAs), refused)))
                << script.shown()[0].text.toStdString();
            EXPECT_TRUE(dialog_->isVisible());
            EXPECT_EQ(dialog_->RESULT, 0);
            EXPECT_TRUE(dialog_->CLAST.isEmpty());
            for (int n = 1; n <= 11; ++n) EXPECT_EQ(dialog_->field(n)->text(), held[n - 1]) << n;
            EXPECT_EQ(QApplication::focusWidget(), edit);
            EXPECT_EQ(edit->selectedText(), refused);
        }
    }
}
