#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "editor/printplan.h"
#include "runtime/gui/designpicture.h"
#include "runtime/gui/printjob.h"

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
    // The picture of item `number` of a sequence job.
    using SequenceSource = std::function<rt::DesignPicture(int number)>;
    // The product's placement extras for one item (shift, turn).
    using PlaceItem = std::function<void(ItemPlacement&)>;

    // A copies job: the same design in every position printed, the plan's
    // copy count of sheets.
    SheetPrinter(QPrinter& device, PrintPlan plan, PictureSource picture, PlaceItem place = {},
                 QObject* parent = nullptr);
    // A sequence job: `count` different items laid over the positions
    // printed, sheet after sheet, in one copy; item n is asked for with its
    // number, from 1 up, or from `count` down when `reverse`.
    SheetPrinter(QPrinter& device, PrintPlan plan, int count, bool reverse, SequenceSource items,
                 PlaceItem place = {}, QObject* parent = nullptr);

    // Runs the job, one page per sheet, as an rt::PrintJob (which says
    // what a stopped job leaves). True when every sheet went out; false when
    // cancelled, when the plan prints no position, when the printer could
    // not be opened or failed, or when a picture of an item cannot be drawn
    // at the size it prints (rt::DesignPicture::undrawable; checked before
    // the item is drawn, so nothing is printed when it is the first), or
    // when memory runs short for asking for, checking or drawing an item or
    // for writing the job, error() then saying why (empty for a cancel).
    bool START();
    // Stops the running job before its next item.
    Q_INVOKABLE void ABORT();

    bool isRunning() const { return job_.isRunning(); }
    bool wasCancelled() const { return job_.wasCancelled(); }
    QString error() const { return job_.error(); }
    // What to tell the clerk of a job that did not go out whole.
    QString report() const { return job_.report(); }
    // The job went whole to a file that held an earlier print.
    bool replacedAFile() const { return job_.replacedAFile(); }
    // The job went whole to a printer that was stopped: it holds it.
    bool printerStopped() const { return job_.printerStopped(); }
    const PrintPlan& plan() const { return plan_; }
    // Whether every position of a sheet lies whole inside what the device
    // prints on its page, as START places it by `plan` (the job's own
    // where none is given).
    bool itemsWhole(const PrintPlan* plan = nullptr) const;
    // Whether each item is judged as it is drawn: where something drawn on
    // it falls outside what the device prints, it would be cut, and the
    // job draws no further (cut()). A blank edge outside loses nothing.
    void judgeCuts(bool judged) { judgeCuts_ = judged; }
    // An item judged would be cut.
    bool cut() const { return cut_; }
    // The job's last look before it goes to a printer
    // (rt::PrintJob::checkBeforeSending).
    void checkBeforeSending(std::function<QString()> check) {
        job_.checkBeforeSending(std::move(check));
    }
    // The device the job prints on.
    QPrinter& device() const { return device_; }

signals:
    // After each item drawn or left out: items done of all items of the job.
    void progress(int done, int total);
    // While the job is sent to a printer: `left` bytes of its `size` have
    // left this computer.
    void sent(qint64 left, qint64 size);

private:
    void printSheet(int sheet, int total);
    // The number item `done` (from 1) of the job is asked for with.
    int itemNumber(int done) const;
    // Where position `index` of a sheet prints by `plan`, the product's
    // extras applied.
    ItemPlacement placement(int index, const QSize& page, const PrintPlan& plan) const;
    // Whether `picture` played at `where` on `page`, turned where `turned`,
    // draws anything outside what the device prints (the page itself).
    bool drawsOutside(const rt::DesignPicture& picture, const ItemPlacement& where, bool turned,
                      const QSize& page);
    // False, the job stopped saying what cannot be drawn, when a picture of
    // the item would be left out.
    bool checkItem(const rt::DesignPicture& picture, const ItemPlacement& placement);
    // Plays `picture` at `where`, on a new page first when `beginsPage`;
    // false, the job stopped, when a picture of it cannot be drawn or the
    // page is refused.
    bool playItem(const rt::DesignPicture& picture, const ItemPlacement& where, bool turned,
                  const QSize& page, bool beginsPage);
    // The picture of item `number`; none, the job stopped, when memory runs
    // short for it.
    std::optional<rt::DesignPicture> askItem(int number);

    QPrinter& device_;
    PrintPlan plan_;
    SequenceSource picture_;
    PlaceItem place_;
    int sequence_ = 0;  // items of a sequence job; 0 for a copies job
    bool reverse_ = false;
    bool judgeCuts_ = false;
    bool cut_ = false;
    rt::PrintJob job_;
};

}  // namespace qf
