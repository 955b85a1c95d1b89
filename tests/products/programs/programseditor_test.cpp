// The program editor opened from the shell: a design's round trip, the
// fold guides of each format, the tab ruler pressed and moved to the other
// side, the tab state kept in the layout record, the ruler's tips, and the
// 14-inch sheet printed on legal paper.
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QJsonArray>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMouseEvent>

#include "editor/pdfsheet.h"
#include "products/productshell.h"
#include "products/programs/programs.h"
#include "products/programs/programsextension.h"
#include "products/programs/programsprofile.h"
#include "runtime/gui/dialogunits.h"

namespace qf {
namespace {

constexpr QRgb kFoldGrey = qRgb(230, 230, 230);

class ProgramsEditorTest : public test::ProductShellTest {
protected:
    void SetUp() override {
        ProductShellTest::SetUp();
        openProduct(programsProfile());
        // The shell's program command makes the program editor.
        registerProductEditor(programsProfile(), makePrograms);
    }

    PROGRAMS* openPrograms(const QString& format, const QString& name = {}) {
        return qobject_cast<PROGRAMS*>(openFromMenu(format, name));
    }

    static QPoint widgetPoint(PROGRAMS& e, const QPoint& canvas) {
        return e.CANVAS()->toWidget(canvas);
    }
    static void click(PROGRAMS& e, const QPoint& at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(e.CANVAS(), button, {}, widgetPoint(e, at));
        QTest::mouseRelease(e.CANVAS(), button, {}, widgetPoint(e, at));
    }
    // A move over the canvas with `held` buttons down.
    static void move(PROGRAMS& e, const QPoint& at, Qt::MouseButtons held = Qt::NoButton) {
        const QPoint w = widgetPoint(e, at);
        QMouseEvent m(QEvent::MouseMove, w, e.CANVAS()->mapToGlobal(w), Qt::NoButton, held,
                      Qt::NoModifier);
        QApplication::sendEvent(e.CANVAS(), &m);
    }

    // The canvas menu a right press at `at` opened, closed again.
    static ContextMenu* rightClick(PROGRAMS& e, const QPoint& at) {
        click(e, at, Qt::RightButton);
        ContextMenu* menu = e.shownMenu();
        if (menu) menu->hide();
        return menu;
    }

    void closeEditor(PROGRAMS* e) { ASSERT_TRUE(closeUnsaved(*e)); }

    // XTRA and MSIZ of every design, by trimmed LODE, as python3-dbfread
    // reads layout.dbf.
    QJsonObject storedTabs() const {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import json, sys\n"
                                     "from dbfread import DBF\n"
                                     "print(json.dumps({r['LODE'].strip(): [r['XTRA'], r['MSIZ']]"
                                     " for r in DBF(sys.argv[1], encoding='cp1252')}))\n"),
                      path(QStringLiteral("layout.dbf"))});
        if (!python.waitForFinished(30000)) return {};
        return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    }
};

// Rows clear of the ruler along the canvas top.
constexpr int kFrom = 20;
constexpr int kTo = 750;

bool greyColumn(const QImage& canvas, int x) {
    for (int y = kFrom; y < kTo; ++y)
        if (canvas.pixel(x, y) != kFoldGrey) return false;
    return true;
}

int darkRows(const QImage& canvas, int x) {
    int n = 0;
    for (int y = kFrom; y < kTo; ++y) n += test::isDark(canvas, x, y);
    return n;
}

// A broken line: dark along much of the column, with gaps.
bool dashedColumn(const QImage& canvas, int x) {
    const int n = darkRows(canvas, x);
    return n > (kTo - kFrom) / 4 && n < kTo - kFrom;
}

