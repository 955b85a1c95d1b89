#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>

#include "imaging/zelpaintlibctrl.h"
#include "runtime/image/dibimage.h"
#include "runtime/image/picturefile.h"

namespace qf {

// The file a design names for a picture, opened for reading: the file of
// that name in the picture folder "assets/" of the start folder
// (openPicture), found without regard to case, any folder the name gives
// dropped (a stored Windows path, an absolute path, ".."), so that a design
// reads nothing outside the picture folder. Not open, with its refusal,
// where there is no such file, a name or link picturePath refuses (then
// nameRefused()), or a file the reader refuses (a pipe or a device of that
// name, saying what it is).
rt::PictureFile openPictureFile(const QString& name);

// The file openPictureFile looks for `name` as, for messages: a bare name as
// it is; a name with a folder (a path of the workstation that saved the
// design, which may be another one) as its file in this workstation's
// picture folder; `name` itself when picturePath refuses it.
QString lookedForPicture(const QString& name);

// True when `file` (a path) is a file of the picture folder, the only place
// a design takes pictures from.
bool isInPictureFolder(const QString& file);

// The control of an ordinary picture object: an image display control that
// remembers its file. It shows its picture where print draws it
// (pictureArea), with the canvas showing around it. A right press disables
// it, so that further presses go to the editor until the editor enables it
// again.
class ACONTROL : public ZELPAINTLIBCTRL {
    Q_OBJECT

public:
    explicit ACONTROL(QWidget* owner = nullptr);

    Q_INVOKABLE QString FILENAME() const { return fileName_; }
    // Loads the picture found for `name` (openPictureFile), no larger than
    // the canvas the control sits on needs (see rt::PictureCache). Answers
    // the path loaded; empty, changing nothing but refusal(), when no file
    // was found or it is no readable picture.
    Q_INVOKABLE QString FILENAME(const QString& name);
    // Why the last name given could not be loaded, a sentence; empty once
    // one was.
    QString refusal() const { return refusal_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString fileName_;
    QString refusal_;
};

// The control of a frame picture: its picture is drawn with the key colour
// (kFrameKeyColour) transparent, so that the objects beneath show through
// the opening; the canvas composes what lies under it. The picture is held
// at 32 bits per pixel, decoded through the shared cache no larger than the
// canvas it sits on needs (as ACONTROL's); ROTATION turns it when it is drawn,
// where print draws it (pictureArea): IMAGEFIT scales it down (never up)
// with its proportions kept, otherwise it is stretched.
class TCONTROL : public QWidget {
    Q_OBJECT

public:
    // Loads `fileName` when it is not empty; the editors assign FILENAME
    // right afterwards, which sets the remembered name.
    explicit TCONTROL(QWidget* owner = nullptr, const QString& fileName = QString());

    Q_INVOKABLE QString FILENAME() const { return fileName_; }
    // Takes the picture found for `name` (openPictureFile). A file that is
    // no readable picture brings up "Invalid image file", the reader's
    // reason after its text, and keeps the earlier picture. Answers the file the control then
    // holds; empty, changing nothing but refusal(), when no file was found.
    Q_INVOKABLE QString FILENAME(const QString& name);
    // Why the last name given could not be taken, a sentence; empty once
    // one was.
    QString refusal() const { return refusal_; }

    Q_INVOKABLE int ROTATION() const { return rotation_; }
    Q_INVOKABLE int ROTATION(int degrees);
    Q_INVOKABLE bool IMAGEFIT() const { return fit_; }
    Q_INVOKABLE bool IMAGEFIT(bool on);
    // The size of the held, unturned picture; 0 without one.
    Q_INVOKABLE int IMAGEWIDTH() const;
    Q_INVOKABLE int IMAGEHEIGHT() const;

    // Where the picture is drawn inside a box of `box` (pictureArea), empty
    // when there is nothing to draw.
    QRect pictureRect(const QSize& box) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The picture turned by the rotation, key colour made transparent.
    const QImage& shownPicture();
    // False, with the reason in refusal_, when `file` holds no picture.
    bool load(const rt::PictureFile& file);

    std::unique_ptr<rt::DibImage> picture_;
    QString fileName_;
    QString refusal_;
    bool fit_ = false;
    int rotation_ = 0;
    QImage shown_;
    int shownRotation_ = 0;
};

// A bitmap control: its picture stretched over the whole control, without
// smoothing.
class ICONTROL : public QWidget {
    Q_OBJECT

public:
    ICONTROL(QWidget* owner, const QImage& bitmap);

    QImage PBITMAP;
    QWidget* OWN;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A bitmap control that scales its picture, proportions kept, to the side
// of the control that limits it, less the window frame on that side, at the
// top left. It is given no picture of its own: PBITMAP starts empty.
class ISCONTROL : public QWidget {
    Q_OBJECT

public:
    explicit ISCONTROL(QWidget* owner);

    // Where the picture is drawn; empty without one.
    QRect pictureRect() const;

    QImage PBITMAP;
    int CX = 0;  // frame width: window width less client width
    int CY = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace qf
