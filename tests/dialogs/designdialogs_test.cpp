#include "dialogs/designdialogs.h"

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include "data/tables.h"
#include "editor/shippedfolder.h"
#include "harness/filebytes.h"
#include "harness/modal.h"
#include "harness/othermember.h"
#include "harness/refusedfolder.h"
#include "harness/startfolderfixture.h"
#include "runtime/fs/startfolder.h"
#include "runtime/gui/messagebox.h"

namespace qf {
namespace {

using rt::MessageAnswer;

QStringList texts(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out.append(list->item(i)->text().trimmed());
    return out;
}

QString current(const QListWidget* list) {
    return list->currentItem() ? list->currentItem()->text().trimmed() : QString();
}

void click(QWidget* dialog, const char* name) {
    auto* b = dialog->findChild<QPushButton*>(QLatin1String(name));
    ASSERT_TRUE(b) << name;
    b->click();
}

bool enabled(QWidget* dialog, const char* name) {
    return dialog->findChild<QPushButton*>(QLatin1String(name))->isEnabled();
}

// Names of the designs of a format, as stored and not deleted.
QStringList storedNames(const QString& format) {
    QStringList names;
    data::LAYOUTS t(true, true);
    for (t.goTop(); !t.eof(); t.skip())
        if (t.FOID().toString().trimmed() == format) names.append(t.LODE().toString().trimmed());
    names.sort();
    return names;
}

class DesignDialogsTest : public test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        ASSERT_TRUE(test::copyShippedData(dir_.path()));
    }
    // Stands a second table object on a design and locks it, as another
    // workstation would.
    std::unique_ptr<data::LAYOUTS> holdLock(const QString& format, const QString& name) {
        auto other = std::make_unique<data::LAYOUTS>(true, false);
        other->goTop();
        EXPECT_TRUE(other->locate([&](rt::Table&) {
            return other->FOID().toString().trimmed() == format &&
                   other->LODE().toString().trimmed() == name;
        }));
        EXPECT_TRUE(other->rlock());
        return other;
    }
};

TEST_F(DesignDialogsTest, ChooserListsTheProductsFormatsAndPreselectsTheNewestDesign) {
    test::addDesign("PC01", "Zeta", "2026010110:00:00");
    test::addDesign("PC01", "Alpha", "2026010111:00:00");
    test::addDesign("PC02", "Newest", "2026020109:00:00");
    test::addDesign("FO01", "Folder", "2026030109:00:00");  // another product

    DLGSELECTLAYOUT d(nullptr, "PC01", "Select a prayer card", "PC0", "");
    EXPECT_EQ(d.windowTitle(), "Select a prayer card");
    // Prayer-card formats only, by description.
    const QStringList formats = texts(d.formatList());
    ASSERT_EQ(formats.size(), 4);
    EXPECT_EQ(formats, (QStringList{"2 1/2 x 4 1/4 (8 per sheet)", "3 2/3 x 4 1/4 (6 per sheet)",
                                    "4 1/4 x 2 3/4 (8 per sheet)", "Fold-over 5 x 4 1/4 (4-up)"}));
    // The newest design of the product, with its own format, though the
    // editor named PC01.
    EXPECT_EQ(d.FID, "PC02");
    EXPECT_EQ(d.CFOR, "PC02");
    EXPECT_EQ(texts(d.designList()), QStringList{"Newest"});
    EXPECT_EQ(current(d.designList()), "Newest");
    EXPECT_TRUE(QFile::exists(path("dt.ntx")));

    // Another format lists its designs by name, the first selected.
    for (int i = 0; i < d.formatList()->count(); ++i)
        if (d.formatList()->item(i)->data(Qt::UserRole).toString().trimmed() == "PC01")
            d.formatList()->setCurrentRow(i);
    EXPECT_EQ(d.CFOR, "PC01");
    EXPECT_EQ(texts(d.designList()), (QStringList{"Alpha", "Zeta"}));
    EXPECT_EQ(current(d.designList()), "Alpha");

    // Open answers the stored name with its trailing blanks.
    d.designList()->setCurrentRow(1);
    click(&d, "PUSHBUTTON1");
    EXPECT_EQ(d.RESULT, 1);
    EXPECT_EQ(d.FID, "PC01");
    EXPECT_EQ(d.LDE, QString("Zeta").leftJustified(40));
    EXPECT_FALSE(d.LRNMDEL);
}

