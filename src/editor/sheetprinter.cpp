#include "editor/sheetprinter.h"

#include <cups/cups.h>
#include <sys/mman.h>

#include <QCoreApplication>
#include <QPainter>
#include <QPrinter>
#include <memory>
#include <new>
#include <utility>

#include "runtime/image/dibimage.h"
#include "shell/standardshellwindow.h"

namespace qf {

namespace {

// Address space held back while a job draws and given back for the engine
// to end the job in, also after the job stopped for want of memory: ending
// compresses the last page through two buffers of 16 MB each, beside the
// compressor's own state, then writes the fonts and the index of the file's
// parts; 4 MB are kept for those. Never written to, it takes no memory of
// the machine.
class EndingRoom {
public:
    EndingRoom()
        : at_(::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)) {}
    ~EndingRoom() { release(); }
    EndingRoom(const EndingRoom&) = delete;
    EndingRoom& operator=(const EndingRoom&) = delete;
    bool held() const { return at_ != MAP_FAILED; }
    void release() {
        if (held()) ::munmap(at_, kBytes);
        at_ = MAP_FAILED;
    }

private:
    static constexpr size_t kBytes = size_t(36) << 20;
    void* at_;
};

// CUPS pointed at no scheduler while it lives: the engine of a printer
// queue sends its job to CUPS as it ends, and a job to be dropped is then
// sent nowhere (the engine removes its spool file all the same).
struct NoScheduler {
    NoScheduler() { cupsSetServer("/dev/null/no-scheduler"); }
    ~NoScheduler() { cupsSetServer(nullptr); }
    NoScheduler(const NoScheduler&) = delete;
    NoScheduler& operator=(const NoScheduler&) = delete;
};

}  // namespace

SheetPrinter::SheetPrinter(QPrinter& device, PrintPlan plan, PictureSource picture, PlaceItem place,
                           QObject* parent)
    : QObject(parent),
      device_(device),
      plan_(std::move(plan)),
      picture_([picture = std::move(picture)](int) { return picture(); }),
      place_(std::move(place)) {}

SheetPrinter::SheetPrinter(QPrinter& device, PrintPlan plan, int count, bool reverse,
                           SequenceSource items, PlaceItem place, QObject* parent)
    : QObject(parent),
      device_(device),
      plan_(std::move(plan)),
      picture_(std::move(items)),
      place_(std::move(place)),
      sequence_(qMax(0, count)),
      reverse_(reverse) {
    plan_.copies = 1;
}

void SheetPrinter::ABORT() {
    if (running_) cancelled_ = true;
}

bool SheetPrinter::START() {
    if (running_) return false;
    running_ = true;
    cancelled_ = false;
    outOfMemory_ = false;
    error_.clear();
    if (plan_.positions.isEmpty()) {
        error_ = tr("The sheet has no position to print; nothing was printed.");
        running_ = false;
        return false;
    }
    device_.setCopyCount(qMax(1, plan_.copies));
    // A device that makes copies itself gets one sheet; otherwise every copy
    // is printed as a page of its own. A sequence fills as many sheets as
    // its items need.
    const int sheets = sequence_ > 0                      ? plan_.sheetsFor(sequence_)
                       : device_.supportsMultipleCopies() ? 1
                                                          : device_.copyCount();
    if (!device_.isValid()) {
        error_ = printerOpenError(device_);
        running_ = false;
        return false;
    }
    const QSize page(device_.width(), device_.height());
    const bool queue = device_.outputFormat() == QPrinter::NativeFormat;
    EndingRoom room;
    // Before the painter, whose destructor ends an engine still open.
    std::optional<NoScheduler> unsent;
    std::unique_ptr<QPainter> painter;
    bool begun = false;
    // The PDF engine throws std::bad_alloc when it finds no memory for what
    // it writes, and so may the reading of a picture's header: the job
    // stops there, saying so, and the program goes on.
    try {
        if (!room.held()) throw std::bad_alloc();
        // The first item is asked for and checked before the printer is
        // opened: a picture that cannot be drawn at the printed size stops
        // the job with nothing printed, not a sheet short of it.
        std::optional<rt::DesignPicture> picture = askItem(itemNumber(1));
        if (picture) first_ = FirstItem{placement(0, page), std::move(*picture)};
        if (first_ && checkItem(first_->picture, first_->where, tr("Nothing was printed"))) {
            painter = std::make_unique<QPainter>();
            begun = painter->begin(&device_);
            if (!begun) error_ = printerOpenError(device_);
            const int total = sequence_ > 0 ? sequence_ : sheets * int(plan_.positions.size());
            for (int sheet = 0; begun && sheet < sheets && !cancelled_ && error_.isEmpty();
                 ++sheet) {
                if (sheet > 0 && !device_.newPage()) {
                    error_ = tr("The printer stopped while printing.");
                    break;
                }
                printSheet(*painter, sheet, total);
            }
        }
    } catch (const std::bad_alloc&) {
        stopOutOfMemory(notEnoughMemoryToPrint());
    }
    first_.reset();
    if (begun) {
        // Cancelled, or stopped by a picture, memory or the printer.
        const bool stopped = cancelled_ || !error_.isEmpty();
        if (stopped) device_.abort();
        // The engine closes the print's file as it ends, or sends a queue
        // its job, whatever abort() was told: a stopped job is never sent
        // half, to spoil a sheet of pre-cut stock.
        room.release();
        if (stopped && queue) unsent.emplace();
        try {
            const bool ended = painter->end();
            if (!cancelled_ && error_.isEmpty() && !ended)
                error_ = tr("The printer stopped while printing.");
        } catch (const std::bad_alloc&) {
            stopOutOfMemory(notEnoughMemoryToPrint());
            // Its engine still open (and its file), the painter would end it
            // again when destroyed, where nothing catches what that throws:
            // Qt's painting is built without exceptions. It is left open to
            // the end of the program, the job never sent.
            (void)painter.release();
        }
    }
    // What a job stopped for want of memory wrote is no whole print: a file
    // of it goes, rather than stand for one. A job stopped before it opened
    // the printer wrote nothing, and the file there is another print's.
    if (outOfMemory_ && begun) {
        const QString removed = shell::removeUnfinishedPrintFile(device_);
        if (!removed.isEmpty()) error_ += u'\n' + removed;
    }
    outOfMemory_ = false;
    running_ = false;
    return !cancelled_ && error_.isEmpty();
}

