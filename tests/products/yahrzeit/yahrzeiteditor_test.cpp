// The yahrzeit-calendar editor opened from the shell: several at once, the
// Hebrew-dates button while one is active, the chooser coming back, the page
// guides on the canvas, the field menu's check marks, and printed sheets.
#include <QCalendarWidget>
#include <QMdiArea>

#include "controls/datepicker.h"
#include "controls/editorprompts.h"
#include "dialogs/designdialogs.h"
#include "dialogs/printdialog.h"
#include "editor/pdfsheet.h"
#include "harness/fakedesktop.h"
#include "products/yahrzeit/dlgyahr.h"
#include "products/yahrzeit/yahrzeitextension.h"
#include "products/yahrzeit/yahrzeitshell.h"

namespace qf {
namespace {

TEST(YahrzeitGuides, BandWidthAndFoldLines) {
    struct Band {
        int canvas;
        double item;
        int band, half;
    };
    for (const Band& c : {Band{850, 8.5, 25, 12}, Band{567, 3.5, 41, 20}, Band{1100, 11, 25, 12},
                          Band{850, 0, 0, 0}, Band{850, -2, 0, 0}, Band{54, 3, 5, 2}}) {
        SCOPED_TRACE(testing::Message() << c.canvas << " / " << c.item);
        const int band = yahrzeitBandWidth(c.canvas, c.item);
        EXPECT_EQ(band, c.band);
        EXPECT_EQ(band >> 1, c.half);
    }
    struct Fold {
        const char* format;
        int canvas;
        QList<int> lines;
    };
    for (const Fold& c :
         {Fold{"YZ04", 850, {425}}, Fold{"YZ04", 851, {425}}, Fold{"YZ09", 850, {283, 566}},
          Fold{"YZ09", 851, {283, 567}}, Fold{"YZ07", 850, {}}, Fold{"YZ01", 850, {}}})
        EXPECT_EQ(yahrzeitFoldLines(QString::fromLatin1(c.format), c.canvas), c.lines)
            << c.format << " " << c.canvas;
}

TEST(YahrzeitProfile, CountPresetByFormat) {
    const ProductProfile& p = yahrzeitProfile();
    for (const auto& [format, count] : QList<QPair<QString, int>>{
             {"YZ02", 8}, {"YZ06", 5}, {"YZ07", 9}, {"YZ01", 1}, {"YZ04", 1}, {"YZ09", 1}})
        EXPECT_EQ(p.countPreset(format, 8), count) << format.toStdString();
    // Copies by the items a sheet holds, five a sheet when it gives none.
    EXPECT_EQ(p.copies("YZ02", 20, 8), 3);
    EXPECT_EQ(p.copies("YZ02", 8, 8), 1);
    EXPECT_EQ(p.copies("YZ01", 3, 0), 1);
    EXPECT_EQ(p.copies("YZ01", 6, 11), 2);
}

class YahrzeitEditorTest : public test::YahrzeitShellTest {};

// A run of grey columns (neither white nor black) in row `y` around `x`.
std::pair<int, int> greyRun(const QImage& image, int x, int y) {
    const auto grey = [&](int at) {
        if (at < 0 || at >= image.width()) return false;
        const int g = qGray(image.pixel(at, y));
        return g > 200 && g < 250;
    };
    int from = x, to = x;
    while (grey(from - 1)) --from;
    while (grey(to + 1)) ++to;
    return {from, to};
}

TEST_F(YahrzeitEditorTest, EdgeBandAndFoldGuidesUnderTheDesign) {
    // The shipped letter calendar: 850 pixels for 8.5 inches.
    YAHRZEIT* letter = openYahr(QStringLiteral("YZ01"));
    ASSERT_NE(letter, nullptr);
    ASSERT_EQ(letter->CANVAS()->size(), QSize(850, 1100));
    int mode = 0;
    for (const QImage& canvas : canvasInEveryMode(*letter)) {
        SCOPED_TRACE(++mode);
        // A 25-pixel band along each edge, its middle 12 pixels inside.
        const int y = 600;
        EXPECT_EQ(greyRun(canvas, 12, y), std::make_pair(0, 24));
        const auto [from, to] = greyRun(canvas, 838, y);
        EXPECT_EQ(to, 849);
        EXPECT_NEAR((from + to) / 2.0, 838, 1);
        EXPECT_NEAR(to - from + 1, 25, 1);
        const int x = 300;
        EXPECT_LT(qGray(canvas.pixel(x, 12)), 250);
        EXPECT_LT(qGray(canvas.pixel(x, canvas.height() - 13)), 250);
        EXPECT_GE(qGray(canvas.pixel(x, 60)), 250);
        EXPECT_GE(qGray(canvas.pixel(425, y)), 250) << "no fold guide";
    }
    // Guides are screen aids: the design picture carries none.
    QImage picture(letter->CANVAS()->size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        letter->METAGET().play(painter, picture.rect());
    }
    EXPECT_EQ(qGray(picture.pixel(12, 600)), 255);

    // The folding formats on a canvas of 850 pixels for 8.5 inches.
    ASSERT_TRUE(reshape(QStringLiteral("YZ04"), 850, 8.5));
    ASSERT_TRUE(reshape(QStringLiteral("YZ09"), 850, 8.5));
    for (const auto& [format, folds] :
         QList<QPair<QString, QList<int>>>{{"YZ04", {425}}, {"YZ09", {283, 566}}}) {
        SCOPED_TRACE(format.toStdString());
        YAHRZEIT* e = openYahr(format);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->CANVAS()->width(), 850);
        const QImage canvas = test::canvasImage(*e);
        EXPECT_EQ(greyRun(canvas, 12, 500), std::make_pair(0, 24)) << "the edge band too";
        for (int x : folds) {
            // A dashed black line down the middle of a 50-pixel grey band.
            int black = 0, grey = 0;
            for (int y = 30; y < canvas.height() - 30; ++y) {
                const int g = qGray(canvas.pixel(x, y));
                black += g < 60;
                grey += g > 200 && g < 250;
                ASSERT_FALSE(g == 255) << x << "," << y;
            }
            EXPECT_GT(black, 200);
            EXPECT_GT(grey, 100);
            int y = 30;
            while (y < canvas.height() - 1 && qGray(canvas.pixel(x, y)) < 200) ++y;  // a gap
            const auto [from, to] = greyRun(canvas, x, y);
            EXPECT_NEAR(to - from + 1, 50, 1);
            EXPECT_NEAR((from + to) / 2.0, x, 1);
            for (int other = 60; other < 800; other += 20)
                if (std::all_of(folds.begin(), folds.end(),
                                [other](int fold) { return std::abs(other - fold) > 30; })) {
                    EXPECT_EQ(qGray(canvas.pixel(other, 500)), 255) << other;
                }
        }
    }

