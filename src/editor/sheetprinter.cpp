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
      picture_(std::move(picture)),
      place_(std::move(place)) {}

void SheetPrinter::ABORT() {
    if (running_) cancelled_ = true;
}

bool SheetPrinter::START() {
    if (running_) return false;
    running_ = true;
    cancelled_ = false;
    error_.clear();
    device_.setCopyCount(qMax(1, plan_.copies));
    // A device that makes copies itself gets one sheet; otherwise every copy
    // is printed as a page of its own.
    const int sheets = device_.supportsMultipleCopies() ? 1 : device_.copyCount();
    QPainter painter;
    if (!device_.isValid() || !painter.begin(&device_)) {
        const QString name = device_.outputFormat() == QPrinter::PdfFormat
                                 ? device_.outputFileName()
                                 : device_.printerName();
        error_ = name.isEmpty()
                     ? tr("The printer could not be opened; choose one in the printer setup.")
                     : tr("The printer \"%1\" could not be opened.").arg(name);
        running_ = false;
        return false;
    }
    const int total = sheets * plan_.items();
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
    const int items = plan_.items();
    for (int k = 1; k <= items; ++k) {
        // The only point where the job lets Cancel in.
        QCoreApplication::processEvents();
        if (cancelled_) return;
        ItemPlacement placement = plan_.place(k, dpiX, dpiY, page);
        if (place_) place_(placement);
        const rt::DesignPicture picture = picture_();
        if (!picture.isNull()) {
            painter.save();
            if (placement.halfTurn) {
                painter.translate(page.width(), page.height());
                painter.rotate(180);
            }
            picture.play(painter, placement.rect);
            painter.restore();
        }
        emit progress(sheet * items + k, total);
    }
}

}  // namespace qf
