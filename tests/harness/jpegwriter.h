#pragma once

#include <QSize>
#include <QString>

namespace qf::test {

// The colours a JPEG is coded in: grey, YCbCr with chroma at half size both
// ways (4:2:0) or full size (4:4:4), CMYK, and CMYK coded as YCCK.
enum class JpegColours { Grey, YCbCr420, YCbCr444, Cmyk, Ycck };

// A JPEG made for a test, written by libjpeg line by line so that its size
// costs no memory: noise all over, or the samples of kOuterSamples with a
// rectangle of half the size in the middle in those of kInnerSamples, flat
// so that any size decodes to the same colours there.
struct MadeJpeg {
    QSize size;
    JpegColours colours = JpegColours::YCbCr420;
    bool progressive = false;
    bool noise = false;
    bool arithmetic = false;  // arithmetic coding in place of Huffman's
};

// The samples written (grey takes the first; RGB the first three, which
// libjpeg turns into YCbCr; CMYK and YCCK all four inks as stored).
constexpr unsigned char kOuterSamples[4] = {200, 80, 30, 250};
constexpr unsigned char kInnerSamples[4] = {40, 160, 220, 90};

// Writes `jpeg` to `path` at quality 90; false when it cannot.
bool writeJpeg(const QString& path, const MadeJpeg& jpeg);

// What the bytes writeJpeg writes depend on: its own version and libjpeg's,
// as the maker of a shared input.
QString jpegWriterVersion();

}  // namespace qf::test