// Columns other than `lines` carry no guide.
void expectOnlyGuides(const QImage& canvas, const QList<int>& lines) {
    for (int x = 0; x < canvas.width(); ++x) {
        if (lines.contains(x)) continue;
        for (int y = kFrom; y < kTo; y += 7)
            ASSERT_EQ(canvas.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
    }
}

// The shared editor leaves the tab-side item to the program editor.
TEST(ProgramsMenu, ProgramEditorAnswersEveryItemOfItsCanvasMenu) {
    ContextMenu menu(QStringLiteral("DPMENU"), nullptr);
    ASSERT_TRUE(menu.isValid());
    const QMetaObject& editor = PROGRAMS::staticMetaObject;
    for (int id : menu.itemIds()) {
        const QString method = menu.method(id);
        if (method.isEmpty()) continue;  // a submenu
        bool answered = false;
        for (int i = 0; i < editor.methodCount() && !answered; ++i)
            answered = QString::fromLatin1(editor.method(i).name()) == method;
        EXPECT_TRUE(answered) << method.toStdString();
    }
}

TEST_F(ProgramsEditorTest, DesignSavedAsSmithReopensFromTheRecentList) {
    roundTrip(QStringLiteral("Program - Smith"));
    // Untabbed formats keep the tab state too: the new design's.
    EXPECT_EQ(storedTabs().value(QStringLiteral("Smith")).toArray(),
              QJsonArray({QStringLiteral("D"), 0.0}));
}

TEST_F(ProgramsEditorTest, EachFormatShowsItsFoldGuidesInEveryMode) {
    const struct {
        const char* format;
        QList<int> solid;
        QList<int> grey;
        QList<int> dashed;
    } cases[] = {
        {"PG01", {504}, {}, {}},    {"PG02", {336, 674}, {}, {}}, {"PG03", {432, 866}, {}, {}},
        {"PG04", {}, {366}, {734}}, {"PG05", {}, {509}, {1019}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        PROGRAMS* e = openPrograms(QString::fromLatin1(c.format));
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->CFORMAT, QString::fromLatin1(c.format));
        e->EDITLAYOUT();
        for (int mode : {SelectMode, TextMode, PreviewMode}) {
            SCOPED_TRACE(mode);
            if (mode == TextMode) e->EDITFORM();
            if (mode == PreviewMode) e->FORMVIEW();
            const QImage canvas = test::canvasImage(*e);
            for (int x : c.solid) EXPECT_EQ(darkRows(canvas, x), kTo - kFrom) << x;
            for (int x : c.grey) EXPECT_TRUE(greyColumn(canvas, x)) << x;
            for (int x : c.dashed) EXPECT_TRUE(dashedColumn(canvas, x)) << x;
            expectOnlyGuides(canvas, c.solid + c.grey + c.dashed);
            // The ruler along the top only in select mode, on the tabbed
            // formats: box 0 outlined, the others filled.
            const bool ruler = mode == SelectMode && !c.dashed.isEmpty();
            const int right = e->NENDX;
            EXPECT_EQ(test::isDark(canvas, right - 8, 4), ruler);
            EXPECT_FALSE(test::isDark(canvas, right - 6, 4));
            // Box 1: one inch of the sheet, as the canvas counts it.
            const int inch = int(right / (c.format == QLatin1String("PG05") ? 14.0 : 11.0));
            EXPECT_EQ(test::isDark(canvas, right - 3 - inch + 2, 4), ruler);
            // The ruler acts and explains itself only where it shows.
            move(*e, {right - 6, e->NTOPY - 6});
            EXPECT_EQ(!e->TABS()->OTABMSG.isNull(), ruler);
            move(*e, {500, 400});
        }
        click(*e, {e->NENDX - 6, e->NTOPY - 6});  // box 0, in preview
        EXPECT_EQ(e->TABS()->tabs.CTABSIZE, QStringLiteral("D"));
        EXPECT_FALSE(e->LCHANGE);
        e->EDITLAYOUT();
        click(*e, {e->NENDX - 6, e->NTOPY - 6});
        EXPECT_EQ(e->TABS()->tabs.CTABSIZE.isEmpty(), !c.dashed.isEmpty());
        EXPECT_EQ(e->LCHANGE, !c.dashed.isEmpty());
        closeEditor(e);
    }
}

TEST_F(ProgramsEditorTest, NewTabbedDesignShowsItsRulerInSelectAndBackgroundMode) {
    PROGRAMS* e = openPrograms(QStringLiteral("PG04"));
    ASSERT_NE(e, nullptr);
    // The new design's menu offers the side command, unchecked: the tab
    // starts 3 inches wide on the right.
    ContextMenu* first = e->shownMenu();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->menuClass(), QStringLiteral("DPMENU"));
    ASSERT_NE(first->item(10615), nullptr);
    EXPECT_FALSE(first->item(10615)->isChecked());
    EXPECT_EQ(e->TABS()->tabs.CTABSIZE, QStringLiteral("D"));

    const QList<QImage> modes = canvasInEveryMode(*e);  // select, text, preview, background
    const bool ruler[] = {true, false, false, true};
    ASSERT_EQ(modes.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(dashedColumn(modes[i], 734));
        EXPECT_TRUE(greyColumn(modes[i], 366));
        EXPECT_EQ(test::isDark(modes[i], 1000, 4), ruler[i]);  // box 0
        EXPECT_EQ(test::isDark(modes[i], 365, 4), ruler[i]);   // box 8
    }
    // Background mode's canvas menu is the plain one.
    EXPECT_EQ(e->CONTEXTMENU, QStringLiteral("DMENU"));
}

