#pragma once

#include <QPoint>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <optional>

#include "dialogs/contextmenus.h"
#include "editor/editorwindow.h"
#include "editor/selectionframe.h"

namespace qf {

// The second layer of the layout editor: the searches over the object
// slots, the selection frame with its handles, moving and sizing with the
// mouse, the stacking order, deletion, picture files dropped on a picture
// and the right-click menus. The content layer's __RELOAD and
// __COMPRESSLAYOUT rebuild the controls after a reorder or delete.
class EditorInteraction : public EditorWindow {
    Q_OBJECT
public:
    EditorInteraction(const ProductProfile& profile, const QString& startKey,
                      shell::STANDARDSHELLWINDOW* shell, QWidget* parent = nullptr);
    ~EditorInteraction() override;

    // Slot searches, front (slot 1) to back; only visible controls count.
    Q_INVOKABLE QWidget* __GETFIRSTTEXTOBJECT() const;            // first rich text
    Q_INVOKABLE int __GETLAYOUTBYOBJECT(QWidget* control) const;  // 0 when none
    Q_INVOKABLE QWidget* __GETOBJECTBYPOINT(const QPoint& point) const;
    // The first free slot; 0 and OUTOFOBJECTS when all 42 are taken.
    Q_INVOKABLE int __GETOPENLAYOUTNO();
    // Whether a picture (not a frame picture) lies on the background layer.
    Q_INVOKABLE bool __ISBACKGROUND() const;
    // Whether the last press point lies on a picture, or on a text object.
    Q_INVOKABLE bool __POINTINIMAGE() const;
    Q_INVOKABLE bool __POINTINTEXT() const;

    // Repaints every control, pictures first.
    Q_INVOKABLE void __REDRAW();
    // Selects a visible control: frame and handles around its box.
    Q_INVOKABLE void SETRECT(QWidget* control) override;
    // Draws the frame again (one second after mouse work).
    Q_INVOKABLE void TIMER();
    // The selected picture goes over or under the background picture.
    Q_INVOKABLE void SETOVER();
    Q_INVOKABLE void SETUNDER();

    // The canvas mouse, in canvas points (see EditorCanvas).
    Q_INVOKABLE void MOUSEBUTTONDOWN(const QPoint& point, int button, int modifiers) override;
    Q_INVOKABLE void MOUSEDRAG(const QPoint& point, int buttons, int modifiers) override;
    Q_INVOKABLE void MOUSEBUTTONUP(const QPoint& point, int button, int modifiers) override;
    Q_INVOKABLE void MOUSEMOVE(const QPoint& point, int buttons, int modifiers) override;

    // Stacking order and deletion of the selected object; each rebuilds the
    // controls and leaves select mode with nothing selected.
    Q_INVOKABLE void MOVETOFRONT();
    Q_INVOKABLE void MOVETOBACK();
    Q_INVOKABLE void DELETEOBJECT();

    // Picture files dragged over and dropped on the canvas: only on a
    // visible picture, and only a file that loads as a picture (the first
    // of several). The canvas
    // takes the drop and finds the picture itself, so the picture controls
    // need not be enabled while files are dragged (no DRAGLEAVE).
    Q_INVOKABLE bool DRAGOVER(const QPoint& point, const QStringList& files) override;
    Q_INVOKABLE void DROP(const QPoint& point, const QStringList& files) override;

    // Shows the mode's canvas menu (CONTEXTMENU) at a canvas point, like the
    // empty-canvas menu: the menu a new design opens with, at the canvas's
    // top left.
    Q_INVOKABLE void showCanvasMenu(const QPoint& point) override;

    // The menu the last right press opened; null when none is up.
    ContextMenu* shownMenu() const { return menu_; }
    // The position text last written to the shell's status bar.
    QString positionStatus() const { return positionStatus_; }
    // The frame-redraw timer (one second, one shot), for its owner's tests.
    const QTimer& frameTimer() const { return frameTimer_; }

protected:
    // Shows the selection's position and size in the shell's status bar.
    void writePositionText();

private:
    bool isVisibleControl(const QWidget* control) const;
    void removeSelection();
    void armOnSelection(const QPoint& point);
    void updateFrameArea();
    QRegion frameRegion(const std::optional<SelectionFrame>& frame) const;
    void rebuildControls();
    void rightPress(const QPoint& point);
    ContextMenu* openMenu(const QString& menuClass);
    // A canvas menu: add items greyed while every slot is taken, then the
    // product's check marks.
    void showAddMenu(ContextMenu* menu, const QPoint& point);
    // Shows a menu at a canvas point; the menu of the object worked on gets
    // the product's check marks first.
    void showMenu(ContextMenu* menu, const QPoint& point);
    void popUp(ContextMenu* menu, const QPoint& point);
    void closeMenu();
    void setLayer(QChar layer);
    static bool loadsAsPicture(const QString& file);

    QPoint OMDPOINT;  // the last press on the canvas
    DragStart drag_;  // what that press armed on the selection
    QTimer frameTimer_;
    QPointer<QWidget> overlay_;
    std::optional<SelectionFrame> shownFrame_;  // where the overlay last drew the frame
    QPointer<ContextMenu> menu_;
    QString positionStatus_;
    QString draggedFile_;  // the file DRAGOVER last read, and whether it loaded
    bool draggedFileLoads_ = false;
};

}  // namespace qf
