#include "editor/editorwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QMdiArea>
#include <QMimeData>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextEdit>
#include <QUrl>

#include "common/netpath.h"
#include "controls/canvascoords.h"
#include "controls/editorprompts.h"
#include "data/shownrecord.h"
#include "data/tables.h"
#include "dialogs/designdialogs.h"
#include "editor/designloader.h"
#include "editor/editorlaunch.h"
#include "editor/layoutrecord.h"
#include "editor/objectkind.h"
#include "editor/productextension.h"
#include "editor/productprofile.h"
#include "runtime/gui/dispatch.h"
#include "runtime/gui/messagebox.h"
#include "runtime/gui/weblink.h"
#include "runtime/richtext/richedit.h"
#include "runtime/table/tablereplace.h"
#include "shell/recentdesigns.h"
#include "shell/shelltoolbar.h"
#include "shell/standardshellmenu.h"
#include "shell/standardshellwindow.h"

namespace qf {

namespace {

// Tool-bar items the modes switch (ids of the shell's tool bar).
const QList<int> kTextItems = {SelectFontItem, LeftItem,   CenterItem,    RightItem, JustifyItem,
                               BoldItem,       ItalicItem, UnderlineItem, ColorItem};

// The canvas's scroll bars with their thumb drawn darker than the groove.
// The style's own thumb is nearly white beside the white canvas, and on a
// tall page it is the larger part of the bar, so the groove left beside it
// reads as the thumb and the bar seems to run backwards.
class CanvasScrollStyle : public QProxyStyle {
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar || bar->minimum == bar->maximum) return;
        const QRect thumb = subControlRect(control, option, SC_ScrollBarSlider, widget);
        if (thumb.width() < 3 || thumb.height() < 3) return;
        const bool held =
            (option->state & State_Sunken) && (option->activeSubControls & SC_ScrollBarSlider);
        painter->save();
        painter->setPen(option->palette.color(QPalette::Dark));
        painter->setBrush(option->palette.color(held ? QPalette::Dark : QPalette::Mid));
        painter->drawRect(thumb.adjusted(0, 0, -1, -1));
        painter->restore();
    }
};

QStringList localFiles(const QMimeData* data) {
    QStringList files;
    if (!data) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files.append(url.toLocalFile());
    return files;
}

}  // namespace

// ---------------------------------------------------------------------------

EditorCanvas::EditorCanvas(EditorWindow* editor) : QWidget(nullptr), editor_(editor) {
    setObjectName(QStringLiteral("EditorCanvas"));
    setAcceptDrops(true);
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

QPoint EditorCanvas::toCanvas(const QPoint& widgetPoint) const {
    return widgetToCanvas(QRect(widgetPoint, QSize(1, 1)), height()).topLeft();
}

QPoint EditorCanvas::toWidget(const QPoint& canvasPoint) const {
    return canvasToWidget(QRect(canvasPoint, QSize(1, 1)), height()).topLeft();
}

void EditorCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    editor_->EXPOSE(painter);
}

CanvasMouse EditorCanvas::eventOf(CanvasMouse::Kind kind, const QMouseEvent* e) const {
    return {kind, toCanvas(e->position().toPoint()), int(e->button()), int(e->buttons()),
            int(e->modifiers())};
}

void EditorCanvas::mousePressEvent(QMouseEvent* e) {
    route(eventOf(CanvasMouse::Press, e));
}

void EditorCanvas::mouseMoveEvent(QMouseEvent* e) {
    route(eventOf(e->buttons() != Qt::NoButton ? CanvasMouse::Drag : CanvasMouse::Move, e));
}

void EditorCanvas::mouseReleaseEvent(QMouseEvent* e) {
    route(eventOf(CanvasMouse::Release, e));
}