TEST_F(ProgramsEditorTest, RulerPressSideCommandAndTheStoredTab) {
    PROGRAMS* e = openPrograms(QStringLiteral("PG04"));
    ASSERT_NE(e, nullptr);
    ProgramsExtension* tabs = e->TABS();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(e->CANVAS()->size(), QSize(1008, 768));
    EXPECT_EQ(tabs->tabs.CTABSIZE, QStringLiteral("D"));
    EXPECT_FALSE(tabs->tabs.LSETTABSLEFT);
    EXPECT_FALSE(e->LCHANGE);

    // Box 6 of the right side: a 3.67-inch tab.
    click(*e, {671, 762});
    EXPECT_EQ(tabs->tabs.CTABSIZE, QStringLiteral("F"));
    EXPECT_TRUE(e->LCHANGE);
    QImage canvas = test::canvasImage(*e);
    EXPECT_TRUE(greyColumn(canvas, 335));
    EXPECT_TRUE(dashedColumn(canvas, 672));
    expectOnlyGuides(canvas, {335, 672});
    EXPECT_TRUE(test::isDark(canvas, 334, 4));  // box 8 follows the fold line

    // The canvas menu's side command, unchecked while the tab is right.
    ContextMenu* menu = rightClick(*e, {500, 400});
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->menuClass(), QStringLiteral("DPMENU"));
    // A right press on a box opens the menu and acts as well: box 4, "D".
    e->LCHANGE = false;
    ASSERT_NE(rightClick(*e, {733, 762}), nullptr);
    EXPECT_EQ(tabs->tabs.CTABSIZE, QStringLiteral("D"));
    EXPECT_TRUE(e->LCHANGE);
    menu = rightClick(*e, {500, 400});
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->item(10615), nullptr);
    EXPECT_FALSE(menu->item(10615)->isChecked());
    e->LCHANGE = false;
    menu->item(10615)->trigger();
    EXPECT_TRUE(tabs->tabs.LSETTABSLEFT);
    EXPECT_EQ(tabs->tabs.CTABSIZE, QStringLiteral("4"));
    EXPECT_TRUE(e->LCHANGE) << "the side is saved with the design";
    canvas = test::canvasImage(*e);
    EXPECT_TRUE(dashedColumn(canvas, 274));
    EXPECT_TRUE(greyColumn(canvas, 641));
    expectOnlyGuides(canvas, {274, 641});
    menu = rightClick(*e, {500, 400});
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->item(10615)->isChecked());

    ASSERT_TRUE(saveAs(*e, QStringLiteral("Tab test")));
    EXPECT_EQ(storedTabs().value(QStringLiteral("Tab test")).toArray(),
              QJsonArray({QStringLiteral("4"), 0.0}));
    closeEditor(e);

    PROGRAMS* again = openPrograms(QStringLiteral("PG04"), QStringLiteral("Tab test"));
    ASSERT_NE(again, nullptr);
    tabs = again->TABS();
    EXPECT_EQ(again->NMODE, PreviewMode);
    EXPECT_TRUE(tabs->tabs.LSETTABSLEFT);
    EXPECT_EQ(tabs->tabs.CTABSIZE, QStringLiteral("4"));
    canvas = test::canvasImage(*again);
    EXPECT_TRUE(dashedColumn(canvas, 274));
    EXPECT_TRUE(greyColumn(canvas, 641));
    EXPECT_FALSE(test::isDark(canvas, 0, 4)) << "no ruler in preview";
    // A press on the hidden ruler does nothing.
    click(*again, {2, 762});
    EXPECT_EQ(tabs->tabs.CTABSIZE, QStringLiteral("4"));

    // No tab (box 0, at the left edge now) and the fold line hidden (box 8,
    // moved to the middle).
    again->EDITLAYOUT();
    click(*again, {2, 762});
    EXPECT_EQ(tabs->tabs.CTABSIZE, QString());
    click(*again, {503, 762});
    EXPECT_TRUE(tabs->tabs.LNOLINE);
    EXPECT_TRUE(again->LCHANGE);
    {
        rt::MessageScript overwrite;  // "Existing layout will be overwritten."
        overwrite.answer(rt::MessageAnswer::Ok);
        ASSERT_TRUE(saveAs(*again, QStringLiteral("Tab test")));
        EXPECT_EQ(overwrite.shown().size(), 1);
    }
    EXPECT_EQ(storedTabs().value(QStringLiteral("Tab test")).toArray(),
              QJsonArray({QStringLiteral("0"), 1.0}));
    closeEditor(again);

    PROGRAMS* third = openPrograms(QStringLiteral("PG04"), QStringLiteral("Tab test"));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->TABS()->tabs.CTABSIZE, QString());
    EXPECT_TRUE(third->TABS()->tabs.LNOLINE);
    EXPECT_EQ(third->TABS()->OLO(), std::nullopt);
    canvas = test::canvasImage(*third);
    expectOnlyGuides(canvas, {});
}

