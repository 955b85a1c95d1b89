#pragma once

#include <QChar>
#include <QMap>
#include <QMargins>
#include <QString>
#include <functional>
#include <memory>

#include "editor/designsnapshot.h"
#include "editor/objectdescriptor.h"

class QPainter;
class QTextDocument;
class QWidget;

namespace qf {

class ContextMenu;

// Where the renderer draws a kind's objects.
enum class RenderPass {
    None,          // not drawn
    Pictures,      // combined by layer at the device's resolution
    RotatedTexts,  // rotated texts and self-drawing kinds, slots 42 down to 1
    RichTexts,     // slots 1 up to 42
};

// A rich text about to be drawn: `copy` is a copy of its document that the
// hook may change; setting `drawEmptyBackground` has the background box of
// a text left empty drawn all the same.
using MergeDocument = std::function<void(const SnapshotObject& object, QTextDocument& copy,
                                         bool& drawEmptyBackground)>;

// What a draw needs besides the object.
struct DrawContext {
    int canvasHeight = 0;
    MergeDocument merge;
};

// Everything about an object that differs by its descriptor's type letter:
// how its control is built, filled, read back and shown, and what the
// renderer gets of it. The loader, save, rebuild and renderer loop over
// slots and ask the kind.
class ObjectKind {
public:
    virtual ~ObjectKind() = default;

    virtual QChar letter() const = 0;
    // The loader builds the kinds by ascending pass, the slots of each
    // pass from 42 down to 1 when loadDescending(), else from 1 up.
    virtual int loadPass() const = 0;
    virtual bool loadDescending() const = 0;
    // The window id of the control of `slot`.
    virtual int windowId(int slot) const = 0;

    // Builds the control of `slot` on `canvas` over the descriptor's box,
    // disabled unless the kind says otherwise; null for a blank descriptor.
    virtual QWidget* create(QWidget* canvas, int slot, const ObjectDescriptor& d) const = 0;
    // Fills a new control with the slot's stored text (and, for pictures,
    // turns it by the descriptor's rotation).
    virtual void setText(QWidget* control, const ObjectDescriptor& d,
                         const QString& text) const = 0;
    // The text saved for the control: file name, plain text or RTF.
    virtual QString text(const QWidget* control) const = 0;
    // The descriptor with 52-71 taken from the control, blank-padded.
    virtual ObjectDescriptor descriptorFrom(const QWidget* control,
                                            const ObjectDescriptor& old) const;

    // Whether the control is shown and enabled after switching to `mode`.
    virtual bool shownIn(int mode, const ObjectDescriptor& d) const = 0;
    virtual bool enabledIn(int mode, const ObjectDescriptor& d) const = 0;

    // What the renderer needs of the object, copied.
    virtual SnapshotObject snapshot(const QWidget* control, int slot, const ObjectDescriptor& d,
                                    const QString& text) const;

    // The renderer's pass for the kind's objects; none by default.
    virtual RenderPass renderPass() const { return RenderPass::None; }
    // How far the object's drawing reaches beyond its box on each side, in
    // canvas pixels; render() clips to the box grown by it. None by default.
    virtual QMargins overhang(const SnapshotObject&) const { return {}; }
    // Draws the object: the painter is saved, clipped to the object's box
    // (grown by overhang()) and restored afterwards; draw() gets the box in
    // canvas pixels with a top-left origin. Pictures are combined by the
    // renderer, not drawn.
    void render(QPainter& painter, const SnapshotObject& object, const DrawContext& context) const;

