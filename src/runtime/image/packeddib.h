#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

class QImage;

namespace qf::rt {

// A packed device-independent bitmap (DIB) is one block: a bitmap header
// (the 40-byte BITMAPINFOHEADER, one of its longer versions, or the old
// 12-byte BITMAPCOREHEADER), its colour table and the pixel rows. Scanners
// hand pictures over in this form and BMP files carry it after their 14-byte
// file header. All values are little-endian.
struct DibHeader {
    quint32 headerSize = 0;  // first 32-bit value: 12 (core) or 40 and more
    qint32 width = 0;
    qint32 height = 0;  // positive: rows stored bottom-up
    quint16 bitCount = 0;
    quint32 compression = 0;  // 0 for core headers
    quint32 colorsUsed = 0;   // 0 for core headers
    bool isCore() const { return headerSize == 12; }
};

// Reads the header at the start of `dib`. Nothing when the block is shorter
// than its header or the header size is neither 12 nor at least 40.
std::optional<DibHeader> readDibHeader(const QByteArray& dib);

// Entries in the colour table: the colours-used value of an information
// header when it is not 0, otherwise 2, 16 or 256 for 1, 4 or 8 bits per
// pixel and 0 for any other depth.
quint32 dibColorCount(const DibHeader& header);

// Bytes between the header and the pixel rows: 4 per colour entry (3 for a
// core header), plus the three colour masks that follow a 40-byte header
// whose compression is BI_BITFIELDS.
quint32 dibPaletteBytes(const DibHeader& header);

// A BMP file: the 14-byte "BM" file header followed by the whole DIB. Empty
// when the DIB's header cannot be read or its pixel offset lies beyond it.
QByteArray bmpFileFromDib(const QByteArray& dib);

// Writes bmpFileFromDib(dib) to `path`, replacing it atomically. False, with
// `error` set, when the DIB is unreadable or the file cannot be written.
bool writeBmpFile(const QString& path, const QByteArray& dib, QString* error = nullptr);

// The packed DIB of `image` at `bitCount` bits per pixel: a 40-byte header
// (BI_RGB, rows bottom-up, colours used 0), or at 32 bits with an alpha
// channel a 124-byte V5 header with the masks of BI_BITFIELDS, alpha
// included; for 1, 4 and 8 bits the full
// colour table of 2, 16 or 256 entries, and the rows padded to 4 bytes. For
// 1 to 8 bits the image must be Format_Indexed8 with indexes that fit; other
// depths take 24 or 32.
QByteArray packDib(const QImage& image, int bitCount);

}  // namespace qf::rt
