#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

namespace qf {

class FormatArray;
struct LayoutRecord;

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
class ProductExtension : public QObject {
    Q_OBJECT

public:
    explicit ProductExtension(QObject* editor);

    // Guides under the design (never in the design picture) and over it,
    // in widget coordinates of the canvas of size `canvas`; `format` is
    // the editor's CFORMAT.
    virtual void paintUnder(QPainter& painter, const QSize& canvas, int mode,
                            const QString& format);
    virtual void paintOver(QPainter& painter, const QSize& canvas, int mode, const QString& format);
    // Adjusts the canvas size worked out from the format when a design loads.
    virtual void sizeCanvas(QSize& canvas);
    // Canvas mouse events in canvas coordinates, before the editor's own.
    virtual bool mousePress(const QPoint& point);
    virtual bool mouseMove(const QPoint& point);
    virtual bool mouseDrag(const QPoint& point);
    virtual bool mouseRelease(const QPoint& point);
    // The context-menu class of a right press on the empty canvas; empty
    // keeps the profile's.
    virtual QString canvasMenu(int mode);
    // After a mode method has switched to `mode`.
    virtual void enterMode(int mode);
    // The product columns of the layout record, at load and at save.
    virtual void loadExtras(const LayoutRecord& record);
    virtual void saveExtras(LayoutRecord& record);
    // Before the paper is set: the print job's copy of the format array.
    virtual void prepareSheet(FormatArray& copy, const QString& format, int form, bool landscape);
    // The printer, per item of the sheet.
    virtual void placeItem(ItemPlacement& item);
    // The frame of the design picture in canvas pixels (origin bottom left).
    virtual void pictureFrame(QRect& frame);
    // A rich text's RTF just before the renderer draws it.
    virtual void mergeText(int slot, QString& rtf);
};

}  // namespace qf