void EditorCanvas::route(const CanvasMouse& m) {
    ProductExtension* x = editor_->EXTENSION();
    if (claimed_ && (m.kind == CanvasMouse::Drag || m.kind == CanvasMouse::Release)) {
        if (x) x->mouse(MousePhase::Claimed, m);
        if (m.kind == CanvasMouse::Release) {
            claimed_ = false;
            editor_->NRECTNUM = 0;
        }
        return;
    }
    if (m.kind == CanvasMouse::Press) claimed_ = false;
    if (x && x->mouse(MousePhase::Before, m)) return;
    switch (m.kind) {
        case CanvasMouse::Press:
            editor_->MOUSEBUTTONDOWN(m.point, m.button, m.modifiers);
            break;
        case CanvasMouse::Drag:
            editor_->MOUSEDRAG(m.point, m.buttons, m.modifiers);
            break;
        case CanvasMouse::Move:
            editor_->MOUSEMOVE(m.point, m.buttons, m.modifiers);
            break;
        case CanvasMouse::Release:
            editor_->MOUSEBUTTONUP(m.point, m.button, m.modifiers);
            break;
    }
    x = editor_->EXTENSION();
    const bool claims = x && x->mouse(MousePhase::After, m);
    if (m.kind == CanvasMouse::Press && claims && editor_->NRECTNUM == 0) claimed_ = true;
}

void EditorCanvas::menuKey(int modifiers) {
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    QPoint at = toCanvas(rect().center());
    if (rect().contains(pointer))
        at = toCanvas(pointer);
    else if (editor_->ORECT)
        at = editor_->ORECT->rect.center();
    for (const auto kind : {CanvasMouse::Press, CanvasMouse::Release})
        route({kind, at, int(Qt::RightButton),
               kind == CanvasMouse::Press ? int(Qt::RightButton) : 0, modifiers, true});
}

void EditorCanvas::dragEnterEvent(QDragEnterEvent* e) {
    dragMoveEvent(e);
}

void EditorCanvas::dragMoveEvent(QDragMoveEvent* e) {
    const QStringList files = localFiles(e->mimeData());
    if (!files.isEmpty() && editor_->DRAGOVER(toCanvas(e->position().toPoint()), files))
        e->acceptProposedAction();
    else
        e->ignore();
}

void EditorCanvas::dropEvent(QDropEvent* e) {
    const QStringList files = localFiles(e->mimeData());
    if (files.isEmpty()) return;
    editor_->DROP(toCanvas(e->position().toPoint()), files);
    e->acceptProposedAction();
}

// ---------------------------------------------------------------------------

EditorWindow::EditorWindow(const ProductProfile& profile, const QString& startKey,
                           shell::STANDARDSHELLWINDOW* shell, QWidget* parent)
    : QMdiSubWindow(parent), profile_(profile), startKey_(startKey), shell_(shell) {
    setObjectName(profile.editorClass);
    setWindowTitle(profile.initialCaption);
    setAttribute(Qt::WA_DeleteOnClose);
    shownDesign_ = std::make_unique<data::ShownRecord>(
        QStringList{QStringLiteral("FOID"), QStringLiteral("LODE")});
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("CanvasScroll"));
    scroll_->setWidgetResizable(false);
    auto* barStyle = new CanvasScrollStyle;
    barStyle->setParent(scroll_);
    scroll_->verticalScrollBar()->setStyle(barStyle);
    scroll_->horizontalScrollBar()->setStyle(barStyle);
    canvas_ = new EditorCanvas(this);
    scroll_->setWidget(canvas_);
    setWidget(scroll_);
    extension_ = profile.makeExtension(this);
    connect(this, &QMdiSubWindow::windowStateChanged, this,
            [this](Qt::WindowStates was, Qt::WindowStates now) {
                if (!(now & Qt::WindowActive) || (was & Qt::WindowActive)) return;
                if (isVisible()) {
                    activated();
                    return;
                }
                // Not shown yet, its chooser up: the shell's area activates
                // it all the same when the program is switched back to. It
                // hands the activation back, so that it takes nothing of the
                // shell (the tool bar) and the area activates it once it is
                // shown, as any window opened.
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        if (!isVisible() && mdiArea() && mdiArea()->activeSubWindow() == this)
                            mdiArea()->setActiveSubWindow(nullptr);
                    },
                    Qt::QueuedConnection);
            });
    focusWatch_ =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            const auto controlOf = [this](QWidget* w) -> QWidget* {
                while (w && w->parentWidget() != canvas_) w = w->parentWidget();
                return w;
            };
            if (QWidget* lost = controlOf(old)) EDITFOCUSCHANGE(lost, false);
            if (QWidget* gained = controlOf(now)) EDITFOCUSCHANGE(gained, true);
        });
    // The product's own tool-bar items go when another window becomes the
    // active one, unless that window answers them too.
    if (shell_ && !profile.toolItems.isEmpty())
        toolWatch_ = connect(shell_->CANVASAREA(), &QMdiArea::subWindowActivated, this,
                             [this](QMdiSubWindow* now) {
                                 if (!now || now == this) return;
                                 const auto* other = qobject_cast<EditorWindow*>(now);
                                 QList<int> off;
                                 for (int id : profile_.toolItems)
                                     if (!other || !other->PROFILE().toolItems.contains(id))
                                         off << id;
                                 setToolItems({}, off);
                             });
    // No maximise box. Set only inside the shell's area: a window of its own
    // must keep the flags Qt gives it.
    if (shell_)
        shell_->CANVASAREA()->addSubWindow(
            this, Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                      Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    hide();
}