// A start folder where the program once ran as another user: dt.ntx is
// that user's, and the clerk may only read it. The newest design is still
// preselected, nothing is said, and the file stays byte for byte.
TEST_F(DesignDialogsTest, AnotherUsersOrderFileIsLeftAndTheNewestDesignIsStillPreselected) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as another user";
    constexpr uid_t kClerk = 4321, kOther = 4322;
    constexpr gid_t kGroup = 100;
    test::addDesign("PC01", "Older", "2026010110:00:00");
    { DLGSELECTLAYOUT first(nullptr, "PC01", "", "PC0", ""); }  // dt.ntx made
    test::addDesign("PC02", "Newest", "2026020109:00:00");
    const QByteArray folder = QFile::encodeName(dir_.path());
    const test::RootAgainAtEnd asRoot(folder.toStdString());
    ASSERT_EQ(::chown(folder.constData(), kClerk, kGroup), 0);
    ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    for (const QString& name : QDir(dir_.path()).entryList(QDir::Files))
        ASSERT_EQ(::chown(QFile::encodeName(path(name)).constData(),
                          name == "dt.ntx" ? kOther : kClerk, kGroup),
                  0);
    ASSERT_EQ(::chmod(QFile::encodeName(path("dt.ntx")).constData(), 0644), 0);
    const QByteArray before = test::readAll(path("dt.ntx"));
    test::actAs(kClerk, kGroup);
    const auto rootAgain = qScopeGuard([] { test::actAs(0, 0); });
    rt::MessageScript script;
    DLGSELECTLAYOUT d(nullptr, "PC01", "", "PC0", "");
    EXPECT_FALSE(d.refused());
    EXPECT_TRUE(script.shown().isEmpty());
    EXPECT_EQ(d.FID, "PC02");
    EXPECT_EQ(current(d.designList()), "Newest");
    EXPECT_EQ(test::readAll(path("dt.ntx")), before);
}

// The designs list was read as the chooser opened; what another
// workstation saved or deleted meanwhile shows when the clerk comes back
// to the chooser, the design chosen staying chosen.
TEST_F(DesignDialogsTest, DesignsSavedElsewhereShowWhenTheChooserIsActiveAgain) {
    test::addDesign("PC01", "Alpha", "2026010110:00:00");
    test::addDesign("PC01", "Zeta", "2026010111:00:00");
    DLGSELECTLAYOUT d(nullptr, "PC01", "", "PC0", "Zeta");
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    ASSERT_EQ(texts(d.designList()), (QStringList{"Alpha", "Zeta"}));
    test::addDesign("PC01", "Beta", "2026010112:00:00");
    {
        auto other = holdLock("PC01", "Alpha");
        ASSERT_TRUE(other->deleteRecord() && other->commit());
    }
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    EXPECT_EQ(texts(d.designList()), (QStringList{"Alpha", "Zeta"}));
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    EXPECT_EQ(texts(d.designList()), (QStringList{"Beta", "Zeta"}));
    EXPECT_EQ(current(d.designList()), "Zeta");
    EXPECT_TRUE(enabled(&d, "PUSHBUTTON1"));
}

// A mouse click on row `row` of `list`, as the clerk makes it, and then
// what it set going.
void clickRow(QListWidget* list, int row) {
    ASSERT_TRUE(list->item(row)) << row;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
    QCoreApplication::processEvents();
}

int formatRow(const QListWidget* formats, const QString& code) {
    for (int i = 0; i < formats->count(); ++i)
        if (formats->item(i)->data(Qt::UserRole).toString().trimmed() == code) return i;
    return -1;
}

