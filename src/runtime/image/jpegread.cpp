#include "runtime/image/jpegread.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <QIODevice>
#include <QList>
#include <csetjmp>
#include <memory>
#include <new>
#include <vector>

#include "runtime/image/picturebuilder.h"

namespace qf::rt {

namespace {

// Errors leave through the jump, and so does a warning that the data is
// wrong (corrupt, cut short, a progression that makes no sense), at once:
// what follows would only be filled in, and refused anyway. Messages are
// never printed.
struct ErrorTrap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void leave(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorTrap*>(info->err)->jump, 1);
}

void quiet(j_common_ptr) {}

// Warnings that leave the pixels whole: bytes some cameras and editors leave
// before a marker of the header, a JFIF header of a version libjpeg does not
// know, an Adobe header's unknown colour transform (the usual one is taken,
// as every reader does), a sequential scan whose spectral bytes are not
// filled in (libjpeg reads it whole all the same). Bytes left over after a
// scan's data mean the decoder took a wrong turn in it: damage.
bool harmless(const jpeg_decompress_struct& info) {
    switch (info.err->msg_code) {
        case JWRN_EXTRANEOUS_DATA:
            return info.input_scan_number == 0;
        case JWRN_JFIF_MAJOR:
        case JWRN_ADOBE_XFORM:
        case JWRN_NOT_SEQUENTIAL:
            return true;
        default:
            return false;
    }
}

void warned(j_common_ptr info, int level) {
    // Levels 0 and up are traces. Only decompressions are trapped here.
    if (level < 0 && !harmless(*reinterpret_cast<j_decompress_ptr>(info))) leave(info);
}

// More scans than any picture program writes, let alone a camera: each scan
// of a progressive JPEG goes over the whole picture, so that a file of
// thousands of them would keep its reader busy for minutes.
constexpr int kMaxScans = 100;

// libjpeg's input read from the device as it asks for more; past the end it
// is given an end-of-picture mark and warned, as libjpeg's own sources do,
// except where a Huffman-coded file may lack only its final mark (mayEnd).
struct DeviceSource {
    jpeg_source_mgr manager;
    QIODevice* device = nullptr;
    bool decoding = false;  // the header is read
    bool ended = false;     // the file ended before libjpeg did
    JOCTET buffer[64 * 1024];
};

// Whether the file may end here: anywhere after the header of a
// Huffman-coded file, whose decoder reads ahead to the mark after a scan's
// data and warns itself of bits it lacks for a block; after a scan, whether
// the scans read made the whole picture is told once they are read
// (wholePicture). The arithmetic decoder takes the data's end as zeros
// without a word: a file of it that ends early is cut short wherever it
// ends.
bool mayEnd(const DeviceSource& s, const jpeg_decompress_struct& info) {
    return s.decoding && !info.arith_code;
}

void startSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr info) {
    auto* s = reinterpret_cast<DeviceSource*>(info->src);
    qint64 n = s->device->read(reinterpret_cast<char*>(s->buffer), qint64(sizeof s->buffer));
    if (n <= 0) {
        s->ended = true;
        if (!mayEnd(*s, *info)) WARNMS(info, JWRN_JPEG_EOF);
        s->buffer[0] = JOCTET(0xff);
        s->buffer[1] = JOCTET(JPEG_EOI);
        n = 2;
    }
    s->manager.next_input_byte = s->buffer;
    s->manager.bytes_in_buffer = size_t(n);
    return TRUE;
}

void skipInput(j_decompress_ptr info, long count) {
    jpeg_source_mgr* m = info->src;
    while (count > long(m->bytes_in_buffer)) {
        count -= long(m->bytes_in_buffer);
        fillInput(info);
    }
    m->next_input_byte += count;
    m->bytes_in_buffer -= size_t(count);
}

void endSource(j_decompress_ptr) {}

// Everything the decoding touches lives here, outside the frame that holds
// the jump's target: a jump skips no destructor and leaves nothing in a
// doubtful state.
struct Decoding {
    jpeg_decompress_struct info{};
    ErrorTrap trap{};
    DeviceSource source{};
    bool created = false;
    jpeg_progress_mgr progress{};
    bool tooManyScans = false;
    std::vector<JSAMPLE> samples;  // one decoded line of grey or inks
    std::vector<QRgb> pixels;      // the same line as pixels
    QList<QRgb> greys;             // the palette of a grey picture read whole
    ~Decoding() {
        if (created) jpeg_destroy_decompress(&info);
    }
};

