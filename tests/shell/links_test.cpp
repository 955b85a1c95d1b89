/*
 * Checks the shell's commands that lead out of the program: web pages below the sites in the [Web]
 * section of quillfern.ini, the manual and the help file. Settings and files are written to the
 * test's folder, a shell is made, and its commands are run. OpenedUrls collects the web addresses,
 * FakeDesktop notes the calls of desktop programs, and MessageScript collects the message boxes,
 * so a test can tell an opened page from a reported failure. These helpers are set up before the
 * command they watch.
 */
#include <QDir>
#include <QTest>
#include <functional>

#include "harness/fakedesktop.h"
#include "runtime/fs/startfolder.h"
#include "runtime/gui/messagebox.h"
#include "shell/shellfixture.h"
#include "shell/standardshellmenu.h"

using namespace qf::shell;

namespace {

class Links : public qf::test::ShellTest {};

const QByteArray kSites =
    "[Web]\n"
    "Vendor=https://stationery.example\n"
    "Partner=http://partner.example/\n"
    "Maker=https://maker.example\n";

}  // namespace

TEST_F(Links, WebCommandsOpenTheirPagesBelowTheConfiguredSites) {
    writeSettings(kSites);
    STANDARDSHELLWINDOW* shell = makeShell();
    STANDARDSHELLMENU menu(shell);  // with the items of every edition
    qf::test::OpenedUrls opened;
    struct Case {
        int id;
        // Two commands may share a page, as 28644 and 28657 do, and 28659 opens the bare site.
        const char* url;
    } cases[] = {
        {28647, "https://stationery.example/funeralservice.html"},
        {28650, "https://stationery.example/memorial_bookmarks.html"},
        {28651, "https://stationery.example/funeral_procession_tags.html"},
        {28652, "https://stationery.example/laminating_pouches.html"},
        {28653, "https://stationery.example/memorial_calendars.html"},
        {28654, "https://stationery.example/memorial_programs.html"},
        {28655, "https://stationery.example/products/post-cards"},
        {28656, "https://stationery.example/prayer_cards.html"},
        {28657, "https://stationery.example/service_folders.html"},
        {28644, "https://stationery.example/service_folders.html"},
        {28658, "https://stationery.example/thank_you_cards.html"},
        {28645, "https://stationery.example/thank_you_cards.html"},
        {28646, "http://partner.example//Portraits.cfm"},
        {28648, "https://maker.example/download.html#update"},
        {28641, "https://maker.example/faqs.html"},
        {28659, "https://stationery.example"},
    };
    qf::rt::MessageScript script;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The collector outlives the round, so it is emptied for the count of one below to hold.
        opened.urls.clear();
        // Goes by the command's name, looked up by id in the full menu, so a command is reached
        // even when the shell's own menu has no item for it.
        shell->dispatchCommand(menu.hyperLabel(c.id).name);
        ASSERT_EQ(opened.urls.size(), 1);
        EXPECT_EQ(opened.urls[0].toString(), QString::fromLatin1(c.url));
    }
    EXPECT_TRUE(script.shown().isEmpty());
}

