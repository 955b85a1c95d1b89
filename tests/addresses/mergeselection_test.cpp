// The merge selection: limits, de-selection, sort, merge.dbf, the settings
// record and the calls back to the owner.

#include "addresses/mergeselection.h"

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>

#include "addresses/addressgrid.h"
#include "addresses/dlgeditit.h"
#include "addresses/mergedialog.h"
#include "addresses/mergedlg1.h"
#include "addresses/mergeedit.h"
#include "addresses/mergelimitdlg.h"
#include "addressfolder.h"
#include "common/settingsvalues.h"
#include "controls/smallcontrols.h"
#include "data/dbfreadtool.h"
#include "data/tables.h"
#include "dialogs/printadjust.h"
#include "harness/filebytes.h"
#include "harness/modal.h"
#include "harness/noroom.h"
#include "harness/othermember.h"
#include "harness/printsetup.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/messagebox.h"
#include "runtime/table/table.h"
#include "shell/settingstable.h"

namespace {

using namespace qf::addresses;
using qf::rt::MessageAnswer;
using qf::rt::MessageScript;
using qf::rt::Table;

// Stands in for the post-card editor: records what the dialog calls.
class FakeOwner : public QObject {
    Q_OBJECT
public:
    struct Print {
        bool list;
        QPrinter* device;
        QString file;
        int cards;
        bool reverse;
        QStringList leftOut;
    };
    QList<Print> prints;
    QList<QList<int>> upformats;

    Q_INVOKABLE void MERGEPRINT(QObject* dialog, bool list, QPrinter* device) {
        prints.append({list, device, device ? device->outputFileName() : QString(),
                       dialog->property("NCARDS").toInt(), dialog->property("LREV").toBool(),
                       dialog->property("LEFTOUT").toStringList()});
    }
    Q_INVOKABLE bool UPFORMAT(int scale, int horizontal, int vertical) {
        upformats.append({scale, horizontal, vertical});
        return true;
    }
};

// Code, names, company, address lines, city, state, ZIP, phone, e-mail, LIST.
QStringList row(const char* code, const char* first, const char* last, const char* company,
                const char* address1, const char* city, const char* state, const char* zip) {
    return {code, first, last, company, address1, "", city, state, zip, "", "", "F"};
}

class MergeSelectionTest : public qf::test::AddressFolder {
protected:
    void SetUp() override {
        AddressFolder::SetUp();
        writeAddresses(rows());
        QString why;
        ASSERT_TRUE(Table::create(path("sysset.dbf"), qf::shell::settingsStructure(), &why));
        Table settings;
        ASSERT_TRUE(settings.open(path("sysset.dbf"), {false, false}));
        ASSERT_TRUE(settings.append() && settings.commit());
        settings.close();
        qf::GCPCSORT1 = "LASTNAME";
        qf::GCPCLIM1.clear();
        qf::GCPCLIM2.clear();
        qf::GCPCLIM3.clear();
    }
    void TearDown() override {
        dialog_.reset();
        AddressFolder::TearDown();
    }

    static const QList<QStringList>& rows() {
        static const QList<QStringList> r = {
            row("A1", "Ann", "Smith", "", "1 A St", "Camden", "NJ", "19001"),
            row("B", "Bob", "Smythe", "", "2 B St", "Dover", "DE", "08002"),
            row("A", "Cy", "smith", "", "3 C St", "Ewing", "NJ", "19003"),
            row("AB", "Di", "Sm", "", "4 D St", "Trenton", "NJ", "07004"),
            row("A", "Ed", "Smithson", "", "5 E St", "Salem", "NJ", "08005"),
            row("C", "", "", "Hillside Florist", "6 F St", "Media", "PA", "19063"),
            row("A", "Flo", "Zeller", "", "7 G St", "Berwyn", "PA", ""),
            row("A", "Gus", "Adams", "", "", "Chester", "PA", "19013"),
        };
        return r;
    }

    POMERGDLG& open() {
        dialog_ = std::make_unique<POMERGDLG>(&owner_, MergeAdjustments{3, -2, 5}, "Post card 4x6",
                                              &printer_);
        dialog_->show();
        return *dialog_;
    }
    QList<quint32> listed() const {
        QList<quint32> out;
        for (int r = 0; r < dialog_->model()->rowCount(); ++r) out << dialog_->model()->recordAt(r);
        return out;
    }
    static QList<quint32> sorted(QList<quint32> list) {
        std::sort(list.begin(), list.end());
        return list;
    }
    // The records whose stored LIST is true, as dbfread reads the table.
    QList<quint32> storedList() const {
        QList<quint32> out;
        const QJsonArray records = readBack()["records"].toArray();
        for (int i = 0; i < records.size(); ++i)
            if (records[i].toObject()["LIST"].toBool()) out << quint32(i + 1);
        return out;
    }
    QJsonObject settings() const {
        return qf::test::readWithDbfread(path("sysset.dbf"))["records"][0].toObject();
    }
    static void acceptLimits(const QString& code, const QString& last, const QString& zip) {
        qf::test::onNextModal([=](QWidget* w) {
            auto* limits = qobject_cast<MERGELIMITDLG*>(w);
            ASSERT_TRUE(limits);
            EXPECT_EQ(limits->windowTitle(), "Select Addressee(s)");
            limits->edit(1)->setText(code);
            limits->edit(2)->setText(last);
            limits->edit(3)->setText(zip);
            limits->findChild<QPushButton*>("PUSHBUTTON1")->click();
        });
    }
    // The limits typed letter by letter into the dialog's fields, each
    // character a key of its own, as a keyboard without dead keys sends an
    // accent after its letter.
    static void typeLimits(const QString& code, const QString& last, const QString& zip) {
        qf::test::onNextModal([=](QWidget* w) {
            auto* limits = qobject_cast<MERGELIMITDLG*>(w);
            ASSERT_TRUE(limits);
            const QString texts[3] = {code, last, zip};
            for (int n = 1; n <= 3; ++n) {
                QLineEdit* edit = limits->edit(n);
                edit->setFocus();
                edit->selectAll();
                QTest::keyClick(edit, Qt::Key_Delete);
                for (const QChar c : texts[n - 1]) {
                    QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                    QApplication::sendEvent(edit, &key);
                }
                ASSERT_EQ(edit->text(), texts[n - 1]);
            }
            QTest::mouseClick(limits->findChild<QPushButton*>("PUSHBUTTON1"), Qt::LeftButton);
        });
    }
    // The printer set-up is confirmed (or cancelled) by the test.
    static void answerPrinterSetup(bool confirm) {
        qf::test::onNextModal([confirm](QWidget* w) {
            auto* setup = qobject_cast<QPrintDialog*>(w);
            ASSERT_TRUE(setup) << w->metaObject()->className();
            // As its Print and Cancel buttons take and leave it.
            if (confirm)
                setup->accept();
            else
                setup->reject();
        });
    }
    QJsonArray mergeRecords() const {
        return qf::test::readWithDbfread(path("merge.dbf"))["records"].toArray();
    }

