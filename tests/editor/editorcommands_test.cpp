// The commands layer of a prayer-card editor: every command on a selection
// and at a caret inside a word, then saved and loaded again into a new
// editor, with the formatting as it was and only the changed attributes
// changed.
#include "editor/editorcommands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <functional>

#include "common/fontdescriptor.h"
#include "controls/picturecontrols.h"
#include "controls/richtextcontrols.h"
#include "controls/rotatedtextcontrol.h"
#include "data/tables.h"
#include "dialogs/designdialogs.h"
#include "dialogs/fontdialog.h"
#include "editor/designloader.h"
#include "harness/fakedesktop.h"
#include "harness/hostilepictures.h"
#include "harness/modal.h"
#include "harness/startfolderfixture.h"
#include "prayers/dlgprayerselection.h"
#include "prayers/prayerrecords.h"
#include "products/bookmarks/bookmarksprofile.h"
#include "products/prayercards/prayercardsprofile.h"
#include "runtime/gui/messagebox.h"
#include "runtime/richtext/richlayout.h"
#include "runtime/richtext/rtfreader.h"
#include "shell/shelltoolbar.h"
#include "shell/standardshellwindow.h"
#include "shippedfolder.h"

namespace qf {
namespace {

// The points the tests put objects at, such as (20, 150) and (300, 100), lie inside this 400 by
// 300 canvas. A smaller canvas would put some of them outside it.
constexpr QSize kCanvas(400, 300);

// "In loving memory" / "of Mary": "loving" struck out and "memory" raised,
// so that a command can be seen to leave them so.
const QString kText = QStringLiteral(
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}}\\f0\\fs24 In {\\strike loving} "
    "{\\up6 memory}\\par of Mary\\par}");
// Positions count from 1, not 0: "In" is 1 and 2, the blank is 3, so "loving" starts at 4. The
// paragraph break takes 17, "of" 18 and 19, the blank 20, and "Mary" starts at 21. A change to
// kText means counting these three again.
constexpr int kLoving = 4;   // "loving": 4..9
constexpr int kMemory = 11;  // "memory": 11..16
constexpr int kMary = 21;    // "Mary": 21..24

// Holds one shell for the whole test and one editor at a time. The tests delete and reopen the
// editor freely while the shell, with its tool bar and its current font state, stays. What one
// editor leaves on the tool bar is therefore still there for the next.
class EditorCommandsTest : public test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        ASSERT_TRUE(test::copyShippedData(dir_.path()));
        {
            // The script stands in for the message boxes while the shell is built and its printer
            // started. The block ends its life there, so a test that expects messages sets up its
            // own.
            rt::MessageScript quiet;
            shell = std::make_unique<shell::STANDARDSHELLWINDOW>();
            shell->startPrinter();
        }
        shell->resize(900, 700);
        shell->show();
        shell->GETLAST5();
        ASSERT_NE(shell->TOOLBAR(), nullptr);
        shell->TOOLBAR()->show();
        // An empty name gives a new design, so each test starts with no objects in the slots and
        // adds what it needs.
        editor = open(QString());
        // The sizes of the two pictures tell them apart and show their turn by width alone: red is
        // 40 wide and 20 when turned a quarter, blue is 30 wide and 10 when turned.
        QImage red(40, 20, QImage::Format_RGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(QDir().mkpath(path("assets")));
        ASSERT_TRUE(red.save(path("assets/red.bmp")));
        QImage blue(30, 10, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        ASSERT_TRUE(blue.save(path("assets/blue.bmp")));
        writeFile("assets/notapicture.bmp", "no picture here");
    }
    // The editor is a child of the shell, so it goes first, while its parent still exists. A test
    // may leave the pointer null, which delete accepts. LQUITING is set before the shell is
    // destroyed.
    void TearDown() override {
        delete editor;
        shell->LQUITING = true;
        shell.reset();
        StartFolderTest::TearDown();
    }

    // A prayer-card editor on design `name` of PC01 (empty: a new design),
    // or an editor of another product on a new design of `format`.
    EditorCommands* open(const QString& name, const ProductProfile& profile = prayerCardsProfile(),
                         const QString& format = QStringLiteral("PC01")) {
        // The constructor takes the format with a "0" added, "PC010" for the default, while
        // CFORMAT and the loader get the plain "PC01". The shell becomes the parent and would
        // delete an editor still alive at its own end.
        auto* e = new EditorCommands(profile, format + u'0', shell.get());
        e->CFORMAT = format;
        e->CLAYOUT = name;
        e->OLSV = std::make_unique<data::LAYOUTS>(true, false);
        e->setCanvasSize(kCanvas);
        e->resize(kCanvas + QSize(60, 80));
        e->show();
        // The loader answers with the format it loaded, so any other answer marks a design that
        // did not open.
        EXPECT_EQ(_LOADFORM(*e, format, name), format);
        // The tool bar and the shell's commands work on the editor named here, so an editor opened
        // without this step would not get what a test sends through the shell.
        shell->OACTIVE = e;
        return e;
    }

    // Saves under `name`, then opens it again in a new editor in place of
    // the old one.
    void saveAndReload(const QString& name) {
        // Armed before SAVE because the save dialog is modal: SAVE does not return until something
        // has answered it. The name is captured by value, as the handler runs later from inside
        // the dialog.
        test::onNextModal([name](QWidget* w) {
            auto* dialog = qobject_cast<DLGSAVELAYOUT*>(w);
            ASSERT_NE(dialog, nullptr);
            dialog->nameField()->setText(name);
            dialog->findChild<QAbstractButton*>(QStringLiteral("PUSHBUTTON1"))->click();
        });
        ASSERT_TRUE(editor->SAVE());
        EXPECT_FALSE(editor->LCHANGE);
        delete editor;
        editor = open(name);
        // Loading must not itself count as a change, or a design just opened would already ask to
        // be saved.
        EXPECT_FALSE(editor->LCHANGE);
    }

    // The first object of `type` in the open design, and its slot.
    template <typename T>
    T* first(int* slot = nullptr) {
        for (int n = 1; n <= ObjectSlots::kCount; ++n)
            if (auto* c = qobject_cast<T*>(editor->ALAYOUT[n].control.data())) {
                if (slot) *slot = n;
                return c;
            }
        return nullptr;
    }

    // A rich text holding kText, selected in text mode.
    MULTIRICH* richText() {
        editor->OADPOINT = QPoint(20, 150);
        editor->ADDRTEXTFIELD();
        editor->EDITFORM();
        auto* rich = first<MULTIRICH>();
        EXPECT_NE(rich, nullptr);
        if (!rich) return nullptr;
        rich->setValue(kText);
        editor->OSELEDIT = rich;
        // Adding and filling the field is preparation. With the flag cleared here, a later LCHANGE
        // shows what the tested command did.
        editor->LCHANGE = false;
        return rich;
    }

    // Reads the format by selecting the one character at `position`, and leaves it selected. A
    // test that checks a format and then runs another command must therefore select its text again
    // first, or the command works on a single letter.
    static rt::CharFormat formatAt(MULTIRICH* rich, int position) {
        rich->setSelection(position, 1);
        return rich->selectionCharFormat();
    }

public:
    std::unique_ptr<shell::STANDARDSHELLWINDOW> shell;
    EditorCommands* editor = nullptr;
};