// libjpeg's samples in the byte order of a QRgb in memory, alpha 255.
constexpr J_COLOR_SPACE kQRgbOrder = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;

// Stops the reading of a file of more than kMaxScans scans.
void countScans(j_common_ptr common) {
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    if (info->input_scan_number <= kMaxScans) return;
    static_cast<Decoding*>(info->client_data)->tooManyScans = true;
    leave(common);
}

// Errors and warnings of the decompression to come go to `d`'s trap, whose
// jump the caller sets next.
void trapErrors(Decoding& d) {
    d.info.err = jpeg_std_error(&d.trap.manager);
    d.trap.manager.error_exit = leave;
    d.trap.manager.emit_message = warned;
    d.trap.manager.output_message = quiet;
}

// Starts the decompression of `file` from its first byte and reads the
// header; false when there is none.
bool readHeader(Decoding& d, QIODevice& file) {
    jpeg_create_decompress(&d.info);
    d.info.client_data = &d;
    d.progress.progress_monitor = countScans;
    d.info.progress = &d.progress;
    d.created = true;
    d.source.device = &file;
    d.source.manager.init_source = startSource;
    d.source.manager.fill_input_buffer = fillInput;
    d.source.manager.skip_input_data = skipInput;
    d.source.manager.resync_to_restart = jpeg_resync_to_restart;
    d.source.manager.term_source = endSource;
    d.info.src = &d.source.manager;
    return file.seek(0) && jpeg_read_header(&d.info, TRUE) == JPEG_HEADER_OK;
}

}  // namespace

JpegHeader readJpegHeader(QIODevice& file) {
    const auto d = std::make_unique<Decoding>();
    trapErrors(*d);
    if (setjmp(d->trap.jump)) {
        // libjpeg refuses samples of other than 8 bits, a frame of a kind it
        // does not decode and one wider or higher than it reads as it reads
        // the header.
        const int code = d->trap.manager.msg_code;
        if (code == JERR_OUT_OF_MEMORY) throw std::bad_alloc();
        JpegHeader refused;
        if (code == JERR_BAD_PRECISION || code == JERR_IMAGE_TOO_BIG)
            refused.size = QSize(int(d->info.image_width), int(d->info.image_height));
        if (code == JERR_BAD_PRECISION) refused.bits = d->info.data_precision;
        if (code == JERR_SOF_UNSUPPORTED) refused.unreadFrame = d->trap.manager.msg_parm.i[0];
        return refused;
    }
    if (!readHeader(*d, file)) return {};
    const jpeg_decompress_struct& info = d->info;
    JpegHeader header;
    header.size = QSize(int(info.image_width), int(info.image_height));
    header.progressive = info.progressive_mode;
    header.cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    if (info.progressive_mode || info.comps_in_scan < info.num_components) {
        // libjpeg's buffer of each colour: its blocks, rounded up to whole
        // units of the colour's sampling, of 64 coefficients of 2 bytes.
        const auto roundedUp = [](qint64 n, qint64 unit) { return (n + unit - 1) / unit * unit; };
        for (int i = 0; i < info.num_components; ++i) {
            const jpeg_component_info& c = info.comp_info[i];
            header.bufferBytes += roundedUp(c.width_in_blocks, c.h_samp_factor) *
                                  roundedUp(c.height_in_blocks, c.v_samp_factor) * DCTSIZE2 *
                                  qint64(sizeof(JCOEF));
        }
    }
    return header;
}

