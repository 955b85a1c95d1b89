/*
 * Parses the text strictly and checks its scheme and target before the desktop sees it.
 */
#include "runtime/gui/weblink.h"

#include <QDesktopServices>
#include <QUrl>

namespace qf::rt {

bool openWebOrMailAddress(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool web = (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
    const bool mail = scheme == u"mailto" && !url.path().isEmpty();
    // openUrl stands last, so a refused address never reaches it.
    return url.isValid() && (web || mail) && QDesktopServices::openUrl(url);
}

}  // namespace qf::rt