// --- rich text: character formats -----------------------------------------

// The filter descriptions as the user sees them in the dialog's type list.
QStringList shownFilters(QFileDialog* dialog) {
    QStringList shown;
    // "fileTypeCombo" is the object name Qt gives the type list in its own file dialog. A native
    // dialog has no such child widget, and the result would then be an empty list.
    for (auto* box : dialog->findChildren<QComboBox*>(QStringLiteral("fileTypeCombo")))
        for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
    return shown;
}

// One row of the table: `run` carries out the command, with whatever dialog answers it needs, and
// `changed` tells whether a format shows the result. It must be false for kText as loaded, since
// the test also uses it to prove that the neighbouring words were left alone.
struct CharCase {
    const char* what;
    std::function<void(EditorCommandsTest&, EditorCommands*)> run;
    std::function<bool(const rt::CharFormat&)> changed;
};

// Only arms the answer and returns at once. The colour dialog opens when the caller then runs its
// command, so this call comes first. The colour is captured by value because it outlives the call.
void pickColor(const QColor& color) {
    test::onNextModal([color](QWidget* w) {
        auto* dialog = qobject_cast<QColorDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->setCurrentColor(color);
        dialog->accept();
    });
}

// The list is built at the first call and kept, so the references handed out stay valid. The rows
// take their shell and editor as arguments and hold none, which lets them serve a new editor in
// each round.
const QList<CharCase>& charCases() {
    static const QList<CharCase> cases = {
        {"bold", [](auto&, EditorCommands* e) { e->FONTBOLD(); },
         [](const rt::CharFormat& f) { return f.bold; }},
        {"italic", [](auto&, EditorCommands* e) { e->FONTITALIC(); },
         [](const rt::CharFormat& f) { return f.italic; }},
        {"underline", [](auto&, EditorCommands* e) { e->FONTUNDERLINE(); },
         [](const rt::CharFormat& f) { return f.underline; }},
        {"colour",
         [](auto&, EditorCommands* e) {
             pickColor(QColor(200, 10, 20));
             e->FONTCOLOR();
         },
         [](const rt::CharFormat& f) { return f.color == QColor(200, 10, 20); }},
        {"tool-bar face",
         [](EditorCommandsTest& t, EditorCommands*) {
             // Goes through the shell as a choice in the tool bar does: the value is put in the
             // shell's state and CHECKFONT is told which one changed. The editor argument is not
             // needed, as the shell finds the active one itself.
             t.shell->SFACE = QStringLiteral("DejaVu Sans Mono");
             t.shell->CHECKFONT(EditorCommands::FaceCode);
         },
         [](const rt::CharFormat& f) { return f.face == "DejaVu Sans Mono"; }},
        {"tool-bar size",
         [](EditorCommandsTest& t, EditorCommands*) {
             // Points are twenty twips each, so the 20 points set here are the 400 twips that the
             // check below expects.
             t.shell->NPTS = 20;
             t.shell->CHECKFONT(EditorCommands::SizeCode);
         },
         [](const rt::CharFormat& f) { return f.heightTwips == 400; }},
        {"font dialog size",
         [](auto&, EditorCommands* e) {
             test::onNextModal([](QWidget* w) {
                 auto* dialog = qobject_cast<NEWGETFONT*>(w);
                 ASSERT_NE(dialog, nullptr);
                 auto* sizes = dialog->findChild<QListWidget*>(QStringLiteral("LISTBOX2"));
                 // The row is looked up in the dialog's own size list rather than written as a
                 // number, so a size added to that list does not shift the choice. 28 points give
                 // 560 twips.
                 sizes->setCurrentRow(int(NEWGETFONT::sizes().indexOf("28")));
                 dialog->findChild<QPushButton*>(QStringLiteral("PUSHBUTTON2"))->click();
             });
             e->SELECTFONT();
         },
         [](const rt::CharFormat& f) { return f.heightTwips == 560; }},
        {"font dialog style",
         [](auto&, EditorCommands* e) {
             test::onNextModal([](QWidget* w) {
                 auto* dialog = qobject_cast<NEWGETFONT*>(w);
                 ASSERT_NE(dialog, nullptr);
                 // Rows count from 0, so this is the fourth style, the one that sets bold and
                 // italic together. The check asks for both, since either alone would mean a
                 // neighbouring style was taken.
                 dialog->findChild<QListWidget*>(QStringLiteral("LISTBOX3"))->setCurrentRow(3);
                 dialog->findChild<QPushButton*>(QStringLiteral("PUSHBUTTON2"))->click();
             });
             e->SELECTFONT();
         },
         [](const rt::CharFormat& f) { return f.bold && f.italic; }},
    };
    return cases;
}

// Eight commands, each on a selection and at a caret, make sixteen rounds. Each round uses a new
// editor and a new design name, from "Commands 1" to "Commands 16", so no round reads what another
// one saved.
TEST_F(EditorCommandsTest, CharacterCommandsChangeOnlyTheirAttributeAndSurviveSaving) {
    int round = 0;
    for (const CharCase& c : charCases()) {
        for (const bool caret : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (caret ? " at the caret" : " on a selection"));
            delete editor;
            editor = open(QString());
            MULTIRICH* rich = richText();
            ASSERT_NE(rich, nullptr);
            // Taken before the command as the measure for the raised text later on. The call moves
            // the selection, which is why the selection for the command is made after it.
            const rt::CharFormat before = formatAt(rich, kMemory);
            // Toggles start released, whatever the previous round left.
            for (int id : {13130, 13131, 13132}) shell->TOOLBAR()->UNCLICKITEM(id);
            shell->LBOLD = shell->LITALIC = shell->LUNDERLINE = false;
            // The selection "loving", or the caret inside "memory".
            const int target = caret ? kMemory : kLoving;
            // At the caret this is position 13 with length 0, between letters of "memory" (11 to
            // 16). On a selection it is position 4 with length 6, exactly "loving".
            rich->setSelection(caret ? kMemory + 2 : kLoving, caret ? 0 : 6);
            c.run(*this, editor);
            EXPECT_TRUE(editor->LCHANGE) << "the design counts as changed";

            const QString name = QStringLiteral("Commands %1").arg(++round);
            saveAndReload(name);
            // The save replaced the editor, so the pointer from before it is gone. The checks that
            // follow read the reloaded control and so prove what was written to the design.
            rich = first<MULTIRICH>();
            ASSERT_NE(rich, nullptr);
            EXPECT_EQ(rich->plainText(), "In loving memory\nof Mary");
            // Both words have six letters, so one loop serves both cases. Checking each letter
            // catches a command that stops short or begins late, for example at the caret instead
            // of at the start of the word.
            for (int i = 0; i < 6; ++i) EXPECT_TRUE(c.changed(formatAt(rich, target + i))) << i;
            // The rest is as it was.
            const int other = caret ? kLoving : kMemory;
            EXPECT_FALSE(c.changed(formatAt(rich, other)));
            EXPECT_FALSE(c.changed(formatAt(rich, kMary)));
            EXPECT_FALSE(c.changed(formatAt(rich, 3))) << "the blank before the word";
            // What the command did not touch stays: strikeout and raise.
            EXPECT_TRUE(formatAt(rich, kLoving).strikeOut);
            EXPECT_FALSE(formatAt(rich, kMemory).strikeOut);
            EXPECT_EQ(formatAt(rich, kMemory).offsetTwips, before.offsetTwips);
            // Guards the comparison above it: if the raise had not been read from the text at all,
            // both offsets would be 0 and would match without proving anything.
            EXPECT_NE(before.offsetTwips, 0);
        }
    }
}