    // No item width: one-pixel grey lines on the left and bottom edges
    // (the right and top ones fall just outside the canvas).
    ASSERT_TRUE(reshape(QStringLiteral("YZ01"), 850, 0));
    YAHRZEIT* thin = openYahr(QStringLiteral("YZ01"));
    ASSERT_NE(thin, nullptr);
    const QImage lines = test::canvasImage(*thin);
    EXPECT_EQ(greyRun(lines, 0, 500), std::make_pair(0, 0));
    EXPECT_EQ(qGray(lines.pixel(500, lines.height() - 1)), 242);
    EXPECT_EQ(qGray(lines.pixel(500, lines.height() - 2)), 255);
    EXPECT_EQ(qGray(lines.pixel(849, 500)), 255);

    // The wallet cards: no guide at all.
    YAHRZEIT* wallet = openYahr(QStringLiteral("YZ07"));
    ASSERT_NE(wallet, nullptr);
    const QImage canvas = test::canvasImage(*wallet);
    for (int y = 0; y < canvas.height(); y += 3)
        for (int x = 0; x < canvas.width(); ++x)
            ASSERT_EQ(qGray(canvas.pixel(x, y)), 255) << x << "," << y;
}

TEST_F(YahrzeitEditorTest, SeveralEditorsAndTheHebrewDatesButton) {
    // The menu item stays usable: a second editor opens beside the first.
    YAHRZEIT* first = openYahr(QStringLiteral("YZ01"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->objectName(), QStringLiteral("YAHRZEIT"));
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Yahrzeit Calendar  -  "));
    EXPECT_TRUE(shell_->MENU()->item(test::kYahrzeitMenuItem)->isEnabled());
    YAHRZEIT* second = openYahr(QStringLiteral("YZ02"));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(shell_->ACHILDWINDOWS.size(), 2);
    EXPECT_EQ(GCLASTFORMATYZ, QStringLiteral("YZ02"));

    shell_->CANVASAREA()->setActiveSubWindow(second);
    EXPECT_TRUE(toolEnabled(HebrewDatesItem));
    // Another product's editor takes the button away; coming back returns it.
    test::onNextModal([](QWidget* w) {
        qobject_cast<DLGSELECTLAYOUT*>(w)->findChild<QPushButton*>("PUSHBUTTON5")->click();
    });
    EditorWindow* card = openProductEditor(*shell_, prayerCardsProfile());
    ASSERT_NE(card, nullptr);
    if (auto* menu = card->findChild<ContextMenu*>()) menu->close();
    shell_->CANVASAREA()->setActiveSubWindow(card);
    EXPECT_FALSE(toolEnabled(HebrewDatesItem));
    shell_->CANVASAREA()->setActiveSubWindow(first);
    EXPECT_TRUE(toolEnabled(HebrewDatesItem));

    // A save rebuilds the tool bar; the button comes back with the editor.
    first->OADPOINT = QPoint(100, 100);
    first->ADDDESC90();
    ASSERT_TRUE(saveAs(*first, QStringLiteral("Cohen")));
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Yahrzeit Calendar 8 1/2 x 11  -  Cohen"));
    EXPECT_TRUE(toolEnabled(HebrewDatesItem));
    EXPECT_EQ(GCLASTFORMATYZ, QStringLiteral("YZ02")) << "the last one to open";
}

// F1 shows the help wherever the clerk is: from the editor at the contents,
// from a modal dialog at the dialog's page, or at the contents where the
// help has none; a dialog opened from a dialog shows its owner's page.
TEST_F(YahrzeitEditorTest, F1ShowsTheHelpFromTheEditorAndItsModalDialogs) {
    writeFile(QStringLiteral("qf_help.chm"), "help");
    test::FakeDesktop desktop;
    YAHRZEIT* e = openYahr(QStringLiteral("YZ01"));
    ASSERT_NE(e, nullptr);
    shell_->CANVASAREA()->setActiveSubWindow(e);
    const QString help = QStringLiteral("xchm file:") + path(QStringLiteral("qf_help.chm")) +
                         QStringLiteral("#xchm:/");
    QStringList asked;

    shell_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell_.get()));
    QTest::keyClick(e->CANVAS(), Qt::Key_F1);
    asked << help + "contents.html";

