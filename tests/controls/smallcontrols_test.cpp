/*
 * Drives the edits, the list search and the browser with key and mouse events, then checks where
 * the focus, the selection or the current row ends up. The focus tests show their form and wait
 * until it is exposed before they send keys, since the children of a hidden window do not get the
 * keyboard focus. A SMARTSLE moves the focus when a key is released, and only if it received the
 * press and kept the focus since, so several tests send press and release separately. The browser
 * is checked through a counter in the widget around its form.
 */
#include "controls/smallcontrols.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

using qf::SMARTSLE;

namespace {

// The address record form: eleven edits with fixed texts between some.
class AddressForm : public QWidget {
    Q_OBJECT
public:
    AddressForm() {
        const char* names[] = {"Last",  "First", "Company", "Address1", "Address2", "City",
                               "State", "Zip",   "Phone",   "Code",     "Email"};
        for (const char* name : names) {
            // Focus order follows creation, so the edits run from Last to Email. The label before
            // each one takes no keyboard focus and has to be passed over.
            new QLabel(name, this);
            auto* edit = new SMARTSLE(this);
            edit->setObjectName(name);
            // With an empty text the later comparison of selected text and whole text would hold
            // even if nothing were selected.
            edit->setText(QString(name) + " text");
            edits[name] = edit;
        }
        // Email is thus not the last child, so stopping and wrapping at the end are tried with
        // another widget behind it.
        new QLabel("after the last", this);
    }
    QMap<QString, SMARTSLE*> edits;
};

// A data window around a browser, with the record editor.
class AddressBook : public QWidget {
    Q_OBJECT
public:
    int opened = 0;
    // Q_INVOKABLE makes the method callable by name through the meta-object; the test itself
    // connects nothing to it.
    Q_INVOKABLE void OPENEDIT() { ++opened; }
};

}  // namespace

TEST(SmallControlsTest, FormEditsMoveTheFocusByArrowAndEnter) {
    AddressForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Arrows stop at both ends of the form, while Enter on the last edit wraps to the first. Left
    // does not leave the edit.
    const struct {
        const char* from;
        Qt::Key key;
        const char* to;
    } cases[] = {
        {"Last", Qt::Key_Down, "First"},   {"City", Qt::Key_Down, "State"},
        {"Email", Qt::Key_Return, "Last"}, {"Email", Qt::Key_Down, "Email"},
        {"Last", Qt::Key_Up, "Last"},      {"State", Qt::Key_Up, "City"},
        {"Zip", Qt::Key_Enter, "Phone"},   {"Zip", Qt::Key_Left, "Zip"},
    };
    for (const auto& c : cases) {
        SMARTSLE* from = form.edits[c.from];
        from->setFocus();
        // Cleared so that a selection found afterwards comes from the key, also in the rows where
        // the focus stays, such as Email with Down.
        from->deselect();
        QTest::keyClick(from, c.key);
        SMARTSLE* to = form.edits[c.to];
        EXPECT_TRUE(to->hasFocus()) << c.from << " -> " << c.to;
        if (c.key != Qt::Key_Left) {
            EXPECT_EQ(to->selectedText(), to->text()) << c.to;
        }
    }
}

TEST(SmallControlsTest, HeldArrowMovesOncePerRelease) {
    AddressForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.edits["Last"]->setFocus();
    for (int i = 0; i < 3; ++i) {  // the repeats of a held key
        // The last argument marks the event as an auto-repeat, which QTest::keyClick does not do.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(form.edits["Last"], &press);
        QApplication::sendEvent(form.edits["Last"], &release);
    }
    EXPECT_TRUE(form.edits["Last"]->hasFocus());
    // This release is not a repeat. It moves one step to First, so the three repeats before it
    // have not added up.
    QTest::keyRelease(form.edits["Last"], Qt::Key_Down);
    EXPECT_TRUE(form.edits["First"]->hasFocus());
}

