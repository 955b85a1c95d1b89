#include "controls/picturecontrols.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "controls/canvascontrol.h"
#include "controls/picturedrawing.h"
#include "imaging/picturefolder.h"
#include "runtime/fs/paths.h"
#include "runtime/gui/messagebox.h"
#include "runtime/image/picturecache.h"
#include "runtime/image/rastersurface.h"

namespace qf {

namespace {

// Whatever folder the name gives (a stored Windows path, a path of another
// workstation, "..") is dropped: only the picture folder is read.
QString bareName(const QString& name) {
    return rt::fromWindowsPath(name).section(QLatin1Char('/'), -1);
}

}  // namespace

QString lookedForPicture(const QString& name) {
    const QString bare = bareName(name);
    if (bare == rt::fromWindowsPath(name)) return name;
    const QString path = picturePath(bare);
    if (path.isEmpty()) return name;
    // A file not there keeps the letters the design gives it.
    return pictureNameTaken(bare) ? path : pictureFolder() + bare;
}

rt::PictureFile openPictureFile(const QString& name) {
    return openPicture(bareName(name));
}

bool isInPictureFolder(const QString& file) {
    return isPictureFile(file);
}

ACONTROL::ACONTROL(QWidget* owner) : ZELPAINTLIBCTRL(owner) {
    passMouseWhileDisabled(this);
    // Around its picture the canvas shows, as on paper.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QString ACONTROL::FILENAME(const QString& name) {
    const rt::PictureFile file = openPictureFile(name);
    if (file.nameRefused()) {
        refusal_ = file.refusal();
        return {};
    }
    const QString& path = file.path();
    if (path.trimmed().endsWith(QLatin1String(".ico"), Qt::CaseInsensitive)) {
        refusal_ = QStringLiteral("The file is an icon, which a picture object does not show.");
        return {};
    }
    // Through the shared cache, decoded no larger than the canvas it sits on
    // shows it (no box is larger than the canvas; print reads the file at its
    // own resolution). A file that is no picture leaves the shown one.
    const QSize canvas = parentWidget() ? parentWidget()->size() : QSize();
    QString why;
    const QImage picture = rt::PictureCache::shared().picture(file, 0, canvas, &why);
    if (picture.isNull()) {
        refusal_ = why;
        return {};
    }
    refusal_.clear();
    auto image = std::make_unique<ZELPAINTLIB>(
        std::make_unique<rt::DibImage>(picture, picture.hasAlphaChannel() ? 32 : 24), this);
    image->USEGDI(true);
    IMAGE(std::move(image));
    fileName_ = path;
    return fileName_;
}

void ACONTROL::paintEvent(QPaintEvent* event) {
    if (!ISVALID()) {
        ZELPAINTLIBCTRL::paintEvent(event);
        return;
    }
    // Where and how large print draws it, at every size the box is given;
    // nothing of the control's own around it.
    const QRect area =
        pictureArea(size(), zoomSize(size(), QSize(IMAGEWIDTH(), IMAGEHEIGHT())), IMAGEFIT());
    if (area.isEmpty()) return;
    QImage drawn(area.size(), QImage::Format_RGB32);
    rt::RasterSurface surface(drawn);
    surface.drawPicture(0, 0, area.width(), area.height(), IMAGE()->HANDLE()->image());
    QPainter(this).drawImage(area.topLeft(), drawn);
}

void ACONTROL::mousePressEvent(QMouseEvent* event) {
    ZELPAINTLIBCTRL::mousePressEvent(event);
    if (event->button() == Qt::RightButton) setEnabled(false);
}

void ACONTROL::changeEvent(QEvent* event) {
    ZELPAINTLIBCTRL::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) passMouseWhileDisabled(this);
}

TCONTROL::TCONTROL(QWidget* owner, const QString& fileName) : QWidget(owner) {
    passMouseWhileDisabled(this);
    if (fileName.trimmed().isEmpty()) return;
    const rt::PictureFile file = openPictureFile(fileName);
    if (file.nameRefused())
        refusal_ = file.refusal();
    else
        load(file);
}