    FakeOwner owner_;
    QPrinter printer_;
    std::unique_ptr<POMERGDLG> dialog_;
};

TEST_F(MergeSelectionTest, LimitsSelectByExactBeginnings) {
    const struct {
        const char* code;
        const char* last;
        const char* zip;
        QList<quint32> selected;
    } cases[] = {
        {"", "", "", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"", "Sm", "", {1, 2, 4, 5}},  // not "smith"; "Sm" padded with blanks is taken
        {"", "Smithson", "", {5}},     // a limit longer than the name never matches
        {"A", "", "19", {1, 3, 8}},
        {"", "Sm  ", "", {1, 2, 4, 5}},  // trailing blanks of a limit do not count
        {"Z", "", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + "|" + c.last + "|" + c.zip);
        qf::GCPCLIM1 = c.code;
        qf::GCPCLIM2 = c.last;
        qf::GCPCLIM3 = c.zip;
        POMERGDLG& d = open();
        EXPECT_EQ(sorted(listed()), c.selected);
        EXPECT_EQ(storedList(), c.selected);
        EXPECT_EQ(d.CLLIM(), QString(c.last).trimmed());
        EXPECT_EQ(d.windowTitle(), "Address Book selections for mail merge print");
        EXPECT_TRUE(d.reverseBox()->isHidden());
        d.button(7)->click();
        EXPECT_FALSE(d.server()->isOpen());
    }
}

// A limit selects the same addressees whether its accents were typed on
// their letters or after them: the table holds the letters composed.
TEST_F(MergeSelectionTest, LimitsTypedWithSeparateAccentsSelectAsComposed) {
    writeAddresses({
        row("A", "Jean", "Lef\u00e8vre", "", "1 Rue A", "Camden", "NJ", "19001"),
        row("\u00c9T", "Zo\u00e9", "Lefebvre", "", "2 Rue B", "Dover", "DE", "08002"),
        row("ET", "Luc", "Lefevre", "", "3 Rue C", "Ewing", "NJ", "19003"),
    });
    const struct {
        const char16_t* code;
        const char16_t* last;
        const char16_t* zip;
        QList<quint32> selected;
    } cases[] = {
        {u"", u"Lef\u00e8vre", u"", {1}},
        {u"", u"Lef\u00e8", u"", {1}},  // a beginning ending in the accent
        {u"\u00c9", u"", u"", {2}},
        {u"\u00c9T", u"Lefe", u"08", {2}},
        {u"", u"Lefe", u"", {2, 3}},
    };
    for (const bool decomposed : {false, true}) {
        for (const auto& c : cases) {
            const auto typed = [decomposed](const char16_t* text) {
                const QString composed = QString::fromUtf16(text);
                return decomposed ? composed.normalized(QString::NormalizationForm_D) : composed;
            };
            SCOPED_TRACE(typed(c.code).toStdString() + "|" + typed(c.last).toStdString() +
                         (decomposed ? " decomposed" : " composed"));
            POMERGDLG& d = open();
            typeLimits(typed(c.code), typed(c.last), typed(c.zip));
            d.button(1)->click();
            if (HasFatalFailure()) return;
            EXPECT_EQ(sorted(listed()), c.selected);
            EXPECT_EQ(storedList(), c.selected);
            d.button(7)->click();
        }
    }
}

TEST_F(MergeSelectionTest, OpeningShowsAndAppliesTheSavedSortEntry) {
    const struct {
        const char* saved;
        const char* shown;
        const char* field;
    } cases[] = {{"CITY", "CITY", "CITY"},
                 {"", "LASTNAME", "LASTNAME"},
                 {"ZIP   ", "ZIP", "ZIP"},
                 {"nonsense", "LASTNAME", "LASTNAME"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        qf::GCPCSORT1 = c.saved;
        POMERGDLG& d = open();
        EXPECT_EQ(d.sortBox()->currentText(), c.shown);
        EXPECT_EQ(listed(), sortedBy(rows(), c.field));
        d.button(7)->click();
    }
}

TEST_F(MergeSelectionTest, PrintCopiesCompleteAddressesInListOrder) {
    qf::GCPCSORT1 = "ZIP";
    POMERGDLG& d = open();
    answerPrinterSetup(true);
    d.button(6)->click();  // print post cards

    const QJsonObject merge = qf::test::readWithDbfread(path("merge.dbf"));
    EXPECT_EQ(qf::test::dbfreadFields(merge),
              QStringList({"TYPE C 5 0", "FIRSTNAME C 20 0", "LASTNAME C 20 0", "COMPANY C 35 0",
                           "ADDRESS1 C 35 0", "ADDRESS2 C 35 0", "CITY C 20 0", "STATE C 2 0",
                           "ZIP C 10 0", "PHONE C 12 0", "EMAIL C 42 0", "LIST L 1 0"}));
    // Zeller has no ZIP and Adams no address line: listed, not copied. The
    // florist has a company and no last name: copied.
    QStringList zips;
    for (const QJsonValue& r : merge["records"].toArray()) {
        zips << r.toObject()["ZIP"].toString();
        EXPECT_TRUE(r.toObject()["LIST"].toBool());
    }
    EXPECT_EQ(zips, QStringList({"07004", "08002", "08005", "19001", "19003", "19063"}));
    EXPECT_EQ(listed().size(), 8);
    ASSERT_EQ(owner_.prints.size(), 1);
    EXPECT_FALSE(owner_.prints[0].list);
    EXPECT_EQ(owner_.prints[0].cards, 6);
    EXPECT_FALSE(owner_.prints[0].reverse);
    // The two left out, named in the list's order with what they lack.
    EXPECT_EQ(owner_.prints[0].leftOut,
              QStringList({"Flo Zeller: no ZIP code", "Gus Adams: no address line"}));
    EXPECT_EQ(d.NCARDS, 6);
    EXPECT_EQ(d.property("NSADJ").toInt(), 3);
    EXPECT_EQ(d.property("NHADJ").toInt(), -2);
    EXPECT_EQ(d.property("NVADJ").toInt(), 5);

    // The list: record order now, the list flag true.
    d.sortBox()->setCurrentIndex(0);
    emit d.sortBox()->activated(0);
    answerPrinterSetup(true);
    d.button(3)->click();
    ASSERT_EQ(owner_.prints.size(), 2);
    EXPECT_TRUE(owner_.prints[1].list);
    EXPECT_EQ(mergeRecords()[0].toObject()["LASTNAME"].toString(), "Smith");
    EXPECT_TRUE(d.isVisible());  // it stays open for another print
}

// The merge selection in a start folder where its order file is another
// user's, read-only to the clerk, and out of step with the table (another
// workstation added an address and renamed one since it was built): the
// list and merge.dbf follow the last names as they are now, the count told
// is the cards copied, nothing is said, and the file stays byte for byte.
TEST_F(MergeSelectionTest, AnotherUsersOrderFileIsLeftAndTheCopyFollowsTheOrder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as another user";
    constexpr uid_t kClerk = 4321, kOther = 4322;
    constexpr gid_t kUsers = 100;
    open().button(7)->click();  // lnames.ntx built
    addAndRenameElsewhere({"A", "Al", "Aaronson", "", "9 H St", "", "Media", "PA", "19063", "", ""},
                          2, "Young");
    QList<QStringList> all = rows();
    all[1][columnOf("LASTNAME")] = "Young";
    all << row("A", "Al", "Aaronson", "", "9 H St", "Media", "PA", "19063");
    const QByteArray folder = QFile::encodeName(dir_.path());
    const qf::test::RootAgainAtEnd restore(folder.toStdString());
    ASSERT_EQ(::chown(folder.constData(), kClerk, kUsers), 0);
    ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    for (const QString& name : QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden)) {
        const QByteArray file = QFile::encodeName(path(name));
        ASSERT_EQ(::chown(file.constData(), name == "lnames.ntx" ? kOther : kClerk, kUsers), 0);
        ASSERT_EQ(::chmod(file.constData(), 0644), 0);
    }
    const QByteArray before = qf::test::readAll(path("lnames.ntx"));
    qf::test::actAs(kClerk, kUsers);
    MessageScript script;
    POMERGDLG& d = open();
    const QList<quint32> expected = sortedBy(all, "LASTNAME");
    EXPECT_EQ(d.sortBox()->currentText(), "LASTNAME");
    EXPECT_EQ(listed(), expected);
    answerPrinterSetup(true);
    d.button(6)->click();
    qf::test::actAs(0, 0);
    EXPECT_TRUE(script.shown().isEmpty());
    // Zeller (no ZIP) and Adams (no address line) are left out.
    QStringList printed;
    for (const quint32 r : expected) {
        const QString last = all[r - 1][columnOf("LASTNAME")];
        if (last != "Zeller" && last != "Adams") printed << last;
    }
    QStringList copied;
    for (const QJsonValue& r : mergeRecords()) copied << r.toObject()["LASTNAME"].toString();
    EXPECT_EQ(copied, printed);
    ASSERT_EQ(owner_.prints.size(), 1);
    EXPECT_EQ(owner_.prints[0].cards, printed.size());
    EXPECT_EQ(qf::test::readAll(path("lnames.ntx")), before);
}

TEST_F(MergeSelectionTest, PrintStopsWithoutSetupSelectionOrFile) {
    qf::GCPCLIM1 = "Z";  // nobody
    POMERGDLG& d = open();
    // Nobody to print: told before the printer set-up opens.
    for (const int button : {6, 3}) {
        const qf::test::ModalGuard noSetup;
        MessageScript script;
        d.button(button)->click();
        EXPECT_EQ(noSetup.count, 0);
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "No addresses selected");
        EXPECT_EQ(script.shown()[0].text,
                  "An address item must be selected to continue print job.");
    }
    EXPECT_FALSE(QFile::exists(path("merge.dbf")));

