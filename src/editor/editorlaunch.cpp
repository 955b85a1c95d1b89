/*
 * Keeps a table of registered products and opens their editors, either by a product's own command
 * or from an entry of the recent designs. Both ways end in start, which makes the window, runs its
 * set-up and, only when that succeeds, shows it and adds it to the shell's child windows. The
 * greying of recent items reads that same child list, so a window must have joined or left it
 * before SETRECENT runs. A recent design opens only if its format's prefix was registered
 * beforehand.
 */
#include "editor/editorlaunch.h"

#include <QHash>

#include "editor/layouteditor.h"
#include "editor/productprofile.h"
#include "shell/recentdesigns.h"
#include "shell/standardshellmenu.h"
#include "shell/standardshellwindow.h"

namespace qf {

namespace {

struct Product {
    // Borrowed, and dereferenced without a check when an editor is made, so a table entry must
    // hold a live profile.
    const ProductProfile* profile = nullptr;
    EditorFactory factory;
};

// Registered products by prefix; filled at start-up, read afterwards.
QHash<QString, Product>& products() {
    static QHash<QString, Product> table;
    return table;
}

constexpr int kRecentItemBase = 13000;

EditorWindow* makeEditor(const Product& product, const QString& key,
                         shell::STANDARDSHELLWINDOW& shell) {
    if (product.factory) return product.factory(*product.profile, key, shell);
    return new LayoutEditor(*product.profile, key, &shell);
}

// Runs the set-up; shows and tracks the editor unless it ended itself.
EditorWindow* start(shell::STANDARDSHELLWINDOW& shell, const Product& product, const QString& key) {
    EditorWindow* editor = makeEditor(product, key, shell);
    if (!editor) return nullptr;
    // A refused set-up has called close() on a window with WA_DeleteOnClose, so the pointer must
    // not be used after this.
    if (!editor->POSTINIT()) return nullptr;  // it has closed itself
    editor->show();
    shell.ACHILDWINDOWS.append(editor);
    SETRECENT(shell);
    return editor;
}

}  // namespace

void registerProductEditor(const ProductProfile& profile, EditorFactory factory) {
    products().insert(profile.prefix, {&profile, std::move(factory)});
    const QString prefix = profile.prefix;
    // The command captures the prefix and looks the product up when it runs, so it opens whatever
    // profile the table then holds for that prefix.
    shell::STANDARDSHELLWINDOW::registerCommand(
        profile.shellOpenMethod, [prefix](shell::STANDARDSHELLWINDOW& shell) {
            if (const auto it = products().constFind(prefix); it != products().constEnd())
                openProductEditor(shell, *it->profile);
        });
    for (int n = 1; n <= 5; ++n)
        shell::STANDARDSHELLWINDOW::registerCommand(
            "OPENITEM" + QByteArray::number(n),
            [n](shell::STANDARDSHELLWINDOW& shell) { OPENITEM(shell, n); });
    // The shell's menu rebuild greys the new recent items through it.
    shell::STANDARDSHELLWINDOW::registerCommand(
        "SETRECENT", [](shell::STANDARDSHELLWINDOW& shell) { SETRECENT(shell); });
}

EditorWindow* openProductEditor(shell::STANDARDSHELLWINDOW& shell, const ProductProfile& profile,
                                const QString& startKey) {
    const auto it = products().constFind(profile.prefix);
    // Profiles are compared by address: one that is not the registered object itself gets no
    // factory, and so the shared LayoutEditor.
    const Product product =
        it != products().constEnd() && it->profile == &profile ? *it : Product{&profile, {}};
    return start(shell, product, startKey.isEmpty() ? profile.defaultStartKey : startKey);
}

EditorWindow* OPENITEM(shell::STANDARDSHELLWINDOW& shell, int n) {
    if (n < 1 || n > shell::GALAST5.size()) return nullptr;
    const shell::RecentDesign& entry = shell::GALAST5[n - 1];
    if (entry.name.trimmed().isEmpty()) return nullptr;
    const auto it = products().constFind(entry.formatCode.trimmed().left(2));
    if (it == products().constEnd()) return nullptr;
    // POSTINIT reads the entry number from the fifth character of the key, so the trimmed code
    // must have four: "AB12" with n = 3 gives "AB123", and the set-up takes entry 3 and skips the
    // chooser.
    return start(shell, *it, entry.formatCode.trimmed() + QString::number(n));
}

const ProductProfile* productOfFormat(const QString& format) {
    const auto it = products().constFind(format.trimmed().left(2));
    return it == products().constEnd() ? nullptr : it->profile;
}

bool CHILDFOUND(const shell::STANDARDSHELLWINDOW& shell, const QString& editorClass) {
    // The tracked pointers turn null when their window is deleted, hence the test of w; the name
    // matches because EditorWindow's constructor sets it to the profile's editorClass.
    for (const QPointer<QWidget>& w : shell.ACHILDWINDOWS)
        if (w && qobject_cast<EditorWindow*>(w.data()) && w->objectName() == editorClass)
            return true;
    return false;
}

bool ISCHILDOPEN(const shell::STANDARDSHELLWINDOW& shell, const QString& prefix) {
    const ProductProfile* profile = productOfFormat(prefix.left(2));
    return profile && profile->greysRecentItems && CHILDFOUND(shell, profile->editorClass);
}

namespace {

// Whether a tracked editor has `design` open (format code and name, exactly).
bool isDesignOpen(const shell::STANDARDSHELLWINDOW& shell, const shell::RecentDesign& design) {
    for (const QPointer<QWidget>& w : shell.ACHILDWINDOWS)
        if (const auto* editor = qobject_cast<const EditorWindow*>(w.data()))
            if (editor->CFORMAT.trimmed() == design.formatCode.trimmed() &&
                editor->CLAYOUT.trimmed() == design.name.trimmed())
                return true;
    return false;
}

}  // namespace

void SETRECENT(shell::STANDARDSHELLWINDOW& shell) {
    shell::STANDARDSHELLMENU* menu = shell.MENU();
    if (!menu) return;
    for (int n = 1; n <= shell::GALAST5.size() && n <= 5; ++n) {
        const shell::RecentDesign& entry = shell::GALAST5[n - 1];
        // An empty entry's menu item keeps the state it has.
        if (entry.name.trimmed().isEmpty()) continue;
        // The first test greys by product, whatever design is open; the second catches the same
        // design in products that do not grey theirs.
        if (ISCHILDOPEN(shell, entry.formatCode.left(2)) || isDesignOpen(shell, entry))
            menu->DISABLEITEM(kRecentItemBase + n);
        else
            menu->ENABLEITEM(kRecentItemBase + n);
    }
}

}  // namespace qf