// A chooser that stays active while another workstation saves reads its
// designs list again as the clerk uses it: a design or a format chosen with
// the mouse; the design clicked stays chosen and highlighted.
TEST_F(DesignDialogsTest, DesignsSavedElsewhereShowAsTheActiveChooserIsUsed) {
    const struct {
        const char* what;
        bool byFormat;
        const char* chosen;
    } rows[] = {{"a design chosen", false, "Alpha"}, {"a format chosen", true, "Alpha"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(test::copyShippedData(dir_.path()));
        test::addDesign("PC01", "Alpha", "2026010110:00:00");
        test::addDesign("PC01", "Zeta", "2026010111:00:00");
        test::addDesign("PC02", "Other", "2026010111:00:00");
        DLGSELECTLAYOUT d(nullptr, "PC01", "", "PC0", "Zeta");
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        if (row.byFormat) {
            clickRow(d.formatList(), formatRow(d.formatList(), "PC02"));
            ASSERT_EQ(texts(d.designList()), QStringList{"Other"});
        }
        test::addDesign("PC01", "Beta", "2026010112:00:00");
        rt::MessageScript script;
        if (row.byFormat)
            clickRow(d.formatList(), formatRow(d.formatList(), "PC01"));
        else
            clickRow(d.designList(), 0);
        EXPECT_TRUE(d.isActiveWindow());
        EXPECT_EQ(texts(d.designList()), (QStringList{"Alpha", "Beta", "Zeta"}));
        EXPECT_EQ(current(d.designList()), row.chosen);
        ASSERT_EQ(d.designList()->selectedItems().size(), 1);
        EXPECT_EQ(d.designList()->selectedItems()[0]->text().trimmed(), row.chosen);
        EXPECT_TRUE(script.shown().isEmpty());
        // Read as it is used, not over and over: the list's own choice of
        // the design as it is read again is not a use.
        test::addDesign("PC01", "Gamma", "2026010113:00:00");
        QCoreApplication::processEvents();
        EXPECT_EQ(texts(d.designList()), (QStringList{"Alpha", "Beta", "Zeta"}));
    }
}

// A click on the format or the design already chosen reads the list again
// too: a format with no design lists one saved elsewhere, clicked once and
// again; the one design listed, clicked, lists a second saved elsewhere.
TEST_F(DesignDialogsTest, DesignsSavedElsewhereShowAsTheChosenRowIsClickedAgain) {
    const struct {
        const char* what;
        const char* format;
        QStringList before;  // listed before the save elsewhere
        QStringList after;
    } rows[] = {
        {"the chosen format, none listed", "PC02", {}, {"A Card One"}},
        {"the one design listed", "PC01", {"Alpha"}, {"A Card One", "Alpha"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(test::copyShippedData(dir_.path()));
        test::addDesign("PC01", "Alpha", "2026010110:00:00");
        DLGSELECTLAYOUT d(nullptr, row.format, "", "PC0", row.before.value(0));
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        const int format = formatRow(d.formatList(), row.format);
        clickRow(d.formatList(), format);
        ASSERT_EQ(d.formatList()->currentRow(), format);
        ASSERT_EQ(texts(d.designList()), row.before);
        EXPECT_EQ(enabled(&d, "PUSHBUTTON1"), !row.before.isEmpty());

        test::addDesign(row.format, "A Card One", "2026010112:00:00");
        rt::MessageScript script;
        for (int again = 0; again < 2; ++again) {
            if (row.before.isEmpty())
                clickRow(d.formatList(), format);
            else
                clickRow(d.designList(), int(texts(d.designList()).indexOf(row.before[0])));
            EXPECT_EQ(texts(d.designList()), row.after) << "click " << again + 1;
        }
        EXPECT_EQ(current(d.designList()), row.before.value(0, row.after[0]));
        ASSERT_EQ(d.designList()->selectedItems().size(), 1);
        EXPECT_TRUE(enabled(&d, "PUSHBUTTON1"));
        EXPECT_TRUE(script.shown().isEmpty());
    }
}

// Open, a double click, or a click that chooses it, on a design another
// workstation deleted since the list was read: said, and the chooser stays,
// its list read again with the first design chosen, for the clerk to choose
// again.
TEST_F(DesignDialogsTest, OpenOnADesignDeletedElsewhereKeepsTheChooser) {
    enum class Action { Open, DoubleClick, Click };
    const struct {
        const char* what;
        Action action;
        const char* chosenFirst;
    } rows[] = {{"Open pressed", Action::Open, "Zeta"},
                {"double-clicked", Action::DoubleClick, "Zeta"},
                {"chosen with a click", Action::Click, "Alpha"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(test::copyShippedData(dir_.path()));
        test::addDesign("PC01", "Alpha", "2026010110:00:00");
        test::addDesign("PC01", "Zeta", "2026010111:00:00");
        DLGSELECTLAYOUT d(nullptr, "PC01", "", "PC0", row.chosenFirst);
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        {
            auto other = holdLock("PC01", "Zeta");
            ASSERT_TRUE(other->deleteRecord() && other->commit());
        }
        test::addDesign("PC01", "Beta", "2026010112:00:00");
        auto* open = d.findChild<QPushButton*>("PUSHBUTTON1");
        QListWidget* list = d.designList();
        ASSERT_EQ(texts(list), (QStringList{"Alpha", "Zeta"}));
        const QPoint zeta = list->visualItemRect(list->item(1)).center();
        rt::MessageScript script;
        switch (row.action) {
            case Action::Open:
                QTest::mouseClick(open, Qt::LeftButton);
                break;
            case Action::DoubleClick:
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, zeta);
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, zeta);
                break;
            case Action::Click:
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, zeta);
                break;
        }
        QCoreApplication::processEvents();
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Design not found.");
        EXPECT_EQ(script.shown()[0].text,
                  "The design \"Zeta\" is no longer in the layouts table.\nIt may have been "
                  "renamed or deleted at another workstation.");
        EXPECT_TRUE(d.isVisible());
        EXPECT_NE(d.RESULT, 1);
        EXPECT_TRUE(d.LDE.isEmpty());
        EXPECT_EQ(texts(list), (QStringList{"Alpha", "Beta"}));
        EXPECT_EQ(current(list), "Alpha");
        ASSERT_EQ(list->selectedItems().size(), 1);
        EXPECT_EQ(list->selectedItems()[0]->text().trimmed(), "Alpha");

        clickRow(list, 1);
        QTest::mouseClick(open, Qt::LeftButton);
        EXPECT_EQ(d.RESULT, 1);
        EXPECT_EQ(d.FID, "PC01");
        EXPECT_EQ(d.LDE, QString("Beta").leftJustified(40));
        EXPECT_EQ(script.shown().size(), 1);
    }
}

TEST_F(DesignDialogsTest, ChooserWithALastDesignKeepsTheEditorsFormat) {
    test::addDesign("PC01", "Smith", "2026010110:00:00");
    test::addDesign("PC01", "Jones", "2026010109:00:00");
    test::addDesign("PC02", "Newest", "2026020109:00:00");
    DLGSELECTLAYOUT d(nullptr, "PC01", "", "PC0", "Smith");
    EXPECT_EQ(d.windowTitle(), "Select a ticket layout");
    EXPECT_EQ(d.FID, "PC01");
    EXPECT_EQ(current(d.designList()), "Smith");
    // New answers the format and no name; Cancel is not a choice.
    click(&d, "PUSHBUTTON5");
    EXPECT_EQ(d.RESULT, 1);
    EXPECT_EQ(d.LDE, "");

    DLGSELECTLAYOUT c(nullptr, "PC01", "", "PC0", "Smith");
    click(&c, "PUSHBUTTON4");
    EXPECT_NE(c.RESULT, 1);
}

// The chooser constructed directly, over a formats table that can only be
// read (on a disk that can only be read, or by a user who may not write
// it, nor the layouts): its own guard names the tables once, with what frees
// them, and it opens no window.
TEST_F(DesignDialogsTest, ChooserOverATableThatCanOnlyBeReadOpensNoWindow) {
    const struct {
        test::RefusalCause cause;
        const char* what;
        const char* starts;  // the tables named
        const char* remedy;  // the start of what frees it
    } rows[] = {
        {test::RefusalCause::ReadOnlyDisk, "a disk that can only be read",
         "The formats table cannot be opened.\n", "Make the disk that holds "},
        {test::RefusalCause::NoRight, "a user who may not write it",
         "The formats table and the layouts table cannot be opened.\n",
         "Have the user root, who owns "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString folder =
            QDir::cleanPath(dir_.path()) + "/" + QString(row.what).replace(' ', '-');
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(test::copyShippedData(folder));
        test::RefusedFolder readOnly(row.cause, folder);
        if (!readOnly.unavailable().isEmpty()) GTEST_SKIP() << readOnly.unavailable().toStdString();
        ASSERT_TRUE(rt::setStartFolder(readOnly.folder()));
        ASSERT_TRUE(readOnly.begin());
        rt::MessageScript messages;
        test::ModalGuard noWindow;
        DLGSELECTLAYOUT d(nullptr, "PC01", "", "PC0", "");
        EXPECT_TRUE(d.refused());
        EXPECT_EQ(d.SHOW(), 0);
        readOnly.free();
        EXPECT_EQ(noWindow.count, 0);
        EXPECT_FALSE(d.isVisible());
        ASSERT_EQ(messages.shown().size(), 1);
        const QString text = messages.shown()[0].text;
        EXPECT_TRUE(text.startsWith(QString::fromLatin1(row.starts))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromLatin1(row.remedy))) << text.toStdString();
        ASSERT_TRUE(rt::setStartFolder(dir_.path()));
    }
}

// The chooser over a folder whose formats table this user may write and
// whose layouts table it may not (its table file, or its memo file too): its
// Delete and Rename could not be done, so it opens no window, and one box
// names the layouts table's files that refuse, with what frees them.
TEST_F(DesignDialogsTest, ChooserOverALayoutsTableThatMayNotBeWrittenOpensNoWindow) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as another user";
    const QStringList rows[] = {{"layout.dbf"}, {"layout.dbf", "layout.dbt"}};
    for (const QStringList& refused : rows) {
        SCOPED_TRACE(refused.join(", ").toStdString());
        const QString folder = path(QString::number(refused.size())) + "/";
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(test::copyShippedData(folder));
        ASSERT_TRUE(rt::setStartFolder(folder));
        // The clerk reaches the folder through its parents, and writes in it.
        for (QString up = QFileInfo(QDir::cleanPath(folder)).absolutePath(); up != "/";
             up = QFileInfo(up).absolutePath()) {
            struct stat st {};
            const QByteArray dir = QFile::encodeName(up);
            ASSERT_EQ(::stat(dir.constData(), &st), 0);
            if (!(st.st_mode & S_IXOTH)) {
                ASSERT_EQ(::chmod(dir.constData(), (st.st_mode & 07777) | S_IXOTH), 0);
            }
        }
        // Root's folder with an entry letting the clerk write in it: one
        // everyone writes in would let anyone have put the tables there.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        ASSERT_EQ(QProcess::execute("setfacl", {"-m", "u:65534:rwx", folder}), 0);
        for (const QString& f : QDir(folder).entryList(QDir::Files))
            ASSERT_EQ(::chmod(QFile::encodeName(folder + f).constData(),
                              refused.contains(f) ? 0644 : 0666),
                      0);
        rt::MessageScript messages;
        test::ModalGuard noWindow;
        {
            ::setfsgid(65534);
            ::setfsuid(65534);
            const auto root = qScopeGuard([] {
                ::setfsuid(0);
                ::setfsgid(0);
            });
            DLGSELECTLAYOUT d(nullptr, "PC01", "", "PC0", "");
            EXPECT_TRUE(d.refused());
            EXPECT_EQ(d.SHOW(), 0);
            EXPECT_FALSE(d.isVisible());
        }
        EXPECT_EQ(noWindow.count, 0);
        ASSERT_EQ(messages.shown().size(), 1);
        const QString text = messages.shown()[0].text;
        EXPECT_TRUE(text.startsWith("The layouts table cannot be opened.\n")) << text.toStdString();
        for (const QString& f : refused) EXPECT_TRUE(text.contains(folder + f)) << f.toStdString();
        EXPECT_FALSE(text.contains("formats")) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QString(", let this user write %1, then try again.")
                                      .arg(refused.size() > 1 ? "them" : "it")))
            << text.toStdString();
        ASSERT_TRUE(rt::setStartFolder(dir_.path()));
    }
}

