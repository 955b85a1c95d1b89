// The register-book editor opened from the shell: the round trip of a
// design, the page-size marker set from the canvas menu and drawn in every
// mode, dragging and locking it, the margin guide, marker, lock and margin
// kept with the design, and the page the marker gives on paper.
#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <algorithm>
#include <functional>

#include "controls/canvascontrol.h"
#include "dialogs/smalldialogs.h"
#include "editor/guides.h"
#include "editor/pdfsheet.h"
#include "harness/spinarrows.h"
#include "products/productshell.h"
#include "products/regbook/pagemarker.h"
#include "products/regbook/regbook.h"
#include "products/regbook/regbookprofile.h"

namespace qf {
namespace {

constexpr int kSetSize = 24487;
constexpr int kClearSize = 24488;
constexpr int kLock = 24489;
constexpr int kMargin = 24490;

class RegBookEditorTest : public test::ProductShellTest {
protected:
    void SetUp() override {
        ProductShellTest::SetUp();
        openProduct(regBookProfile());
        registerProductEditor(regBookProfile(), makeRegBook);
    }

    // A new design of `format`, or the stored design `name`, in select mode
    // (a stored design opens in preview).
    REGBOOK* open(const QString& format = {}, const QString& name = {}) {
        e_ = qobject_cast<REGBOOK*>(openFromMenu(format, name));
        if (e_) e_->EDITLAYOUT();
        return e_;
    }

    QPoint widgetPoint(const QPoint& c) const { return e_->CANVAS()->toWidget(c); }
    void press(const QPoint& c, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mousePress(e_->CANVAS(), b, {}, widgetPoint(c));
    }
    void release(const QPoint& c, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseRelease(e_->CANVAS(), b, {}, widgetPoint(c));
    }
    void move(const QPoint& c, Qt::MouseButtons held) {
        QMouseEvent event(QEvent::MouseMove, widgetPoint(c),
                          e_->CANVAS()->mapToGlobal(widgetPoint(c)), Qt::NoButton, held,
                          Qt::NoModifier);
        QApplication::sendEvent(e_->CANVAS(), &event);
    }
    void dragTo(const QPoint& c) { move(c, Qt::LeftButton); }
    void hover(const QPoint& c) { move(c, Qt::NoButton); }

    // A right press and release on the canvas; answers the menu it opened.
    ContextMenu* rightClick(const QPoint& c) {
        press(c, Qt::RightButton);
        release(c, Qt::RightButton);
        return e_->shownMenu();
    }
    // Chooses an item of RDMENU opened by a right click at `c`.
    void choose(const QPoint& c, int item) {
        ContextMenu* menu = rightClick(c);
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->menuClass(), QStringLiteral("RDMENU"));
        QAction* action = menu->item(item);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        menu->close();
    }
    // "Set left margin &guide" answered with `typed` and OK.
    void setMargin(const QString& typed) {
        test::onNextModal([typed](QWidget* w) {
            auto* dialog = qobject_cast<MARGINSET*>(w);
            ASSERT_NE(dialog, nullptr);
            dialog->field()->setText(typed);
            dialog->findChild<QAbstractButton*>("PUSHBUTTON1")->click();
        });
        choose(QPoint(700, 900), kMargin);
    }
    QString status() const { return shell_->statusBar()->currentMessage(); }

    // Closes the editor unchanged; the chooser that comes back is cancelled.
    void closeEditor() {
        ASSERT_TRUE(closeUnsaved(*e_));
        e_ = nullptr;
    }

    // The design records as python3-dbfread reads them: the register-book
    // columns by trimmed LODE.
    QJsonObject storedPages() const {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import json, sys\n"
                                     "from dbfread import DBF\n"
                                     "print(json.dumps({r['LODE'].strip(): {'XSIZ': r['XSIZ'],"
                                     " 'YSIZ': r['YSIZ'], 'MSIZ': r['MSIZ'], 'XTRA': r['XTRA']}"
                                     " for r in DBF(sys.argv[1], encoding='cp1252')}))\n"),
                      path(QStringLiteral("layout.dbf"))});
        if (!python.waitForFinished(30000)) return {};
        return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    }

    REGBOOK* e_ = nullptr;
};

TEST_F(RegBookEditorTest, DesignSavedAsSmithReopensFromTheRecentList) {
    roundTrip(QStringLiteral("Register Book - Smith"));
}