TEST_F(Links, OnlyWebAddressesAreOpened) {
    struct Case {
        QByteArray ini;
        const char* said;  // part of the message; null: opened
    } cases[] = {
        {"", "key Vendor"},
        {"[Web]\nVendor=file:///usr/bin/xterm\n", "not an http or https address"},
        {"[Web]\nVendor=/usr/bin/xterm\n", "not an http or https address"},
        {"[Web]\nVendor=javascript:alert(1)\n", "not an http or https address"},
        {"[Web]\nVendor=HTTPS://Stationery.Example\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini.toStdString());
        // The first case needs the file to be absent, whatever order the cases are put in.
        QFile::remove(path("quillfern.ini"));
        if (!c.ini.isEmpty()) writeSettings(c.ini);
        STANDARDSHELLWINDOW* shell = makeShell();
        qf::test::OpenedUrls opened;
        qf::rt::MessageScript script;
        shell->WEBCUSTOM();
        if (c.said) {
            EXPECT_TRUE(opened.urls.isEmpty());
            ASSERT_EQ(script.shown().size(), 1);
            EXPECT_TRUE(script.shown()[0].text.contains(QLatin1String(c.said)))
                << script.shown()[0].text.toStdString();
        } else {
            EXPECT_EQ(opened.urls.size(), 1);
            EXPECT_TRUE(script.shown().isEmpty());
        }
    }
}

TEST_F(Links, ManualAndHelpOpenFromTheStartFolder) {
    STANDARDSHELLWINDOW* shell = makeShell();
    qf::test::FakeDesktop desktop;
    qf::rt::MessageScript script;
    // Neither file has been written yet, so both commands must give a message and start no
    // program.
    shell->HELPPDF();
    shell->HELPCONTENTS();
    EXPECT_TRUE(desktop.calls().isEmpty());
    ASSERT_EQ(script.shown().size(), 2);
    EXPECT_TRUE(script.shown()[0].text.startsWith("Cannot find qf_manual.pdf"));
    EXPECT_TRUE(script.shown()[1].text.startsWith("Cannot find qf_help.chm"));

    // The manual in the desktop's viewer, each help entry at its page in
    // xchm, the help file's name in any letter case.
    writeFile("QF_MANUAL.PDF", "%PDF-1.4");
    writeFile("qf_Help.chm", "ITSF");
    shell->MENU()->item(28639)->trigger();
    for (auto m : {&STANDARDSHELLWINDOW::HELPCONTENTS, &STANDARDSHELLWINDOW::HELPINDEX,
                   &STANDARDSHELLWINDOW::HELPUSINGHELP, &STANDARDSHELLWINDOW::MAINQUICKHELP})
        (shell->*m)();
    // One call for the manual and four for the help commands. The programs run on their own, so
    // their notes may arrive after the commands have returned.
    ASSERT_TRUE(desktop.waitForCalls(5));
    // The path is the name as found on disk, followed by the page: "#xchm:/" and "contents.html",
    // for example.
    const QString help = QStringLiteral("xchm file:") + path("qf_Help.chm") + "#xchm:/";
    // The viewers run side by side: the order they note their calls in is theirs.
    QStringList calls = desktop.calls();
    // HELPCONTENTS and HELPINDEX both lead to contents.html, so that call is expected twice.
    QStringList asked = {"xdg-open " + path("QF_MANUAL.PDF"), help + "contents.html",
                         help + "contents.html", help + "usinghelp.html", help + "mainmenu.html"};
    calls.sort();
    asked.sort();
    EXPECT_EQ(calls, asked);
    // Still the two messages from before the files existed; the five commands added none.
    EXPECT_EQ(script.shown().size(), 2);
}

TEST_F(Links, AViewerClosedWhileReadSaysNothing) {
    writeFile("qf_manual.pdf", "%PDF-1.4");
    STANDARDSHELLWINDOW* shell = makeShell();
    qf::test::FakeDesktop desktop;
    // The opener is killed after writing this text. That must stay silent, unlike an opener that
    // ends by itself with an error code, which is reported.
    desktop.setOpenerKilled("Gtk-CRITICAL **: gtk_box_gadget_distribute: assertion failed");
    qf::rt::MessageScript script;
    shell->HELPPDF();
    ASSERT_TRUE(desktop.waitForCalls(1));
    // The noted call shows only that the viewer was started, so the test waits two more seconds
    // for a message that must not come. The text behind << is read only if one did, so index 0
    // exists then.
    EXPECT_FALSE(QTest::qWaitFor([&] { return !script.shown().isEmpty(); }, 2000))
        << script.shown()[0].text.toStdString();
}

TEST_F(Links, AnotherHelpViewerGetsTheWholeFile) {
    writeFile("qf_help.chm", "ITSF");
    STANDARDSHELLWINDOW* shell = makeShell();
    qf::rt::MessageScript script;
    // Two ways to be without xchm: another program is set for help files, or xchm is set but not
    // installed. In both the file goes to xdg-open with no page, although MAINQUICKHELP otherwise
    // asks for mainmenu.html.
    for (bool withXchm : {true, false}) {
        // Made anew in each round, so that the wait below counts only this round's call.
        qf::test::FakeDesktop desktop;
        desktop.setHelpViewer("kchmviewer.desktop");
        if (!withXchm) {
            desktop.setHelpViewer("xchm.desktop");
            desktop.remove("xchm");
        }
        shell->MAINQUICKHELP();
        ASSERT_TRUE(desktop.waitForCalls(1))
            << (script.shown().isEmpty() ? "" : script.shown()[0].text.toStdString());
        EXPECT_EQ(desktop.calls(), QStringList("xdg-open " + path("qf_help.chm")));
    }
    EXPECT_TRUE(script.shown().isEmpty());
}

TEST_F(Links, AFileNothingCanOpenIsNamedWithTheReason) {
    writeFile("qf_manual.pdf", "%PDF-1.4");
    writeFile("qf_help.chm", "ITSF");
    STANDARDSHELLWINDOW* shell = makeShell();
    // The messages show the folder with the separators of the platform, so the expected text is
    // built the same way.
    const QString folder = QDir::toNativeSeparators(qf::rt::startFolder());
    struct Case {
        const char* what;
        // Breaks the desktop in the way the case is about, before the command runs.
        std::function<void(qf::test::FakeDesktop&)> set;
        void (STANDARDSHELLWINDOW::*command)();
        QString said;
    } cases[] = {
        {"no viewer for the kind of file",
         [&](qf::test::FakeDesktop& d) {
             // Result 3 is worded as no program being set up for the file, while result 4 in the
             // last case is worded as xdg-open ending with an error. In both, what the opener
             // wrote follows in parentheses.
             d.setOpenerResult(
                 3, "xdg-open: no method available for opening '" + path("qf_manual.pdf") + "'");
         },
         &STANDARDSHELLWINDOW::HELPPDF,
         "Cannot open qf_manual.pdf in " + folder +
             ": no program is set up on this computer to open it (xdg-open: no method "
             "available for opening '" +
             path("qf_manual.pdf") + "')."},
        {"no xdg-open", [](qf::test::FakeDesktop& d) { d.remove("xdg-open"); },
         &STANDARDSHELLWINDOW::HELPPDF,
         "Cannot open qf_manual.pdf in " + folder +
             ": no program is set up on this computer to open it (xdg-open, of the package "
             "xdg-utils, is missing)."},
        {"the viewer fails",
         [](qf::test::FakeDesktop& d) { d.setOpenerResult(4, "mupdf: cannot open document"); },
         &STANDARDSHELLWINDOW::HELPPDF,
         "Cannot open qf_manual.pdf in " + folder +
             ": xdg-open ended with an error (mupdf: cannot open document)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qf::test::FakeDesktop desktop;
        c.set(desktop);
        qf::rt::MessageScript script;
        (shell->*c.command)();
        // An opener that fails is known to have failed only once it has ended, so the message can
        // come after the command has returned. The wait stops as soon as one is there.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !script.shown().isEmpty(); }, 10000));
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].text.toStdString(), c.said.toStdString());
    }
}
