/*
 * Checks which editions put a splash over the shell's client area and what makes it go. The tests
 * write the edition to the settings file, show the shell and call showSplash(), then watch the
 * shell's OOMSG pointer: it is null where no splash is up, and must become null again after a menu
 * click or a resize.
 */
#include <QMdiArea>
#include <QMenuBar>
#include <QTest>

#include "shell/shellfixture.h"
#include "shell/splashwindow.h"
#include "shell/standardshellmenu.h"

using namespace qf::shell;

namespace {

class Splash : public qf::test::ShellTest {};

}  // namespace

TEST_F(Splash, EachEditionPutsUpItsOwnSplashOverTheClientArea) {
    struct Case {
        QByteArray ini;
        const char* splashClass;  // null: no splash
        QSize picture;
    } cases[] = {
        {"", nullptr, {}},
        {"Edition=Penmore\n", nullptr, {}},
        {"Edition=Harwick\n", "qf::shell::OPENSHOW", {667, 385}},
        {"Edition=Selbrook\n", "qf::shell::OPENSHOW_1", {765, 153}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini.toStdString());
        // A case that writes no settings must not run with the edition an earlier case left
        // behind.
        QFile::remove(path("quillfern.ini"));
        if (!c.ini.isEmpty()) writeSettings(c.ini);
        makeShell();
        showShell();
        shell_->showSplash();
        if (!c.splashClass) {
            EXPECT_TRUE(shell_->OOMSG.isNull());
            continue;
        }
        auto* splash = qobject_cast<SplashWindow*>(shell_->OOMSG.data());
        ASSERT_NE(splash, nullptr);
        // The cast accepts either splash class; the meta-object names the object's own class,
        // which tells the two apart.
        EXPECT_STREQ(splash->metaObject()->className(), c.splashClass);
        EXPECT_TRUE(splash->isVisible());
        EXPECT_EQ(splash->geometry(), shell_->CANVASAREA()->rect());
        EXPECT_EQ(splash->picture().size(), c.picture);
        // The picture keeps its size; the rest is background.
        const QImage shot = splash->grab().toImage();
        EXPECT_EQ(shot.size(), splash->size());
        const QColor background(0xC0, 0xC0, 0xC0);
        // A picture stretched over the whole splash would cover this corner too.
        EXPECT_EQ(shot.pixelColor(0, 0), background);
        EXPECT_NE(shot.pixelColor(shot.rect().center()), background);
    }
}

TEST_F(Splash, GoesAtTheFirstMenuUse) {
    writeSettings("Edition=Harwick\n");
    showShell();
    shell_->showSplash();
    ASSERT_FALSE(shell_->OOMSG.isNull());
    STANDARDSHELLMENU* menu = shell_->MENU();
    QAction* selection = menu->item(28608);
    // Both the click position and actionGeometry() are in the menu bar's own coordinates, so no
    // mapping is needed.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(selection).center());
    EXPECT_TRUE(shell_->OOMSG.isNull());
    // The menu opened as usual.
    EXPECT_TRUE(selection->menu()->isVisible());
    selection->menu()->close();
}

TEST_F(Splash, GoesAtAResizeOfTheShell) {
    writeSettings("Edition=Selbrook\n");
    showShell();
    shell_->showSplash();
    ASSERT_FALSE(shell_->OOMSG.isNull());
    shell_->resize(900, 650);
    EXPECT_TRUE(shell_->OOMSG.isNull());
    // A different size, so a second resize really happens with OOMSG already null.
    shell_->resize(700, 500);  // later resizing changes nothing further
    EXPECT_TRUE(shell_->isVisible());
}
