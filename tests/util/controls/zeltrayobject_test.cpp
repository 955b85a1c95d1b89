#include "util/controls/zeltrayobject.h"

#include <gtest/gtest.h>

#include <QPixmap>
#include <QWidget>
#include <memory>

using qf::util::ZELTRAYOBJECT;

namespace {

QIcon redIcon() {
    QPixmap p(16, 16);
    p.fill(Qt::red);
    return QIcon(p);
}

}  // namespace

TEST(ZelTrayObject, TakesTheWindowsTitleAndIconUnlessGiven) {
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quillfern"));
    window.setWindowIcon(redIcon());
    ZELTRAYOBJECT fromWindow(&window);
    EXPECT_EQ(fromWindow.WINDOW(), &window);
    EXPECT_EQ(fromWindow.OWNER(), &window);
    EXPECT_EQ(fromWindow.TOOLTIP(), "Quillfern");
    ASSERT_TRUE(fromWindow.ICON().has_value());
    EXPECT_FALSE(fromWindow.shownIcon().isNull());
    EXPECT_EQ(fromWindow.MESSAGE(), 0x8002u);
    EXPECT_FALSE(fromWindow.ISVISIBLE());

    ZELTRAYOBJECT given(&window, QIcon(), QStringLiteral("Printing"), 0x9000);
    EXPECT_EQ(given.TOOLTIP(), "Printing");
    EXPECT_EQ(given.MESSAGE(), 0x9000u);

    ZELTRAYOBJECT windowless(nullptr, redIcon(), QStringLiteral("tip"), 5);
    EXPECT_EQ(windowless.WINDOW(), nullptr);
    EXPECT_FALSE(windowless.ICON().has_value());
    EXPECT_EQ(windowless.TOOLTIP(), "");
    EXPECT_EQ(windowless.MESSAGE(), 0u);
}

TEST(ZelTrayObject, AssignsKeepTheirRules) {
    QWidget window;
    ZELTRAYOBJECT tray(&window);
    const QString longTip(100, QLatin1Char('t'));
    EXPECT_EQ(tray.TOOLTIP(longTip), longTip);
    EXPECT_EQ(tray.shownToolTip(), longTip.left(63));
    EXPECT_EQ(tray.TOOLTIP(42), "");
    EXPECT_EQ(tray.shownToolTip(), "");

    EXPECT_FALSE(tray.ICON(std::nullopt).has_value());
    EXPECT_TRUE(tray.shownIcon().isNull());
    EXPECT_TRUE(tray.ICON(redIcon()).has_value());

    const struct {
        QVariant message;
        unsigned held;
    } messages[] = {
        {QStringLiteral("0x9000"), 0x8002},
        {0x8005, 0x8005},
        {QVariant(), 0x8002},
        {double(0x8010), 0x8010},
    };
    for (const auto& m : messages) EXPECT_EQ(tray.MESSAGE(m.message), m.held);
}

TEST(ZelTrayObject, ShowHideAndDestroy) {
    auto window = std::make_unique<QWidget>();
    ZELTRAYOBJECT tray(window.get());
    tray.REFRESH();
    tray.HIDE();
    EXPECT_FALSE(tray.ISVISIBLE());
    tray.SHOW();
    tray.SHOW();
    EXPECT_TRUE(tray.ISVISIBLE());
    tray.REFRESH();
    EXPECT_TRUE(tray.ISVISIBLE());

    EXPECT_EQ(tray.WINDOW(nullptr), nullptr);
    EXPECT_FALSE(tray.ISVISIBLE());
    EXPECT_EQ(tray.WINDOW(window.get()), window.get());
    tray.SHOW();
    tray.DESTROY();
    EXPECT_FALSE(tray.ISVISIBLE());
    // After DESTROY the object does nothing.
    tray.SHOW();
    EXPECT_FALSE(tray.ISVISIBLE());
    EXPECT_EQ(tray.TOOLTIP(QStringLiteral("late")), tray.TOOLTIP());
    tray.DESTROY();
}