    // A set-up the clerk leaves prints nothing, and says nothing.
    acceptLimits("", "", "");
    d.button(1)->click();
    {
        answerPrinterSetup(false);
        MessageScript script;
        d.button(6)->click();
        EXPECT_TRUE(script.shown().isEmpty());
    }
    EXPECT_FALSE(QFile::exists(path("merge.dbf")));

    // A merge file that cannot be written is said, and nothing prints.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("merge.dbf"));
    {
        answerPrinterSetup(true);
        MessageScript script;
        d.button(3)->click();
        EXPECT_EQ(script.shown().size(), 1);
    }
    EXPECT_TRUE(owner_.prints.isEmpty());
    EXPECT_EQ(d.NCARDS, 0);
}

// Another member's merge.dbf in a group folder with the sticky bit cannot
// be made anew by this user: the folder is blamed, naming the file, its
// owner and what frees it; the file stays byte for byte and nothing prints.
TEST_F(MergeSelectionTest, AnotherMembersMergeFileInAStickyFolderBlamesTheFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as another user";
    constexpr uid_t kClerk = 4321, kOther = 4322;
    constexpr gid_t kUsers = 100;
    POMERGDLG& d = open();
    answerPrinterSetup(true);
    d.button(6)->click();
    ASSERT_EQ(owner_.prints.size(), 1);
    const QString merge = path("merge.dbf");
    const QByteArray others = qf::test::readAll(merge);
    ASSERT_FALSE(others.isEmpty());
    const QByteArray folder = QFile::encodeName(dir_.path());
    const qf::test::RootAgainAtEnd restore(folder.toStdString());
    for (const QString& name : QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden)) {
        const QByteArray file = QFile::encodeName(path(name));
        ASSERT_EQ(::chown(file.constData(), name == "merge.dbf" ? kOther : 0, kUsers), 0);
        ASSERT_EQ(::chmod(file.constData(), 0664), 0);
    }
    ASSERT_EQ(::chown(folder.constData(), 0, kUsers), 0);
    ASSERT_EQ(::chmod(folder.constData(), 01775), 0);
    ::setfsgid(kUsers);
    ::setfsuid(kClerk);
    answerPrinterSetup(true);
    MessageScript script;
    d.button(6)->click();
    ::setfsuid(0);
    ::setfsgid(0);
    const QString start = QDir::cleanPath(dir_.path());
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].text.toStdString(),
              ("The addresses could not be copied for printing.\nCannot replace " + merge +
               ": it belongs to the user number 4322, and its folder " + start +
               " lets only the owner of a file replace or remove it.\nHave the user root, who "
               "owns the folder " +
               start + ", let this user replace the files others own in it, then try again.")
                  .toStdString());
    EXPECT_EQ(qf::test::readAll(merge), others);
    EXPECT_EQ(owner_.prints.size(), 1);
}

