#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <memory>

#include "runtime/image/dibimage.h"
#include "runtime/image/rastersurface.h"

class QWidget;

namespace qf {

// The program's image object: one picture, filled from a file or another
// source, rotated, measured and drawn into raster surfaces. Every change of
// its content is reported to an owner that has a method
// ONZELPAINTLIB(image, operation) (an invokable taking the image as
// ZELPAINTLIB* or QObject* and the operation's name as a QString); an owner
// without it is not told. The operations are virtual so that subclasses can
// override them for the class's own calls too.
class ZELPAINTLIB : public QObject {
    Q_OBJECT
public:
    explicit ZELPAINTLIB(QObject* owner = nullptr);
    // Loads `fileName` with CREATEFROMFILE.
    ZELPAINTLIB(const QString& fileName, QObject* owner);
    // Takes over a picture (the owner is told INITPTR).
    ZELPAINTLIB(std::unique_ptr<rt::DibImage> picture, QObject* owner);
    // Frees the picture without telling the owner, which may be gone by now;
    // DESTROY() is the call that tells.
    ~ZELPAINTLIB() override;

    // The picture (PDIBOBJECT); null when there is none.
    rt::DibImage* HANDLE() const { return picture_.get(); }
    QObject* owner() const { return owner_; }

    virtual bool ISVALID() const;
    // Size and depth of the picture's packed DIB; 0 without a picture.
    virtual int WIDTH() const;
    virtual int HEIGHT() const;
    virtual int BITPERPIXEL() const;
    // The packed DIB (header, colour table, rows); empty without a picture.
    virtual QByteArray INFOHEADER() const;
    virtual bool USEGDI() const;
    virtual bool USEGDI(bool on);

    virtual void DESTROY();
    // The explicit end of the object's life: DESTROY.
    void AXIT() { DESTROY(); }

    // Sources: each first empties the object, then takes the new picture,
    // tells the owner the operation's name whether or not it succeeded, and
    // answers ISVALID().
    // A file found without regard to case; names ending in ".ico" (after
    // trailing blanks) are never loaded.
    virtual bool CREATEFROMFILE(const QString& fileName);
    // The bytes of a picture file.
    virtual bool CREATEFROMPTR(const QByteArray& fileBytes);
    // A packed DIB, as a scanner hands it over.
    virtual bool CREATEFROMHDIB(const QByteArray& packedDib);
    // A bitmap resource of the program, by name or by number (see
    // DIBCREATEFROMRESOURCE).
    virtual bool CREATEFROMRESOURCENAME(const QString& name);
    virtual bool CREATEFROMRESOURCEID(quint32 number);
    // A copy of the screen rectangle from (left, top) to (right, bottom),
    // clamped to the screen; nothing where the platform cannot grab it.
    virtual bool CREATEFROMSCREEN(int left, int top, int right, int bottom);
    // A blank picture of `bitsPerPixel`: black, or white when `white`.
    virtual bool CREATE(int width, int height, int bitsPerPixel, bool white);

    // Replaces a valid picture with the clipboard's (`mode` 0) or the
    // selection's (1) picture when it holds one; the owner hears
    // FROMCLIPBOARD either way.
    virtual void FROMCLIPBOARD(int mode);
    // Puts the picture on the clipboard.
    virtual void TOCLIPBOARD();

    // An independent copy at `bitsPerPixel` (1, 4, 8, 24 or 32), without an
    // owner; null without a picture. The caller owns it.
    virtual std::unique_ptr<ZELPAINTLIB> COPY(int bitsPerPixel) const;

    // Turns the picture clockwise by `degrees` after taking it to 32 bits
    // per pixel; `background` (a Windows COLORREF, 0x00bbggrr) fills the
    // corners of angles that are not right angles. The owner hears ROTATE.
    // False, the picture as it was and the owner told nothing, without a
    // picture or when the turn finds no memory.
    [[nodiscard]] virtual bool ROTATEDEG(double degrees, quint32 background);