TEST_F(RegBookEditorTest, NewDesignOpensWithThePageMenuAndSetsTheMarkerInFromTheTopLeft) {
    // The menu a new design opens with is RDMENU, the lock unchecked; its
    // "&Set page size" before any press puts the marker 200 pixels in.
    const ProductProfile& p = regBookProfile();
    test::onNextModal([](QWidget* w) {
        w->findChild<QAbstractButton*>("PUSHBUTTON5")->click();  // New
    });
    shell_->MENU()->item(p.menuItem)->trigger();
    e_ = qobject_cast<REGBOOK*>(current());
    ASSERT_NE(e_, nullptr);
    EXPECT_EQ(e_->objectName(), QStringLiteral("REGBOOK"));
    EXPECT_EQ(e_->CFORMAT, QStringLiteral("RB01"));
    ASSERT_EQ(e_->canvasSize(), QSize(768, 1008));
    auto* menu = e_->findChild<ContextMenu*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->menuClass(), QStringLiteral("RDMENU"));
    ASSERT_NE(menu->item(kLock), nullptr);
    EXPECT_FALSE(menu->item(kLock)->isChecked());
    EXPECT_FALSE(e_->ORECTP.has_value());
    EXPECT_FALSE(e_->OGUIDELINE.has_value());
    menu->item(kSetSize)->trigger();
    menu->close();
    EXPECT_EQ(e_->ORECTP, QPoint(200, 808));
    EXPECT_TRUE(e_->LCHANGE);
    // Select and background modes leave the plain canvas menu.
    e_->EDITLAYOUT();
    EXPECT_EQ(e_->CONTEXTMENU, QStringLiteral("DMENU"));
    rt::MessageScript yes;
    yes.answer(rt::MessageAnswer::Yes);
    ASSERT_TRUE(e_->EDITBACK());
    EXPECT_EQ(e_->CONTEXTMENU, QStringLiteral("DMENU"));
}

// The page is taller than the window: the vertical bar's thumb is drawn
// where the view stands, at the top with the page's top in view, going down
// with the down arrow as the page moves toward its bottom, back up with the
// up arrow, and at the bottom with the page's bottom in view after a click
// below it.
TEST_F(RegBookEditorTest, VerticalBarsThumbStandsWhereTheViewStands) {
    ASSERT_NE(open(QStringLiteral("RB01")), nullptr);
    QScrollArea* area = e_->SCROLLAREA();
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    const int page = e_->CANVAS()->height();
    ASSERT_EQ(page, 1008);
    const int view = area->viewport()->height();
    ASSERT_LT(view, page);
    ASSERT_GT(page - view, 5 * bar->singleStep());
    const auto pageClick = [bar](bool below) {
        const QRect thumb = test::scrollBarPart(*bar, QStyle::SC_ScrollBarSlider);
        const QRect groove = test::scrollBarPart(*bar, QStyle::SC_ScrollBarGroove);
        const int y =
            below ? (thumb.bottom() + groove.bottom()) / 2 : (thumb.top() + groove.top()) / 2;
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(thumb.center().x(), y));
    };
    const struct Step {
        const char* what;
        std::function<void()> move;
        int direction;  // of the view and the thumb: 1 down, -1 up, 0 none
        int end;        // the page's end in view: -1 its top, 1 its bottom, 0 neither
    } steps[] = {
        {"opened", [] {}, 0, -1},
        {"five clicks on the down arrow",
         [bar] { test::clickSpinArrow(bar, test::SpinArrow::DownOrRight, 5); }, 1, 0},
        {"two clicks on the up arrow",
         [bar] { test::clickSpinArrow(bar, test::SpinArrow::UpOrLeft, 2); }, -1, 0},
        {"a click below the thumb", [&] { pageClick(true); }, 1, 1},
        {"a click above the thumb", [&] { pageClick(false); }, -1, -1},
    };
    int lastTop = -1;
    int lastThumb = -1;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.move();
        QApplication::processEvents();
        // The page's row at the top of the view.
        const int top = -e_->CANVAS()->y();
        EXPECT_EQ(top, bar->value());
        if (step.direction != 0) {
            EXPECT_EQ(top > lastTop, step.direction > 0) << top << " after " << lastTop;
        }
        EXPECT_EQ(top == 0, step.end < 0) << top;
        EXPECT_EQ(top + view == page, step.end > 0) << top;
        // The thumb as drawn: the rows of the groove darker than halfway
        // between its darkest and its lightest, down its middle.
        const QImage drawn = bar->grab().toImage();
        const QRect groove = test::scrollBarPart(*bar, QStyle::SC_ScrollBarGroove);
        const int x = groove.center().x();
        int darkest = 255, lightest = 0;
        for (int y = groove.top(); y <= groove.bottom(); ++y) {
            darkest = std::min(darkest, qGray(drawn.pixel(x, y)));
            lightest = std::max(lightest, qGray(drawn.pixel(x, y)));
        }
        int first = -1, last = -1;
        for (int y = groove.top(); y <= groove.bottom(); ++y)
            if (qGray(drawn.pixel(x, y)) < (darkest + lightest) / 2) {
                if (first < 0) first = y;
                last = y;
            }
        ASSERT_GE(first, 0);
        // It stands in the groove as the view stands on the page.
        const double scale = double(groove.height()) / page;
        EXPECT_NEAR(first, groove.top() + top * scale, 3);
        EXPECT_NEAR(last, groove.top() + (top + view) * scale, 3);
        EXPECT_EQ(first > lastThumb, step.direction >= 0) << first << " after " << lastThumb;
        lastTop = top;
        lastThumb = first;
    }
}

