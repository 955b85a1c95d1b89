/*
 * Builds a File and a Help menu, then a tool bar whose buttons trigger the menu items with the
 * same ids, so a click and a menu choice take one path. The items have to be added before a button
 * can be used.
 */
#include "shell/emptyshellmenu.h"

#include <QAction>
#include <QStyle>
#include <QToolBar>

namespace qf::shell {

// The base is constructed with NoItems and this constructor adds the entries itself. The tool bar
// is a child of the owner, which deletes it.
EMPTYSHELLMENU::EMPTYSHELLMENU(QWidget* owner)
    : STANDARDSHELLMENU(owner, NoItems{}), toolBar_(new QToolBar(owner)) {
    QMenu* file = submenu(nullptr, 0, QStringLiteral("&File"), {});
    addItem(file, 32001,
            {"FILEOPEN", QStringLiteral("&Open...\tCtrl+O"), QStringLiteral("Open a file"),
             QStringLiteral("File_Open")},
            QKeySequence(Qt::CTRL | Qt::Key_O));
    addItem(file, 16696,
            {"FILEPRINTERSETUP", QStringLiteral("P&rint Setup..."),
             QStringLiteral("Setup printer options"), QStringLiteral("File_Printer_Setup")});
    addItem(
        file, 16698,
        {"MAILDLG", QStringLiteral("&Send..."), QStringLiteral("Send Mail via MS Exchange"), {}});
    addItem(file, 16700,
            {"FILEEXIT", QStringLiteral("E&xit\tAlt+F4"), QStringLiteral("End of application"),
             QStringLiteral("File_Exit")},
            QKeySequence(Qt::ALT | Qt::Key_F4));
    QMenu* help = submenu(nullptr, 0, QStringLiteral("&Help"), {});
    addItem(help, 16702,
            {"HELPINDEX", QStringLiteral("&Index\tF1"), QStringLiteral("Index of help"),
             QStringLiteral("Help_Index")},
            QKeySequence(Qt::Key_F1));
    addItem(help, 16703,
            {"HELPUSINGHELP", QStringLiteral("&Using Help"), QStringLiteral("How to use help"),
             QStringLiteral("Help_UsingHelp")});
    addItem(help, 32031,
            {"HELPABOUT", QStringLiteral("&About..."), QStringLiteral("About application"), {}});
    limitAccelerators(owner);

    // Each id here must be one added above, because the click handler uses the result of item(id)
    // without a null check.
    const struct {
        int id;
        QStyle::StandardPixmap picture;
        const char* tip;
    } buttons[] = {
        {32001, QStyle::SP_DialogOpenButton, "Open File"},
        {32031, QStyle::SP_DialogHelpButton, "Help"},
    };
    for (const auto& b : buttons) {
        QAction* button = toolBar_->addAction(style()->standardIcon(b.picture), {});
        button->setToolTip(QString::fromLatin1(b.tip));
        button->setData(b.id);
        // The id is captured by value because the button table is local and gone when a click
        // arrives; the item is looked up at that moment.
        connect(button, &QAction::triggered, this, [this, id = b.id] { item(id)->trigger(); });
    }
    // The bar starts hidden, so a user of toolBar() has to show it.
    toolBar_->hide();
}

}  // namespace qf::shell
