#pragma once

#include <QMdiSubWindow>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "dialogs/contextmenus.h"
#include "editor/editormode.h"
#include "editor/formatarray.h"
#include "editor/objectslots.h"
#include "editor/productextension.h"
#include "editor/productprofile.h"
#include "editor/selectionframe.h"
#include "shell/standardshellwindow.h"

class QPainter;
class QScrollArea;

namespace qf::data {
class LAYOUTS;
class ShownRecord;
}  // namespace qf::data
namespace qf::rt {
class RichEdit;
}

namespace qf {

class EditorWindow;
class ObjectKinds;

// The editor's drawing surface, fixed at NENDX x NTOPY pixels inside the
// window's scroll area; the object controls are its children. It paints
// through EXPOSE and hands mouse and file-drag events to the editor's
// MOUSEBUTTONDOWN, MOUSEBUTTONUP, MOUSEDRAG (a button is held), MOUSEMOVE
// (no button is held), DRAGOVER and DROP in canvas points (origin bottom
// left, Y up); the product extension's mouse hook runs before and after
// each, and takes over the drags and release of a press it claimed.
class EditorCanvas : public QWidget {
    Q_OBJECT
public:
    explicit EditorCanvas(EditorWindow* editor);

    // The pixel under a widget point and back: canvas (x, y) is the pixel
    // row height() - 1 - y.
    QPoint toCanvas(const QPoint& widgetPoint) const;
    QPoint toWidget(const QPoint& canvasPoint) const;

    // The keyboard's menu key: a right press and release at the pointer when
    // it is over the canvas, else at the middle of the selection, else at the
    // middle of the canvas.
    void menuKey(int modifiers);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    CanvasMouse eventOf(CanvasMouse::Kind kind, const QMouseEvent* e) const;
    void route(const CanvasMouse& event);

    EditorWindow* editor_;
    bool claimed_ = false;  // the product holds the press until its release
};

// The first layer of the layout editor: the window, its instance values,
// opening (start key, chooser, canvas, loading), activation, closing and the
// four modes. Upper layers add interaction, content, commands and printing;
// this layer calls them by name only.
//
// Two-step creation: construct, then POSTINIT(), which runs the chooser and
// answers false when the editor ended itself (chooser cancelled, format
// unknown); the window is then closed and must not be shown or tracked.
class EditorWindow : public QMdiSubWindow {
    Q_OBJECT
public:
    EditorWindow(const ProductProfile& profile, const QString& startKey,
                 shell::STANDARDSHELLWINDOW* shell, QWidget* parent = nullptr);
    ~EditorWindow() override;

    // Instance values.
    std::unique_ptr<data::LAYOUTS> OLSV;  // holds the design's record lock
    bool LVIEWONLY = false;
    QString CFORMAT;
    QString CLAYOUT;
    QPointer<QWidget> OSELEDIT;
    QPointer<QWidget> OSELIMAGE;
    int NKEY = 0;  // start-key digit: -1 none, 0 chooser, 1..5 recent entry
    int NMODE = SelectMode;
    bool LEDLAY = false;             // select and background modes
    bool LTEDIT = false;             // text mode
    std::optional<QPoint> OADPOINT;  // none until the first press on the canvas
    // The selection frame with its handles, canvas pixels; none when
    // nothing is selected.
    std::optional<SelectionFrame> ORECT;
    bool LCHANGE = false;
    int NRECTNUM = 0;
    ObjectSlots ALAYOUT;
    FormatArray APRINTS;
    int NCARDS = 0;
    QPointer<QObject> OPRNTR;  // the printer while a job runs
    // The scroll area needs no allowance and stored coordinates no margin.
    static constexpr bool LBSBAR = false;
    static constexpr bool LRSBAR = false;
    static constexpr int NMARGIN = 0;
    int NTOPY = 0;
    int NENDX = 0;
    bool OUTOFOBJECTS = false;
    // The context-menu class the mode leaves on the canvas ("DMENU"), empty
    // when none.
    QString CONTEXTMENU;
    // The image menu made at set-up and kept, never attached or shown; not a
    // child, so it is never taken for the canvas menu.
    std::unique_ptr<ContextMenu> OIMENU;

    const ProductProfile& PROFILE() const { return profile_; }
    ProductExtension* EXTENSION() const { return extension_; }
    // The object kinds this editor builds; a product with kinds of its own
    // overrides this.
    virtual const ObjectKinds& KINDS() const;
    shell::STANDARDSHELLWINDOW* SHELL() const { return shell_; }
    EditorCanvas* CANVAS() const { return canvas_; }
    QScrollArea* SCROLLAREA() const { return scroll_; }
    // The chooser was cancelled or the format was unknown: the editor ended
    // itself during POSTINIT and must not be shown.
    bool ended() const { return ended_; }
    // Opened on an entry of the recent-designs list.
    bool fromRecent() const { return NKEY > 0; }
    // The folder of the layouts table that holds the design and its lock
    // until the window closes, whatever folder the preferences name
    // meanwhile: a save goes there. Empty before the table is opened.
    Q_INVOKABLE QString tablesFolder() const;
    // OLSV ready for a use. A table that could not be opened, that a
    // put-right let go of, whose files are no longer those its path names
    // (replaced under it), or whose folder the open policy refuses now (it
    // lets go first, so that the policy can put the folder right) is opened
    // again in the folder the design came from, standing on the very record
    // of the design shown (its number, format and name as shown), whose lock
    // it takes again where it held it; on none where that record holds
    // another design or none now. False when it cannot be opened: OLSV says
    // why (tableProblem), for the caller to tell.
    bool tableInUse();
    // OLSV's current record is the design shown from now on (the one
    // loaded or saved); none at its end.
    void takeShownDesign();
    // The record number of the design shown; 0 for none.
    quint32 shownDesignRecord() const;
    // The design shown was not found again as tableInUse opened OLSV again
    // (renamed or deleted at another workstation, or a restore put a set
    // without it in place), and no load or save has shown another since.
    bool shownDesignGone() const { return shownGone_; }
    void forgetGoneDesign() { shownGone_ = false; }
    // With OLSV on the record of the design shown, its lock held: whether
    // it holds what the window read. Where another workstation changed it,
    // says so; the window then stands on the design as stored and keeps the
    // clerk's on screen, for a save that writes over it knowingly.
    bool shownDesignAsRead();
    // Whether another workstation changed the design shown since it was
    // read, its name as shown: a look without its lock, before the clerk is
    // asked to overwrite it. Where it did, says so as shownDesignAsRead does
    // and stands on the design as stored.
    bool shownDesignChanged();
    // Tells that a save over the design `name` wrote nothing: another
    // workstation changed it, or it is `gone`.
    void tellDesignNotSaved(const QString& name, bool gone);

