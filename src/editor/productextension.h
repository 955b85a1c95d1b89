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
    bool halfTurn = false;  // played turned 180 degrees about the page centre
};

// The fixed points of the shared editor where a product adds behaviour.
// A child of the editor; every hook does nothing by default, and the mouse
// hooks answer whether they handled the event (then the base does not).
// Each hook says who calls it and which products are expected to use it;
// docs/editor.md points here rather than repeating the list.
class ProductExtension : public QObject {
    Q_OBJECT

public:
    explicit ProductExtension(QObject* editor);

    // Guides under the design and over it, in widget coordinates of the
    // canvas of size `canvas`; `format` is the editor's CFORMAT. Called by
    // EXPOSE, first and last; never drawn into the design picture.
    // Under: centre and fold lines, tab ruler, page-size marker, margin and
    // die-cut guides. Over: the grave marker's tent-sign copy in preview.
    virtual void paintUnder(QPainter& painter, const QSize& canvas, int mode,
                            const QString& format);
    virtual void paintOver(QPainter& painter, const QSize& canvas, int mode, const QString& format);
    // Adjusts the canvas size worked out from the format when a design
    // loads (LOADFORM): the grave marker's fold-over half canvas.
    virtual void sizeCanvas(QSize& canvas);
    // Canvas mouse events in canvas coordinates, before the editor's own
    // (EditorCanvas): tab ruler, page-size marker, grave-marker upper half.
    virtual bool mousePress(const QPoint& point);
    virtual bool mouseMove(const QPoint& point);
    virtual bool mouseDrag(const QPoint& point);
    virtual bool mouseRelease(const QPoint& point);
    // The context-menu class of a right press on the empty canvas; empty
    // keeps the profile's (DPMENU, RDMENU, PDMENU, DYMENU, DAMENU, YDMENU).
    virtual QString canvasMenu(int mode);
    // After a mode method has switched to `mode`: the thank-you card's
    // first text selected in text mode.
    virtual void enterMode(int mode);
    // The product columns of the layout record, at load (the loader) and
    // at save (SAVE): tab code, centre line, markers, margin, page lock.
    virtual void loadExtras(const LayoutRecord& record);
    virtual void saveExtras(LayoutRecord& record);
    // Before the paper is set (PRINTIT): the print job's copy of the format
    // array, for the prayer cards' ten-inch form and the grave marker's
    // landscape form.
    virtual void prepareSheet(FormatArray& copy, const QString& format, int form, bool landscape);
    // The print's plan, once PrintPlan::make has worked it out from the
    // prepared copy (PRINTIT): item inset, fixed edge allowance, positions
    // printed, turned copy, standard paper. Calendars, procession tags,
    // yahrzeit calendars, post cards, grave markers.
    virtual void preparePlan(PrintPlan& plan, const PrintSettings& settings);
    // The printer, per item of the sheet: shifted and turned items of the
    // reverse-side form, the grave marker's even items and tent sign.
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