TEST_F(RegBookEditorTest, MarkerAndPageEdgesDrawnUnderTheDesignInEveryMode) {
    ASSERT_NE(open(QStringLiteral("RB01")), nullptr);
    e_->LCHANGE = false;
    choose(QPoint(476, 210), kSetSize);
    ASSERT_EQ(e_->ORECTP, QPoint(476, 210));
    EXPECT_TRUE(e_->LCHANGE);
    // A second "&Set page size" elsewhere replaces the marker, locked or not.
    choose(QPoint(700, 900), kLock);
    ASSERT_TRUE(e_->LPAGELOCK);
    choose(QPoint(300, 300), kSetSize);
    EXPECT_EQ(e_->ORECTP, QPoint(300, 300));
    choose(QPoint(476, 210), kSetSize);
    ASSERT_EQ(e_->ORECTP, QPoint(476, 210));

    const int high = 1008;
    int mode = 0;
    for (const QImage& canvas : canvasInEveryMode(*e_)) {
        SCOPED_TRACE(++mode);
        // The marker's square, its right edge at X + 3 up to the top and its
        // bottom edge at Y back to the left edge.
        for (int x = 476; x < 480; ++x)
            for (int y = 210; y < 214; ++y) ASSERT_TRUE(test::isDark(canvas, x, high - 1 - y));
        for (int y = 220; y < high - 60; ++y)
            ASSERT_TRUE(test::isDark(canvas, 479, high - 1 - y)) << y;
        for (int x = 60; x < 470; ++x) ASSERT_TRUE(test::isDark(canvas, x, high - 1 - 210)) << x;
        // Nothing else: away from the edges and the background's frame.
        for (int y = 60; y < high - 60; y += 3)
            for (int x = 60; x < 768 - 60; x += 3) {
                const bool edge = std::abs(x - 479) <= 1 || std::abs(y - 210) <= 1 ||
                                  QRect(474, 207, 8, 10).contains(x, y);
                if (edge) continue;
                ASSERT_FALSE(test::isDark(canvas, x, high - 1 - y)) << x << "," << y;
            }
    }

    // "&Clear page size" takes marker and edges away; again, nothing happens.
    e_->EDITLAYOUT();
    choose(QPoint(700, 900), kClearSize);
    EXPECT_FALSE(e_->ORECTP.has_value());
    e_->LCHANGE = false;
    choose(QPoint(700, 900), kClearSize);
    EXPECT_FALSE(e_->LCHANGE);
    const QImage cleared = test::canvasImage(*e_);
    EXPECT_FALSE(test::isDark(cleared, 479, 500));
    EXPECT_FALSE(test::isDark(cleared, 300, high - 1 - 210));
}

