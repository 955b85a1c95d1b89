#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include "runtime/image/picturefile.h"

class QIODevice;

namespace qf::rt {

// One EXIF tag of a picture file: its number, the library's name for it and
// its value as text.
struct ExifTag {
    quint16 number = 0;
    QString name;
    QString value;
};

// Resampling filters of DibImage::resize.
enum class ResizeFilter { Bilinear, Box, Gaussian, Hamming };

// The largest picture the program reads, far above any camera's or
// scanner's (a 150-megapixel camera, a letter page scanned at 1200 dpi is
// 135 megapixels), so that a header cannot make a small file take
// gigabytes: at most 268 megapixels (2^28), at most 32767 pixels either way,
// in a file of at most 1 GiB. A larger picture is refused, with that
// reason, before anything is decoded.
constexpr qint64 kMaxPicturePixels = qint64(1) << 28;
constexpr int kMaxPictureSide = 32767;
constexpr qint64 kMaxPictureFileBytes = qint64(1) << 30;

// File formats pictures are written to; the first four are also read.
enum class ImageFormat { Bmp, Jpeg, Pcx, Tiff, Png, Gif };

// One picture as the program's image library holds it: the bitmap and the
// depth its packed DIB has (1, 4, 8, 24 or 32 bits per pixel). Pixels of 1 to
// 8 bits are kept as Format_Indexed8, deeper ones as Format_RGB32, or
// Format_ARGB32 when the file has an alpha channel. A null DibImage stands for
// "no picture": every source answers one when it cannot deliver.
class DibImage {
public:
    DibImage() = default;
    // At `bitsPerPixel` 1, 4 or 8 the image becomes Format_Indexed8 (Qt
    // picks the colours of other formats); when it then has more colours
    // than that depth holds, the depth is 8. Any other value means 24, or 32
    // when asked for or when the image has an alpha channel.
    DibImage(const QImage& image, int bitsPerPixel);

    // Reads the picture file `file` through its descriptor, no larger than
    // `bound` either way, its proportions kept, with memory for the result
    // (and a progressive JPEG's coefficients) only: the rows are averaged
    // down as they are read, a JPEG's after libjpeg decoded it at the
    // smallest n/8 scale that still covers the bound. No thread is started
    // on the way. A picture that fits keeps its own size; an empty bound
    // reads it whole. Scaled pictures have 24 or 32 bits per pixel. BMP (also
    // with OS/2 headers), PCX, JPEG and TIFF are read; the header is checked
    // before the pixels are read, and the file is read as the decoder needs
    // it, never whole. A null image comes with the reason, a sentence, in
    // `why`: no picture of the four formats, damaged or truncated, without
    // pixels, of a kind not read (saying which), beyond the ceiling above or
    // a progressive JPEG whose coefficients would take more than 256 MB
    // (saying which and what to do), not enough memory, or the file could
    // not be opened (its refusal, PictureFile::refusal) or read; `passing`
    // tells the last three, which may not happen next time, from those of
    // the file's content. With `shape` Qt::IgnoreAspectRatio each side is
    // read no larger than the bound's, on its own, for a picture drawn
    // stretched into a box of that size.
    static DibImage fromFile(const PictureFile& file, const QSize& bound = QSize(),
                             QString* why = nullptr, bool* passing = nullptr,
                             Qt::AspectRatioMode shape = Qt::KeepAspectRatio);
    // The same of the file `name` names (PictureFile::open: found without
    // regard to letter case, a stored Windows path with a drive letter looked
    // for in "assets/" (see resolvePath), reached through the walk).
    static DibImage fromFile(const QString& name);
    static DibImage fromFile(const QString& name, const QSize& bound, QString* why = nullptr,
                             bool* passing = nullptr,
                             Qt::AspectRatioMode shape = Qt::KeepAspectRatio);
    // The same from the bytes of a picture file.
    static DibImage fromBytes(const QByteArray& fileBytes);
    static DibImage fromBytes(const QByteArray& fileBytes, const QSize& bound);
    // The reason a read gives when memory ran out.
    static QString notEnoughMemory();
    // The size of the picture in a file, read from its header only; empty,
    // with the reason in `why`, when the file holds no picture of the four
    // formats or one beyond the limits, or cannot be opened or read, or
    // memory runs short for reading it (then `passing` is true).
    static QSize sizeOfFile(const PictureFile& file, QString* why = nullptr,
                            bool* passing = nullptr);
    static QSize sizeOfFile(const QString& name, QString* why = nullptr, bool* passing = nullptr);
    // From a packed DIB (see packeddib.h).
    static DibImage fromPackedDib(const QByteArray& dib);

