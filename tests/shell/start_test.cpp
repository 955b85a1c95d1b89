#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "harness/childrun.h"
#include "harness/modal.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/gui/messagebox.h"
#include "runtime/table/table.h"
#include "shell/app.h"
#include "shell/edition.h"
#include "shell/localsettings.h"
#include "shell/shellfixture.h"
#include "shell/splashwindow.h"

using namespace qf::shell;

namespace {

class Start : public qf::test::ShellTest {};

}  // namespace

// The start builds the one shell, shows it with its splash, and returns when
// the shell has ended.
TEST_F(Start, ShowsTheShellAndReturnsWhenItEnds) {
    installProgramImage("two_translations");
    writeSettings("Edition=Harwick\n");
    EXPECT_TRUE(GOSHELL.isNull());
    QString caption;
    bool visible = false;
    bool splash = false;
    // A paint outside any event loop is one done before the start's wait.
    struct PaintWatch : QObject {
        bool paintedEarly = false;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint && o == GOSHELL.data() &&
                QThread::currentThread()->loopLevel() == 0)
                paintedEarly = true;
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    qf::test::afterStart([&] {  // in the event loop, after the start's wait
        ASSERT_FALSE(GOSHELL.isNull());
        caption = GOSHELL->windowTitle();
        visible = GOSHELL->isVisible() && GOSHELL->isMaximized();
        splash = qobject_cast<OPENSHOW*>(GOSHELL->OOMSG.data()) != nullptr;
        GOSHELL->FILEEXIT();
    });
    EXPECT_EQ(APP::START(), 0);
    qApp->removeEventFilter(&watch);
    EXPECT_TRUE(watch.paintedEarly);
    EXPECT_EQ(caption,
              QStringLiteral("Quillfern - (Version 1.20.0022), The Harwick Company Edition"));
    EXPECT_TRUE(visible);
    EXPECT_TRUE(splash);
    EXPECT_TRUE(qf::rt::Table::deletedHidden());
}

// The shell opens as large as the screen allows, maximised the first time,
// and as the user left it the time before.
TEST_F(Start, TheShellOpensAsTheUserLeftIt) {
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    struct Run {
        std::function<void(STANDARDSHELLWINDOW&)> leave;
        bool maximised;  // as it opens
    } runs[] = {
        {[](STANDARDSHELLWINDOW& w) { w.showNormal(); }, true},
        {[](STANDARDSHELLWINDOW& w) { w.showMaximized(); }, false},
        {[](STANDARDSHELLWINDOW&) {}, true},
    };
    int n = 0;
    for (const Run& r : runs) {
        SCOPED_TRACE(n++);
        bool maximised = false;
        QSize size;
        qf::test::afterStart([&] {
            maximised = GOSHELL->isMaximized();
            size = GOSHELL->size();
            r.leave(*GOSHELL);
            GOSHELL->FILEEXIT();
        });
        EXPECT_EQ(APP::START(), 0);
        EXPECT_EQ(maximised, r.maximised);
        EXPECT_LE(size.width(), screen.width());
        EXPECT_LE(size.height(), screen.height());
        EXPECT_GE(size.width(), screen.width() * 9 / 10);
        EXPECT_GE(size.height(), screen.height() * 9 / 10);
    }
}

