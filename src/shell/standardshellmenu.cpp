/*
 * Builds the shell's main menu and turns a chosen item into a command name. Two tables keyed by id
 * carry the state: one finds the action, the other the label whose name is sent out. The
 * constructor fills both through submenu() and addItem(), and later calls change them by id. A
 * triggered item looks its label up at that moment and emits chosen(), while opening a menu or
 * moving over its items emits menuSelected().
 */
#include "shell/standardshellmenu.h"

#include <QMenu>

namespace qf::shell {

namespace {

HYPERLABEL label(const char* name, const QString& caption, const QString& description = {},
                 const QString& helpContext = {}) {
    return {QByteArray(name), caption, description, helpContext};
}

}  // namespace

// Connects the bar itself only; menus with an id are connected by watch() as submenu() adds them.
STANDARDSHELLMENU::STANDARDSHELLMENU(QWidget* owner, NoItems) : QMenuBar(owner) {
    connect(this, &QMenuBar::hovered, this, &STANDARDSHELLMENU::menuSelected);
}

STANDARDSHELLMENU::STANDARDSHELLMENU(QWidget* owner) : STANDARDSHELLMENU(owner, NoItems{}) {
    // The name is empty, so it is the help context that makes submenu() keep this label;
    // hyperLabel(28608) returns it without a command.
    QMenu* selection =
        submenu(nullptr, 28608, QStringLiteral("&Selection"), label("", {}, {}, "File"));
    const struct {
        int id;
        const char* caption;
        const char* handler;
    } products[] = {
        {28609, "&Bookmarks", "OPENBOOKMARKS"},
        {28610, "&Calendars", "OPENCALENDARS"},
        {28611, "Funeral Procession &Tags", "OPENHANGERS"},
        {28612, "&Grave Markers", "OPENGRAVEMARKERS"},
        {28613, "&Memorial Programs", "OPENPROGRAMS"},
        {28614, "P&ost Cards", "OPENPOSTCARDS"},
        {28615, "&Prayer Cards", "OPENPRAYERCARDS"},
        {28616, "&Register Book Pages", "OPENREGBOOK"},
        {28617, "&Service Folders", "OPENFOLDERS"},
        {28618, "&Thank You Cards", "OPENACKNOWLEDGMENTS"},
        {28619, "&Yahrzeit Calendars", "OPENYAHR"},
    };
    // The handler becomes the label's name and must match a command the shell can dispatch:
    // choosing 28612 emits chosen() with "OPENGRAVEMARKERS".
    for (const auto& p : products)
        addItem(selection, p.id, label(p.handler, QString::fromUtf8(p.caption)));
    selection->addSeparator();
    QMenu* recent = submenu(selection, 28621, QStringLiteral("R&ecent Selections"), {});
    // Placeholder until the recent designs replace it; no window handles it.
    addItem(recent, 28622, label("SELECTIONS", QStringLiteral("selections")));
    selection->addSeparator();
    // The text after the tab is only shown beside the caption; the key sequence passed last binds
    // the key, so the two must be changed together.
    addItem(selection, 28624,
            label("FILEEXIT", QStringLiteral("E&xit\tAlt+F4"), QStringLiteral("End of application"),
                  QStringLiteral("File_Exit")),
            QKeySequence(Qt::ALT | Qt::Key_F4));

    QMenu* utilities = submenu(nullptr, 28625, QStringLiteral("&Utilities"), {});
    addItem(utilities, 28626, label("SYSTEMSET", QStringLiteral("Pre&ferences")));
    addItem(utilities, 28627, label("OPENIMAGES", QStringLiteral("&Graphics Manager")));
    QMenu* litany = submenu(utilities, 28628, QStringLiteral("&Litany Desk"), {});
    addItem(litany, 28629, label("OPENPRAYERSEDIT", QStringLiteral("&View\\Edit Prayers")));
    addItem(litany, 28630, label("OPENPRINTPRAYERS", QStringLiteral("&Print Prayers")));
    addItem(utilities, 28631, label("EDITMERGE", QStringLiteral("&Database Manager")));
    addItem(utilities, 28632, label("SAVEDATAFILES", QStringLiteral("&Backup")));
    addItem(utilities, 28633, label("GETDATAFILES", QStringLiteral("&Restore")));
    // The shell finds this item by its number, 28635, to grey it when a network folder is set; a
    // new id must be changed there too.
    addItem(utilities, 28635, label("REINDEXFILES", QStringLiteral("Re&index Prayers Database")));
    addItem(utilities, 28636, label("OPENREFCAL", QStringLiteral("&Calendar Reference")));

    QMenu* help = submenu(nullptr, 28637, QStringLiteral("&Help"), {});
    addItem(help, 28638,
            label("HELPCONTENTS", QStringLiteral("Help &Index\tF1"),
                  QStringLiteral("Index of help"), QStringLiteral("Help_Contents")),
            QKeySequence(Qt::Key_F1));
    addItem(help, 28639,
            label("HELPPDF", QStringLiteral("User &Manual (.pdf)"), QStringLiteral("Help Contents"),
                  QStringLiteral("Help_Contents")));
    help->addSeparator();
    addItem(help, 28641, label("WEBFAQS", QStringLiteral("&FAQs")));

    // An item on the bar itself; it names the About box's window class.
    addItem(nullptr, 28642, label("HELPABOUT", QStringLiteral("&About")));

    QMenu* online = submenu(nullptr, 28643, QStringLiteral("&Online"), {});
    addItem(online, 28644, label("WEB8", QStringLiteral("The &Harwick Company")));
    addItem(online, 28645, label("WEB9", QStringLiteral("&Vesper Line by Harwick")));
    addItem(online, 28646, label("WEB10", QStringLiteral("&Portraits and Videos by Harwick")));
    addItem(online, 28647, label("WEB1", QStringLiteral("&What's New")));
    addItem(online, 28648, label("WEB11", QStringLiteral("Software &Updates")));

    QMenu* order = submenu(nullptr, 28649, QStringLiteral("O&rder Blank Stationery"), {});
    const struct {
        int id;
        const char* caption;
        const char* handler;
    } orders[] = {
        {28650, "&Bookmarks", "WEB2"},          {28651, "Funeral Procession &Tags", "WEB7"},
        {28652, "&Laminating Pouches", "WEB5"}, {28653, "Memorial &Calendars", "WEB3"},
        {28654, "&Memorial Programs", "WEB4"},  {28655, "P&ost Cards", "WEB12"},
        {28656, "&Prayer Cards", "WEB6"},       {28657, "&Service Folders", "WEB8"},
        {28658, "&Thank You Cards", "WEB9"},    {28659, "C&ustom Perforating", "WEBCUSTOM"},
    };
    for (const auto& o : orders)
        addItem(order, o.id, label(o.handler, QString::fromUtf8(o.caption)));

    // Runs last because it reaches only the items already in items_.
    limitAccelerators(owner);
}

void STANDARDSHELLMENU::limitAccelerators(QWidget* owner) {
    // A menu carried by a child window must not compete with the shell's for
    // the same keys.
    if (owner && !owner->isWindow())
        for (QAction* a : std::as_const(items_))
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
}

QMenu* STANDARDSHELLMENU::submenu(QMenu* parent, int id, const QString& caption,
                                  const HYPERLABEL& label) {
    QMenu* m = parent ? parent->addMenu(caption) : addMenu(caption);
    if (id == 0) return m;  // a submenu without an id of its own
    // The table holds the menu's own action, so ENABLEITEM and DISABLEITEM act on a whole submenu,
    // and DELETEITEM can get from the action to the menu.
    items_.insert(id, m->menuAction());
    if (!label.name.isEmpty() || !label.helpContext.isEmpty()) labels_.insert(id, label);
    watch(m);
    return m;
}

QAction* STANDARDSHELLMENU::addItem(QMenu* parent, int id, const HYPERLABEL& label,
                                    const QKeySequence& accelerator) {
    QAction* a = newItem(id, label.caption, parent ? static_cast<QObject*>(parent) : this);
    if (parent)
        parent->addAction(a);
    else
        addAction(a);
    if (!accelerator.isEmpty()) a->setShortcut(accelerator);
    // Must follow newItem(), which puts the action into items_: REGISTERITEM looks it up there to
    // set the status tip.
    REGISTERITEM(id, label);
    return a;
}

QAction* STANDARDSHELLMENU::newItem(int id, const QString& caption, QObject* holder) {
    auto* a = new QAction(caption, holder);
    items_.insert(id, a);
    connect(a, &QAction::triggered, this, [this, id] {
        // Looked up at each trigger rather than captured, so REGISTERITEM can rebind an item
        // already shown. After UNREGISTERITEM, or after INSERTITEM without a registration, the
        // name is empty and nothing is emitted.
        const HYPERLABEL l = labels_.value(id);
        if (!l.name.isEmpty()) emit chosen(id, l.name);
    });
    return a;
}

void STANDARDSHELLMENU::watch(QMenu* menu) {
    connect(menu, &QMenu::aboutToShow, this, &STANDARDSHELLMENU::menuSelected);
    connect(menu, &QMenu::hovered, this, &STANDARDSHELLMENU::menuSelected);
}

// Replaces the binding and the status tip; the visible caption stays the action's own, even when
// the label's differs.
void STANDARDSHELLMENU::REGISTERITEM(int id, const HYPERLABEL& label) {
    labels_.insert(id, label);
    if (QAction* a = item(id)) a->setStatusTip(label.description);
}

void STANDARDSHELLMENU::UNREGISTERITEM(int id) {
    labels_.remove(id);
    if (QAction* a = item(id)) a->setStatusTip({});
}

bool STANDARDSHELLMENU::INSERTITEM(int id, const QString& caption, int beforeId) {
    QAction* before = item(beforeId);
    if (!before || items_.contains(id)) return false;
    QWidget* holder = nullptr;
    // Finds the menu or bar that shows the action: for 28614 the Selection menu, for 28642 the bar
    // itself. If several widgets show it, the last one found is used.
    for (QObject* o : before->associatedObjects())
        if (auto* w = qobject_cast<QWidget*>(o)) holder = w;
    if (!holder) return false;
    holder->insertAction(before, newItem(id, caption, holder));
    return true;
}

void STANDARDSHELLMENU::DELETEITEM(int id) {
    QAction* a = items_.take(id);
    labels_.remove(id);
    if (!a) return;
    // A submenu's action belongs to its menu, so deleting the menu removes both. Its items keep
    // their entries in items_, but the QPointers there turn null, so item() returns null for them.
    if (QMenu* m = a->menu())
        delete m;  // takes its items along
    else
        delete a;
}

void STANDARDSHELLMENU::ENABLEITEM(int id) {
    if (QAction* a = item(id)) a->setEnabled(true);
}

// A disabled item fires neither by click nor by accelerator; an unknown id is ignored.
void STANDARDSHELLMENU::DISABLEITEM(int id) {
    if (QAction* a = item(id)) a->setEnabled(false);
}

}  // namespace qf::shell