TEST_F(DesignDialogsTest, ChooserWithoutDesignsOffersOnlyNewAndCancel) {
    DLGSELECTLAYOUT d(nullptr, "PC01", "", "PC0", "");
    // No design: the first format by description.
    EXPECT_EQ(d.FID, "PC01");
    EXPECT_EQ(d.designList()->count(), 0);
    EXPECT_FALSE(enabled(&d, "PUSHBUTTON1"));
    EXPECT_FALSE(enabled(&d, "PUSHBUTTON2"));
    EXPECT_FALSE(enabled(&d, "PUSHBUTTON3"));
    EXPECT_TRUE(enabled(&d, "PUSHBUTTON5"));
    // Captions are never cut, whatever the dialog font.
    for (const QLabel* label : d.findChildren<QLabel*>())
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
}

TEST_F(DesignDialogsTest, DeleteTakesOnlyTheExactDesignAndWaitsForItsLock) {
    test::addDesign("PC01", "Smith Family", "2026010109:00:00");
    test::addDesign("PC01", "Smith", "2026010110:00:00");
    test::addDesign("PC01", "Other", "2026010108:00:00");
    DLGSELECTLAYOUT d(nullptr, "PC01", "", "PC0", "Smith");
    ASSERT_EQ(current(d.designList()), "Smith");

    {  // Cancel in the question changes nothing.
        rt::MessageScript script;
        script.answer(MessageAnswer::Cancel);
        click(&d, "PUSHBUTTON3");
        EXPECT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Delete selected card.");
        EXPECT_EQ(script.shown()[0].text, "The selected card will be permanently deleted.");
    }
    auto other = holdLock("PC01", "Smith");
    {  // Held elsewhere: told before anything is asked, with why and what
       // frees it; Retry asks again, Cancel gives up.
        rt::MessageScript script;
        script.answer(MessageAnswer::Retry).answer(MessageAnswer::Cancel);
        click(&d, "PUSHBUTTON3");
        ASSERT_EQ(script.shown().size(), 2);
        for (const rt::ShownMessage& shown : script.shown()) {
            EXPECT_EQ(shown.caption, "Network lock unattainable");
            EXPECT_EQ(shown.text,
                      "Record can not be deleted at this time.\nThe design \"Smith\" is in use at "
                      "another workstation. Close it there, then choose Retry.");
            EXPECT_EQ(shown.buttons, rt::MessageButtons::RetryCancel);
        }
    }
    EXPECT_EQ(storedNames("PC01"), (QStringList{"Other", "Smith", "Smith Family"}));
    EXPECT_FALSE(d.LRNMDEL);

    {  // Released meanwhile: asked, then deleted.
        rt::MessageScript script;
        script.answer(MessageAnswer::Ok);
        other->unlock();
        click(&d, "PUSHBUTTON3");
        ASSERT_EQ(script.shown().size(), 1);  // the lock came at once
        EXPECT_EQ(script.shown()[0].caption, "Delete selected card.");
    }
    EXPECT_EQ(storedNames("PC01"), (QStringList{"Other", "Smith Family"}));
    EXPECT_EQ(texts(d.designList()), (QStringList{"Other", "Smith Family"}));
    EXPECT_TRUE(d.LRNMDEL);
    // Marked deleted, the record stays in the file (the table is shared, and
    // nothing packs it), and no listing shows it: the chooser's, another
    // chooser's, the table read record by record.
    {
        rt::Table t;
        ASSERT_TRUE(t.open(path("layout.dbf"), {true, true}));
        QStringList marked;
        for (quint32 r = 1; r <= t.recCount(); ++r)
            if (t.goTo(r) && t.deleted()) marked << t.fieldGet("LODE").toString().trimmed();
        EXPECT_EQ(marked, QStringList{"Smith"});
    }
    DLGSELECTLAYOUT again(nullptr, "PC01", "", "PC0", "");
    EXPECT_EQ(texts(again.designList()), (QStringList{"Other", "Smith Family"}));
}