    // Calculate Hebrew Dates, and the calendar its date field opens.
    bool seen = false;
    test::onNextModal([&](QWidget* w) {
        auto* d = qobject_cast<DLGYAHR*>(w);
        ASSERT_NE(d, nullptr);
        QTest::keyClick(d->dateField(), Qt::Key_F1);
        // Only F1 itself.
        QTest::keyClick(d->dateField(), Qt::Key_F1, Qt::ControlModifier);
        test::onNextModal([&](QWidget* picker) {
            auto* calendar = picker->findChild<QCalendarWidget*>();
            ASSERT_NE(calendar, nullptr);
            QTest::keyClick(calendar, Qt::Key_F1);
            seen = true;
            picker->findChild<QPushButton*>(QStringLiteral("PUSHBUTTON2"))->click();
        });
        QTest::mouseClick(d->dateField(), Qt::RightButton);
        d->findChild<QPushButton*>(QStringLiteral("PUSHBUTTON3"))->click();
    });
    shell_->TOOLBAR()->item(HebrewDatesItem)->trigger();
    EXPECT_TRUE(seen);
    asked << help + "hebrewdates.html" << help + "hebrewdates.html";

    // The print dialog at printing; the save dialog, with no page of its
    // own, at the contents.
    test::onNextModal([](QWidget* w) {
        ASSERT_NE(qobject_cast<PrintDialog*>(w), nullptr);
        QTest::keyClick(w, Qt::Key_F1);
        w->findChild<QPushButton*>(QStringLiteral("PUSHBUTTON3"))->click();
    });
    e->PRINTIT();
    asked << help + "printing.html";
    test::onNextModal([](QWidget* w) {
        ASSERT_NE(qobject_cast<DLGSAVELAYOUT*>(w), nullptr);
        QTest::keyClick(w, Qt::Key_F1);
        w->findChild<QPushButton*>(QStringLiteral("PUSHBUTTON2"))->click();
    });
    EXPECT_FALSE(e->SAVE());
    asked << help + "contents.html";