EditorWindow::~EditorWindow() {
    // The controls die with the QWidget below this class, and the focus they
    // lose must not reach a window that is no editor any more.
    disconnect(focusWatch_);
    disconnect(toolWatch_);
    // A window deleted without closing (the shell's close-all) still leaves
    // the child list and releases its lock.
    if (!destroyed_) DESTROY();
}

const ObjectKinds& EditorWindow::KINDS() const {
    return ObjectKinds::standard();
}

void EditorWindow::setCanvasSize(const QSize& size) {
    NENDX = size.width();
    NTOPY = size.height();
    canvas_->setFixedSize(size);
}

// ---------------------------------------------------------------------------
// Opening

QString EditorWindow::tablesFolder() const {
    return OLSV ? tablesFolderPath(OLSV->CDBFPATH) : QString();
}

bool EditorWindow::tableInUse() {
    data::LAYOUTS& table = *OLSV;
    if (table.isOpen() && table.holdsItsFiles() &&
        rt::tablereplace::openRefusal(table.path()).isEmpty())
        return true;
    if (table.isOpen())
        relock_ = !table.eof() && table.isLocked(table.recNo());
    else if (table.wasLetGo())
        relock_ = table.lockedWhenLetGo();
    const QString file = table.path();  // the folder the design came from
    if (file.isEmpty())
        OLSV = std::make_unique<data::LAYOUTS>(true, false);
    else
        table.open(file, {true, false});
    OLSV->setLetsGo(true);
    if (!OLSV->isOpen()) return false;
    const bool wasShown = shownDesign_->any();
    if (shownDesign_->findIn(*OLSV)) {
        if (relock_) OLSV->rlock();
    } else if (wasShown) {
        shownDesign_->clear();
        shownGone_ = true;
    }
    relock_ = false;
    return true;
}

void EditorWindow::takeShownDesign() {
    if (OLSV) shownDesign_->take(*OLSV);
    shownGone_ = false;
}

quint32 EditorWindow::shownDesignRecord() const {
    return shownDesign_->recNo();
}

bool EditorWindow::shownDesignAsRead() {
    using Now = data::ShownRecord::Now;
    const QString name = shownDesign_->key().value(1).toString().trimmed();
    const Now now = shownDesign_->now(*OLSV);
    if (now == Now::AsShown) return true;
    if (now == Now::Changed)
        shownDesign_->take(*OLSV);
    else
        shownDesign_->clear();
    tellDesignNotSaved(name, now == Now::Gone);
    return false;
}

bool EditorWindow::shownDesignChanged() {
    using Now = data::ShownRecord::Now;
    if (!OLSV || !OLSV->isOpen() || !shownDesign_->any() ||
        shownDesign_->now(*OLSV) != Now::Changed)
        return false;
    shownDesign_->take(*OLSV);
    tellDesignNotSaved(shownDesign_->key().value(1).toString().trimmed(), false);
    return true;
}

void EditorWindow::tellDesignNotSaved(const QString& name, bool gone) {
    rt::showMessage(
        this, QStringLiteral("Design not saved"),
        QStringLiteral("The design \"%1\" was %2 at another workstation after it was opened "
                       "here: nothing was saved.\nYour design is still on screen: Save %3.")
            .arg(name, gone ? QStringLiteral("renamed or deleted") : QStringLiteral("changed"),
                 gone ? QStringLiteral("adds it as a new design")
                      : QStringLiteral("writes it over the other change")),
        rt::MessageButtons::Ok, rt::MessageIcon::Stop);
}

