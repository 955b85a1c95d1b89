#pragma once

#include <QEvent>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QVariant>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>

namespace qf::util {

// A mouse action on a tray icon, sent to the icon's window like the window
// message it stands for: the receiver tells its icons apart by `message()`,
// the icon's MESSAGE at the time, and the action by `reason()`.
class ZelTrayEvent : public QEvent {
public:
    ZelTrayEvent(std::uint32_t message, QSystemTrayIcon::ActivationReason reason)
        : QEvent(eventType()), message_(message), reason_(reason) {}
    std::uint32_t message() const { return message_; }
    QSystemTrayIcon::ActivationReason reason() const { return reason_; }
    static QEvent::Type eventType();

private:
    std::uint32_t message_;
    QSystemTrayIcon::ActivationReason reason_;
};

// An icon with a tool tip in the system tray on behalf of a window. Where
// the desktop has no tray, SHOW and HIDE change only the visible state.
// Property changes reach a shown icon at once. Mouse actions on the icon
// reach the window as a ZelTrayEvent carrying MESSAGE.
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
    // The tray icon itself, whose activations go to the window; null after
    // DESTROY.
    QSystemTrayIcon* trayIcon() const { return tray_.get(); }

private:
    void forward(QSystemTrayIcon::ActivationReason reason);

    QPointer<QWidget> window_;
    std::optional<QIcon> icon_;
    QString toolTip_;
    std::uint32_t message_ = 0;
    bool visible_ = false;
    std::unique_ptr<QSystemTrayIcon> tray_;
};

}  // namespace qf::util