    ASSERT_TRUE(desktop.waitForCalls(int(asked.size())));
    QStringList calls = desktop.calls();  // the viewers run side by side
    calls.sort();
    asked.sort();
    EXPECT_EQ(calls, asked);
}

TEST_F(YahrzeitEditorTest, ClosingReopensTheChooserOnTheLastFormat) {
    YAHRZEIT* e = openYahr(QStringLiteral("YZ04"));
    ASSERT_NE(e, nullptr);
    // With a last design to look for, the chooser offers the format it is
    // given rather than that of the newest design.
    GCLASTLAYOUTYZ = QStringLiteral("Nobody");
    QString title;
    QString offered;
    test::onNextModal([&](QWidget* w) {
        auto* chooser = qobject_cast<DLGSELECTLAYOUT*>(w);
        ASSERT_NE(chooser, nullptr);
        title = chooser->windowTitle();
        if (QListWidgetItem* item = chooser->formatList()->currentItem())
            offered = item->data(Qt::UserRole).toString().trimmed();
        chooser->reject();
    });
    e->close();
    settle();
    EXPECT_EQ(title, QStringLiteral("Select a Yahrzeit Calendar"));
    EXPECT_EQ(offered, QStringLiteral("YZ04"));
    EXPECT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
    EXPECT_FALSE(toolEnabled(HebrewDatesItem));

    // Not while the shell is quitting.
    e = openYahr(QStringLiteral("YZ01"));
    ASSERT_NE(e, nullptr);
    shell_->LQUITING = true;
    bool asked = false;
    test::onNextModal([&](QWidget* w) {
        asked = true;
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    });
    e->close();
    settle();
    EXPECT_FALSE(asked);
    EXPECT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
    shell_->LQUITING = false;
    // The answer that waited for a chooser takes a dialog of the test's own.
    QDialog spare;
    spare.exec();
    EXPECT_TRUE(asked);
}

TEST_F(YahrzeitEditorTest, RecentDesignOpensWithoutTheChooserAndClosesForGood) {
    YAHRZEIT* e = openYahr(QStringLiteral("YZ01"));
    ASSERT_NE(e, nullptr);
    e->OADPOINT = QPoint(200, 200);
    e->ADDDESC90();
    ASSERT_TRUE(saveAs(*e, QStringLiteral("Stern")));
    // An open yahrzeit editor leaves the recent items usable, all but that
    // of the design it has open.
    EXPECT_FALSE(shell_->MENU()->item(13001)->isEnabled());
    ASSERT_TRUE(saveAs(*e, QStringLiteral("Stern Family")));
    EXPECT_FALSE(shell_->MENU()->item(13001)->isEnabled());
    QAction* recent = shell_->MENU()->item(13002);
    ASSERT_NE(recent, nullptr);
    ASSERT_EQ(recent->text(), QStringLiteral("Yahrzeit - Stern"));
    EXPECT_TRUE(recent->isEnabled());

    int choosers = 0;
    test::onNextModal([&](QWidget* w) {
        ++choosers;
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    });
    recent->trigger();
    ASSERT_EQ(shell_->ACHILDWINDOWS.size(), 2);
    auto* again = qobject_cast<YAHRZEIT*>(shell_->ACHILDWINDOWS.last().data());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->NKEY, 2);
    EXPECT_EQ(again->windowTitle(), QStringLiteral("Yahrzeit Calendar ") +
                                        again->APRINTS.FODE().trimmed() + "  -  Stern");
    EXPECT_EQ(again->ALAYOUT.filledCount(), 1);
    again->close();
    settle();
    EXPECT_EQ(shell_->ACHILDWINDOWS.size(), 1);
    EXPECT_EQ(choosers, 0) << "no chooser on opening or on closing";
    QDialog spare;
    spare.exec();
    EXPECT_EQ(choosers, 1);
}