namespace {

void refuseManyScans(PictureBuilder& into) {
    into.fail(PictureBuilder::Failure::KindNotRead,
              QStringLiteral("The picture is a JPEG stored in more than %1 scans, which the "
                             "program does not read. Save it as a standard (baseline) JPEG.")
                  .arg(kMaxScans));
}

// The sentence for what went wrong in libjpeg, told to `into`: too many
// scans, memory, a file that ended before its picture, or else damage (the
// builder's default).
void failed(const Decoding& d, PictureBuilder& into) {
    const jpeg_decompress_struct& info = d.info;
    if (d.tooManyScans) {
        refuseManyScans(into);
        return;
    }
    if (d.source.ended) {
        into.fail(PictureBuilder::Failure::Damaged,
                  QStringLiteral("The picture is damaged: its file is cut short."));
        return;
    }
    // What ran short is libjpeg's buffer of every coefficient, which a
    // baseline JPEG does without.
    if (d.trap.manager.msg_code != JERR_OUT_OF_MEMORY) return;
    if (info.progressive_mode)
        into.fail(PictureBuilder::Failure::OutOfMemory,
                  QStringLiteral("The picture is a progressive %1JPEG that the program cannot "
                                 "read in the memory it has. Save it as a standard (baseline) "
                                 "JPEG.")
                      .arg(info.num_components == 4 ? QStringLiteral("CMYK ") : QString()));
    else
        into.fail(PictureBuilder::Failure::OutOfMemory);
}

// Whether `file` is too short for the blocks its header announces: with
// Huffman coding every block takes a bit at least. Arithmetic coding may
// take less, and its decoder takes data that ends early as zeros: a file
// of more than a thousand pixels a byte is refused, as gm refuses one of
// some 840 and more. A small file claiming a large picture is refused
// before its memory is taken.
bool tooShort(const jpeg_decompress_struct& info, const QIODevice& file) {
    if (info.arith_code) return file.size() < qint64(info.image_width) * info.image_height / 1000;
    qint64 blocks = 0;
    for (int i = 0; i < info.num_components; ++i)
        blocks += qint64(info.comp_info[i].width_in_blocks) * info.comp_info[i].height_in_blocks;
    return file.size() < blocks / 8;
}

// The scans of the JPEG in `file`, counted up to one more than `most` by
// its markers (segments skipped by their lengths, each scan's data to its
// next marker), without decoding anything; the file is left where it was.
int scansIn(QIODevice& file, int most) {
    const qint64 was = file.pos();
    if (!file.seek(0)) return 0;
    QByteArray chunk;
    qsizetype at = 0;
    const auto next = [&]() -> int {
        if (at == chunk.size()) {
            chunk = file.read(64 * 1024);
            at = 0;
            if (chunk.isEmpty()) return -1;
        }
        return uchar(chunk[at++]);
    };
    const auto skip = [&](qint64 count) {
        while (count > 0) {
            const qint64 left = chunk.size() - at;
            if (count <= left) {
                at += qsizetype(count);
                return;
            }
            count -= left;
            chunk = file.read(64 * 1024);
            at = 0;
            if (chunk.isEmpty()) return;
        }
    };
    int scans = 0;
    for (int byte = next(); byte >= 0 && scans <= most; byte = next()) {
        if (byte != 0xff) continue;
        int marker = next();
        while (marker == 0xff) marker = next();
        if (marker < 0) break;
        // A stuffed zero or a restart mark of a scan's data, and the marks
        // without a length.
        if (marker == 0x00 || (marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7) || marker == 0x01 ||
            marker == 0xd8)
            continue;
        if (marker == JPEG_EOI) break;
        const int high = next();
        const int low = next();
        if (low < 0) break;
        skip((high << 8 | low) - 2);
        if (marker == 0xda) ++scans;
    }
    file.seek(was);
    return scans;
}

// Whether the scans read make the whole picture: every colour came in a
// scan and, in a progressive file, every coefficient to its last bit.
bool wholePicture(const jpeg_decompress_struct& info) {
    for (int c = 0; c < info.num_components; ++c) {
        if (!info.comp_info[c].quant_table) return false;  // latched by the colour's first scan
        if (info.progressive_mode)
            for (int k = 0; k < DCTSIZE2; ++k)
                if (info.coef_bits[c][k] != 0) return false;
    }
    return true;
}

bool decode(Decoding* d, QIODevice& file, PictureBuilder& into) {
    trapErrors(*d);
    if (setjmp(d->trap.jump)) {
        failed(*d, into);
        return false;
    }
    if (!readHeader(*d, file)) return false;
    jpeg_decompress_struct& info = d->info;
    if (tooShort(info, file)) {
        // Arithmetic coding may take so little of a flat picture: no damage
        // shows, but the program does not read so little for so much.
        if (info.arith_code)
            into.fail(PictureBuilder::Failure::KindNotRead,
                      QStringLiteral("The picture is a JPEG in arithmetic coding of more than "
                                     "1,000 pixels a byte, of a kind the program does not read. "
                                     "Save it as a standard (baseline) JPEG."));
        return false;
    }
    d->source.decoding = true;
    // Each scan of a progressive JPEG goes over the whole picture: too many
    // are refused before the first is decoded.
    if (jpeg_has_multiple_scans(&info) && scansIn(file, kMaxScans) > kMaxScans) {
        refuseManyScans(into);
        return false;
    }
    const J_COLOR_SPACE colours = info.jpeg_color_space;
    const bool grey = colours == JCS_GRAYSCALE;
    const bool inks = colours == JCS_CMYK || colours == JCS_YCCK;
    if (colours == JCS_UNKNOWN) {
        into.fail(PictureBuilder::Failure::KindNotRead,
                  QStringLiteral("The picture is a JPEG of %1 colour components, which the "
                                 "program does not read.")
                      .arg(info.num_components));
        return false;
    }
    // libjpeg turns YCCK into CMYK itself.
    info.out_color_space = grey ? JCS_GRAYSCALE : inks ? JCS_CMYK : kQRgbOrder;
    const QSize whole(int(info.image_width), int(info.image_height));
    const QSize fitted = into.target(whole);
    info.scale_denom = 8;
    for (unsigned n = 1; n <= 8; ++n) {
        // libjpeg-turbo has vector code for the full size but not for 6/8
        // and 7/8 (chroma is scaled up in the transform there): the full
        // size decodes faster, and the builder averages it down anyway.
        info.scale_num = n >= 6 ? 8 : n;
        jpeg_calc_output_dimensions(&info);
        if (int(info.output_width) >= fitted.width() && int(info.output_height) >= fitted.height())
            break;
    }
    const QSize decoded(int(info.output_width), int(info.output_height));
    // The result is taken before libjpeg's own buffers, so that short of
    // memory for it the reason is the picture's size, not its kind. A grey
    // one read whole keeps its 256 greys; scaled, it has 24 bits as any.
    const bool indexed = grey && decoded == whole;
    if (indexed)
        for (int v = 0; v < 256; ++v) d->greys.append(qRgb(v, v, v));
    if (!into.start(decoded, d->greys, false)) return false;
    try {
        d->samples.resize(size_t(decoded.width()) * size_t(info.output_components));
        if (!indexed) d->pixels.resize(size_t(decoded.width()));
    } catch (const std::bad_alloc&) {
        into.fail(PictureBuilder::Failure::OutOfMemory);
        return false;
    }
    // A file of several scans is read whole here, the scans decoded into
    // libjpeg's buffer.
    jpeg_start_decompress(&info);
    if (d->source.ended && !wholePicture(info)) {
        failed(*d, into);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        const int y = int(info.output_scanline);
        JSAMPROW row =
            grey || inks ? d->samples.data() : reinterpret_cast<JSAMPROW>(d->pixels.data());
        jpeg_read_scanlines(&info, &row, 1);
        QRgb* out = d->pixels.data();
        if (indexed) {
            into.indexRow(y, row);
            continue;
        }
        if (grey) {
            for (int x = 0; x < decoded.width(); ++x) out[x] = qRgb(row[x], row[x], row[x]);
        } else if (inks) {
            // The inks come inverted, as Adobe's programs store them (and as
            // the picture library takes every CMYK JPEG): each sample is
            // how much of its colour is left, the black one of all three.
            for (int x = 0; x < decoded.width(); ++x, row += 4) {
                const uint k = row[3];
                out[x] = qRgb(row[0] * k / 255, row[1] * k / 255, row[2] * k / 255);
            }
        }
        into.pixelRow(y, d->pixels.data());
    }
    jpeg_finish_decompress(&info);
    return true;
}

}  // namespace

bool readJpeg(QIODevice& file, PictureBuilder& into) {
    const auto d = std::make_unique<Decoding>();
    return decode(d.get(), file, into);
}

}  // namespace qf::rt