// The settings file is the IT's: a start and an exit change only the
// window's entry, and every other line (comments, a value holding ';', a
// section the program does not know, the edition above every section, line
// endings) stays byte for byte; what it says is read as written. A file
// reached through a link is written where the link leads, the link kept.
TEST_F(Start, TheSettingsFileKeepsEveryLineButTheWindowsEntry) {
    const QByteArray it =
        "; set up by the IT, do not share\n"
        "Edition=Harwick\n"
        "\n"
        "[Web]\n"
        "; the shop's own link\n"
        "Vendor=https://shop.example/cards?ref=qf;home\n"
        "Partner = \"https://partner.example\"\n"
        "[Printers]\n"
        "Label=Zebra ; the one in the back office\n";
    const struct {
        const char* name;
        QByteArray before;
        bool linked;
    } cases[] = {
        {"no window entry yet", it, false},
        {"a window entry in the middle", it + "[Window]\nGeometry=\n[After]\nx=1;2\n", false},
        {"line endings of Windows", QByteArray(it).replace("\n", "\r\n"), false},
        {"a link to the IT's file", it, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path("quillfern.ini"));
        QDir(path("it")).removeRecursively();
        const QString file = c.linked ? path("it/quillfern.ini") : path("quillfern.ini");
        if (c.linked) {
            ASSERT_TRUE(QDir().mkpath(path("it")));
            ASSERT_TRUE(QFile::link(file, path("quillfern.ini")));
        }
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.before);
        }
        const LocalSettings read = LocalSettings::load();
        EXPECT_EQ(read.edition, Edition::Harwick);
        EXPECT_EQ(read.vendorSite, "https://shop.example/cards?ref=qf;home");
        EXPECT_EQ(read.partnerSite, "https://partner.example");
        qf::test::afterStart([] {
            GOSHELL->showNormal();
            GOSHELL->FILEEXIT();
        });
        EXPECT_EQ(APP::START(), 0);
        EXPECT_EQ(QFileInfo(path("quillfern.ini")).isSymLink(), c.linked);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray after = f.readAll();
        // Every line but the window's entry, which a file without one gets
        // at its end.
        const QByteArray end = c.before.contains('\r') ? "\r\n" : "\n";
        QList<QByteArray> was = c.before.split('\n'), is = after.split('\n');
        if (!c.before.contains("[Window]")) was.insert(was.size() - 1, "[Window]");
        if (!c.before.contains("Geometry=")) was.insert(was.size() - 1, "Geometry=");
        ASSERT_EQ(is.size(), was.size()) << after.toStdString();
        for (qsizetype i = 0; i < is.size(); ++i) {
            if (was[i].startsWith("Geometry=")) {
                EXPECT_GT(is[i].size(), qsizetype(20)) << is[i].toStdString();
                EXPECT_EQ(is[i].endsWith('\r'), end == "\r\n");
                continue;
            }
            if (was[i] == "[Window]") was[i] += end.chopped(1);
            EXPECT_EQ(is[i], was[i]) << i;
        }
        EXPECT_FALSE(LocalSettings::load().windowGeometry.isEmpty());
        // The next start opens the window as it was left.
        bool maximised = true;
        qf::test::afterStart([&] {
            maximised = GOSHELL->isMaximized();
            GOSHELL->FILEEXIT();
        });
        EXPECT_EQ(APP::START(), 0);
        EXPECT_FALSE(maximised);
    }
}

// The window's entry kept on a disk that then fails to flush the folder is
// told as every whole file's writer tells it: written, its folder not
// flushed, and the disk to bring back; never as not kept.
TEST_F(Start, TheWindowsEntryOnAFailingDiskIsToldAsWrittenButNotFlushed) {
    static QStringList heard;
    heard.clear();
    const QtMessageHandler before =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg) heard << text;
        });
    const QString folder = QDir::cleanPath(path(""));
    qf::rt::setFlushFault(
        [&](const QString& flushed) { return QDir::cleanPath(flushed) == folder; });
    LocalSettings::saveWindowGeometry("the window");
    qf::rt::setFlushFault({});
    qInstallMessageHandler(before);
    ASSERT_EQ(heard.size(), 1) << heard.join('\n').toStdString();
    EXPECT_EQ(heard[0].toStdString(),
              (path("quillfern.ini") + " was written, but its folder " + folder +
               " could not be flushed to its disk, so it may be lost if the computer stops: "
               "Input/output error.\nBring back the disk that holds " +
               folder + ", then try again.")
                  .toStdString());
    EXPECT_EQ(LocalSettings::load().windowGeometry, "the window");
}

// A settings file larger than a settings file can be (a copy gone wrong,
// hundreds of megabytes) is not read: the start tells it once, the program
// runs with the standard settings, and the exit leaves the file as it is.
// One at the bound is read and kept as always.
TEST_F(Start, ASettingsFileTooLargeIsToldOnceAndLeftAsItIs) {
    const QByteArray head = "Edition=Harwick\n[Web]\nVendor=https://shop.example\n; ";
    const struct {
        const char* name;
        qint64 size;
        bool read;
    } cases[] = {
        {"at the bound", LocalSettings::kLargest, true},
        {"a byte more", LocalSettings::kLargest + 1, false},
        {"three hundred megabytes", qint64(300) << 20, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("quillfern.ini");
        QFile::remove(file);
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(head);
            // The rest a comment line, or a hole in the file: nothing written there.
            if (c.size <= (qint64(1) << 21))
                f.write(QByteArray(c.size - head.size() - 1, 'x') + "\n");
            ASSERT_TRUE(f.resize(c.size));
        }
        const QDateTime written = QFileInfo(file).lastModified();
        const LocalSettings read = LocalSettings::load();
        EXPECT_EQ(read.edition, c.read ? Edition::Harwick : Edition::Standard);
        EXPECT_EQ(read.vendorSite, c.read ? "https://shop.example" : "");
        EXPECT_EQ(read.tooLarge.isEmpty(), c.read);
        qf::rt::MessageScript messages;
        qf::test::afterStart([] {
            GOSHELL->showNormal();
            GOSHELL->FILEEXIT();
        });
        EXPECT_EQ(APP::START(), 0);
        int told = 0;
        for (const qf::rt::ShownMessage& m : messages.shown())
            if (m.text.contains("quillfern.ini")) {
                ++told;
                EXPECT_TRUE(m.text.contains(
                    QString("it holds more than %1 bytes").arg(LocalSettings::kLargest)))
                    << m.text.toStdString();
            }
        EXPECT_EQ(told, c.read ? 0 : 1);
        EXPECT_EQ(QFileInfo(file).size() > c.size, c.read);  // the window's entry added
        if (!c.read) {
            EXPECT_EQ(QFileInfo(file).lastModified(), written);
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.read(head.size()), head);
        }
    }
    QFile::remove(path("quillfern.ini"));
}

