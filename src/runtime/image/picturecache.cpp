#include "runtime/image/picturecache.h"

#include <cmath>
#include <new>

#include "runtime/image/dibimage.h"

namespace qf::rt {

namespace {

// How large to decode a picture: within `bound` (empty: whole) in `shape`.
struct Decode {
    QSize bound;
    Qt::AspectRatioMode shape = Qt::KeepAspectRatio;
};

// How to decode a `whole` picture so that, turned by `degrees`, it still
// covers `cover`: stretched, each way no larger than drawn when the turn is
// by quarters; else its proportions kept. Stretched and turned by another
// angle, it takes no more pixels than the drawn size: its proportions must
// stay for the turn, so one way it is drawn larger than decoded.
Decode decodeBound(const QSize& whole, int degrees, const QSize& cover, Qt::AspectRatioMode shape) {
    if (cover.isEmpty() || whole.isEmpty()) return {};
    const int turn = (degrees % 360 + 360) % 360;
    if (shape == Qt::IgnoreAspectRatio && turn % 90 == 0) {
        const QSize bound = whole.boundedTo(turn % 180 == 0 ? cover : cover.transposed());
        if (bound == whole) return {};
        return {bound, Qt::IgnoreAspectRatio};
    }
    const double a = degrees * M_PI / 180.0;
    const double c = std::abs(std::cos(a));
    const double s = std::abs(std::sin(a));
    const double turnedW = whole.width() * c + whole.height() * s;
    const double turnedH = whole.width() * s + whole.height() * c;
    const double across = cover.width() / turnedW;
    const double down = cover.height() / turnedH;
    const double scale =
        shape == Qt::IgnoreAspectRatio ? std::sqrt(across * down) : std::max(across, down);
    if (scale >= 1.0) return {};
    return {QSize(int(std::ceil(whole.width() * scale)), int(std::ceil(whole.height() * scale)))};
}

// The key of a file's picture decoded as `decode` says and turned.
QByteArray pictureKey(const QString& path, const QByteArray& identity, int degrees,
                      const Decode& decode) {
    return path.toUtf8() + '\0' + identity + '\0' + QByteArray::number(degrees) + '\0' +
           QByteArray::number(decode.bound.width()) +
           (decode.shape == Qt::IgnoreAspectRatio ? '+' : 'x') +
           QByteArray::number(decode.bound.height());
}

qint64 imageBytes(const QImage& image) {
    return image.sizeInBytes();
}

}  // namespace

PictureCache::PictureCache(qint64 limitBytes) : limit_(limitBytes) {}

PictureCache& PictureCache::shared() {
    // A few photos at full size, or a sheet's worth at print size.
    static PictureCache cache(qint64(192) << 20);
    return cache;
}

QImage PictureCache::picture(const QString& name, int degrees, const QSize& cover, QString* why,
                             Qt::AspectRatioMode shape) try {
    return picture(PictureFile::open(name), degrees, cover, why, shape);
} catch (const std::bad_alloc&) {
    if (why) *why = DibImage::notEnoughMemory();
    return {};
}

// Short of memory anywhere on the way, the answer is that of a read that
// finds none; nothing is kept half.
QImage PictureCache::picture(const PictureFile& opened, int degrees, const QSize& cover,
                             QString* why, Qt::AspectRatioMode shape) try {
    const QString& path = opened.path();
    if (!opened.isOpen()) {
        forget(path);
        if (why) *why = opened.refusal();
        return {};
    }
    const QByteArray& identity = opened.identity();
    auto file = files_.find(path);
    if (file != files_.end() && file->second.identity != identity) {
        forget(path);
        file = files_.end();
    }
    if (file == files_.end()) {
        QString unread;
        bool passing = false;
        const QSize size = DibImage::sizeOfFile(opened, &unread, &passing);
        // A file that could not be read may be read next time.
        if (passing) {
            if (why) *why = unread;
            return {};
        }
        file = files_.emplace(path, FileState{identity, size, unread, {}}).first;
    }
    if (file->second.size.isEmpty()) {
        if (why) *why = file->second.why;
        return {};
    }
    const Decode decode = decodeBound(file->second.size, degrees, cover, shape);
    const QByteArray key = pictureKey(path, identity, degrees, decode);
    QImage image = find(key);
    if (!image.isNull()) return image;
    const auto unread = file->second.unread.find(key);
    if (unread != file->second.unread.end()) {
        if (why) *why = unread->second;
        return {};
    }
    QString reason;
    bool passing = false;
    DibImage decoded = DibImage::fromFile(opened, decode.bound, &reason, &passing, decode.shape);
    ++decodes_;
    if (decoded.isNull()) {
        // The file's content will not read better next time; memory may be
        // found, and a read error of the disk or network may pass.
        if (!passing) file->second.unread.emplace(key, reason);
        if (why) *why = reason;
        return {};
    }
    // A turn that cannot be made fails as a read short of memory does, and
    // is tried again next time.
    if (!decoded.rotate(degrees, qRgb(0, 0, 0))) {
        if (why) *why = DibImage::notEnoughMemory();
        return {};
    }
    image = decoded.image();
    keep(key, path, image);
    return image;
} catch (const std::bad_alloc&) {
    if (why) *why = DibImage::notEnoughMemory();
    return {};
}

bool PictureCache::holds(const QString& name, int degrees, const QSize& cover,
                         Qt::AspectRatioMode shape) const {
    return holds(PictureFile::open(name), degrees, cover, shape);
}

bool PictureCache::holds(const PictureFile& opened, int degrees, const QSize& cover,
                         Qt::AspectRatioMode shape) const {
    if (!opened.isOpen()) return true;
    const QString& path = opened.path();
    const QByteArray& identity = opened.identity();
    const auto file = files_.find(path);
    if (file == files_.end() || file->second.identity != identity) return false;
    if (file->second.size.isEmpty()) return true;
    const Decode decode = decodeBound(file->second.size, degrees, cover, shape);
    return index_.count(pictureKey(path, identity, degrees, decode)) > 0;
}

QImage PictureCache::derived(const QByteArray& key, const std::function<QImage()>& make) {
    const QByteArray tagged = QByteArrayLiteral("derived\0") + key;
    QImage image = find(tagged);
    if (!image.isNull()) return image;
    image = make();
    if (!image.isNull()) keep(tagged, QString(), image);
    return image;
}

void PictureCache::forget(const QString& path) {
    files_.erase(path);
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->path == path) {
            bytes_ -= imageBytes(it->image);
            index_.erase(it->key);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

void PictureCache::clear() {
    entries_.clear();
    index_.clear();
    files_.clear();
    bytes_ = 0;
}

QImage PictureCache::find(const QByteArray& key) {
    const auto it = index_.find(key);
    if (it == index_.end()) return {};
    entries_.splice(entries_.begin(), entries_, it->second);
    return it->second->image;
}

void PictureCache::keep(const QByteArray& key, const QString& path, const QImage& image) {
    entries_.push_front(Entry{key, path, image});
    try {
        index_[key] = entries_.begin();
    } catch (const std::bad_alloc&) {
        entries_.pop_front();
        throw;
    }
    bytes_ += imageBytes(image);
    trim();
}

void PictureCache::trim() {
    // The newest entry stays even when it alone is over the limit: its caller
    // holds it anyway.
    while (bytes_ > limit_ && entries_.size() > 1) {
        const Entry& last = entries_.back();
        bytes_ -= imageBytes(last.image);
        index_.erase(last.key);
        entries_.pop_back();
    }
}

}  // namespace qf::rt