// In text mode, Alt with a letter or digit that no button or menu carries
// types nothing and changes nothing; without Alt the same keys type.
TEST_F(EditorCommandsTest, AltWithAKeyNothingCarriesTypesNothing) {
    MULTIRICH* rich = richText();
    ASSERT_NE(rich, nullptr);
    shell->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell.get()));
    rich->setFocus();
    rich->setSelection(kMemory, 0);
    // Cleared after the focus and caret are set, so that the flag speaks for the key presses
    // alone.
    editor->LCHANGE = false;
    const QString before = rich->plainText();
    for (const Qt::Key key : {Qt::Key_X, Qt::Key_Z, Qt::Key_1, Qt::Key_G, Qt::Key_P}) {
        QTest::keyClick(rich, key, Qt::AltModifier);
        // A menu the shell's bar carries for the key is closed again.
        if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
    }
    EXPECT_EQ(rich->plainText(), before);
    EXPECT_FALSE(editor->LCHANGE);
    // Read before typing, because typing moves the caret. It comes from the text cursor, which
    // counts from 0 as QString::insert does, while kMemory counts from 1.
    const int caret = rich->textCursor().position();
    QTest::keyClicks(rich, "xz1");
    EXPECT_EQ(rich->plainText(), QString(before).insert(caret, "xz1"));
}

// A toggle has three things to keep in step: the button's look, the shell's flag and the text. The
// test turns bold on and off again and looks at the three each time, then covers a toggle with
// nothing selected and a colour dialog that is cancelled.
TEST_F(EditorCommandsTest, ToggleButtonsFollowTheirPressedLook) {
    MULTIRICH* rich = richText();
    ASSERT_NE(rich, nullptr);
    shell::MYTOOLBAR* bar = shell->TOOLBAR();
    bar->UNCLICKITEM(13130);
    rich->setSelection(kLoving, 6);
    editor->FONTBOLD();
    EXPECT_TRUE(bar->ISCLICKED(13130));
    EXPECT_TRUE(shell->LBOLD);
    EXPECT_TRUE(formatAt(rich, kLoving).bold);
    // The format check before this left one letter selected. Without selecting the word again, the
    // second FONTBOLD would work on that letter instead of the whole word.
    rich->setSelection(kLoving, 6);
    editor->FONTBOLD();
    EXPECT_FALSE(bar->ISCLICKED(13130));
    EXPECT_FALSE(shell->LBOLD);
    EXPECT_FALSE(formatAt(rich, kLoving).bold);

    // Nothing selected: only the tool bar and the shell's state change.
    editor->OSELEDIT = nullptr;
    // The two bold commands marked the design as changed. The flag is cleared so that the italic
    // command without a selected object can be seen to leave it alone.
    editor->LCHANGE = false;
    editor->FONTITALIC();
    EXPECT_TRUE(shell->LITALIC);
    EXPECT_TRUE(bar->ISCLICKED(13131));
    EXPECT_FALSE(editor->LCHANGE);
    EXPECT_FALSE(formatAt(rich, kLoving).italic);

    // A cancelled colour changes nothing and gives the button back.
    editor->OSELEDIT = rich;
    // Gives the shell a colour other than the text's black. If the cancelled dialog still led to
    // the shell's colour being applied, the text would no longer be black.
    shell->NRED = 1;
    test::onNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    editor->FONTCOLOR();
    EXPECT_EQ(formatAt(rich, kLoving).color, QColor(Qt::black));
    // 13133 is the colour button. It has to be usable again after a cancelled dialog just as after
    // a confirmed one.
    EXPECT_TRUE(bar->item(13133)->isEnabled());
    EXPECT_FALSE(editor->LCHANGE);
}

// Sets up a tool bar that disagrees with the text: the word is bold at 18 points while the button
// is released. A single arrow key must bring the two together, and only then does the toggle turn
// the right way.
TEST_F(EditorCommandsTest, ToolBarFollowsTheCaretSoTogglesTurnTheRightWay) {
    MULTIRICH* rich = richText();
    ASSERT_NE(rich, nullptr);
    rt::CharFormat bold;
    // The mask names the attributes to apply, here bold and size. Face, colour and the strikeout
    // of "loving" are not in it and stay as they are.
    bold.mask = rt::CharFormat::Bold | rt::CharFormat::Size;
    bold.bold = true;
    // 18 points at 20 twips each, the number looked for in NPTS after the arrow key.
    bold.heightTwips = 360;
    rich->setSelection(kLoving, 6);
    rich->applyCharFormat(bold);
    shell->TOOLBAR()->UNCLICKITEM(13130);
    shell->LBOLD = false;

    // An arrow key inside "loving" shows its format on the tool bar.
    rich->setSelection(kLoving + 2, 0);
    // A real key press, since it is the caret's movement that makes the field report its format.
    // Starting two letters into "loving", one step to the right is still inside the word.
    QTest::keyClick(rich, Qt::Key_Right);
    EXPECT_TRUE(shell->LBOLD);
    EXPECT_EQ(shell->NPTS, 18);
    EXPECT_EQ(shell->SFACE, "Liberation Serif");
    EXPECT_TRUE(shell->TOOLBAR()->ISCLICKED(13130));

    // So bold at the caret takes bold off the word.
    editor->FONTBOLD();
    EXPECT_FALSE(formatAt(rich, kLoving).bold);
    EXPECT_FALSE(shell->TOOLBAR()->ISCLICKED(13130));
}

// Refused values have to leave both the text and LCHANGE untouched. The size 0, a negative size
// and 1639 points stand for sizes outside the accepted range, and a face made of blanks stands for
// no face.
TEST_F(EditorCommandsTest, InvalidToolBarSizeOrFaceIsNotApplied) {
    MULTIRICH* rich = richText();
    ASSERT_NE(rich, nullptr);
    for (const int points : {0, -4, 1639}) {
        // Selected again in each round, because the format check at the end of the round before
        // reduced the selection to one letter.
        rich->setSelection(kLoving, 6);
        shell->NPTS = points;
        editor->RTFSETFONT(rich, EditorCommands::SizeCode);
        // 240 twips are the 12 points that kText sets with \fs24, which counts in half points.
        EXPECT_EQ(formatAt(rich, kLoving).heightTwips, 240) << points;
    }
    shell->SFACE = QStringLiteral("  ");
    editor->RTFSETFONT(rich, EditorCommands::FaceCode);
    EXPECT_EQ(formatAt(rich, kLoving).face, "Liberation Serif");
    EXPECT_FALSE(editor->LCHANGE);
}

