#pragma once

// What the yahrzeit editor's tests share: a shell in which "&Yahrzeit
// Calendars" opens the yahrzeit editor (and the prayer cards open theirs),
// a shipped format given another canvas, and mouse clicks on the canvas.

#include "products/prayercards/prayercardsprofile.h"
#include "products/productshell.h"
#include "products/yahrzeit/yahrzeit.h"
#include "products/yahrzeit/yahrzeitprofile.h"
#include "runtime/table/table.h"
#include "shell/shelltoolbar.h"

namespace qf::test {

inline constexpr int kYahrzeitMenuItem = 28619;

class YahrzeitShellTest : public ProductShellTest {
protected:
    void SetUp() override {
        ProductShellTest::SetUp();
        openProduct(yahrzeitProfile());
        registerYahrzeitEditor();
        registerProductEditor(prayerCardsProfile());
        GCLASTFORMATYZ.clear();
        GCLASTLAYOUTYZ.clear();
    }

    // "&Yahrzeit Calendars" with the chooser answered: a new design of
    // `format`, or the stored design `name`.
    YAHRZEIT* openYahr(const QString& format = {}, const QString& name = {}) {
        onNextModal([=](QWidget* w) {
            auto* chooser = qobject_cast<DLGSELECTLAYOUT*>(w);
            ASSERT_NE(chooser, nullptr);
            EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Select a Yahrzeit Calendar"));
            selectFormat(chooser->formatList(), format);
            if (name.isEmpty()) {
                chooser->findChild<QAbstractButton*>("PUSHBUTTON5")->click();
                return;
            }
            QListWidget* designs = chooser->designList();
            for (int i = 0; i < designs->count(); ++i)
                if (designs->item(i)->text().trimmed() == name) designs->setCurrentRow(i);
            chooser->findChild<QAbstractButton*>("PUSHBUTTON1")->click();
        });
        const int before = int(shell_->ACHILDWINDOWS.size());
        QAction* item = shell_->MENU()->item(kYahrzeitMenuItem);
        EXPECT_NE(item, nullptr);
        if (item) item->trigger();
        if (int(shell_->ACHILDWINDOWS.size()) == before) return nullptr;
        auto* e = qobject_cast<YAHRZEIT*>(shell_->ACHILDWINDOWS.last().data());
        if (e)
            if (auto* menu = e->findChild<ContextMenu*>()) menu->close();
        return e;
    }

    // Gives a shipped format another canvas width and item width.
    static bool reshape(const QString& code, int canvasWide, double itemWide) {
        data::FORMATS t(true, false);
        if (!t.isOpen() || !t.locate([&](rt::Table& r) {
                return r.fieldGet(QStringLiteral("FOID")).toString().trimmed() == code;
            }))
            return false;
        if (!t.rlock()) return false;
        t.setSWID(canvasWide);
        t.setSUBW(itemWide);
        return t.commit();
    }

    bool toolEnabled(int id) const {
        QAction* a = shell_->TOOLBAR()->item(id);
        return a && a->isEnabled();
    }

    static QPoint widgetPoint(EditorWindow& e, const QPoint& c) { return e.CANVAS()->toWidget(c); }
    static void click(EditorWindow& e, const QPoint& c, Qt::MouseButton b) {
        QTest::mousePress(e.CANVAS(), b, {}, widgetPoint(e, c));
        QTest::mouseRelease(e.CANVAS(), b, {}, widgetPoint(e, c));
    }
    // A right click; answers the menu it opened (hidden again), null when none.
    static ContextMenu* rightClick(LayoutEditor& e, const QPoint& c) {
        click(e, c, Qt::RightButton);
        ContextMenu* menu = e.shownMenu();
        if (menu) menu->hide();
        return menu;
    }
};

}  // namespace qf::test
