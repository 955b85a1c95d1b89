#pragma once

#include <QString>

namespace qf::rt {

// Opens `text` in the desktop's browser or mail program when it is a web
// (http, https, with a host) or mail address, and answers whether it did.
// Nothing else is ever opened: a link never starts a local file or program.
bool openWebOrMailAddress(const QString& text);

}  // namespace qf::rt