bool EditorWindow::POSTINIT() {
    OLSV = std::make_unique<data::LAYOUTS>(true, false);
    OLSV->setLetsGo(true);  // kept between uses: a put-right of its folder must not wait on it
    showNetPathWarning(OLSV->folderWarning());
    if (!OLSV->isOpen() && !OLSV->guarded()) {
        // The window reads and writes its layouts and the formats: where
        // several of their files refuse this user, one box names them all.
        data::FORMATS formats;
        if (!checkStepRights(
                {{QStringLiteral("The layouts table"), OLSV->path(), data::StepTable::Write},
                 {QStringLiteral("The formats table"), formats.path(), data::StepTable::Write}})) {
            CFORMAT.clear();
            ended_ = true;
            close();
            return false;
        }
    }
    if (!checkTable(QStringLiteral("The layouts table"), *OLSV)) {
        // Without its layouts an editor shows no design truly and saves none
        // safely: it does not open, nor does its chooser. The box above said
        // why and what frees it.
        CFORMAT.clear();
        ended_ = true;
        close();
        return false;
    }
    ALAYOUT.clearAll();
    APRINTS = FormatArray();
    CFORMAT.clear();
    if (!startKey_.left(4).trimmed().isEmpty()) CFORMAT = profile_.formatOfStartKey(startKey_);
    setWindowTitle(profile_.titlePrefix);

    NKEY = startKey_.size() >= 5 ? startKey_.mid(4, 1).toInt() : -1;
    if (NKEY == 0) {
        CLAYOUT.clear();
    } else if (NKEY >= 1 && NKEY <= 5 && NKEY <= shell::GALAST5.size()) {
        const shell::RecentDesign& entry = shell::GALAST5[NKEY - 1];
        CLAYOUT = entry.name.trimmed();
        CFORMAT = entry.formatCode.trimmed();
        // The list is as old as its last rebuild: another workstation may
        // have renamed or deleted the design since. Its name on an empty
        // design would invite saving nothing over it.
        if (!LayoutRecord::locate(*OLSV, CFORMAT, CLAYOUT)) {
            tellDesignGone(this, CLAYOUT);
            if (shell_) shell_->forgetRecentDesign(NKEY);
            CFORMAT.clear();
            ended_ = true;
            close();
            return false;
        }
    }

    if (!SELECTLAYOUT(true, NKEY > 0)) {
        CFORMAT.clear();
        ended_ = true;
        close();
        return false;
    }

    std::optional<QSize> size;
    {
        data::FORMATS formats;
        if (!checkTable(QStringLiteral("The formats table"), formats)) {
            CFORMAT.clear();
            ended_ = true;
            close();
            return false;
        }
        size = FormatArray::canvasSize(formats, CFORMAT);
    }
    if (!size) {
        // A design of a format that is no longer shipped cannot be laid out.
        rt::showMessage(this, QStringLiteral("Format not found."),
                        QStringLiteral("The stock format \"%1\" is not in the formats table.")
                            .arg(CFORMAT.trimmed()),
                        rt::MessageButtons::Ok, rt::MessageIcon::Stop);
        CFORMAT.clear();
        ended_ = true;
        close();
        return false;
    }
    setCanvasSize(*size);

    LEDLAY = false;
    OIMENU = std::make_unique<ContextMenu>(QStringLiteral("IMENU"), this);
    if (shell_) {
        if (profile_.menuItem && shell_->MENU()) shell_->MENU()->DISABLEITEM(profile_.menuItem);
        if (shell_->TOOLBAR()) shell_->TOOLBAR()->show();
    }
    const QString format = CFORMAT;
    LOADFORM();
    if (CFORMAT.isEmpty()) {
        // The design could not be read: nothing of it is shown, and nothing
        // may be saved over it from here. The loader said why. One found
        // gone brings the chooser back for another choice, as its Open
        // does; a recent design leaves the list.
        if (designGone_ && NKEY > 0 && shell_)
            shell_->forgetRecentDesign(NKEY);
        else if (designGone_)
            CFORMAT = format;
        ended_ = true;
        close();
        return false;
    }
    if (CLAYOUT.isEmpty()) {
        // A new design starts with the add menu open at the canvas's top left.
        CONTEXTMENU = profile_.canvasMenus.newDesign;
        showCanvasMenu(QPoint(10, canvas_->height() - 1));
    }
    if (profile_.lastLayoutGlobal) *profile_.lastLayoutGlobal = CLAYOUT;
    if (profile_.lastFormatGlobal) *profile_.lastFormatGlobal = CFORMAT;
    return true;
}