// merge.dbf as the IT points a workstation at the group's share: a link in
// the clerk's group folder. A link to the group's merge file is followed,
// whoever made it: the merge is made where the link leads and the link
// stays. A link to a merge file only the clerk may write is refused, whoever
// made it, before anything is written, naming it, where it leads, who could
// have put it there and who may take it away; the file it leads to stays
// byte for byte and nothing prints.
TEST_F(MergeSelectionTest, AMergeFileThatIsALinkIsMadeWhereItLeadsOrRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as another user";
    constexpr uid_t kClerk = 4321, kOther = 4322;
    constexpr gid_t kUsers = 100;
    const QString start = QDir::cleanPath(dir_.path());
    const QString merge = path("merge.dbf"), shared = path("share/merge.dbf");
    const QByteArray folder = QFile::encodeName(dir_.path());
    const qf::test::RootAgainAtEnd asRoot(folder.toStdString());
    const QByteArray earlier = "an earlier merge of the share";
    const auto refusedBy = [&](const QString& makers) {
        return "The addresses could not be copied for printing.\nCannot replace " + merge +
               ": it is a link to " + shared + " that " + makers +
               " could have put in its folder " + start +
               ", and not every member of the group users may write " + shared +
               ".\nYou own the folder " + start + ": remove the link " + merge +
               "; if it should be there, make it lead to a file that every member who may write "
               "in " +
               start + " may write too, then try again.";
    };
    const QString refused = refusedBy("any member of the group users");
    // Who made the link counts too, named as what this computer knows of them.
    const QString refusedOther = refusedBy(
        "the user number 4322, whom this computer does not know, or any member of the group users");
    const struct {
        const char* what;
        uid_t linkOwner;
        mode_t sharedMode;  // of the merge file the link leads to, the clerk's
        QString told;       // empty: made where the link leads
    } rows[] = {
        {"root's link", 0, 0666, {}},
        {"the clerk's own link", kClerk, 0666, {}},
        {"another member's link", kOther, 0666, {}},
        {"another member's link to a file only the clerk may write", kOther, 0644, refusedOther},
        {"the clerk's own link to it", kClerk, 0644, refused},
    };
    POMERGDLG& d = open();
    int printed = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ::setfsuid(0);
        ::setfsgid(0);
        QFile::remove(merge);
        QDir(path("share")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(path("share")));
        ASSERT_EQ(::chmod(QFile::encodeName(path("share")).constData(), 0777), 0);
        qf::test::writeAll(shared, earlier);
        ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), kClerk, kUsers), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), r.sharedMode), 0);
        ASSERT_EQ(::symlink(QFile::encodeName(shared).constData(), QFile::encodeName(merge)), 0);
        ASSERT_EQ(::lchown(QFile::encodeName(merge).constData(), r.linkOwner, kUsers), 0);
        for (const QString& name : QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden)) {
            const QByteArray file = QFile::encodeName(path(name));
            if (name == "merge.dbf") continue;
            ASSERT_EQ(::chown(file.constData(), 0, kUsers), 0);
            ASSERT_EQ(::chmod(file.constData(), 0664), 0);
        }
        ASSERT_EQ(::chown(folder.constData(), kClerk, kUsers), 0);
        ASSERT_EQ(::chmod(folder.constData(), 0775), 0);
        ::setfsgid(kUsers);
        ::setfsuid(kClerk);
        answerPrinterSetup(true);
        MessageScript script;
        d.button(6)->click();
        ::setfsuid(0);
        ::setfsgid(0);
        EXPECT_EQ(QFileInfo(merge).symLinkTarget(), shared);
        if (r.told.isEmpty()) {
            EXPECT_EQ(script.shown().size(), 0) << script.shown().value(0).text.toStdString();
            EXPECT_EQ(owner_.prints.size(), ++printed);
            EXPECT_EQ(qf::test::readWithDbfread(shared)["records"].toArray().size(), 6);
        } else {
            ASSERT_EQ(script.shown().size(), 1);
            EXPECT_EQ(script.shown()[0].text.toStdString(), r.told.toStdString());
            EXPECT_EQ(qf::test::readAll(shared), earlier);
            EXPECT_EQ(owner_.prints.size(), printed);
        }
        EXPECT_EQ(QDir(path("share")).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{"merge.dbf"});
    }
}

// A merge file linked into a share that fills part way through the copy
// leaves no partial table there and keeps the link, told with what frees
// the disk; so the next merge, with room again, is made in the share too,
// not beside the link.
TEST_F(MergeSelectionTest, AMergeThatFillsTheShareKeepsTheLinkAndLeavesNoPartOfIt) {
    qf::test::NoRoom room(qf::test::NoRoomKind::FullDisk, dir_.path());
    if (!room.unavailable().isEmpty()) GTEST_SKIP() << room.unavailable().toStdString();
    // More addresses than the one page left in the share holds.
    QList<QStringList> many;
    for (int i = 0; i < 6; ++i) many += rows();
    writeAddresses(many);
    const QString merge = path("merge.dbf"), shared = room.path("merge.dbf");
    ASSERT_EQ(::symlink(QFile::encodeName(shared).constData(), QFile::encodeName(merge)), 0);
    POMERGDLG& d = open();
    ASSERT_TRUE(room.start());
    const QString filler = room.path("filler");
    ASSERT_TRUE(QFile::resize(filler, ((QFileInfo(filler).size() + 4095) / 4096 - 1) * 4096));
    {
        answerPrinterSetup(true);
        MessageScript script;
        d.button(6)->click();
        ASSERT_EQ(script.shown().size(), 1);
        const QString text = script.shown()[0].text;
        EXPECT_TRUE(
            text.startsWith("The addresses could not be copied for printing.\nCannot "
                            "write the table file " +
                            merge + ": No space left on device"))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith("\nMake room on the disk that holds " + room.folder() +
                                  ", then try again."))
            << text.toStdString();
    }
    EXPECT_TRUE(owner_.prints.isEmpty());
    EXPECT_EQ(QFileInfo(merge).symLinkTarget(), shared);
    EXPECT_EQ(room.names(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(path(".merge.dbf.new")));

    ASSERT_TRUE(QFile::remove(filler));
    answerPrinterSetup(true);
    d.button(6)->click();
    ASSERT_EQ(owner_.prints.size(), 1);
    EXPECT_EQ(owner_.prints[0].cards, 36);
    EXPECT_EQ(QFileInfo(merge).symLinkTarget(), shared);
    EXPECT_EQ(room.names(), QStringList{"merge.dbf"});
    EXPECT_EQ(qf::test::readWithDbfread(shared)["records"].toArray().size(), 36);
}

TEST_F(MergeSelectionTest, DeselectedRecordsReturnOnlyWithTheLimits) {
    POMERGDLG& d = open();  // last-name order: Sm, Smith, ...
    const QList<quint32> all = listed();
    const quint32 first = all[0];
    EXPECT_EQ(d.currentRecord(), first);  // the list opens on its first row
    {
        MessageScript script;
        script.answer(MessageAnswer::Ok);
        d.button(2)->click();
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Temporally remove selected item?");
        // Named, and true to what keeps it out: a sort does not bring it back.
        EXPECT_EQ(script.shown()[0].text,
                  "Remove \"Hillside Florist\" from the list until addressees are selected again "
                  "or the list is next opened?");
    }
    EXPECT_FALSE(listed().contains(first));
    EXPECT_FALSE(storedList().contains(first));
    EXPECT_EQ(d.currentRecord(), all[1]);  // the new first row
    {
        MessageScript script;
        script.answer(MessageAnswer::Cancel);
        d.button(2)->click();
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_TRUE(script.shown()[0].text.startsWith("Remove \"Gus Adams\" from the list"))
            << script.shown()[0].text.toStdString();
        EXPECT_EQ(listed().size(), all.size() - 1);
        EXPECT_EQ(d.currentRecord(), all[1]);
    }
    d.sortBox()->setCurrentIndex(6);
    emit d.sortBox()->activated(6);
    EXPECT_FALSE(listed().contains(first));

    acceptLimits("", "", "");
    d.button(1)->click();
    EXPECT_TRUE(listed().contains(first));
    EXPECT_EQ(storedList().size(), all.size());

    acceptLimits("Q", "", "");  // nobody: de-select asks nothing
    d.button(1)->click();
    MessageScript script;
    d.button(2)->click();
    EXPECT_TRUE(script.shown().isEmpty());
}

