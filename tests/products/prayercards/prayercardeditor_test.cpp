// A person's round trip in the prayer-card editor, opened from the shell:
// a new design gets a picture, a frame picture, a rich text and a rotated
// text, is saved as "Smith", closed, reopened from the recent list and
// shows the same design; python3-dbfread finds the record.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMdiArea>
#include <QProcess>
#include <QTest>

#include "controls/canvascontrol.h"
#include "controls/picturecontrols.h"
#include "controls/richtextcontrols.h"
#include "controls/rotatedtextcontrol.h"
#include "dialogs/contextmenus.h"
#include "dialogs/designdialogs.h"
#include "editor/editorcontent.h"
#include "editor/editorlaunch.h"
#include "editor/editorshell.h"
#include "editor/layoutrecord.h"
#include "editor/objectkind.h"
#include "editor/shippedfolder.h"
#include "harness/modal.h"
#include "harness/startfolderfixture.h"
#include "products/prayercards/prayercardsprofile.h"
#include "runtime/gui/messagebox.h"
#include "shell/recentdesigns.h"
#include "shell/standardshellwindow.h"

namespace qf {
namespace {

class PrayerCardEditorTest : public test::EditorShellTest {
protected:
    void SetUp() override {
        EditorShellTest::SetUp();
        openShell(prayerCardsProfile());
    }

