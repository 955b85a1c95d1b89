// Every product's caption names the product once, and a design's caption
// reads the same after it is saved and after it is opened again.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>

#include "app/programcommands.h"
#include "dialogs/contextmenus.h"
#include "dialogs/designdialogs.h"
#include "editor/editorlaunch.h"
#include "editor/editorwindow.h"
#include "editorshell.h"
#include "harness/modal.h"
#include "products/acknowledgments/acknowledgmentsprofile.h"
#include "products/bookmarks/bookmarksprofile.h"
#include "products/calendars/calendarsprofile.h"
#include "products/folders/foldersprofile.h"
#include "products/gravemarkers/gravemarkersprofile.h"
#include "products/hangers/hangersprofile.h"
#include "products/postcards/postcardsprofile.h"
#include "products/prayercards/prayercardsprofile.h"
#include "products/programs/programsprofile.h"
#include "products/regbook/regbookprofile.h"
#include "products/yahrzeit/yahrzeitprofile.h"

namespace qf {
namespace {

// Opens the shell on one product, prayer cards; the other products' editors are opened in that
// same shell, through the program commands registered before it.
class Captions : public test::EditorShellTest {
protected:
    void SetUp() override {
        EditorShellTest::SetUp();
        registerProgramCommands();
        openShell(prayerCardsProfile());
    }

    // Closes `e`; an editor opened from the product's command brings its
    // chooser back, which is cancelled.
    void closeEditor(EditorWindow* e, bool chooserReturns) {
        // The chooser's answer is arranged before close(), as the chooser comes up in consequence
        // of it. With false nothing is arranged, since no chooser is expected.
        if (chooserReturns)
            test::onNextModal([](QWidget* w) {
                if (auto* chooser = qobject_cast<QDialog*>(w)) chooser->reject();
            });
        e->close();
        settle();
    }
};

// Each row runs a full round: new design from the chooser, save as "Smith", compare, close,
// reopen, compare again. The caption is the format's description, then a hyphen with two blanks on
// either side, then the design's name.
TEST_F(Captions, ReadTheSameAfterSaveAndAfterReopening) {
    const struct {
        const ProductProfile& profile;
        const char* format;
        const char* caption;  // of a design "Smith" of that format
    } rows[] = {
        {prayerCardsProfile(), "PC01", "Prayer Card 2 1/2 x 4 1/4 (8 per sheet)  -  Smith"},
        {foldersProfile(), "FO01", "Folder 11 x 8 1/2 (bi-fold)  -  Smith"},
        {acknowledgmentsProfile(), "AK01", "Thank You Card 8 1/2 x 5 1/2 (2-up)  -  Smith"},
        {programsProfile(), "PG02", "Program 11 x 8 1/2 (tri-fold)  -  Smith"},
        {regBookProfile(), "RB01", "Register Book Page 8 1/2 x 11  -  Smith"},
        {bookmarksProfile(), "BK01", "Bookmark 2 3/4 x 8 1/2 (4 per sheet)  -  Smith"},
        {calendarsProfile(), "CA01", "Calendar 8 1/2 x 11  -  Smith"},
        {graveMarkersProfile(), "GM04",
         "Grave Marker/Sign Tent 8 1/2 x 11 (folds in half)  -  Smith"},
        {postCardsProfile(), "PO01", "PostCard 5 1/2 x 4 1/4 (4 per sheet)  -  Smith"},
        {hangersProfile(), "HA01", "Procession Tag, 3 x 8 (2 per sheet)  -  Smith"},
        {yahrzeitProfile(), "YZ02", "Yahrzeit Calendar Cards 2 1/2 x 4 1/4 (8-up)  -  Smith"},
    };
    for (const auto& row : rows) {
        const QString format = QString::fromLatin1(row.format);
        const std::string caption = row.caption;
        SCOPED_TRACE(row.format);
        // A new design of the format, from the chooser.
        test::onNextModal([format](QWidget* w) {
            // Runs inside openProductEditor(), which waits on this modal chooser, so it must be in
            // place before that call. The format is selected first, as the button then acts on the
            // selection.
            auto* chooser = qobject_cast<DLGSELECTLAYOUT*>(w);
            ASSERT_NE(chooser, nullptr);
            test::selectFormat(chooser->formatList(), format);
            chooser->findChild<QAbstractButton*>("PUSHBUTTON5")->click();
        });
        EditorWindow* e = openProductEditor(*shell_, row.profile);
        ASSERT_NE(e, nullptr);
        // A context menu may stand open over the new editor; it is closed so that it cannot get in
        // the way of the save.
        if (auto* menu = e->findChild<ContextMenu*>()) menu->close();
        // Stops here if the chooser opened another format, as the captions compared below would
        // belong to the wrong row.
        ASSERT_EQ(e->CFORMAT, format);

        // The design has no name yet, so SAVE() asks for one in this dialog; the name typed here
        // is what the caption must end with.
        test::onNextModal([](QWidget* w) {
            auto* dialog = qobject_cast<DLGSAVELAYOUT*>(w);
            ASSERT_NE(dialog, nullptr);
            dialog->nameField()->setText(QStringLiteral("Smith"));
            dialog->findChild<QAbstractButton*>("PUSHBUTTON1")->click();
        });
        ASSERT_TRUE(e->SAVE());
        EXPECT_EQ(e->windowTitle().toStdString(), caption) << "after the save";
        closeEditor(e, true);

        // Item 1 has to be the design just saved. Every row saves under the same name "Smith", so
        // the format check is what tells this design from those of earlier rows.
        EditorWindow* again = OPENITEM(*shell_, 1);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->CFORMAT, format);
        EXPECT_EQ(again->windowTitle().toStdString(), caption) << "opened again";
        closeEditor(again, false);  // opened from the recent list
    }
}

}  // namespace
}  // namespace qf