// Threads of the toolkit's own, as a desktop's accessibility bridge starts
// for D-Bus and the window system's event reader: one that cannot start
// would be waited for for ever, so each is waited for 5 s here. They run
// until the start has returned. True when all ran.
class ToolkitThreads {
public:
    explicit ToolkitThreads(int count) : count_(count) {}
    bool start() {
        for (int i = 0; i < count_; ++i) {
            threads_.emplace_back(QThread::create([this] {
                running_.release();
                end_.acquire();
            }));
            threads_.back()->start();
        }
        return running_.tryAcquire(count_, 5000);
    }
    ~ToolkitThreads() {
        end_.release(int(threads_.size()));
        for (const auto& thread : threads_) thread->wait();
    }

private:
    int count_;
    QSemaphore running_, end_;
    std::vector<std::unique_ptr<QThread>> threads_;
};

// The share of the pixels of `image` that have the colour `colour`.
static double shareOf(const QImage& image, const QColor& colour) {
    qint64 same = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) same += image.pixelColor(x, y) == colour;
    return image.isNull() ? 0 : double(same) / (qint64(image.width()) * image.height());
}

// A start where the user may start fewer threads than the painting wants, or
// none at all: the shell shows and the start returns when it ends; the first
// dialog paints, and a large picture is still scaled smoothly, both of which
// Qt shares out among the painting threads where there are any. Threads the
// toolkit starts once the start has begun (on a desktop, the accessibility
// bridge's, as the shell is shown) still start: the painting leaves them
// room, or where that room is all there is, takes what is left once the
// shell is shown. Where the toolkit takes the last room, the window's thread
// paints on its own. Each in a process of its own, whose painting threads
// the start is the first to start.
TEST_F(Start, UnderAThreadLimitShowsTheShell) {
    if (::geteuid() != 0) GTEST_SKIP() << "a limit a process may not pass needs root to set up";
    enum class Toolkit { None, AsShown, OnceShown };
    const struct {
        const char* name;
        int more;         // threads the user may start beyond those running
        Toolkit toolkit;  // when threads of the toolkit's start
        int toolkitThreads;
        int painting;  // the painting threads; 0: the pool as Qt made it
    } rows[] = {
        {"room for no thread", 0, Toolkit::None, 0, 0},
        {"room for one thread", 1, Toolkit::None, 0, 1},
        {"room for one thread, the toolkit's started as the shell is shown", 1, Toolkit::AsShown, 1,
         0},
        {"room for two threads, the toolkit's two started as the shell is shown", 2,
         Toolkit::AsShown, 2, 0},
        {"room for three threads, the toolkit's started once the shell is shown", 3,
         Toolkit::OnceShown, 1, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        if (!qf::test::rowRunsHere(r.name, true)) continue;
        // A painting that waits for ever ends the row.
        ::alarm(20);
        // As Qt makes the pool on a machine of eight cores: more threads
        // than the limit leaves room for, on a machine of any number.
        QThreadPool::globalInstance()->setMaxThreadCount(8);
        ASSERT_TRUE(qf::test::limitThreads(r.more));
        ToolkitThreads toolkit(r.toolkitThreads);
        bool toolkitRan = false;
        // The shell shown, before the start's wait.
        struct ShowWatch : QObject {
            std::function<void()> shown;
            bool eventFilter(QObject* o, QEvent* e) override {
                if (e->type() == QEvent::Show && o == GOSHELL.data() && shown) {
                    shown();
                    shown = nullptr;
                }
                return false;
            }
        } watch;
        if (r.toolkit == Toolkit::AsShown) watch.shown = [&] { toolkitRan = toolkit.start(); };
        qApp->installEventFilter(&watch);
        bool shown = false;
        QImage dialog;
        QColor ground;
        qf::test::afterStart([&] {
            shown = GOSHELL && GOSHELL->isVisible();
            if (r.toolkit == Toolkit::OnceShown) toolkitRan = toolkit.start();
            if (!GOSHELL) return;
            // The first dialog, drawn as the screen shows it.
            qf::test::onNextModal([&](QWidget* box) {
                dialog = box->grab().toImage();
                ground = box->palette().color(box->backgroundRole());
                box->close();
            });
            GOSHELL->HELPABOUTDIALOG();
            GOSHELL->FILEEXIT();
        });
        EXPECT_EQ(APP::START(), 0);
        qApp->removeEventFilter(&watch);
        EXPECT_TRUE(shown);
        EXPECT_EQ(toolkitRan, r.toolkit != Toolkit::None);
        // Most of the box is its ground; the rest its logo and texts.
        EXPECT_GT(dialog.height(), 96);
        EXPECT_GT(shareOf(dialog, ground), 0.5);
        QImage picture(2000, 2000, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const QImage scaled =
            picture.scaled(1000, 1000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_EQ(scaled.pixel(500, 500), QColor(Qt::red).rgb());
        ::alarm(0);
        if (r.painting == 0) continue;
        EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), r.painting);
    }
}

// An X server of the test's own (Xvfb), on a display no other uses. The
// server picks a free display itself and names it once it takes
// connections; it never resets as its last client leaves, which would drop
// a client still connecting (the program starting while the test looks at
// the screen).
class XDisplay {
public:
    XDisplay() {
        if (!QFile::exists(QStringLiteral("/usr/bin/Xvfb"))) return;
        server_.setStandardErrorFile(QProcess::nullDevice());
        server_.start(QStringLiteral("/usr/bin/Xvfb"),
                      {"-displayfd", "1", "-noreset", "-ac", "-nolisten", "tcp", "-screen", "0",
                       "1024x768x24"});
        const QDeadlineTimer deadline(10000);
        QByteArray said;
        while (server_.state() != QProcess::NotRunning && !said.contains('\n') &&
               !deadline.hasExpired()) {
            server_.waitForReadyRead(100);
            said += server_.readAllStandardOutput();
        }
        bool number = false;
        const int n = said.trimmed().toInt(&number);
        if (said.contains('\n') && number) name_ = QStringLiteral(":%1").arg(n);
    }
    ~XDisplay() {
        server_.terminate();
        if (!server_.waitForFinished(5000)) server_.kill();
        server_.waitForFinished(5000);
    }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // ":n"; empty where no X server could start.
    QString name() const { return name_; }
    // Asks the window titled `title` to close, as a window manager does for
    // its close button; false where none is on the screen.
    bool close(const QString& title) const {
        xcb_connection_t* c = xcb_connect(name_.toLocal8Bit().constData(), nullptr);
        bool asked = false;
        if (!xcb_connection_has_error(c)) {
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            const auto atom = [c](const char* name) {
                xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
                    c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
                const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
                std::free(reply);
                return a;
            };
            const xcb_atom_t protocols = atom("WM_PROTOCOLS"), closing = atom("WM_DELETE_WINDOW");
            xcb_query_tree_reply_t* tree =
                xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
            const xcb_window_t* windows = tree ? xcb_query_tree_children(tree) : nullptr;
            for (int i = 0; tree && i < xcb_query_tree_children_length(tree); ++i) {
                xcb_get_property_reply_t* name = xcb_get_property_reply(
                    c,
                    xcb_get_property(c, 0, windows[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 256),
                    nullptr);
                const bool it =
                    name && QByteArray(static_cast<const char*>(xcb_get_property_value(name)),
                                       xcb_get_property_value_length(name)) == title.toUtf8();
                std::free(name);
                // As a window manager, only a window on the screen: an
                // unmapped one may not be told yet.
                xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                    c, xcb_get_window_attributes(c, windows[i]), nullptr);
                const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
                std::free(attributes);
                if (!it || !shown) continue;
                xcb_client_message_event_t message{};
                message.response_type = XCB_CLIENT_MESSAGE;
                message.format = 32;
                message.window = windows[i];
                message.type = protocols;
                message.data.data32[0] = closing;
                message.data.data32[1] = XCB_CURRENT_TIME;
                xcb_send_event(c, 0, windows[i], XCB_EVENT_MASK_NO_EVENT,
                               reinterpret_cast<const char*>(&message));
                asked = true;
            }
            std::free(tree);
            // A round trip: the server has carried out the sends before it
            // sees the connection close, which could otherwise drop them.
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        }
        xcb_disconnect(c);
        return asked;
    }

    // Whether a window titled `title`, or a title that begins with it, is on
    // the display.
    bool showsWindow(const QString& title) const {
        QProcess tree;
        tree.start(QStringLiteral("xwininfo"), {"-root", "-tree", "-display", name_});
        if (!tree.waitForFinished(10000)) {
            tree.kill();
            tree.waitForFinished();
            return false;
        }
        return QString::fromLocal8Bit(tree.readAllStandardOutput())
            .contains(QLatin1Char('"') + title);
    }

private:
    QProcess server_;
    QString name_;
};

// The program started on an X display by a user who may start `processes`
// processes or threads in all (ulimit -u), the program's own first thread
// among them: a user of its own, without any right beyond a user's. Where
// the window system's event reader cannot start, the program says why, on
// its error output and in a box of its own on the display, and ends once
// the clerk closes the box; where only the toolkit's other threads cannot
// (the session bus's, which the desktop's accessibility bridge starts with
// the first window), the shell shows. Either within 20 s, where a thread
// that was never made would have been waited for for ever.
TEST_F(Start, UnderAProcessLimitOnAnXDisplayShowsTheShellOrSaysWhyItEnds) {
    if (::geteuid() != 0) GTEST_SKIP() << "a user of its own needs root to set up";
    const XDisplay display;
    if (display.name().isEmpty()) GTEST_SKIP() << "no X server (Xvfb) can start here";
    const QString why =
        "Quillfern cannot start: this user may not start the processes its window needs (the "
        "limit of processes per user, ulimit -u, is too low). Raise the limit and start "
        "Quillfern again.";
    const struct {
        const char* name;
        int processes;
        bool shown;  // the shell; else the box saying why
    } rows[] = {
        {"no thread beside the first", 1, false},
        {"one thread beside the first: the event reader's", 2, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QTemporaryDir start;
        ASSERT_TRUE(start.isValid());
        // The user's start folder.
        ASSERT_EQ(::chmod(QFile::encodeName(start.path()).constData(), 0777), 0);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display.name());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("HOME", start.path());
        env.remove("XDG_RUNTIME_DIR");
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(start.path());
        const int processes = r.processes;
        program.setChildProcessModifier([processes] {
            const uid_t user = 2000000000 + uid_t(::getpid());
            const rlimit limit{rlim_t(processes), rlim_t(processes)};
            if (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 ||
                ::setresuid(user, user, user) != 0 || ::setrlimit(RLIMIT_NPROC, &limit) != 0)
                ::_exit(125);
        });
        program.start(QStringLiteral(QF_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();
        QDeadlineTimer alarm(20000);
        bool shown = false, box = false;
        while (!alarm.hasExpired() && program.state() == QProcess::Running && !shown && !box) {
            program.waitForFinished(200);
            shown = display.showsWindow(QStringLiteral("Quillfern - "));
            // The shell's window bears that title a moment as it opens.
            box = !r.shown && display.showsWindow(QStringLiteral("Quillfern\""));
        }
        EXPECT_EQ(shown, r.shown);
        EXPECT_EQ(box, !r.shown);
        // The box waits for the clerk, and ends the program once closed.
        const bool waited = box && program.state() == QProcess::Running;
        if (box) {
            alarm.setRemainingTime(20000);
            bool asked = false;
            while (!alarm.hasExpired() && !(asked = display.close(QStringLiteral("Quillfern"))))
                QThread::msleep(100);
            EXPECT_TRUE(asked);
            while (!alarm.hasExpired() && program.state() == QProcess::Running)
                program.waitForFinished(200);
        }
        const bool ended = program.state() == QProcess::NotRunning;
        if (!ended) {
            program.kill();
            program.waitForFinished(5000);
        }
        const QString said = QString::fromLocal8Bit(program.readAllStandardError());
        if (r.shown) continue;
        EXPECT_TRUE(waited) << said.toStdString();
        EXPECT_TRUE(ended) << "neither a window nor an end within 20 s";
        EXPECT_EQ(program.exitCode(), 1);
        EXPECT_TRUE(said.contains(why)) << said.toStdString();
    }
}