bool EditorWindow::SELECTLAYOUT(bool noLoad, bool skip) {
    if (skip) return true;
    DLGSELECTLAYOUT dialog(this, CFORMAT, profile_.chooserTitle, CFORMAT.left(3),
                           profile_.lastLayoutGlobal ? *profile_.lastLayoutGlobal : QString());
    dialog.SHOW();
    if (dialog.LRNMDEL && shell_) {
        shell_->GETLAST5();
        // The rebuilt tool bar is hidden and knows no mode: the window the
        // clerk works in takes it back.
        shell_->reactivate();
    }
    if (dialog.RESULT != 1) return false;
    CFORMAT = dialog.FID.trimmed();
    CLAYOUT = dialog.LDE.trimmed();
    if (!noLoad) LOADFORM();
    return true;
}

void EditorWindow::LOADFORM() {
    // The canvas keeps the format's size; the product may design in its
    // lower part only.
    const QSize size = canvas_->size();
    setCanvasSize(size);
    if (extension_) NTOPY = qBound(1, extension_->designHeight(size, CFORMAT), size.height());
    show();
    // The window shows the whole canvas when the shell has room for it, and
    // scrolls otherwise; it stands in the middle of the shell.
    const QSize frame = this->size() - scroll_->maximumViewportSize();
    const QSize whole = size + frame;
    bool across = false, down = false;
    QSize want = whole;
    if (QMdiArea* area = mdiArea()) {
        // A bar takes its width from the other direction: a window as tall
        // as the shell grows by the vertical bar, so that no column of the
        // canvas hides under it, and scrolls across as well when the shell
        // has no room for that.
        const QSize room = area->viewport()->size();
        const int bar = scroll_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
        for (int pass = 0; pass < 2; ++pass) {
            down = whole.height() + (across ? bar : 0) > room.height();
            across = whole.width() + (down ? bar : 0) > room.width();
        }
        want = QSize(whole.width() + (down ? bar : 0), whole.height() + (across ? bar : 0))
                   .boundedTo(room);
        move(qMax(0, (room.width() - want.width()) / 2),
             qMax(0, (room.height() - want.height()) / 2));
    }
    // A bar only where the canvas does not fit; a canvas that just fits would
    // otherwise keep both bars.
    scroll_->setHorizontalScrollBarPolicy(across ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(down ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    resize(want);
    CFORMAT = _LOADFORM(*this, CFORMAT, CLAYOUT, &designGone_);
    if (!CFORMAT.isEmpty()) setCaption(CaptionMoment::Load);
}

// ---------------------------------------------------------------------------
// Activation and closing

void EditorWindow::setCaption(CaptionMoment moment) {
    if (const std::optional<QString> caption =
            profile_.captionFor(moment, CFORMAT, APRINTS.FODE(), CLAYOUT))
        setWindowTitle(*caption);
}

void EditorWindow::activated() {
    ACTIVATE();
}

void EditorWindow::ACTIVATE() {
    if (isVisible()) {
        switch (NMODE) {
            case SelectMode:
                EDITLAYOUT();
                break;
            case TextMode:
                EDITFORM();
                break;
            case BackgroundMode:
                EDITBACK();
                break;
            default:
                FORMVIEW();
                break;
        }
    }
    if (!shell_) return;
    // Print answers in every mode; a window that has no print greys it.
    setToolItems(QList<int>{PrintItem} + profile_.toolItems, {});
    shell_->OACTIVE = this;
    shell_->statusBar()->showMessage(WINSTATUS(shell_->TOOLBAR()));
    // The tool bar is up while an editor is open, also after a rebuild that
    // no save of this window showed again.
    if (QWidget* bar = shell_->TOOLBAR()) bar->show();
}

bool EditorWindow::QUERYCLOSE() {
    if (OPRNTR) {
        QApplication::beep();
        return false;
    }
    if (LCHANGE) {
        switch (SAVER(nullptr, profile_.closeCaption)) {
            case 1:
                // Without a save there is nothing to do but keep the window.
                if (!SAVE()) return false;
                break;
            case 2:
                break;
            default:
                return false;
        }
    }
    return true;
}

void EditorWindow::closeEvent(QCloseEvent* e) {
    if (!ended_ && !QUERYCLOSE()) {
        e->ignore();
        return;
    }
    CLOSE();
    QMdiSubWindow::closeEvent(e);
}

void EditorWindow::contextMenuEvent(QContextMenuEvent* e) {
    // The menu key opens what a right press would; a mouse's menu request on
    // the window's own frame keeps the window menu.
    if (e->reason() != QContextMenuEvent::Keyboard) {
        QMdiSubWindow::contextMenuEvent(e);
        return;
    }
    canvas_->menuKey(int(e->modifiers()));
    e->accept();
}

void EditorWindow::CLOSE() {
    if (shell_ && profile_.menuItem && shell_->MENU())
        shell_->MENU()->ENABLEITEM(profile_.menuItem);
    setToolItems({}, profile_.toolItems);
    // The status bar tells the state of the active window; an editor that
    // ended itself before it was shown leaves the other window's.
    if (shell_ && shell_->OACTIVE == this) {
        shell_->setPermanentText(QStringLiteral(" "));
        shell_->statusBar()->clearMessage();
    }
    const QPointer<shell::STANDARDSHELLWINDOW> shell = shell_;
    const bool reopen = !CFORMAT.isEmpty() && NKEY <= 0 && shell && !shell->LQUITING;
    DESTROY();
    if (reopen) {
        // The chooser comes back once this window has gone.
        const ProductProfile* profile = &profile_;
        const QString format =
            profile_.lastFormatGlobal ? profile_.lastFormatGlobal->trimmed() : CFORMAT.trimmed();
        QMetaObject::invokeMethod(
            shell.data(),
            [shell, profile, format] {
                if (shell && !shell->LQUITING) openProductEditor(*shell, *profile, format);
            },
            Qt::QueuedConnection);
    }
}

void EditorWindow::DESTROY() {
    if (destroyed_) return;
    destroyed_ = true;
    if (OLSV) {
        OLSV->close();
        OLSV.reset();
    }
    if (shell_) {
        shell_->REMOVECHILD(this);
        SETRECENT(*shell_);
        if (shell_->OACTIVE == this) shell_->OACTIVE = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Modes

void EditorWindow::setToolItems(const QList<int>& enable, const QList<int>& disable) {
    shell::MYTOOLBAR* bar = shell_ ? shell_->TOOLBAR() : nullptr;
    if (!bar) return;
    for (int id : enable) bar->ENABLEITEM(id);
    for (int id : disable) bar->DISABLEITEM(id);
}

void EditorWindow::setFontBoxes(bool enabled) {
    if (!shell_) return;
    if (shell_->O_FACECB) shell_->O_FACECB->setEnabled(enabled);
    if (shell_->O_SIZECB) shell_->O_SIZECB->setEnabled(enabled);
}

void EditorWindow::__COMPRESSLAYOUT() {
    ALAYOUT.compress();
}

void EditorWindow::__RELOAD() {
    EDITLAYOUT();
}

bool EditorWindow::SAVE() {
    return false;
}

QWidget* EditorWindow::ADDBACKGROUND() {
    return nullptr;
}

void EditorWindow::SETRECT(QWidget*) {}

void EditorWindow::MOUSEBUTTONDOWN(const QPoint&, int, int) {}

void EditorWindow::MOUSEBUTTONUP(const QPoint&, int, int) {}

void EditorWindow::MOUSEDRAG(const QPoint&, int, int) {}

void EditorWindow::MOUSEMOVE(const QPoint&, int, int) {}

bool EditorWindow::DRAGOVER(const QPoint&, const QStringList&) {
    return false;
}

void EditorWindow::DROP(const QPoint&, const QStringList&) {}

void EditorWindow::showCanvasMenu(const QPoint&) {}

void EditorWindow::setModeText() {
    if (!shell_) return;
    // The message line tells the mode too, so the two never disagree.
    const QString mode = WINSTATUS(shell_->TOOLBAR());
    shell_->setPermanentText(mode);
    shell_->statusBar()->showMessage(mode);
}

void EditorWindow::clearSelectionFrame() {
    ORECT.reset();
    NRECTNUM = 0;
    // The position and size of the selection go with it.
    if (shell_ && shell_->OACTIVE == this)
        shell_->statusBar()->showMessage(WINSTATUS(shell_->TOOLBAR()));
}

void EditorWindow::applyMode(int mode) {
    // A control that has the focus and is hidden or disabled hands it on
    // along the shell's focus chain, also into another editor, which would
    // then become the active window (likewise when the shell is activated
    // again after a dialog). The window keeps it instead.
    if (QWidget* focus = window()->focusWidget(); focus && canvas_->isAncestorOf(focus))
        scroll_->setFocus();
    for (int n = 1; n <= ObjectSlots::kCount; ++n) {
        const Slot& slot = ALAYOUT.at(n);
        if (!slot.control) continue;
        const ObjectKind* kind = KINDS().of(slot.descriptor);
        slot.control->setEnabled(kind && kind->enabledIn(mode, slot.descriptor));
        slot.control->setVisible(kind && kind->shownIn(mode, slot.descriptor));
    }
    clearSelectionFrame();
}

void EditorWindow::repaintCanvas() {
    if (isVisible())
        canvas_->update();
    else
        show();
}

void EditorWindow::EDITLAYOUT() {
    setToolItems({TextModeButton, PreviewModeButton, BackgroundModeButton, SaveItem},
                 QList<int>{SelectModeButton, NoModeItem, SelectPrayerItem} + kTextItems);
    setFontBoxes(false);
    LEDLAY = true;
    LTEDIT = false;
    NMODE = SelectMode;
    setModeText();
    CONTEXTMENU = profile_.canvasMenus.select;
    applyMode(SelectMode);
    repaintCanvas();
    if (extension_) extension_->enterMode(SelectMode);
}

void EditorWindow::EDITFORM() {
    // The prayer picker only where the product has it.
    const QList<int> prayer = {SelectPrayerItem};
    setToolItems(QList<int>{SelectModeButton, PreviewModeButton, BackgroundModeButton, SaveItem} +
                     kTextItems + (profile_.prayers ? prayer : QList<int>()),
                 QList<int>{TextModeButton} + (profile_.prayers ? QList<int>() : prayer));
    LEDLAY = false;
    LTEDIT = true;
    NMODE = TextMode;
    setModeText();
    CONTEXTMENU.clear();
    applyMode(TextMode);
    repaintCanvas();
    setFontBoxes(false);
    for (int n = 1; n <= ObjectSlots::kCount; ++n) {
        const Slot& slot = ALAYOUT.at(n);
        if (slot.descriptor.type() == ObjectDescriptor::kRichText && slot.control &&
            slot.control->isVisible()) {
            setFontBoxes(true);
            slot.control->setFocus();
            rt::invokeMethod(slot.control, "FORMATNOTIFY");
            break;
        }
    }
    if (extension_) extension_->enterMode(TextMode);
}

bool EditorWindow::EDITBACK() {
    const auto hasBackground = [this] {
        for (int n = 1; n <= ObjectSlots::kCount; ++n) {
            const ObjectDescriptor& d = ALAYOUT.at(n).descriptor;
            if (d.type() == ObjectDescriptor::kPicture && d.layer() == u'B') return true;
        }
        return false;
    };
    if (!hasBackground()) {
        if (OUTOFOBJECTS) {
            rt::showMessage(this, QStringLiteral("Background can not be selected."),
                            QStringLiteral("No image objects available."), rt::MessageButtons::Ok,
                            rt::MessageIcon::Warning);
            return false;
        }
        if (rt::showMessage(this, QStringLiteral("No background image currently selected."),
                            QStringLiteral("Add a background image?"), rt::MessageButtons::YesNo,
                            rt::MessageIcon::Question) != rt::MessageAnswer::Yes)
            return false;
        ADDBACKGROUND();
    }
    QWidget* background = nullptr;
    applyMode(BackgroundMode);
    for (int n = 1; n <= ObjectSlots::kCount; ++n) {
        const Slot& slot = ALAYOUT.at(n);
        if (slot.control && slot.descriptor.type() == ObjectDescriptor::kPicture &&
            slot.descriptor.layer() == u'B' && !slot.descriptor.isFramePicture())
            background = slot.control;  // the last one wins
    }
    setToolItems({SelectModeButton, TextModeButton, PreviewModeButton, SaveItem},
                 QList<int>{BackgroundModeButton, NoModeItem, SelectPrayerItem} + kTextItems);
    setFontBoxes(false);
    setModeText();
    CONTEXTMENU = profile_.canvasMenus.background;
    LEDLAY = true;
    LTEDIT = false;
    NMODE = BackgroundMode;
    if (background) SETRECT(background);
    repaintCanvas();
    if (extension_) extension_->enterMode(BackgroundMode);
    return true;
}

void EditorWindow::FORMVIEW() {
    if (LVIEWONLY)
        setToolItems({}, QList<int>{SelectModeButton, PreviewModeButton, TextModeButton,
                                    BackgroundModeButton, SaveItem, NoModeItem, SelectPrayerItem} +
                             kTextItems);
    else
        setToolItems({SelectModeButton, TextModeButton, BackgroundModeButton, SaveItem},
                     QList<int>{PreviewModeButton, NoModeItem, SelectPrayerItem} + kTextItems);
    setFontBoxes(false);
    setModeText();
    LEDLAY = false;
    LTEDIT = false;
    NMODE = PreviewMode;
    CONTEXTMENU.clear();
    applyMode(PreviewMode);
    repaintCanvas();
    if (extension_) extension_->enterMode(PreviewMode);
}

void EditorWindow::EDITFOCUSCHANGE(QWidget* control, bool gained) {
    if (!control) return;
    if (gained && control->isVisible() && !LEDLAY && LTEDIT) OSELEDIT = control;
    // A rich text without a colour of its own is opaque only while it has
    // the focus, so the design shows through it otherwise.
    if (auto* rich = qobject_cast<rt::RichEdit*>(control);
        rich && !rich->backgroundColor().isValid()) {
        QPalette p = rich->palette();
        p.setColor(QPalette::Base, gained ? QColor(Qt::white) : QColor(Qt::transparent));
        rich->setPalette(p);
        rich->viewport()->setAutoFillBackground(gained);
        rich->viewport()->update();
    }
}

void EditorWindow::EDITCHANGE() {
    LCHANGE = true;
}

void EditorWindow::ALLSELECT() {
    if (auto* edit = qobject_cast<QTextEdit*>(OSELEDIT.data())) edit->selectAll();
}

void EditorWindow::CLEAR() {
    if (auto* edit = qobject_cast<QTextEdit*>(OSELEDIT.data()))
        edit->textCursor().removeSelectedText();
}

void EditorWindow::QUICKHELP() {
    if (!shell_) return;
    static const char* const kTopics[] = {"Select Mode", "Text Mode", "Background Mode"};
    shell_->HELPDISPLAY().SHOW(NMODE >= 1 && NMODE <= 3 ? QString::fromLatin1(kTopics[NMODE - 1])
                                                        : QStringLiteral("Preview Mode"));
}

void EditorWindow::__ENABLEIMAGES() {
    for (int n = 1; n <= ObjectSlots::kCount; ++n) {
        const Slot& slot = ALAYOUT.at(n);
        if (slot.control && slot.descriptor.type() == ObjectDescriptor::kPicture)
            slot.control->setEnabled(true);
    }
}

void EditorWindow::__DISABLEIMAGES() {
    for (int n = 1; n <= ObjectSlots::kCount; ++n) {
        const Slot& slot = ALAYOUT.at(n);
        if (slot.control && slot.descriptor.type() == ObjectDescriptor::kPicture)
            slot.control->setEnabled(false);
    }
}

void EditorWindow::EXPOSE(QPainter& painter) {
    if (extension_) extension_->paintUnder(painter, canvas_->size(), NMODE, CFORMAT);
}

void EditorWindow::watchControl(QWidget* control) {
    if (auto* edit = qobject_cast<QTextEdit*>(control))
        connect(edit, &QTextEdit::textChanged, this, [this] { EDITCHANGE(); });
    if (auto* rich = qobject_cast<rt::RichEdit*>(control))
        connect(rich, &rt::RichEdit::linkClicked, this, [rich] { openLinkOf(*rich); });
}

void EditorWindow::openLinkOf(const rt::RichEdit& field) {
    // A press on link text opens the field's text (its first 119 characters).
    rt::openWebOrMailAddress(field.plainText().left(119));
}

void EditorWindow::destroyControls() {
    OSELEDIT = nullptr;
    OSELIMAGE = nullptr;
    clearSelectionFrame();
    for (QWidget* child : canvas_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    for (int n = 1; n <= ObjectSlots::kCount; ++n) ALAYOUT[n].control = nullptr;
}

}  // namespace qf