    // Changes in place. All but CROP take the picture to 32 bits per pixel
    // first, without telling the owner; the owner then hears the change.
    virtual void GRAYSCALE();  // the owner hears MAKEGRAYSCALE
    virtual void INVERT();
    // Resampling to width x height. `filter` widens (above 1) or narrows
    // (below 1) the filter's reach; 1 is its own.
    virtual void RESIZEBILINEAR(int width, int height);
    virtual void RESIZEBOX(int width, int height, double filter);
    virtual void RESIZEGAUSSIAN(int width, int height, double filter);
    virtual void RESIZEHAMMING(int width, int height, double filter);
    // Multiplies each sample's distance from `middle` by `contrast` (above 0;
    // 1 keeps the picture). The owner hears CONTRAST.
    virtual void CHANGECONTRAST(double contrast, quint8 middle);
    // Brightness by `lightness` percent (-100 black). The owner hears
    // LIGHTNESS.
    virtual void CHANGELIGHTNESS(int lightness);
    // Samples from `black` to `white` (0 to 255) spread over the whole range
    // along the curve of `gamma`. The owner hears INTENSITY.
    virtual void CHANGEINTENSITY(double gamma, quint8 black, double white);
    // Lays the picture of `other` (none: nothing) over this one with its top
    // left at (x, y); `alpha` 256 is opaque, less lets this picture show
    // through. Answers whether anything was pasted. Nobody is told.
    virtual bool PASTESUBIMAGE(const ZELPAINTLIB* other, int x, int y, int alpha = 256);
    // Lays a transparent picture over a background, leaving 24 bits per
    // pixel: over `other`'s picture when given, else over the picture's own
    // background colour when `useOwnBackground` and it has one, else over
    // `colour`. Nobody is told.
    virtual void COMPOSITE(bool useOwnBackground, const QColor& colour,
                           const ZELPAINTLIB* other = nullptr);
    // Keeps the part from (left, top) up to, not including, (right, bottom),
    // at the picture's depth.
    virtual void CROP(int left, int top, int right, int bottom);

    // The rows of the packed DIB, after its header and colour table; empty
    // without a picture.
    virtual QByteArray BITMAPBITS() const;

    // EXIF tags of the file the picture was read from. The model is kept
    // for the caller (-1 at first); the library has one set of tags, so it
    // does not change the answers. Queries answer the empty string without
    // a picture, without tags, or for a tag the picture lacks. Names match
    // without regard to case.
    virtual int EXIFTAGCOUNT() const;
    virtual int EXIFMODEL() const { return exifModel_; }
    virtual int EXIFMODEL(int model) { return exifModel_ = model; }
    virtual QString EXIFGETTAG(const QString& name) const;
    virtual QString EXIFGETTAGSHORTNAME(quint32 number) const;
    // The name in words ("DateTimeOriginal" is "Date Time Original").
    virtual QString EXIFGETTAGDESCRIPTION(quint32 number) const;
    virtual QString EXIFGETTAGVALUE(quint32 number) const;

    // Saving, replacing the file atomically; each answers whether the file
    // was written. SAVEAS picks the format by the name's extension (BMP,
    // JPG or JPEG, PCX, PNG, TIF or TIFF, GIF; BMP for any other but ICO,
    // J2K and JP2, which have no writer here).
    virtual bool SAVEAS(const QString& fileName);
    virtual bool SAVEASJPEG(const QString& fileName);
    virtual bool SAVEASPNG(const QString& fileName);
    virtual bool SAVEASTIFF(const QString& fileName);

    // The picture as the bytes of a file in the string format: "BMP" (also
    // for names it does not know), "JPG" or "JPEG", "PCX", "PNG", "TIF" or
    // "TIFF", "GIF". "ICO", "J2K" and "JP2" have no writer here and give
    // empty bytes, as does an empty object.
    virtual QByteArray ASSTRING() const;
    // Loads the picture from the bytes of a file with CREATEFROMPTR and
    // answers `fileBytes`.
    virtual QByteArray ASSTRING(const QByteArray& fileBytes);
    virtual QString ASSTRINGFILEFORMAT() const { return stringFormat_; }
    // Stores the name upper-cased and answers it.
    virtual QString ASSTRINGFILEFORMAT(const QString& format);

