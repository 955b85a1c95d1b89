#include "editor/sheetprinter.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <cmath>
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
      job_(device) {
    job_.onSending([this](qint64 left, qint64 size) { emit sent(left, size); });
}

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
    job_.onSending([this](qint64 left, qint64 size) { emit sent(left, size); });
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
    cut_ = false;
    return job_.run([&] {
        if (plan_.positions.isEmpty()) {
            job_.fail(tr("The sheet has no position to print; nothing was printed."));
            return;
        }
        for (int sheet = 0; sheet < sheets && !job_.stopped() && !cut_; ++sheet)
            printSheet(sheet, total);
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

ItemPlacement SheetPrinter::placement(int index, const QSize& page, const PrintPlan& plan) const {
    ItemPlacement placement =
        plan.place(plan.positions[index], device_.logicalDpiX(), device_.logicalDpiY(), page);
    if (place_) place_(placement);
    return placement;
}

bool SheetPrinter::itemsWhole(const PrintPlan* plan) const {
    const PrintPlan& placed = plan ? *plan : plan_;
    const QSize page(device_.width(), device_.height());
    const QRect printed(QPoint(0, 0), page);
    for (int i = 0; i < placed.positions.size(); ++i)
        if (!printed.contains(placement(i, page, placed).rect)) return false;
    return true;
}

bool SheetPrinter::drawsOutside(const rt::DesignPicture& picture, const ItemPlacement& where,
                                bool turned, const QSize& page) {
    // Where the item lands: turned, about the middle of the page.
    const QRect rect = turned ? QRect(page.width() - where.rect.right() - 1,
                                      page.height() - where.rect.bottom() - 1, where.rect.width(),
                                      where.rect.height())
                              : where.rect;
    const QRect printed(QPoint(0, 0), page);
    if (printed.contains(rect) || picture.isNull()) return false;
    // Drawn anew, coarsely (what is drawn is looked for, not how), as the
    // job plays it, and each spot of it not blank looked at where it lands.
    constexpr double kJudgedDpi = 72;
    const double fx = std::min(1.0, kJudgedDpi / device_.logicalDpiX());
    const double fy = std::min(1.0, kJudgedDpi / device_.logicalDpiY());
    QImage drawn(std::max(1, int(std::ceil(rect.width() * fx))),
                 std::max(1, int(std::ceil(rect.height() * fy))), QImage::Format_RGB32);
    if (drawn.isNull()) throw std::bad_alloc();
    drawn.fill(Qt::white);
    {
        QPainter painter(&drawn);
        painter.scale(fx, fy);
        painter.translate(-rect.left(), -rect.top());
        if (turned) {
            painter.translate(page.width(), page.height());
            painter.rotate(180);
        }
        if (!picture.play(painter, where.rect)) throw std::bad_alloc();
    }
    for (int y = 0; y < drawn.height(); ++y) {
        const double at = rect.top() + (y + 0.5) / fy;
        const bool rowInside = at >= 0 && at <= page.height();
        const auto* line = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        for (int x = 0; x < drawn.width(); ++x) {
            if ((line[x] & 0xffffff) == 0xffffff) continue;
            const double across = rect.left() + (x + 0.5) / fx;
            if (!rowInside || across < 0 || across > page.width()) return true;
        }
    }
    return false;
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
        const ItemPlacement where = placement(i, page, plan_);
        // An item that would come out cut ends the drawing: the job is told
        // before anything is sent.
        if (judgeCuts_) {
            try {
                cut_ = drawsOutside(*picture, where, where.halfTurn, page) ||
                       (plan_.turnedCopy && drawsOutside(*picture, where, !where.halfTurn, page));
            } catch (const std::bad_alloc&) {
                job_.outOfMemory(rt::DibImage::notEnoughMemory());
                return;
            }
            if (cut_) return;
        }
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