    EditorContent* current() const {
        return shell_->ACHILDWINDOWS.isEmpty()
                   ? nullptr
                   : qobject_cast<EditorContent*>(shell_->ACHILDWINDOWS.last().data());
    }
};

TEST_F(PrayerCardEditorTest, DataWindowCommandOpensTheEditorInPreview) {
    registerOurDataWindow();
    test::onNextModal([](QWidget* w) {
        auto* chooser = qobject_cast<DLGSELECTLAYOUT*>(w);
        ASSERT_NE(chooser, nullptr);
        chooser->findChild<QAbstractButton*>("PUSHBUTTON5")->click();
    });
    shell_->dispatchCommand("OURDATAWINDOW");
    ASSERT_EQ(shell_->ACHILDWINDOWS.size(), 1);
    EditorContent* e = current();
    ASSERT_NE(e, nullptr);
    if (auto* menu = e->findChild<ContextMenu*>()) menu->close();
    EXPECT_EQ(e->objectName(), "PRAYERCARDS");
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(e->NMODE, PreviewMode);
    // Set-up keeps the image menu without showing it.
    ASSERT_NE(e->OIMENU, nullptr);
    EXPECT_EQ(e->OIMENU->menuClass(), "IMENU");
    EXPECT_EQ(e->OIMENU->owner(), e);
    EXPECT_FALSE(e->findChildren<ContextMenu*>().contains(e->OIMENU.get()));
    EXPECT_EQ(e->OIMENU->method(22322), "SELECTIMAGE");
    EXPECT_FALSE(e->OIMENU->isVisible());
}

TEST_F(PrayerCardEditorTest, DesignSavedAsSmithReopensFromTheRecentList) {
    QImage lily(30, 60, QImage::Format_RGB32);
    lily.fill(Qt::darkGreen);
    ASSERT_TRUE(QDir().mkpath(path("assets")));
    ASSERT_TRUE(lily.save(path("assets/lily.bmp")));
    QImage frame(40, 40, QImage::Format_RGB32);
    frame.fill(Qt::darkBlue);
    ASSERT_TRUE(frame.save(path("assets/frame.bmp")));

    // New design from the chooser.
    test::onNextModal([](QWidget* w) {
        auto* chooser = qobject_cast<DLGSELECTLAYOUT*>(w);
        ASSERT_NE(chooser, nullptr);
        chooser->findChild<QAbstractButton*>("PUSHBUTTON5")->click();
    });
    shell_->dispatchCommand("OPENPRAYERCARDS");
    EditorContent* e = current();
    ASSERT_NE(e, nullptr);
    if (auto* menu = e->findChild<ContextMenu*>()) menu->close();

    e->OADPOINT = QPoint(10, 200);
    e->ADDIMAGE();
    ASSERT_FALSE(qobject_cast<ACONTROL*>(e->ALAYOUT[1].control.data())
                     ->FILENAME(path("assets/lily.bmp"))
                     .isEmpty());
    e->OADPOINT = QPoint(100, 200);
    e->ADDTIMAGE();
    ASSERT_FALSE(qobject_cast<TCONTROL*>(e->ALAYOUT[2].control.data())
                     ->FILENAME(path("assets/frame.bmp"))
                     .isEmpty());
    e->OADPOINT = QPoint(30, 60);
    e->ADDRTEXTFIELD();
    qobject_cast<MULTIRICH*>(e->ALAYOUT[3].control.data())
        ->setPlainText(QStringLiteral("In loving memory"));
    e->OADPOINT = QPoint(180, 40);
    e->ADDDESC90();
    ASSERT_EQ(e->ALAYOUT.filledCount(), 4);
    ASSERT_TRUE(e->LCHANGE);

    std::vector<LayoutObject> before;
    const ObjectKinds& kinds = e->KINDS();
    test::onNextModal([](QWidget* w) {
        auto* dialog = qobject_cast<DLGSAVELAYOUT*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save this Prayer Card layout"));
        dialog->nameField()->setText(QStringLiteral("Smith"));
        dialog->findChild<QAbstractButton*>("PUSHBUTTON1")->click();
    });
    shell_->dispatchCommand("SAVE");
    ASSERT_FALSE(e->LCHANGE);
    ASSERT_EQ(e->CLAYOUT, QStringLiteral("Smith"));
    const QString format = e->CFORMAT;
    for (int n = 1; n <= 4; ++n) {
        const Slot& s = e->ALAYOUT[n];
        before.push_back({s.descriptor, kinds.of(s.descriptor)->text(s.control)});
    }
    ASSERT_EQ(shell::GALAST5[0].name.trimmed(), QStringLiteral("Smith"));

    // Close; the chooser comes back and is cancelled.
    test::onNextModal([](QWidget* w) {
        if (auto* chooser = qobject_cast<QDialog*>(w)) chooser->reject();
    });
    e->close();
    settle();
    ASSERT_TRUE(shell_->ACHILDWINDOWS.isEmpty());

    shell_->dispatchCommand("OPENITEM1");
    EditorContent* again = current();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->CLAYOUT, QStringLiteral("Smith"));
    EXPECT_EQ(again->CFORMAT, format);
    EXPECT_EQ(again->NMODE, PreviewMode);
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const Slot& s = again->ALAYOUT[n];
        ASSERT_NE(s.control, nullptr);
        EXPECT_EQ(s.descriptor, before[size_t(n - 1)].descriptor);
        EXPECT_EQ(QRect(canvasOrigin(s.control), s.control->size()), s.descriptor.box());
        EXPECT_EQ(kinds.of(s.descriptor)->text(s.control), before[size_t(n - 1)].text);
    }
    EXPECT_EQ(qobject_cast<MULTIRICH*>(again->ALAYOUT[3].control.data())->toPlainText(),
              QStringLiteral("In loving memory"));
    EXPECT_EQ(qobject_cast<DECONTROL*>(again->ALAYOUT[4].control.data())->CTEXT(),
              QStringLiteral("TEXT"));
    EXPECT_TRUE(again->ALAYOUT[5].isEmpty());
    EXPECT_FALSE(again->LCHANGE);

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json, sys\n"
                                 "from dbfread import DBF\n"
                                 "for r in DBF(sys.argv[1], encoding='cp1252', raw=True):\n"
                                 "    if r['LODE'].strip() == b'Smith':\n"
                                 "        print(json.dumps({'FOID': r['FOID'].decode(),"
                                 " 'OB4': r['OB4'].decode('cp1252')}))\n"),
                  path(QStringLiteral("layout.dbf"))});
    ASSERT_TRUE(python.waitForFinished(30000));
    const QJsonObject row = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    EXPECT_EQ(row["FOID"].toString(), format);
    EXPECT_EQ(row["OB4"].toString(), before[3].descriptor.text());
}

}  // namespace
}  // namespace qf
