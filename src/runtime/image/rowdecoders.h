#pragma once

#include <QSize>

class QIODevice;

namespace qf::rt {

class PictureBuilder;

// Our own readers of BMP, PCX, JPEG and TIFF files. Each reads from `file` (a
// file or the bytes of one, read from the start and seeked in as it needs,
// never read whole) and hands the rows to `into` in file order, so that
// memory goes by the picture asked for, not by the picture in the file.
//
// The size functions read the header only and answer an empty size when
// there is no header of their format. The read functions answer false for
// a damaged or cut-off file, one of a kind they do not read, or one
// `into` cannot hold; the caller checks the size against the ceiling
// before it reads.

// BMP: Windows headers of 40 to 124 bytes and the OS/2 ones, 1, 4, 8, 16,
// 24 and 32 bits per pixel, RLE4, RLE8 and bit fields, rows bottom-up or
// top-down.
QSize bmpSize(QIODevice& file);
bool readBmp(QIODevice& file, PictureBuilder& into);

// PCX: 1 to 8 bits in one plane, 1 bit in up to four planes, 8 bits in
// three (RGB) or four (RGBA); RLE or plain.
QSize pcxSize(QIODevice& file);
bool readPcx(QIODevice& file, PictureBuilder& into);

// JPEG: baseline and progressive, grey, YCbCr, RGB, CMYK and YCCK, through
// libjpeg line by line, decoded at the smallest of its scales n/8 that still
// covers the picture fitted into the builder's bound. CMYK inks are taken
// as stored inverted. Damaged or cut short means a warning of libjpeg other
// than the harmless ones (bytes before a marker, an unknown JFIF version or
// Adobe colour transform), and the reading stops at the first; a file of
// more than 100 scans is refused as it reaches the 101st.
bool readJpeg(QIODevice& file, PictureBuilder& into);

// TIFF: the first page, through libtiff strip by strip or tile by tile.
QSize tiffSize(QIODevice& file);
bool readTiff(QIODevice& file, PictureBuilder& into);

}  // namespace qf::rt