// Picks `text` from the open list of `box` with the mouse, as a person does.
void pickFromList(QComboBox* box, const QString& text) {
    // The list must be open before it is clicked, as its rows have no place on the screen until
    // then.
    box->showPopup();
    QAbstractItemView* list = box->view();
    // findText compares the whole text, blanks included, so a padded face name has to be passed
    // with its padding. A text not in the list gives -1, and the ASSERT stops before a row that
    // does not exist is clicked.
    const int row = box->findText(text);
    ASSERT_GE(row, 0) << text.toStdString();
    const QModelIndex index = list->model()->index(row, 0);
    // A row further down may lie outside the visible part of the list. It is scrolled into view
    // first so that the click on its centre lands inside the viewport.
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    EXPECT_FALSE(list->isVisible());
}

// Types `text` over what the box shows and confirms it with Enter.
void typeIntoBox(QComboBox* box, const QString& text) {
    // With the old text selected, the first key replaces it. Otherwise "14" typed over "12" could
    // end up as "1214".
    box->lineEdit()->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// A face or size typed into the tool bar's boxes and confirmed with Enter is
// a choice, also when a list entry of an earlier editor is still the box's
// current one, and it is what was typed: a single digit is not completed to
// a listed size it begins. A face that is not installed is none, and the box
// shows the text's face again, unless it is one the program gives its texts
// (drawn in the substitute the system finds for it).
TEST_F(EditorCommandsTest, SizeOrFaceTypedAfterAnotherEditorAppliesToTheSelection) {
    // The bar is fetched once and used for all the editors in this test, since it is the shell's.
    // That is what lets an entry chosen in the first editor remain current when the later ones
    // open.
    shell::MYTOOLBAR* bar = shell->TOOLBAR();
    // In a prayer card, 14-point DejaVu Sans Mono picked from the lists.
    MULTIRICH* rich = richText();
    ASSERT_NE(rich, nullptr);
    rich->setSelection(kLoving, 6);
    // Has the field report its format, so that the tool bar's boxes show the selected text before
    // a choice is made in them.
    rich->FORMATNOTIFY();
    pickFromList(bar->sizeBox(), QStringLiteral("14"));
    // The face list holds its names padded to 40 characters, and the lookup in the list is exact,
    // so the name is padded here in the same way.
    pickFromList(bar->faceBox(), QStringLiteral("DejaVu Sans Mono").leftJustified(40, u' '));
    EXPECT_EQ(formatAt(rich, kLoving).heightTwips, 280);
    EXPECT_EQ(formatAt(rich, kLoving).face, "DejaVu Sans Mono");
    delete editor;
    // The loop below starts by deleting the editor. Without the null, its first round would delete
    // this one a second time.
    editor = nullptr;

    // Twips are points times 20: "14" gives 280, "19" gives 380 and "1" gives 20. A row whose
    // result is 240 twips in Liberation Serif describes a choice that must leave the text as it
    // started.
    const struct Case {
        const char* what;
        bool faceBox;
        const char* typed;
        int twips;          // of the selection afterwards
        const char* face;   // of the selection afterwards
        const char* shown;  // what the box shows afterwards, trimmed
    } cases[] = {
        {"a size the list held from the earlier editor", false, "14", 280, "Liberation Serif",
         "14"},
        {"a size the list lacks", false, "19", 380, "Liberation Serif", "19"},
        {"a listed face in other letters", true, "dejavu SANS mono", 240, "DejaVu Sans Mono",
         "DejaVu Sans Mono"},
        {"a face not installed", true, "No Such Face", 240, "Liberation Serif", "Liberation Serif"},
        {"a single digit that begins listed sizes", false, "1", 20, "Liberation Serif", "1"},
        {"another such digit", false, "4", 80, "Liberation Serif", "4"},
        {"a listed single digit", false, "7", 140, "Liberation Serif", "7"},
        {"the face new text starts in", true, "Arial", 240, "Arial", "Arial"},
        {"a face of the shipped prayers, in other letters", true, "times new roman", 240,
         "Times New Roman", "Times New Roman"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A bookmark's text in plain 12-point Liberation Serif, "Mary" selected.
        delete editor;
        editor = open(QString(), bookmarksProfile(), QStringLiteral("BK01"));
        rich = richText();
        ASSERT_NE(rich, nullptr);
        rich->setSelection(kMary, 4);
        rich->FORMATNOTIFY();
        // Shows that the box has followed the new text. It held "14" from the earlier editor, and
        // typing "14" again proves something only if it first went back to "12".
        ASSERT_EQ(bar->sizeBox()->currentText(), "12");

        QComboBox* box = c.faceBox ? static_cast<QComboBox*>(bar->faceBox()) : bar->sizeBox();
        typeIntoBox(box, QString::fromLatin1(c.typed));
        EXPECT_EQ(box->currentText().trimmed(), c.shown);
        // What the field stores for the selected word, and only for it.
        RICHEDIT20 stored;
        stored.VALUE(rich->VALUE());
        for (int i = 0; i < 4; ++i) {
            stored.setSelection(kMary + i, 1);
            EXPECT_EQ(stored.selectionCharFormat().heightTwips, c.twips) << i;
            EXPECT_EQ(stored.selectionCharFormat().face, c.face) << i;
        }
        // Position 19, the "f" of "of", is in the same paragraph as "Mary" but outside the
        // selection, so it must keep the face and size it had.
        stored.setSelection(kMary - 2, 1);  // "of"
        EXPECT_EQ(stored.selectionCharFormat().heightTwips, 240);
        EXPECT_EQ(stored.selectionCharFormat().face, "Liberation Serif");
        // The design counts as changed just when the size or the face differs from the start. For
        // the face that is not installed both are as before, so the flag must still be false.
        EXPECT_EQ(editor->LCHANGE, c.twips != 240 || std::string(c.face) != "Liberation Serif");
        // The line the word is drawn on is the line of "of" and the word
        // written in that face and size.
        QTextDocument drawn, expected;
        rt::setDocumentText(drawn, rich->VALUE());
        // The document the drawing should match, built from the row's face and size. RTF counts
        // \fs in half points, so the twips are divided by 10: 280 twips become \fs28. Its first
        // paragraph is cut to "In", since only the second line is compared.
        rt::setDocumentText(
            expected, QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}{\\f1 %1;}}"
                                     "\\f0\\fs24 In\\par of {\\f1\\fs%2 Mary}\\par}")
                          .arg(QString::fromLatin1(c.face))
                          .arg(c.twips / 10));
        const rt::RichLayout drawnLines(drawn, 300), expectedLines(expected, 300);
        // Lines count from 0, so 1 is the second. The check makes sure that "In loving memory"
        // fits on one line at this width. If it wrapped, the heights below would belong to
        // different text.
        ASSERT_EQ(drawnLines.lineText(1).trimmed(), "of Mary");
        // Compared with a laid-out document and not with a fixed number, because the line height
        // depends on the fonts the system has and on what it substitutes.
        EXPECT_EQ(drawnLines.lineRect(1).height(), expectedLines.lineRect(1).height());
    }
}

