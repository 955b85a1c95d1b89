// The one-line fields of the program's dialogs: Alt letters that nothing
// carries type nothing in them, AltGr types, and a limit counts letters as
// the tables store them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include "addresses/dlgeditit.h"
#include "addresses/mergelimitdlg.h"
#include "controls/datepicker.h"
#include "controls/smallcontrols.h"
#include "dialogs/designdialogs.h"
#include "editor/shippedfolder.h"
#include "harness/startfolderfixture.h"
#include "runtime/gui/messagebox.h"

namespace qf {
namespace {

// A dialog of the program and one of its one-line fields.
struct Field {
    std::unique_ptr<QWidget> window;
    QLineEdit* edit;
};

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
};

class OneLineFieldsTest : public test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        ASSERT_TRUE(test::copyShippedData(dir_.path()));
    }
    // The field of `c`, shown in its active window with the focus.
    static Field shown(const FieldCase& c) {
        Field f = c.open();
        f.window->show();
        f.window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
        f.edit->setFocus();
        f.edit->clear();
        return f;
    }
};

// Alt with a letter or digit that no button of the dialog carries types
// nothing; AltGr (Control and Alt, or a key without Alt) types its letter.
TEST_F(OneLineFieldsTest, AltLettersTypeNothingAndAltGrTypes) {
    for (const FieldCase& c : kFields) {
        SCOPED_TRACE(c.what);
        const Field f = shown(c);
        QTest::keyClicks(f.edit, "Walk");
        for (const Qt::Key key : {Qt::Key_X, Qt::Key_Z, Qt::Key_1, Qt::Key_Q})
            QTest::keyClick(f.edit, key, Qt::AltModifier);
        QTest::keyClicks(f.edit, "Seven");
        EXPECT_EQ(f.edit->text(), "WalkSeven");
        EXPECT_TRUE(f.window->isVisible());
        QTest::sendKeyEvent(QTest::Click, f.edit, Qt::Key_E, QStringLiteral(u"\u20ac"),
                            Qt::ControlModifier | Qt::AltModifier);
        QTest::sendKeyEvent(QTest::Click, f.edit, Qt::Key_Q, QStringLiteral("@"),
                            Qt::GroupSwitchModifier);
        EXPECT_EQ(f.edit->text(), QStringLiteral(u"WalkSeven\u20ac@"));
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
        const auto row =
            std::find_if(std::begin(kFields), std::end(kFields),
                         [&](const FieldCase& f) { return c.what == QString(f.what); });
        ASSERT_NE(row, std::end(kFields));
        const QString text = decomposed(c.text);
        ASSERT_GT(text.size(), c.text.size());
        for (const bool pasted : {true, false}) {
            SCOPED_TRACE(pasted ? "pasted" : "typed");
            const Field f = shown(*row);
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