TEST_F(ProgramsEditorTest, TipOverARulerBoxUntilThePointerLeavesTheBoxes) {
    PROGRAMS* e = openPrograms(QStringLiteral("PG04"));
    ASSERT_NE(e, nullptr);
    ProgramsExtension* tabs = e->TABS();

    // Box 3 of the right side stands at x 776.
    move(*e, {778, 762});
    QPointer<TABMSG> tip = tabs->OTABMSG;
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->field()->text(), QStringLiteral("Left click to set tab size to 2.5 inches"));
    const QPoint pointer = e->CANVAS()->mapToGlobal(widgetPoint(*e, {778, 762}));
    EXPECT_EQ(tip->x() + tip->width(), pointer.x() - 2);
    EXPECT_EQ(tip->y(), pointer.y() + 2);
    EXPECT_EQ(e->CANVAS()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(e->LCHANGE);

    // Straight onto box 4: the tip up stays, with its text.
    move(*e, {733, 762});
    EXPECT_EQ(tabs->OTABMSG, tip);
    EXPECT_EQ(tip->field()->text(), QStringLiteral("Left click to set tab size to 2.5 inches"));

    // Off the boxes: gone.
    move(*e, {500, 400});
    EXPECT_TRUE(tip.isNull());
    EXPECT_TRUE(tabs->OTABMSG.isNull());

    // A drag with the left button closes it.
    move(*e, {365, 762});
    ASSERT_NE(tabs->OTABMSG, nullptr);
    EXPECT_EQ(tabs->OTABMSG->field()->text(),
              QStringLiteral("Left click to Hide/Show center line."));
    QTest::mousePress(e->CANVAS(), Qt::LeftButton, {}, widgetPoint(*e, {600, 300}));
    ASSERT_NE(tabs->OTABMSG, nullptr) << "a press leaves it";
    move(*e, {610, 310}, Qt::LeftButton);
    EXPECT_TRUE(tabs->OTABMSG.isNull());
    QTest::mouseRelease(e->CANVAS(), Qt::LeftButton, {}, widgetPoint(*e, {610, 310}));

    // Its time runs out.
    move(*e, {1002, 762});
    tip = tabs->OTABMSG;
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->field()->text(), QStringLiteral("Left click to set tab to 0 (no tab)"));
    tip->TIMER();
    settle();
    EXPECT_TRUE(tip.isNull());
    EXPECT_TRUE(tabs->OTABMSG.isNull());

    // None in text mode.
    e->EDITFORM();
    move(*e, {778, 762});
    EXPECT_TRUE(tabs->OTABMSG.isNull());

    // The editor's closing takes an open tip along.
    e->EDITLAYOUT();
    move(*e, {778, 762});
    tip = tabs->OTABMSG;
    ASSERT_NE(tip, nullptr);
    closeEditor(e);
    EXPECT_TRUE(tip.isNull());
}

// The columns of `field` as drawn where its text is dark, from the first
// such column to the last (the frame left out).
QList<bool> inkColumns(QLineEdit& field) {
    const QImage image = field.grab().toImage();
    QList<bool> columns;
    for (int x = 3; x < image.width() - 3; ++x) {
        bool ink = false;
        for (int y = 3; y < image.height() - 3 && !ink; ++y) ink = qGray(image.pixel(x, y)) < 128;
        columns.append(ink);
    }
    while (!columns.isEmpty() && !columns.first()) columns.removeFirst();
    while (!columns.isEmpty() && !columns.last()) columns.removeLast();
    return columns;
}

