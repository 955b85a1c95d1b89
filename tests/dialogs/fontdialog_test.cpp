/*
 * Drives the font selection dialog through its widgets and checks the chosen values, the change
 * flags and the sample text against each other. Most tests start from a Preset, which fills the
 * dialog's fields and calls SETVALUES before any click or key; its helpers then act on controls
 * found by object name, and the test reads back the values and flags. Modal steps need their
 * handler armed first, because exec() and the colour button block until the inner window closes.
 * The last test goes through NEWCHOOSEFONT, which opens the dialog itself.
 */
#include "dialogs/fontdialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextStream>

#include "controls/fonthelpers.h"
#include "harness/modal.h"
#include "runtime/richtext/richedit.h"

using qf::NEWGETFONT;

namespace {

// A dialog preset as the editor presets it from 11-point bold Arial.
struct Preset {
    NEWGETFONT dialog{nullptr};
    Preset() {
        dialog.CFACE = QStringLiteral("Arial");
        dialog.NSTYLE = 3;
        dialog.NSIZE = 11;
        dialog.NRED = 10;
        dialog.NGREEN = 20;
        dialog.NBLUE = 30;
        // Carries the fields above into the controls and the sample, so it has to come after them.
        // It raises no change flag.
        dialog.SETVALUES();
    }
    // ASSERT_ macros need a void function, so a missing control is recorded as a failure here and
    // null still goes back to the caller.
    template <typename T>
    T* child(const char* name) {
        T* w = dialog.findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QListWidget* list(const char* name) { return child<QListWidget>(name); }
    QLineEdit* field(const char* name) { return child<QLineEdit>(name); }
    // Types `text` into the emptied field and moves the focus away.
    void type(QLineEdit* field, const QString& text) {
        field->clear();
        QTest::keyClicks(field, text);
        // clear() drops the field's modified mark, and an empty text sends no key that would raise
        // it again; without this the "" case would look like an untouched field.
        field->setModified(true);  // also for an empty text
        leave(field);
    }
    void leave(QLineEdit* field) {
        // The focus-out event goes straight to the field, so the window need not be shown or
        // active for it.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(field, &out);
    }
    // The text must match a row exactly, padding included, and just one row may carry it.
    // visualItemRect() gives viewport coordinates, hence the click on viewport(); a row out of
    // sight has to be scrolled in first. ASSERT_EQ leaves this helper, not the calling test.
    void clickRow(QListWidget* list, const QString& text) {
        const auto found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        const QRect at = list->visualItemRect(found.first());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.center());
    }
    // Selects the whole sample as a side effect and reads the format of that selection. Heights
    // come in twips, twenty to the point, so 11 points read as 220.
    qf::rt::CharFormat sampleFormat() {
        dialog.sample()->setSelection(1, -1);
        return dialog.sample()->selectionCharFormat();
    }
    bool anyFlag() const {
        return dialog.LCFACE || dialog.LCSTYLE || dialog.LCSIZE || dialog.LCULIN || dialog.LCSTKO ||
               dialog.LCCOLOR;
    }
};

TEST(FontDialog, OkAtOnceReturnsThePresetWithNoChangeFlags) {
    Preset p;
    EXPECT_EQ(p.dialog.windowTitle(), "Font Selection");
    EXPECT_EQ(p.field("SINGLELINEEDIT3")->text(), "Bold");
    EXPECT_EQ(p.field("SINGLELINEEDIT2")->text(), "11");
    ASSERT_NE(p.list("LISTBOX2")->currentItem(), nullptr);
    EXPECT_EQ(p.list("LISTBOX2")->currentItem()->text(), "11");
    const qf::rt::CharFormat shown = p.sampleFormat();
    EXPECT_EQ(shown.heightTwips, 220);
    EXPECT_TRUE(shown.bold);
    EXPECT_FALSE(shown.italic);
    EXPECT_EQ(shown.color, QColor(10, 20, 30));
    EXPECT_EQ(p.dialog.sample()->plainText(), "AaBbCcDd...");

    // Passing through the fields without typing takes nothing.
    p.leave(p.field("SINGLELINEEDIT1"));
    p.leave(p.field("SINGLELINEEDIT2"));
    qf::test::clickInNextModal("OK");
    p.dialog.exec();
    EXPECT_EQ(p.dialog.RESULT, 1);
    EXPECT_FALSE(p.anyFlag());
    EXPECT_EQ(p.dialog.NSIZE, 11);
    EXPECT_EQ(p.dialog.NSTYLE, 3);
    EXPECT_EQ(p.dialog.CFACE, "Arial");
}

// A row pairs an action with a pointer to the flag it should raise, and the inner loop checks that
// the other five stayed false. A flag records that a control was used, not that its value changed:
// clicking the already current "Bold" still sets LCSTYLE.
TEST(FontDialog, EachControlSetsOnlyItsOwnFlag) {
    struct Case {
        const char* what;
        std::function<void(Preset&)> act;
        bool NEWGETFONT::*flag;
    } cases[] = {
        {"style item already current", [](Preset& p) { p.clickRow(p.list("LISTBOX3"), "Bold"); },
         &NEWGETFONT::LCSTYLE},
        {"size item", [](Preset& p) { p.clickRow(p.list("LISTBOX2"), "24"); }, &NEWGETFONT::LCSIZE},
        {"underline on and off",
         [](Preset& p) {
             p.child<QCheckBox>("CHECKBOX1")->click();
             p.child<QCheckBox>("CHECKBOX1")->click();
         },
         &NEWGETFONT::LCULIN},
        {"strikeout", [](Preset& p) { p.child<QCheckBox>("CHECKBOX2")->click(); },
         &NEWGETFONT::LCSTKO},
        {"face typed and left",
         [](Preset& p) { p.type(p.field("SINGLELINEEDIT1"), "Courier New"); }, &NEWGETFONT::LCFACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new dialog for each row, since a flag raised by one action would otherwise still be
        // set in the next.
        Preset p;
        c.act(p);
        EXPECT_TRUE(p.dialog.*c.flag);
        for (bool NEWGETFONT::*other :
             {&NEWGETFONT::LCFACE, &NEWGETFONT::LCSTYLE, &NEWGETFONT::LCSIZE, &NEWGETFONT::LCULIN,
              &NEWGETFONT::LCSTKO, &NEWGETFONT::LCCOLOR})
            if (other != c.flag) {
                EXPECT_FALSE(p.dialog.*other);
            }
    }
    // The same two clicks raise LCULIN in the table above, yet the value LULIN and the sample end
    // where they began.
    Preset underline;
    underline.child<QCheckBox>("CHECKBOX1")->click();
    underline.child<QCheckBox>("CHECKBOX1")->click();
    EXPECT_FALSE(underline.dialog.LULIN) << "checked and unchecked again";
    EXPECT_FALSE(underline.sampleFormat().underline);

    Preset style;
    style.clickRow(style.list("LISTBOX3"), "Italic");
    // The preset 3 is bold and 2 is italic alone, so the choice replaces the bold; both together
    // are 4, as in the last test.
    EXPECT_EQ(style.dialog.NSTYLE, 2);
    EXPECT_TRUE(style.sampleFormat().italic);
    EXPECT_FALSE(style.sampleFormat().bold);
}

TEST(FontDialog, TypingSearchesTheListAndLeavingTakesTheSize) {
    Preset p;
    QLineEdit* size = p.field("SINGLELINEEDIT2");
    QListWidget* sizes = p.list("LISTBOX2");
    size->clear();
    // "1" moves the list to "10" and a second "1" moves it on to "11": the search uses the whole
    // text typed so far.
    QTest::keyClicks(size, "1");
    EXPECT_EQ(sizes->currentItem()->text(), "10");
    QTest::keyClicks(size, "1");
    EXPECT_EQ(sizes->currentItem()->text(), "11");
    EXPECT_FALSE(p.dialog.LCSIZE) << "moving the list by typing is no choice";
    EXPECT_EQ(p.sampleFormat().heightTwips, 220);

    // Leaving the field is what takes the size. 19 points give 19 * 20 = 380 twips, though no row
    // can be selected for them.
    p.type(size, "19");
    EXPECT_EQ(p.dialog.NSIZE, 19);
    EXPECT_TRUE(p.dialog.LCSIZE);
    EXPECT_EQ(size->text(), "19");
    EXPECT_EQ(sizes->currentItem(), nullptr) << "19 is not in the list";
    EXPECT_EQ(p.sampleFormat().heightTwips, 380);

    p.type(size, "10.5");
    EXPECT_EQ(p.dialog.NSIZE, 10) << "a fraction is cut";
}

TEST(FontDialog, InvalidSizesAndAnEmptyFaceAreIgnored) {
    // Empty, non-numeric, zero, negative and too large texts are all refused, and the preset 11
    // stays in force.
    for (const char* typed : {"", "abc", "0", "-5", "1639", "99999"}) {
        SCOPED_TRACE(typed);
        Preset p;
        QLineEdit* size = p.field("SINGLELINEEDIT2");
        p.type(size, QString::fromLatin1(typed));
        EXPECT_EQ(p.dialog.NSIZE, 11);
        EXPECT_FALSE(p.dialog.LCSIZE);
        EXPECT_EQ(size->text(), "11") << "the field shows the size in force again";
        EXPECT_EQ(p.sampleFormat().heightTwips, 220);
    }
    Preset p;
    // Blanks alone count as no name.
    p.type(p.field("SINGLELINEEDIT1"), "   ");
    EXPECT_EQ(p.dialog.CFACE, "Arial");
    EXPECT_FALSE(p.dialog.LCFACE);
}

TEST(FontDialog, LongFaceIsCutAndFoundAgainByPrefix) {
    Preset p;
    // 42 characters long: the first 31 end in "Nam" and the first 32 in "Name", the two cut
    // lengths looked up in the table below.
    const QString typed = QStringLiteral("An Uncommonly Long Typeface Name For Tests");
    p.type(p.field("SINGLELINEEDIT1"), typed);
    EXPECT_EQ(p.dialog.CFACE, typed.left(qf::kFaceNameLength));
    EXPECT_TRUE(p.dialog.LCFACE);

    // The lookup the dialog, the sample window and the rotated-text fonts share.
    const QStringList families = {"Arial", "Arial Narrow", typed, "Zapf"};
    // `face` is the name asked for and `family` what fontFamilyFor must return. A name without a
    // match comes back unchanged, so the nine characters of "Arial Nar" are not completed to
    // "Arial Narrow", while a 31-character beginning is completed to the full name.
    struct Case {
        QString face;
        QString family;
    } cases[] = {
        {"arial", "Arial"},                      // exact, any case
        {"Arial Narrow", "Arial Narrow"},        // exact wins over prefix
        {"Arial Nar", "Arial Nar"},              // short: not a cut name
        {typed.left(31), typed},                 // cut to a character format
        {typed.left(32), typed},                 // cut to a font descriptor
        {typed.left(31).toUpper(), typed},       // any case
        {"  " + typed.left(31) + "  ", typed},   // blanks round it
        {QString(31, u'Q'), QString(31, u'Q')},  // nothing begins with it
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qf::fontFamilyFor(c.face, families), c.family) << c.face.toStdString();
}

TEST(FontDialog, FaceListChoiceAndColour) {
    Preset p;
    QListWidget* faces = p.list("LISTBOX1");
    ASSERT_GT(faces->count(), 0);
    EXPECT_EQ(faces->count(), qf::GAFONTS.size());
    // A face the list lacks ("Arial" is only an alias here) selects nothing.
    EXPECT_EQ(faces->currentItem(), nullptr);
    // The lookup ignores case. The row pads the 11 letters of the name with 29 blanks to 40, while
    // the edit field shows it without them.
    p.dialog.CFACE = "dejavu sans";
    p.dialog.SETVALUES();
    ASSERT_NE(faces->currentItem(), nullptr);
    EXPECT_EQ(faces->currentItem()->text(), QString("DejaVu Sans").leftJustified(40));
    EXPECT_EQ(p.field("SINGLELINEEDIT1")->text(), "DejaVu Sans");
    // Keeps the padding, because clickRow compares the whole row text; the dialog's own values are
    // compared with the trimmed name.
    const QString other = faces->item(0)->text();
    faces->scrollToItem(faces->item(0));
    p.clickRow(faces, other);
    EXPECT_EQ(p.dialog.CFACE, other.trimmed().left(qf::kFaceNameLength));
    EXPECT_EQ(p.field("SINGLELINEEDIT1")->text(), other.trimmed());
    EXPECT_TRUE(p.dialog.LCFACE);

    // Cancelled colour: nothing changes.
    qf::test::onNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    p.child<QPushButton>("PUSHBUTTON1")->click();
    EXPECT_FALSE(p.dialog.LCCOLOR);
    EXPECT_EQ(QColor(p.dialog.NRED, p.dialog.NGREEN, p.dialog.NBLUE), QColor(10, 20, 30));

    // The first handler served the cancelled window, so this second colour dialog needs its own.
    qf::test::onNextModal([](QWidget* w) {
        auto* colors = qobject_cast<QColorDialog*>(w);
        ASSERT_NE(colors, nullptr);
        EXPECT_EQ(colors->currentColor(), QColor(10, 20, 30)) << "preset";
        colors->setCurrentColor(QColor(200, 100, 50));
        colors->accept();
    });
    p.child<QPushButton>("PUSHBUTTON1")->click();
    EXPECT_TRUE(p.dialog.LCCOLOR);
    EXPECT_EQ(QColor(p.dialog.NRED, p.dialog.NGREEN, p.dialog.NBLUE), QColor(200, 100, 50));
    EXPECT_EQ(p.sampleFormat().color, QColor(200, 100, 50));

    qf::test::clickInNextModal("Cancel");
    p.dialog.exec();
    EXPECT_EQ(p.dialog.RESULT, 0);
}

TEST(FontDialog, EnterInTheSizeFieldTakesItBeforeClosing) {
    Preset p;
    p.dialog.show();
    // setFocus() gives real keyboard focus only in an active window, unlike the helpers that send
    // the focus-out event by hand.
    p.dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p.dialog));
    QLineEdit* size = p.field("SINGLELINEEDIT2");
    size->setFocus();
    // The first key replaces the selected "11", so the field holds just "26".
    size->selectAll();
    QTest::keyClicks(size, "26");
    // The test sends no focus-out here, so Return itself has to bring about both the taking of 26
    // and the closing with RESULT 1.
    QTest::keyClick(size, Qt::Key_Return);
    EXPECT_EQ(p.dialog.RESULT, 1);
    EXPECT_EQ(p.dialog.NSIZE, 26);
    EXPECT_TRUE(p.dialog.LCSIZE);
}

}  // namespace

