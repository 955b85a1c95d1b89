#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace qf::test {

// Modal dialogs and message boxes are answered by one watcher, which decides
// for each new modal widget who answers it, in this order: a standing answer
// that wants it, else the oldest onNextModal still waiting, else the
// innermost ModalGuard. So which of them answers never depends on which
// timer the event loop serves first. A widget once answered is not handed
// out again while it stays visible.

// Runs `action` on the next modal dialog or message box as soon as it is up,
// from inside its own event loop, so a test can call code that blocks in
// exec() without sleeping. Call before the code that opens the dialog.
// A modal widget already open at the time of the call is skipped; calls
// waiting at the same time take the dialogs in the order they were made.
void onNextModal(std::function<void(QWidget*)> action);

// Clicks the button with this text (ignoring '&') in the next modal widget.
void clickInNextModal(const QString& buttonText);

// While it lives, rejects each modal dialog that nothing else here answers
// and counts them.
class ModalGuard {
public:
    ModalGuard();
    ~ModalGuard();
    ModalGuard(const ModalGuard&) = delete;
    ModalGuard& operator=(const ModalGuard&) = delete;

    int count = 0;
};

// While it lives, runs `action` on every modal widget that `wanted` accepts,
// ahead of any onNextModal waiting.
class StandingAnswer {
public:
    StandingAnswer(std::function<bool(QWidget*)> wanted, std::function<void(QWidget*)> action);
    ~StandingAnswer();
    StandingAnswer(const StandingAnswer&) = delete;
    StandingAnswer& operator=(const StandingAnswer&) = delete;

private:
    friend class ModalWatcher;
    std::function<bool(QWidget*)> wanted_;
    std::function<void(QWidget*)> action_;
};

// Forgets whatever still waits for a dialog that never came, so that it cannot
// answer one of the next test; answers how many were waiting.
int dropWaitingModalAnswers();

// At a test's end: an answer still waiting means the dialog it was made for
// never came, which fails the test; the answers are dropped. A dialog that
// may or may not come is answered by a StandingAnswer, and one that must
// not come is counted by a ModalGuard.
void failOnWaitingModalAnswers();

}  // namespace qf::test
