#pragma once

#include <QString>
#include <exception>
#include <functional>

namespace qf::util {

class ZELERROR;

// A block that receives an error: a recovery, or the process's error handler.
using ErrorBlock = std::function<void(ZELERROR&)>;

// An error that either breaks out to the innermost active recovery point, or,
// when none is active, goes to an error block: the one given, else the
// process's error handler (setErrorHandler). Thrown only at a recovery point,
// so code without one never sees an exception from it.
class ZELERROR : public std::exception {
public:
    ZELERROR() = default;
    explicit ZELERROR(QString description) : description_(std::move(description)) {}

    const QString& description() const { return description_; }
    const char* what() const noexcept override { return "ZELERROR"; }

    // Breaks out to the innermost recovery point with this error; does nothing
    // when no recovery point is active. Answers the error.
    ZELERROR& _BREAK();
    // Runs `block` with this error, or the error handler when no block is
    // given. Answers the error once the block returns.
    ZELERROR& _RAISE(const ErrorBlock& block = {});
    // _BREAK inside a recovery point, _RAISE outside one.
    ZELERROR& RAISE(const ErrorBlock& block = {});

private:
    QString description_;
};

// Runs `body` as a recovery point: a ZELERROR that breaks out of it (at any
// depth of calls) stops `body` and goes to `recovery`. Answers false when it
// did. Recovery points nest; the innermost one receives the break.
bool runRecoverable(const std::function<void()>& body, const ErrorBlock& recovery);

// True while a recovery point is active on this thread.
bool recoveryPointActive();

// Installs the process's error handler; answers the one it replaces. Without
// one, an error raised outside a recovery point is left alone.
ErrorBlock setErrorHandler(ErrorBlock handler);

}  // namespace qf::util
