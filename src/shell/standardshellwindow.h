#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

#include "shell/edition.h"
#include "shell/helpdisplay.h"
#include "shell/localsettings.h"

class QComboBox;
class QLabel;
class QMdiArea;
class QPrinter;

namespace qf {
struct CaretFormat;
}
namespace qf::rt {
class ToolkitAnswers;
}

namespace qf::shell {

class MYTOOLBAR;
class STANDARDSHELLMENU;
class STANDARDSHELLWINDOW;

// Readies a new printer as a print set-up shows it: with no printer on the
// machine Qt falls back on a PDF file it leaves unnamed, which no print can
// open; it gets the file the set-up proposes, in the home folder.
void nameFileWithoutPrinter(QPrinter& printer);

// The file `printer` writes when it is that file of nameFileWithoutPrinter,
// which every print replaces; empty otherwise.
QString fileWithoutPrinter(const QPrinter& printer);

// What a print that went out whole tells the clerk when it went to the file
// of fileWithoutPrinter, `replaced` when it took the place of a print there
// before it, where the program has no printer: `shell`'s own printer writes
// that file (without a shell, the print's device alone says so). Empty for
// any other output: a file of that name the clerk took while the print
// service did not answer is the clerk's own.
QString withoutPrinterNote(const STANDARDSHELLWINDOW* shell, const QPrinter& printer,
                           bool replaced);
// Shows withoutPrinterNote in a message box of `caption`, when it says
// anything, for the shell `parent` belongs to.
void tellWithoutPrinter(QWidget* parent, const QString& caption, const QPrinter& printer,
                        bool replaced);

// The program's main window: a multiple-document frame whose children are
// the editors, the prayer windows and the table-browse windows. It carries
// the main menu, the status bar with its clock, the help display and the
// printer, and routes every menu command by name.

class STANDARDSHELLWINDOW : public QMainWindow {
    Q_OBJECT
public:
    // `owner` is handed on to POSTINIT; the shell is a top-level window.
    explicit STANDARDSHELLWINDOW(QObject* owner = nullptr);
    ~STANDARDSHELLWINDOW() override;

    // Tracked child windows, in the order they were opened.
    QList<QPointer<QWidget>> ACHILDWINDOWS;
    QPointer<QWidget> OIMGR;       // the picture manager, once opened
    QPointer<QWidget> OOMSG;       // the edition's splash while it is up
    bool LQUITING = false;         // the program is ending
    QPointer<QComboBox> O_FACECB;  // the tool bar's font boxes
    QPointer<QComboBox> O_SIZECB;
    // Font state of the text at the caret of the active rich-text field.
    int NRED = 0;
    int NGREEN = 0;
    int NBLUE = 0;
    QString SFACE;
    int NPTS = 0;
    bool LITALIC = false;
    bool LBOLD = false;
    bool LUNDERLINE = false;
    int NALIGN = 0;               // 1 left, 2 right, 3 centre, 4 justified
    QPointer<QWidget> OACTIVE;    // the active editor or prayer window
    QString CVER;                 // version and edition part of the caption
    QPointer<QWidget> OFONTSHOW;  // the font-sample window, once opened

    STANDARDSHELLMENU* MENU() const;
    const HelpDisplay& HELPDISPLAY() const { return helpDisplay_; }
    QMdiArea* CANVASAREA() const { return canvas_; }
    // The printer chosen for the program; null until startPrinter made it,
    // and while the printing service has not answered since (the shell then
    // works without one, and its jobs go to the computer's default printer
    // once it answers).
    QPrinter* PRINTER() const { return printer_.get(); }
    // Makes PRINTER() as the program starts, once the shell is shown, on
    // the computer's default printer and its paper: the shell stays painted
    // while it waits for the printing service, its timers running, and a
    // box of the wait's own offers a Cancel (rt::runOnPrinterThread).
    // Where none can be made (no answer, too slow an answer, the wait
    // cancelled), says so once, and the shell works without a printer.
    void startPrinter();
    // The clerk took a paper for PRINTER() in the printer setup.
    bool paperChosen() const { return paperChosen_; }
    // A new device for one print job on PRINTER() and its paper
    // (rt::makeJobDevice); without PRINTER(), on the computer's default
    // printer, and writing the file used without a printer where it has none.
    // Null where none was made: `*cancelled` (where given) set where the
    // clerk gave up waiting for the printing service.
    std::unique_ptr<QPrinter> jobDevice(QString* stop, bool* cancelled = nullptr) const;
    Edition edition() const { return settings_.edition; }
    const LocalSettings& localSettings() const { return settings_; }
    QLabel* clock() const { return clock_; }
    // The status bar's permanent text: the mode of the active window.
    void setPermanentText(const QString& text);

