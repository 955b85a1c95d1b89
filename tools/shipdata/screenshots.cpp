// Pictures of the program's own windows for the manual and the help file,
// made offscreen from the shipped data: the design area of each product's
// editor on a new design of its default stock, and the dialogs a user meets
// first. A window that cannot be drawn (no picture, or one of a single
// colour) fails the build.
//
//   qf_screenshots <shipped data folder> <output folder>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "app/programcommands.h"
#include "controls/richtextcontrols.h"
#include "data/tables.h"
#include "dialogs/contextmenus.h"
#include "dialogs/designdialogs.h"
#include "dialogs/printdialog.h"
#include "editor/layouteditor.h"
#include "products/acknowledgments/acknowledgmentsprofile.h"
#include "products/bookmarks/bookmarksprofile.h"
#include "products/calendars/calendarsprofile.h"
#include "products/folders/foldersprofile.h"
#include "products/gravemarkers/gravemarkersprofile.h"
#include "products/hangers/hangersprofile.h"
#include "products/postcards/postcardsprofile.h"
#include "products/prayercards/prayercardsprofile.h"
#include "products/programs/programsprofile.h"
#include "products/regbook/regbookprofile.h"
#include "products/yahrzeit/dlgyahr.h"
#include "products/yahrzeit/yahrzeitprofile.h"
#include "runtime/fs/startfolder.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/table/table.h"
#include "shell/standardshellmenu.h"
#include "shell/standardshellwindow.h"

namespace {

using qf::shell::STANDARDSHELLWINDOW;

QString outputFolder;
bool failed = false;

void fail(const QString& what) {
    std::fprintf(stderr, "qf_screenshots: %s\n", qPrintable(what));
    failed = true;
}

// Saves the picture of `window`, or of its part `area`, as <name>.png; a
// window that draws nothing or a single colour fails.
void shoot(QWidget* window, const QString& name,
           const QRect& area = QRect(QPoint(0, 0), QSize(-1, -1))) {
    if (!window) {
        fail(QStringLiteral("%1: there is no window to draw").arg(name));
        return;
    }
    const QImage image = window->grab(area).toImage();
    bool drawn = !image.isNull() && image.width() > 0 && image.height() > 0;
    if (drawn) {
        const QRgb first = image.pixel(0, 0);
        drawn = false;
        for (int y = 0; y < image.height() && !drawn; y += 3)
            for (int x = 0; x < image.width() && !drawn; x += 3) drawn = image.pixel(x, y) != first;
    }
    if (!drawn) {
        fail(QStringLiteral("%1: the window \"%2\" could not be drawn")
                 .arg(name, window->windowTitle()));
        return;
    }
    if (!image.save(QDir(outputFolder).filePath(name + QStringLiteral(".png"))))
        fail(QStringLiteral("%1: the picture could not be written").arg(name));
}

// Saves the design area of `editor` with a narrow band of the window
// around it, so that the edges of the item show: the part of the editor the
// manual speaks of, not the window with the design small in a corner.
void shootDesign(qf::LayoutEditor* editor, const QString& name) {
    const QWidget* canvas = editor->CANVAS();
    if (canvas->visibleRegion().boundingRect() != canvas->rect()) {
        fail(QStringLiteral("%1: the design does not fit into the window").arg(name));
        return;
    }
    constexpr int kBand = 10;
    const QRect area = QRect(canvas->mapTo(editor, QPoint(0, 0)), canvas->size())
                           .adjusted(-kBand, -kBand, kBand, kBand) &
                       editor->rect();
    shoot(editor, name, area);
}

int awaited = 0;             // modal windows a step waits for
bool closingEditor = false;  // an editor closes: its chooser comes back

// Runs `action` on the next modal window from inside its own event loop, as
// soon as it is up; an expected window that never comes fails.
void onNextModal(const QString& name, std::function<void(QWidget*)> action) {
    ++awaited;
    auto* timer = new QTimer(qApp);
    timer->setInterval(0);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w->isVisible()) {
            --awaited;
            timer->deleteLater();
            timer->stop();
            action(w);
            return;
        }
        if (++*ticks > 20000) {
            --awaited;
            timer->stop();
            timer->deleteLater();
            fail(QStringLiteral("%1: the window did not open").arg(name));
        }
    });
    timer->start();
}