bool TCONTROL::load(const rt::PictureFile& file) {
    // As the picture control: no larger than its canvas shows it.
    const QSize canvas = parentWidget() ? parentWidget()->size() : QSize();
    QString why;
    const QImage picture = rt::PictureCache::shared().picture(file, 0, canvas, &why);
    if (picture.isNull()) {
        refusal_ = why;
        return false;
    }
    rt::DibImage copy(picture, 32);
    if (copy.isNull() || copy.bitsPerPixel() != 32) {
        refusal_ = QStringLiteral("There is not enough memory for the picture.");
        return false;
    }
    refusal_.clear();
    picture_ = std::make_unique<rt::DibImage>(std::move(copy));
    shown_ = QImage();
    update();
    return true;
}

QString TCONTROL::FILENAME(const QString& name) {
    const rt::PictureFile file = openPictureFile(name);
    if (file.nameRefused()) {
        refusal_ = file.refusal();
        return {};
    }
    if (load(file)) {
        fileName_ = file.path();
    } else {
        rt::showMessage(
            nullptr, QStringLiteral("Invalid image file"),
            QStringLiteral("File chosen is invalid for use as frame image.\n\n%1").arg(refusal_),
            rt::MessageButtons::Ok, rt::MessageIcon::Warning);
    }
    return fileName_;
}

int TCONTROL::ROTATION(int degrees) {
    rotation_ = degrees;
    update();
    return degrees;
}

bool TCONTROL::IMAGEFIT(bool on) {
    fit_ = on;
    update();
    return on;
}

int TCONTROL::IMAGEWIDTH() const {
    return picture_ ? picture_->width() : 0;
}

int TCONTROL::IMAGEHEIGHT() const {
    return picture_ ? picture_->height() : 0;
}

QRect TCONTROL::pictureRect(const QSize& box) const {
    if (!picture_) return {};
    return pictureArea(box, zoomSize(box, QSize(IMAGEWIDTH(), IMAGEHEIGHT())), fit_);
}

const QImage& TCONTROL::shownPicture() {
    if (shown_.isNull() || shownRotation_ != rotation_) {
        rt::DibImage turned = *picture_;
        // Short of memory for the turn nothing is shown, never the picture
        // unturned, and the next paint tries again.
        if (!turned.rotate(rotation_, qRgb(0, 0, 0))) {
            shown_ = QImage();
            return shown_;
        }
        QImage image = turned.image().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] =
                    (row[x] & 0xffffff) == (kFrameKeyColour & 0xffffff) ? 0 : row[x] | 0xff000000;
        }
        shown_ = image;
        shownRotation_ = rotation_;
    }
    return shown_;
}

void TCONTROL::paintEvent(QPaintEvent*) {
    const QRect target = pictureRect(size());
    if (target.isEmpty()) return;
    QPainter painter(this);
    // Nearest pixels: a blended edge would let the key colour show.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, shownPicture());
}

void TCONTROL::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::RightButton) setEnabled(false);
}

void TCONTROL::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) passMouseWhileDisabled(this);
}

ICONTROL::ICONTROL(QWidget* owner, const QImage& bitmap)
    : QWidget(owner), PBITMAP(bitmap), OWN(owner) {}

void ICONTROL::paintEvent(QPaintEvent*) {
    if (PBITMAP.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect(), PBITMAP);
}

ISCONTROL::ISCONTROL(QWidget* owner) : QWidget(owner) {
    CX = frameGeometry().width() - width();
    CY = frameGeometry().height() - height();
}

QRect ISCONTROL::pictureRect() const {
    if (PBITMAP.isNull()) return {};
    const double iw = PBITMAP.width();
    const double ih = PBITMAP.height();
    const double r = width() / iw < height() / ih ? (width() - CX) / iw : (height() - CY) / ih;
    return QRect(0, 0, int(iw * r), int(ih * r));
}

void ISCONTROL::paintEvent(QPaintEvent*) {
    if (PBITMAP.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(pictureRect(), PBITMAP);
}

}  // namespace qf
