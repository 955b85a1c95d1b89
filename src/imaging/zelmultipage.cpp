/*
 * Keeps all pages of a picture file in memory as DIB images and writes them back on closing.
 * CREATEFROMFILE decodes every frame into pages_, the page methods edit that list and set
 * changed_, and DESTROY has save encode the whole list again when changed_ is set. valid_ guards
 * the page methods: while it is false they do nothing or return null. Locked pages are copies
 * owned by the caller, and UNLOCKPAGE finds them again by pointer.
 */
#include "imaging/zelmultipage.h"

#include <Magick++.h>

#include <QFile>
#include <list>

#include "imaging/zelpaintlib.h"
#include "runtime/fs/atomicfile.h"
#include "runtime/fs/paths.h"
#include "runtime/gui/dispatch.h"
#include "runtime/image/magick.h"

namespace qf {

ZELMULTIPAGE::ZELMULTIPAGE(QObject* owner) : owner_(owner) {}

ZELMULTIPAGE::ZELMULTIPAGE(const QString& fileName, QObject* owner) : owner_(owner) {
    CREATEFROMFILE(fileName);
}

ZELMULTIPAGE::~ZELMULTIPAGE() {
    // Cleared first so that DESTROY, which still saves changes, finds no owner to notify.
    owner_ = nullptr;
    DESTROY();
}

void ZELMULTIPAGE::__NOTIFYOWNER(const char* operation) {
    if (owner_ && rt::hasMethod(owner_, "ONZELPAINTLIBMULTI"))
        rt::invokeMethod(owner_, "ONZELPAINTLIBMULTI",
                         {QVariant::fromValue<QObject*>(this), QString::fromLatin1(operation)});
}

bool ZELMULTIPAGE::CREATEFROMFILE(const QString& fileName) {
    // Must come before file_ changes: it may still save the previous pages, and they belong under
    // the old name.
    DESTROY();
    file_ = rt::resolvePath(fileName);
    const rt::MagickUse use;
    try {
        // Read whole through the one open of a picture file (no larger than
        // any picture file the program reads), then decoded from memory: the
        // picture library opens no file itself.
        QString why;
        QFile device;
        // Read failures are thrown as the library's own exception so that one handler records the
        // text and empties pages_.
        if (!rt::PictureFile::open(file_).read(device, &why))
            throw Magick::Exception(why.toStdString());
        const QByteArray bytes = device.readAll();
        if (device.error() != QFileDevice::NoError)
            throw Magick::Exception(device.errorString().toStdString());
        std::list<Magick::Image> frames;
        Magick::readImages(&frames, Magick::Blob(bytes.constData(), size_t(bytes.size())));
        for (Magick::Image& frame : frames) {
            Magick::Blob blob;
            frame.magick("BMP");
            frame.write(&blob);
            rt::DibImage page = rt::DibImage::fromBytes(
                QByteArray(static_cast<const char*>(blob.data()), qsizetype(blob.length())));
            // One page that cannot be converted rejects the whole file; the pages already appended
            // are cleared in the handler.
            if (page.isNull()) throw Magick::Exception("unreadable page");
            pages_.append(page);
        }
        valid_ = !pages_.isEmpty();
    } catch (const Magick::Exception& e) {
        error_ = QString::fromStdString(e.what());
        pages_.clear();
        valid_ = false;
    }
    // Sent after a failure too, so the owner has to ask ISVALID for the outcome.
    __NOTIFYOWNER("CREATEFROMFILE");
    return valid_;
}

// changed_ stays false here, so nothing is written unless a page is added before closing.
bool ZELMULTIPAGE::CREATE(const QString& fileName) {
    DESTROY();
    file_ = rt::resolvePath(fileName);
    valid_ = true;
    __NOTIFYOWNER("CREATEFROMFILE");
    return valid_;
}

// Unlocking has to happen while valid_ is still true, because UNLOCKPAGE returns early otherwise
// and the loop would never empty locked_. An image its holder has already deleted reads as null in
// the QPointer, and that null still matches its entry.
void ZELMULTIPAGE::DESTROY() {
    if (!valid_) return;
    while (!locked_.isEmpty()) UNLOCKPAGE(locked_.first().image, false);
    if (changed_) save();
    pages_.clear();
    valid_ = false;
    changed_ = false;
    __NOTIFYOWNER("DESTROY");
}

bool ZELMULTIPAGE::save() {
    // With no pages there is nothing to encode: the file on disk stays as it is, and this counts
    // as success.
    if (pages_.isEmpty()) return true;
    const rt::MagickUse use;
    try {
        std::list<Magick::Image> frames;
        for (const rt::DibImage& page : pages_) {
            const QByteArray bmp = page.encoded(rt::ImageFormat::Bmp);
            Magick::Image frame;
            frame.read(Magick::Blob(bmp.constData(), size_t(bmp.size())));
            frames.push_back(frame);
        }
        // Encoded in memory, then written whole by the one write of a file.
        const QString suffix = rt::fileNameOf(file_).contains(QLatin1Char('.'))
                                   ? rt::fileNameOf(file_).section(QLatin1Char('.'), -1).toUpper()
                                   : QString();
        // The format follows the last extension: "scan.tif" gives TIF, while "scan" or "scan."
        // falls back to TIFF.
        const std::string format =
            (suffix.isEmpty() ? QStringLiteral("TIFF") : suffix).toStdString();
        for (Magick::Image& frame : frames) frame.magick(format);
        Magick::Blob blob;
        // The last argument joins all frames into one multi-page result.
        Magick::writeImages(frames.begin(), frames.end(), &blob, true);
        QString why;
        if (!rt::atomicWrite(
                file_, QByteArray(static_cast<const char*>(blob.data()), qsizetype(blob.length())),
                &why))
            throw Magick::Exception(why.toStdString());
        return true;
    } catch (const Magick::Exception& e) {
        error_ = QString::fromStdString(e.what());
        return false;
    }
}

void ZELMULTIPAGE::ADDPAGE(const ZELPAINTLIB& image) {
    if (!valid_ || !image.ISVALID()) return;
    pages_.append(*image.HANDLE());
    changed_ = true;
}

// A page number equal to the count is accepted and appends: with 3 pages, 3 is valid here but not
// in DELETEPAGE.
void ZELMULTIPAGE::INSERTPAGE(const ZELPAINTLIB& image, int page) {
    if (!valid_ || !image.ISVALID() || page < 0 || page > pages_.size()) return;
    pages_.insert(page, *image.HANDLE());
    changed_ = true;
}

void ZELMULTIPAGE::DELETEPAGE(int page) {
    if (!valid_ || page < 0 || page >= pages_.size()) return;
    pages_.removeAt(page);
    changed_ = true;
}

std::unique_ptr<ZELPAINTLIB> ZELMULTIPAGE::CLONEIMAGE(int page) {
    if (!valid_ || page < 0 || page >= pages_.size()) return nullptr;
    return std::make_unique<ZELPAINTLIB>(std::make_unique<rt::DibImage>(pages_[page]), nullptr);
}

std::unique_ptr<ZELPAINTLIB> ZELMULTIPAGE::LOCKPAGE(int page) {
    std::unique_ptr<ZELPAINTLIB> image = CLONEIMAGE(page);
    // Only a pointer is remembered; the caller owns the image, and edits reach the page only
    // through UNLOCKPAGE.
    if (image) locked_.append({image.get(), page});
    return image;
}

void ZELMULTIPAGE::UNLOCKPAGE(ZELPAINTLIB* image, bool changed) {
    if (!valid_) return;
    for (qsizetype i = 0; i < locked_.size(); ++i) {
        if (locked_[i].image.data() != image) continue;
        const int page = locked_[i].page;
        locked_.removeAt(i);
        // The list may have shrunk since the lock: with page 4 of 5 locked and one page deleted, 4
        // < 4 fails and the image is not stored.
        if (changed && image && image->ISVALID() && page < pages_.size()) {
            pages_[page] = *image->HANDLE();
            changed_ = true;
        }
        return;
    }
}

}  // namespace qf
