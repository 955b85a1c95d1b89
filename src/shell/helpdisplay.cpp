#include "shell/helpdisplay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStringList>
#include <QWidget>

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
    {"Calendars", "calendars.html"},
    {"Address Book", "addressbook.html"},
    {"Merge Printing", "merge.html"},
    {"Hebrew Dates", "hebrewdates.html"},
    {"Printing and Print Adjustments", "printing.html"},
    {"Prayer Library", "prayers.html"},
    {"Preferences and the Network Folder", "preferences.html"},
    {"Backup and Restore", "backup.html"},
};

// The topics of dialogs, by the dialog's object name; a print dialog's
// name ends in kPrintDialog.
constexpr struct {
    const char* dialog;
    const char* topic;
} kDialogTopics[] = {
    {"DLGYAHR", "Hebrew Dates"},
    {"SELECTMONTH", "Calendars"},
    {"SELECTDATES", "Calendars"},
    {"DLGREFCAL", "Calendars"},
    {"MERGEEDIT", "Address Book"},
    {"DLGEDITIT", "Address Book"},
    {"MERGEDLG1", "Merge Printing"},
    {"MERGELIMITDLG", "Merge Printing"},
    {"DLGSEARCH", "Merge Printing"},
    {"POMERGDLG", "Merge Printing"},
    {"SelectIns", "Merge Printing"},
    {"PrintAdjustDlg", "Printing and Print Adjustments"},
    {"DLGPRAYERSELECTION", "Prayer Library"},
    {"PRAYERSELECTION", "Prayer Library"},
    {"PRINTPRAYERSDLG", "Prayer Library"},
    {"DELPRAYER", "Prayer Library"},
    {"SysSetDlg", "Preferences and the Network Folder"},
    {"DlgBackup", "Backup and Restore"},
    {"DlgNewer", "Backup and Restore"},
};
constexpr const char* kPrintDialog = "PrintDlg";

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

QString HelpDisplay::dialogTopic(const QWidget* dialog) {
    for (const QWidget* w = dialog; w; w = w->parentWidget()) {
        const QString name = w->objectName();
        for (const auto& t : kDialogTopics)
            if (name == QLatin1String(t.dialog)) return QString::fromLatin1(t.topic);
        if (name.endsWith(QLatin1String(kPrintDialog)))
            return QStringLiteral("Printing and Print Adjustments");
    }
    return QStringLiteral("Contents");
}

void HelpDisplay::SHOW(const QString& topic, QWidget* owner) const {
    openHelpFile(owner ? owner : owner_, fileName_, page(topic));
}

WindowHelpKey::WindowHelpKey(const HelpDisplay& help, QWidget* shell)
    : QObject(shell), help_(help), shell_(shell) {
    qApp->installEventFilter(this);
}

bool WindowHelpKey::eventFilter(QObject* watched, QEvent* event) {
    const bool overriding = event->type() == QEvent::ShortcutOverride;
    if (event->type() != QEvent::KeyPress && !overriding) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    QWidget* window = widget->window();
    QWidget* modal = QApplication::activeModalWidget();
    if (modal ? window != modal : window->windowType() == Qt::Popup) return false;
    // A pop-up belongs to the window that opened it. In the shell, a child
    // window that has a topic of its own (the prayer library) shows it: the
    // shell's own shortcut, which shows the contents, is kept from the key.
    // An editor has none and leaves the key to the shell.
    QString topic;
    if (window == shell_) {
        topic = HelpDisplay::dialogTopic(widget);
        if (topic == QLatin1String("Contents")) return false;
    } else {
        topic = HelpDisplay::dialogTopic(window);
    }
    if (overriding) {
        key->accept();
        return true;
    }
    if (!key->isAutoRepeat()) help_.SHOW(topic, window);
    return true;
}

}  // namespace qf::shell