TEST_F(RegBookEditorTest, DraggingTheMarkerShowsThePageSizeAndStopsAtTheEnds) {
    ASSERT_NE(open(QStringLiteral("RB01")), nullptr);
    choose(QPoint(476, 210), kSetSize);
    e_->LCHANGE = false;
    const QString prefix = QStringLiteral("Approximate page size   ");

    // Hovering over the marker shows the diagonal pointer.
    hover(QPoint(477, 211));
    EXPECT_EQ(e_->CANVAS()->cursor().shape(), Qt::SizeFDiagCursor);
    hover(QPoint(470, 211));
    EXPECT_NE(e_->CANVAS()->cursor().shape(), Qt::SizeFDiagCursor);

    // The press shows the size by 8.5 x 11 inches and changes nothing yet.
    press(QPoint(477, 211));
    EXPECT_EQ(status(), prefix + QStringLiteral("Width=5.313    Height=8.708"));
    EXPECT_FALSE(e_->LCHANGE);
    // Each step moves by the total displacement and shows the printed size.
    dragTo(QPoint(577, 161));
    EXPECT_EQ(e_->ORECTP, QPoint(576, 160));
    EXPECT_TRUE(e_->LCHANGE);
    EXPECT_EQ(status(), prefix + QStringLiteral("Width=6.542    Height=9.333"));
    const QImage moved = test::canvasImage(*e_);
    EXPECT_TRUE(test::isDark(moved, 579, 500));
    EXPECT_FALSE(test::isDark(moved, 479, 500));

    const struct {
        QPoint mouse;
        QPoint origin;
    } steps[] = {
        {{767, 211}, {762, 210}},    // right: 2 pixels inside NENDX
        {{477, 1007}, {476, 1002}},  // top: 2 pixels inside NTOPY
        {{0, 211}, {1, 210}},        // left and bottom: kept at 1, so it reloads
        {{477, 1}, {476, 1}},
        {{477, 211}, {476, 210}},  // back at the press point: back at the start
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << s.mouse.x() << "," << s.mouse.y());
        dragTo(s.mouse);
        EXPECT_EQ(e_->ORECTP, s.origin);
    }
    // At or right of NENDX, at or below y 0: ignored, text and flag too.
    e_->LCHANGE = false;
    const QString before = status();
    for (const QPoint& outside : {QPoint(768, 300), QPoint(900, 300), QPoint(300, 0)}) {
        dragTo(outside);
        EXPECT_EQ(e_->ORECTP, QPoint(476, 210));
    }
    EXPECT_FALSE(e_->LCHANGE);
    EXPECT_EQ(status(), before);
    release(QPoint(477, 211));
    EXPECT_EQ(e_->NRECTNUM, 0);
    // A drag with no press behind it does not move the marker.
    dragTo(QPoint(600, 600));
    EXPECT_EQ(e_->ORECTP, QPoint(476, 210));

    // Text and preview modes neither grab nor hover it.
    for (int mode : {TextMode, PreviewMode}) {
        SCOPED_TRACE(mode);
        mode == TextMode ? e_->EDITFORM() : e_->FORMVIEW();
        hover(QPoint(477, 211));
        EXPECT_NE(e_->CANVAS()->cursor().shape(), Qt::SizeFDiagCursor);
        press(QPoint(477, 211));
        dragTo(QPoint(600, 600));
        release(QPoint(600, 600));
        EXPECT_EQ(e_->ORECTP, QPoint(476, 210));
    }
}

TEST_F(RegBookEditorTest, AnObjectOverTheMarkerIsTakenBeforeIt) {
    ASSERT_NE(open(QStringLiteral("RB01")), nullptr);
    e_->OADPOINT = QPoint(400, 150);
    e_->ADDRTEXTFIELD();
    QWidget* text = e_->ALAYOUT[1].control;
    ASSERT_NE(text, nullptr);
    e_->EDITLAYOUT();
    const QPoint under = QRect(canvasOrigin(text), text->size()).center();
    e_->OADPOINT = under;
    e_->SETSIZE();
    ASSERT_EQ(e_->ORECTP, under);
    shell_->statusBar()->clearMessage();
    const QPoint on = under + QPoint(1, 1);
    press(on);
    dragTo(on + QPoint(20, 20));
    release(on + QPoint(20, 20));
    EXPECT_EQ(e_->OSELEDIT.data(), text);
    EXPECT_EQ(e_->ORECTP, under);
    EXPECT_FALSE(status().startsWith(QStringLiteral("Approximate page size")));
}

