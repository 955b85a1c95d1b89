/*
 * Keeps one picture in memory and lets callers load, change, query, save and draw it, leaving the
 * pixel work to rt::DibImage. Each source method builds a new picture and hands it to replace,
 * which empties the object, takes the picture and reports through __NOTIFYOWNER. Rotation,
 * resampling and the colour changes run make32Bit first, then edit the picture in place and
 * report. A null picture_ means an empty object, so ISVALID has to be tested before the picture is
 * touched. The free functions at the end fetch pictures from resources or the screen and work out
 * the size for drawing into a window.
 */
#include "imaging/zelpaintlib.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QResource>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <optional>

#include "runtime/fs/paths.h"
#include "runtime/gui/dispatch.h"

namespace qf {

namespace {

// The file format of an upper-case format name or extension: BMP for names
// it does not know, none for the formats that have no writer here.
std::optional<rt::ImageFormat> formatNamed(const QString& name) {
    // No format at all is a different answer from an unknown name: callers give up on the first
    // and write BMP for the second.
    if (name == QLatin1String("ICO") || name == QLatin1String("J2K") ||
        name == QLatin1String("JP2"))
        return std::nullopt;
    if (name == QLatin1String("JPG") || name == QLatin1String("JPEG")) return rt::ImageFormat::Jpeg;
    if (name == QLatin1String("PCX")) return rt::ImageFormat::Pcx;
    if (name == QLatin1String("PNG")) return rt::ImageFormat::Png;
    if (name == QLatin1String("TIF") || name == QLatin1String("TIFF")) return rt::ImageFormat::Tiff;
    if (name == QLatin1String("GIF")) return rt::ImageFormat::Gif;
    // The empty string ends here too, so a file name without an extension is saved as BMP.
    return rt::ImageFormat::Bmp;
}

}  // namespace

ZELPAINTLIB::ZELPAINTLIB(QObject* owner) : owner_(owner) {}

// The owner hears CREATEFROMFILE while the constructor is still running, before the caller has the
// new pointer. A failed load shows only in ISVALID. Overrides in a subclass are not reached from
// here, as its part of the object does not exist yet.
ZELPAINTLIB::ZELPAINTLIB(const QString& fileName, QObject* owner) : owner_(owner) {
    CREATEFROMFILE(fileName);
}

ZELPAINTLIB::ZELPAINTLIB(std::unique_ptr<rt::DibImage> picture, QObject* owner) : owner_(owner) {
    // A picture without pixels is dropped here, so that a set picture_ can stand for a usable one.
    // INITPTR is sent in either case.
    if (picture && !picture->isNull()) {
        picture_ = std::move(picture);
        transparent_ = picture_->image().hasAlphaChannel();
    }
    __NOTIFYOWNER("INITPTR");
}

ZELPAINTLIB::~ZELPAINTLIB() = default;

bool ZELPAINTLIB::ISVALID() const {
    return picture_ != nullptr;
}

int ZELPAINTLIB::WIDTH() const {
    return ISVALID() ? picture_->width() : 0;
}

int ZELPAINTLIB::HEIGHT() const {
    return ISVALID() ? picture_->height() : 0;
}

int ZELPAINTLIB::BITPERPIXEL() const {
    return ISVALID() ? picture_->bitsPerPixel() : 0;
}

QByteArray ZELPAINTLIB::INFOHEADER() const {
    return ISVALID() ? picture_->packedDib() : QByteArray();
}

bool ZELPAINTLIB::USEGDI() const {
    return ISVALID() && useGdi_;
}

// Answers whether the flag could be stored, not its value: USEGDI(false) on a valid picture
// returns true.
bool ZELPAINTLIB::USEGDI(bool on) {
    if (!ISVALID()) return false;
    useGdi_ = on;
    __NOTIFYOWNER("USEGDI");
    return true;
}

// An object that is already empty reports nothing, so a second call is silent. The settings are
// cleared before the owner is told, which therefore sees an empty object. The string format and
// the EXIF model belong to the object and stay.
void ZELPAINTLIB::DESTROY() {
    if (!ISVALID()) return;
    picture_.reset();
    useGdi_ = transparent_ = hasBackground_ = false;
    background_ = QColor();
    __NOTIFYOWNER("DESTROY");
}

// The new picture is already built when this is called, so for a moment both exist. A failed load
// still costs the old picture. An owner of a filled object hears two messages, DESTROY and then
// the operation.
bool ZELPAINTLIB::replace(std::unique_ptr<rt::DibImage> picture, const char* operation) {
    DESTROY();
    if (picture && !picture->isNull()) {
        picture_ = std::move(picture);
        // Has to follow DESTROY, which resets the flag.
        transparent_ = picture_->image().hasAlphaChannel();
    }
    __NOTIFYOWNER(operation);
    return ISVALID();
}

// Only blanks at the end are cut, so that "a.ico  " is still recognised as an icon. An icon leaves
// the picture null, and replace then empties the object and reports as for any failed load.
bool ZELPAINTLIB::CREATEFROMFILE(const QString& fileName) {
    QString name = fileName;
    while (name.endsWith(QLatin1Char(' '))) name.chop(1);
    name = name.toLower();
    std::unique_ptr<rt::DibImage> picture;
    if (!name.endsWith(QLatin1String(".ico")))
        picture = std::make_unique<rt::DibImage>(rt::DibImage::fromFile(name));
    return replace(std::move(picture), "CREATEFROMFILE");
}

bool ZELPAINTLIB::CREATEFROMPTR(const QByteArray& fileBytes) {
    return replace(std::make_unique<rt::DibImage>(rt::DibImage::fromBytes(fileBytes)),
                   "CREATEFROMPTR");
}

bool ZELPAINTLIB::CREATEFROMHDIB(const QByteArray& packedDib) {
    return replace(std::make_unique<rt::DibImage>(rt::DibImage::fromPackedDib(packedDib)),
                   "CREATEFROMHDIB");
}

bool ZELPAINTLIB::CREATEFROMRESOURCENAME(const QString& name) {
    return replace(std::make_unique<rt::DibImage>(DIBCREATEFROMRESOURCE(name)),
                   "CREATEFROMRESOURCENAME");
}

// The number becomes a decimal name, so 101 looks up ":/bitmaps/101".
bool ZELPAINTLIB::CREATEFROMRESOURCEID(quint32 number) {
    return replace(std::make_unique<rt::DibImage>(DIBCREATEFROMRESOURCE(QString::number(number))),
                   "CREATEFROMRESOURCEID");
}

bool ZELPAINTLIB::CREATEFROMSCREEN(int left, int top, int right, int bottom) {
    return replace(std::make_unique<rt::DibImage>(DIBCOPYSCREENTOBITMAP(left, top, right, bottom)),
                   "CREATEFROMSCREEN");
}

// The blank is made at 32 bits and rt::DibImage is given the wanted depth. A width or height of
// zero or less, or a blank that cannot be allocated, leaves the picture null, and the call then
// ends as a failed source.
bool ZELPAINTLIB::CREATE(int width, int height, int bitsPerPixel, bool white) {
    std::unique_ptr<rt::DibImage> picture;
    if (width > 0 && height > 0) {
        QImage blank(width, height, QImage::Format_RGB32);
        if (!blank.isNull()) {
            blank.fill(white ? Qt::white : Qt::black);
            picture = std::make_unique<rt::DibImage>(blank, bitsPerPixel);
        }
    }
    return replace(std::move(picture), "CREATE");
}

// An empty object is left alone, so this cannot serve to fill one. Any mode other than 1 reads the
// ordinary clipboard.
void ZELPAINTLIB::FROMCLIPBOARD(int mode) {
    if (!ISVALID()) return;
    const QImage image = QGuiApplication::clipboard()->image(mode == 1 ? QClipboard::Selection
                                                                       : QClipboard::Clipboard);
    if (!image.isNull()) {
        // Silences the DESTROY inside, so the owner hears FROMCLIPBOARD alone. The flag must be
        // lowered again before the final message.
        quiet_ = true;
        DESTROY();
        quiet_ = false;
        // Alpha needs the fourth byte, so only pictures that have it are kept at 32 bits.
        picture_ = std::make_unique<rt::DibImage>(image, image.hasAlphaChannel() ? 32 : 24);
        transparent_ = image.hasAlphaChannel();
    }
    __NOTIFYOWNER("FROMCLIPBOARD");
}

void ZELPAINTLIB::TOCLIPBOARD() {
    if (!ISVALID()) return;
    QGuiApplication::clipboard()->setImage(picture_->image());
}

// The copy is made without an owner, so its INITPTR reaches nobody. Just the pixels go over: the
// background colour, the GDI flag, the string format and the EXIF model start at their defaults,
// and transparency is read afresh from the new picture.
std::unique_ptr<ZELPAINTLIB> ZELPAINTLIB::COPY(int bitsPerPixel) const {
    if (!ISVALID()) return nullptr;
    return std::make_unique<ZELPAINTLIB>(
        std::make_unique<rt::DibImage>(picture_->image(), bitsPerPixel), nullptr);
}

// Needs a valid picture: on an empty object the depth is 0 and picture_ would be followed while
// null. Callers test ISVALID first.
void ZELPAINTLIB::make32Bit() {
    if (BITPERPIXEL() == 32) return;
    // The copy must exist before DESTROY frees the picture it is made from.
    auto copy = std::make_unique<rt::DibImage>(picture_->to32Bit());
    quiet_ = true;
    DESTROY();
    quiet_ = false;
    picture_ = std::move(copy);
}

bool ZELPAINTLIB::ROTATEDEG(double degrees, quint32 background) {
    if (!ISVALID()) return false;
    make32Bit();
    // The lowest byte of the colour is red and the third is blue, the reverse of qRgb's layout.
    // 0x00ff8000 gives red 0, green 128 and blue 255.
    if (!picture_->rotate(degrees, qRgb(int(background & 0xff), int((background >> 8) & 0xff),
                                        int((background >> 16) & 0xff))))
        return false;
    __NOTIFYOWNER("ROTATE");
    return true;
}

void ZELPAINTLIB::GRAYSCALE() {
    if (!ISVALID()) return;
    make32Bit();
    picture_->grayscale();
    __NOTIFYOWNER("MAKEGRAYSCALE");
}

void ZELPAINTLIB::INVERT() {
    if (!ISVALID()) return;
    make32Bit();
    picture_->invert();
    __NOTIFYOWNER("INVERT");
}

// Shared by the four RESIZE methods, which differ in filter, reach and the name reported. The size
// is passed on unchecked.
void ZELPAINTLIB::resize(int width, int height, rt::ResizeFilter filter, double blur,
                         const char* operation) {
    if (!ISVALID()) return;
    make32Bit();
    picture_->resize(QSize(width, height), filter, blur);
    __NOTIFYOWNER(operation);
}

void ZELPAINTLIB::RESIZEBILINEAR(int width, int height) {
    resize(width, height, rt::ResizeFilter::Bilinear, 1.0, "RESIZEBILINEAR");
}

void ZELPAINTLIB::RESIZEBOX(int width, int height, double filter) {
    resize(width, height, rt::ResizeFilter::Box, filter, "RESIZEBOX");
}

void ZELPAINTLIB::RESIZEGAUSSIAN(int width, int height, double filter) {
    resize(width, height, rt::ResizeFilter::Gaussian, filter, "RESIZEGAUSSIAN");
}

void ZELPAINTLIB::RESIZEHAMMING(int width, int height, double filter) {
    resize(width, height, rt::ResizeFilter::Hamming, filter, "RESIZEHAMMING");
}

// Turns the contrast into the black and white points that level expects. With contrast 2 and
// middle 128 they are 128 - 64 = 64 and 128 + 63.5 = 191.5, so 128 stays in place and distances
// from it double. With 0.5 they lie outside the range, at -128 and 382, which pulls samples
// towards the middle. A contrast of zero or less would divide by zero or swap the points, so the
// level step is skipped, though the owner still hears CONTRAST.
void ZELPAINTLIB::CHANGECONTRAST(double contrast, quint8 middle) {
    if (!ISVALID()) return;
    make32Bit();
    // The samples that land on 0 and 255.
    if (contrast > 0)
        picture_->level(middle - middle / contrast, 1.0, middle + (255 - middle) / contrast);
    __NOTIFYOWNER("CONTRAST");
}

void ZELPAINTLIB::CHANGELIGHTNESS(int lightness) {
    if (!ISVALID()) return;
    make32Bit();
    picture_->lighten(lightness);
    __NOTIFYOWNER("LIGHTNESS");
}

void ZELPAINTLIB::CHANGEINTENSITY(double gamma, quint8 black, double white) {
    if (!ISVALID()) return;
    make32Bit();
    // The order differs from this method's own parameters: level takes gamma between the two
    // points.
    picture_->level(black, gamma, white);
    __NOTIFYOWNER("INTENSITY");
}

// Works on a copy of the other picture, which stays as it was. An alpha of 256 or more skips the
// fading step.
bool ZELPAINTLIB::PASTESUBIMAGE(const ZELPAINTLIB* other, int x, int y, int alpha) {
    if (!ISVALID() || !other || !other->ISVALID()) return false;
    QImage laid = other->picture_->image().convertToFormat(QImage::Format_ARGB32);
    if (alpha < 256) {
        QImage faded(laid.size(), QImage::Format_ARGB32);
        // Starting from full transparency, the painter leaves the colours as they are and scales
        // only their alpha.
        faded.fill(Qt::transparent);
        QPainter p(&faded);
        // An alpha of 128 gives an opacity of 0.5; negative values count as 0.
        p.setOpacity(std::clamp(alpha, 0, 256) / 256.0);
        p.drawImage(0, 0, laid);
        // Painting has to end before the image is handed on.
        p.end();
        laid = faded;
    }
    return picture_->paste(rt::DibImage(laid, 32), QPoint(x, y));
}

void ZELPAINTLIB::COMPOSITE(bool useOwnBackground, const QColor& colour, const ZELPAINTLIB* other) {
    if (!ISVALID()) return;
    // The picture's own colour needs both the request and a stored colour; otherwise the caller's
    // colour is used. It is passed to flatten even when another picture is given.
    const QColor under = useOwnBackground && hasBackground_ ? background_ : colour;
    picture_->flatten(other && other->ISVALID() ? *other->picture_ : rt::DibImage(), under);
    // No alpha is left to blend, so later drawing takes the plain path.
    transparent_ = false;
}

void ZELPAINTLIB::CROP(int left, int top, int right, int bottom) {
    if (!ISVALID()) return;
    // A QRect built from two points includes both corners, hence the - 1: from left 10 to right 50
    // it is 40 pixels wide.
    picture_->crop(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
    __NOTIFYOWNER("CROP");
}

// Finds the rows by reading the DIB's own header. An 8-bit picture with a 40-byte header and a
// colour count of 0 has 256 entries of 4 bytes, so its rows start at 40 + 1024 = 1064.
QByteArray ZELPAINTLIB::BITMAPBITS() const {
    if (!ISVALID()) return {};
    const QByteArray dib = picture_->packedDib();
    // A full header is 40 bytes, and the fields read below lie within it.
    if (dib.size() < 40) return {};
    // Reads a little-endian number, highest byte first: 28 00 00 00 in hex is 40. The cast to
    // uchar stops bytes from 0x80 up from being sign-extended into the higher bits.
    const auto field = [&dib](int at, int bytes) {
        quint32 v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | uchar(dib[at + i]);
        return v;
    };
    const quint32 headerSize = field(0, 4);
    const quint32 bits = field(14, 2);
    quint32 colours = field(32, 4);
    // In a DIB header a count of 0 means the full table for depths up to 8 bits, and no table
    // above that.
    if (colours == 0 && bits <= 8) colours = 1u << bits;
    const qsizetype start = qsizetype(headerSize) + qsizetype(colours) * 4;
    return start < dib.size() ? dib.mid(start) : QByteArray();
}

int ZELPAINTLIB::EXIFTAGCOUNT() const {
    return ISVALID() ? int(picture_->exif().size()) : 0;
}

QString ZELPAINTLIB::EXIFGETTAG(const QString& name) const {
    if (EXIFTAGCOUNT() <= 0) return {};
    for (const rt::ExifTag& tag : picture_->exif())
        if (tag.name.compare(name, Qt::CaseInsensitive) == 0) return tag.value;
    return {};
}

// The pointer leads into the picture's tag list, so callers read it at once and do not keep it.
const rt::ExifTag* ZELPAINTLIB::exifTag(quint32 number) const {
    if (EXIFTAGCOUNT() <= 0) return nullptr;
    for (const rt::ExifTag& tag : picture_->exif())
        if (tag.number == number) return &tag;
    return nullptr;
}

QString ZELPAINTLIB::EXIFGETTAGSHORTNAME(quint32 number) const {
    const rt::ExifTag* tag = exifTag(number);
    return tag ? tag->name : QString();
}

QString ZELPAINTLIB::EXIFGETTAGDESCRIPTION(quint32 number) const {
    const rt::ExifTag* tag = exifTag(number);
    if (!tag) return {};
    QString words;
    for (qsizetype i = 0; i < tag->name.size(); ++i) {
        const QChar c = tag->name[i];
        // A blank goes in only where a capital follows something other than a capital, so runs of
        // capitals stay whole: "ExifIFDPointer" becomes "Exif IFDPointer".
        if (i > 0 && c.isUpper() && !tag->name[i - 1].isUpper()) words += QLatin1Char(' ');
        words += c;
    }
    return words;
}

QString ZELPAINTLIB::EXIFGETTAGVALUE(quint32 number) const {
    const rt::ExifTag* tag = exifTag(number);
    return tag ? tag->value : QString();
}

bool ZELPAINTLIB::save(const QString& fileName, rt::ImageFormat format) const {
    return ISVALID() && picture_->save(fileName, format);
}

bool ZELPAINTLIB::SAVEAS(const QString& fileName) {
    // The blanks are cut so that they do not become part of the extension.
    const QString file = rt::fileNameOf(fileName.trimmed());
    // Only the text after the last dot counts: "a.tar.png" is PNG.
    const auto format = formatNamed(
        file.contains(QLatin1Char('.')) ? file.section(QLatin1Char('.'), -1).toUpper() : QString());
    return format && save(fileName, *format);
}

bool ZELPAINTLIB::SAVEASJPEG(const QString& fileName) {
    return save(fileName, rt::ImageFormat::Jpeg);
}

bool ZELPAINTLIB::SAVEASPNG(const QString& fileName) {
    return save(fileName, rt::ImageFormat::Png);
}

bool ZELPAINTLIB::SAVEASTIFF(const QString& fileName) {
    return save(fileName, rt::ImageFormat::Tiff);
}

QByteArray ZELPAINTLIB::ASSTRING() const {
    const auto format = formatNamed(stringFormat_);
    return ISVALID() && format ? picture_->encoded(*format) : QByteArray();
}

// The bytes come back even when they could not be loaded; ISVALID tells whether they were.
QByteArray ZELPAINTLIB::ASSTRING(const QByteArray& fileBytes) {
    CREATEFROMPTR(fileBytes);
    return fileBytes;
}

// The upper case matters because formatNamed compares exactly. Any name is accepted: "webp" is
// stored as "WEBP" and later encodes as BMP.
QString ZELPAINTLIB::ASSTRINGFILEFORMAT(const QString& format) {
    stringFormat_ = format.toUpper();
    return stringFormat_;
}

void ZELPAINTLIB::SHOWDC(rt::RasterSurface& dc) {
    SHOWEXDC(dc, 0, 0);
}

void ZELPAINTLIB::SHOWEXDC(rt::RasterSurface& dc, int x, int y) {
    if (!ISVALID()) return;
    const QImage& image = picture_->image();
    dc.drawPicture(x, y, image.width(), image.height(), image);
}

void ZELPAINTLIB::STRETCHDC(rt::RasterSurface& dc, quint32 x, quint32 y, double zoom) {
    if (!ISVALID()) return;
    const QImage& image = picture_->image();
    // The scaled size is cut to whole pixels: a width of 101 at zoom 0.5 draws 50.
    dc.drawPicture(int(x), int(y), int(image.width() * zoom), int(image.height() * zoom), image);
}

void ZELPAINTLIB::STRETCHEXDC(rt::RasterSurface& dc, const QRect& target, const QRect& source) {
    STRETCHEXDRAWDCBACKGROUND(dc, target, source, nullptr);
}

void ZELPAINTLIB::STRETCHDRAWDC(rt::RasterSurface& dc, int x, int y, int width, int height) {
    if (!ISVALID()) return;
    dc.drawPicture(x, y, width, height, picture_->image());
}

void ZELPAINTLIB::SHOWFITTOWINDOWINDC(const QWidget* window, rt::RasterSurface& dc) {
    if (!ISVALID()) return;
    DIBSHOWFITTOWINDOWINDC(picture_.get(), window, dc);
}

bool ZELPAINTLIB::ISTRANSPARENT() const {
    return ISVALID() && transparent_;
}

// Answers the value passed in even on an empty object, where nothing is stored.
bool ZELPAINTLIB::ISTRANSPARENT(bool on) {
    if (ISVALID()) transparent_ = on;
    return on;
}

bool ZELPAINTLIB::HASBACKGROUNDCOLOR() const {
    return ISVALID() && hasBackground_;
}

// The caller's colour is left untouched when the answer is false.
bool ZELPAINTLIB::GETBACKGROUNDCOLOR(QColor* colour) const {
    if (!HASBACKGROUNDCOLOR() || !colour) return false;
    *colour = background_;
    return true;
}

bool ZELPAINTLIB::SETBACKGROUNDCOLOR(const QColor& colour) {
    // Refusing invalid colours means that a set hasBackground_ goes with a usable background_.
    if (!ISVALID() || !colour.isValid()) return false;
    background_ = colour;
    hasBackground_ = true;
    return true;
}

void ZELPAINTLIB::STRETCHEXDRAWDCBACKGROUND(rt::RasterSurface& dc, const QRect& target,
                                            const QRect& source, const QColor* background) {
    if (!ISVALID()) return;
    const QImage& image = picture_->image();
    // Blending needs a colour, the flag and a real alpha channel. The flag alone can be switched
    // on for an opaque picture, which is then copied directly.
    if (!background || !transparent_ || !image.hasAlphaChannel()) {
        dc.drawPicture(target.x(), target.y(), target.width(), target.height(), image,
                       rt::PictureBlend::Copy, 0, source);
        return;
    }
    // A null source stands for the whole picture, and any other is clipped to the picture's edges.
    const QRect part = (source.isNull() ? image.rect() : source) & image.rect();
    // The part is blended at its own size and stretched afterwards. RGB32 carries no alpha, so the
    // final draw gets an opaque picture.
    QImage laid(part.size(), QImage::Format_RGB32);
    laid.fill(*background);
    QPainter p(&laid);
    p.drawImage(QPoint(0, 0), image, part);
    p.end();
    dc.drawPicture(target.x(), target.y(), target.width(), target.height(), laid);
}

void ZELPAINTLIB::__NOTIFYOWNER(const char* operation) {
    // owner_ is a QPointer and turns null once the owner is deleted, so a late message is dropped.
    // quiet_ silences steps that belong to a larger operation.
    if (!owner_ || !rt::hasMethod(owner_, "ONZELPAINTLIB") || quiet_) return;
    rt::invokeMethod(owner_, "ONZELPAINTLIB",
                     {QVariant::fromValue(this), QString::fromLatin1(operation)});
}

QSize fitToWindowSize(const QSize& picture, const QSize& clientArea) {
    if (picture.isEmpty()) return QSize(0, 0);
    // One more than the client area each way, as the window's rectangle
    // counts its right and bottom edges in.
    const double width = clientArea.width() + 1;
    const double height = clientArea.height() + 1;
    double scale = 1.0;
    // The side that overshoots more sets the scale. A 400 x 200 picture in a 199 x 199 client area
    // has ratios 2 and 1, so the scale is 0.5 and the result 200 x 100.
    if (picture.width() > width || picture.height() > height)
        scale = 1.0 / std::max(picture.width() / width, picture.height() / height);
    // Fractions are cut off, so a very thin picture can lose a side: 1000 x 1 in a 99 x 99 area
    // gives 100 x 0.
    return QSize(int(picture.width() * scale), int(picture.height() * scale));
}

rt::DibImage DIBCREATEFROMRESOURCE(const QString& name) {
    // A slash would lead into another resource folder, and an empty name would mean the folder
    // itself.
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) return {};
    const QResource resource(QStringLiteral(":/bitmaps/") + name);
    if (!resource.isValid()) return {};
    // Resources may be stored compressed, so the unpacked bytes are used.
    return rt::DibImage::fromBytes(resource.uncompressedData());
}

rt::DibImage DIBCOPYSCREENTOBITMAP(int left, int top, int right, int bottom) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    const QSize size = screen->size();
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, size.width());
    bottom = std::min(bottom, size.height());
    // A rectangle wholly off the screen ends here: on a screen 1920 wide, 2000 to 2100 is clamped
    // to 2000 to 1920.
    if (right <= left || bottom <= top) return {};
    const QImage grab = screen->grabWindow(0, left, top, right - left, bottom - top).toImage();
    if (grab.isNull()) return {};
    // The grab is treated as opaque, so the alpha byte is dropped and 24 bits hold the colours.
    return rt::DibImage(grab.convertToFormat(QImage::Format_RGB32), 24);
}

// A missing picture or window draws nothing, so an empty object's HANDLE can be passed as it is.
void DIBSHOWFITTOWINDOWINDC(const rt::DibImage* picture, const QWidget* window,
                            rt::RasterSurface& dc) {
    if (!picture || picture->isNull() || !window) return;
    const QSize size = fitToWindowSize(picture->image().size(), window->size());
    dc.drawPicture(0, 0, size.width(), size.height(), picture->image());
}

}  // namespace qf