// A window nobody waits for (a message of the program about its data) would
// wait for a user forever: the step ends instead.
void stopOnUnexpectedWindows() {
    auto* watch = new QTimer(qApp);
    watch->setInterval(100);
    QObject::connect(watch, &QTimer::timeout, [] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || awaited > 0) return;
        if (closingEditor && qobject_cast<qf::DLGSELECTLAYOUT*>(w)) {
            static_cast<QDialog*>(w)->reject();
            return;
        }
        std::fprintf(stderr, "qf_screenshots: the window \"%s\" opened unexpectedly\n",
                     qPrintable(w->windowTitle()));
        std::_Exit(1);
    });
    watch->start();
}

void click(QWidget* window, const char* button) {
    if (auto* b = window->findChild<QAbstractButton*>(QLatin1String(button))) b->click();
}

// The product's menu item with a new design of `format` chosen in the
// chooser, shown maximised; the editor, or null.
qf::LayoutEditor* openNew(STANDARDSHELLWINDOW& shell, const qf::ProductProfile& profile,
                          const QString& format, const QString& chooserPicture = {}) {
    onNextModal(profile.chooserTitle, [=](QWidget* w) {
        if (auto* chooser = qobject_cast<qf::DLGSELECTLAYOUT*>(w)) {
            QListWidget* formats = chooser->formatList();
            for (int i = 0; i < formats->count(); ++i)
                if (formats->item(i)->data(Qt::UserRole).toString().trimmed() == format)
                    formats->setCurrentRow(i);
        }
        if (!chooserPicture.isEmpty()) shoot(w, chooserPicture);
        click(w, "PUSHBUTTON5");
    });
    shell.dispatchCommand(profile.shellOpenMethod);
    auto* editor = shell.ACHILDWINDOWS.isEmpty()
                       ? nullptr
                       : qobject_cast<qf::LayoutEditor*>(shell.ACHILDWINDOWS.last().data());
    if (!editor || editor->CFORMAT.trimmed() != format) {
        fail(QStringLiteral("%1: the editor did not open on %2").arg(profile.chooserTitle, format));
        return nullptr;
    }
    if (auto* menu = editor->findChild<qf::ContextMenu*>()) menu->close();
    editor->showMaximized();
    return editor;
}

// Closes an editor without keeping anything; the chooser it opens again
// is put away by the watch over unexpected windows.
void closeEditor(qf::LayoutEditor* editor) {
    editor->LCHANGE = false;
    closingEditor = true;
    editor->close();
    QCoreApplication::processEvents();  // the chooser, when it comes later
    closingEditor = false;
}

// A few addressees, so the address book shows what it holds.
void addAddresses() {
    qf::data::MAILDATA book(true, false);
    const char* const rows[][5] = {
        {"Margaret", "Ellison", "14 Orchard Lane", "Springfield", "IL"},
        {"Thomas", "Okafor", "220 River Road", "Dayton", "OH"},
        {"Rosa", "Lindqvist", "9 Chapel Street", "Albany", "NY"},
    };
    for (const auto& r : rows) {
        if (!book.isOpen() || !book.append()) return fail(QStringLiteral("addresses: no table"));
        book.setFIRSTNAME(QString::fromLatin1(r[0]));
        book.setLASTNAME(QString::fromLatin1(r[1]));
        book.setADDRESS1(QString::fromLatin1(r[2]));
        book.setCITY(QString::fromLatin1(r[3]));
        book.setSTATE(QString::fromLatin1(r[4]));
    }
    if (!book.commit()) fail(QStringLiteral("addresses: not written"));
}

}  // namespace

