#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace qf::test {

// Runs `action` on the next modal dialog or message box as soon as it is up,
// from inside its own event loop, so a test can call code that blocks in
// exec() without sleeping. Call before the code that opens the dialog.
// A modal widget already open at the time of the call is skipped.
void onNextModal(std::function<void(QWidget*)> action);

// Clicks the button with this text (ignoring '&') in the next modal widget.
void clickInNextModal(const QString& buttonText);

}  // namespace qf::test