TEST_F(RegBookEditorTest, LockedMarkerIsNeitherGrabbedNorHovered) {
    ASSERT_NE(open(QStringLiteral("RB01")), nullptr);
    choose(QPoint(476, 210), kSetSize);
    e_->LCHANGE = false;
    choose(QPoint(700, 900), kLock);
    EXPECT_TRUE(e_->LPAGELOCK);
    EXPECT_TRUE(e_->LCHANGE);
    ContextMenu* menu = rightClick(QPoint(700, 900));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->item(kLock)->isChecked());
    for (int id : {kSetSize, kClearSize, kLock, kMargin}) EXPECT_TRUE(menu->item(id)->isEnabled());
    menu->close();

    shell_->statusBar()->clearMessage();
    hover(QPoint(477, 211));
    EXPECT_NE(e_->CANVAS()->cursor().shape(), Qt::SizeFDiagCursor);
    press(QPoint(477, 211));
    dragTo(QPoint(600, 600));
    release(QPoint(600, 600));
    EXPECT_EQ(e_->ORECTP, QPoint(476, 210));
    EXPECT_TRUE(status().isEmpty());

    // Unlocked again: the check mark goes and the marker moves.
    choose(QPoint(700, 900), kLock);
    EXPECT_FALSE(e_->LPAGELOCK);
    menu = rightClick(QPoint(700, 900));
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->item(kLock)->isChecked());
    menu->close();
    press(QPoint(477, 211));
    dragTo(QPoint(487, 221));
    release(QPoint(487, 221));
    EXPECT_EQ(e_->ORECTP, QPoint(486, 220));
}

TEST_F(RegBookEditorTest, MarginGuideAtTheMarginOfTheFormatsWidth) {
    ASSERT_NE(open(QStringLiteral("RB01")), nullptr);
    e_->LCHANGE = false;
    setMargin(QStringLiteral("1.0"));
    EXPECT_DOUBLE_EQ(e_->NLMARGIN, 1.0);
    ASSERT_EQ(e_->OGUIDELINE, 90);  // 1.0 / 8.5 x 768, 90.35 cut
    EXPECT_TRUE(e_->LCHANGE);
    int mode = 0;
    for (const QImage& canvas : canvasInEveryMode(*e_)) {
        SCOPED_TRACE(++mode);
        // A broken line in the guide colour down the whole column.
        int marked = 0;
        for (int y = 0; y < canvas.height(); ++y)
            if (QColor(canvas.pixel(90, y)) == guideMarkedColour()) ++marked;
        EXPECT_GT(marked, canvas.height() / 3);
        EXPECT_LT(marked, canvas.height());
        for (int y = 60; y < canvas.height() - 60; ++y)
            ASSERT_NE(QColor(canvas.pixel(100, y)), guideMarkedColour());
    }
    e_->EDITLAYOUT();

    // Cancel keeps it; 0, a negative number or no number take it away.
    test::onNextModal([](QWidget* w) { w->findChild<QAbstractButton*>("PUSHBUTTON2")->click(); });
    choose(QPoint(700, 900), kMargin);
    EXPECT_EQ(e_->OGUIDELINE, 90);
    for (const char* typed : {"0", "-1", "none"}) {
        setMargin(QStringLiteral("1.0"));
        ASSERT_TRUE(e_->OGUIDELINE.has_value());
        setMargin(QString::fromLatin1(typed));
        EXPECT_FALSE(e_->OGUIDELINE.has_value()) << typed;
    }
    EXPECT_FALSE(test::isDark(test::canvasImage(*e_), 90, 500));
}