TEST_F(ProgramsEditorTest, EveryTipShowsItsWholeTextAtTheDialogFonts) {
    PROGRAMS* e = openPrograms(QStringLiteral("PG05"));
    ASSERT_NE(e, nullptr);
    ProgramsExtension* tabs = e->TABS();
    const QFont usual = QApplication::font();
    for (const auto& [face, points] : {std::pair{"Liberation Sans", 8},
                                       {"Liberation Sans", 9},
                                       {"Liberation Sans", 10},
                                       {"Liberation Sans", 12},
                                       {"DejaVu Sans", 9}}) {
        QApplication::setFont(QFont(QString::fromLatin1(face), points));
        for (int box = 0; box < 9; ++box) {
            SCOPED_TRACE(testing::Message() << face << " " << points << ", box " << box);
            move(*e, tabs->OTREC(box).center());
            ASSERT_NE(tabs->OTABMSG, nullptr);
            QLineEdit* field = tabs->OTABMSG->field();
            EXPECT_EQ(field->text(), tabs::tipText(box));
            EXPECT_GE(tabs->OTABMSG->width(), rt::DialogUnits(field->font()).x(126));
            // The same text in a roomy field: the tip shows every column of it.
            QLineEdit roomy(field->text());
            roomy.setFont(field->font());
            roomy.setPalette(field->palette());
            roomy.setEnabled(false);
            roomy.resize(field->width() * 3, field->height());
            const QList<bool> whole = inkColumns(roomy);
            ASSERT_FALSE(whole.isEmpty());
            EXPECT_EQ(inkColumns(*field), whole) << field->text().toStdString();
            move(*e, {500, 400});
        }
    }
    QApplication::setFont(usual);
}

// The keyboard's menu key opens the canvas menu as a right press would, but
// only a mouse press sets the tab of the box under the pointer.
TEST_F(ProgramsEditorTest, MenuKeyOverARulerBoxOpensTheMenuAndLeavesTheTab) {
    PROGRAMS* e = openPrograms(QStringLiteral("PG04"));
    ASSERT_NE(e, nullptr);
    ProgramsExtension* tabs = e->TABS();
    ASSERT_EQ(tabs->tabs.CTABSIZE, QStringLiteral("D"));
    const QPoint box6 = tabs->OTREC(6).center();
    QCursor::setPos(e->CANVAS()->mapToGlobal(widgetPoint(*e, box6)));
    ASSERT_TRUE(e->CANVAS()->rect().contains(e->CANVAS()->mapFromGlobal(QCursor::pos())));

    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5), e->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(e, &key);
    ContextMenu* menu = e->shownMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->menuClass(), QStringLiteral("DPMENU"));
    menu->hide();
    EXPECT_EQ(tabs->tabs.CTABSIZE, QStringLiteral("D"));
    EXPECT_FALSE(e->LCHANGE);

    // A right press of the mouse on the same box opens the menu and sets it.
    ASSERT_NE(rightClick(*e, box6), nullptr);
    EXPECT_EQ(tabs->tabs.CTABSIZE, QStringLiteral("F"));
    EXPECT_TRUE(e->LCHANGE);
}

TEST_F(ProgramsEditorTest, LegalSheetPrintsWithoutGuides) {
    ObjectDescriptor d;
    d.setType(ObjectDescriptor::kPicture);
    d.setBox(QRect(100, 100, 200, 100), ObjectDescriptor::Padding::Zeros);
    const QString black = blackPicture(QSize(40, 20));
    ASSERT_NE(test::addDesign("PG05", "Black", "2026010110:00:00",
                              {{QStringLiteral("OB1"), d.text()}, {QStringLiteral("OT1"), black}}),
              0u);
    PROGRAMS* e = openPrograms(QStringLiteral("PG05"), QStringLiteral("Black"));
    ASSERT_NE(e, nullptr);
    e->EDITLAYOUT();  // guides and ruler on the screen
    printToPdf(*e, 1);
    const test::PdfInfo info = test::pdfInfo(path("sheet.pdf"));
    EXPECT_EQ(info.pages, 1);
    EXPECT_EQ(info.pageSize, QSizeF(1008, 612));

    const QImage page = test::rasterisePdf(path("sheet.pdf"), 50);
    ASSERT_FALSE(page.isNull());
    const QList<QRect> dark = test::darkAreas(page);
    ASSERT_EQ(dark.size(), 1);
    const QRect picture = dark[0].adjusted(-2, -2, 2, 2);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            if (picture.contains(x, y)) continue;
            ASSERT_GE(qGray(page.pixel(x, y)), 250) << x << "," << y;
        }
}

TEST_F(ProgramsEditorTest, FormatWithoutItemsPerSheetPrintsOneProgramASheet) {
    ASSERT_TRUE(test::addFormat({"PG09", "L", 8.5, 11, 8, 10.5, 0, 816, 1056, {{0, 0}}}));
    PROGRAMS* e = openPrograms(QStringLiteral("PG09"));
    ASSERT_NE(e, nullptr);
    QString preset;
    printToPdf(*e, 3, &preset);
    EXPECT_EQ(preset, QStringLiteral("1"));
    EXPECT_EQ(test::pdfInfo(path("sheet.pdf")).pages, 3);
}

}  // namespace
}  // namespace qf
