/*
 * Drives the shell's table browser against a real people.dbf: a table is opened through the
 * shell's commands, the controls of its form are edited directly, and the result is checked on
 * screen and by reading the file through a second Table. Moving the form with skip or goTop, or
 * closing its window, first tries to save the edits, so those calls double as the save step. A
 * MessageScript collects the message boxes and must exist before the action that raises one; a
 * modal dialog likewise needs its handler registered before the command that opens it. Closed
 * windows are deleted later, so tests that count windows after a close deliver the pending
 * deletions by hand.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QTest>

#include "harness/filebytes.h"
#include "harness/modal.h"
#include "harness/noprinter.h"
#include "runtime/gui/messagebox.h"
#include "runtime/table/table.h"
#include "shell/dataform.h"
#include "shell/shellfixture.h"
#include "shell/standardshellmenu.h"
#include "shell/stddatawindow.h"

using namespace qf::shell;
using qf::rt::Table;

namespace {

// Three records are written, the second marked deleted. With deleted records hidden the form goes
// from record 1 (Agnes Whitfield) straight to record 3 (Bartholomew Ng), which is why tests name
// record 3 when they mean the second one shown.
class Browser : public qf::test::ShellTest {
protected:
    // The table is complete and closed before the shell is made. A failed ASSERT here only leaves
    // SetUp, but the test framework then does not run the test body.
    void SetUp() override {
        ShellTest::SetUp();
        // A static switch, not a setting of one table. The skip from record 1 to record 3 depends
        // on it.
        Table::setDeletedHidden(true);
        QString error;
        // The order of the fields fixes the control numbers used throughout: NAME is control 1,
        // AMOUNT 2, PAID 3, DIED 4 and NOTES 5. The two decimals of AMOUNT make 12.5 show as
        // "12.50" and 0 as "0.00".
        ASSERT_TRUE(Table::create(path("people.dbf"),
                                  {{"NAME", 'C', 20, 0},
                                   {"AMOUNT", 'N', 8, 2},
                                   {"PAID", 'L', 1, 0},
                                   {"DIED", 'D', 8, 0},
                                   {"NOTES", 'M', 10, 0}},
                                  &error))
            << error.toStdString();
        Table t;
        ASSERT_TRUE(t.open(path("people.dbf"), {}));
        const struct {
            const char* name;
            double amount;
            bool paid;
            QDate died;
            const char* notes;
            bool deleted;
        } rows[] = {
            {"Agnes Whitfield", 12.5, true, QDate(2024, 3, 15), "Rose border", false},
            {"Gone Record", 1, false, QDate(), "", true},
            {"Bartholomew Ng", 0, false, QDate(1999, 12, 31), "", false},
        };
        for (const auto& r : rows) {
            ASSERT_TRUE(t.append());
            t.fieldPut("NAME", QString::fromLatin1(r.name));
            t.fieldPut("AMOUNT", r.amount);
            t.fieldPut("PAID", r.paid);
            t.fieldPut("DIED", r.died);
            t.fieldPut("NOTES", QString::fromLatin1(r.notes));
            // The mark is set before the commit, so the values and the mark are committed
            // together; the lock is released only after that.
            if (r.deleted) t.deleteRecord();
            ASSERT_TRUE(t.commit()) << t.lastError().toStdString();
            t.unlock();
        }
        t.close();
        makeShell();
    }

    // The newest window is the last on the list. The result is null when the list is empty or its
    // last entry is another kind of window, so callers that rely on it assert first.
    STDDATAWINDOW* lastWindow() {
        return shell_->ACHILDWINDOWS.isEmpty()
                   ? nullptr
                   : qobject_cast<STDDATAWINDOW*>(shell_->ACHILDWINDOWS.last().data());
    }
    // Tries the line edit, then the memo's plain text edit, and takes what is left for a check box
    // without testing the cast: pos must hold one of these three kinds. Check boxes read as "T" or
    // "F", so a whole record can be compared as strings.
    QString text(STDDATAWINDOW* w, int pos) {
        QWidget* c = w->form()->control(pos);
        if (auto* l = qobject_cast<QLineEdit*>(c)) return l->text();
        if (auto* e = qobject_cast<QPlainTextEdit*>(c)) return e->toPlainText();
        return qobject_cast<QCheckBox*>(c)->isChecked() ? "T" : "F";
    }
    // Positions count from 1, one for each field of people.dbf.
    QStringList shown(STDDATAWINDOW* w) {
        QStringList out;
        for (int pos = 1; pos <= 5; ++pos) out << text(w, pos);
        return out;
    }
    // Opens the table anew, so the value comes from the file and not from the form's own Table or
    // controls. EXPECT is used because ASSERT cannot leave a function that returns a value.
    // Character fields may carry padding, so callers trim them.
    QVariant stored(quint32 recno, const char* field) {
        Table t;
        EXPECT_TRUE(t.open(path("people.dbf"), {}));
        t.goTo(recno);
        return t.fieldGet(QString::fromLatin1(field));
    }
};

}  // namespace

TEST_F(Browser, OpensATableInFormViewAndMovesThroughItsRecords) {
    // The case differs from the file on disk: the table must be found all the same, while the
    // title keeps the name as it was given.
    shell_->DOOPENFILE(QStringLiteral("people.DbF"));
    STDDATAWINDOW* w = lastWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->form(), nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Browse Database: people.DbF"));
    EXPECT_EQ(w->mdiArea(), shell_->CANVASAREA());
    EXPECT_EQ(shown(w),
              (QStringList{"Agnes Whitfield", "12.50", "T", "03/15/2024", "Rose border"}));
    ASSERT_TRUE(w->form()->skip(1));  // the deleted record is skipped
    EXPECT_EQ(shown(w), (QStringList{"Bartholomew Ng", "0.00", "F", "12/31/1999", ""}));
    // Moving past the last record still succeeds. The form then stands on no record with its
    // controls disabled, and goTop brings it back.
    ASSERT_TRUE(w->form()->skip(1));
    EXPECT_FALSE(w->form()->control(1)->isEnabled());  // past the end
    ASSERT_TRUE(w->form()->goTop());
    EXPECT_EQ(text(w, 1), QStringLiteral("Agnes Whitfield"));

    // Every call opens another window; closing one takes it off the list.
    shell_->DOOPENFILE(path("people.dbf"), true);
    EXPECT_EQ(shell_->ACHILDWINDOWS.size(), 2);
    EXPECT_TRUE(w->close());
    // No event loop runs between the statements of a test, so the deletion that close() left
    // pending has to be delivered here before the list is counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shell_->ACHILDWINDOWS.size(), 1);
}

TEST_F(Browser, RefusesNamesThatAreNotDbfFiles) {
    writeFile("notes.txt", "text");
    qf::rt::MessageScript script;
    // Near misses of the extension: no dot, one letter short, .dbf in the middle, and an empty
    // name. notes.txt exists and a.db does not, yet both get the same message, so it is the name
    // that is judged. The empty name leaves two spaces in a row in its message.
    const QStringList names{"notes.txt", "dbf", "a.db", "people.dbf.bak", ""};
    for (const QString& n : names) shell_->DOOPENFILE(n);
    EXPECT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
    // Must be an ASSERT, as the loop below indexes shown() by the position of the name.
    ASSERT_EQ(script.shown().size(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        EXPECT_EQ(script.shown()[i].caption, QStringLiteral("File Open Error"));
        EXPECT_EQ(script.shown()[i].text, "Cannot open " + names[i] + " - Not a DBF file");
        EXPECT_EQ(script.shown()[i].buttons, qf::rt::MessageButtons::Ok);
        EXPECT_EQ(script.shown()[i].icon, qf::rt::MessageIcon::None);
    }
}

TEST_F(Browser, ATableThatCannotBeOpenedShowsWhy) {
    writeFile("broken.dbf", "this is not a table at all");
    qf::rt::MessageScript script;
    shell_->DOOPENFILE(QStringLiteral("broken.dbf"));
    STDDATAWINDOW* w = lastWindow();
    ASSERT_NE(w, nullptr);
    // The extension is right but the content is not, so a window opens with no form. Code that
    // takes form() from a window has to allow for null.
    EXPECT_EQ(w->form(), nullptr);
    const QLabel* why = w->widget()->findChild<QLabel*>();
    ASSERT_NE(why, nullptr);
    EXPECT_TRUE(why->text().contains("broken.dbf")) << why->text().toStdString();
    // The reason stands in the window itself; no box is raised until something is printed.
    EXPECT_TRUE(script.shown().isEmpty());

    // Its print would hold only why: nothing is printed, and it says so.
    shell_->PRINTER()->setOutputFormat(QPrinter::PdfFormat);
    shell_->PRINTER()->setOutputFileName(path("browse.pdf"));
    w->FILEPRINT();
    EXPECT_FALSE(QFile::exists(path("browse.pdf")));
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].caption, "Browse Database");
    EXPECT_TRUE(script.shown()[0].text.startsWith(
        "Nothing was printed: the table cannot be opened.\nThe table file "))
        << script.shown()[0].text.toStdString();
    EXPECT_TRUE(script.shown()[0].text.contains("broken.dbf"))
        << script.shown()[0].text.toStdString();
}

TEST_F(Browser, DroppedFilesOpenInOrderAndMissingOnesAreSkipped) {
    writeFile("list.txt", "x");
    qf::rt::MessageScript script;
    // One bad file does not stop the rest: the first table opens, the missing one is passed over
    // without a box, list.txt raises one, and the last entry opens the same table a second time.
    // That gives two windows and one box.
    shell_->DROP({path("people.dbf"), path("missing.dbf"), path("list.txt"), path("people.dbf")});
    EXPECT_EQ(shell_->ACHILDWINDOWS.size(), 2);
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].text, "Cannot open " + path("list.txt") + " - Not a DBF file");
}

TEST_F(Browser, EditsAreWrittenWholeUnderTheRecordLockOrKept) {
    shell_->DOOPENFILE(QStringLiteral("people.dbf"));
    STDDATAWINDOW* w = lastWindow();
    auto* name = qobject_cast<QLineEdit*>(w->form()->control(1));
    auto* amount = qobject_cast<QLineEdit*>(w->form()->control(2));
    qf::rt::MessageScript script;

    // A bad value: nothing is written and the form stays with the edits.
    name->setText("Agnes W. Whitfield");
    // setText does not send textEdited, which Qt keeps for changes made by the user, so the signal
    // is sent by hand to stand for typing.
    emit name->textEdited(name->text());
    amount->setText("12,x");
    EXPECT_FALSE(w->form()->skip(1));
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_TRUE(script.shown()[0].text.startsWith("Field AMOUNT"))
        << script.shown()[0].text.toStdString();
    // The new name was valid, but the bad amount beside it holds back the whole record.
    EXPECT_EQ(stored(1, "NAME").toString().trimmed(), QStringLiteral("Agnes Whitfield"));
    EXPECT_EQ(name->text(), QStringLiteral("Agnes W. Whitfield"));

    // Another workstation holds the record: nothing written, edits kept.
    amount->setText("99.5");
    Table other;
    ASSERT_TRUE(other.open(path("people.dbf"), {}));
    // A newly opened table stands on its first record, so this locks the very record the form
    // shows.
    ASSERT_TRUE(other.rlock());
    EXPECT_FALSE(w->form()->skip(1));
    ASSERT_EQ(script.shown().size(), 2);
    EXPECT_TRUE(script.shown()[1].text.contains("in use at another workstation"));
    EXPECT_EQ(stored(1, "AMOUNT").toDouble(), 12.5);

    // Once it is free the record is written whole and the form moves on.
    other.unlock();
    // The same call as before with no further edit: the kept changes are what gets saved.
    ASSERT_TRUE(w->form()->skip(1));
    EXPECT_EQ(stored(1, "NAME").toString().trimmed(), QStringLiteral("Agnes W. Whitfield"));
    EXPECT_EQ(stored(1, "AMOUNT").toDouble(), 99.5);
    EXPECT_EQ(text(w, 1), QStringLiteral("Bartholomew Ng"));
    // A save that succeeds raises no box, so the count stays at the two refusals.
    EXPECT_EQ(script.shown().size(), 2);
}

// Another workstation changes or deletes the record the form shows: the
// form's changes are not written over it. Changed: one box, the changes
// kept on screen, and a second save writes them knowingly. Deleted: one box,
// and the deleted record keeps its bytes.
TEST_F(Browser, EditsAreNotWrittenOverARecordChangedElsewhereUnseen) {
    shell_->DOOPENFILE(QStringLiteral("people.dbf"));
    STDDATAWINDOW* w = lastWindow();
    ASSERT_NE(w, nullptr);
    auto* name = qobject_cast<QLineEdit*>(w->form()->control(1));
    // Real key presses, so Qt sends textEdited itself. Selecting everything first makes the first
    // key replace the old name.
    const auto typeName = [name](const char* text) {
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, text);
    };
    // A second Table in the same process plays the other workstation. It unlocks before returning,
    // so a refusal that follows comes from the changed record and not from a lock. An ASSERT that
    // fails in here leaves only the lambda, and the test goes on.
    const auto elsewhere = [this](quint32 recno, bool deleted) {
        Table other;
        ASSERT_TRUE(other.open(path("people.dbf"), {}));
        ASSERT_TRUE(other.goTo(recno) && other.rlock());
        if (deleted)
            ASSERT_TRUE(other.deleteRecord());
        else
            ASSERT_TRUE(other.fieldPut("AMOUNT", 77.25));
        ASSERT_TRUE(other.commit());
        other.unlock();
    };
    qf::rt::MessageScript script;

    typeName("Agnes W. Whitfield");
    elsewhere(1, false);
    // Taken after the other change and before the form's save, so an equal file afterwards proves
    // that the refused save wrote not a single byte.
    QByteArray before = qf::test::readAll(path("people.dbf"));
    EXPECT_FALSE(w->form()->skip(1));
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].text.toStdString(),
              "Record 1 was changed at another workstation since it was shown, and nothing was "
              "saved. Your changes are still on screen: save again to write them over the other "
              "change.");
    EXPECT_EQ(qf::test::readAll(path("people.dbf")), before);
    EXPECT_EQ(name->text(), QStringLiteral("Agnes W. Whitfield"));
    // Saved again, knowingly: the form moves on to the next record shown.
    ASSERT_TRUE(w->form()->skip(1));
    EXPECT_EQ(stored(1, "NAME").toString().trimmed(), QStringLiteral("Agnes W. Whitfield"));
    // The record as the screen shows it, over the other change.
    EXPECT_EQ(stored(1, "AMOUNT").toDouble(), 12.5);
    ASSERT_EQ(text(w, 1), QStringLiteral("Bartholomew Ng"));

    typeName("Bart Ng");
    // The form stands on record 3 here, since record 2 is hidden.
    elsewhere(3, true);
    before = qf::test::readAll(path("people.dbf"));
    // goTop saves before it moves, just as skip does, so it is refused in the same way.
    EXPECT_FALSE(w->form()->goTop());
    ASSERT_EQ(script.shown().size(), 2);
    EXPECT_EQ(script.shown()[1].text.toStdString(),
              "Record 3 was deleted at another workstation since it was shown, and nothing was "
              "saved.");
    EXPECT_EQ(qf::test::readAll(path("people.dbf")), before);
    // Unlike after a change elsewhere, the edits no longer count as pending, so there is no second
    // save that could write over the deleted record.
    EXPECT_FALSE(w->form()->isModified());
}

// A letter the table cannot store, in a character or a memo field, is
// refused naming the field and the letter: nothing of the record is written
// and the form keeps every edit, the letter selected.
TEST_F(Browser, LetterTheTableCannotStoreWritesNothingOfTheRecord) {
    // NAME is edited in a line edit and NOTES in a plain text edit, so both kinds of control go
    // through the refusal.
    const struct {
        int control;
        const char* name;
    } cases[] = {{1, "NAME"}, {5, "NOTES"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell_->DOOPENFILE(QStringLiteral("people.dbf"));
        STDDATAWINDOW* w = lastWindow();
        auto* amount = qobject_cast<QLineEdit*>(w->form()->control(2));
        // A good edit in another field: it must stay on screen as "77" while the file keeps 12.5.
        amount->setText("77");
        emit amount->textEdited(amount->text());
        // Two accented letters, of which only the first, U+0159, is refused; the message has to
        // name that one and not U+00E1.
        const QString typed = QStringLiteral(u"Agnes Dvo\u0159\u00e1k");
        QWidget* field = w->form()->control(c.control);
        if (auto* line = qobject_cast<QLineEdit*>(field)) {
            line->setText(typed);
            emit line->textEdited(typed);
        } else {
            // No signal is sent by hand here: setPlainText sends textChanged itself, and this
            // class has no textEdited.
            qobject_cast<QPlainTextEdit*>(field)->setPlainText(typed);
        }
        qf::rt::MessageScript script;
        EXPECT_FALSE(w->form()->skip(1));
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_TRUE(script.shown()[0].text.startsWith(
            QStringLiteral(u"%1 holds \"\u0159\" (U+0159)").arg(QLatin1String(c.name))))
            << script.shown()[0].text.toStdString();
        EXPECT_EQ(stored(1, "AMOUNT").toDouble(), 12.5);
        EXPECT_EQ(stored(1, "NAME").toString().trimmed(), QStringLiteral("Agnes Whitfield"));
        EXPECT_EQ(amount->text(), "77");
        if (auto* line = qobject_cast<QLineEdit*>(field)) {
            EXPECT_EQ(line->text(), typed);
            EXPECT_EQ(line->selectedText(), QStringLiteral(u"\u0159"));
        } else {
            EXPECT_EQ(qobject_cast<QPlainTextEdit*>(field)->toPlainText(), typed);
        }
        // Closing tries the save again and meets the same refusal: Ok answers that box, Yes lets
        // the window close without saving. The file is thus unchanged for the next pass.
        script.answer(qf::rt::MessageAnswer::Ok).answer(qf::rt::MessageAnswer::Yes);
        EXPECT_TRUE(w->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The form reads dates as the rest of the program does: a two-digit year
// lies from 50 years before today to 49 after.
TEST_F(Browser, DatesReadWithTheCenturyAndTwoDigitYearsNearToday) {
    // Today is passed in, so the results do not depend on the clock. For 2025 the two-digit years
    // cover 1975 to 2074, so 74 reads as 2074 and 75 as 1975. For 2070 they cover 2020 to 2119, so
    // 20 reads as 2020 and 19 as 2119. Blank text is accepted and means no date; an impossible day
    // or a missing year is refused.
    struct Case {
        QDate today;
        const char* text;
        bool ok;
        QDate date;
    } cases[] = {
        {{2025, 6, 15}, "03/15/2024", true, {2024, 3, 15}},
        {{2025, 6, 15}, "3/5/99", true, {1999, 3, 5}},
        {{2025, 6, 15}, "12/31/00", true, {2000, 12, 31}},
        {{2025, 6, 15}, "1/1/74", true, {2074, 1, 1}},
        {{2025, 6, 15}, "1/1/75", true, {1975, 1, 1}},
        {{2025, 6, 15}, "12/31/25", true, {2025, 12, 31}},
        {{2070, 1, 1}, "1/1/20", true, {2020, 1, 1}},
        {{2070, 1, 1}, "1/1/19", true, {2119, 1, 1}},
        {{2025, 6, 15}, "2024-03-15", true, {2024, 3, 15}},
        {{2025, 6, 15}, " 3-15-2024\n", true, {2024, 3, 15}},
        {{2025, 6, 15}, "  ", true, {}},
        {{2025, 6, 15}, "02/30/2024", false, {}},
        {{2025, 6, 15}, "3/15", false, {}},
    };
    for (const Case& c : cases) {
        // Starts as a real date, so the blank case passes only if the function actually clears it
        // to a null date.
        QDate d(1900, 1, 1);
        EXPECT_EQ(parseDateText(QString::fromLatin1(c.text), &d, c.today), c.ok) << c.text;
        // After a refusal the content of d is left unchecked, so callers should not count on it.
        if (c.ok) {
            EXPECT_EQ(d, c.date) << c.text;
        }
    }
    EXPECT_EQ(dateText(QDate(2007, 1, 2)), QStringLiteral("01/02/2007"));
}

TEST_F(Browser, ClosingWithUnsavableChangesAsksFirst) {
    shell_->DOOPENFILE(QStringLiteral("people.dbf"));
    STDDATAWINDOW* w = lastWindow();
    auto* died = qobject_cast<QLineEdit*>(w->form()->control(4));
    // There is no month 31, so the form cannot save this and close() has to ask.
    died->setText("31/31/2024");
    emit died->textEdited(died->text());
    qf::rt::MessageScript script;
    // Each attempt to close raises two boxes: the first reports the bad date, the second asks
    // whether to close anyway. No keeps the window open; Yes, below, lets it go. Two attempts make
    // the four boxes counted at the end.
    script.answer(qf::rt::MessageAnswer::Ok).answer(qf::rt::MessageAnswer::No);
    EXPECT_FALSE(w->close());
    EXPECT_EQ(shell_->ACHILDWINDOWS.size(), 1);
    script.answer(qf::rt::MessageAnswer::Ok).answer(qf::rt::MessageAnswer::Yes);
    EXPECT_TRUE(w->close());
    EXPECT_EQ(script.shown().size(), 4);
    // The date on file survives: the unreadable text was not stored as an empty date.
    EXPECT_FALSE(stored(1, "DIED").toDate().isNull());
}

TEST_F(Browser, OpenDialogPassesTheReadOnlyBox) {
    // Registered first because FILEOPEN does not return until its dialog is closed.
    qf::test::onNextModal([this](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QCheckBox*>(QStringLiteral("readOnly"))->setChecked(true);
        dialog->selectFile(path("people.dbf"));
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    shell_->FILEOPEN();
    STDDATAWINDOW* w = lastWindow();
    ASSERT_NE(w, nullptr);
    // The choice has to reach both the table and the controls of the form.
    EXPECT_TRUE(w->server()->isReadOnly());
    EXPECT_TRUE(qobject_cast<QLineEdit*>(w->form()->control(1))->isReadOnly());

    // Leaving the dialog opens nothing, so only the window from before is counted.
    qf::test::onNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    shell_->FILEOPEN();
    EXPECT_EQ(shell_->ACHILDWINDOWS.size(), 1);
}

TEST_F(Browser, PrintsTheWindowOnTheShellsPrinter) {
    shell_->DOOPENFILE(QStringLiteral("people.dbf"));
    STDDATAWINDOW* w = lastWindow();
    w->resize(500, 400);
    shell_->PRINTER()->setOutputFormat(QPrinter::PdfFormat);
    shell_->PRINTER()->setOutputFileName(path("browse.pdf"));
    w->FILEPRINT();
    // Widgets print as a picture of themselves: one image on the page, the
    // window's body at the printer's resolution.
    QProcess list;
    // pdfimages is a separate program and must be installed; if it cannot start, waitForFinished
    // returns false and the test stops here.
    list.start("pdfimages", {"-list", path("browse.pdf")});
    ASSERT_TRUE(list.waitForFinished());
    const QStringList rows =
        QString::fromUtf8(list.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 3) << rows.join('\n').toStdString();  // two heading lines, one image
    // The columns are padded with runs of spaces, which simplified() reduces to one. Counted from
    // 0, columns 3 and 4 are the image's width and height.
    const QStringList cols = rows[2].simplified().split(' ');
    // Screen pixels count as 96 to the inch. At 1200 dots per inch the scale is 12.5, so a body
    // 480 pixels wide should print 6000 dots wide; the tolerance of one scale is one screen pixel.
    const double scale = shell_->PRINTER()->resolution() / 96.0;
    EXPECT_NEAR(cols[3].toInt(), w->widget()->width() * scale, scale);
    EXPECT_NEAR(cols[4].toInt(), w->widget()->height() * scale, scale);

    // A file that cannot be written is said so.
    shell_->PRINTER()->setOutputFileName(path("no/such/folder/browse.pdf"));
    // Created only after the first print, so its first entry belongs to the failed one.
    qf::rt::MessageScript script;
    w->FILEPRINT();
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_TRUE(script.shown()[0].text.startsWith("The file " + path("no/such/folder/browse.pdf") +
                                                  " could not be written: its folder does not "
                                                  "exist."))
        << script.shown()[0].text.toStdString();

    // Without a printer the print is a file, and the print says which.
    qf::test::NoPrinter none(path("home"), *shell_->PRINTER());
    w->FILEPRINT();
    ASSERT_EQ(script.shown().size(), 2);
    EXPECT_EQ(script.shown()[1].caption, "Browse Database");
    EXPECT_EQ(script.shown()[1].text, none.note(false));
    EXPECT_GT(QFileInfo(none.file()).size(), 0);
}

// The shell's printer setup sets up its one printer: a paper taken there is
// on it afterwards; one chosen and left is not.
TEST_F(Browser, PrinterSetUpWorksOnTheShellsOnePrinter) {
    QPrinter* printer = shell_->PRINTER();
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(shell_->PRINTER(), printer);
    const QPageSize::PageSizeId before = printer->pageLayout().pageSize().id();
    // If the printer started with A5, choosing A5 could not show whether the choice was taken.
    ASSERT_NE(before, QPageSize::A5);
    // Leaving comes first on purpose: once A5 has been taken it stays on the printer, and the
    // comparison with the paper from before would fail.
    for (const bool take : {false, true}) {
        SCOPED_TRACE(take ? "taken" : "left");
        qf::test::onNextModal([take](QWidget* w) {
            auto* dialog = qobject_cast<QPageSetupDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            auto* sizes = dialog->findChild<QComboBox*>("pageSizeCombo");
            ASSERT_NE(sizes, nullptr);
            // -1 means not found, and the loop stops at the first match. An entry counts if its
            // data is the A5 size or its text begins with the name of A5.
            int at = -1;
            for (int i = 0; i < sizes->count() && at < 0; ++i)
                if (qvariant_cast<QPageSize>(sizes->itemData(i)).id() == QPageSize::A5 ||
                    sizes->itemText(i).startsWith(QPageSize::name(QPageSize::A5)))
                    at = i;
            ASSERT_GE(at, 0);
            sizes->setCurrentIndex(at);
            if (take)
                dialog->accept();
            else
                dialog->reject();
        });
        shell_->FILEPRINTERSETUP();
        EXPECT_EQ(shell_->PRINTER(), printer);
        EXPECT_EQ(printer->pageLayout().pageSize().id(), take ? QPageSize::A5 : before);
        // The flag follows the way the dialog was closed: still false after leaving it, true once
        // a paper was taken.
        EXPECT_EQ(shell_->paperChosen(), take);
    }
}

TEST_F(Browser, ItsOwnMenuSendsCommandsToTheShell) {
    shell_->DOOPENFILE(QStringLiteral("people.dbf"));
    STDDATAWINDOW* w = lastWindow();
    ASSERT_NE(w->menu(), nullptr);
    // The window carries a menu of its own, so the command triggered below has to find its way
    // from there to the shell.
    EXPECT_NE(w->menu(), shell_->MENU());
    qf::rt::MessageScript script;
    w->menu()->item(28639)->trigger();  // the manual: the shell says it is missing
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_TRUE(script.shown()[0].text.contains("qf_manual.pdf"));
    w->FILECLOSE();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
}
