#include "editor/sheetprinter.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPrinter>

namespace qf {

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
    QPainter painter;
    if (!device_.isValid() || !painter.begin(&device_)) {
        error_ = printerOpenError(device_);
        running_ = false;
        return false;
    }
    const int total = sequence_ > 0 ? sequence_ : sheets * int(plan_.positions.size());
    for (int sheet = 0; sheet < sheets && !cancelled_; ++sheet) {
        if (sheet > 0 && !device_.newPage()) {
            error_ = tr("The printer stopped while printing.");
            break;
        }
        printSheet(painter, sheet, total);
    }
    if (cancelled_) device_.abort();
    const bool ended = painter.end();
    if (!cancelled_ && error_.isEmpty() && !ended)
        error_ = tr("The printer stopped while printing.");
    running_ = false;
    return !cancelled_ && error_.isEmpty();
}

void SheetPrinter::printSheet(QPainter& painter, int sheet, int total) {
    const int dpiX = device_.logicalDpiX();
    const int dpiY = device_.logicalDpiY();
    const QSize page(device_.width(), device_.height());
    const int perSheet = int(plan_.positions.size());
    for (int i = 0; i < perSheet; ++i) {
        const int done = sheet * perSheet + i + 1;
        if (sequence_ > 0 && done > sequence_) return;
        // The only point where the job lets Cancel in.
        QCoreApplication::processEvents();
        if (cancelled_) return;
        const int number = sequence_ == 0 ? 0 : reverse_ ? sequence_ - done + 1 : done;
        ItemPlacement placement = plan_.place(plan_.positions[i], dpiX, dpiY, page);
        if (place_) place_(placement);
        playItem(painter, placement, placement.halfTurn, number, page);
        if (plan_.turnedCopy) playItem(painter, placement, !placement.halfTurn, number, page);
        emit progress(done, total);
    }
}

void SheetPrinter::playItem(QPainter& painter, const ItemPlacement& placement, bool turned,
                            int number, const QSize& page) const {
    // Asked for anew for every play: a picture draws at the device's own
    // resolution, and a sequence's items differ.
    const rt::DesignPicture picture = picture_(number);
    if (picture.isNull()) return;
    painter.save();
    if (turned) {
        painter.translate(page.width(), page.height());
        painter.rotate(180);
    }
    picture.play(painter, placement.rect);
    painter.restore();
}

QString printerOpenError(const QPrinter& device) {
    const QString name = device.outputFormat() == QPrinter::PdfFormat ? device.outputFileName()
                                                                      : device.printerName();
    return name.isEmpty() ? SheetPrinter::tr(
                                "The printer could not be opened; choose one in the printer setup.")
                          : SheetPrinter::tr("The printer \"%1\" could not be opened.").arg(name);
}

}  // namespace qf
