#include "runtime/image/jpegread.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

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

// Everything the decoding touches lives here, outside the frame that holds
// the jump's target: a jump skips no destructor and leaves nothing in a
// doubtful state.
struct Decoding {
    jpeg_decompress_struct info{};
    ErrorTrap trap{};
    bool created = false;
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

}  // namespace

QSize readJpegSize(std::FILE* file, const QByteArray& fileBytes) {
    const auto d = std::make_unique<Decoding>();
    d->info.err = jpeg_std_error(&d->trap.manager);
    d->trap.manager.error_exit = leave;
    d->trap.manager.output_message = quiet;
    if (setjmp(d->trap.jump)) return {};
    jpeg_create_decompress(&d->info);
    d->created = true;
    if (file)
        jpeg_stdio_src(&d->info, file);
    else
        jpeg_mem_src(&d->info, reinterpret_cast<const unsigned char*>(fileBytes.constData()),
                     static_cast<unsigned long>(fileBytes.size()));
    if (jpeg_read_header(&d->info, TRUE) != JPEG_HEADER_OK) return {};
    return QSize(int(d->info.image_width), int(d->info.image_height));
}

std::optional<QImage> readJpegReduced(const QByteArray& fileBytes, const QSize& bound) {
    if (bound.isEmpty() || fileBytes.isEmpty()) return std::nullopt;
    const auto d = std::make_unique<Decoding>();
    d->info.err = jpeg_std_error(&d->trap.manager);
    d->trap.manager.error_exit = leave;
    d->trap.manager.output_message = quiet;
    if (setjmp(d->trap.jump)) return QImage();
    jpeg_create_decompress(&d->info);
    d->created = true;
    jpeg_mem_src(&d->info, reinterpret_cast<const unsigned char*>(fileBytes.constData()),
                 static_cast<unsigned long>(fileBytes.size()));
    if (jpeg_read_header(&d->info, TRUE) != JPEG_HEADER_OK) return QImage();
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
        if (d->image.isNull()) return QImage();
        d->line.resize(size_t(decoded.width()));
        d->columns = nearest(target.width(), decoded.width());
        d->lines = nearest(target.height(), decoded.height());
    } catch (const std::bad_alloc&) {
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

}  // namespace qf::rt