TEST_F(DesignDialogsTest, DeletingTheLastDesignDisablesOpenRenameDelete) {
    test::addDesign("PC01", "Only", "2026010109:00:00");
    DLGSELECTLAYOUT d(nullptr, "PC01", "", "PC0", "Only");
    rt::MessageScript script;
    script.answer(MessageAnswer::Ok);
    click(&d, "PUSHBUTTON3");
    EXPECT_EQ(d.designList()->count(), 0);
    EXPECT_FALSE(enabled(&d, "PUSHBUTTON1"));
    EXPECT_FALSE(enabled(&d, "PUSHBUTTON3"));
    click(&d, "PUSHBUTTON4");
    EXPECT_TRUE(d.LRNMDEL);  // stays set though the dialog was cancelled
}

TEST_F(DesignDialogsTest, RenameRefusesTakenNamesAndWaitsForTheLock) {
    test::addDesign("PC01", "Smith", "2026010110:00:00");
    test::addDesign("PC01", "Jones", "2026010109:00:00");
    test::addDesign("PC02", "Brown", "2026010108:00:00");

    // The rename dialog alone: taken names of the same format, letter case
    // aside, and an empty name are refused; a name only
    // another format bears is accepted, without its blanks.
    struct Case {
        const char* typed;
        const char* caption;  // empty: accepted
    } cases[] = {
        {"smith", "Name already exists."},
        {"Jones", "Name already exists."},
        {"   ", "Name already exists."},
        {"Brown", ""},
        {"  New Name  ", ""},
        {"1234567890123456789012345678901234567890", ""},
    };
    for (const Case& c : cases) {
        DLGRENAMELAYOUT r(nullptr, "Jones", "PC01");
        EXPECT_EQ(r.nameField()->text(), "Jones");
        r.nameField()->setText(c.typed);
        rt::MessageScript script;
        click(&r, "PUSHBUTTON1");
        if (QString(c.caption).isEmpty()) {
            EXPECT_EQ(r.RESULT, 1) << c.typed;
            EXPECT_EQ(r.CNEWNAME, QString(c.typed).trimmed());
            EXPECT_TRUE(script.shown().isEmpty()) << c.typed;
        } else {
            EXPECT_NE(r.RESULT, 1) << c.typed;
            ASSERT_EQ(script.shown().size(), 1) << c.typed;
            EXPECT_EQ(script.shown()[0].caption, c.caption);
        }
    }

    // Through the chooser, with the design held elsewhere: Cancel in the
    // lock loop changes nothing.
    DLGSELECTLAYOUT d(nullptr, "PC01", "", "PC0", "Jones");
    ASSERT_EQ(current(d.designList()), "Jones");
    auto other = holdLock("PC01", "Jones");
    const auto rename = [&](const QString& to) {
        test::onNextModal([to](QWidget* w) {
            auto* r = qobject_cast<DLGRENAMELAYOUT*>(w);
            ASSERT_TRUE(r);
            r->nameField()->setText(to);
            r->findChild<QPushButton*>("PUSHBUTTON1")->click();
        });
        click(&d, "PUSHBUTTON2");
    };
    {
        rt::MessageScript script;
        script.answer(MessageAnswer::Cancel);
        rename("Baker");
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].text, "Record can not be renamed at this time.");
    }
    EXPECT_EQ(storedNames("PC01"), (QStringList{"Jones", "Smith"}));
    EXPECT_FALSE(d.LRNMDEL);

    other->close();
    rename("  Adams  ");
    EXPECT_EQ(storedNames("PC01"), (QStringList{"Adams", "Smith"}));
    EXPECT_EQ(texts(d.designList()), (QStringList{"Adams", "Smith"}));
    EXPECT_EQ(current(d.designList()), "Adams");
    EXPECT_TRUE(d.LRNMDEL);
    click(&d, "PUSHBUTTON1");
    EXPECT_EQ(d.LDE.trimmed(), "Adams");
}

