#include "editor/sheetprinter.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPrinter>
#include <new>
#include <utility>

#include "runtime/image/dibimage.h"

namespace qf {

SheetPrinter::SheetPrinter(QPrinter& device, PrintPlan plan, PictureSource picture, PlaceItem place,
                           QObject* parent)
    : QObject(parent),
      device_(device),
      plan_(std::move(plan)),
      picture_([picture = std::move(picture)](int) { return picture(); }),
      place_(std::move(place)),
      job_(device) {}

SheetPrinter::SheetPrinter(QPrinter& device, PrintPlan plan, int count, bool reverse,
                           SequenceSource items, PlaceItem place, QObject* parent)
    : QObject(parent),
      device_(device),
      plan_(std::move(plan)),
      picture_(std::move(items)),
      place_(std::move(place)),
      sequence_(qMax(0, count)),
      reverse_(reverse),
      job_(device) {
    plan_.copies = 1;
}

void SheetPrinter::ABORT() {
    job_.cancel();
}

bool SheetPrinter::START() {
    if (job_.isRunning()) return false;
    device_.setCopyCount(qMax(1, plan_.copies));
    // A device that makes copies itself gets one sheet; otherwise every copy
    // is printed as a page of its own. A sequence fills as many sheets as
    // its items need.
    const int sheets = sequence_ > 0                      ? plan_.sheetsFor(sequence_)
                       : device_.supportsMultipleCopies() ? 1
                                                          : device_.copyCount();
    const int total = sequence_ > 0 ? sequence_ : sheets * int(plan_.positions.size());
    return job_.run([&] {
        if (plan_.positions.isEmpty()) {
            job_.fail(tr("The sheet has no position to print; nothing was printed."));
            return;
        }
        for (int sheet = 0; sheet < sheets && !job_.stopped(); ++sheet) printSheet(sheet, total);
    });
}

std::optional<rt::DesignPicture> SheetPrinter::askItem(int number) {
    try {
        return picture_(number);
    } catch (const std::bad_alloc&) {
        job_.outOfMemory(rt::DibImage::notEnoughMemory());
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

bool SheetPrinter::itemsWhole() const {
    const QSize page(device_.width(), device_.height());
    const QRect printed(QPoint(0, 0), page);
    for (int i = 0; i < plan_.positions.size(); ++i)
        if (!printed.contains(placement(i, page).rect)) return false;
    return true;
}

bool SheetPrinter::checkItem(const rt::DesignPicture& picture, const ItemPlacement& placement) {
    QStringList parts;
    try {
        parts = picture.undrawable(placement.rect);
    } catch (const std::bad_alloc&) {
        job_.outOfMemory(rt::DibImage::notEnoughMemory());
        return false;
    }
    if (parts.isEmpty()) return true;
    // Checked before the item is drawn: before the first, nothing is printed.
    job_.fail(tr("%1: these pictures cannot be printed.\n\n%2")
                  .arg(job_.opened() ? tr("Printing stopped") : tr("Nothing was printed"),
                       parts.join(QLatin1Char('\n'))));
    return false;
}

void SheetPrinter::printSheet(int sheet, int total) {
    const QSize page(device_.width(), device_.height());
    const int perSheet = int(plan_.positions.size());
    for (int i = 0; i < perSheet; ++i) {
        const int done = sheet * perSheet + i + 1;
        if (sequence_ > 0 && done > sequence_) return;
        // The only point where the job lets Cancel in.
        job_.letCancelIn();
        if (job_.stopped()) return;
        const int number = itemNumber(done);
        // Asked for anew for every play: a picture draws at the device's own
        // resolution, and a sequence's items differ.
        const std::optional<rt::DesignPicture> picture = askItem(number);
        if (!picture) return;
        const ItemPlacement where = placement(i, page);
        // A later sheet's page is begun with its first item, so a job
        // stopped at a sheet's end ends with that sheet.
        const bool beginsPage = sheet > 0 && i == 0;
        if (!playItem(*picture, where, where.halfTurn, page, beginsPage)) return;
        if (plan_.turnedCopy) {
            const std::optional<rt::DesignPicture> turned = askItem(number);
            if (!turned || !playItem(*turned, where, !where.halfTurn, page, false)) return;
        }
        job_.itemDone();
        emit progress(done, total);
    }
}

bool SheetPrinter::playItem(const rt::DesignPicture& picture, const ItemPlacement& where,
                            bool turned, const QSize& page, bool beginsPage) {
    if (!checkItem(picture, where)) return false;
    // Opened at the first item, drawn or left out, once it is checked; so is
    // each later page.
    if (beginsPage && !job_.newPage()) return false;
    QPainter* painter = job_.painter();
    if (!painter) return false;
    if (picture.isNull()) return true;
    painter->save();
    if (turned) {
        painter->translate(page.width(), page.height());
        painter->rotate(180);
    }
    const bool whole = picture.play(*painter, where.rect);
    painter->restore();
    if (!whole) job_.outOfMemory(rt::DibImage::notEnoughMemory());
    return whole;
}

}  // namespace qf
