/*
 * Drives the open and save dialogs through real modal showings. Each test first registers an
 * answer for the next modal dialog and then calls SHOW or exec, which blocks until that answer has
 * looked at the dialog and closed it; the order matters, because nothing else would close it. The
 * checks cover three things: what the setters hold, how those values reach the underlying
 * QFileDialog, and what FILENAME returns afterwards. The widgets are found by the object names
 * that Qt gives them in its own, non-native dialog.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "harness/modal.h"
#include "util/dialogs/zelfiledialogex.h"
#include "util/dialogs/zelstandardfiledialog.h"

using namespace qf::util;

namespace {

// Gives each test a fresh temporary folder with three empty files, so the names typed into an open
// dialog exist. The folder is removed together with the fixture.
class FileDialogs : public ::testing::Test {
protected:
    QTemporaryDir dir;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* name : {"one.txt", "two.txt", "three.doc"}) {
            QFile f(dir.filePath(QLatin1String(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }

    // Answers the next file dialog: `inspect` looks at it, then the name box
    // gets `names` and the dialog is accepted (or rejected when empty).
    static void answer(const QString& names, std::function<void(QFileDialog*)> inspect = {}) {
        // Captures by value, because the callback runs during a later SHOW, after the parameters
        // of answer are gone. Variables that inspect itself captures by reference must live until
        // then.
        qf::test::onNextModal([=](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            // Runs before the name box is overwritten, so inspect sees what the dialog was set up
            // with.
            if (inspect) inspect(dialog);
            if (names.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(names);
            // QFileDialog declares accept as protected; through the public QDialog::accept the
            // virtual call still reaches the QFileDialog version, which evaluates the typed name.
            static_cast<QDialog*>(dialog)->accept();
        });
    }

    // A missing label yields a null string, so the comparison in the caller fails instead of the
    // test crashing.
    static QString labelText(QFileDialog* d, const char* name) {
        auto* l = d->findChild<QLabel*>(QLatin1String(name));
        return l ? l->text() : QString();
    }
};

// Counts the hooks it is given and answers Help as handled.
class HookedOpenDialog : public ZELOPENDIALOG {
public:
    using ZELOPENDIALOG::ZELOPENDIALOG;
    int inits = 0, initDones = 0, helps = 0, destroys = 0, events = 0;
    void INITDLG(QFileDialog* w) override {
        ++inits;
        // Calls the base so that counting the hook does not replace its set-up work.
        ZELOPENDIALOG::INITDLG(w);
    }
    void ENDINITDLG(QFileDialog*) override { ++initDones; }
    int DISPATCH(QEvent*, QFileDialog*) override {
        ++events;
        return 0;
    }
    int HELP() override {
        ++helps;
        return 1;
    }
    void DESTROY(QFileDialog*) override { ++destroys; }
};

}  // namespace

TEST_F(FileDialogs, CancelGivesNoName) {
    ZELOPENDIALOG open;
    EXPECT_EQ(open.PRESETNAME(), "*.*");
    answer({});
    EXPECT_FALSE(open.SHOW());
    // Null rather than an empty text tells a cancelled dialog from a name.
    EXPECT_TRUE(open.FILENAME().isNull());
    EXPECT_EQ(ZELSTANDARDFILEDIALOG::ACTIVEFILEDIALOG(), nullptr);
}

TEST_F(FileDialogs, OneFileGivesItsPathAndTheSetupReachesTheDialog) {
    ZELOPENDIALOG open;
    open.CAPTION = QStringLiteral("Pick a text");
    open.INITIALDIRECTORY(dir.path());
    // The filter number counts from 1, so 2 selects "Documents", which is index 1 in the combo
    // box. The semicolon between patterns becomes a space, as Qt's name filters want it:
    // "Documents (*.doc *.rtf)".
    open.SETFILTER(QStringList{"*.txt", "*.doc;*.rtf"}, QStringList{"Texts", "Documents"}, 2);
    open.OKTEXT = QStringLiteral("Take");
    open.CANCELTEXT = QStringLiteral("Leave");
    open.COMBODRIVETEXT = QStringLiteral("Folder:");
    open.EDITTEXT = QStringLiteral("Name:");
    open.COMBOFILTERSTEXT = QStringLiteral("Kind:");
    open.LISTBOXTEXT = QStringLiteral("Files");
    open.HELPTEXT = QStringLiteral("Assist");
    open.CHECKTEXT = QStringLiteral("Read only");
    bool active = false;
    answer(QStringLiteral("one.txt"), [&](QFileDialog* d) {
        active = ZELSTANDARDFILEDIALOG::ACTIVEFILEDIALOG() == &open;
        EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(d->windowTitle(), "Pick a text");
        // Canonical paths are compared because the temporary folder may be reached through a
        // symbolic link.
        EXPECT_EQ(QDir(d->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
        EXPECT_EQ(d->nameFilters(), (QStringList{"Texts (*.txt)", "Documents (*.doc *.rtf)"}));
        auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        EXPECT_EQ(types->currentIndex(), 1);
        QStringList shown;
        for (int i = 0; i < types->count(); ++i) shown << types->itemText(i);
        // The combo box lists the bare descriptions, although nameFilters above still holds the
        // patterns.
        EXPECT_EQ(shown, (QStringList{"Texts", "Documents"}));
        EXPECT_EQ(labelText(d, "lookInLabel"), "Folder:");
        EXPECT_EQ(labelText(d, "fileNameLabel"), "Name:");
        EXPECT_EQ(labelText(d, "fileTypeLabel"), "Kind:");
        EXPECT_EQ(d->labelText(QFileDialog::Accept), "Take");
        EXPECT_EQ(d->labelText(QFileDialog::Reject), "Leave");
        auto* help = d->findChild<QPushButton*>(QLatin1String(kFileDialogHelpButton));
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->text(), "Assist");
        auto* list = d->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        ASSERT_NE(list, nullptr);
        // The list text is checked as the accessible name of the list view, not as a visible
        // label.
        EXPECT_EQ(list->accessibleName(), "Files");
    });
    EXPECT_TRUE(open.SHOW());
    EXPECT_TRUE(active);
    EXPECT_EQ(open.FILENAME().toString(), dir.filePath("one.txt"));
}

TEST_F(FileDialogs, MultipleChoiceGivesTheFolderAndTheNames) {
    ZELOPENDIALOG open;
    open.INITIALDIRECTORY(dir.path());
    open.SETSTYLE(OFN_ALLOWMULTISELECT);
    // Several names are typed the way QFileDialog reads them, each in quotes and separated by a
    // space.
    answer(QStringLiteral("\"one.txt\" \"two.txt\""));
    ASSERT_TRUE(open.SHOW());
    QStringList names = open.FILENAME().toStringList();
    // One entry for the folder comes first, then the two bare names.
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(QDir(names[0]).canonicalPath(), QDir(dir.path()).canonicalPath());
    EXPECT_EQ(names.mid(1), (QStringList{"one.txt", "two.txt"}));
    // Changes the caller's copy; the dialog's own RESULTNAMES must not follow.
    names[1] = "changed";
    EXPECT_EQ(open.RESULTNAMES()[1], "one.txt");

    // A cancelled second showing leaves no name.
    answer({});
    EXPECT_FALSE(open.SHOW());
    EXPECT_TRUE(open.FILENAME().isNull());
}

TEST_F(FileDialogs, SaveDialogTakesThePresetNameAndTheDefaultSuffix) {
    ZELSAVEDIALOG save(nullptr, QStringLiteral("letter"));
    EXPECT_TRUE(save.STYLEFLAGS() & OFN_HIDEREADONLY);
    // With the read-only flag masked out, exactly the three default flags remain, so a further
    // default flag would fail here.
    EXPECT_EQ(save.STYLEFLAGS() & ~OFN_HIDEREADONLY,
              std::uint32_t(OFN_EXPLORER | OFN_ENABLEHOOK | OFN_SHOWHELP));
    save.INITIALDIRECTORY(dir.path());
    save.DEFEXT = QStringLiteral("txt");
    save.OKTEXT = QStringLiteral("Keep");
    QString preset;
    answer(QStringLiteral("letter"), [&](QFileDialog* d) {
        // Read before answer types the same word, so it shows that the preset itself arrived.
        preset = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(d->windowTitle(), "Save As");
        EXPECT_EQ(d->labelText(QFileDialog::Accept), "Keep");
    });
    ASSERT_TRUE(save.SHOW());
    EXPECT_EQ(preset, "letter");
    // "letter" was typed without a suffix, so DEFEXT adds ".txt"; DEFEXT is given without the dot.
    EXPECT_EQ(save.FILENAME().toString(), dir.filePath("letter.txt"));
}

TEST_F(FileDialogs, SettersKeepTheirRules) {
    ZELOPENDIALOG d;
    d.SETFILTER(QStringLiteral("*.txt"), QStringLiteral("Texts"));
    // The list alternates description and pattern, in that order, while SETFILTER takes the
    // patterns first.
    EXPECT_EQ(d.FILTERLIST(), (QStringList{"Texts", "*.txt"}));
    EXPECT_EQ(d.FILTERNUMBER(), 1);
    // Refused are lists of unequal length, empty lists, a text paired with a list, and values that
    // are neither.
    const struct {
        QVariant patterns, descriptions;
    } refused[] = {
        {QStringList{"*.a", "*.b"}, QStringList{"A"}},
        {QStringList{}, QStringList{}},
        {QStringLiteral("*.a"), QStringList{"A"}},
        {3, 4},
    };
    int index = 2;
    for (const auto& r : refused) {
        d.SETFILTER(r.patterns, r.descriptions, index);
        EXPECT_EQ(d.FILTERLIST(), (QStringList{"Texts", "*.txt"}));
        // The number is taken even when the filters are refused: the four rows leave 2, 3, 4 and
        // 5, though just one filter is held.
        EXPECT_EQ(d.FILTERNUMBER(), index++);
    }

    d.SETSTYLE(OFN_SHOWHELP, false);
    EXPECT_FALSE(d.STYLEFLAGS() & OFN_SHOWHELP);
    d.SETSTYLE(OFN_FILEMUSTEXIST);
    EXPECT_TRUE(d.STYLEFLAGS() & OFN_FILEMUSTEXIST);

    EXPECT_EQ(d.INITIALDIRECTORY(QStringLiteral("/tmp")), "/tmp");
    // A number is not a path, so the former folder stays.
    EXPECT_EQ(d.INITIALDIRECTORY(5), "/tmp");

    d.FILENAME(QString(300, QLatin1Char('n')));
    EXPECT_EQ(d.PRESETNAME().size(), ZELSTANDARDFILEDIALOG::kMaxName);

    ZELSTANDARDFILEDIALOG plain;
    // The plain base class has no dialog to open: SHOW returns false at once, and no answer is
    // registered for it.
    EXPECT_FALSE(plain.SHOW());
}

TEST_F(FileDialogs, HooksRunAndHelpIsHandled) {
    HookedOpenDialog open;
    open.INITIALDIRECTORY(dir.path());
    // Makes the extra widget anew when called. The dialog becomes its ancestor, as findChild shows
    // below, and so deletes it with its other children.
    open.RESOURCEDLG = [] {
        auto* extra = new QLabel(QStringLiteral("Extra part"));
        extra->setObjectName(QStringLiteral("extra"));
        return extra;
    };
    bool helpHandled = false;
    answer(QStringLiteral("three.doc"), [&](QFileDialog* d) {
        EXPECT_NE(d->findChild<QLabel*>(QStringLiteral("extra")), nullptr);
        // The click is the first HELP call, and the event handed to ZELDISPATCH is the second,
        // which makes helps 2.
        d->findChild<QPushButton*>(QLatin1String(kFileDialogHelpButton))->click();
        QEvent help(ZELSTANDARDFILEDIALOG::helpEventType());
        helpHandled = open.ZELDISPATCH(&help, d);
    });
    ASSERT_TRUE(open.SHOW());
    EXPECT_EQ(open.inits, 1);
    EXPECT_EQ(open.initDones, 1);
    EXPECT_EQ(open.helps, 2);
    EXPECT_TRUE(helpHandled);
    EXPECT_EQ(open.destroys, 1);
    EXPECT_GT(open.events, 0);
    EXPECT_TRUE(open.STYLEFLAGS() & OFN_ENABLETEMPLATE);

    // The extra part's flag stays for later showings.
    open.RESOURCEDLG = nullptr;
    answer({});
    open.SHOW();
    EXPECT_TRUE(open.STYLEFLAGS() & OFN_ENABLETEMPLATE);
}

TEST_F(FileDialogs, DerivedDialogsRelabelWhenShown) {
    ZELOPENDIALOGEX open(nullptr);
    open.setDirectory(dir.path());
    open.OKTEXT = QStringLiteral("Fetch");
    // The texts are set after construction, so they can reach the dialog only when it is shown.
    open.EDITTEXT = QStringLiteral("Called:");
    QString ok, edit;
    qf::test::onNextModal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ok = d->labelText(QFileDialog::Accept);
        edit = labelText(d, "fileNameLabel");
        d->reject();
    });
    open.exec();
    EXPECT_EQ(ok, "Fetch");
    EXPECT_EQ(edit, "Called:");

    ZELSAVEASDIALOGEX save(nullptr, dir.filePath("new.txt"));
    save.CANCELTEXT = QStringLiteral("Drop");
    QString cancel;
    qf::test::onNextModal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        cancel = d->labelText(QFileDialog::Reject);
        d->reject();
    });
    save.exec();
    EXPECT_EQ(cancel, "Drop");
    EXPECT_TRUE(save.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(save.acceptMode(), QFileDialog::AcceptSave);
}