    // Draws the whole picture at its own size with its top left at (0, 0)
    // or at (x, y) of `dc`.
    virtual void SHOWDC(rt::RasterSurface& dc);
    virtual void SHOWEXDC(rt::RasterSurface& dc, int x, int y);
    // Draws the whole picture at (x, y), `zoom` times its own size.
    virtual void STRETCHDC(rt::RasterSurface& dc, quint32 x, quint32 y, double zoom);
    // Draws the part `source` of the picture (all of it when null)
    // stretched into `target`.
    virtual void STRETCHEXDC(rt::RasterSurface& dc, const QRect& target, const QRect& source);
    // Draws the whole picture stretched into (x, y, width, height) of `dc`;
    // see RasterSurface::drawPicture for the meaning of negative extents.
    virtual void STRETCHDRAWDC(rt::RasterSurface& dc, int x, int y, int width, int height);
    // Draws the picture at the top left of `dc`, scaled down to fit the
    // client area of `window` (never enlarged).
    virtual void SHOWFITTOWINDOWINDC(const QWidget* window, rt::RasterSurface& dc);

    // Transparency and background colour of the picture, for the display
    // control. A picture with an alpha channel starts transparent.
    virtual bool ISTRANSPARENT() const;
    virtual bool ISTRANSPARENT(bool on);
    virtual bool HASBACKGROUNDCOLOR() const;
    virtual bool GETBACKGROUNDCOLOR(QColor* colour) const;
    virtual bool SETBACKGROUNDCOLOR(const QColor& colour);
    // Draws the part `source` of the picture stretched into `target`. With
    // a `background` and a transparent picture, the picture is laid over
    // that colour first.
    virtual void STRETCHEXDRAWDCBACKGROUND(rt::RasterSurface& dc, const QRect& target,
                                           const QRect& source, const QColor* background);

protected:
    virtual void __NOTIFYOWNER(const char* operation);

private:
    // Replaces the picture as every source does: DESTROY, take, notify.
    bool replace(std::unique_ptr<rt::DibImage> picture, const char* operation);
    // The resampling changes: 32 bits, resample, notify.
    void resize(int width, int height, rt::ResizeFilter filter, double blur, const char* operation);
    // Takes the picture to 32 bits per pixel without telling the owner.
    void make32Bit();

    std::unique_ptr<rt::DibImage> picture_;
    QPointer<QObject> owner_;
    bool save(const QString& fileName, rt::ImageFormat format) const;
    // The tag numbered `number`; null without one.
    const rt::ExifTag* exifTag(quint32 number) const;

    bool quiet_ = false;
    int exifModel_ = -1;
    QString stringFormat_ = QStringLiteral("BMP");
    // Per-picture settings, cleared with the picture.
    bool useGdi_ = false;
    bool transparent_ = false;
    bool hasBackground_ = false;
    QColor background_;
};

// The size at which DIBSHOWFITTOWINDOWINDC draws a picture of `picture`
// pixels into a window of `clientArea`: the picture's own size when it fits
// in one pixel more than the client area each way, else scaled down to fit
// that with its aspect ratio kept. Empty for an empty picture.
QSize fitToWindowSize(const QSize& picture, const QSize& clientArea);

// The bitmap resource `name` of the program (a file under ":/bitmaps/";
// a number is its decimal name); null when there is none.
rt::DibImage DIBCREATEFROMRESOURCE(const QString& name);
// A copy of the screen rectangle, clamped to the primary screen; null when
// the rectangle is empty or the platform cannot grab the screen.
rt::DibImage DIBCOPYSCREENTOBITMAP(int left, int top, int right, int bottom);

// Draws `picture` at (0, 0) of `dc` at fitToWindowSize() for `window`.
void DIBSHOWFITTOWINDOWINDC(const rt::DibImage* picture, const QWidget* window,
                            rt::RasterSurface& dc);

}  // namespace qf