TEST_F(RegBookEditorTest, MarkerLockAndMarginKeptWithTheDesign) {
    ASSERT_NE(open(QStringLiteral("RB01")), nullptr);
    choose(QPoint(476, 210), kSetSize);
    choose(QPoint(700, 900), kLock);
    setMargin(QStringLiteral("1.0"));
    ASSERT_TRUE(saveAs(*e_, QStringLiteral("Smith")));
    EXPECT_FALSE(e_->LCHANGE);
    EXPECT_EQ(e_->windowTitle(), QStringLiteral("Register Book Page 8 1/2 x 11  -  Smith"));
    // The save leaves the recent items disabled.
    for (int id = 13001; id <= 13005; ++id)
        if (QAction* item = shell_->MENU()->item(id)) {
            EXPECT_FALSE(item->isEnabled()) << id;
        }
    QJsonObject stored = storedPages().value(QStringLiteral("Smith")).toObject();
    EXPECT_EQ(stored.value("XSIZ").toInt(), 476);
    EXPECT_EQ(stored.value("YSIZ").toInt(), 210);
    EXPECT_DOUBLE_EQ(stored.value("MSIZ").toDouble(), 1.0);
    EXPECT_EQ(stored.value("XTRA").toString(), QStringLiteral("L"));

    // Front, back and delete rebuild the controls and keep all three.
    e_->OADPOINT = QPoint(100, 100);
    e_->ADDRTEXTFIELD();
    e_->OSELEDIT = e_->ALAYOUT[1].control;
    e_->DELETEOBJECT();
    EXPECT_EQ(e_->ORECTP, QPoint(476, 210));
    EXPECT_TRUE(e_->LPAGELOCK);
    EXPECT_EQ(e_->OGUIDELINE, 90);

    closeEditor();
    ASSERT_NE(open(QStringLiteral("RB01"), QStringLiteral("Smith")), nullptr);
    EXPECT_EQ(e_->ORECTP, QPoint(476, 210));
    EXPECT_TRUE(e_->LPAGELOCK);
    EXPECT_DOUBLE_EQ(e_->NLMARGIN, 1.0);
    EXPECT_EQ(e_->OGUIDELINE, 90);
    EXPECT_FALSE(e_->LCHANGE);

    // Cleared, unlocked and without a margin, saved under the same name.
    choose(QPoint(700, 900), kClearSize);
    choose(QPoint(700, 900), kLock);
    setMargin(QStringLiteral("-2"));
    {
        rt::MessageScript overwrite;  // "Name already exists."
        overwrite.answer(rt::MessageAnswer::Ok);
        ASSERT_TRUE(saveAs(*e_, QStringLiteral("Smith")));
    }
    stored = storedPages().value(QStringLiteral("Smith")).toObject();
    EXPECT_EQ(stored.value("XSIZ").toInt(), 0);
    EXPECT_EQ(stored.value("YSIZ").toInt(), 0);
    EXPECT_DOUBLE_EQ(stored.value("MSIZ").toDouble(), 0.0);
    EXPECT_EQ(stored.value("XTRA").toString().trimmed(), QString());
    closeEditor();
    ASSERT_NE(open(QStringLiteral("RB01"), QStringLiteral("Smith")), nullptr);
    EXPECT_FALSE(e_->ORECTP.has_value());
    EXPECT_FALSE(e_->LPAGELOCK);
    EXPECT_FALSE(e_->OGUIDELINE.has_value());
}

TEST_F(RegBookEditorTest, StoredColumnsCountOnlyWhenTheyHoldAValue) {
    const struct {
        const char* name;
        const char* xsiz;
        const char* ysiz;
        const char* xtra;
        std::optional<QPoint> marker;
        bool locked;
    } cases[] = {
        {"Both", "300", "400", "L", QPoint(300, 400), true},
        {"Lower case", "300", "400", "l", QPoint(300, 400), false},
        {"Other", "300", "400", "X", QPoint(300, 400), false},
        {"No X", "0", "400", " ", std::nullopt, false},
        {"No Y", "300", "0", " ", std::nullopt, false},
        // A marker stored beyond the canvas comes back on it.
        {"Beyond", "5000", "2000", " ", QPoint(762, 1002), false},
    };
    for (const auto& c : cases)
        ASSERT_NE(test::addDesign("RB01", c.name, "2026010110:00:00",
                                  {{"XSIZ", c.xsiz}, {"YSIZ", c.ysiz}, {"XTRA", c.xtra}}),
                  0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(open(QStringLiteral("RB01"), QString::fromLatin1(c.name)), nullptr);
        ASSERT_EQ(e_->CLAYOUT, QString::fromLatin1(c.name));
        EXPECT_EQ(e_->ORECTP, c.marker);
        EXPECT_EQ(e_->LPAGELOCK, c.locked);
        EXPECT_FALSE(e_->OGUIDELINE.has_value());
        EXPECT_FALSE(e_->LCHANGE);
        closeEditor();
    }
}

