#include "editor/designrenderer.h"

#include <QPagedPaintDevice>
#include <QPaintDevice>
#include <QPainter>
#include <QRegion>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "common/fontdescriptor.h"
#include "controls/canvascoords.h"
#include "controls/fonthelpers.h"
#include "controls/picturecontrols.h"
#include "controls/picturedrawing.h"
#include "controls/rotatedtextcontrol.h"
#include "editor/editormode.h"
#include "imaging/picturefolder.h"
#include "runtime/gui/busycursor.h"
#include "runtime/gui/printjob.h"
#include "runtime/image/picturecache.h"
#include "runtime/image/rastersurface.h"
#include "runtime/richtext/richlayout.h"

namespace qf {

namespace {

// One picture to combine: where (canvas widget coordinates), what, how.
struct PictureDraw {
    QRect rect;
    QImage image;
    rt::PictureBlend blend;
};

// The device pixels that a rectangle in canvas pixels covers.
QSize deviceCover(const QTransform& toDevice, const QRect& rect) {
    const QRectF mapped = toDevice.mapRect(QRectF(rect));
    return QSize(int(std::ceil(mapped.width())), int(std::ceil(mapped.height())));
}

// The picture's rectangle in canvas widget coordinates, where its control
// shows it on the screen too.
QRect pictureRect(const SnapshotObject& object, int canvasHeight) {
    const QRect box = canvasToWidget(object.box, canvasHeight);
    return pictureArea(box.size(), object.fitSize, object.descriptor.keepsAspect())
        .translated(box.topLeft());
}

// The busy pointer from the first picture read from its file on: none while
// every picture is kept, so that repaints do not flicker it.
using BusyWhileReading = std::optional<rt::BusyCursor>;

// The draw of one picture object in a layer pass; nothing when its file
// is missing or unreadable, `why` (when given) then saying which.
std::optional<PictureDraw> pictureDraw(const SnapshotObject& object, int canvasHeight,
                                       bool backgroundPass, const QTransform& toDevice,
                                       BusyWhileReading& busy, QString* why = nullptr) {
    if (object.fileName.isEmpty()) return std::nullopt;
    const rt::PictureFile file = openPictureFile(object.fileName);
    if (file.nameRefused()) {
        if (why) *why = file.refusal();
        return std::nullopt;
    }
    PictureDraw draw{pictureRect(object, canvasHeight), QImage(), rt::PictureBlend::Copy};
    if (draw.rect.isEmpty()) return std::nullopt;
    const int degrees = object.descriptor.rotation();
    // An ordinary picture's control turns it only by angles between 0 and
    // 360; the drawing does the same.
    const bool turns =
        backgroundPass || object.descriptor.isFramePicture() || (degrees > 0 && degrees < 360);
    // Files are decoded as large as the device shows them, and kept.
    rt::PictureCache& cache = rt::PictureCache::shared();
    const int turn = turns ? degrees : 0;
    const QSize cover = deviceCover(toDevice, draw.rect);
    // Drawn stretched into the rectangle: no larger than that each way.
    if (!busy && !cache.holds(file, turn, cover, Qt::IgnoreAspectRatio)) busy.emplace();
    draw.image = cache.picture(file, turn, cover, why, Qt::IgnoreAspectRatio);
    if (backgroundPass)
        draw.blend = rt::PictureBlend::And;
    else if (object.descriptor.isFramePicture())
        draw.blend = rt::PictureBlend::KeyColor;
    if (draw.image.isNull()) {
        // The file changed into something unreadable, or the larger decode
        // found no memory.
        if (why && why->isEmpty())
            *why = QStringLiteral(
                "The file cannot be read at the printed size: it is damaged, or there is not "
                "enough memory to read it that large.");
        return std::nullopt;
    }
    return draw;
}

bool drawsAsPicture(const SnapshotObject& object) {
    return object.kind && object.kind->renderPass() == RenderPass::Pictures;
}

bool inPass(const SnapshotObject& object, RenderPass pass) {
    return object.kind && object.kind->renderPass() == pass;
}

// Each picture object the options draw, in drawing order, with whether it is
// drawn in the background pass: with backgroundOnly the background pictures
// (no frame pictures), otherwise the layers "U", "B", "O", blank, each from
// the last slot down.
void forEachDrawnPicture(const DesignSnapshot& design, const RenderOptions& options,
                         const std::function<void(const SnapshotObject&, bool)>& take) {
    if (options.backgroundOnly) {
        for (const SnapshotObject& object : design.objects)
            if (drawsAsPicture(object) && object.descriptor.layer() == u'B' &&
                !object.descriptor.isFramePicture())
                take(object, true);
        return;
    }
    if (!options.pictures) return;
    for (const QChar layer : {u'U', u'B', u'O', u' '}) {
        for (auto it = design.objects.rbegin(); it != design.objects.rend(); ++it)
            if (drawsAsPicture(*it) && it->descriptor.layer() == layer) take(*it, layer == u'B');
    }
}

std::vector<PictureDraw> pictureDraws(const DesignSnapshot& design, const RenderOptions& options,
                                      const QTransform& toDevice, BusyWhileReading& busy) {
    std::vector<PictureDraw> draws;
    forEachDrawnPicture(design, options, [&](const SnapshotObject& object, bool backgroundPass) {
        if (auto draw = pictureDraw(object, design.canvas.height(), backgroundPass, toDevice, busy))
            draws.push_back(std::move(*draw));
    });
    return draws;
}

// Names everything a combined picture layer depends on: the pictures (by
// their images' cache keys), where and how each is drawn, the mapping to
// the layer's pixels and the layer's size. Items of a print job that show
// the same pictures at the same scale get the same key, so the layer is
// made once and the PDF holds it once.
QByteArray layerKey(const std::vector<const PictureDraw*>& draws, const QTransform& toPixels,
                    const QSize& size) {
    QByteArray key;
    const auto add = [&key](double v) { key += QByteArray::number(v, 'f', 6) + ','; };
    for (const PictureDraw* draw : draws) {
        key += QByteArray::number(draw->image.cacheKey()) + ':';
        for (int v : {draw->rect.x(), draw->rect.y(), draw->rect.width(), draw->rect.height(),
                      int(draw->blend)})
            add(v);
    }
    for (double v : {toPixels.m11(), toPixels.m12(), toPixels.m21(), toPixels.m22(), toPixels.dx(),
                     toPixels.dy()})
        add(v);
    add(size.width());
    add(size.height());
    return key;
}

// A picture-sized image, or std::bad_alloc when there is no memory for it.
QImage allocated(const QSize& size, QImage::Format format) {
    QImage image(size, format);
    if (image.isNull()) throw std::bad_alloc();
    return image;
}

// The pixels of `toPixels`'s bitmap that a picture drawn into `rect` covers,
// rounded as RasterSurface::drawPicture rounds them.
QRect coveredPixels(const QTransform& toPixels, const QRect& rect) {
    const QPointF a = toPixels.map(QPointF(rect.x(), rect.y()));
    const QPointF b =
        toPixels.map(QPointF(qreal(rect.x()) + rect.width(), qreal(rect.y()) + rect.height()));
    const int left = int(std::lround(std::min(a.x(), b.x())));
    const int right = int(std::lround(std::max(a.x(), b.x())));
    const int top = int(std::lround(std::min(a.y(), b.y())));
    const int bottom = int(std::lround(std::max(a.y(), b.y())));
    return QRect(left, top, right - left, bottom - top);
}

// Combines the pictures over white and over black; a pixel that kept both
// grounds is left transparent. AND leaves black as it is, so only the other
// blends are drawn over black, and without them black is not drawn at all;
// nor where pictures drawn whole (not by AND, not by key colour) cover every
// pixel, since none can then keep both grounds. When the pictures cover
// every pixel, the result has no alpha channel, which is cheaper to draw and
// to embed. The transparent result is made in the place of the one over
// white, so that at most two layers are held at once. Null when memory runs
// short.
QImage combinePictures(const std::vector<const PictureDraw*>& draws, const QTransform& toPixels,
                       const QSize& size) try {
    const auto draw = [&](QImage& ground, bool andToo) {
        rt::RasterSurface surface(ground, toPixels);
        for (const PictureDraw* d : draws) {
            if (andToo || d->blend != rt::PictureBlend::And)
                surface.drawPicture(d->rect.x(), d->rect.y(), d->rect.width(), d->rect.height(),
                                    d->image, d->blend, kFrameKeyColour);
        }
    };
    QImage overWhite = allocated(size, QImage::Format_RGB32);
    overWhite.fill(Qt::white);
    draw(overWhite, true);
    const bool blackChanges = std::any_of(draws.begin(), draws.end(), [](const PictureDraw* d) {
        return d->blend != rt::PictureBlend::And;
    });
    QRegion uncovered(QRect(QPoint(0, 0), size));
    for (const PictureDraw* d : draws)
        if (d->blend == rt::PictureBlend::Copy) uncovered -= coveredPixels(toPixels, d->rect);
    if (uncovered.isEmpty()) return overWhite;
    QImage overBlack;
    if (blackChanges) {
        overBlack = allocated(size, QImage::Format_RGB32);
        overBlack.fill(Qt::black);
        draw(overBlack, false);
    }
    const auto row = [](const QImage& image, int y) {
        return image.isNull() ? nullptr : reinterpret_cast<const QRgb*>(image.constScanLine(y));
    };
    const auto untouched = [](const QRgb* white, const QRgb* black, int x) {
        return (white[x] & RGB_MASK) == 0xffffff && (!black || (black[x] & RGB_MASK) == 0);
    };
    const auto untouchedIn = [&](int y) {
        const QRgb* white = row(overWhite, y);
        const QRgb* black = row(overBlack, y);
        for (int x = 0; x < size.width(); ++x) {
            if (untouched(white, black, x)) return true;
        }
        return false;
    };
    int first = 0;
    while (first < size.height() && !untouchedIn(first)) ++first;
    if (first == size.height()) return overWhite;
    // The pixels over white already carry an opaque alpha byte: only the
    // untouched ones change, keeping their white: a reader that smooths the
    // picture blends its edges with them, which must not draw a dark line.
    if (!overWhite.reinterpretAsFormat(QImage::Format_ARGB32)) throw std::bad_alloc();
    for (int y = first; y < size.height(); ++y) {
        auto* white = reinterpret_cast<QRgb*>(overWhite.scanLine(y));
        const QRgb* black = row(overBlack, y);
        for (int x = 0; x < size.width(); ++x)
            if (untouched(white, black, x)) white[x] &= RGB_MASK;
    }
    return overWhite;
} catch (const std::bad_alloc&) {
    return {};
}

// Pictures combined together: those whose device rectangles meet, directly
// or through others, in drawing order, and the device pixels they span.
// Groups do not meet, so each is combined and drawn on its own, and a
// print's memory follows its pictures, not the span of all of them.
struct PictureGroup {
    QRectF area;
    std::vector<const PictureDraw*> draws;
};

// On the screen and into a bitmap a group spans whole device pixels, which
// the layer shows one for one. On a printer or PDF, which scale the layer as
// they print it, it spans exactly where its pictures are drawn: rounded out
// to whole device pixels, a layer at the pictures' own resolution would take
// a row and a column more than they fill, and a reader that smooths the
// image draws that edge as a hairline.
std::vector<PictureGroup> pictureGroups(const std::vector<PictureDraw>& draws,
                                        const QTransform& toDevice, const QRect& device,
                                        bool paged) {
    std::vector<PictureGroup> groups;
    for (const PictureDraw& draw : draws) {
        const QRectF drawn = toDevice.mapRect(QRectF(draw.rect));
        PictureGroup group{paged ? drawn : QRectF(drawn.toAlignedRect()), {&draw}};
        if (!device.isNull()) group.area &= QRectF(device);
        if (group.area.isEmpty()) continue;
        // Taking a group in can make this one meet another: until none meets.
        for (auto met = groups.begin(); met != groups.end();) {
            if (!met->area.intersects(group.area)) {
                ++met;
                continue;
            }
            group.area |= met->area;
            group.draws.insert(group.draws.end(), met->draws.begin(), met->draws.end());
            groups.erase(met);
            met = groups.begin();
        }
        // Draws are one vector's elements: their addresses give drawing order.
        std::sort(group.draws.begin(), group.draws.end());
        groups.push_back(std::move(group));
    }
    return groups;
}

// How many layer pixels a group's pictures need for each device pixel, each
// way: 1 on the screen and in a bitmap, which show the layer pixel for
// pixel. Printers and PDF scale an image as they print it: there the layer
// is made no finer than its finest picture, so that a page-sized picture of
// a few megapixels is combined and sent at its own size, not at the page's
// size in device pixels.
QSizeF layerScale(const std::vector<const PictureDraw*>& draws, const QTransform& toDevice,
                  bool paged) {
    if (!paged) return QSizeF(1, 1);
    double across = 0;
    double down = 0;
    for (const PictureDraw* draw : draws) {
        const QRectF drawn = toDevice.mapRect(QRectF(draw->rect));
        if (drawn.width() <= 0 || drawn.height() <= 0) continue;
        across = std::max(across, draw->image.width() / drawn.width());
        down = std::max(down, draw->image.height() / drawn.height());
    }
    return QSizeF(across > 0 ? std::min(across, 1.0) : 1.0, down > 0 ? std::min(down, 1.0) : 1.0);
}

// Combines the pictures at the resolution they need (layerScale) and draws
// each group as one image. Printers and PDF have no raster operations, so
// the AND and key-colour blends happen here. Whatever lies under the
// pictures (guides) stays visible where no picture covers it. The combined
// layers are kept in the picture cache: a repaint, or the next item of a
// print job, draws them again without combining. False when memory runs
// short for a layer or for the device drawing it; the groups drawn before
// stay.
bool drawPictures(QPainter& painter, const std::vector<PictureDraw>& draws) {
    const QTransform toDevice = painter.combinedTransform();
    const QPaintDevice* device = painter.device();
    const QRect deviceRect = device ? QRect(0, 0, device->width(), device->height()) : QRect();
    const bool paged = dynamic_cast<const QPagedPaintDevice*>(device) != nullptr;
    for (const PictureGroup& group : pictureGroups(draws, toDevice, deviceRect, paged)) {
        const QRectF& area = group.area;
        const QSizeF scale = layerScale(group.draws, toDevice, paged);
        const QSize size(std::max(1, int(std::ceil(area.width() * scale.width() - 1e-6))),
                         std::max(1, int(std::ceil(area.height() * scale.height() - 1e-6))));
        const QTransform toPixels = toDevice * QTransform::fromTranslate(-area.x(), -area.y()) *
                                    QTransform::fromScale(qreal(size.width()) / area.width(),
                                                          qreal(size.height()) / area.height());
        const QImage combined = rt::PictureCache::shared().derived(
            layerKey(group.draws, toPixels, size),
            [&] { return combinePictures(group.draws, toPixels, size); });
        if (combined.isNull()) return false;
        painter.save();
        painter.resetTransform();
        bool drawn = true;
        try {
            // The PDF engine throws when it finds no memory to write the image.
            if (paged) rt::checkImageWriterRoom();
            if (QRectF(area.toAlignedRect()) == area && size == area.size().toSize())
                painter.drawImage(area.topLeft(), combined);
            else
                painter.drawImage(area, combined);
        } catch (const std::bad_alloc&) {
            drawn = false;
        }
        painter.restore();
        if (!drawn) return false;
    }
    return true;
}

}  // namespace

RenderOptions renderOptionsForMode(int mode) {
    RenderOptions options;
    switch (mode) {
        case SelectMode:
            options.pictures = false;
            options.backgroundOnly = true;
            options.rotatedTexts = options.richTexts = false;
            break;
        case TextMode:
            options.rotatedTexts = options.richTexts = false;
            break;
        case BackgroundMode:
            options.pictures = options.rotatedTexts = options.richTexts = false;
            break;
        default:
            break;
    }
    return options;
}

bool renderDesign(QPainter& painter, const DesignSnapshot& design, const RenderOptions& options) {
    BusyWhileReading busy;
    const bool pictures =
        drawPictures(painter, pictureDraws(design, options, painter.combinedTransform(), busy));
    busy.reset();
    const DrawContext context{design.canvas.height(), options.merge};
    if (options.rotatedTexts) {
        for (auto it = design.objects.rbegin(); it != design.objects.rend(); ++it) {
            if (inPass(*it, RenderPass::RotatedTexts)) it->kind->render(painter, *it, context);
        }
    }
    if (options.richTexts) {
        for (const SnapshotObject& object : design.objects) {
            if (inPass(object, RenderPass::RichTexts))
                object.kind->render(painter, object, context);
        }
    }
    return pictures;
}

QStringList undrawablePictures(const DesignSnapshot& design, const RenderOptions& options,
                               const QTransform& toDevice, const QStringList& known) {
    QStringList lines;
    BusyWhileReading busy;
    forEachDrawnPicture(design, options, [&](const SnapshotObject& object, bool backgroundPass) {
        if (known.contains(object.fileName)) return;
        QString why;
        if (!pictureDraw(object, design.canvas.height(), backgroundPass, toDevice, busy, &why) &&
            !why.isEmpty()) {
            const QString line = pictureLine(object.fileName, why);
            if (!lines.contains(line)) lines.append(line);
        }
    });
    return lines;
}

void renderRotatedText(QPainter& painter, const SnapshotObject& object, int canvasHeight,
                       QChar orientation) {
    const ObjectDescriptor& d = object.descriptor;
    const QString head = d.field(1, FontDescriptor::kLength);
    const QRect box = canvasToWidget(object.box, canvasHeight);
    const int top = box.y();
    const int bottom = box.y() + box.height();
    const int half = box.height() / 2;
    const bool readsDown = orientation == u'R';
    const bool horizontal = orientation == u'C';
    const QChar align = d.alignment();

    painter.save();
    painter.setFont(ROTFONT(head));
    painter.setPen(FontDescriptor::parse(head).color());
    int offset = 0;  // lines follow each other across the box
    for (const QString& drawn : DECONTROL::drawnLines(object.text)) {
        const QString line = drawn.trimmed();
        const int length = GETTXLEN(&painter, line);
        if (horizontal) {
            // Lines run down from just inside the box's top, as the field's
            // control shows them, while they fit whole; an empty one keeps
            // its height.
            const int x = align == u'L'   ? box.x() + 3
                          : align == u'R' ? box.x() + box.width() - 3 - length
                                          : box.x() + 1 + box.width() / 2 - length / 2;
            const int y = top + DECONTROL::kInset + offset;
            const int height = GETTXHGT(&painter, line);
            if (!DECONTROL::fitsAbove(y, height, bottom)) break;
            textOut(painter, QPoint(x, y), line, 0, TextAnchor::Left);
            offset += height;
            continue;
        }
        QPoint start;
        if (readsDown) {
            // The cell reaches left of x; the line runs down from y.
            const int y = align == u'L'   ? top
                          : align == u'R' ? bottom - length
                                          : bottom - (half + length / 2);
            start = QPoint(box.x() + box.width() - 3 - offset, y);
        } else {
            // The cell reaches right of x; the line runs up from y.
            const int y = align == u'L'   ? bottom
                          : align == u'R' ? top + length
                                          : bottom - (half - length / 2);
            start = QPoint(box.x() + 3 + offset, y);
        }
        textOut(painter, start, line, readsDown ? 2700 : 900, TextAnchor::Left);
        offset += GETTXHGT(&painter, line);
    }
    painter.restore();
}

bool renderRichText(QPainter& painter, const SnapshotObject& object, int canvasHeight,
                    const MergeDocument& merge) {
    if (!object.document) return false;
    const QTextDocument* doc = object.document.get();
    // The snapshot may be played again: the hook changes a copy of its own.
    std::unique_ptr<QTextDocument> merged;
    bool drawEmptyBackground = false;
    if (merge) {
        merged.reset(doc->clone());
        merge(object, *merged, drawEmptyBackground);
        doc = merged.get();
    }
    const QRect box = canvasToWidget(object.box, canvasHeight);
    const QRectF textRect(box.marginsRemoved(kRichTextMargins));
    const QRectF backgroundRect(box.x() + 2, box.y() + 2, box.width() - 4, box.height() - 2);
    if (doc->isEmpty()) {
        if (!drawEmptyBackground || !object.background) return false;
        painter.fillRect(backgroundRect, *object.background);
        return true;
    }
    rt::drawRichText(painter, *doc, textRect, object.background.value_or(QColor()), backgroundRect);
    return true;
}

}  // namespace qf