// Uses 10.5 points, a size the dialog can show only as a whole number. Neither cancelling nor
// confirming with another attribute changed may round the text to 10 points, which would be 200
// twips instead of 210.
TEST_F(EditorCommandsTest, FontDialogPresetsFromTheSelectionAndCancelChangesNothing) {
    MULTIRICH* rich = richText();
    ASSERT_NE(rich, nullptr);
    rt::CharFormat halfPoint;
    halfPoint.mask = rt::CharFormat::Size | rt::CharFormat::Bold | rt::CharFormat::Color;
    halfPoint.heightTwips = 210;  // 10.5 points
    halfPoint.bold = true;
    halfPoint.color = QColor(1, 2, 3);
    rich->setSelection(kMary, 4);
    rich->applyCharFormat(halfPoint);
    rich->setSelection(kMary, 4);
    editor->LCHANGE = false;

    NEWGETFONT* seen = nullptr;
    int size = 0, style = 0;
    QColor color;
    // The dialog's values are copied out while it is open. After SELECTFONT has returned, `seen`
    // is only compared with null and not used to reach the dialog.
    test::onNextModal([&](QWidget* w) {
        seen = qobject_cast<NEWGETFONT*>(w);
        ASSERT_NE(seen, nullptr);
        size = seen->NSIZE;
        style = seen->NSTYLE;
        color = QColor(seen->NRED, seen->NGREEN, seen->NBLUE);
        // PUSHBUTTON3 cancels the dialog, PUSHBUTTON2 confirms it, and PUSHBUTTON1 opens the
        // colour dialog on top of it.
        seen->findChild<QPushButton*>(QStringLiteral("PUSHBUTTON3"))->click();
    });
    editor->SELECTFONT();
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(size, 10) << "10.5 points show as 10";
    EXPECT_EQ(style, 3);
    EXPECT_EQ(color, QColor(1, 2, 3));
    EXPECT_FALSE(editor->LCHANGE);
    EXPECT_EQ(formatAt(rich, kMary).heightTwips, 210);

    // Confirmed with only the colour changed: the size stays 10.5 points.
    rich->setSelection(kMary, 4);
    test::onNextModal([](QWidget* w) {
        // Armed from inside the font dialog, since the colour dialog is the next modal to open.
        // The click on PUSHBUTTON1 returns once the colour has been picked, and then the font
        // dialog is confirmed.
        pickColor(QColor(9, 8, 7));
        w->findChild<QPushButton*>(QStringLiteral("PUSHBUTTON1"))->click();
        w->findChild<QPushButton*>(QStringLiteral("PUSHBUTTON2"))->click();
    });
    editor->SELECTFONT();
    EXPECT_EQ(formatAt(rich, kMary).heightTwips, 210);
    EXPECT_EQ(formatAt(rich, kMary).color, QColor(9, 8, 7));
    EXPECT_TRUE(editor->LCHANGE);
    // The shell takes over the 10 points the dialog shows, while the text keeps its 210 twips. The
    // two may differ here, because a size left as it was is not applied.
    EXPECT_EQ(shell->NPTS, 10);
    EXPECT_EQ(QColor(shell->NRED, shell->NGREEN, shell->NBLUE), QColor(9, 8, 7));
}

// --- rich text: alignment, background, prayers ------------------------------

TEST_F(EditorCommandsTest, AlignmentGoesToTheSelectedParagraphsAndIsSaved) {
    struct Case {
        const char* command;
        int button;
        int alignment;
    } cases[] = {
        {"TEXTLEFT", 13111, 1},
        {"TEXTCENTER", 13112, 3},
        {"TEXTRIGHT", 13113, 2},
        {"TEXTJUSTIFY", 13114, 4},
    };
    int round = 0;
    for (const Case& c : cases) {
        for (const bool caret : {false, true}) {
            SCOPED_TRACE(std::string(c.command) + (caret ? " at the caret" : " on a selection"));
            delete editor;
            editor = open(QString());
            MULTIRICH* rich = richText();
            ASSERT_NE(rich, nullptr);
            // From position 1 with length -1 the selection covers the whole text, so both
            // paragraphs get the starting alignment.
            rich->setSelection(1, -1);
            // The start has to differ from the result, or a command that did nothing would pass:
            // left is tested from right, and the other three from left.
            rich->setParagraphAlignment(rt::AlignLeft == c.alignment ? rt::AlignRight
                                                                     : rt::AlignLeft);
            const int untouched = rich->paragraphAlignment();
            rich->setSelection(caret ? kMemory + 2 : kLoving, caret ? 0 : 6);
            // Called by name through Qt's meta-object. The result is false if the editor has no
            // such invokable method, so a misspelt or renamed command fails here.
            ASSERT_TRUE(QMetaObject::invokeMethod(editor, c.command));
            EXPECT_TRUE(editor->LCHANGE);
            for (int id : {13111, 13112, 13113, 13114})
                EXPECT_EQ(shell->TOOLBAR()->ISCLICKED(id), id == c.button) << id;

            saveAndReload(QStringLiteral("Aligned %1").arg(++round));
            rich = first<MULTIRICH>();
            ASSERT_NE(rich, nullptr);
            rich->setSelection(kLoving, 0);
            EXPECT_EQ(rich->paragraphAlignment(), c.alignment);
            rich->setSelection(kMary, 0);
            EXPECT_EQ(rich->paragraphAlignment(), untouched) << "the second paragraph";
        }
    }
}

// With no text selected, TEXTRIGHT presses its button but leaves NALIGN at 3, while TEXTJUSTIFY
// sets NALIGN to 0 and releases the four buttons. This differs from the case with a text, where
// TEXTJUSTIFY presses 13114.
TEST_F(EditorCommandsTest, AlignmentWithoutRichTextChangesOnlyTheToolBar) {
    editor->OSELEDIT = nullptr;
    shell->NALIGN = 3;
    editor->TEXTRIGHT();
    EXPECT_TRUE(shell->TOOLBAR()->ISCLICKED(13113));
    EXPECT_EQ(shell->NALIGN, 3);
    editor->TEXTJUSTIFY();
    EXPECT_EQ(shell->NALIGN, 0);
    for (int id : {13111, 13112, 13113, 13114}) EXPECT_FALSE(shell->TOOLBAR()->ISCLICKED(id));
    EXPECT_FALSE(editor->LCHANGE);
}