TEST_F(RegBookEditorTest, ClosingWithASaveThenTheRecentListReopensAndPrintsThePage) {
    // A new design: the page size from the menu it opens with, a text, the
    // marker dragged and locked; closing asks, Yes saves it as "Walk".
    test::onNextModal([](QWidget* w) {
        w->findChild<QAbstractButton*>("PUSHBUTTON5")->click();  // New
    });
    shell_->MENU()->item(regBookProfile().menuItem)->trigger();
    e_ = qobject_cast<REGBOOK*>(current());
    ASSERT_NE(e_, nullptr);
    ContextMenu* first = e_->findChild<ContextMenu*>();
    ASSERT_NE(first, nullptr);
    first->item(kSetSize)->trigger();
    first->close();
    ASSERT_EQ(e_->ORECTP, QPoint(200, 808));
    ContextMenu* menu = rightClick(QPoint(100, 500));
    ASSERT_NE(menu, nullptr);
    menu->item(24482)->trigger();  // "Add &text field"
    menu->close();
    ASSERT_EQ(e_->ALAYOUT.filledCount(), 1);
    press(QPoint(201, 809));
    dragTo(QPoint(251, 759));
    release(QPoint(251, 759));
    ASSERT_EQ(e_->ORECTP, QPoint(250, 758));
    choose(QPoint(700, 900), kLock);
    {
        rt::MessageScript yes;
        yes.answer(rt::MessageAnswer::Yes);
        test::onNextModal([](QWidget* w) {
            auto* dialog = qobject_cast<DLGSAVELAYOUT*>(w);
            ASSERT_NE(dialog, nullptr);
            dialog->nameField()->setText(QStringLiteral("Walk"));
            // The chooser that comes back once the window has gone.
            test::onNextModal([](QWidget* chooser) {
                if (auto* d = qobject_cast<QDialog*>(chooser)) d->reject();
            });
            dialog->findChild<QAbstractButton*>("PUSHBUTTON1")->click();
        });
        e_->close();
        settle();
        ASSERT_EQ(yes.shown().size(), 1);
        EXPECT_EQ(yes.shown()[0].caption, QStringLiteral("Changes to RegBook"));
    }
    ASSERT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
    e_ = nullptr;
    const QJsonObject stored = storedPages().value(QStringLiteral("Walk")).toObject();
    EXPECT_EQ(stored.value("XSIZ").toInt(), 250);
    EXPECT_EQ(stored.value("YSIZ").toInt(), 758);
    EXPECT_EQ(stored.value("XTRA").toString(), QStringLiteral("L"));

    // The save left the recent items disabled; with the editor gone they
    // are there to use again, and the design comes back from the first.
    QAction* recent = shell_->MENU()->item(13001);
    ASSERT_NE(recent, nullptr);
    EXPECT_TRUE(recent->isEnabled());
    EXPECT_EQ(recent->iconText(), QStringLiteral("Register Book - Walk"));
    EXPECT_TRUE(shell_->MENU()->item(regBookProfile().menuItem)->isEnabled());
    recent->trigger();
    e_ = qobject_cast<REGBOOK*>(current());
    ASSERT_NE(e_, nullptr);
    EXPECT_EQ(e_->windowTitle(), QStringLiteral("Register Book Page 8 1/2 x 11  -  Walk"));
    EXPECT_EQ(e_->ORECTP, QPoint(250, 758));
    EXPECT_TRUE(e_->LPAGELOCK);
    EXPECT_EQ(e_->ALAYOUT.filledCount(), 1);
    EXPECT_FALSE(e_->LCHANGE);

    // Printed on a page of the marker's size: 8 x 254 / 768 + 0.5 wide,
    // 10.5 x 250 / 1008 + 0.5 high.
    GLPSETSIZ = true;
    printToPdf(*e_, 1);
    const test::PdfInfo info = test::pdfInfo(path("sheet.pdf"));
    EXPECT_EQ(info.pages, 1);
    EXPECT_NEAR(info.pageSize.width(), 72 * (8.0 * 254 / 768 + 0.5), 1);
    EXPECT_NEAR(info.pageSize.height(), 72 * (10.5 * 250 / 1008 + 0.5), 1);
}