TEST_F(YahrzeitEditorTest, KeyOfAnotherProductOpensOnTheLetterCalendar) {
    GCLASTLAYOUTYZ = QStringLiteral("Nobody");
    QString offered;
    test::onNextModal([&](QWidget* w) {
        auto* chooser = qobject_cast<DLGSELECTLAYOUT*>(w);
        ASSERT_NE(chooser, nullptr);
        if (QListWidgetItem* item = chooser->formatList()->currentItem())
            offered = item->data(Qt::UserRole).toString().trimmed();
        chooser->reject();
    });
    EXPECT_EQ(openProductEditor(*shell_, yahrzeitProfile(), QStringLiteral("PC010")), nullptr);
    EXPECT_EQ(offered, QStringLiteral("YZ01"));
    EXPECT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
}

TEST_F(YahrzeitEditorTest, FieldMenuChecksTheDedicationOfTheSelectedField) {
    // Four fields: dedicated to the first 10 anniversaries, to the Hebrew
    // date of death, not dedicated, and with a stray code.
    const auto field = [](const QRect& box, QChar code) {
        ObjectDescriptor d(QStringLiteral("10-1370000Courier New").leftJustified(42) +
                           QStringLiteral("000000000") + QString(20, u' ') +
                           QStringLiteral("CCD0000") + code + u'D');
        d.setBox(box, ObjectDescriptor::Padding::Zeros);
        return d.text();
    };
    ASSERT_NE(test::addDesign("YZ01", "Levi", "2026010110:00:00",
                              {{"OB1", field({100, 100, 200, 80}, u'3')},
                               {"OT1", "Date\r\n1-10"},
                               {"OB2", field({100, 300, 200, 80}, u'1')},
                               {"OT2", "Date"},
                               {"OB3", field({100, 500, 200, 80}, u'0')},
                               {"OT3", "TEXT"},
                               {"OB4", field({100, 700, 200, 80}, u'x')},
                               {"OT4", "TEXT"}}),
              0u);
    YAHRZEIT* e = openYahr(QStringLiteral("YZ01"), QStringLiteral("Levi"));
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->CLAYOUT, QStringLiteral("Levi"));
    e->EDITLAYOUT();
    const QList<int> items = {28166, 28167, 28168, 28169};
    struct Case {
        QPoint at;
        int checked;  // 0: none
    };
    for (const Case& c : {Case{{200, 140}, 28168}, Case{{200, 340}, 28166}, Case{{200, 540}, 0},
                          Case{{200, 740}, 0}}) {
        SCOPED_TRACE(c.checked);
        // Not selected yet: no menu.
        e->OSELEDIT = nullptr;
        e->clearSelectionFrame();
        EXPECT_EQ(rightClick(*e, c.at), nullptr);
        click(*e, c.at, Qt::LeftButton);
        ASSERT_NE(e->OSELEDIT, nullptr);
        ContextMenu* menu = rightClick(*e, c.at);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->menuClass(), QStringLiteral("YDMENU"));
        for (int id : items) EXPECT_EQ(menu->item(id)->isChecked(), id == c.checked) << id;
        EXPECT_EQ(menu->item(6291), nullptr) << "no Move to back";
    }
    // In text mode the field's menu is the shared one.
    e->EDITFORM();
    ContextMenu* edit = rightClick(*e, {200, 140});
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->menuClass(), QStringLiteral("DEMENU"));

    // The empty canvas in select mode: the date-field menu, its add items
    // greyed while every slot is taken.
    e->EDITLAYOUT();
    ContextMenu* canvas = rightClick(*e, {600, 900});
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->menuClass(), QStringLiteral("DYMENU"));
    EXPECT_TRUE(e->OADPOINT == QPoint(600, 900));
    const QList<int> adding = {9899, 9900, 9902, 9903, 9904, 9905, 9907, 9908, 9909};
    for (int id : adding) EXPECT_TRUE(canvas->item(id)->isEnabled()) << id;
    e->OUTOFOBJECTS = true;
    canvas = rightClick(*e, {600, 900});
    ASSERT_NE(canvas, nullptr);
    for (int id : adding) EXPECT_FALSE(canvas->item(id)->isEnabled()) << id;
}