TEST_F(EditorCommandsTest, BackgroundColourIsStoredAndClearedWithTheTextKept) {
    MULTIRICH* rich = richText();
    ASSERT_NE(rich, nullptr);
    int n = 0;
    // Called for the slot number alone, as the checks below read the descriptor stored in that
    // slot.
    first<MULTIRICH>(&n);
    pickColor(QColor(0, 0, 0));
    editor->BGCOLOR();
    EXPECT_TRUE(editor->LCHANGE);
    // The colour takes nine columns from column 43, three right-aligned digits each for red, green
    // and blue. Black is therefore written as three zeros, while nine blanks mean no background.
    EXPECT_EQ(editor->ALAYOUT[n].descriptor.field(43, 9), "  0  0  0");
    EXPECT_EQ(editor->ALAYOUT[n].descriptor.field(1, 42), QStringLiteral(".RTF").leftJustified(42));

    saveAndReload("Black box");
    // Fetches the slot again together with the control, since both belong to the newly opened
    // editor.
    rich = first<MULTIRICH>(&n);
    ASSERT_NE(rich, nullptr);
    EXPECT_EQ(rich->backgroundColor(), QColor(0, 0, 0)) << "black, not transparent";
    EXPECT_EQ(editor->ALAYOUT[n].descriptor.field(43, 9), "  0  0  0");

    // A reloaded editor starts without the test's mode and selection, so both are set again before
    // the next command.
    editor->EDITFORM();
    editor->OSELEDIT = rich;
    editor->BGCOLORCLEAR();
    EXPECT_TRUE(editor->LCHANGE);
    EXPECT_EQ(editor->ALAYOUT[n].descriptor.field(43, 9), QString(9, u' '));
    saveAndReload("Clear box");
    rich = first<MULTIRICH>();
    ASSERT_NE(rich, nullptr);
    EXPECT_FALSE(rich->backgroundColor().isValid());
    EXPECT_EQ(rich->plainText(), "In loving memory\nof Mary");
    EXPECT_TRUE(formatAt(rich, kLoving).strikeOut);

    // Cancelled, or nothing selected: nothing changes.
    editor->EDITFORM();
    editor->OSELEDIT = rich;
    test::onNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    editor->BGCOLOR();
    // The first BGCOLOR had a text but was cancelled. From here on there is no selected object,
    // and the text's background must stay unset even with red ready as the answer.
    editor->OSELEDIT = nullptr;
    pickColor(Qt::red);
    editor->BGCOLOR();
    editor->BGCOLORCLEAR();
    EXPECT_FALSE(editor->LCHANGE);
    EXPECT_FALSE(rich->backgroundColor().isValid());
}

TEST_F(EditorCommandsTest, PrayerReplacesTheRichTextOnly) {
    MULTIRICH* rich = richText();
    ASSERT_NE(rich, nullptr);
    QString chosen;
    // Used for both picker runs. It picks the third entry, as rows count from 0, and stores its
    // trimmed name, which prayerText then takes as the key to the same prayer.
    auto choose = [&chosen](QWidget* w) {
        auto* picker = qobject_cast<prayers::DLGPRAYERSELECTION*>(w);
        ASSERT_NE(picker, nullptr);
        picker->list()->setCurrentRow(2);
        chosen = picker->list()->currentItem()->text().trimmed();
        picker->button(1)->click();
    };
    test::onNextModal(choose);
    editor->SELECTPRAYER();
    ASSERT_FALSE(chosen.isEmpty());
    const std::optional<QString> prayer = prayers::prayerText(chosen);
    ASSERT_TRUE(prayer.has_value());
    // The prayer is loaded into a control of its own, so both sides of the comparison are plain
    // text as a control gives it and not RTF source.
    RICHEDIT20 expected;
    expected.setValue(*prayer);
    EXPECT_EQ(rich->plainText(), expected.plainText());
    EXPECT_TRUE(editor->LCHANGE);
    // What the field held comes back with its Undo, the field's own menu
    // item, and the prayer with its redo.
    const QAction* undo = nullptr;
    rich->setFocus();
    // The context menu is asked for after a right click on the field. The guard in the loop
    // handles the case that there is none, and the ASSERT on `undo` then reports it.
    QTest::mouseClick(rich->viewport(), Qt::RightButton);
    for (const QAction* a :
         rich->CONTEXTMENU() ? rich->CONTEXTMENU()->actions() : QList<QAction*>())
        if (a->data().toInt() == UndoItem) undo = a;
    ASSERT_NE(undo, nullptr);
    EXPECT_TRUE(undo->isEnabled());
    // One undo step has to bring back the whole former content with its formatting, which the
    // strikeout of "loving" shows. The redo then puts the prayer back, so it is the prayer that
    // gets saved.
    EXPECT_TRUE(rich->UNDO());
    EXPECT_EQ(rich->plainText(), "In loving memory\nof Mary");
    EXPECT_TRUE(formatAt(rich, kLoving).strikeOut);
    rich->REDO();
    EXPECT_EQ(rich->plainText(), expected.plainText());

    saveAndReload("With a prayer");
    rich = first<MULTIRICH>();
    ASSERT_NE(rich, nullptr);
    EXPECT_EQ(rich->plainText(), expected.plainText());

    // A rotated text selected: the picker runs, nothing is inserted.
    editor->ADDDESC90();
    editor->EDITFORM();
    auto* rotated = first<DECONTROL>();
    ASSERT_NE(rotated, nullptr);
    editor->OSELEDIT = rotated;
    // Adding the rotated text is itself a change. With the flag cleared, it shows whether the
    // picker wrote anything into an object that cannot take a prayer.
    editor->LCHANGE = false;
    test::onNextModal(choose);
    editor->SELECTPRAYER();
    // "TEXT" is what a new rotated text contains, so finding it again means that nothing was
    // inserted.
    EXPECT_EQ(rotated->CTEXT(), "TEXT");
    EXPECT_FALSE(editor->LCHANGE);
}

// --- rotated text -----------------------------------------------------------

TEST_F(EditorCommandsTest, RotatedTextAlignmentAndFont) {
    editor->OADPOINT = QPoint(300, 100);
    editor->ADDDESC270();
    editor->EDITFORM();
    int n = 0;
    auto* rotated = first<DECONTROL>(&n);
    ASSERT_NE(rotated, nullptr);
    editor->OSELEDIT = rotated;
    // Taken before the first alignment command, so column 72 may differ later on. The comparisons
    // further down leave that column out.
    const QString before = editor->ALAYOUT[n].descriptor.text();

    editor->LCHANGE = false;
    editor->NUMBERRIGHT();
    // Run straight after NUMBERRIGHT to show that the later command replaces the letter of the
    // earlier one: the result is "C", in the descriptor and in the control.
    editor->NUMBERCENTER();
    EXPECT_EQ(editor->ALAYOUT[n].descriptor.at(72), u'C');
    EXPECT_EQ(rotated->CALIGN(), "C");
    EXPECT_TRUE(editor->LCHANGE);
    editor->NUMBERLEFT();
    EXPECT_EQ(rotated->CALIGN(), "L");

    // The font dialog cancelled: the font stays, the design counts as changed.
    editor->LCHANGE = false;
    test::onNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    editor->NUMFONT();
    EXPECT_EQ(editor->ALAYOUT[n].descriptor.field(1, 51), before.left(51));
    EXPECT_TRUE(editor->LCHANGE);

    // Confirmed: the head is rewritten in the size form; the rest stays.
    test::onNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->accept(); });
    editor->NUMFONT();
    const QString head = editor->ALAYOUT[n].descriptor.field(1, 51);
    EXPECT_EQ(head.at(0), u'!');
    EXPECT_EQ(rotated->CFNT(), head);
    // mid counts from 0 and the descriptor's fields from 1: mid(51, 20) is columns 52 to 71, and
    // mid(72) starts at column 73. Between them they skip only column 72, the alignment.
    EXPECT_EQ(editor->ALAYOUT[n].descriptor.text().mid(51, 20), before.mid(51, 20));
    EXPECT_EQ(editor->ALAYOUT[n].descriptor.text().mid(72), before.mid(72));

    saveAndReload("Rotated");
    rotated = first<DECONTROL>(&n);
    ASSERT_NE(rotated, nullptr);
    EXPECT_EQ(editor->ALAYOUT[n].descriptor.field(1, 51), head);
    EXPECT_EQ(editor->ALAYOUT[n].descriptor.at(72), u'L');
    EXPECT_EQ(rotated->CALIGN(), "L");
    EXPECT_EQ(rotated->CFNT(), head);
}