// The chooser's Delete and Rename act on the design as it is when they act:
// one deleted elsewhere since the list was read is said to be gone before
// anything is asked; one changed elsewhere while the rename dialog was up is
// said to be changed, and nothing is renamed over the other change.
TEST_F(DesignDialogsTest, DeleteAndRenameOfADesignChangedElsewhereChangeNothing) {
    enum class Change { DeletedBefore, ChangedWhileAsked };
    const struct {
        const char* what;
        const char* button;  // Delete or Rename
        Change change;
        const char* told;
    } rows[] = {
        {"Delete, deleted elsewhere", "PUSHBUTTON3", Change::DeletedBefore,
         "The design \"Smith\" is no longer in the layouts table. It may have been renamed or "
         "deleted at another workstation."},
        {"Rename, deleted elsewhere", "PUSHBUTTON2", Change::DeletedBefore,
         "The design \"Smith\" is no longer in the layouts table. It may have been renamed or "
         "deleted at another workstation."},
        {"Rename, changed while asked", "PUSHBUTTON2", Change::ChangedWhileAsked,
         "The design \"Smith\" was changed at another workstation meanwhile: nothing was "
         "renamed."},
    };
    const auto changeElsewhere = [this](Change change) {
        auto other = holdLock("PC01", "Smith");
        if (change == Change::DeletedBefore)
            EXPECT_TRUE(other->deleteRecord());
        else
            EXPECT_TRUE(other->fieldPut("OT1", "{\\rtf1 Saved elsewhere\\par}"));
        EXPECT_TRUE(other->commit());
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const quint32 smith = test::addDesign("PC01", "Smith", "2026010110:00:00");
        test::addDesign("PC01", "Jones", "2026010109:00:00");
        DLGSELECTLAYOUT d(nullptr, "PC01", "", "PC0", "Smith");
        ASSERT_EQ(current(d.designList()), "Smith");
        rt::MessageScript script;
        test::ModalGuard guard;
        if (row.change == Change::DeletedBefore) {
            changeElsewhere(row.change);
        } else {
            test::onNextModal([&](QWidget* w) {
                auto* r = qobject_cast<DLGRENAMELAYOUT*>(w);
                ASSERT_TRUE(r);
                changeElsewhere(row.change);
                r->nameField()->setText("Baker");
                QTest::mouseClick(r->findChild<QPushButton*>("PUSHBUTTON1"), Qt::LeftButton);
            });
        }
        QByteArray before;
        if (row.change == Change::DeletedBefore) before = test::readAll(path("layout.dbf"));
        click(&d, row.button);
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "The layouts table was not changed.");
        EXPECT_EQ(script.shown()[0].text, row.told);
        EXPECT_FALSE(d.LRNMDEL);
        if (row.change == Change::DeletedBefore) {
            EXPECT_EQ(guard.count, 0);  // no question, no rename dialog
            EXPECT_EQ(test::readAll(path("layout.dbf")), before);
            EXPECT_EQ(texts(d.designList()), QStringList{"Jones"});
        } else {
            EXPECT_EQ(storedNames("PC01"), (QStringList{"Jones", "Smith"}));
            data::LAYOUTS t(true, true);
            ASSERT_TRUE(t.goTo(smith));
            EXPECT_TRUE(t.fieldGet("OT1").toString().contains("Saved elsewhere"));
        }
        // The next row starts from the shipped tables.
        ASSERT_TRUE(test::copyShippedData(dir_.path()));
    }
}