    // The context-menu class of a right press on the object in `mode`;
    // empty for none. prepareMenu() sets the items' states before it shows.
    virtual QString menuClass(int mode) const;
    virtual void prepareMenu(ContextMenu& menu, const ObjectDescriptor& d,
                             bool designHasBackground) const;
    // Whether the loader trims the stored text (file names, dates).
    virtual bool trimsText() const { return false; }
    // The name of the file whose picture the control does not show (not
    // found or not readable when it was given), `why` then saying why, a
    // sentence; empty when it shows what it names. What the screen shows
    // without a picture prints without it too.
    virtual QString missingFile(const QWidget*, QString* /*why*/ = nullptr) const { return {}; }
    // False: the selection frame has no handles and a press inside it
    // moves the object.
    virtual bool resizable() const { return true; }

protected:
    // The default draws the snapshot's copied paint function, if any.
    virtual void draw(QPainter& painter, const SnapshotObject& object, const QRect& box,
                      const DrawContext& context) const;
};

// Pictures "I": ACONTROL, or TCONTROL when position 74 is "T".
class PictureKind : public ObjectKind {
public:
    QChar letter() const override { return ObjectDescriptor::kPicture; }
    int loadPass() const override { return 3; }
    bool loadDescending() const override { return true; }
    int windowId(int slot) const override { return 4100 + slot; }
    QWidget* create(QWidget* canvas, int slot, const ObjectDescriptor& d) const override;
    void setText(QWidget* control, const ObjectDescriptor& d, const QString& text) const override;
    QString text(const QWidget* control) const override;
    bool shownIn(int mode, const ObjectDescriptor& d) const override;
    bool enabledIn(int mode, const ObjectDescriptor& d) const override;
    SnapshotObject snapshot(const QWidget* control, int slot, const ObjectDescriptor& d,
                            const QString& text) const override;
    RenderPass renderPass() const override { return RenderPass::Pictures; }
    QString menuClass(int mode) const override;
    void prepareMenu(ContextMenu& menu, const ObjectDescriptor& d,
                     bool designHasBackground) const override;
    bool trimsText() const override { return true; }
    QString missingFile(const QWidget* control, QString* why = nullptr) const override;

    static constexpr int kFrameIdBase = 4700;
};

// Rich texts "R": MULTIRICH.
class RichTextKind : public ObjectKind {
public:
    QChar letter() const override { return ObjectDescriptor::kRichText; }
    int loadPass() const override { return 2; }
    bool loadDescending() const override { return false; }
    int windowId(int slot) const override { return 4000 + slot; }
    QWidget* create(QWidget* canvas, int slot, const ObjectDescriptor& d) const override;
    void setText(QWidget* control, const ObjectDescriptor& d, const QString& text) const override;
    QString text(const QWidget* control) const override;
    bool shownIn(int mode, const ObjectDescriptor& d) const override;
    bool enabledIn(int mode, const ObjectDescriptor& d) const override;
    SnapshotObject snapshot(const QWidget* control, int slot, const ObjectDescriptor& d,
                            const QString& text) const override;
    RenderPass renderPass() const override { return RenderPass::RichTexts; }
    QString menuClass(int mode) const override;

protected:
    void draw(QPainter& painter, const SnapshotObject& object, const QRect& box,
              const DrawContext& context) const override;
};

// Rotated texts "D": DECONTROL.
class RotatedTextKind : public ObjectKind {
public:
    QChar letter() const override { return ObjectDescriptor::kRotatedText; }
    int loadPass() const override { return 1; }
    bool loadDescending() const override { return true; }
    int windowId(int slot) const override { return 3300 + slot; }
    QWidget* create(QWidget* canvas, int slot, const ObjectDescriptor& d) const override;
    void setText(QWidget* control, const ObjectDescriptor& d, const QString& text) const override;
    QString text(const QWidget* control) const override;
    bool shownIn(int mode, const ObjectDescriptor& d) const override;
    bool enabledIn(int mode, const ObjectDescriptor& d) const override;
    SnapshotObject snapshot(const QWidget* control, int slot, const ObjectDescriptor& d,
                            const QString& text) const override;
    RenderPass renderPass() const override { return RenderPass::RotatedTexts; }
    QString menuClass(int mode) const override;
    // How the lines run: "R" turned right (reading down), "L" turned left
    // (reading up), "C" horizontal. Anything but "R" in 73 turns left here;
    // a product's kind may answer otherwise.
    virtual QChar orientation(const ObjectDescriptor& d) const;

protected:
    void draw(QPainter& painter, const SnapshotObject& object, const QRect& box,
              const DrawContext& context) const override;
};

// The kinds by letter. A letter without a kind gets no control and keeps
// its descriptor.
class ObjectKinds {
public:
    // The three kinds of the base editor.
    ObjectKinds();

    // Adds or replaces the kind of its letter.
    void add(std::shared_ptr<const ObjectKind> kind);
    const ObjectKind* find(QChar letter) const;
    std::shared_ptr<const ObjectKind> shared(QChar letter) const;
    const ObjectKind* of(const ObjectDescriptor& d) const { return find(d.type()); }
    // Every kind, by ascending load pass.
    QList<const ObjectKind*> inLoadOrder() const;

    // The kinds of the base editor, shared by every editor that adds none.
    static const ObjectKinds& standard();

private:
    QMap<QChar, std::shared_ptr<const ObjectKind>> kinds_;
};

// The property that carries a control's window id ("windowId").
inline constexpr const char* kWindowIdProperty = "windowId";

}  // namespace qf