TEST(FontDialog, OlderFontCommandWritesItsValuesAndTakesNothing) {
    QString written;
    QTextStream out(&written);
    // The negative height counts pixels: 16 * 72 / 96 = 12 points, the NSIZE expected below.
    const qf::FontChoiceValues values{-16, "Times New Roman", true, 700, false, true, 10, 20, 30};
    int style = 0, size = 0;
    bool struck = false;
    QString face;
    // Copies what the dialog shows into locals while it is up, for the checks after the call.
    qf::test::onNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<qf::NEWGETFONT*>(w);
        ASSERT_NE(dialog, nullptr);
        face = dialog->CFACE;
        style = dialog->NSTYLE;
        size = dialog->NSIZE;
        struck = dialog->findChild<QCheckBox*>("CHECKBOX2")->isChecked();
        dialog->findChild<QPushButton*>("PUSHBUTTON2")->click();  // OK
    });
    // The result is false even though OK was clicked. The text holds the values passed in, one to
    // a line in the order of the initializer, with booleans as 1 or 0.
    EXPECT_FALSE(qf::NEWCHOOSEFONT(values, nullptr, out));
    EXPECT_EQ(written, "-16\nTimes New Roman\n1\n700\n0\n1\n10\n20\n30\n");
    EXPECT_EQ(face, "Times New Roman");
    EXPECT_EQ(style, 4);  // bold italic
    EXPECT_EQ(size, 12);  // 16 pixels at 96 per inch
    EXPECT_TRUE(struck);
}
