#pragma once

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>

class QSystemTrayIcon;

namespace qf::util {

// An icon with a tool tip in the system tray on behalf of a window. Where
// the desktop has no tray, SHOW and HIDE change only the visible state.
// Property changes reach a shown icon at once. MESSAGE is the number the
// window's notifications are known by; it is kept as a value.
class ZELTRAYOBJECT {
public:
    static constexpr std::uint32_t kDefaultMessage = 0x8002;
    static constexpr int kMaxTip = 63;

    // Without a window the object has no icon, tip or message number (0).
    // Otherwise a null icon means the window's, a tip that is not a text
    // the window's title, and a message that is not a number 0x8002.
    explicit ZELTRAYOBJECT(QWidget* window, const std::optional<QIcon>& icon = std::nullopt,
                           const QVariant& toolTip = {}, const QVariant& message = {});
    ~ZELTRAYOBJECT();
    ZELTRAYOBJECT(const ZELTRAYOBJECT&) = delete;
    ZELTRAYOBJECT& operator=(const ZELTRAYOBJECT&) = delete;

    ZELTRAYOBJECT& SHOW();
    ZELTRAYOBJECT& HIDE();
    ZELTRAYOBJECT& REFRESH();
    // Removes the icon and lets go of the tray; the object does nothing
    // afterwards.
    ZELTRAYOBJECT& DESTROY();

    QWidget* WINDOW() const { return window_; }
    // A null window hides the icon first.
    QWidget* WINDOW(QWidget* window);
    QWidget* OWNER() const { return WINDOW(); }
    QWidget* OWNER(QWidget* window) { return WINDOW(window); }

    const std::optional<QIcon>& ICON() const { return icon_; }
    // No icon (nullopt) shows the entry without one.
    const std::optional<QIcon>& ICON(const std::optional<QIcon>& icon);

    // The whole tip; the tray shows its first 63 characters.
    const QString& TOOLTIP() const { return toolTip_; }
    // Anything but a text removes the tip.
    const QString& TOOLTIP(const QVariant& tip);

    std::uint32_t MESSAGE() const { return message_; }
    // Anything but a number gives 0x8002.
    std::uint32_t MESSAGE(const QVariant& message);

    bool ISVISIBLE() const { return visible_; }

    // What the tray is given: the tip as shown and the icon (null: none).
    QString shownToolTip() const;
    QIcon shownIcon() const;

private:
    QPointer<QWidget> window_;
    std::optional<QIcon> icon_;
    QString toolTip_;
    std::uint32_t message_ = 0;
    bool visible_ = false;
    std::unique_ptr<QSystemTrayIcon> tray_;
};

}  // namespace qf::util
