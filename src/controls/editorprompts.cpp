#include "controls/editorprompts.h"

#include <QAction>
#include <QFileDialog>
#include <QSet>
#include <QToolBar>

#include "common/netpath.h"
#include "data/tableproblem.h"
#include "runtime/fs/folder.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/resolve.h"
#include "runtime/gui/messagebox.h"
#include "runtime/table/table.h"

namespace qf {

QString WINSTATUS(const QToolBar* toolBar) {
    if (!toolBar) return QStringLiteral(" ");
    struct Mode {
        int id;
        const char* text;
    };
    static constexpr Mode kModes[] = {
        {PreviewModeButton, "PREVIEW MODE - Click '?' for options"},
        {TextModeButton, "TEXT MODE - Click '?' for options"},
        {SelectModeButton, "SELECT MODE - Click '?' for options"},
        {BackgroundModeButton, "BACKGROUND MODE - Click '?' for options"},
    };
    const QList<QAction*> actions = toolBar->actions();
    for (const Mode& mode : kModes) {
        for (const QAction* action : actions) {
            bool ok = false;
            if (action->data().toInt(&ok) == mode.id && ok && !action->isEnabled())
                return QString::fromLatin1(mode.text);
        }
    }
    return QString();
}

int SAVER(QWidget* owner, const QString& caption) {
    QString title = caption;
    while (title.endsWith(u' ')) title.chop(1);
    if (title.isEmpty()) title = QStringLiteral("Changes have been made.");
    switch (rt::showMessage(owner, title, QStringLiteral("Save those changes?"),
                            rt::MessageButtons::YesNoCancel, rt::MessageIcon::Question)) {
        case rt::MessageAnswer::Yes:
            return 1;
        case rt::MessageAnswer::No:
            return 2;
        default:
            return 3;
    }
}

bool SAVEIT(QWidget* owner) {
    return rt::showMessage(owner, QStringLiteral("Changes have been made."),
                           QStringLiteral("Save those changes?"), rt::MessageButtons::YesNo,
                           rt::MessageIcon::Question) == rt::MessageAnswer::Yes;
}

namespace {

// The user action running, as NetPathWarningOnce marks it.
struct ActionState {
    int depth = 0;
    int untold = 0;  // TablesUntold alive
    bool warned = false;
    QSet<QString> tablesNamed;     // the engine's messages about them
    QSet<QString> foldersGuarded;  // folders whose tables the open policy refused, told
};

// `folder` as the file system knows it, whatever path reaches it: the real
// path of the folder the walk reaches, else the path as given.
QString canonicalFolder(const QString& folder) {
    const rt::Folder at = rt::openFolder(folder);
    return at.isOpen() ? at.realPath() : rt::absolutePath(folder);
}
ActionState& action() {
    static ActionState state;
    return state;
}

}  // namespace

NetPathWarningOnce::NetPathWarningOnce() {
    if (action().depth++ == 0) {
        action().warned = false;
        action().tablesNamed.clear();
        action().foldersGuarded.clear();
    }
}

NetPathWarningOnce::~NetPathWarningOnce() {
    --action().depth;
}

void showNetPathWarning(const QString& warning) {
    if (warning.isEmpty()) return;
    if (action().depth > 0) {
        if (action().warned) return;
        action().warned = true;
    }
    rt::showMessage(nullptr, QString::fromLatin1(kNetPathWarningCaption), warning,
                    rt::MessageButtons::Ok, rt::MessageIcon::Warning);
}

TablesUntold::TablesUntold() {
    ++action().untold;
}

TablesUntold::~TablesUntold() {
    --action().untold;
}

bool checkTable(const QString& what, const rt::Table& table) {
    if (table.isOpen()) return true;
    if (action().untold > 0) return false;
    if (action().depth > 0) {
        // The open policy refuses every table of a folder for one cause;
        // another workstation's exclusive use gives no message of its own.
        QSet<QString>& named = table.guarded() ? action().foldersGuarded : action().tablesNamed;
        const QString key = table.guarded()   ? canonicalFolder(rt::folderOf(table.path()))
                            : table.refused() ? QStringLiteral("in use: ") + table.path()
                                              : table.lastError();
        if (named.contains(key)) return false;
        named.insert(key);
    }
    rt::showMessage(nullptr, QStringLiteral("Data file cannot be opened"),
                    tableProblem(what, table), rt::MessageButtons::Ok, rt::MessageIcon::Warning);
    return false;
}

bool checkStepRights(const QList<data::StepTable>& tables) {
    const QString refused = data::stepRefusal(tables);
    if (refused.isEmpty()) return true;
    rt::showMessage(nullptr, QStringLiteral("Data file cannot be opened"), refused,
                    rt::MessageButtons::Ok, rt::MessageIcon::Warning);
    return false;
}

void guardedFolderTold(const QString& folder) {
    if (action().depth > 0) action().foldersGuarded.insert(canonicalFolder(folder));
}

QString GETIMAGEFILE(QWidget* owner) {
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Picture files are named in any letter case.
    dialog.setNameFilters({
        QStringLiteral("All Pictures (*.bmp *.jpg *.pcx *.tif *.BMP *.JPG *.PCX *.TIF)"),
        QStringLiteral("All files (*)"),
        QStringLiteral("BMP - OS/2 or Windows Bitmap (*.bmp *.BMP)"),
        QStringLiteral("JPG - JPEG - JFIF Compliant (*.jpg *.JPG)"),
        QStringLiteral("PCX - Zsoft Paintbrush (*.pcx *.PCX)"),
        QStringLiteral("TIF - Tagged Image File Format (*.tif *.TIF)"),
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QObject* _GETFIELDOBJ(const QObject* owner, int n) {
    if (!owner || n < 1 || n > 10) return nullptr;
    return owner->property(QStringLiteral("OEDIT%1").arg(n).toLatin1().constData())
        .value<QObject*>();
}

}  // namespace qf