TEST_F(DesignDialogsTest, RenameTheTableCannotStoreIsReportedAndChangesNothing) {
    test::addDesign("PC01", "Smith", "2026010110:00:00");
    DLGSELECTLAYOUT d(nullptr, "PC01", "", "PC0", "Smith");
    rt::MessageScript script;
    test::onNextModal([&script](QWidget* w) {
        auto* r = qobject_cast<DLGRENAMELAYOUT*>(w);
        ASSERT_TRUE(r);
        const QString typed = QString::fromUtf8("Smith \u263A");  // no Windows-1252 byte
        r->nameField()->setText(typed);
        r->findChild<QPushButton*>("PUSHBUTTON1")->click();
        // Refused in the dialog, which stays open with the name as typed.
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Rename selected layout");
        EXPECT_TRUE(script.shown()[0].text.startsWith(
            QString::fromUtf8("The layout name holds \"\u263A\" (U+263A)")))
            << script.shown()[0].text.toStdString();
        EXPECT_TRUE(r->isVisible());
        EXPECT_EQ(r->nameField()->text(), typed);
        r->findChild<QPushButton*>("PUSHBUTTON2")->click();
    });
    click(&d, "PUSHBUTTON2");
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(storedNames("PC01"), QStringList{"Smith"});
    EXPECT_FALSE(d.LRNMDEL);
    EXPECT_EQ(current(d.designList()), "Smith");
}

