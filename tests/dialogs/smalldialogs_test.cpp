/*
 * Drives the small dialogs as a clerk would, by clicks, keys and pastes, and then reads back what
 * their fields, result members and captions hold. Buttons are found by object name or label, so
 * those names are part of what is tested. Messages are caught by a MessageScript, which has to
 * exist before the step that may show one, and a modal dialog's answer is likewise arranged before
 * the click that opens it. The quick help tests go further: they load files from a start folder,
 * and follow a help request from the shell to whichever window is active.
 */
#include "dialogs/smalldialogs.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "harness/modal.h"
#include "harness/startfolderfixture.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/messagebox.h"
#include "runtime/richtext/richedit.h"
#include "shell/maintenance.h"
#include "shell/standardshellwindow.h"

namespace {

// Callers click the result at once, so the name must match the object name the dialog gives its
// button. EXPECT is used because gtest's ASSERT macros need a function returning void.
QPushButton* button(QWidget* dialog, const char* name) {
    auto* b = dialog->findChild<QPushButton*>(QLatin1String(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
}

// PUSHBUTTON2 leaves CTEXT as given, outer blanks included, with RESULT 0; PUSHBUTTON1 stores the
// trimmed field with RESULT 1. Line breaks are a bare newline in the field and CR LF in CTEXT:
// typing "  new\n text  " over "x" stores "new\r\n text", the blank after the break kept because
// only the ends are trimmed.
TEST(EditDesc1, ShowsTheTrimmedTextAndAnswersByButton) {
    struct Case {
        QString given;
        QString typed;  // replaces the field's text when set
        const char* press;
        QString shown;
        QString ctext;
        int result;
    } cases[] = {
        {"  word  ", {}, "PUSHBUTTON2", "word", "  word  ", 0},
        {"  word  ", {}, "PUSHBUTTON1", "word", "word", 1},
        {"line one\r\nline two",
         {},
         "PUSHBUTTON1",
         "line one\nline two",
         "line one\r\nline two",
         1},
        {"x", "  new\n text  ", "PUSHBUTTON1", "x", "new\r\n text", 1},
        {"x", "  new  ", "PUSHBUTTON2", "x", "x", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.toStdString() + " " + c.press);
        qf::EDITDESC1 dialog(nullptr, c.given);
        EXPECT_EQ(dialog.windowTitle(), "Edit a rotatable text field");
        EXPECT_EQ(dialog.CTEXT, c.given) << "kept as given until OK";
        EXPECT_EQ(dialog.field()->toPlainText(), c.shown);
        // A null QString, the {} of the table, leaves the field as the dialog filled it; an empty
        // but non-null string would still replace the text.
        if (!c.typed.isNull()) dialog.field()->setPlainText(c.typed);
        button(&dialog, c.press)->click();
        EXPECT_EQ(dialog.CTEXT, c.ctext);
        EXPECT_EQ(dialog.RESULT, c.result);
    }
}

// A letter the design table cannot store is refused at OK, naming it: the
// dialog stays open with the text as typed, the letter selected, and CTEXT
// as given.
TEST(EditDesc1, LetterTheTableCannotStoreKeepsTheDialogOpen) {
    // Typing and pasting reach the field by different routes, and both must let the letter in, so
    // that the refusal comes at OK and not earlier.
    for (const bool pasted : {false, true}) {
        SCOPED_TRACE(pasted ? "pasted" : "typed");
        qf::EDITDESC1 dialog(nullptr, "In memory of");
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        // The new line has to follow the given text, as the check of the whole field below expects
        // "In memory of" first.
        dialog.field()->moveCursor(QTextCursor::End);
        QTest::keyClick(dialog.field(), Qt::Key_Return);
        const QString name = QStringLiteral(u"\u05e9\u05dc\u05d5\u05dd");
        if (pasted) {
            QGuiApplication::clipboard()->setText(name);
            QTest::keyClick(dialog.field(), Qt::Key_V, Qt::ControlModifier);
        } else {
            // Built by hand so that one key press carries all four letters as its text, with no
            // key code of its own.
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, name);
            QCoreApplication::sendEvent(dialog.field(), &key);
        }
        qf::rt::MessageScript script;
        button(&dialog, "PUSHBUTTON1")->click();
        // Fatal on a wrong count, since the lines after it index the first message.
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Edit a rotatable text field");
        EXPECT_TRUE(script.shown()[0].text.startsWith(
            QStringLiteral(u"The text holds \"\u05e9\" (U+05E9)")))
            << script.shown()[0].text.toStdString();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.RESULT, 0);
        EXPECT_EQ(dialog.CTEXT, "In memory of");
        EXPECT_EQ(dialog.field()->toPlainText(), "In memory of\n" + name);
        // Four letters are refused, but just the first is named and selected, which shows the
        // check stops at the first one it meets.
        EXPECT_EQ(dialog.field()->textCursor().selectedText(), QStringLiteral(u"\u05e9"));
    }
}

// Return must reach the field as a line break and not press a default button. The one break typed
// between "ab" and "cd" is stored as CR LF.
TEST(EditDesc1, EnterStartsANewLine) {
    qf::EDITDESC1 dialog(nullptr, "ab");
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.field()->moveCursor(QTextCursor::End);
    QTest::keyClick(dialog.field(), Qt::Key_Return);
    QTest::keyClicks(dialog.field(), "cd");
    EXPECT_TRUE(dialog.isVisible()) << "Return is no OK";
    button(&dialog, "PUSHBUTTON1")->click();
    EXPECT_EQ(dialog.CTEXT, "ab\r\ncd");
}

// The number is read from the front of the field: leading blanks are skipped and what follows is
// dropped, so "1.5 inches" gives 1.5. Text without a number, or none, counts as 0 and is still
// accepted with RESULT 1. In the last row PUSHBUTTON2 leaves NMSET at 0 though 1.25 was typed.
TEST(MarginSet, TakesTheNumberAtTheStartOfTheField) {
    struct Case {
        const char* typed;
        const char* press;
        double nmset;
        int result;
    } cases[] = {
        {"1.25", "PUSHBUTTON1", 1.25, 1},      {"  2", "PUSHBUTTON1", 2.0, 1},
        {"1.5 inches", "PUSHBUTTON1", 1.5, 1}, {".75", "PUSHBUTTON1", 0.75, 1},
        {"-1", "PUSHBUTTON1", -1.0, 1},        {"abc", "PUSHBUTTON1", 0.0, 1},
        {"", "PUSHBUTTON1", 0.0, 1},           {"1.25", "PUSHBUTTON2", 0.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " " + c.press);
        qf::MARGINSET dialog(nullptr);
        EXPECT_EQ(dialog.windowTitle(), "Set left margin guide");
        EXPECT_TRUE(dialog.field()->text().isEmpty());
        dialog.field()->setText(QString::fromLatin1(c.typed));
        button(&dialog, c.press)->click();
        EXPECT_DOUBLE_EQ(dialog.NMSET, c.nmset);
        EXPECT_EQ(dialog.RESULT, c.result);
    }
}

// The limit applies to the rounded value: 99.9996 is below 100 but becomes 100.000 at three
// decimals, seven characters, and is refused, while 99.999 fills the six exactly.
TEST(MarginSet, RefusesAMarginTheDesignCannotKeep) {
    // The design keeps three decimals in six characters: below 100 inches.
    const struct {
        const char* typed;
        bool refused;
    } cases[] = {{"100", true}, {"250.5", true}, {"99.9996", true}, {"99.999", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        qf::MARGINSET dialog(nullptr);
        // Shown first, because a dialog never shown is not visible either, and the check that OK
        // closed it would then prove nothing.
        dialog.show();
        dialog.field()->setText(QString::fromLatin1(c.typed));
        qf::rt::MessageScript script;
        script.answer(qf::rt::MessageAnswer::Ok);
        button(&dialog, "PUSHBUTTON1")->click();
        if (c.refused) {
            ASSERT_EQ(script.shown().size(), 1);
            EXPECT_EQ(script.shown()[0].caption, "Set left margin guide");
            EXPECT_EQ(script.shown()[0].text, "The margin must be less than 100 inches.");
            EXPECT_EQ(dialog.RESULT, 0);
            EXPECT_DOUBLE_EQ(dialog.NMSET, 0.0);
            EXPECT_TRUE(dialog.isVisible());
        } else {
            EXPECT_TRUE(script.shown().isEmpty());
            EXPECT_EQ(dialog.RESULT, 1);
            EXPECT_DOUBLE_EQ(dialog.NMSET, 99.999);
            EXPECT_FALSE(dialog.isVisible());
        }
    }
}

TEST(DlgIHold, HoldsOneFieldWhoseValueIsTheEditsWithoutAServer) {
    QWidget owner;
    qf::DLGIHOLD dialog(&owner, 100);
    EXPECT_EQ(dialog.parentWidget(), &owner);
    EXPECT_EQ(dialog.server(), nullptr);
    // Converts dialog units to pixels for the dialog's own font, so the expected size and position
    // hold whatever font the test machine uses.
    const qf::rt::DialogUnits du(dialog.font());
    EXPECT_EQ(dialog.size(), du.size(265, 45));
    ASSERT_EQ(dialog.findChildren<QLineEdit*>().size(), 1);
    EXPECT_EQ(dialog.field()->objectName(), "SINGLELINEEDIT1");
    EXPECT_EQ(dialog.field()->geometry(), du.rect(13, 14, 239, 13));

    EXPECT_EQ(dialog.SINGLELINEEDIT1().toString(), "");
    // One name serves both ways: with an argument it sets the value, without one it reads it.
    dialog.SINGLELINEEDIT1(QStringLiteral("Hold for pickup"));
    EXPECT_EQ(dialog.field()->text(), "Hold for pickup");
    EXPECT_EQ(dialog.SINGLELINEEDIT1().toString(), "Hold for pickup");
    // Typed text must show in the next read, so the value comes from the edit itself and not from
    // a copy kept when it was set.
    QTest::keyClicks(dialog.field(), " today");
    EXPECT_EQ(dialog.SINGLELINEEDIT1().toString(), "Hold for pickup today");
    // Reached by name as the data dialogs' values are.
    QVariant read;
    // Works only while the method is known to Qt's meta-object system and returns a QVariant, the
    // type named here.
    ASSERT_TRUE(
        QMetaObject::invokeMethod(&dialog, "SINGLELINEEDIT1", Q_RETURN_ARG(QVariant, read)));
    EXPECT_EQ(read.toString(), "Hold for pickup today");
}

TEST(TabMsg, ShowsItsTextAndGoesByItself) {
    QWidget owner;
    owner.resize(200, 100);
    owner.show();
    for (const char* text : {"  Left click to set tab to 0 (no tab)  ", ""}) {
        SCOPED_TRACE(text);
        // The message deletes itself, so it is held by a QPointer, which turns null when the
        // object goes.
        QPointer<qf::TABMSG> OTABMSG = new qf::TABMSG(&owner, QString::fromLatin1(text));
        OTABMSG->show();
        EXPECT_EQ(OTABMSG->field()->text(), QString::fromLatin1(text).trimmed());
        EXPECT_FALSE(OTABMSG->field()->isEnabled());
        EXPECT_TRUE(OTABMSG->timer().isActive());
        EXPECT_TRUE(OTABMSG->timer().isSingleShot());
        EXPECT_EQ(OTABMSG->timer().interval(), qf::TABMSG::kLifeMs);
        // Called directly in place of waiting kLifeMs for the timer, whose settings were checked
        // just above.
        OTABMSG->TIMER();
        // A deleteLater() takes effect when its event is delivered; no event loop runs here, so
        // the delivery is forced.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(OTABMSG.isNull()) << "the owner's reference holds none";
    }
}

// Relative file names in these tests are looked up in the fixture's start folder, where
// writeFile() puts them.
class QuickHelpTest : public qf::test::StartFolderTest {};

TEST_F(QuickHelpTest, LoadsTheRtfFileOrStaysEmpty) {
    writeFile("qhfiles/QHBackup.rtf",
              "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Back up \\b often\\b0 .\\par}");
    struct Case {
        QString name;
        QString text;
    } cases[] = {
        {"qhfiles\\QHBackup.rtf", "Back up often."},  // stored style, any case on disk
        {"QHFILES/qhbackup.RTF", "Back up often."},
        {path("qhfiles/QHBackup.rtf"), "Back up often."},
        {"qhfiles/missing.rtf", ""},
        {"", ""},
        {"qhfiles", ""},  // a folder is no file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Made before the dialog, since the file is loaded, and any complaint shown, during
        // construction.
        qf::rt::MessageScript quiet;
        qf::QUICKHELP help(nullptr, c.name);
        EXPECT_EQ(help.text()->plainText(), c.text);
        EXPECT_TRUE(help.text()->isReadOnly());
        EXPECT_EQ(help.windowTitle(), "Dialog Caption");
        EXPECT_TRUE(quiet.shown().isEmpty()) << "a missing file says nothing";
    }
}

TEST_F(QuickHelpTest, ADamagedFileShowsWhatItCanAndSaysSo) {
    // The closing brace is left out, so the RTF group never ends; the text read up to there must
    // still be shown.
    writeFile("qhfiles/broken.rtf", "{\\rtf1\\ansi Half a help text");
    qf::rt::MessageScript script;
    qf::QUICKHELP help(nullptr, "qhfiles/broken.rtf");
    EXPECT_EQ(help.text()->plainText(), "Half a help text");
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_TRUE(script.shown()[0].text.contains("broken.rtf"));
}

TEST_F(QuickHelpTest, BackupHelpOpensItsFileWithItsCaption) {
    writeFile("qhfiles/QHBackup.rtf", "{\\rtf1\\ansi Restore from the backup folder.\\par}");
    qf::shell::DLGBACKUP ask(nullptr, 1);
    QString caption;
    QString text;
    // The click on Help does not return until the help window closes, so the answer is set up
    // first. It copies caption and text out while the window lives, then closes it to let the
    // click return.
    qf::test::onNextModal([&](QWidget* w) {
        auto* help = qobject_cast<qf::QUICKHELP*>(w);
        ASSERT_NE(help, nullptr);
        caption = help->windowTitle();
        text = help->text()->plainText();
        help->close();
    });
    // Found by label, mnemonic included; were no button to match, caption and text would stay
    // empty and fail the checks below.
    for (QPushButton* b : ask.findChildren<QPushButton*>())
        if (b->text() == "&Help") b->click();
    EXPECT_EQ(caption, "Quick help for backup/restore");
    EXPECT_EQ(text, "Restore from the backup folder.");
}

// A window that answers quick help as the editors and the prayer library do.
class HelpedWindow : public QWidget {
    Q_OBJECT
public:
    QList<QObject*> requests;
    // Invokable, so that the shell can find it by name on a window whose class it does not know.
    Q_INVOKABLE void QUICKHELP(QObject* shell) { requests.append(shell); }
};

// The same request in the form without an argument, which the shell must also manage to call.
class NoArgumentHelp : public QWidget {
    Q_OBJECT
public:
    int requests = 0;
    Q_INVOKABLE void QUICKHELP() { ++requests; }
};

TEST_F(QuickHelpTest, ShellHandsTheRequestToTheActiveWindow) {
    qf::rt::MessageScript quiet;
    qf::shell::STANDARDSHELLWINDOW shell;
    shell.dispatchCommand("OPENQUICKHELP");  // nothing active yet: nothing happens

    // Owned by a pointer that can be reset, because the window is destroyed further down while the
    // shell still refers to it.
    auto helped = std::make_unique<HelpedWindow>();
    helped->show();
    shell.OACTIVE = helped.get();
    shell.dispatchCommand("OPENQUICKHELP");
    ASSERT_EQ(helped->requests.size(), 1);
    EXPECT_EQ(helped->requests[0], &shell);

    NoArgumentHelp bare;
    bare.show();
    shell.OACTIVE = &bare;
    shell.OPENQUICKHELP();
    EXPECT_EQ(bare.requests, 1);

    QWidget plain;  // no quick help of its own
    plain.show();
    shell.OACTIVE = &plain;
    shell.OPENQUICKHELP();

    shell.OACTIVE = helped.get();
    // The count must stay at 1, from the first request: a hidden window is not asked, even though
    // OACTIVE still points to it.
    helped->hide();  // closed but still alive
    shell.OPENQUICKHELP();
    EXPECT_EQ(helped->requests.size(), 1);
    // OACTIVE clears itself when its window is destroyed, so the request after this finds no
    // window rather than a dangling pointer.
    helped.reset();  // gone
    shell.OPENQUICKHELP();
    EXPECT_TRUE(shell.OACTIVE.isNull());
}

}  // namespace

#include "smalldialogs_test.moc"
