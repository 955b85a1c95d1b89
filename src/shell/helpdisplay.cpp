#include "shell/helpdisplay.h"

#include <QStringList>

#include "shell/desktoplinks.h"

namespace qf::shell {

namespace {

struct Topic {
    const char* name;
    const char* page;
};

// The help index has no page of its own in a viewer's terms: it opens at
// the contents, whose index tab is beside them.
constexpr Topic kTopics[] = {
    {"Contents", "contents.html"},
    {"HelpIndex", "contents.html"},
    {"HelpOnHelp", "usinghelp.html"},
    {"Main Menu Overview", "mainmenu.html"},
    {"Select Mode", "selectmode.html"},
    {"Text Mode", "textmode.html"},
    {"Background Mode", "backgroundmode.html"},
    {"Preview Mode", "previewmode.html"},
};

}  // namespace

QString HelpDisplay::page(const QString& topic) {
    for (const Topic& t : kTopics)
        if (topic == QLatin1String(t.name)) return QString::fromLatin1(t.page);
    return {};
}

QStringList HelpDisplay::topics() {
    QStringList names;
    for (const Topic& t : kTopics) names.append(QString::fromLatin1(t.name));
    return names;
}

void HelpDisplay::SHOW(const QString& topic) const {
    openHelpFile(owner_, fileName_, page(topic));
}

}  // namespace qf::shell