    // Runs the command named `name`: the shell's method of that name, else
    // the active child window's, else the window class of that name (the
    // About box); nothing when none exists.
    void dispatchCommand(const QByteArray& name);
    // Commands whose windows live in libraries the shell does not link (the
    // editors, the prayer library, the picture manager) are registered by
    // the program at start; dispatch finds them after the shell's own
    // methods. Registering a name again replaces the command.
    using Command = std::function<void(STANDARDSHELLWINDOW&)>;
    static void registerCommand(const QByteArray& name, Command command);
    static bool hasCommand(const QByteArray& name);
    // The child window that commands go to after the shell: the active
    // subwindow, or the widget it shows when that has the method.
    QObject* activeChildFor(const QByteArray& name) const;

    Q_INVOKABLE void POSTINIT(QObject* owner);
    // True once the shell has ended, also when that happened during its set-up.
    bool ended() const { return ended_; }
    Q_INVOKABLE void FILEEXIT();
    Q_INVOKABLE void REMOVECHILD(QWidget* window);
    Q_INVOKABLE void CLOSEALL();
    Q_INVOKABLE void WINDOWCASCADE();
    Q_INVOKABLE void WINDOWICON();
    Q_INVOKABLE void WINDOWTILE();

    // The generic table browser.
    Q_INVOKABLE void FILEOPEN();
    Q_INVOKABLE void DROP(const QStringList& files);
    Q_INVOKABLE void DOOPENFILE(const QString& fileName, bool readOnly = false);
    Q_INVOKABLE void NEWDATAWINDOW(const QString& fileName, bool readOnly);
    Q_INVOKABLE void FILEPRINTERSETUP();

    Q_INVOKABLE void HELPCONTENTS();
    Q_INVOKABLE void HELPINDEX();
    Q_INVOKABLE void HELPUSINGHELP();
    Q_INVOKABLE void MAINQUICKHELP();
    // Hands the quick-help request to the window activated last, when it has one.
    Q_INVOKABLE void OPENQUICKHELP();
    // The preferences dialog, modal; what it stores is its own business.
    Q_INVOKABLE void SYSTEMSET();
    // The picture manager: the one kept in OIMGR, or a new one each time.
    Q_INVOKABLE void OPENIMAGES();
    Q_INVOKABLE void VIEWIMAGES();
    Q_INVOKABLE void HELPPDF();
    Q_INVOKABLE void HELPABOUTDIALOG();
    Q_INVOKABLE void WEB1();
    Q_INVOKABLE void WEB2();
    Q_INVOKABLE void WEB3();
    Q_INVOKABLE void WEB4();
    Q_INVOKABLE void WEB5();
    Q_INVOKABLE void WEB6();
    Q_INVOKABLE void WEB7();
    Q_INVOKABLE void WEB8();
    Q_INVOKABLE void WEB9();
    Q_INVOKABLE void WEB10();
    Q_INVOKABLE void WEB11();
    Q_INVOKABLE void WEB12();
    Q_INVOKABLE void WEBFAQS();
    Q_INVOKABLE void WEBCUSTOM();