TEST_F(MergeSelectionTest, SortAndLimitsAreWrittenToTheSettingsRecord) {
    qf::GLRITEDGE = false;
    POMERGDLG& d = open();
    d.sortBox()->setCurrentIndex(1);
    emit d.sortBox()->activated(1);
    EXPECT_EQ(qf::GCPCSORT1, "CITY");
    EXPECT_EQ(settings()["CPCSORT1"].toString(), "CITY");
    EXPECT_FALSE(settings()["LRITEDGE"].toBool());

    acceptLimits("A", "Sm ", "1");
    d.button(1)->click();
    EXPECT_EQ(qf::GCPCLIM2, "Sm");
    QJsonObject s = settings();
    EXPECT_EQ(s["CPCLIM1"].toString(), "A");
    EXPECT_EQ(s["CPCLIM2"].toString(), "Sm");
    EXPECT_EQ(s["CPCLIM3"].toString(), "1");
    EXPECT_EQ(sorted(listed()), QList<quint32>({1}));

    // Cancelled: nothing recomputed, nothing written.
    qf::test::onNextModal([](QWidget* w) {
        auto* limits = qobject_cast<MERGELIMITDLG*>(w);
        limits->edit(1)->setText("B");
        limits->findChild<QPushButton*>("PUSHBUTTON2")->click();
    });
    d.button(1)->click();
    EXPECT_EQ(qf::GCPCLIM1, "A");
    EXPECT_EQ(settings(), s);
    EXPECT_EQ(sorted(listed()), QList<quint32>({1}));

    // Held by another user: silent, the values stay for this run.
    {
        Table holder;
        ASSERT_TRUE(holder.open(path("sysset.dbf"), {false, false}));
        MessageScript script;
        d.sortBox()->setCurrentIndex(6);
        emit d.sortBox()->activated(6);
        EXPECT_TRUE(script.shown().isEmpty());
        EXPECT_EQ(qf::GCPCSORT1, "ZIP");
    }
    EXPECT_EQ(settings()["CPCSORT1"].toString(), "CITY");
    qf::GLRITEDGE = true;
}

// What the address book adds and deletes is what the next selection prints.
TEST_F(MergeSelectionTest, AddressBookChangesReachTheNextPrint) {
    {
        MERGEEDIT book(nullptr);
        book.show();
        qf::test::onNextModal([](QWidget* w) {
            auto* d = qobject_cast<DLGEDITIT*>(w);
            ASSERT_TRUE(d);
            d->field(1)->setText("Cohen");
            d->field(2)->setText("Miriam");
            d->field(4)->setText("8 Vine St");
            d->field(6)->setText("Philadelphia");
            QTest::keyClicks(d->field(7), "pa");
            d->field(8)->setText("19103");
            d->findChild<QPushButton*>("PUSHBUTTON1")->click();
        });
        book.button(1)->click();
        const int row = book.dataWindow()->model()->rowOf(2);  // Smythe
        ASSERT_GE(row, 0);
        book.dataWindow()->browser()->setCurrentIndex(book.dataWindow()->model()->index(row, 0));
        MessageScript script;
        script.answer(MessageAnswer::Ok);
        book.button(3)->click();
        book.button(4)->click();
    }
    POMERGDLG& d = open();
    EXPECT_FALSE(listed().contains(2u));
    EXPECT_TRUE(listed().contains(9u));
    answerPrinterSetup(true);
    d.button(6)->click();
    QStringList names;
    for (const QJsonValue& r : mergeRecords()) names << r.toObject()["LASTNAME"].toString();
    // Last-name order; Zeller and Adams are incomplete.
    EXPECT_EQ(names, QStringList({"", "Cohen", "Sm", "Smith", "Smithson", "smith"}));
    ASSERT_EQ(owner_.prints.size(), 1);
    EXPECT_EQ(owner_.prints[0].cards, 6);
}

// An address abroad, from the address book to the merge: its state is no
// state code, so the address book keeps it without one once the clerk
// agrees, having said it gets no post card; the merge lists it and leaves
// it out, naming what it lacks.
TEST_F(MergeSelectionTest, AnAddressAbroadIsToldAtSaveAndLeftOutOfTheMerge) {
    {
        MERGEEDIT book(nullptr);
        book.show();
        MessageScript script;
        script.answer(MessageAnswer::Ok).answer(MessageAnswer::Yes);
        qf::test::onNextModal([](QWidget* w) {
            auto* d = qobject_cast<DLGEDITIT*>(w);
            ASSERT_TRUE(d);
            d->field(1)->setText("Tremblay");
            d->field(2)->setText("Luc");
            d->field(4)->setText("12 rue Sainte-Catherine");
            d->field(5)->setText("H2X 1K4");
            d->field(6)->setText("Montreal");
            QTest::keyClicks(d->field(7), "qc");
            QPushButton* save = d->findChild<QPushButton*>("PUSHBUTTON1");
            save->click();  // refused: no state code
            ASSERT_TRUE(d->isVisible());
            d->field(7)->clear();
            save->click();  // kept without a post card
            if (d->isVisible()) d->reject();
        });
        book.button(1)->click();
        ASSERT_EQ(script.shown().size(), 2);
        EXPECT_TRUE(script.shown()[0].text.startsWith("The state QC is no state code."));
        EXPECT_TRUE(script.shown()[0].text.endsWith("gets no post card."));
        EXPECT_TRUE(
            script.shown()[1].text.startsWith("This address gets no post card: it has no state, "
                                              "no ZIP code."));
        book.button(4)->click();
    }
    POMERGDLG& d = open();
    EXPECT_TRUE(listed().contains(9u));
    answerPrinterSetup(true);
    d.button(6)->click();
    QStringList names;
    for (const QJsonValue& r : mergeRecords()) names << r.toObject()["LASTNAME"].toString();
    EXPECT_FALSE(names.contains("Tremblay"));
    ASSERT_EQ(owner_.prints.size(), 1);
    EXPECT_TRUE(owner_.prints[0].leftOut.contains("Luc Tremblay: no state, no ZIP code"))
        << owner_.prints[0].leftOut.join(u'|').toStdString();
}