// A release whose press went elsewhere (the key that closed a message box
// over the form, or a key pressed before a click moved the focus) moves
// nothing; the next key pressed and released in the edit moves as ever.
TEST(SmallControlsTest, ReleaseOfAKeyPressedElsewhereMovesNothing) {
    AddressForm form;
    auto* button = new QPushButton("OK", &form);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Down, Qt::Key_Up}) {
        SCOPED_TRACE(key);
        SMARTSLE* phone = form.edits["Phone"];
        // Zip is an edit of the same class, so a press remembered for all edits together would
        // wrongly let Phone move.
        for (QWidget* pressedIn :
             {static_cast<QWidget*>(button), static_cast<QWidget*>(form.edits["Zip"])}) {
            pressedIn->setFocus();
            QTest::keyPress(pressedIn, key);
            phone->setFocus();
            QTest::keyRelease(phone, key);
            EXPECT_TRUE(phone->hasFocus());
        }
        // Pressed here, then the focus went away and came back.
        QTest::keyPress(phone, key);
        // Losing the focus must cancel the press; otherwise the release below would complete it
        // and leave Phone.
        button->setFocus();
        phone->setFocus();
        QTest::keyRelease(phone, key);
        EXPECT_TRUE(phone->hasFocus());
        QTest::keyClick(phone, key);
        // From Phone, Up goes back to Zip; Return, Enter and Down go on to Code.
        EXPECT_TRUE(form.edits[key == Qt::Key_Up ? "Zip" : "Code"]->hasFocus());
    }

    QWidget plain;
    auto* first = new qf::SLESPECIAL(&plain);
    // A plain QLineEdit takes the press of Return without moving the focus itself.
    auto* second = new QLineEdit(&plain);
    plain.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    second->setFocus();
    QTest::keyPress(second, Qt::Key_Return);
    first->setFocus();
    QTest::keyRelease(first, Qt::Key_Return);
    EXPECT_TRUE(first->hasFocus());
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_TRUE(second->hasFocus());
}

TEST(SmallControlsTest, EnterMovesOnAsTab) {
    QWidget form;
    auto* first = new qf::SLESPECIAL(&form);
    auto* second = new QLineEdit(&form);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_TRUE(second->hasFocus());
}

TEST(SmallControlsTest, ListSearchIsExactAndCaseSensitive) {
    QListWidget list;
    EXPECT_EQ(qf::FINDITEMCS(&list, "ABC"), 0);
    // Blanks at both ends are ignored in the item and in the text sought, so ABC finds the third
    // item before the plain ABC in the fourth.
    list.addItems({"abc", "ABCD", "  ABC  ", "ABC", "other"});
    const struct {
        const char* text;
        int found;
    } cases[] = {{"ABC", 3}, {" ABC ", 3}, {"abc", 1}, {"ABCD", 2}, {"AB", 0}, {"xyz", 0}};
    for (const auto& c : cases) {
        // Starts on "other", which no row looks for, so the current row checked below was set by
        // the search.
        list.setCurrentRow(4);
        EXPECT_EQ(qf::FINDITEMCS(&list, c.text), c.found) << c.text;
        // Results count from 1 and rows from 0. A result of 0 becomes -1, Qt's value for no
        // current row.
        EXPECT_EQ(list.currentRow(), c.found - 1) << c.text;  // a miss leaves none current
        if (!c.found) {
            EXPECT_TRUE(list.selectedItems().isEmpty());
        }
    }
}

TEST(SmallControlsTest, BrowserEditsNothingAndOpensTheRecordEditor) {
    AddressBook book;
    QWidget form(&book);
    auto* browser = new qf::ROBROWSER(&form);
    QStandardItemModel model(2, 2);
    model.setItem(0, 0, new QStandardItem("Smith"));
    browser->setModel(&model);
    browser->resize(300, 200);
    book.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&book));
    // Typed keys go to the current cell, so without one the check below would prove little.
    browser->setCurrentIndex(model.index(0, 0));
    browser->setFocus();
    QTest::keyClicks(browser, "Jones");
    EXPECT_EQ(model.item(0, 0)->text(), "Smith");
    EXPECT_EQ(browser->findChild<QLineEdit*>(), nullptr);  // no cell editor opened

    // visualRect gives viewport coordinates, so the clicks are sent to the viewport and not to the
    // browser.
    const QPoint cell = browser->visualRect(model.index(0, 0)).center();
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(browser->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(book.opened, 1);
    EXPECT_EQ(browser->findChild<QLineEdit*>(), nullptr);

    // A window without a record editor: nothing happens.
    QWidget bare;
    QWidget bareForm(&bare);
    auto* other = new qf::ROBROWSER(&bareForm);
    other->setModel(&model);
    // The signal is emitted directly because this window is not shown. The test passes if the call
    // returns.
    emit other->doubleClicked(model.index(0, 0));
}

#include "smallcontrols_test.moc"
