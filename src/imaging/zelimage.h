#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QPoint>
#include <QSize>

class QPainter;

namespace qf {

// Objects that each own one picture handle and free it when destroyed:
// ZELBITMAP a bitmap, ZELDIB a packed DIB, ZELICON an icon. The base class
// owns nothing of its own.
class ZELIMAGE {
public:
    virtual ~ZELIMAGE() = default;
    virtual bool hasHandle() const { return false; }
    // Frees the handle; a second call frees nothing.
    virtual void DESTROY() {}
    // The picture's size; 0 by 0 without a handle.
    virtual QSize SIZE() const { return {0, 0}; }
};

class ZELBITMAP : public ZELIMAGE {
public:
    explicit ZELBITMAP(const QImage& bitmap = QImage()) : bitmap_(bitmap) {}
    const QImage& HANDLE() const { return bitmap_; }
    // Only a bitmap that is not null is taken; the old one is freed first.
    ZELBITMAP& SETHANDLE(const QImage& bitmap);
    bool hasHandle() const override { return !bitmap_.isNull(); }
    void DESTROY() override { bitmap_ = QImage(); }
    QSize SIZE() const override { return bitmap_.size(); }

private:
    QImage bitmap_;
};

class ZELDIB : public ZELIMAGE {
public:
    explicit ZELDIB(const QByteArray& dib = QByteArray()) : dib_(dib) {}
    const QByteArray& HANDLE() const { return dib_; }
    ZELDIB& SETHANDLE(const QByteArray& dib);
    bool hasHandle() const override { return !dib_.isEmpty(); }
    void DESTROY() override { dib_.clear(); }
    // From the header: an information header's 32-bit or a core header's
    // 16-bit width and height (a bottom-up DIB's height as stored).
    QSize SIZE() const override;

private:
    QByteArray dib_;
};

class ZELICON : public ZELIMAGE {
public:
    explicit ZELICON(const QIcon& icon = QIcon()) : icon_(icon) {}
    const QIcon& HANDLE() const { return icon_; }
    ZELICON& SETHANDLE(const QIcon& icon);
    bool hasHandle() const override { return !icon_.isNull(); }
    void DESTROY() override { icon_ = QIcon(); }
    // The largest size the icon has.
    QSize SIZE() const override;

private:
    QIcon icon_;
};

// Draws the packed DIB `dib` with its top left at (x, y): stretched to
// width x height, or at its own size when either is 0. False, drawing
// nothing, when the DIB cannot be read.
bool DIBDRAWTODC(QPainter& dc, const QByteArray& dib, int x, int y, int width, int height);

// Where a packed DIB's pixel rows start: after the header and colour table.
// 0 when the header cannot be read.
quint32 DIBBITSOFFSET(const QByteArray& dib);

// A drawing object that draws its DIB at an origin and size; a size of 0 by 0
// draws the DIB at its own size. It owns the DIB.
class ZELDIBOBJECT {
public:
    // Without a size, the DIB's own size is taken.
    ZELDIBOBJECT(const QPoint& origin, const ZELDIB& dib);
    ZELDIBOBJECT(const QPoint& origin, const QSize& size, const ZELDIB& dib);
    void DRAW(QPainter& dc) const;
    void DESTROY() { dib_.DESTROY(); }
    QPoint origin() const { return origin_; }
    QSize size() const { return size_; }

private:
    QPoint origin_;
    QSize size_;
    ZELDIB dib_;
};

}  // namespace qf