// --- pictures ---------------------------------------------------------------

TEST_F(EditorCommandsTest, PictureTurnsStretchAndReplacementAreSaved) {
    editor->OADPOINT = QPoint(20, 200);
    ASSERT_TRUE(editor->ADDIMAGE());
    int n = 0;
    auto* picture = first<ACONTROL>(&n);
    ASSERT_NE(picture, nullptr);
    // Given a path, FILENAME loads that picture, and a result that is not empty means it was
    // accepted.
    ASSERT_FALSE(picture->FILENAME(path("assets/red.bmp")).isEmpty());
    editor->EDITLAYOUT();
    editor->OSELEDIT = picture;
    // Both pointers are set as they are when a user has selected a picture; OSELEDIT names the
    // selected object and OSELIMAGE the selected image.
    editor->OSELIMAGE = picture;
    editor->LCHANGE = false;

    // Five turns from an unturned picture: the fourth shows that 270 goes back to "000" and not on
    // to 360, and the fifth leaves a quarter turn to be saved.
    const char* turns[] = {"090", "180", "270", "000", "090"};
    for (const char* turn : turns) {
        editor->IMAGEROTATE();
        EXPECT_EQ(editor->ALAYOUT[n].descriptor.field(77, 3), turn);
    }
    // The red picture is 40 by 20, so a quarter turn makes it 20 wide.
    EXPECT_EQ(picture->IMAGE()->WIDTH(), 20) << "turned a quarter";
    EXPECT_TRUE(editor->LCHANGE);

    EXPECT_EQ(editor->ALAYOUT[n].descriptor.at(73), u'B');
    editor->IMAGESTRETCH();
    EXPECT_EQ(editor->ALAYOUT[n].descriptor.at(73), u'S');
    EXPECT_FALSE(picture->IMAGEFIT());
    // A descriptor may hold a blank in column 73 instead of "B" or "S". The command turns "B" into
    // "S" and a blank into "B".
    editor->ALAYOUT[n].descriptor.setAt(73, u' ');
    editor->IMAGESTRETCH();
    EXPECT_EQ(editor->ALAYOUT[n].descriptor.at(73), u'B') << "blank becomes fitted";
    EXPECT_TRUE(picture->IMAGEFIT());

    saveAndReload("Turned");
    picture = first<ACONTROL>(&n);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(editor->ALAYOUT[n].descriptor.field(77, 3), "090");
    EXPECT_EQ(editor->ALAYOUT[n].descriptor.at(73), u'B');
    EXPECT_EQ(picture->IMAGE()->WIDTH(), 20) << "shown turned as saved";

    // Replaced: unturned, with the full path the dialog gives.
    editor->EDITLAYOUT();
    editor->OSELEDIT = picture;
    editor->OSELIMAGE = picture;
    QString folder;
    test::onNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Image files");
        EXPECT_EQ(shownFilters(dialog), QStringList({"*.BMP; *.PCX;*.JPG;*.TIF", "All files"}));
        // Read inside the handler, as the dialog is gone once SELECTIMAGE has returned.
        folder = dialog->directory().absolutePath();
        dialog->selectFile(path("assets/blue.bmp"));
        // QFileDialog makes accept() protected, while it is public in QDialog. The cast gives
        // access, and as the function is virtual, the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    editor->SELECTIMAGE();
    EXPECT_EQ(folder, QDir(path("assets")).absolutePath()) << "the current file's folder";
    EXPECT_EQ(editor->ALAYOUT[n].descriptor.field(77, 3), "000");
    EXPECT_EQ(picture->FILENAME(), path("assets/blue.bmp"));
    EXPECT_TRUE(editor->LCHANGE);
    saveAndReload("Replaced");
    picture = first<ACONTROL>(&n);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->FILENAME(), path("assets/blue.bmp"));
    // The full width of the blue picture. Had the old quarter turn been kept, it would be 10.
    EXPECT_EQ(picture->IMAGE()->WIDTH(), 30);

    // A file that is no picture, a progressive JPEG beyond what is read of
    // one, a pipe: said so with the reader's reason, and nothing changes.
    editor->EDITLAYOUT();
    editor->OSELEDIT = picture;
    editor->OSELIMAGE = picture;
    // Turned once so that the descriptor reads "090". A refused file that still reset the turn
    // would leave "000" and be noticed.
    editor->IMAGEROTATE();
    editor->LCHANGE = false;
    writeFile("assets/progressive.jpg", test::flatProgressiveJpeg(12000, 12000, 3));
    // Opening a pipe for reading waits until something opens it for writing. Here nothing does, so
    // the pipe has to be refused before it is opened in the ordinary way, or the test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("assets/pipe.bmp")).constData(), 0600), 0);
    const struct {
        const char* file;
        const char* reason;
    } refused[] = {
        {"notapicture.bmp", "The file is no BMP, JPEG, PCX or TIFF picture."},
        {"progressive.jpg", "Save it as a standard (baseline) JPEG."},
        {"pipe.bmp", "The file is no ordinary file but a pipe"},
    };
    // Collects the messages of the three refusals below and of the one after the loop, so its
    // count runs on across them.
    rt::MessageScript script;
    for (const auto& r : refused) {
        SCOPED_TRACE(r.file);
        const QString file = path(QStringLiteral("assets/") + r.file);
        test::onNextModal([&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            dialog->selectFile(file);
            static_cast<QDialog*>(dialog)->accept();
        });
        // Counted before the command, so that each refused file is seen to give exactly one
        // message.
        const qsizetype before = script.shown().size();
        editor->SELECTIMAGE();
        ASSERT_EQ(script.shown().size(), before + 1);
        EXPECT_EQ(script.shown().last().caption, "Invalid image file");
        const QString said = script.shown().last().text;
        const QString head = "File chosen is not a picture that can be shown:\n" +
                             QDir::toNativeSeparators(file) + "\n\n";
        // The message names the file first and gives the reason after a blank line. Only a part of
        // the reason is compared, so the reader may say more around it.
        EXPECT_TRUE(said.startsWith(head)) << said.toStdString();
        EXPECT_TRUE(said.mid(head.size()).contains(QLatin1String(r.reason))) << said.toStdString();
        EXPECT_EQ(editor->ALAYOUT[n].descriptor.field(77, 3), "090");
        EXPECT_EQ(picture->FILENAME(), path("assets/blue.bmp"));
        EXPECT_FALSE(editor->LCHANGE);
    }
    QFile::remove(path("assets/pipe.bmp"));

    // A picture from outside the picture folder, even one named as a file
    // there: refused with the file named, and nothing changes.
    ASSERT_TRUE(QDir().mkpath(path("elsewhere")));
    // A copy of the red picture under the name of the blue one that the control already shows. If
    // only the file name were compared, it would pass as a file of the picture folder.
    ASSERT_TRUE(QFile::copy(path("assets/red.bmp"), path("elsewhere/blue.bmp")));
    test::onNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(path("elsewhere/blue.bmp"));
        static_cast<QDialog*>(dialog)->accept();
    });
    editor->SELECTIMAGE();
    // Three messages from the loop and this one, which is therefore at index 3.
    ASSERT_EQ(script.shown().size(), 4);
    EXPECT_EQ(script.shown()[3].caption, "Invalid image file");
    EXPECT_TRUE(script.shown()[3].text.endsWith(path("elsewhere/blue.bmp")));
    EXPECT_EQ(editor->ALAYOUT[n].descriptor.field(77, 3), "090");
    EXPECT_EQ(picture->FILENAME(), path("assets/blue.bmp"));
    EXPECT_FALSE(editor->LCHANGE);
}