int main(int argc, char** argv) {
    // A build step: no display is needed or wanted.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: qf_screenshots <shipped data folder> <output folder>\n");
        return 2;
    }
    app.setFont(qf::rt::dialogFont());
    const QDir shipped(QString::fromLocal8Bit(argv[1]));
    outputFolder = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(outputFolder);

    // A start folder of its own with the shipped data files.
    QTemporaryDir start;
    for (const QString& file : shipped.entryList({"*.dbf", "*.dbt", "*.ntx"}, QDir::Files))
        QFile::copy(shipped.filePath(file), QDir(start.path()).filePath(file));
    QDir::setCurrent(start.path());
    qf::rt::setStartFolder(start.path());
    qf::rt::Table::setDeletedHidden(true);
    addAddresses();

    stopOnUnexpectedWindows();
    qf::registerProgramCommands();
    STANDARDSHELLWINDOW shell(&app);
    if (shell.ended()) {
        fail(QStringLiteral("the main window ended at start"));
        return 1;
    }
    // Large enough for the tallest design, a yahrzeit calendar of 1100 pixels.
    shell.resize(1300, 1400);
    shell.show();
    shell.startPrinter();
    shell.PRINTER()->setOutputFormat(QPrinter::PdfFormat);
    shell.PRINTER()->setOutputFileName(QDir(start.path()).filePath(QStringLiteral("sheet.pdf")));

    // A prayer card from its first step to the print dialog.
    if (qf::LayoutEditor* card = openNew(shell, qf::prayerCardsProfile(), "PC01", "chooser")) {
        card->OADPOINT = QPoint(40, 300);
        card->ADDRTEXTFIELD();
        if (auto* text = qobject_cast<qf::MULTIRICH*>(card->ALAYOUT[1].control.data()))
            text->setPlainText(QStringLiteral("Rest\nin\nPeace"));
        shootDesign(card, "prayercards");
        onNextModal("save", [](QWidget* dialog) {
            if (auto* save = qobject_cast<qf::DLGSAVELAYOUT*>(dialog))
                save->nameField()->setText(QStringLiteral("Ellison"));
            shoot(dialog, "savedialog");
            click(dialog, "PUSHBUTTON1");
        });
        card->SAVE();
        onNextModal("print", [](QWidget* dialog) {
            shoot(dialog, "printdialog");
            click(dialog, "PUSHBUTTON3");
        });
        card->PRINTIT();
        closeEditor(card);
    }

    // Every other product's editor on a new design, with what is particular
    // to it where a step adds that: a tab, a page marker, a line along a
    // bookmark, a text that the tent sign's preview shows twice, a dedicated
    // date field, an address.
    const struct {
        const qf::ProductProfile& profile;
        const char* format;
        const char* picture;
        const char* addAtPoint = nullptr;  // a command run at the add point, or null
        int pointFromTop = 350;            // canvas pixels
        const char* words = nullptr;       // for the text field the command adds
        bool preview = false;              // shown in preview mode
    } products[] = {
        {qf::foldersProfile(), "FO01", "folders", nullptr},
        {qf::acknowledgmentsProfile(), "AK01", "acknowledgments", nullptr},
        {qf::programsProfile(), "PG04", "programs", nullptr},
        {qf::regBookProfile(), "RB01", "regbook", "SETSIZE"},
        {qf::bookmarksProfile(), "BK01", "bookmarks", "ADDDESC270"},
        {qf::calendarsProfile(), "CA01", "calendars", nullptr},
        {qf::graveMarkersProfile(), "GM04", "gravemarkers", "ADDRTEXTFIELD", 700, "Rest in Peace",
         true},
        {qf::postCardsProfile(), "PO01", "postcards", "ADDRADDRESSFIELD"},
        {qf::hangersProfile(), "HA03", "hangers", nullptr},
        {qf::yahrzeitProfile(), "YZ01", "yahrzeit", "ADDDESCHDD"},
    };
    for (const auto& p : products) {
        qf::LayoutEditor* editor = openNew(shell, p.profile, QString::fromLatin1(p.format));
        if (!editor) continue;
        if (p.addAtPoint) {
            editor->OADPOINT = QPoint(editor->NENDX / 2, editor->NTOPY - p.pointFromTop);
            QMetaObject::invokeMethod(editor, p.addAtPoint);
        }
        if (p.words) {
            if (auto* text = qobject_cast<qf::MULTIRICH*>(editor->ALAYOUT[1].control.data()))
                text->setPlainText(QString::fromLatin1(p.words));
            else
                fail(QStringLiteral("%1: no text field was added").arg(p.picture));
        }
        if (p.preview) editor->FORMVIEW();
        shootDesign(editor, QString::fromLatin1(p.picture));
        closeEditor(editor);
    }

    // The address book and the Hebrew-date calculation.
    onNextModal("address book", [](QWidget* dialog) {
        shoot(dialog, "addressbook");
        dialog->close();
    });
    shell.dispatchCommand("EDITMERGE");
    {
        qf::DLGYAHR dates(&shell);
        dates.show();
        if (auto* death = dates.findChild<QLineEdit*>(QStringLiteral("SINGLELINEEDIT1")))
            death->setText(QStringLiteral("03/14/2024"));
        if (auto* start = dates.findChild<QLineEdit*>(QStringLiteral("SINGLELINEEDIT2")))
            start->setText(QStringLiteral("2025"));
        click(&dates, "PUSHBUTTON1");
        shoot(&dates, "hebrewdates");
    }

    return failed ? 1 : 0;
}