TEST_F(DesignDialogsTest, SaveWarnsBeforeOverwritingAndRefusesBadNames) {
    test::addDesign("PC01", "Smith Family", "2026010110:00:00");
    test::addDesign("PC01", "<TW> Lilies", "2026010109:00:00");
    test::addDesign("PC02", "Other Format", "2026010108:00:00");

    struct Case {
        const char* name;  // current design name
        bool viewOnly;
        const char* typed;  // null: keep the proposed text
        QList<MessageAnswer> answers;
        const char* caption;  // the box shown, empty for none
        int result;           // RESULT after Save (0: still open)
    } cases[] = {
        {"Smith Family", false, nullptr, {MessageAnswer::Ok}, "Name already exists.", 1},
        {"Smith Family", false, nullptr, {MessageAnswer::Cancel}, "Name already exists.", 0},
        {"", false, "Smith", {}, "", 1},         // a beginning is no match
        {"", false, "smith family", {}, "", 1},  // nor another case
        {"", false, "Other Format", {}, "", 1},  // nor another format
        {"", false, "   ", {}, "", 0},           // blank: beep only
        {"<TW> Lilies", false, "<TW> Lilies", {MessageAnswer::Ok}, "Existing Tenwick template.", 1},
        {"Smith Family", true, nullptr, {}, "Layout is view only.", 0},
        {"Smith Family", true, "Smith Family 2", {}, "", 1},
        // a letter the table cannot store: said, and the dialog stays open
        {"", false, "Dvo\u0159\u00e1k", {}, "Save this Prayer Card layout", 0},
    };
    for (const Case& c : cases) {
        DLGSAVELAYOUT s(nullptr, "Save this Prayer Card layout", c.name, "PC01", c.viewOnly);
        EXPECT_EQ(s.windowTitle(), "Save this Prayer Card layout");
        if (QString(c.name).startsWith("<TW>")) {
            EXPECT_EQ(s.nameField()->text(), "");  // a template is never proposed
        }
        if (c.typed) s.nameField()->setText(c.typed);
        rt::MessageScript script;
        for (MessageAnswer a : c.answers) script.answer(a);
        click(&s, "PUSHBUTTON1");
        EXPECT_EQ(s.RESULT, c.result) << c.typed;
        if (QString(c.caption).isEmpty()) {
            EXPECT_TRUE(script.shown().isEmpty()) << c.typed;
        } else {
            ASSERT_EQ(script.shown().size(), 1) << c.typed;
            EXPECT_EQ(script.shown()[0].caption, c.caption);
        }
        if (c.result == 1) {
            EXPECT_EQ(s.CLAY, QString(c.typed ? c.typed : c.name).trimmed());
        }
    }
    DLGSAVELAYOUT cancelled(nullptr, "", "X", "PC01");
    EXPECT_EQ(cancelled.windowTitle(), "Save this layout");
    click(&cancelled, "PUSHBUTTON2");
    EXPECT_EQ(cancelled.RESULT, 0);
}

TEST_F(DesignDialogsTest, NameFieldsTakeAtMostFortyCharactersAsTheyAreTyped) {
    const QString typed = QStringLiteral("Smith & Sons Memorial Chapel, Springfield East");
    DLGRENAMELAYOUT rename(nullptr, "Jones", "PC01");
    DLGSAVELAYOUT save(nullptr, "", "", "PC01");
    for (QLineEdit* field : {rename.nameField(), save.nameField()}) {
        field->clear();
        QTest::keyClicks(field, typed);
        EXPECT_EQ(field->text(), typed.left(40));
    }
    rt::MessageScript script;
    click(&save, "PUSHBUTTON1");
    EXPECT_EQ(save.RESULT, 1);
    EXPECT_EQ(save.CLAY, typed.left(40).trimmed());
    EXPECT_TRUE(script.shown().isEmpty());
}

}  // namespace
}  // namespace qf
