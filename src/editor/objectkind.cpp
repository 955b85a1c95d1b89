/*
 * Gives pictures, rich texts and rotated texts a common set of operations: build a control from a
 * descriptor, load and read its text, decide by mode whether it is shown and enabled, capture it
 * as a snapshot and draw that snapshot. create() sets up place and look, and setText() must follow
 * to bring in the content. The base class handles geometry and clipping, and the kinds override
 * what differs. What belongs to a single object stays on its control and in its descriptor.
 * ObjectKinds finds the kind for a descriptor's type letter.
 */
#include "editor/objectkind.h"

#include <QPainter>
#include <QTextDocument>
#include <QVariant>
#include <algorithm>

#include "controls/canvascontrol.h"
#include "controls/canvascoords.h"
#include "controls/fonthelpers.h"
#include "controls/picturecontrols.h"
#include "controls/picturedrawing.h"
#include "controls/richtextcontrols.h"
#include "controls/rotatedtextcontrol.h"
#include "dialogs/contextmenus.h"
#include "editor/designrenderer.h"
#include "editor/editormode.h"
#include "editor/editorwindow.h"
#include "runtime/gui/dispatch.h"
#include "runtime/image/dibimage.h"

namespace qf {

namespace {

// The name a design stored for a picture, kept on the control: a picture
// whose file is missing here (another workstation's folder) still saves
// the name it was loaded with.
constexpr const char* kStoredName = "storedPictureName";

void place(QWidget* control, const ObjectKind& kind, int slot, const ObjectDescriptor& d) {
    // The QRect only carries four numbers. Its topLeft() is the object's bottom left corner on the
    // canvas, because the descriptor counts Y from the bottom.
    const QRect box = d.box();
    placeOnCanvas(control, box.topLeft(), box.size());
    control->setProperty(kWindowIdProperty, kind.windowId(slot));
}

// The editor that owns the canvas: the receiver of the controls' menu
// items. The canvas itself when it stands in no editor.
QObject* editorOf(QWidget* canvas) {
    // The walk starts at the canvas itself and takes the nearest EditorWindow above it.
    for (QWidget* w = canvas; w; w = w->parentWidget()) {
        if (auto* editor = qobject_cast<EditorWindow*>(w)) return editor;
    }
    return canvas;
}

// A rich text's paragraph alignment from descriptor position 72: "R" right,
// "C" centred, anything else left.
void alignAsDescribed(QTextEdit* control, const ObjectDescriptor& d) {
    // AlignAbsolute keeps "R" at the physical right edge even in a right-to-left paragraph. For
    // letters other than "R" and "C" no call is made, so the control keeps the alignment it has.
    // QTextEdit applies the setting to the current paragraph only, which on an empty document is
    // the whole text.
    if (d.alignment() == u'R')
        control->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    else if (d.alignment() == u'C')
        control->setAlignment(Qt::AlignHCenter);
}

QString pictureTip(const QString& name, bool frame) {
    return QStringLiteral("Image - ") + name + (frame ? QStringLiteral(" (Frame)") : QString());
}

}  // namespace

ObjectDescriptor ObjectKind::descriptorFrom(const QWidget* control,
                                            const ObjectDescriptor& old) const {
    // Starting from the old descriptor carries over everything but the box: type letter, colours,
    // layer, font and turn.
    ObjectDescriptor d = old;
    d.setBox(QRect(canvasOrigin(control), control->size()), ObjectDescriptor::Padding::Blanks);
    return d;
}

SnapshotObject ObjectKind::snapshot(const QWidget* control, int slot, const ObjectDescriptor& d,
                                    const QString&) const {
    SnapshotObject object;
    object.slot = slot;
    object.descriptor = descriptorFrom(control, d);
    // The box is read back from the descriptor instead of taken from the control, so the snapshot
    // shows the numbers that would be stored, including their limits: an X of -12000 appears as
    // -9999.
    object.box = object.descriptor.box();
    return object;
}

void ObjectKind::render(QPainter& painter, const SnapshotObject& object,
                        const DrawContext& context) const {
    const QRect box = canvasToWidget(object.box, context.canvasHeight);
    // The clip is set between save and restore so that it does not reach the next object.
    // IntersectClip only narrows a clip the painter already has, and the overhang widens the box
    // for kinds that draw beyond it.
    painter.save();
    painter.setClipRect(box.marginsAdded(overhang(object)), Qt::IntersectClip);
    draw(painter, object, box, context);
    painter.restore();
}

void ObjectKind::draw(QPainter& painter, const SnapshotObject& object, const QRect& box,
                      const DrawContext&) const {
    // The default drawing is the snapshot's own paint function; a snapshot without one draws
    // nothing.
    if (object.paint) object.paint(painter, box);
}

QString ObjectKind::menuClass(int) const {
    return QString();
}

void ObjectKind::prepareMenu(ContextMenu&, const ObjectDescriptor&, bool) const {}

// Pictures.

QWidget* PictureKind::create(QWidget* canvas, int slot, const ObjectDescriptor& d) const {
    // A free slot has no control, so callers must expect a null result.
    if (d.isFree()) return nullptr;
    // The same test as keepsAspect(): "B" keeps the proportions, while "S" or a blank stretches.
    const bool fit = d.at(73) == u'B';
    QWidget* control = nullptr;
    if (d.isFramePicture()) {
        auto* frame = new TCONTROL(canvas);
        frame->IMAGEFIT(fit);
        control = frame;
        // Frame pictures take their window id from a separate base plus the slot, not from
        // windowId(), which is why this branch does not go through place().
        control->setProperty(kWindowIdProperty, kFrameIdBase + slot);
        const QRect box = d.box();
        placeOnCanvas(control, box.topLeft(), box.size());
    } else {
        auto* picture = new ACONTROL(canvas);
        picture->IMAGEFIT(fit);
        control = picture;
        place(control, *this, slot, d);
    }
    control->setAcceptDrops(true);
    control->setToolTip(pictureTip(QString(), d.isFramePicture()));
    // A disabled widget takes no mouse or key input of its own. enabledIn() answers false for
    // pictures in every mode, in line with this.
    control->setEnabled(false);
    return control;
}

void PictureKind::setText(QWidget* control, const ObjectDescriptor& d, const QString& text) const {
    const QString name = text.trimmed();
    // Remembered before loading is tried, so that text() can still answer the name when the load
    // fails.
    control->setProperty(kStoredName, name);
    control->setToolTip(pictureTip(name, d.isFramePicture()));
    if (auto* frame = qobject_cast<TCONTROL*>(control)) {
        if (!name.isEmpty()) frame->FILENAME(name);
        // A frame is given the angle as a setting, even when there is no file name. The plain
        // picture below has its loaded image turned instead.
        frame->ROTATION(d.rotation());
        return;
    }
    auto* picture = qobject_cast<ACONTROL*>(control);
    // An empty answer from FILENAME() means that no file was taken, so there is no image to turn.
    if (!picture || name.isEmpty() || picture->FILENAME(name).isEmpty()) return;
    const int degrees = d.rotation();
    // The field can hold up to 999, but only 1 to 359 turn the image; 0, 360 and above leave it as
    // loaded. The turn changes the loaded image itself, so it has to come after FILENAME(), and
    // the control is then told to repaint.
    if (degrees > 0 && degrees < 360 && picture->IMAGE()) {
        picture->IMAGE()->ROTATEDEG(degrees, 0);
        picture->INVALIDATE();
    }
}

// Answers the stored name when the control shows no file. An empty answer means either that a file
// is shown or that no name was ever stored. The reason is filled in only when nothing is shown.
QString PictureKind::missingFile(const QWidget* control, QString* why) const {
    QString shown;
    QString refusal;
    if (auto* frame = qobject_cast<const TCONTROL*>(control)) {
        shown = frame->FILENAME();
        refusal = frame->refusal();
    } else if (auto* picture = qobject_cast<const ACONTROL*>(control)) {
        shown = picture->FILENAME();
        refusal = picture->refusal();
    }
    if (!shown.isEmpty()) return {};
    if (why) *why = refusal;
    return control->property(kStoredName).toString();
}

QString PictureKind::text(const QWidget* control) const {
    QString name;
    if (auto* frame = qobject_cast<const TCONTROL*>(control))
        name = frame->FILENAME();
    else if (auto* picture = qobject_cast<const ACONTROL*>(control))
        name = picture->FILENAME();
    // The control's own name wins, so a picture chosen later replaces the stored name; the stored
    // one serves only while the control has none.
    return name.isEmpty() ? control->property(kStoredName).toString() : name;
}

bool PictureKind::shownIn(int mode, const ObjectDescriptor& d) const {
    // A picture on layer "B" appears only in background mode, and there only when it is not a
    // frame picture. Every other layer, a blank included, appears in select and text mode.
    if (d.layer() == u'B') return mode == BackgroundMode && !d.isFramePicture();
    return mode == SelectMode || mode == TextMode;
}

bool PictureKind::enabledIn(int, const ObjectDescriptor&) const {
    return false;
}

SnapshotObject PictureKind::snapshot(const QWidget* control, int slot, const ObjectDescriptor& d,
                                     const QString&) const {
    SnapshotObject object = ObjectKind::snapshot(control, slot, d, QString());
    // Goes through text(), so a picture whose file did not load still carries its stored name into
    // the snapshot.
    object.fileName = text(control).trimmed();
    QObject* asObject = const_cast<QWidget*>(control);
    // The zoomed size is taken from the live control now, since drawing later works from the
    // snapshot alone.
    object.fitSize = QSize(GETZOOMWIDTH(asObject), GETZOOMHEIGHT(asObject));
    return object;
}

QString PictureKind::menuClass(int mode) const {
    return mode == TextMode ? QString() : QStringLiteral("IDMENU");
}

void PictureKind::prepareMenu(ContextMenu& menu, const ObjectDescriptor& d,
                              bool designHasBackground) const {
    // The menu item says the opposite of the field: it is ticked when the proportions are not
    // kept, which includes a blank position 73.
    if (d.keepsAspect())
        menu.UNCHECKITEM(menuitem::StretchToFit);
    else
        menu.CHECKITEM(menuitem::StretchToFit);
    const QChar layer = d.layer();
    // Over and under mean something only relative to a background, so the two items stay only if
    // the design has one and the picture is on layer "U" or "O". With layer "O" and no background,
    // both are removed below, while the move items remain.
    if (designHasBackground && layer == u'U') {
        menu.CHECKITEM(menuitem::ImageUnderBackground);
        menu.UNCHECKITEM(menuitem::ImageOverBackground);
    } else if (designHasBackground && layer == u'O') {
        menu.CHECKITEM(menuitem::ImageOverBackground);
        menu.UNCHECKITEM(menuitem::ImageUnderBackground);
    } else {
        // This picture is the background itself, so moving it to the front or back does not apply
        // either.
        if (designHasBackground && layer == u'B') {
            menu.DELETEITEM(menuitem::ImageMoveToBack);
            menu.DELETEITEM(menuitem::ImageMoveToFront);
        }
        menu.DELETEITEM(menuitem::ImageOverBackground);
        menu.DELETEITEM(menuitem::ImageUnderBackground);
    }
}

// Rich texts.

QWidget* RichTextKind::create(QWidget* canvas, int slot, const ObjectDescriptor& d) const {
    if (d.isFree()) return nullptr;
    auto* control = new MULTIRICH(canvas);
    place(control, *this, slot, d);
    // Laid out in the width that print gives it, with no scroll bar taking
    // part of it, and drawn in its own colours when disabled.
    control->setFrameShape(QFrame::NoFrame);
    control->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    control->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    control->document()->setDocumentMargin(0);
    control->setTextMargins(kRichTextMargins);
    // What the preview and the printer draw: the lines that fit whole.
    control->setWholeLinesOnly(true);
    QPalette colours = control->palette();
    // Outside text and preview mode the control is disabled, and Qt would then draw
    // default-coloured text in the palette's disabled colour, usually grey.
    colours.setColor(QPalette::Disabled, QPalette::Text,
                     colours.color(QPalette::Active, QPalette::Text));
    control->setPalette(colours);
    alignAsDescribed(control, d);
    control->setToolTip(QStringLiteral("Text field ") + QString::number(slot));
    // An invalid QColor stands for no background; snapshot() tests for exactly that.
    const std::optional<QColor> background = d.background();
    control->setBackgroundColor(background ? *background : QColor());
    SETFONT(control);
    QObject* editor = editorOf(canvas);
    auto* menu = new ContextMenu(QStringLiteral("BBTMENU"), editor, control);
    // Merge fields only where the editor inserts them.
    if (!rt::hasMethod(editor, "MERGEINSERT")) menu->DELETEITEM(MergeFieldItem);
    control->CONTEXTMENU(menu);
    return control;
}

void RichTextKind::setText(QWidget* control, const ObjectDescriptor& d, const QString& text) const {
    // Works on any RICHEDIT20. A control of another type is left alone here, and text() answers an
    // empty string for it.
    auto* rich = qobject_cast<RICHEDIT20*>(control);
    if (!rich) return;
    rich->VALUE(text);
    // A stored text brings its own alignment; an empty one (a new field)
    // starts as its descriptor says, a new field centred.
    if (rich->document()->isEmpty()) alignAsDescribed(rich, d);
}

QString RichTextKind::text(const QWidget* control) const {
    auto* rich = qobject_cast<const RICHEDIT20*>(control);
    return rich ? rich->VALUE() : QString();
}

// In select mode the text is visible but disabled, because enabledIn() leaves that mode out.
bool RichTextKind::shownIn(int mode, const ObjectDescriptor&) const {
    return mode == SelectMode || mode == TextMode;
}

bool RichTextKind::enabledIn(int mode, const ObjectDescriptor&) const {
    // Preview disables and enables it again: it is hidden, not disabled.
    return mode == TextMode || mode == PreviewMode;
}

SnapshotObject RichTextKind::snapshot(const QWidget* control, int slot, const ObjectDescriptor& d,
                                      const QString&) const {
    SnapshotObject object = ObjectKind::snapshot(control, slot, d, QString());
    if (auto* rich = qobject_cast<const RICHEDIT20*>(control)) {
        object.document = rich->textCopy();
        // Without a valid colour the snapshot's background keeps its initial state.
        if (rich->backgroundColor().isValid()) object.background = rich->backgroundColor();
    }
    return object;
}

QString RichTextKind::menuClass(int mode) const {
    // In text mode the enabled control answers the press with its own menu.
    return mode == TextMode ? QString() : QStringLiteral("TDMENU");
}

void RichTextKind::draw(QPainter& painter, const SnapshotObject& object, const QRect&,
                        const DrawContext& context) const {
    // The widget box is ignored: the renderer works out the place from the snapshot and the canvas
    // height. The clip set in render() still applies.
    renderRichText(painter, object, context.canvasHeight, context.merge);
}

// Rotated texts.

QWidget* RotatedTextKind::create(QWidget* canvas, int slot, const ObjectDescriptor& d) const {
    if (d.isFree()) return nullptr;
    auto* control = new DECONTROL(canvas);
    place(control, *this, slot, d);
    // The font goes in as the raw first 51 characters, not parsed through font(), together with
    // the turn letter reduced to "R" or "L".
    control->SETFONT(d.field(1, FontDescriptor::kLength), QString(orientation(d)));
    const QChar align = d.alignment();
    // An unknown or blank letter is centred here, unlike a rich text, where it changes nothing.
    control->setCALIGN(align == u'R'   ? QStringLiteral("R")
                       : align == u'L' ? QStringLiteral("L")
                                       : QStringLiteral("C"));
    control->setToolTip(QStringLiteral("Rotatable text"));
    control->setEnabled(false);
    return control;
}

void RotatedTextKind::setText(QWidget* control, const ObjectDescriptor&,
                              const QString& text) const {
    if (auto* rotated = qobject_cast<DECONTROL*>(control)) {
        rotated->setCTEXT(text);
        rotated->update();
    }
}

QString RotatedTextKind::text(const QWidget* control) const {
    auto* rotated = qobject_cast<const DECONTROL*>(control);
    return rotated ? rotated->CTEXT() : QString();
}

bool RotatedTextKind::shownIn(int mode, const ObjectDescriptor&) const {
    return mode == SelectMode || mode == TextMode;
}

bool RotatedTextKind::enabledIn(int, const ObjectDescriptor&) const {
    return false;
}

SnapshotObject RotatedTextKind::snapshot(const QWidget* control, int slot,
                                         const ObjectDescriptor& d, const QString& text) const {
    SnapshotObject object = ObjectKind::snapshot(control, slot, d, text);
    // The text comes from the control and not from the argument, so the snapshot shows what the
    // control holds at this moment. The parameter hides the method of the same name, hence
    // "this->".
    object.text = this->text(control);
    return object;
}

QString RotatedTextKind::menuClass(int mode) const {
    return mode == TextMode ? QStringLiteral("DEMENU") : QStringLiteral("ODMENU");
}

QChar RotatedTextKind::orientation(const ObjectDescriptor& d) const {
    // Anything but "R" counts as "L", including "C" and a blank.
    return d.turn() == u'R' ? u'R' : u'L';
}

void RotatedTextKind::draw(QPainter& painter, const SnapshotObject& object, const QRect&,
                           const DrawContext& context) const {
    // The snapshot's descriptor keeps position 73, so drawing uses the same turn that create()
    // gave the control.
    renderRotatedText(painter, object, context.canvasHeight, orientation(object.descriptor));
}

// The registry.

ObjectKinds::ObjectKinds() {
    add(std::make_shared<PictureKind>());
    add(std::make_shared<RichTextKind>());
    add(std::make_shared<RotatedTextKind>());
}

void ObjectKinds::add(std::shared_ptr<const ObjectKind> kind) {
    // Read before the pointer is moved, because C++ does not fix the order in which call arguments
    // are evaluated. Inserting under a letter already present replaces the earlier kind.
    const QChar letter = kind->letter();
    kinds_.insert(letter, std::move(kind));
}

// Answers null for an unknown letter. The plain pointer lasts only as long as the kind itself; a
// caller that must outlive the set takes shared() instead.
const ObjectKind* ObjectKinds::find(QChar letter) const {
    const auto it = kinds_.find(letter);
    return it == kinds_.end() ? nullptr : it->get();
}

std::shared_ptr<const ObjectKind> ObjectKinds::shared(QChar letter) const {
    // value() gives an empty shared_ptr when the letter is unknown.
    return kinds_.value(letter);
}

QList<const ObjectKind*> ObjectKinds::inLoadOrder() const {
    QList<const ObjectKind*> order;
    for (const auto& kind : kinds_) order.append(kind.get());
    // Lower passes come first. The stable sort leaves kinds of the same pass in the order in which
    // the container yields them.
    std::stable_sort(order.begin(), order.end(), [](const ObjectKind* a, const ObjectKind* b) {
        return a->loadPass() < b->loadPass();
    });
    return order;
}

const ObjectKinds& ObjectKinds::standard() {
    // Built on the first call and kept until the program ends, so pointers from find() on this set
    // stay valid while it runs. The set is const: a different selection of kinds needs its own
    // ObjectKinds.
    static const ObjectKinds kinds;
    return kinds;
}

}  // namespace qf