    // Opening and closing.
    Q_INVOKABLE bool POSTINIT();
    Q_INVOKABLE void ACTIVATE();
    Q_INVOKABLE bool QUERYCLOSE();
    Q_INVOKABLE void CLOSE();
    Q_INVOKABLE void DESTROY();
    // The chooser; `noLoad` leaves loading to the caller, `skip` answers
    // true at once (a recent design).
    Q_INVOKABLE bool SELECTLAYOUT(bool noLoad = false, bool skip = false);
    Q_INVOKABLE void LOADFORM();

    // Modes.
    Q_INVOKABLE void EDITLAYOUT();
    Q_INVOKABLE void EDITFORM();
    Q_INVOKABLE bool EDITBACK();
    Q_INVOKABLE void FORMVIEW();
    Q_INVOKABLE void EDITFOCUSCHANGE(QWidget* control, bool gained);
    Q_INVOKABLE void EDITCHANGE();
    Q_INVOKABLE void ALLSELECT();
    Q_INVOKABLE void CLEAR();
    Q_INVOKABLE void QUICKHELP();
    Q_INVOKABLE void __ENABLEIMAGES();
    Q_INVOKABLE void __DISABLEIMAGES();

    // What the upper layers add, called from here as ordinary calls; the
    // menus reach them by name only where a layer declares them invokable.
    // On this layer alone: compacting the slots compacts them, a reload
    // returns to select mode, and nothing is saved, added, selected or shown.
    virtual void __COMPRESSLAYOUT();
    virtual void __RELOAD();
    virtual bool SAVE();
    virtual QWidget* ADDBACKGROUND();
    virtual void SETRECT(QWidget* control);
    virtual void MOUSEBUTTONDOWN(const QPoint& point, int button, int modifiers);
    virtual void MOUSEBUTTONUP(const QPoint& point, int button, int modifiers);
    virtual void MOUSEDRAG(const QPoint& point, int buttons, int modifiers);
    virtual void MOUSEMOVE(const QPoint& point, int buttons, int modifiers);
    // Whether files dragged over the canvas would be taken there.
    virtual bool DRAGOVER(const QPoint& point, const QStringList& files);
    virtual void DROP(const QPoint& point, const QStringList& files);
    virtual void showCanvasMenu(const QPoint& point);

    // Paints the canvas; this layer draws nothing but the product's guides.
    virtual void EXPOSE(QPainter& painter);

    // Canvas size in pixels; the canvas widget takes exactly this size and
    // the design area (NENDX x NTOPY) is all of it until LOADFORM asks the
    // product for its design height.
    void setCanvasSize(const QSize& size);
    // The design area: what clamps, add positions and the design picture
    // keep to. Screen conversions use the canvas widget's height instead.
    QSize canvasSize() const { return {NENDX, NTOPY}; }
    // Connects a control's edit signals to EDITCHANGE; the loader does it for
    // every control it builds, the add commands for theirs.
    void watchControl(QWidget* control);
    // What a press on link text in a rich-text object opens.
    static void openLinkOf(const rt::RichEdit& field);
    // Destroys every control on the canvas and forgets the selection.
    void destroyControls();
    // Forgets the selection frame and handles.
    void clearSelectionFrame();
    // Sets the profile's caption for `moment`, unless it keeps the caption.
    void setCaption(CaptionMoment moment);

protected:
    void closeEvent(QCloseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void setToolItems(const QList<int>& enable, const QList<int>& disable);
    void setFontBoxes(bool enabled);
    void setModeText();
    void applyMode(int mode);
    void repaintCanvas();
    void activated();

    const ProductProfile& profile_;
    QString startKey_;
    QPointer<shell::STANDARDSHELLWINDOW> shell_;
    ProductExtension* extension_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    EditorCanvas* canvas_ = nullptr;
    bool ended_ = false;
    bool destroyed_ = false;
    bool designGone_ = false;  // the last load found its design renamed or deleted elsewhere
    std::unique_ptr<data::ShownRecord> shownDesign_;
    bool relock_ = false;                 // the design's lock was held when OLSV was let go
    bool shownGone_ = false;              // see shownDesignGone()
    QMetaObject::Connection focusWatch_;  // the application's focus changes
    QMetaObject::Connection toolWatch_;   // the shell's window activations
};

}  // namespace qf