// A stored design of `format` with one black box `box` (canvas pixels).
QList<QPair<QString, QString>> blackBox(const QString& picture, const QRect& box) {
    ObjectDescriptor d;
    d.setType(ObjectDescriptor::kPicture);
    d.setBox(box, ObjectDescriptor::Padding::Zeros);
    return {{QStringLiteral("OB1"), d.text()}, {QStringLiteral("OT1"), picture}};
}

TEST_F(YahrzeitEditorTest, EightCardsAtFullSizeAQuarterInchTowardTheCorner) {
    // The card's canvas is 100 pixels an inch; a box 0.1 inch inside its
    // edges keeps the printed cards apart.
    const QString black = blackPicture(QSize(23, 40));
    ASSERT_NE(test::addDesign("YZ02", "Cards", "2026010110:00:00",
                              blackBox(black, QRect(10, 10, 230, 405))),
              0u);
    YAHRZEIT* e = openYahr(QStringLiteral("YZ02"), QStringLiteral("Cards"));
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->CANVAS()->size(), QSize(250, 425));
    QString preset;
    printToPdf(*e, 8, &preset);
    EXPECT_EQ(preset, QStringLiteral("8"));
    EXPECT_EQ(e->NMODE, PreviewMode);
    const test::PdfInfo info = test::pdfInfo(path("sheet.pdf"));
    EXPECT_EQ(info.pages, 1);

    constexpr int kDpi = 50;
    const QImage page = test::rasterisePdf(path("sheet.pdf"), kDpi);
    ASSERT_FALSE(page.isNull());
    const QRect printable = printableArea(true, kDpi);
    // Where the cards go: each origin less a quarter inch, 2.5 x 4.25 inches
    // from its lower left corner, the printable area's bottom as y = 0; the
    // outer cards reach past the printable area's edges.
    QList<QRect> expected;
    const FormatArray& f = e->APRINTS;
    for (int k = 1; k <= 8; ++k) {
        const double left = f.itemX(k) - 0.25 + 0.1;
        const double bottom = f.itemY(k) - 0.25 + 0.1;
        const QRectF inches(left, printable.height() / double(kDpi) - bottom - 4.05, 2.3, 4.05);
        const QRect box(printable.left() + qRound(inches.left() * kDpi),
                        printable.top() + qRound(inches.top() * kDpi),
                        qRound(inches.width() * kDpi), qRound(inches.height() * kDpi));
        // The PDF device draws nothing outside its printable area.
        expected << (box & printable);
    }
    // Rows first, then left to right, in both lists.
    const auto order = [](const QRect& a, const QRect& b) {
        return a.top() / 20 != b.top() / 20 ? a.top() < b.top() : a.left() < b.left();
    };
    std::sort(expected.begin(), expected.end(), order);
    QList<QRect> areas = test::darkAreas(page);
    std::sort(areas.begin(), areas.end(), order);
    ASSERT_EQ(areas.size(), 8);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(areas[i].left(), expected[i].left(), 2);
        EXPECT_NEAR(areas[i].top(), expected[i].top(), 2);
        EXPECT_NEAR(areas[i].right(), expected[i].right(), 2);
        EXPECT_NEAR(areas[i].bottom(), expected[i].bottom(), 2);
    }
}

TEST_F(YahrzeitEditorTest, BookmarksPresetFiveAndFivePrintOnOneSheet) {
    const QString black = blackPicture(QSize(20, 80));
    ASSERT_NE(test::addDesign("YZ06", "Marks", "2026010110:00:00",
                              blackBox(black, QRect(20, 20, 180, 810))),
              0u);
    YAHRZEIT* e = openYahr(QStringLiteral("YZ06"), QStringLiteral("Marks"));
    ASSERT_NE(e, nullptr);
    QString preset;
    printToPdf(*e, 5, &preset);
    EXPECT_EQ(preset, QStringLiteral("5"));
    EXPECT_EQ(test::pdfInfo(path("sheet.pdf")).pages, 1);
    EXPECT_EQ(test::darkAreas(test::rasterisePdf(path("sheet.pdf"), 30)).size(), 5);
    printToPdf(*e, 6);
    EXPECT_EQ(test::pdfInfo(path("sheet.pdf")).pages, 2);
}

}  // namespace
}  // namespace qf
