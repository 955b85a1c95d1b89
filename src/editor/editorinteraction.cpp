/*
 * Turns mouse presses, drags, releases and dropped picture files on the canvas into changes to the
 * objects held in ALAYOUT. A press picks a control, puts the frame ORECT around it and arms drag_
 * and NRECTNUM; drag steps move the frame alone, and the release puts the control and its slot's
 * descriptor where the frame stands. Stacking and deletion change the slots first and then rebuild
 * every control, so a control pointer taken before such a call must be looked up again. Right
 * presses choose a context menu by mode and by what lies under the pointer.
 */
#include "editor/editorinteraction.h"

#include <QApplication>
#include <QPainter>
#include <QRegion>
#include <QStatusBar>

#include "controls/canvascontrol.h"
#include "controls/canvascoords.h"
#include "controls/picturecontrols.h"
#include "dialogs/contextmenus.h"
#include "editor/objectkind.h"
#include "editor/productextension.h"
#include "editor/productprofile.h"
#include "runtime/fs/paths.h"
#include "runtime/gui/busycursor.h"
#include "runtime/gui/dispatch.h"
#include "runtime/image/picturecache.h"

namespace qf {

namespace {

// The selection frame and its handles are drawn over the controls, which
// are child widgets of the canvas and would otherwise cover them. The
// overlay lets the mouse and drops through to what lies beneath.
class FrameOverlay : public QWidget {
public:
    // As a child of the canvas the overlay is deleted with it, and it shares the canvas's stacking
    // order with the object controls.
    explicit FrameOverlay(EditorInteraction* editor) : QWidget(editor->CANVAS()), editor_(editor) {
        setObjectName(QStringLiteral("SelectionFrame"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    // Nothing of the frame is stored here: each paint reads the editor's current ORECT, so a
    // change shows once the old and the new area are both updated.
    void paintEvent(QPaintEvent*) override {
        if (!editor_->LEDLAY || !editor_->ORECT) return;
        // The overlay covers the whole canvas, so its own height serves to turn canvas
        // coordinates, which count from the bottom left, into widget coordinates.
        const int canvasHeight = height();
        QPainter painter(this);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::black, 1, Qt::DashDotDotLine));
        // drawRect covers one pixel more than the rectangle on each axis.
        painter.drawRect(canvasToWidget(editor_->ORECT->rect, canvasHeight).adjusted(0, 0, -1, -1));
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::black);
        // An object that cannot be resized gets the dashed line without handles.
        if (!editor_->ORECT->sizable) return;
        for (const QRect& handle : editor_->ORECT->handles())
            painter.drawRect(canvasToWidget(handle, canvasHeight).adjusted(0, 0, -1, -1));
    }

private:
    EditorInteraction* editor_;
};

// In canvas coordinates, the same as mouse points and ORECT, so the results can be compared
// without conversion.
QRect boxOf(const QWidget* control) {
    return QRect(canvasOrigin(control), control->size());
}

bool isPicture(const Slot& slot) {
    return slot.descriptor.type() == ObjectDescriptor::kPicture;
}

}  // namespace

EditorInteraction::EditorInteraction(const ProductProfile& profile, const QString& startKey,
                                     shell::STANDARDSHELLWINDOW* shell, QWidget* parent)
    : EditorWindow(profile, startKey, shell, parent) {
    // Each drag step and each release starts the timer anew, so TIMER runs once, a second after
    // the last of them, and paints the frame again.
    frameTimer_.setSingleShot(true);
    frameTimer_.setInterval(1000);
    connect(&frameTimer_, &QTimer::timeout, this, [this] { TIMER(); });
}

EditorInteraction::~EditorInteraction() = default;

// ---------------------------------------------------------------------------
// Slot searches

bool EditorInteraction::isVisibleControl(const QWidget* control) const {
    // Asks whether the control itself is hidden within the canvas, not whether the window is on
    // screen; the slot searches therefore still work while the window is hidden.
    return control && control->isVisibleTo(CANVAS());
}

// The lowest slot number decides which text is first, not the place on the canvas. Rotated texts
// are passed over.
QWidget* EditorInteraction::__GETFIRSTTEXTOBJECT() const {
    for (int n = 1; n <= ObjectSlots::kCount; ++n) {
        const Slot& slot = ALAYOUT.at(n);
        if (slot.descriptor.type() == ObjectDescriptor::kRichText && isVisibleControl(slot.control))
            return slot.control;
    }
    return nullptr;
}

// A hidden control counts as having no slot, unlike in ALAYOUT.slotOf. Callers take 0 as nothing
// to work on.
int EditorInteraction::__GETLAYOUTBYOBJECT(QWidget* control) const {
    if (!isVisibleControl(control)) return 0;
    return ALAYOUT.slotOf(control);
}

// Where boxes overlap, the control in the lowest slot wins.
QWidget* EditorInteraction::__GETOBJECTBYPOINT(const QPoint& point) const {
    for (int n = 1; n <= ObjectSlots::kCount; ++n) {
        QWidget* control = ALAYOUT.at(n).control;
        if (isVisibleControl(control) && boxContains(boxOf(control), point)) return control;
    }
    return nullptr;
}

// The flag is raised by a search that finds no slot, not by the add that fills the last one. It
// makes showAddMenu disable the adding items until DELETEOBJECT frees a slot and lowers it.
int EditorInteraction::__GETOPENLAYOUTNO() {
    const int n = ALAYOUT.firstFree();
    if (n == 0) OUTOFOBJECTS = true;
    return n;
}

// Unlike the point searches, this also counts a control that is hidden at the moment. Frame
// pictures do not count, whatever their layer.
bool EditorInteraction::__ISBACKGROUND() const {
    for (int n = 1; n <= ObjectSlots::kCount; ++n) {
        const Slot& slot = ALAYOUT.at(n);
        if (slot.control && isPicture(slot) && !slot.descriptor.isFramePicture() &&
            slot.descriptor.layer() == u'B')
            return true;
    }
    return false;
}

// Tests the last pressed point, OMDPOINT, so MOUSEBUTTONDOWN has to store it before rightPress
// asks.
bool EditorInteraction::__POINTINIMAGE() const {
    for (int n = 1; n <= ObjectSlots::kCount; ++n) {
        const Slot& slot = ALAYOUT.at(n);
        if (isPicture(slot) && isVisibleControl(slot.control) &&
            boxContains(boxOf(slot.control), OMDPOINT))
            return true;
    }
    return false;
}

// Every visible control that is not a picture counts as text here, rotated texts included.
bool EditorInteraction::__POINTINTEXT() const {
    for (int n = 1; n <= ObjectSlots::kCount; ++n) {
        const Slot& slot = ALAYOUT.at(n);
        if (!isPicture(slot) && isVisibleControl(slot.control) &&
            boxContains(boxOf(slot.control), OMDPOINT))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Repaint, selection frame, layers

void EditorInteraction::__REDRAW() {
    for (bool pictures : {true, false})
        for (int n = 1; n <= ObjectSlots::kCount; ++n) {
            const Slot& slot = ALAYOUT.at(n);
            if (slot.control && isPicture(slot) == pictures) slot.control->update();
        }
}

QRegion EditorInteraction::frameRegion(const std::optional<SelectionFrame>& frame) const {
    if (!frame) return {};
    // The frame line and the handles around it; the inside is left alone,
    // so a drag step does not redraw the whole object.
    const QRect line = canvasToWidget(frame->rect, CANVAS()->height());
    // The band reaches this far to both sides of the line. With a reach of 7, a frame 50 wide
    // gives a region 64 wide around a hole 36 wide; a frame 14 wide or less leaves no valid hole,
    // and the whole area is repainted.
    const int reach = kHandleSize + 1;
    const QRect inside = line.adjusted(reach, reach, -reach, -reach);
    const QRegion outside(line.adjusted(-reach, -reach, reach, reach));
    return inside.isValid() ? outside.subtracted(QRegion(inside)) : outside;
}

// Brings the overlay in line with ORECT, also when the frame has just been removed. Controls built
// since the last call lie above the overlay, hence the raise each time.
void EditorInteraction::updateFrameArea() {
    if (!overlay_) overlay_ = new FrameOverlay(this);
    overlay_->raise();
    if (overlay_->geometry() != CANVAS()->rect() || overlay_->isHidden()) {
        overlay_->setGeometry(CANVAS()->rect());
        overlay_->show();
        overlay_->update();
    } else {
        // The area of the frame painted last has to be included, or its line would stay on screen
        // after a move. That is why shownFrame_ is brought up to date only afterwards.
        overlay_->update(frameRegion(shownFrame_) + frameRegion(ORECT));
    }
    shownFrame_ = ORECT;
}

// Selects the control: the frame and OSELEDIT are set together. A null or hidden control leaves
// the present selection as it is.
void EditorInteraction::SETRECT(QWidget* control) {
    if (!isVisibleControl(control)) return;
    ORECT = SelectionFrame::around(boxOf(control));
    const int n = ALAYOUT.slotOf(control);
    if (const ObjectKind* kind = n > 0 ? KINDS().of(ALAYOUT.at(n).descriptor) : nullptr)
        ORECT->sizable = kind->resizable();
    OSELEDIT = control;
    updateFrameArea();
}

void EditorInteraction::TIMER() {
    if (LEDLAY && ORECT) updateFrameArea();
}

// Works on OSELIMAGE, not OSELEDIT; rightPress sets it before it opens a picture's menu. Only the
// descriptor changes, so the canvas is asked to repaint with the new layer.
void EditorInteraction::setLayer(QChar layer) {
    const int n = __GETLAYOUTBYOBJECT(OSELIMAGE);
    if (n == 0 || !isPicture(ALAYOUT.at(n))) return;
    ALAYOUT[n].descriptor.setLayer(layer);
    LCHANGE = true;
    CANVAS()->update();
}

void EditorInteraction::SETOVER() {
    setLayer(u'O');
}

void EditorInteraction::SETUNDER() {
    setLayer(u'U');
}

// Leaves OSELEDIT to the callers, which set it to null first. Resetting drag_ keeps a drag already
// begun from going on without its frame.
void EditorInteraction::removeSelection() {
    clearSelectionFrame();
    drag_ = DragStart();
    updateFrameArea();
}

// ORECT must hold a frame, since it is read without a check. The text is kept in positionStatus_
// even when there is no shell to show it.
void EditorInteraction::writePositionText() {
    positionStatus_ = positionText(ORECT->rect);
    if (SHELL()) SHELL()->statusBar()->showMessage(positionStatus_);
}

// ---------------------------------------------------------------------------
// Mouse

void EditorInteraction::armOnSelection(const QPoint& point) {
    // Needs ORECT set. A sizable frame can be taken by a handle or moved, any other only moved by
    // a press inside it.
    const DragPart part = ORECT->sizable                    ? pressedPart(ORECT->rect, point)
                          : boxContains(ORECT->rect, point) ? DragPart::Move
                                                            : DragPart::None;
    if (part == DragPart::None) {
        // A press outside the selection removes it.
        OSELEDIT = nullptr;
        removeSelection();
        return;
    }
    drag_ = startDrag(ORECT->rect, part, point);
    // NRECTNUM repeats the part held in drag_: MOUSEDRAG goes on only while the two agree, and 0
    // tells MOUSEBUTTONUP that there is nothing to place.
    NRECTNUM = int(part);
    if (part == DragPart::Move) CANVAS()->setCursor(Qt::SizeAllCursor);
    if (OSELEDIT) writePositionText();
}

void EditorInteraction::MOUSEBUTTONDOWN(const QPoint& point, int button, int) {
    OMDPOINT = point;
    // Default add point, which rightPress replaces with the pressed point in select and background
    // mode. With NTOPY 600 it is (0, 500); addOrigin then puts a new text field at (22, 500), or
    // at (22, 483) when LBSBAR is set.
    OADPOINT = QPoint(0, NTOPY - 100);
    NRECTNUM = 0;
    if (LEDLAY && button == Qt::LeftButton) {
        // A press outside the present frame removes it here, and the test below then looks for an
        // object under the same point, so one press is enough to change from one object to
        // another.
        if (ORECT) armOnSelection(point);
        if (!ORECT) {
            QWidget* found = __GETOBJECTBYPOINT(point);
            const int n = ALAYOUT.slotOf(found);
            if (n > 0 && ALAYOUT.at(n).descriptor.isFramePicture()) {
                // A frame picture comes to the front before it is worked on.
                OSELEDIT = found;
                // The move rebuilds all controls, so the pointer found before it no longer holds
                // and the object is searched for again by its point. OSELEDIT is set first because
                // MOVETOFRONT works on it.
                MOVETOFRONT();
                found = __GETOBJECTBYPOINT(point);
            }
            if (found) SETRECT(found);
            // Arming at once lets the press that selects an object also begin to drag it.
            if (ORECT) armOnSelection(point);
        }
    } else if (button == Qt::RightButton) {
        rightPress(point);
    }
    if (LEDLAY && ORECT) updateFrameArea();
}

// Only the frame follows the pointer; the control and its descriptor stay as they were until the
// button is released.
void EditorInteraction::MOUSEDRAG(const QPoint& point, int buttons, int) {
    if (!(buttons & Qt::LeftButton) || !LEDLAY || !ORECT) return;
    if (NRECTNUM != 0 && drag_.part == DragPart(NRECTNUM)) {
        // Without a resulting rectangle neither the frame nor LCHANGE is touched.
        if (const std::optional<QRect> frame = dragFrame(drag_, ORECT->rect, point, canvasSize())) {
            LCHANGE = true;
            ORECT->rect = *frame;
            updateFrameArea();
            if (OSELEDIT) writePositionText();
        }
    }
    frameTimer_.start();
}

void EditorInteraction::MOUSEBUTTONUP(const QPoint&, int button, int) {
    CANVAS()->unsetCursor();
    const bool left = button == Qt::LeftButton;
    // A click without a drag comes through here too and puts the control at its frame's box.
    // LCHANGE is not set here, because MOUSEDRAG has set it if the frame changed.
    if (LEDLAY && ORECT && NRECTNUM != 0 && left && OSELEDIT) {
        const QRect box = ORECT->box();
        placeOnCanvas(OSELEDIT, box.topLeft(), box.size());
        OSELEDIT->update();
        if (const int n = __GETLAYOUTBYOBJECT(OSELEDIT); n > 0) {
            Slot& slot = ALAYOUT[n];
            // The descriptor is read from the control, so the control has to be placed first.
            if (const ObjectKind* kind = KINDS().of(slot.descriptor))
                slot.descriptor = kind->descriptorFrom(slot.control, slot.descriptor);
        }
    }
    if (LEDLAY && left) __REDRAW();
    if (LEDLAY && ORECT) updateFrameArea();
    // Cleared only after the placing above, which depends on it; further drag events then do
    // nothing until a press arms a new drag.
    NRECTNUM = 0;
    drag_ = DragStart();
    frameTimer_.start();
}

void EditorInteraction::MOUSEMOVE(const QPoint& point, int, int) {
    // Unset first, so that a pointer that has left a handle gets the normal cursor back.
    CANVAS()->unsetCursor();
    if (!LEDLAY || !ORECT || !ORECT->sizable) return;
    const DragPart handle = hoveredHandle(ORECT->rect, point);
    if (handle != DragPart::None) CANVAS()->setCursor(handleCursor(handle));
}

// ---------------------------------------------------------------------------
// Context menus

ContextMenu* EditorInteraction::openMenu(const QString& menuClass) {
    // Returns null for an empty or unknown menu class, which showMenu and showAddMenu accept.
    // Callers run closeMenu first, because menu_ holds a single menu.
    if (menuClass.isEmpty() || !ContextMenu::exists(menuClass)) return nullptr;
    menu_ = new ContextMenu(menuClass, this, this);
    return menu_;
}

void EditorInteraction::popUp(ContextMenu* menu, const QPoint& point) {
    // The point is in canvas coordinates and goes through widget coordinates to the screen's.
    menu->SHOWASPOPUP(CANVAS()->mapToGlobal(CANVAS()->toWidget(point)));
}

void EditorInteraction::showMenu(ContextMenu* menu, const QPoint& point) {
    if (!menu) return;
    // The menu of the object worked on in select, background or text mode.
    const int slot = LEDLAY || LTEDIT ? ALAYOUT.slotOf(OSELEDIT) : 0;
    if (ProductExtension* extension = EXTENSION(); extension && slot > 0)
        extension->prepareMenu(*menu, slot);
    popUp(menu, point);
}

void EditorInteraction::closeMenu() {
    if (!menu_) return;
    // Deleted later: the press may come while one of its items still runs.
    menu_->hide();
    menu_->deleteLater();
    menu_ = nullptr;
}

void EditorInteraction::showAddMenu(ContextMenu* menu, const QPoint& point) {
    if (!menu) return;
    for (int id : menu->addingItems()) OUTOFOBJECTS ? menu->DISABLEITEM(id) : menu->ENABLEITEM(id);
    if (ProductExtension* extension = EXTENSION()) extension->prepareCanvasMenu(*menu, NMODE);
    popUp(menu, point);
}

void EditorInteraction::showCanvasMenu(const QPoint& point) {
    closeMenu();
    showAddMenu(openMenu(CONTEXTMENU), point);
}

void EditorInteraction::rightPress(const QPoint& point) {
    closeMenu();
    if (LEDLAY) {
        OADPOINT = OMDPOINT;
        // In background mode a press beside every object does not count as empty canvas, so the
        // adding menu stays away there.
        const bool emptyCanvas = !__POINTINIMAGE() && !__POINTINTEXT() && NMODE != BackgroundMode;
        if (emptyCanvas) {
            // The product's extension chooses the menu first; the profile's is taken when there is
            // no extension or it names none.
            QString menuClass = EXTENSION() ? EXTENSION()->canvasMenu(NMODE) : QString();
            if (menuClass.isEmpty()) menuClass = PROFILE().canvasMenus.emptyCanvas;
            showAddMenu(openMenu(menuClass), point);
            return;
        }
        // A right press does not select in these modes: the object's menu opens only when the
        // press falls inside the frame of the object already selected.
        if (!OSELEDIT || !ORECT || !boxContains(ORECT->rect, point)) return;
        const ObjectDescriptor& d = ALAYOUT.at(ALAYOUT.slotOf(OSELEDIT)).descriptor;
        const ObjectKind* kind = KINDS().of(d);
        if (!kind) return;
        // Gives SETOVER and SETUNDER the picture they work on.
        if (isPicture(ALAYOUT.at(ALAYOUT.slotOf(OSELEDIT)))) OSELIMAGE = OSELEDIT;
        ContextMenu* menu = openMenu(kind->menuClass(NMODE));
        if (menu) kind->prepareMenu(*menu, d, __ISBACKGROUND());
        showMenu(menu, point);
        return;
    }
    // In text mode the object under the pointer is taken without a frame, and OSELEDIT changes
    // only if its kind has a menu for the mode.
    if (LTEDIT) {
        QWidget* found = __GETOBJECTBYPOINT(point);
        const int n = ALAYOUT.slotOf(found);
        const ObjectKind* kind = n > 0 ? KINDS().of(ALAYOUT.at(n).descriptor) : nullptr;
        if (ContextMenu* menu = kind ? openMenu(kind->menuClass(NMODE)) : nullptr) {
            OSELEDIT = found;
            showMenu(menu, point);
        }
        return;
    }
    showMenu(openMenu(QStringLiteral("PMENU")), point);
}

// ---------------------------------------------------------------------------
// Stacking order and deletion

void EditorInteraction::rebuildControls() {
    // Nothing may keep pointing at a control that the reload destroys.
    OSELEDIT = nullptr;
    OSELIMAGE = nullptr;
    removeSelection();
    // Compacting comes before the reload, so that each control is built with its final slot
    // number.
    __COMPRESSLAYOUT();
    __RELOAD();
    LCHANGE = true;
    CANVAS()->update();
}

// The rebuild drops the selection, so a caller that goes on working with the object has to find it
// again. Without a visible selected control nothing happens.
void EditorInteraction::MOVETOFRONT() {
    const int n = __GETLAYOUTBYOBJECT(OSELEDIT);
    if (n == 0) return;
    ALAYOUT.moveToFront(n);
    rebuildControls();
}

void EditorInteraction::MOVETOBACK() {
    const int n = __GETLAYOUTBYOBJECT(OSELEDIT);
    if (n == 0) return;
    ALAYOUT.moveToBack(n);
    rebuildControls();
}

void EditorInteraction::DELETEOBJECT() {
    // Set, and the controls rebuilt below, even when nothing is selected.
    LCHANGE = true;
    if (const int n = __GETLAYOUTBYOBJECT(OSELEDIT); n > 0) {
        // The pointer is taken before the slot is cleared, as the control is still to be deleted.
        // The slot must be empty by the time of the rebuild, or the reload would build the object
        // anew from its descriptor.
        QWidget* control = ALAYOUT[n].control;
        ALAYOUT.clear(n);
        OSELEDIT = nullptr;
        delete control;
        OUTOFOBJECTS = false;
    }
    rebuildControls();
}

// ---------------------------------------------------------------------------
// Dropped picture files

bool EditorInteraction::loadsAsPicture(const QString& file) {
    // A small read (JPEG decodes at an eighth) is enough to know; it is kept
    // in the picture cache, so the drop after a drag does not read it again.
    // Only the picture folder's files: a design names its pictures there.
    return !file.isEmpty() && isInPictureFolder(file) &&
           !rt::PictureCache::shared()
                .picture(openPictureFile(rt::fileNameOf(file)), 0, QSize(1, 1))
                .isNull();
}

// Tells whether a drop here would be taken: the point must lie on a picture, and only the first of
// the files counts.
bool EditorInteraction::DRAGOVER(const QPoint& point, const QStringList& files) {
    const int n = ALAYOUT.slotOf(__GETOBJECTBYPOINT(point));
    if (n == 0 || !isPicture(ALAYOUT.at(n))) return false;
    // The file is read once per drag, not at every move of the pointer.
    const QString file = files.value(0);
    if (file != draggedFile_) {
        draggedFile_ = file;
        draggedFileLoads_ = loadsAsPicture(file);
    }
    return draggedFileLoads_;
}

void EditorInteraction::DROP(const QPoint& point, const QStringList& files) {
    QWidget* control = __GETOBJECTBYPOINT(point);
    const int n = ALAYOUT.slotOf(control);
    if (n == 0 || !isPicture(ALAYOUT.at(n))) return;
    QApplication::beep();
    const QString name = files.value(0);
    // Forgets the dragged file, so that a later drag of the same one is checked anew.
    draggedFile_.clear();
    rt::BusyCursor busy;  // a large picture takes seconds to read
    // Only a file that loads as a picture replaces the one shown.
    if (!loadsAsPicture(name)) return;
    QVariant loaded;
    // FILENAME is called by name on the control. If the call fails or gives back an empty name,
    // the descriptor and LCHANGE stay untouched.
    if (!rt::invokeMethod(control, "FILENAME", {name}, &loaded) || loaded.toString().isEmpty())
        return;
    // An ordinary picture shows the new file unturned; so it is stored.
    if (!ALAYOUT.at(n).descriptor.isFramePicture()) ALAYOUT[n].descriptor.setRotation(0);
    LCHANGE = true;
    control->update();
    CANVAS()->update();
}

}  // namespace qf
