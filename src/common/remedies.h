#pragma once

#include <QString>

#include "runtime/fs/failcause.h"

namespace qf {

// What frees the cause `cause` of a refused open or write, for the line
// after the system's words in a message: `where` names the folder or file
// whose operation failed. Only damage is answered with Restore. A cause the
// user frees and then does again ends with `then` (", then try again.").
// The one place these remedies are worded.
QString remedyFor(rt::FailCause cause, const QString& where,
                  const QString& then = QStringLiteral(", then try again."));

}  // namespace qf
