#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "editor/printplan.h"
#include "runtime/gui/designpicture.h"

class QPrinter;

namespace qf {

// The one printer of every product: plays the design picture into each item
// position of the sheet as the plan places it. The job runs on the UI thread
// inside START; events are processed between items so a Cancel click is
// handled, and the job stops before the next item.
class SheetPrinter : public QObject {
    Q_OBJECT
public:
    // The design picture, asked for anew for every item; a null picture
    // leaves that item out.
    using PictureSource = std::function<rt::DesignPicture()>;
    // The product's placement extras for one item (shift, turn).
    using PlaceItem = std::function<void(ItemPlacement&)>;

    SheetPrinter(QPrinter& device, PrintPlan plan, PictureSource picture, PlaceItem place = {},
                 QObject* parent = nullptr);

    // Runs the job: the plan's copy count of sheets, one page each. True when
    // every sheet went out; false when cancelled or when the printer could
    // not be opened or failed, error() then saying why (empty for a cancel).
    bool START();
    // Stops the running job before its next item.
    Q_INVOKABLE void ABORT();

    bool isRunning() const { return running_; }
    bool wasCancelled() const { return cancelled_; }
    QString error() const { return error_; }
    const PrintPlan& plan() const { return plan_; }

signals:
    // After each item drawn or left out: items done of all items of the job.
    void progress(int done, int total);

private:
    void printSheet(QPainter& painter, int sheet, int total);

    QPrinter& device_;
    PrintPlan plan_;
    PictureSource picture_;
    PlaceItem place_;
    bool running_ = false;
    bool cancelled_ = false;
    QString error_;
};

}  // namespace qf
