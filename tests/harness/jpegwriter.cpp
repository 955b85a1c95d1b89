/*
 * Streams a synthetic JPEG to disk through libjpeg, holding a single row of samples in memory. The
 * input layout is chosen first, then libjpeg's defaults are derived from it and adjusted, and only
 * then are rows generated and handed over from top to bottom. The noise comes from a fixed seed,
 * so equal settings give equal bytes with the same writer and library, which the version string
 * identifies.
 */
#include "harness/jpegwriter.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <QFile>
#include <vector>

namespace qf::test {

namespace {

// Raised whenever writeJpeg writes other bytes for the same MadeJpeg.
constexpr int kWriterVersion = 1;

}  // namespace

QString jpegWriterVersion() {
    QString v =
        QStringLiteral("jpegwriter-%1-libjpeg-%2").arg(kWriterVersion).arg(JPEG_LIB_VERSION);
#ifdef LIBJPEG_TURBO_VERSION_NUMBER
    v += QStringLiteral("-turbo-%1").arg(LIBJPEG_TURBO_VERSION_NUMBER);
#endif
    return v;
}

bool writeJpeg(const QString& path, const MadeJpeg& jpeg) {
    std::FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out) return false;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    const int w = jpeg.size.width();
    const int h = jpeg.size.height();
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    const bool grey = jpeg.colours == JpegColours::Grey;
    const bool inks = jpeg.colours == JpegColours::Cmyk || jpeg.colours == JpegColours::Ycck;
    info.input_components = grey ? 1 : inks ? 4 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : inks ? JCS_CMYK : JCS_RGB;
    // Derives its defaults from in_color_space, so that must be set first; CMYK input stays CMYK
    // unless YCCK is asked for afterwards.
    jpeg_set_defaults(&info);
    if (jpeg.colours == JpegColours::Ycck) jpeg_set_colorspace(&info, JCS_YCCK);
    // The defaults sample luma 2 x 2 against chroma 1 x 1; equal factors leave chroma at full
    // size.
    if (jpeg.colours == JpegColours::YCbCr444)
        info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
    jpeg_set_quality(&info, 90, TRUE);
    // The scan script depends on the components, so the colour space must be settled by now.
    if (jpeg.progressive) jpeg_simple_progression(&info);
    info.arith_code = jpeg.arithmetic;
    jpeg_start_compress(&info, TRUE);
    const int n = info.input_components;
    std::vector<JSAMPLE> line(size_t(w) * size_t(n));
    // Must not be 0, which the xorshift steps below would never leave.
    quint32 state = 2463534242u;
    for (int y = 0; y < h; ++y) {
        const bool middleRow = y >= h / 4 && y < h / 4 + h / 2;
        for (int x = 0; x < w; ++x) {
            // With w = 10 the middle is columns 2 to 6: it starts at 10 / 4 = 2 and is 10 / 2 = 5
            // wide.
            const bool middle = middleRow && x >= w / 4 && x < w / 4 + w / 2;
            for (int c = 0; c < n; ++c) {
                JSAMPLE& s = line[size_t(x) * size_t(n) + size_t(c)];
                if (jpeg.noise) {
                    state ^= state << 13;
                    state ^= state >> 17;
                    state ^= state << 5;
                    s = JSAMPLE(state);
                } else {
                    s = middle ? kInnerSamples[c] : kOuterSamples[c];
                }
            }
        }
        JSAMPROW row = line.data();
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Closing flushes what stdio still buffers, so a late write error shows up here.
    return std::fclose(out) == 0;
}

}  // namespace qf::test