// Another workstation adds a complete address and renames another while
// the selection is open in last-name order: Select with every limit blank
// lists both in their places, and the print copies every complete address
// stored, the new one included, in that order, and counts them.
TEST_F(MergeSelectionTest, SelectAndPrintReachWhatAnotherWorkstationStored) {
    POMERGDLG& d = open();
    ASSERT_EQ(listed(), sortedBy(rows(), "LASTNAME"));
    QList<QStringList> now = rows();
    now << row("F", "Miriam", "Cohen", "", "8 Vine St", "Philadelphia", "PA", "19103");
    now[1][columnOf("LASTNAME")] = "Abbott";  // Smythe
    addAndRenameElsewhere(now.last(), 2, QStringLiteral("Abbott"));
    if (HasFatalFailure()) return;
    acceptLimits("", "", "");
    QTest::mouseClick(d.button(1), Qt::LeftButton);
    const QList<quint32> expected = sortedBy(now, "LASTNAME");
    EXPECT_EQ(listed(), expected);
    EXPECT_EQ(xbaseIndexOrder("lnames.ntx"), expected);

    answerPrinterSetup(true);
    QTest::mouseClick(d.button(6), Qt::LeftButton);
    QStringList copied, complete;
    for (const QJsonValue& r : mergeRecords()) copied << r.toObject()["LASTNAME"].toString();
    for (quint32 recno : expected)
        if (recno != 7 && recno != 8)  // Zeller has no ZIP, Adams no address line
            complete << now[int(recno) - 1][columnOf("LASTNAME")];
    EXPECT_EQ(copied, complete);
    EXPECT_TRUE(copied.contains("Cohen"));
    ASSERT_EQ(owner_.prints.size(), 1);
    EXPECT_EQ(owner_.prints[0].cards, 7);
    EXPECT_EQ(d.NCARDS, 7);
}

// The printer set-up configures the device the dialog was given (file,
// tray, paper); the owner receives that device with each print, and the next
// set-up of the same dialog offers it as it was left. (A PDF device keeps no
// duplex setting, so duplex is not looked at here.)
TEST_F(MergeSelectionTest, SetupConfiguresTheDeviceEachPrintGoesTo) {
    POMERGDLG& d = open();
    EXPECT_EQ(d.device(), &printer_);
    const QString file = path("cards.pdf");
    qf::test::onNextModal([&](QWidget* w) {
        auto* setup = qobject_cast<QPrintDialog*>(w);
        ASSERT_TRUE(setup);
        const qf::test::PrintSetup clerk(setup);
        ASSERT_TRUE(clerk.whole());
        clerk.file->setText(file);
        qf::test::chooseInProperties(setup, {QPageSize::Legal, std::nullopt});
        // The tray, as a printer's Properties set it on the set-up's device.
        setup->printer()->setPaperSource(QPrinter::Manual);
        // Nothing is taken before the clerk takes it.
        EXPECT_NE(printer_.outputFileName(), file);
        EXPECT_NE(printer_.paperSource(), QPrinter::Manual);
        setup->accept();
    });
    d.button(6)->click();
    QString offered;
    qf::test::onNextModal([&](QWidget* w) {
        auto* setup = qobject_cast<QPrintDialog*>(w);
        ASSERT_TRUE(setup);
        offered = setup->printer()->outputFileName();
        setup->accept();
    });
    d.button(3)->click();
    EXPECT_EQ(offered, file);
    ASSERT_EQ(owner_.prints.size(), 2);
    for (const FakeOwner::Print& p : owner_.prints) {
        EXPECT_EQ(p.device, &printer_);
        EXPECT_EQ(p.file, file);
    }
    EXPECT_EQ(printer_.paperSource(), QPrinter::Manual);
    EXPECT_EQ(printer_.pageLayout().pageSize().id(), QPageSize::Legal);
}

TEST_F(MergeSelectionTest, TwoDialogsKeepTheirOwnSelections) {
    qf::GCPCLIM2 = "Sm";
    POMERGDLG first(&owner_, {}, "", nullptr);
    qf::GCPCLIM2.clear();
    qf::GCPCLIM1 = "C";
    POMERGDLG second(&owner_, {}, "", nullptr);  // rewrites every stored flag
    for (POMERGDLG* d : {&first, &second}) {
        answerPrinterSetup(true);
        d->button(6)->click();
    }
    ASSERT_EQ(owner_.prints.size(), 2);
    EXPECT_EQ(owner_.prints[0].cards, 4);  // Sm, Smith, Smithson, Smythe
    EXPECT_EQ(owner_.prints[1].cards, 1);  // the florist
    EXPECT_EQ(mergeRecords()[0].toObject()["COMPANY"].toString(), "Hillside Florist");
}

TEST_F(MergeSelectionTest, LockedRecordKeepsItsStoredFlag) {
    Table other;  // another workstation has record 2 flagged and locked
    ASSERT_TRUE(holdElsewhere(other, 2));
    ASSERT_TRUE(other.fieldPut("LIST", true) && other.commit());
    qf::GCPCLIM2 = "Smith";
    open();
    EXPECT_EQ(sorted(listed()), QList<quint32>({1, 5}));
    other.close();
    EXPECT_EQ(storedList(), QList<quint32>({1, 2, 5}));
}

TEST_F(MergeSelectionTest, AdjustmentsKeptForTheFormatGoToTheOwner) {
    POMERGDLG& d = open();
    const struct {
        bool save;
        int calls;
    } cases[] = {{false, 0}, {true, 1}};
    for (const auto& c : cases) {
        qf::test::onNextModal([c](QWidget* w) {
            auto* adjust = qobject_cast<qf::PRINTADJUST*>(w);
            ASSERT_TRUE(adjust);
            adjust->horizontal()->setValue(4);
            adjust->vertical()->setValue(-6);
            adjust->scale()->setValue(10);
            adjust->findChild<QCheckBox*>("CHECKBOX1")->setChecked(c.save);
            adjust->findChild<QPushButton*>("PUSHBUTTON1")->click();
        });
        d.button(5)->click();
        EXPECT_EQ(owner_.upformats.size(), c.calls);
    }
    EXPECT_EQ(owner_.upformats[0], QList<int>({10, 4, -6}));
    EXPECT_EQ(d.NSADJ, 10);
    EXPECT_EQ(d.NHADJ, 4);
    EXPECT_EQ(d.NVADJ, -6);
}

