#include "harness/modal.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <vector>

namespace qf::test {

// The one watcher of modal widgets. It looks on a zero timer while anyone
// waits. An answer may enter an event loop of its own (a button that opens
// the next dialog); a timer does not fire again inside its own tick, so each
// level of answers being run watches on a timer of its own, and only the
// innermost runs.
class ModalWatcher {
public:
    static ModalWatcher& instance() {
        static ModalWatcher watcher;
        return watcher;
    }

    void expect(std::function<void(QWidget*)> action) {
        waiting_.push_back({QApplication::activeModalWidget(), std::move(action)});
        update();
    }
    void add(ModalGuard* g) {
        guards_.push_back(g);
        update();
    }
    void remove(ModalGuard* g) {
        std::erase(guards_, g);
        update();
    }
    void add(StandingAnswer* s) {
        standing_.push_back(s);
        update();
    }
    void remove(StandingAnswer* s) {
        std::erase(standing_, s);
        update();
    }
    int dropWaiting() {
        const int n = int(waiting_.size());
        waiting_.clear();
        update();
        return n;
    }

private:
    static QElapsedTimer started() {
        QElapsedTimer t;
        t.start();
        return t;
    }
    struct Waiting {
        QPointer<QWidget> before;
        std::function<void(QWidget*)> action;
        // Since when it waits: one that waits a minute waits for a dialog
        // that never comes (a count of looks would run out sooner where the
        // window answers while it waits for something else).
        QElapsedTimer since = started();
    };

    // The timer of the current level, made on first use.
    QTimer* timer() {
        while (timers_.size() <= depth_) {
            auto* t = new QTimer(qApp);
            t->setInterval(0);
            QObject::connect(t, &QTimer::timeout, t, [this] { tick(); });
            timers_.push_back(t);
        }
        return timers_[depth_];
    }

    void update() {
        if (!qApp) return;
        QTimer* t = timer();
        const bool needed = !waiting_.empty() || !guards_.empty() || !standing_.empty();
        if (needed && !t->isActive()) t->start();
        if (!needed) t->stop();
    }

    // Who answers `w`, taken off the waiting list if it waited.
    std::function<void(QWidget*)> answerFor(QWidget* w) {
        for (StandingAnswer* s : standing_)
            if (s->wanted_(w)) return s->action_;
        for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
            if (it->before == w) continue;
            auto action = std::move(it->action);
            waiting_.erase(it);
            return action;
        }
        if (!guards_.empty())
            if (auto* d = qobject_cast<QDialog*>(w)) {
                ++guards_.back()->count;
                return [d](QWidget*) { d->reject(); };
            }
        return {};
    }

    void tick() {
        std::erase_if(answered_, [](const QPointer<QWidget>& w) { return !w || !w->isVisible(); });
        QWidget* w = QApplication::activeModalWidget();
        std::function<void(QWidget*)> action;
        if (w && w->isVisible() &&
            std::find(answered_.begin(), answered_.end(), w) == answered_.end())
            action = answerFor(w);
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            if (!it->since.hasExpired(60000)) {
                ++it;
                continue;
            }
            it = waiting_.erase(it);
            ADD_FAILURE() << "no modal dialog appeared";
        }
        if (!action) {
            update();
            return;
        }
        answered_.emplace_back(w);
        timer()->stop();
        ++depth_;
        update();
        action(w);
        timer()->stop();
        --depth_;
        update();
    }

    std::deque<Waiting> waiting_;
    std::vector<ModalGuard*> guards_;
    std::vector<StandingAnswer*> standing_;
    std::vector<QPointer<QWidget>> answered_;
    std::vector<QPointer<QTimer>> timers_;
    size_t depth_ = 0;
};

void onNextModal(std::function<void(QWidget*)> action) {
    ModalWatcher::instance().expect(std::move(action));
}

void clickInNextModal(const QString& buttonText) {
    onNextModal([buttonText](QWidget* w) {
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
            if (b->text().remove(QLatin1Char('&')) == buttonText) {
                b->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << buttonText.toStdString() << " in "
                      << w->windowTitle().toStdString();
    });
}

ModalGuard::ModalGuard() {
    ModalWatcher::instance().add(this);
}
ModalGuard::~ModalGuard() {
    ModalWatcher::instance().remove(this);
}

StandingAnswer::StandingAnswer(std::function<bool(QWidget*)> wanted,
                               std::function<void(QWidget*)> action)
    : wanted_(std::move(wanted)), action_(std::move(action)) {
    ModalWatcher::instance().add(this);
}
StandingAnswer::~StandingAnswer() {
    ModalWatcher::instance().remove(this);
}

int dropWaitingModalAnswers() {
    return ModalWatcher::instance().dropWaiting();
}

void failOnWaitingModalAnswers() {
    if (const int n = dropWaitingModalAnswers())
        ADD_FAILURE() << n << " answer(s) waited for a dialog that never came up";
}

}  // namespace qf::test