class RegBookPrintTest : public RegBookEditorTest {
protected:
    // A page 640 x 840 pixels on a letter sheet, one at the sheet's origin,
    // with a black picture over the region a marker at (476, 210) prints and
    // one beyond it, right of the marker.
    void SetUp() override {
        RegBookEditorTest::SetUp();
        ASSERT_TRUE(test::addFormat({"RB09", " ", 11, 8.5, 11, 8.5, 1, 840, 640, {{0, 0}}}));
        const QString black = blackPicture(QSize(40, 40));
        const auto picture = [](const QRect& box) {
            ObjectDescriptor d;
            d.setType(ObjectDescriptor::kPicture);
            d.setBox(box, ObjectDescriptor::Padding::Zeros);
            return d.text();
        };
        ASSERT_NE(test::addDesign("RB09", "Page", "2026010110:00:00",
                                  {{"OB1", picture(QRect(0, 214, 476, 626))},
                                   {"OT1", black},
                                   {"OB2", picture(QRect(520, 400, 100, 100))},
                                   {"OT2", black}}),
                  0u);
        ASSERT_NE(open(QStringLiteral("RB09"), QStringLiteral("Page")), nullptr);
        ASSERT_EQ(e_->canvasSize(), QSize(640, 840));
    }
};

TEST_F(RegBookPrintTest, MarkedRegionFillsAPageOfTheMarkersSize) {
    GLPSETSIZ = true;
    choose(QPoint(476, 210), kSetSize);
    const FormatArray format = e_->APRINTS;
    printToPdf(*e_, 1);
    const test::PdfInfo info = test::pdfInfo(path("sheet.pdf"));
    EXPECT_EQ(info.pages, 1);
    EXPECT_NEAR(info.pageSize.width(), 468, 1);   // 6.5 inches
    EXPECT_NEAR(info.pageSize.height(), 603, 1);  // 8.375 inches
    // The editor's format array keeps the format's sizes.
    EXPECT_EQ(e_->APRINTS, format);

    // The marked region fills the item, 6 x 7.875 inches; the picture right
    // of the marker falls beyond the page and is cut off.
    constexpr int kDpi = 100;
    const QImage page = test::rasterisePdf(path("sheet.pdf"), kDpi);
    ASSERT_FALSE(page.isNull());
    const QList<QRect> dark = test::darkAreas(page);
    ASSERT_EQ(dark.size(), 1);
    EXPECT_NEAR(dark[0].width(), 600, 3);
    EXPECT_NEAR(dark[0].height(), 787, 3);

    // Without the marker the next print is on the format's letter sheet.
    e_->EDITLAYOUT();  // printing left it in preview
    choose(QPoint(600, 800), kClearSize);
    printToPdf(*e_, 1);
    const test::PdfInfo letter = test::pdfInfo(path("sheet.pdf"));
    EXPECT_NEAR(letter.pageSize.width(), 612, 1);
    EXPECT_NEAR(letter.pageSize.height(), 792, 1);
}

TEST_F(RegBookPrintTest, PageOfTheMarkerMovedWhereTheFeedPutsIt) {
    // Without the paper-size setting the printer keeps its own paper and the
    // 8.375-inch page is moved up by 11 - 8.375 inches; an edge-justified
    // feed leaves it at the left.
    choose(QPoint(476, 210), kSetSize);
    printToPdf(*e_, 1);
    EXPECT_GT(test::pdfInfo(path("sheet.pdf")).pageSize.width(), 468 + 100);
    constexpr int kDpi = 100;
    const QImage page = test::rasterisePdf(path("sheet.pdf"), kDpi);
    ASSERT_FALSE(page.isNull());
    const QList<QRect> dark = test::darkAreas(page);
    ASSERT_EQ(dark.size(), 1);
    const QRect area = printableArea(false, kDpi);
    EXPECT_NEAR(dark[0].left(), area.left(), 2);
    EXPECT_NEAR(dark[0].bottom(), area.bottom() - 262, 3);
    EXPECT_NEAR(dark[0].width(), 600, 3);
    EXPECT_NEAR(dark[0].height(), 787, 3);
}

TEST_F(RegBookPrintTest, CancelledPrintLeavesTheFormatsSizes) {
    GLPSETSIZ = true;
    choose(QPoint(476, 210), kSetSize);
    const FormatArray format = e_->APRINTS;
    test::onNextModal([](QWidget* w) {
        w->findChild<QPushButton*>("PUSHBUTTON3")->click();  // Cancel
    });
    e_->PRINTIT();
    EXPECT_EQ(e_->APRINTS, format);
    EXPECT_DOUBLE_EQ(e_->APRINTS.FHIG(), 11);
    EXPECT_DOUBLE_EQ(e_->APRINTS.SUBW(), 8.5);
}

}  // namespace
}  // namespace qf