    bool isNull() const { return image_.isNull(); }
    int width() const { return image_.width(); }
    int height() const { return image_.height(); }
    int bitsPerPixel() const { return bits_; }
    const QImage& image() const { return image_; }
    // The EXIF tags of the file the picture was read from whole, in the
    // file's order; they stay with the picture through its changes.
    const QList<ExifTag>& exif() const { return exif_; }

    // A copy at 32 bits per pixel; the source stays as it is.
    DibImage to32Bit() const;
    // Turns the picture clockwise (as seen on screen) by `degrees`; the
    // bitmap grows to the rotated picture's bounding box, filled with
    // `background` outside it. Multiples of 90 are exact and 90 and 270 swap
    // width and height. The result has 32 bits per pixel. False when the
    // turn cannot be made (short of memory): the picture stays unturned.
    [[nodiscard]] bool rotate(double degrees, QRgb background);

    // Changes in place through GraphicsMagick. Each leaves the picture at 32
    // bits per pixel (its alpha channel kept); a picture the library cannot
    // change stays as it is.
    void grayscale();
    void invert();
    // Resamples to `size` with `filter`; `blur` widens (above 1) or narrows
    // (below 1) the filter. An empty size or a blur of 0 or less changes
    // nothing.
    void resize(const QSize& size, ResizeFilter filter, double blur);
    // Maps each sample linearly so that `black` becomes 0 and `white` 255,
    // with `gamma` bending the values between (1 keeps them straight). Both
    // points are on the 0 to 255 scale and may lie beyond it.
    void level(double black, double gamma, double white);
    // Changes the brightness by `percent` (-100 black, 0 none).
    void lighten(double percent);
    // Lays `other` over the picture with its top left at `at` (parts
    // outside are cut off), its alpha channel blending; 32 bits per pixel
    // afterwards. False when `other` is null or misses the picture.
    bool paste(const DibImage& other, const QPoint& at);
    // Lays the picture over `background` (stretched to its size when it
    // is not null) or else over `colour`, leaving 24 bits per pixel.
    void flatten(const DibImage& background, const QColor& colour);
    // Keeps the part `rect` (clipped to the picture) at the picture's depth;
    // nothing when that part is empty.
    void crop(const QRect& rect);

    // The picture as a packed DIB of its depth.
    QByteArray packedDib() const;
    // The bytes of a picture file; empty when it cannot be encoded.
    QByteArray encoded(ImageFormat format) const;
    // Writes encoded(format) to `path`, replacing it atomically.
    bool save(const QString& path, ImageFormat format, QString* error = nullptr) const;

private:
    // The picture in `file` (open, at any position) read no larger than
    // `bound` (whole when empty) in `shape`; null with the reason in `why`
    // and whether it is a passing one in `passing` (see fromFile).
    static DibImage read(QIODevice& file, const QSize& bound, Qt::AspectRatioMode shape,
                         QString* why, bool* passing);
    // Takes `changed` (32 bits per pixel) as the picture, keeping the tags.
    void takeChanged(const QImage& changed);

    QImage image_;
    int bits_ = 0;
    QList<ExifTag> exif_;
};

}  // namespace qf::rt
