#include "runtime/image/jpegread.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <QIODevice>
#include <csetjmp>
#include <memory>
#include <new>
#include <vector>

namespace qf::rt {

namespace {

// Errors leave through the jump; warnings (corrupt data, early end) are
// only counted, and messages are never printed.
struct ErrorTrap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void leave(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorTrap*>(info->err)->jump, 1);
}

void quiet(j_common_ptr) {}

// libjpeg's input read from the device as it asks for more; past the end it
// is given an end-of-picture mark and warned, as libjpeg's own sources do.
struct DeviceSource {
    jpeg_source_mgr manager;
    QIODevice* device = nullptr;
    JOCTET buffer[64 * 1024];
};

void startSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr info) {
    auto* s = reinterpret_cast<DeviceSource*>(info->src);
    qint64 n = s->device->read(reinterpret_cast<char*>(s->buffer), qint64(sizeof s->buffer));
    if (n <= 0) {
        WARNMS(info, JWRN_JPEG_EOF);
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
    bool outOfMemory = false;
    QImage image;
    std::vector<QRgb> line;    // one decoded line, when the image is smaller
    std::vector<int> columns;  // the decoded pixel each image pixel takes
    std::vector<int> lines;
    ~Decoding() {
        if (created) jpeg_destroy_decompress(&info);
    }
};

// libjpeg's samples in the byte order of a QRgb in memory, alpha 255.
constexpr J_COLOR_SPACE kQRgbOrder = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;

// For each of `count` pixels, the one of `span` pixels nearest its middle.
std::vector<int> nearest(int count, int span) {
    std::vector<int> table(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        table[size_t(i)] =
            qBound(0, int((qint64(i) * 2 + 1) * span / (qint64(count) * 2)), span - 1);
    return table;
}

// Starts the decompression of `file` from its first byte and reads the
// header; false when there is none.
bool readHeader(Decoding& d, QIODevice& file) {
    jpeg_create_decompress(&d.info);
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
    d->info.err = jpeg_std_error(&d->trap.manager);
    d->trap.manager.error_exit = leave;
    d->trap.manager.output_message = quiet;
    if (setjmp(d->trap.jump)) return {};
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

// readJpegReduced() into `d`, which tells whether memory ran out.
std::optional<QImage> decodeReduced(Decoding* d, QIODevice& file, const QSize& bound) {
    d->info.err = jpeg_std_error(&d->trap.manager);
    d->trap.manager.error_exit = leave;
    d->trap.manager.output_message = quiet;
    if (setjmp(d->trap.jump)) {
        d->outOfMemory = d->trap.manager.msg_code == JERR_OUT_OF_MEMORY;
        return QImage();
    }
    if (!readHeader(*d, file)) return QImage();
    const J_COLOR_SPACE colours = d->info.jpeg_color_space;
    if (colours != JCS_YCbCr && colours != JCS_RGB && colours != JCS_GRAYSCALE) return std::nullopt;
    const QSize whole(int(d->info.image_width), int(d->info.image_height));
    const QSize fitted = whole.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (whole.isEmpty() || (fitted.width() >= whole.width() && fitted.height() >= whole.height()))
        return std::nullopt;
    d->info.out_color_space = kQRgbOrder;
    d->info.scale_denom = 8;
    for (unsigned n = 1; n <= 8; ++n) {
        // libjpeg-turbo has vector code for the full size but not for 6/8
        // and 7/8 (chroma is scaled up in the transform there): the full
        // size decodes faster, and the lines are reduced as they come.
        d->info.scale_num = n >= 6 ? 8 : n;
        jpeg_calc_output_dimensions(&d->info);
        if (int(d->info.output_width) >= fitted.width() &&
            int(d->info.output_height) >= fitted.height())
            break;
    }
    jpeg_start_decompress(&d->info);
    const QSize decoded(int(d->info.output_width), int(d->info.output_height));
    // What is left to shrink after the scale, when less than half, is picked
    // by nearest pixel as the lines arrive, so the decoded size is never
    // held whole; more is left to the caller's averaging.
    QSize target = decoded.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (target.width() * 2 <= decoded.width() ||
        (target.width() >= decoded.width() && target.height() >= decoded.height()))
        target = decoded;
    try {
        d->image = QImage(target, QImage::Format_RGB32);
        d->line.resize(size_t(decoded.width()));
        d->columns = nearest(target.width(), decoded.width());
        d->lines = nearest(target.height(), decoded.height());
    } catch (const std::bad_alloc&) {
        d->image = QImage();
    }
    if (d->image.isNull()) {
        d->outOfMemory = true;
        return QImage();
    }
    auto* line = reinterpret_cast<JSAMPROW>(d->line.data());
    int next = 0;  // the next line of the image
    const bool asDecoded = target == decoded;
    while (d->info.output_scanline < d->info.output_height) {
        const int y = int(d->info.output_scanline);
        JSAMPROW into = asDecoded ? d->image.scanLine(y) : line;
        jpeg_read_scanlines(&d->info, &into, 1);
        // Damaged data: the rest would be filled in, and refused anyway.
        if (d->trap.manager.num_warnings > 0) return QImage();
        for (; !asDecoded && next < target.height() && d->lines[size_t(next)] == y; ++next) {
            auto* out = reinterpret_cast<QRgb*>(d->image.scanLine(next));
            for (int x = 0; x < target.width(); ++x)
                out[x] = d->line[size_t(d->columns[size_t(x)])];
        }
    }
    jpeg_finish_decompress(&d->info);
    if (d->trap.manager.num_warnings > 0) return QImage();
    return std::move(d->image);
}

}  // namespace

std::optional<QImage> readJpegReduced(QIODevice& file, const QSize& bound, bool* outOfMemory) {
    if (outOfMemory) *outOfMemory = false;
    if (bound.isEmpty()) return std::nullopt;
    const auto d = std::make_unique<Decoding>();
    std::optional<QImage> image = decodeReduced(d.get(), file, bound);
    if (outOfMemory) *outOfMemory = d->outOfMemory;
    return image;
}

}  // namespace qf::rt
