/*
 * Creates dialog controls at fixed rectangles and reports clicks that a list does not signal as a
 * change. The make functions hand their control to the parent widget, which owns it. The click
 * watcher filters the list's viewport, remembers at the press whether the item was current, and
 * calls back after a matching release.
 */
#include "dialogs/dialogcontrols.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <utility>

namespace qf {

namespace {

// Watches a list's viewport for a press and release on its current item.
class CurrentItemClicks : public QObject {
public:
    CurrentItemClicks(QAbstractItemView* list, std::function<void()> again)
        : QObject(list), list_(list), again_(std::move(again)) {
        list->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        const auto type = event->type();
        // A double click's second press has its own event type and is passed over here, so its
        // second release finds armed_ false and the callback runs once.
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        const QModelIndex at = list_->indexAt(mouse->position().toPoint());
        // Seen before the list takes the press: whether it was current then.
        if (type == QEvent::MouseButtonPress) {
            armed_ = at.isValid() && at == list_->currentIndex();
        } else if (std::exchange(armed_, false) && at == list_->currentIndex()) {
            // Queued, so the list handles this release before the callback runs; a call still
            // waiting is dropped if the list, and this filter with it, is destroyed.
            QMetaObject::invokeMethod(this, again_, Qt::QueuedConnection);
        }
        // The event is only observed: returning true would keep the list from selecting.
        return false;
    }

private:
    QAbstractItemView* list_;
    std::function<void()> again_;
    bool armed_ = false;
};

}  // namespace

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, const QRect& at) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(at);
    button->setAutoDefault(false);
    return button;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& at) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    // Our dialog font is not the one the layout was drawn for: never cut the text.
    label->setGeometry(
        QRect(at.topLeft(), QSize(qMax(at.width(), label->sizeHint().width()), at.height())));
    return label;
}

QLabel* makeWrappedLabel(QWidget* parent, const char* name, const QString& text, const QRect& at) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    label->setGeometry(at);
    return label;
}

QRadioButton* makeRadio(QWidget* parent, const char* name, const QString& text, const QRect& at) {
    auto* radio = new QRadioButton(text, parent);
    radio->setObjectName(QLatin1String(name));
    radio->setGeometry(at);
    return radio;
}

void onClickOnCurrentItem(QAbstractItemView* list, std::function<void()> again) {
    // Not a leak: the constructor makes the list the filter's parent.
    new CurrentItemClicks(list, std::move(again));
}

}  // namespace qf