    // Rebuilds the recent-designs list GALAST5, the menu and the tool bar;
    // the tool bar is left hidden. Disabled items stay disabled, and the
    // recent items are greyed by the registered command SETRECENT when there
    // is one. `recentOff` leaves the five recent items disabled.
    Q_INVOKABLE void GETLAST5(bool recentOff = false);
    // Takes entry n (1..5) out of GALAST5, the later ones moving up, and the
    // menu's recent items with it; nothing else of the menu or the tool bar
    // changes. For a design found gone from the layouts table.
    void forgetRecentDesign(int n);
    MYTOOLBAR* TOOLBAR() const;
    // Activates again the tracked window activated last (OACTIVE, else the
    // current child window), so that it sets the tool bar and the status
    // bar for itself; nothing when no tracked window answers ACTIVATE. For a
    // rebuild of the menu and tool bar that no save is behind.
    void reactivate();
    // The font state shown on the tool bar and sent to the active window.
    Q_INVOKABLE void SETFONTINFO();
    Q_INVOKABLE void SETALIGNMENT();
    Q_INVOKABLE void CHECKFONT(int code = 0);  // 0: no attribute code
    // The font state and alignment of the caret of a rich-text field, shown on the tool bar.
    void takeCaretFormat(const qf::CaretFormat& format);
    Q_INVOKABLE void FONTSHOW(const QPoint& point, const QString& face, int size);
    // Where the font sample opens for a box of the tool bar (global).
    QPoint fontSamplePoint(const QWidget* box) const;
    // Data-file maintenance.
    Q_INVOKABLE bool SAVEDATAFILES();
    Q_INVOKABLE bool GETDATAFILES();
    Q_INVOKABLE bool REINDEXFILES();

    // Shows the window at start: where and as it was when the program last
    // ended on this workstation, the first time maximised and otherwise as
    // large as the screen allows.
    void showAtStart();
    // The Harwick or Selbrook splash over the client area, kept in OOMSG;
    // nothing in the other editions.
    void showSplash();

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    enum class Site { Vendor, Partner, Maker };
    void openSite(Site site, const QString& path);
    void MENUSELECT();
    void RESIZE();
    void CLOSE();
    void ENDWINDOW();
    void setMenu(STANDARDSHELLMENU* menu);
    // Makes PRINTER(), on the computer's default printer and its paper
    // (rt::makeJobDevice); false, none made, where the printing service does
    // not answer or the clerk gave up waiting (`*cancelled`). `toolkit`:
    // made for a set-up (rt::makeJobDevice).
    bool makePrinter(bool* cancelled, std::shared_ptr<rt::ToolkitAnswers>* toolkit = nullptr);

    QMdiArea* canvas_;
    QLabel* clock_;
    HelpDisplay helpDisplay_;
    LocalSettings settings_;
    std::unique_ptr<QPrinter> printer_;
    bool paperChosen_ = false;
    bool closing_ = false;  // inside the close event
    bool ended_ = false;    // ENDWINDOW has run
    // Why the order of the recent designs could not be made, as last told:
    // told once, not at every GETLAST5 of the run.
    QString recentOrderTold_;
};

// The one shell window, set once its construction has returned.
inline QPointer<STANDARDSHELLWINDOW> GOSHELL;

// A new device for one print job: `shell`'s jobDevice, or without a shell
// one on the computer's default printer and its paper. Where the print
// service does not answer, a device on no file yet, on the paper of the
// printer chosen for the program as it was last made, with `stop` saying
// so, on which the job's printer set-up offers a file; the job prints only
// where the clerk chose one there. Null only where the clerk gave up
// waiting for the service (`*cancelled` set, where given; `stop` says so):
// the print ends there.
std::unique_ptr<QPrinter> jobDevice(const STANDARDSHELLWINDOW* shell, QString* stop,
                                    bool* cancelled = nullptr);

// The printer chosen for the program: `shell`'s printer; none (the
// computer's default printer) where there is no shell, or it has no
// printer or writes a file.
QString programPrinter(const STANDARDSHELLWINDOW* shell);

// The shell window that `widget` belongs to (its owners walked up), else
// GOSHELL; null where there is none.
STANDARDSHELLWINDOW* shellOf(const QWidget* widget);

}  // namespace qf::shell