TEST_F(MergeSelectionTest, SetServerListsImportsOrTheAddressTable) {
    writeAddresses({row("I", "Ida", "Small", "", "9 Q St", "Reading", "PA", "19601"),
                    row("I", "Jo", "Jones", "", "8 R St", "Easton", "PA", "18042"),
                    row("I", "Kit", "Smart", "", "", "Erie", "PA", "16501"),
                    row("J", "Lu", "Smeal", "", "7 S St", "York", "PA", "17401")},
                   "imports.dbf");
    qf::GCPCLIM2 = "Sm";
    qf::GCPCSORT1 = "ZIP";
    POMERGDLG& d = open();
    const auto headings = [&d] {
        QStringList out;
        for (int c = 0; c < d.model()->columnCount(); ++c)
            out << d.model()->headerData(c, Qt::Horizontal).toString();
        return out;
    };
    const QStringList addressHeadings = headings();

    // imports.dbf: its own columns under their names, the limits applied to
    // its records, which stay in record order.
    ASSERT_TRUE(d.SETSERVER(false));
    EXPECT_EQ(headings(),
              QStringList({"TYPE", "FIRSTNAME", "LASTNAME", "COMPANY", "ADDRESS1", "ADDRESS2",
                           "CITY", "STATE", "ZIP", "PHONE", "EMAIL", "LIST"}));
    EXPECT_EQ(listed(), QList<quint32>({1, 3, 4}));
    EXPECT_EQ(d.sortBox()->currentText(), "<none>");
    EXPECT_EQ(d.model()->data(d.model()->index(0, 11)).toString(), "T");
    QStringList flags;
    for (const QJsonValue& r : qf::test::readWithDbfread(path("imports.dbf"))["records"].toArray())
        flags << (r.toObject()["LIST"].toBool() ? "T" : "F");
    EXPECT_EQ(flags, QStringList({"T", "F", "T", "T"}));
    EXPECT_EQ(storedList(), QList<quint32>({1, 2, 4, 5}));  // the address table as it was

    // Printing copies the listed complete addresses of imports.dbf.
    answerPrinterSetup(true);
    d.button(6)->click();
    QStringList names;
    for (const QJsonValue& r : mergeRecords()) names << r.toObject()["LASTNAME"].toString();
    EXPECT_EQ(names, QStringList({"Small", "Smeal"}));  // Smart has no address line
    ASSERT_EQ(owner_.prints.size(), 1);
    EXPECT_EQ(owner_.prints[0].cards, 2);

    // Back on a new opening of the address table.
    ASSERT_TRUE(d.SETSERVER(true));
    EXPECT_EQ(headings(), addressHeadings);
    EXPECT_EQ(listed(), QList<quint32>({1, 2, 4, 5}));

    // A missing imports.dbf is said; the list keeps its table.
    ASSERT_TRUE(QFile::remove(path("imports.dbf")));
    MessageScript script;
    EXPECT_FALSE(d.SETSERVER(false));
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].caption, "Address Book selections for mail merge print");
    EXPECT_TRUE(script.shown()[0].text.startsWith("imports.dbf could not be opened."))
        << script.shown()[0].text.toStdString();
    EXPECT_TRUE(d.server()->isOpen());
    EXPECT_EQ(headings(), addressHeadings);
    EXPECT_EQ(listed(), QList<quint32>({1, 2, 4, 5}));
}

TEST_F(MergeSelectionTest, ListViewFormSelectsNobodyUntilLimitsAreAccepted) {
    Table setFlags;  // two stored flags from an earlier run
    ASSERT_TRUE(setFlags.open(path("maildata.dbf"), {false, false}));
    for (quint32 r : {1u, 4u}) {
        setFlags.goTo(r);
        setFlags.fieldPut("LIST", true);
    }
    setFlags.close();

    MERGEDLG1 d(&owner_, {}, "", nullptr);
    EXPECT_EQ(d.windowTitle(), "DataDialog Caption");
    EXPECT_FALSE(d.reverseBox()->isHidden());
    MERGEDLG1LISTVIEW* list = d.listView();
    ASSERT_EQ(list->topLevelItemCount(), 7);  // the florist has no name
    QStringList names, uses;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        names << list->topLevelItem(i)->text(2);
        uses << list->topLevelItem(i)->text(9);
        EXPECT_TRUE(list->topLevelItem(i)->text(3).isEmpty());
    }
    EXPECT_EQ(names,
              QStringList({"Smith", "Smythe", "smith", "Sm", "Smithson", "Zeller", "Adams"}));
    EXPECT_EQ(uses, QStringList({"T", "F", "F", "T", "F", "F", "F"}));
    EXPECT_TRUE(storedList().isEmpty());
    EXPECT_EQ(d.RECSCOUNT(), 8u);
    {
        MessageScript script;  // no set-up first; nobody selected
        d.button(6)->click();
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "No addresses selected");
    }

    acceptLimits("", "Sm", "");
    d.button(1)->click();
    EXPECT_EQ(storedList(), QList<quint32>({1, 2, 4, 5}));
    EXPECT_EQ(list->topLevelItemCount(), 7);  // built once

    // De-select removes the addressee chosen in the list.
    list->setCurrentItem(list->topLevelItem(1));  // Smythe
    {
        MessageScript script;
        script.answer(MessageAnswer::Ok);
        d.button(2)->click();
        EXPECT_EQ(script.shown().size(), 1);
    }
    EXPECT_FALSE(d.selection().contains(2));
    d.reverseBox()->setChecked(true);
    d.button(6)->click();
    ASSERT_EQ(owner_.prints.size(), 1);
    EXPECT_EQ(owner_.prints[0].cards, 3);
    EXPECT_TRUE(owner_.prints[0].reverse);

    // Sort by last name through its heading; a click elsewhere keeps that comparison.
    list->header()->sectionClicked(2);
    list->header()->sectionClicked(6);
    names.clear();
    for (int i = 0; i < list->topLevelItemCount(); ++i) names << list->topLevelItem(i)->text(2);
    EXPECT_EQ(names,
              QStringList({"Adams", "Sm", "Smith", "Smithson", "Smythe", "Zeller", "smith"}));
}

