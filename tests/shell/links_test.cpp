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
        opened.urls.clear();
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
    qf::test::OpenedUrls opened;
    qf::rt::MessageScript script;
    shell->HELPPDF();
    shell->HELPCONTENTS();
    EXPECT_TRUE(opened.urls.isEmpty());
    ASSERT_EQ(script.shown().size(), 2);
    EXPECT_TRUE(script.shown()[0].text.startsWith("Cannot find qf_manual.pdf"));
    EXPECT_TRUE(script.shown()[1].text.startsWith("Cannot find qf_help.chm"));

    writeFile("QF_MANUAL.PDF", "%PDF-1.4");
    writeFile("qf_help.chm", "ITSF");
    shell->MENU()->item(28639)->trigger();
    for (auto m : {&STANDARDSHELLWINDOW::HELPCONTENTS, &STANDARDSHELLWINDOW::HELPINDEX,
                   &STANDARDSHELLWINDOW::HELPUSINGHELP, &STANDARDSHELLWINDOW::MAINQUICKHELP})
        (shell->*m)();
    ASSERT_EQ(opened.urls.size(), 5);
    EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(path("QF_MANUAL.PDF")));
    for (int i = 1; i < 5; ++i) EXPECT_EQ(opened.urls[i], QUrl::fromLocalFile(path("qf_help.chm")));
    EXPECT_EQ(script.shown().size(), 2);
}