void SheetPrinter::stopOutOfMemory(const QString& why) {
    error_ = tr("Printing stopped. %1").arg(why);
    outOfMemory_ = true;
}

QString SheetPrinter::notEnoughMemoryToPrint() {
    return tr("There is not enough memory to print.");
}

std::optional<rt::DesignPicture> SheetPrinter::askItem(int number) {
    try {
        return picture_(number);
    } catch (const std::bad_alloc&) {
        stopOutOfMemory(rt::DibImage::notEnoughMemory());
        return std::nullopt;
    }
}

int SheetPrinter::itemNumber(int done) const {
    return sequence_ == 0 ? 0 : reverse_ ? sequence_ - done + 1 : done;
}

ItemPlacement SheetPrinter::placement(int index, const QSize& page) const {
    ItemPlacement placement =
        plan_.place(plan_.positions[index], device_.logicalDpiX(), device_.logicalDpiY(), page);
    if (place_) place_(placement);
    return placement;
}

bool SheetPrinter::checkItem(const rt::DesignPicture& picture, const ItemPlacement& placement,
                             const QString& outcome) {
    QStringList parts;
    try {
        parts = picture.undrawable(placement.rect);
    } catch (const std::bad_alloc&) {
        stopOutOfMemory(rt::DibImage::notEnoughMemory());
        return false;
    }
    if (parts.isEmpty()) return true;
    error_ = tr("%1: these pictures cannot be printed.\n\n%2")
                 .arg(outcome, parts.join(QLatin1Char('\n')));
    return false;
}

void SheetPrinter::printSheet(QPainter& painter, int sheet, int total) {
    const QSize page(device_.width(), device_.height());
    const int perSheet = int(plan_.positions.size());
    for (int i = 0; i < perSheet; ++i) {
        const int done = sheet * perSheet + i + 1;
        if (sequence_ > 0 && done > sequence_) return;
        // The only point where the job lets Cancel in.
        QCoreApplication::processEvents();
        if (cancelled_) return;
        const int number = itemNumber(done);
        // Asked for anew for every play: a picture draws at the device's own
        // resolution, and a sequence's items differ. The first item was
        // placed and asked for before the job began.
        std::optional<FirstItem> item = std::exchange(first_, std::nullopt);
        if (!item) {
            std::optional<rt::DesignPicture> picture = askItem(number);
            if (!picture) return;
            item = FirstItem{placement(i, page), std::move(*picture)};
        }
        const ItemPlacement& where = item->where;
        if (!playItem(painter, item->picture, where, where.halfTurn, page)) return;
        if (plan_.turnedCopy) {
            const std::optional<rt::DesignPicture> turned = askItem(number);
            if (!turned || !playItem(painter, *turned, where, !where.halfTurn, page)) return;
        }
        emit progress(done, total);
    }
}

bool SheetPrinter::playItem(QPainter& painter, const rt::DesignPicture& picture,
                            const ItemPlacement& where, bool turned, const QSize& page) {
    if (!checkItem(picture, where, tr("Printing stopped"))) return false;
    if (picture.isNull()) return true;
    painter.save();
    if (turned) {
        painter.translate(page.width(), page.height());
        painter.rotate(180);
    }
    const bool whole = picture.play(painter, where.rect);
    painter.restore();
    if (!whole) stopOutOfMemory(rt::DibImage::notEnoughMemory());
    return whole;
}

QString printerOpenError(const QPrinter& device) {
    const QString name = device.outputFormat() == QPrinter::PdfFormat ? device.outputFileName()
                                                                      : device.printerName();
    return name.isEmpty() ? SheetPrinter::tr(
                                "The printer could not be opened; choose one in the printer setup.")
                          : SheetPrinter::tr("The printer \"%1\" could not be opened.").arg(name);
}

}  // namespace qf
