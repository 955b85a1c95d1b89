/*
 * Keeps a tray icon in step with properties held here and turns its activations into events for a
 * window. The constructor feeds its arguments through the public setters, which store the value,
 * pass on what the tray displays and call REFRESH. The tray_ pointer also marks the object as
 * alive: once DESTROY resets it, setters just return the stored value.
 */
#include "util/controls/zeltrayobject.h"

#include <QCoreApplication>

#include "util/collections/valuetext.h"

namespace qf::util {

QEvent::Type ZelTrayEvent::eventType() {
    // registerEventType gives a new number at each call, so the static keeps one type for senders
    // and receivers to compare.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

ZELTRAYOBJECT::ZELTRAYOBJECT(QWidget* window, const std::optional<QIcon>& icon,
                             const QVariant& toolTip, const QVariant& message)
    : tray_(std::make_unique<QSystemTrayIcon>()) {
    // The connection ends with tray_, which this object owns. It is made before the window test,
    // so a window set later gets activations too.
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) { forward(reason); });
    if (!window) return;
    WINDOW(window);
    ICON(icon ? icon : std::optional<QIcon>(window->windowIcon()));
    TOOLTIP(toolTip.typeId() == QMetaType::QString ? toolTip : QVariant(window->windowTitle()));
    MESSAGE(message);
}

ZELTRAYOBJECT::~ZELTRAYOBJECT() {
    DESTROY();
}

ZELTRAYOBJECT& ZELTRAYOBJECT::SHOW() {
    if (!tray_) return *this;
    if (QSystemTrayIcon::isSystemTrayAvailable()) tray_->show();
    visible_ = true;
    return *this;
}

ZELTRAYOBJECT& ZELTRAYOBJECT::HIDE() {
    if (tray_ && visible_) {
        tray_->hide();
        visible_ = false;
    }
    return *this;
}

ZELTRAYOBJECT& ZELTRAYOBJECT::REFRESH() {
    // The tray icon takes each change as it is made; a shown icon is given
    // them again.
    if (tray_ && visible_) SHOW();
    return *this;
}

ZELTRAYOBJECT& ZELTRAYOBJECT::DESTROY() {
    HIDE();
    tray_.reset();
    return *this;
}

QWidget* ZELTRAYOBJECT::WINDOW(QWidget* window) {
    if (!tray_) return window_;
    // HIDE clears visible_, so the REFRESH below does not show the icon again.
    if (!window) HIDE();
    window_ = window;
    REFRESH();
    return window_;
}

const std::optional<QIcon>& ZELTRAYOBJECT::ICON(const std::optional<QIcon>& icon) {
    if (!tray_) return icon_;
    icon_ = icon;
    tray_->setIcon(icon_.value_or(QIcon()));
    REFRESH();
    return icon_;
}

const QString& ZELTRAYOBJECT::TOOLTIP(const QVariant& tip) {
    if (!tray_) return toolTip_;
    toolTip_ = tip.typeId() == QMetaType::QString ? tip.toString() : QString();
    tray_->setToolTip(toolTip_.left(kMaxTip));
    REFRESH();
    return toolTip_;
}

std::uint32_t ZELTRAYOBJECT::MESSAGE(const QVariant& message) {
    if (!tray_) return message_;
    // A number keeps its low 32 bits: -1 becomes 0xFFFFFFFF.
    message_ = isNumber(message) ? std::uint32_t(message.toLongLong()) : kDefaultMessage;
    REFRESH();
    return message_;
}

void ZELTRAYOBJECT::forward(QSystemTrayIcon::ActivationReason reason) {
    // The QPointer is null once the window is destroyed; the activation is then dropped.
    if (!window_) return;
    ZelTrayEvent e(message_, reason);
    QCoreApplication::sendEvent(window_, &e);
}

QString ZELTRAYOBJECT::shownToolTip() const {
    return tray_ ? tray_->toolTip() : QString();
}

QIcon ZELTRAYOBJECT::shownIcon() const {
    return tray_ ? tray_->icon() : QIcon();
}

}  // namespace qf::util