// A frame is turned here before it has a picture. Choosing one afterwards must put both the
// control's rotation and the descriptor's field back to 0, in the same way as for an ordinary
// picture.
TEST_F(EditorCommandsTest, FramePictureTurnedThenReplacedShowsUnturned) {
    editor->OADPOINT = QPoint(120, 200);
    ASSERT_TRUE(editor->ADDTIMAGE());
    int n = 0;
    auto* frame = first<TCONTROL>(&n);
    ASSERT_NE(frame, nullptr);
    editor->EDITLAYOUT();
    editor->OSELEDIT = frame;
    editor->OSELIMAGE = frame;
    editor->IMAGEROTATE();
    EXPECT_EQ(frame->ROTATION(), 90);
    EXPECT_EQ(editor->ALAYOUT[n].descriptor.field(77, 3), "090");

    QString folder;
    test::onNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(shownFilters(dialog), QStringList({"*.BMP", "All files"}));
        folder = dialog->directory().absolutePath();
        dialog->selectFile(path("assets/red.bmp"));
        static_cast<QDialog*>(dialog)->accept();
    });
    editor->SELECTIMAGE();
    // The frame has no file whose folder could be shown, so the dialog starts in the assets folder
    // instead.
    EXPECT_EQ(folder, QDir(path("assets")).absolutePath()) << "no current file: the pictures";
    EXPECT_EQ(frame->ROTATION(), 0);
    EXPECT_EQ(editor->ALAYOUT[n].descriptor.field(77, 3), "000");
    EXPECT_EQ(frame->FILENAME(), path("assets/red.bmp"));

    saveAndReload("Framed");
    frame = first<TCONTROL>(&n);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->FILENAME(), path("assets/red.bmp"));
    EXPECT_EQ(frame->ROTATION(), 0);
}

// --- quick help -------------------------------------------------------------

// Records what the program asks the desktop to open.
TEST_F(EditorCommandsTest, QuickHelpButtonOpensTheHelpAtTheModesPage) {
    writeFile("qf_help.chm", "help");
    test::FakeDesktop desktop;
    // Pairs each way of entering a mode with its help page. The functions are called later, in the
    // loop, and use the editor through the test itself, so they must not outlive it.
    const struct {
        std::function<void()> enter;
        const char* page;
    } modes[] = {
        {[&] { editor->EDITLAYOUT(); }, "selectmode.html"},
        {[&] { editor->EDITFORM(); }, "textmode.html"},
        {[&] {
             rt::MessageScript yes;
             // EDITBACK puts a question that has to be answered with Yes for the mode to change.
             // The script lasts only for this call.
             yes.answer(rt::MessageAnswer::Yes);
             editor->EDITBACK();
         },
         "backgroundmode.html"},
        {[&] { editor->FORMVIEW(); }, "previewmode.html"},
    };
    QStringList asked;
    for (const auto& m : modes) {
        m.enter();
        shell->dispatchCommand("OPENQUICKHELP");
        asked.append("xchm file:" + path("qf_help.chm") + "#xchm:/" + m.page);
    }
    // The viewers are started as separate processes, so their calls arrive some time after the
    // command has returned.
    ASSERT_TRUE(desktop.waitForCalls(4));
    QStringList calls = desktop.calls();  // the viewers run side by side
    // The order in which the calls arrive is not fixed. Sorting both lists compares which pages
    // were opened, not which viewer was quicker.
    calls.sort();
    asked.sort();
    EXPECT_EQ(calls, asked);

    editor->hide();  // a closed editor that OACTIVE still names gets no request
    shell->dispatchCommand("OPENQUICKHELP");
    // The count is still the four from the loop, one for each mode, so the hidden editor added
    // none.
    EXPECT_EQ(desktop.helpViewerQueries(), 4);
}

// --- commands on the wrong kind ---------------------------------------------

TEST_F(EditorCommandsTest, CommandsLeaveOtherKindsAlone) {
    editor->OADPOINT = QPoint(20, 200);
    ASSERT_TRUE(editor->ADDIMAGE());
    editor->OADPOINT = QPoint(20, 60);
    editor->ADDRTEXTFIELD();
    editor->EDITLAYOUT();
    auto* picture = first<ACONTROL>();
    auto* rich = first<MULTIRICH>();
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(rich, nullptr);
    struct Selected {
        const char* what;
        QWidget* edit;
        QWidget* image;
    } selections[] = {{"nothing", nullptr, nullptr},
                      {"a picture", picture, picture},
                      {"a rich text", rich, nullptr}};
    const char* commands[] = {"TEXTLEFT",    "SELECTFONT",   "BGCOLORCLEAR", "NUMFONT",
                              "NUMBERLEFT",  "NUMBERCENTER", "NUMBERRIGHT",  "IMAGESTRETCH",
                              "IMAGEROTATE", "SELECTIMAGE"};
    for (const Selected& s : selections) {
        for (const char* command : commands) {
            const QByteArray name(command);
            // The pairs in which the command suits the selection: three commands for the rich text
            // and three for the picture. A command added to the list above needs its place here if
            // it suits one of them.
            const bool applies =
                (s.edit == rich &&
                 (name == "TEXTLEFT" || name == "SELECTFONT" || name == "BGCOLORCLEAR")) ||
                (s.edit == picture && (name.startsWith("IMAGE") || name == "SELECTIMAGE"));
            if (applies) continue;
            SCOPED_TRACE(std::string(command) + " with " + s.what);
            editor->OSELEDIT = s.edit;
            editor->OSELIMAGE = s.image;
            editor->LCHANGE = false;
            // Copies, not references, so they keep the state from before the command. The design
            // was new, so the two objects added above are in slots 1 and 2.
            const QList<ObjectDescriptor> before = {editor->ALAYOUT[1].descriptor,
                                                    editor->ALAYOUT[2].descriptor};
            ASSERT_TRUE(QMetaObject::invokeMethod(editor, command));
            EXPECT_FALSE(editor->LCHANGE);
            EXPECT_EQ(editor->ALAYOUT[1].descriptor, before[0]);
            EXPECT_EQ(editor->ALAYOUT[2].descriptor, before[1]);
        }
    }
    // A picture hidden in preview mode has no slot: stretch and turn do nothing.
    editor->FORMVIEW();
    editor->OSELEDIT = picture;
    editor->IMAGEROTATE();
    editor->IMAGESTRETCH();
    EXPECT_FALSE(editor->LCHANGE);
}

}  // namespace
}  // namespace qf