TEST_F(MergeSelectionTest, ListViewSortColumnsRebuildSortIndex) {
    MERGEDLG1 d(&owner_, {}, "", nullptr);
    const struct {
        const char* first;
        const char* second;
        bool file;
    } cases[] = {{"CODE", "LASTNAME", true},
                 {"ZIP", "<NONE>", true},
                 {"<NONE>", "CITY", false},
                 {"ZIP; rm", "", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        d.SETSORTS(c.first, c.second);
        EXPECT_EQ(QFile::exists(path("sort.ntx")), c.file);
        EXPECT_EQ(d.server()->indexCount(), c.file ? 1 : 0);
    }
    d.SETSORTS("CODE", "LASTNAME");
    d.server()->setFilter({});
    QList<quint32> order;
    for (d.server()->goTop(); !d.server()->eof(); d.server()->skip()) order << d.server()->recNo();
    EXPECT_EQ(order, QList<quint32>({8, 5, 7, 3, 1, 4, 2, 6}));  // TYPE+LASTNAME
}

// Where no order can be made (the table's count names a record the file
// does not hold, so its keys cannot all be read), each selection says so
// once, with the cause, and goes by record order: the sort box says
// "<none>", and the list view's print follows the table's records.
TEST_F(MergeSelectionTest, ASortThatCannotBeMadeIsToldAndRecordOrderIsUsed) {
    QList<quint32> recordOrder;
    for (quint32 r = 1; r <= quint32(rows().size()); ++r) recordOrder << r;
    {
        POMERGDLG& d = open();
        cutShort(quint32(rows().size()));
        MessageScript script;
        d.sortBox()->setCurrentIndex(d.sortBox()->findText("ZIP"));
        emit d.sortBox()->activated(d.sortBox()->currentIndex());
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Address Book selections for mail merge print");
        EXPECT_TRUE(
            script.shown()[0].text.startsWith("The addresses could not be sorted by ZIP.\n"))
            << script.shown()[0].text.toStdString();
        EXPECT_TRUE(script.shown()[0].text.endsWith(
            "\nThe list shows them, sorted by \"<none>\", in the order they were added."))
            << script.shown()[0].text.toStdString();
        EXPECT_EQ(d.sortBox()->currentText(), "<none>");
        EXPECT_EQ(listed(), recordOrder);
        EXPECT_EQ(qf::GCPCSORT1, "ZIP");  // the choice stays for the next opening
        d.button(7)->click();
    }
    writeAddresses(rows());
    MERGEDLG1 list(&owner_, {}, "", nullptr);
    cutShort(quint32(rows().size()));
    MessageScript script;
    list.SETSORTS("CODE", "LASTNAME");
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_TRUE(script.shown()[0].text.startsWith(
        "The addresses could not be sorted by CODE and LASTNAME.\n"))
        << script.shown()[0].text.toStdString();
    EXPECT_TRUE(script.shown()[0].text.endsWith("\nThey are printed in the order they were added."))
        << script.shown()[0].text.toStdString();
    EXPECT_EQ(list.server()->indexCount(), 0);
    EXPECT_FALSE(QFile::exists(path("sort.ntx")));
}

// The list view's sort file where the clerk may not write it (another
// user's, in a folder the clerk may or may not write in): the order is kept
// in memory, nothing is said, and the file stays byte for byte, through the
// choice of no sort too.
TEST_F(MergeSelectionTest, ListViewSortIsKeptInMemoryWhereItsFileIsAnotherUsers) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as another user";
    constexpr uid_t kClerk = 4321, kOther = 4322;
    constexpr gid_t kUsers = 100;
    const struct {
        const char* what;
        uid_t folderOwner;
    } rows[] = {{"a folder the clerk may not write in", 0}, {"the clerk's folder", kClerk}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        {
            MERGEDLG1 earlier(&owner_, {}, "", nullptr);
            earlier.SETSORTS("ZIP", "<NONE>");
        }
        const QByteArray folder = QFile::encodeName(dir_.path());
        const qf::test::RootAgainAtEnd restore(folder.toStdString());
        ASSERT_EQ(::chown(folder.constData(), row.folderOwner, kUsers), 0);
        ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
        for (const QString& name : QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden)) {
            const QByteArray file = QFile::encodeName(path(name));
            ASSERT_EQ(::chown(file.constData(), name == "sort.ntx" ? kOther : kClerk, kUsers), 0);
            ASSERT_EQ(::chmod(file.constData(), 0644), 0);
        }
        const QByteArray before = qf::test::readAll(path("sort.ntx"));
        qf::test::actAs(kClerk, kUsers);
        const auto rootAgain = qScopeGuard([] { qf::test::actAs(0, 0); });
        MessageScript script;
        MERGEDLG1 d(&owner_, {}, "", nullptr);
        d.SETSORTS("CODE", "LASTNAME");
        EXPECT_EQ(d.server()->indexCount(), 1);
        d.server()->setFilter({});
        QList<quint32> order;
        for (d.server()->goTop(); !d.server()->eof(); d.server()->skip())
            order << d.server()->recNo();
        EXPECT_EQ(order, QList<quint32>({8, 5, 7, 3, 1, 4, 2, 6}));  // TYPE+LASTNAME
        d.SETSORTS("<NONE>", "<NONE>");
        EXPECT_EQ(d.server()->indexCount(), 0);
        EXPECT_TRUE(script.shown().isEmpty());
        EXPECT_EQ(qf::test::readAll(path("sort.ntx")), before);
    }
}

// A sort file of another opening (another run of the program) is not the
// list view's: opening the list and choosing no sort leave it byte for
// byte; the file its own sort wrote goes with its choice of no sort.
TEST_F(MergeSelectionTest, ListViewRemovesOnlyTheSortFileItWrote) {
    {
        MERGEDLG1 earlier(&owner_, {}, "", nullptr);
        earlier.SETSORTS("ZIP", "<NONE>");
    }
    const QByteArray before = qf::test::readAll(path("sort.ntx"));
    ASSERT_FALSE(before.isEmpty());
    MERGEDLG1 d(&owner_, {}, "", nullptr);
    EXPECT_EQ(qf::test::readAll(path("sort.ntx")), before);
    d.SETSORTS("<NONE>", "CITY");
    EXPECT_EQ(d.server()->indexCount(), 0);
    EXPECT_EQ(qf::test::readAll(path("sort.ntx")), before);
    d.SETSORTS("CODE", "LASTNAME");
    EXPECT_NE(qf::test::readAll(path("sort.ntx")), before);
    d.SETSORTS("<NONE>", "");
    EXPECT_FALSE(QFile::exists(path("sort.ntx")));
}

TEST(SearchDialog, IsLaidOutWithItsCaption) {
    DLGSEARCH search(nullptr);
    EXPECT_EQ(search.windowTitle(), "Search ");
    for (const char* name : {"FIXEDTEXT1", "SINGLELINEEDIT1", "FIXEDTEXT2", "SINGLELINEEDIT2",
                             "FIXEDTEXT3", "COMBOBOXEX1"})
        EXPECT_TRUE(search.findChild<QWidget*>(name)) << name;
}

// Shown at the program's dialog font: three labels, two empty edits and an
// empty code box that takes typing, none covering another, all inside the
// dialog, each tall enough for its text; no buttons.
TEST(SearchDialog, ShowsItsSixControlsWhole) {
    const QFont previous = QApplication::font();
    QApplication::setFont(qf::rt::dialogFont());
    DLGSEARCH search(nullptr);
    search.show();
    EXPECT_TRUE(search.isModal());
    const struct {
        const char* name;
        const char* kind;
        const char* text;
    } controls[] = {
        {"FIXEDTEXT1", "QLabel", "Last name from:"},
        {"SINGLELINEEDIT1", "QLineEdit", ""},
        {"FIXEDTEXT2", "QLabel", "to:"},
        {"SINGLELINEEDIT2", "QLineEdit", ""},
        {"FIXEDTEXT3", "QLabel", "Type ="},
        {"COMBOBOXEX1", "QComboBox", ""},
    };
    QList<QWidget*> shown;
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        auto* w = search.findChild<QWidget*>(c.name);
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->metaObject()->className(), c.kind);
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(search.rect().contains(w->geometry()));
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
        if (auto* edit = qobject_cast<QLineEdit*>(w)) text = edit->text();
        if (auto* box = qobject_cast<QComboBox*>(w)) {
            EXPECT_TRUE(box->isEditable());
            EXPECT_EQ(box->count(), 0);
            text = box->currentText();
        }
        EXPECT_EQ(text, QLatin1String(c.text));
        EXPECT_GE(w->height(), QFontMetrics(w->font()).height());
        for (QWidget* other : shown)
            EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                << other->objectName().toStdString();
        shown << w;
    }
    EXPECT_TRUE(search.findChildren<QAbstractButton*>().isEmpty());
    QApplication::setFont(previous);
}

}  // namespace

#include "mergeselection_test.moc"
