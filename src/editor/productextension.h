#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;
class QTextDocument;

namespace qf {

class FormatArray;
struct LayoutRecord;
struct PrintPlan;
struct PrintSettings;
struct SnapshotObject;

// One item of a printed sheet as the printer is about to play the design
// into it: the product may move it or turn it about the page centre.
struct ItemPlacement {
    QString format;  // CFORMAT
    int form = 1;    // NFORM
    int item = 0;    // 1-based position on the sheet
    int dpiX = 0;    // the printer's resolution
    int dpiY = 0;
    QRect rect;             // device pixels
    QSize page;             // the printable page, device pixels
    bool halfTurn = false;  // played turned 180 degrees about the page centre
};

class ContextMenu;
class LayoutEditor;

// A mouse event on the canvas as the editor's handlers see it.
struct CanvasMouse {
    enum Kind { Press, Move, Drag, Release };
    Kind kind = Press;
    QPoint point;       // canvas pixels, origin bottom left
    int button = 0;     // Qt::MouseButton pressed or released; 0 for moves
    int buttons = 0;    // Qt::MouseButtons held
    int modifiers = 0;  // Qt::KeyboardModifiers
    bool menuKey = false;  // the keyboard's menu key, sent as a right press and release
};

// When a mouse hook runs: before the editor's handler (answering true
// consumes the event: neither the handler nor the After phase see it),
// after it (seeing what it did: NRECTNUM, OSELEDIT, the pointer it set),
// and instead of it for the drags and the release of a press the product
// claimed (Claimed).
enum class MousePhase { Before, After, Claimed };

// The fixed points of the shared editor where a product adds behaviour.
// A child of the editor; every hook does nothing by default.
// Each hook says who calls it and which products are expected to use it;
// docs/editor.md points here rather than repeating the list.
class ProductExtension : public QObject {
    Q_OBJECT

public:
    explicit ProductExtension(QObject* editor);

    // The editor this extension belongs to: its status bar (SHELL()),
    // repaint (CANVAS()), METAGET, LCHANGE, APRINTS, ALAYOUT, OSELEDIT,
    // addObject and addOrigin. Null while the editor is being built and
    // for an editor below the final class (layer tests).
    LayoutEditor* editor() const;

    // Guides under the design and over it, in widget coordinates of the
    // canvas of size `canvas`; `format` is the editor's CFORMAT. Called by
    // EXPOSE, first and last; never drawn into the design picture.
    // Under: centre and fold lines, tab ruler, page-size marker, margin and
    // die-cut guides. Over: the grave marker's tent-sign copy in preview.
    virtual void paintUnder(QPainter& painter, const QSize& canvas, int mode,
                            const QString& format);
    virtual void paintOver(QPainter& painter, const QSize& canvas, int mode, const QString& format);
    // The height of the design area (NTOPY) for a canvas of `canvas`
    // pixels when a design loads (LOADFORM); the canvas keeps its size and
    // the area is its lower part: the grave marker's fold-over formats.
    // The default is the whole canvas.
    virtual int designHeight(const QSize& canvas, const QString& format);
    // Every canvas mouse event, in the phases of MousePhase (EditorCanvas).
    // Before: the grave-marker press filter, a tab tip closed on a left
    // drag; answer true to consume the event. After: the program tab-ruler
    // press, the tip shown after the sizing pointer; a press answered true
    // here is claimed when the editor grabbed nothing (NRECTNUM 0), and its
    // drags and release then come in the Claimed phase only (the
    // register-book page marker). Other answers are ignored.
    virtual bool mouse(MousePhase phase, const CanvasMouse& event);
    // The context-menu class of a right press on the empty canvas; empty
    // keeps the profile's (DPMENU, RDMENU, PDMENU, DYMENU, DAMENU, YDMENU).
    virtual QString canvasMenu(int mode);
    // Before a canvas menu is shown (the new-design popup, a right press
    // on the empty canvas), after its add items were greyed: check marks
    // of the program tab and the calendar week start.
    virtual void prepareCanvasMenu(ContextMenu& menu, int mode);
    // Before the menu of the object worked on (slot `slot`; select,
    // background or text mode) is shown: check marks of the yahrzeit
    // calendar's menu.
    virtual void prepareMenu(ContextMenu& menu, int slot);
    // A format opened with no design name, after EDITLAYOUT (the loader):
    // the calendar adds its first object.
    virtual void newDesign();
    // After a mode method has switched to `mode`: the thank-you card's
    // first text selected in text mode.
    virtual void enterMode(int mode);
    // The product columns of the layout record, at load (the loader) and
    // at save (SAVE): tab code, centre line, markers, margin, page lock.
    virtual void loadExtras(const LayoutRecord& record);
    virtual void saveExtras(LayoutRecord& record);
    // Before the paper is set (PRINTIT): the print job's copy of the format
    // array, for the prayer cards' ten-inch form, the grave marker's
    // landscape form and the fold-over formats' half-sheet item.
    virtual void prepareSheet(FormatArray& copy, const QString& format, int form, bool landscape);
    // The print's plan, once PrintPlan::make has worked it out from the
    // prepared copy (PRINTIT): item inset, fixed edge allowance, positions
    // printed, turned copy, standard paper. Calendars, procession tags,
    // yahrzeit calendars, post cards, grave markers.
    virtual void preparePlan(PrintPlan& plan, const PrintSettings& settings);
    // The printer, per item of the sheet: shifted and turned items of the
    // reverse-side form, the grave marker's fold-over item against the fold.
    virtual void placeItem(ItemPlacement& item);
    // The frame of the design picture in canvas pixels (origin bottom
    // left), from METAGET: the register-book page region.
    virtual void pictureFrame(QRect& frame);
    // Each rich text of the design picture (METAGET, METASET) just before
    // it is drawn: its snapshot object, descriptor included, and a copy of
    // its document to change; `drawEmptyBackground` has the background box
    // of a text left empty drawn. The post card's merge fields and address
    // blocks. The live controls are never touched.
    virtual void mergeDocument(const SnapshotObject& object, QTextDocument& copy,
                               bool& drawEmptyBackground);
};

}  // namespace qf
