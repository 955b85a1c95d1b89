/*
 * Checks a tray icon object that belongs to a window and reports mouse actions to it as
 * ZelTrayEvent messages. Title, icon and message number are filled in from the window or from
 * defaults when not given, and each assignment has its own rule for values of the wrong kind.
 * Actions are imitated by emitting the activated signal of the underlying QSystemTrayIcon, so no
 * real click is needed. After DESTROY that icon is gone and the object stays inert.
 */
#include "util/controls/zeltrayobject.h"

#include <gtest/gtest.h>

#include <QPixmap>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

using qf::util::ZelTrayEvent;
using qf::util::ZELTRAYOBJECT;

namespace {

QIcon redIcon() {
    QPixmap p(16, 16);
    p.fill(Qt::red);
    return QIcon(p);
}

// Notes the tray messages its window receives: number and reason.
class TrayWindow : public QWidget {
public:
    std::vector<std::pair<std::uint32_t, QSystemTrayIcon::ActivationReason>> received;

protected:
    bool event(QEvent* e) override {
        if (e->type() != ZelTrayEvent::eventType()) return QWidget::event(e);
        // The cast relies on the type check above; other events go to QWidget, which still needs
        // them.
        const auto* tray = static_cast<ZelTrayEvent*>(e);
        received.emplace_back(tray->message(), tray->reason());
        return true;
    }
};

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

    // Without a window the other arguments are dropped as well: message 5 is read back as 0 and
    // the tip as empty.
    ZELTRAYOBJECT windowless(nullptr, redIcon(), QStringLiteral("tip"), 5);
    EXPECT_EQ(windowless.WINDOW(), nullptr);
    EXPECT_FALSE(windowless.ICON().has_value());
    EXPECT_EQ(windowless.TOOLTIP(), "");
    EXPECT_EQ(windowless.MESSAGE(), 0u);
}

TEST(ZelTrayObject, AssignsKeepTheirRules) {
    QWidget window;
    ZELTRAYOBJECT tray(&window);
    // The full 100 characters are held and returned, while the icon shows just the first 63.
    const QString longTip(100, QLatin1Char('t'));
    EXPECT_EQ(tray.TOOLTIP(longTip), longTip);
    EXPECT_EQ(tray.shownToolTip(), longTip.left(63));
    // A number is not a text, so the tip becomes empty instead of keeping the long one.
    EXPECT_EQ(tray.TOOLTIP(42), "");
    EXPECT_EQ(tray.shownToolTip(), "");

    EXPECT_FALSE(tray.ICON(std::nullopt).has_value());
    EXPECT_TRUE(tray.shownIcon().isNull());
    EXPECT_TRUE(tray.ICON(redIcon()).has_value());

    // A value that is not a number gives the default 0x8002, not the value held before: the empty
    // variant in the third row follows 0x8005 and still yields 0x8002. The text "0x9000" is not
    // parsed, but a double is accepted.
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
    // Refreshing or hiding before the first SHOW must not make the icon appear.
    tray.REFRESH();
    tray.HIDE();
    EXPECT_FALSE(tray.ISVISIBLE());
    tray.SHOW();
    tray.SHOW();
    EXPECT_TRUE(tray.ISVISIBLE());
    tray.REFRESH();
    EXPECT_TRUE(tray.ISVISIBLE());

    // Taking the window away also hides the icon that was visible until here.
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
    // A second DESTROY has to be harmless.
    tray.DESTROY();
}

TEST(ZelTrayObject, MouseActionsReachTheWindowUnderItsMessage) {
    TrayWindow window;
    ZELTRAYOBJECT tray(&window, redIcon(), QStringLiteral("Quillfern"), 0x9000);
    tray.SHOW();
    using R = QSystemTrayIcon::ActivationReason;
    const R reasons[] = {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick,
                         QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick};
    // The messages arrive during the emit, since the checks below run without an event loop in
    // between.
    for (R reason : reasons) emit tray.trayIcon()->activated(reason);
    ASSERT_EQ(window.received.size(), std::size(reasons));
    for (size_t i = 0; i < std::size(reasons); ++i) {
        EXPECT_EQ(window.received[i].first, 0x9000u);
        EXPECT_EQ(window.received[i].second, reasons[i]);
    }

    // The number held at the time of the action counts.
    window.received.clear();
    tray.MESSAGE(0x8005);
    emit tray.trayIcon()->activated(QSystemTrayIcon::Trigger);
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_EQ(window.received[0].first, 0x8005u);

    // Without a window, or after DESTROY, nothing is sent.
    window.received.clear();
    tray.WINDOW(nullptr);
    emit tray.trayIcon()->activated(QSystemTrayIcon::Trigger);
    // The window is set again so that the missing icon below is due to DESTROY alone, not to the
    // null window.
    tray.WINDOW(&window);
    tray.DESTROY();
    EXPECT_EQ(tray.trayIcon(), nullptr);
    EXPECT_TRUE(window.received.empty());
}
