// The address record dialog: what its fields accept and where the focus goes.

#include "addresses/dlgeditit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>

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

    std::unique_ptr<DLGEDITIT> dialog_;
};

TEST_F(RecordDialog, StateAndPhoneKeepTheFocusUntilAcceptable) {
    const struct {
        int field;
        const char* typed;
        const char* shown;  // the field's text afterwards
        bool leaves;
    } cases[] = {
        // The last state case leaves the field blank, so the focus may leave it.
        {kState, "pa", "PA", true},
        {kState, "XX", "XX", false},
        {kState, "^A", "^A", false},
        {kState, "p", "P", false},
        {kState, "", "", true},
        {kPhone, "", "", true},
        {kPhone, "215555", "215-555", false},
        {kPhone, "2155550100", "215-555-0100", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " in field " + std::to_string(c.field));
        SMARTSLE* edit = dialog_->field(c.field);
        edit->clear();
        QWidget* focus = typeAndLeave(c.field, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit->text(), c.shown);
        const QString expected = (c.leaves ? dialog_->field(c.field + 1) : edit)->objectName();
        EXPECT_EQ(focus ? focus->objectName() : QString(), expected);
    }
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
    dialog_->field(kState)->setText("XX");
    save();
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

// The phone field takes digits in order into 999-999-9999 wherever the
// caret is put, so no digit ever stands after a blank; Save stores a whole
// number and says what is wrong with a partial one, a stored one included.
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
        {"", "555123<]]]]]]]]]]45", "555-123-45", nullptr},
        {"", "555123<45", "455-551-23", nullptr},
        {"", "2155550100~~~~", "215-555", nullptr},
        {"", "abc", "", ""},
        {"123-4567", "", "123-456-7", nullptr},
        {"123-4567", ">890", "123-456-7890", "123-456-7890"},
        {"   -   -    ", "", "", ""},  // the bare template of older records
        {"2155550100", "", "215-555-0100", "215-555-0100"},
        {"1-2155550100", "", "1-2155550100", nullptr},  // more than ten digits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " / " + c.keys);
        DLGEDITIT d(nullptr, false);
        d.CPHONE = QString::fromLatin1(c.stored);
        d.UPDATER();
        d.show();
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        SMARTSLE* phone = d.field(kPhone);
        phone->setFocus();
        QApplication::processEvents();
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
        qf::rt::MessageScript script;
        d.findChild<QPushButton*>("PUSHBUTTON1")->click();
        QApplication::processEvents();
        if (c.saved) {
            EXPECT_EQ(d.RESULT, 1);
            EXPECT_EQ(d.CPHONE, QString::fromLatin1(c.saved));
            EXPECT_TRUE(script.shown().isEmpty());
            continue;
        }
        EXPECT_EQ(d.RESULT, 0);
        EXPECT_TRUE(d.isVisible());
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Edit address");
        EXPECT_TRUE(script.shown()[0].text.startsWith(
            QStringLiteral("The phone number %1 has ").arg(QString::fromLatin1(c.shown))))
            << script.shown()[0].text.toStdString();
        EXPECT_TRUE(script.shown()[0].text.contains("999-999-9999"));
        EXPECT_EQ(QApplication::focusWidget(), phone);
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
