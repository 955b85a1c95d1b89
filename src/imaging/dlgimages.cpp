/*
 * Runs a dialog in which the highlighted row of a file list drives a preview, and a small second
 * dialog that asks for a new file name. Disk work goes through the picture folder functions; the
 * list is read anew from them after a change. GETFILES and setCurrentRow move the highlight with
 * the list's signals blocked, so code that uses them calls preview itself, while a row the user
 * picks arrives through LISTBOXSELECT. CFILE carries the chosen name, and previewFile_ the path
 * that a drag from the preview hands out.
 */
#include "imaging/dlgimages.h"

#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>

#include "imaging/picturefolder.h"
#include "imaging/zelpaintlibctrl.h"
#include "runtime/fs/paths.h"
#include "runtime/gui/busycursor.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/messagebox.h"
#include "runtime/image/packeddib.h"
#include "runtime/scanner/zeltwain.h"

namespace qf {

DLGIMAGES::DLGIMAGES(QWidget* owner, const QString& selection) : QDialog(owner) {
    // The caption names the folder the list shows.
    setWindowTitle(QStringLiteral("Select an image - %1/").arg(rt::fileNameOf(pictureFolder())));
    // The dialog deletes itself once closed, so it must be created with new, and CFILE has to be
    // read before it is gone.
    setAttribute(Qt::WA_DeleteOnClose);
    const rt::DialogUnits du(font());
    setFixedSize(du.size(279, 234));

    LISTBOX1 = new QListWidget(this);
    LISTBOX1->setGeometry(du.rect(143, 14, 132, 212));
    LISTBOX1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* title = new QLabel(QStringLiteral("Image selection list"), this);
    title->setGeometry(du.rect(144, 2, 88, 12));
    PUSHBUTTON1 = new QPushButton(QStringLiteral("&Rename"), this);
    PUSHBUTTON1->setGeometry(du.rect(7, 192, 33, 12));
    PUSHBUTTON2 = new QPushButton(QStringLiteral("&Delete"), this);
    PUSHBUTTON2->setGeometry(du.rect(55, 192, 33, 12));
    auto* types = new QLabel(QStringLiteral("List files of type:"), this);
    types->setGeometry(du.rect(6, 155, 54, 13));
    CHECKBOX1 = new QCheckBox(QStringLiteral("BMP"), this);
    CHECKBOX1->setGeometry(du.rect(7, 170, 30, 11));
    CHECKBOX2 = new QCheckBox(QStringLiteral("JPG"), this);
    CHECKBOX2->setGeometry(du.rect(40, 170, 29, 11));
    CHECKBOX3 = new QCheckBox(QStringLiteral("PCX"), this);
    CHECKBOX3->setGeometry(du.rect(74, 170, 30, 11));
    CHECKBOX4 = new QCheckBox(QStringLiteral("TIF"), this);
    CHECKBOX4->setGeometry(du.rect(107, 170, 27, 11));
    PUSHBUTTON3 = new QPushButton(QStringLiteral("&Cancel"), this);
    PUSHBUTTON3->setGeometry(du.rect(102, 192, 34, 12));
    PUSHBUTTON4 = new QPushButton(QStringLiteral("S&can new image"), this);
    PUSHBUTTON4->setGeometry(du.rect(34, 214, 74, 12));
    TWAINIMG = new ZELPAINTLIBCTRL(this);
    TWAINIMG->setGeometry(du.rect(12, 9, 118, 134));
    // Presses and drags over the preview are the dialog's.
    TWAINIMG->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Created after TWAINIMG with the same geometry, so it lies on top of the preview whenever
    // preview() makes it visible.
    unreadable_ = new QLabel(QStringLiteral("This file cannot be shown as a picture."), this);
    unreadable_->setObjectName(QStringLiteral("UNREADABLE"));
    unreadable_->setGeometry(TWAINIMG->geometry());
    unreadable_->setAlignment(Qt::AlignCenter);
    unreadable_->setWordWrap(true);
    unreadable_->hide();

    // clicked is sent for the user's clicks and not for setChecked(), so ticking the boxes here
    // does not fill the list four times.
    for (QCheckBox* box : {CHECKBOX1, CHECKBOX2, CHECKBOX3, CHECKBOX4}) {
        box->setChecked(true);
        connect(box, &QCheckBox::clicked, this, [this] { GETFILES(); });
    }
    connect(LISTBOX1, &QListWidget::currentRowChanged, this, &DLGIMAGES::LISTBOXSELECT);
    connect(PUSHBUTTON1, &QPushButton::clicked, this, &DLGIMAGES::rename);
    connect(PUSHBUTTON2, &QPushButton::clicked, this, &DLGIMAGES::remove);
    connect(PUSHBUTTON3, &QPushButton::clicked, this, &DLGIMAGES::reject);
    connect(PUSHBUTTON4, &QPushButton::clicked, this, &DLGIMAGES::scan);

    // The list is filled without a signal, so the first preview is asked for by hand. CFILE stays
    // empty when there is no file to show.
    GETFILES(selection);
    TWAINIMG->IMAGEFIT(true);
    if (preview(currentName())) CFILE = currentName();

    twain_ = std::make_unique<rt::ZELTWAIN>(this);
    // Without SANE there is nothing to scan with; nothing else is said.
    if (!twain_->ISTWAINAVAILABLE()) PUSHBUTTON4->setEnabled(false);
}

// Defined here because the header only declares ZELTWAIN, and the unique_ptr needs the complete
// type to delete it.
DLGIMAGES::~DLGIMAGES() = default;

QString DLGIMAGES::currentName() const {
    const QListWidgetItem* item = LISTBOX1->currentItem();
    return item ? item->text().trimmed() : QString();
}

// Moves the highlight without running LISTBOXSELECT, so neither a preview nor a warning follows by
// itself.
void DLGIMAGES::setCurrentRow(int row) {
    const QSignalBlocker quiet(LISTBOX1);
    LISTBOX1->setCurrentRow(row);
}

// True means that the file exists, not that it could be decoded: an unreadable file still counts
// as selected and can be renamed or deleted. On false the former preview and previewFile_ stay as
// they were.
bool DLGIMAGES::preview(const QString& name) {
    if (!pictureExists(name)) return false;
    const rt::PictureFile file = openPicture(name);
    // Read no larger than the preview shows it (a JPEG decodes reduced),
    // which may still take seconds.
    rt::BusyCursor busy;
    QString why;
    auto image = std::make_unique<ZELPAINTLIB>(
        std::make_unique<rt::DibImage>(rt::DibImage::fromFile(file, TWAINIMG->size(), &why)),
        nullptr);
    // A file that does not load leaves an empty preview that says so.
    const bool loaded = image->ISVALID();
    // A loaded image passes into the control's ownership. When loading fails, the picture shown
    // before is cleared, if there is one, so that it does not stand under the new name.
    if (loaded)
        TWAINIMG->IMAGE(std::move(image));
    else if (TWAINIMG->IMAGE())
        TWAINIMG->IMAGE()->DESTROY();
    // Name and cause go in with a single arg() call, so a file name that contains "%2" is not
    // itself filled in.
    unreadable_->setText(
        QStringLiteral("This file cannot be shown as a picture:\n%1\n\n%2").arg(name, why));
    unreadable_->setVisible(!loaded);
    // Set for an unreadable file too, so it can still be dragged out as a file.
    previewFile_ = file.path();
    TWAINIMG->INVALIDATE();
    return true;
}

void DLGIMAGES::GETFILES(const QString& select) {
    QList<PictureType> types;
    if (CHECKBOX1->isChecked()) types << PictureType::Bmp;
    if (CHECKBOX2->isChecked()) types << PictureType::Jpg;
    if (CHECKBOX3->isChecked()) types << PictureType::Pcx;
    if (CHECKBOX4->isChecked()) types << PictureType::Tif;
    // Held to the end of the method: clearing the list and setting the row would each report a row
    // change and start a preview, which may be slow.
    const QSignalBlocker quiet(LISTBOX1);
    LISTBOX1->clear();
    LISTBOX1->addItems(listPictures(types));
    // MatchFixedString ignores letter case, so "Scan.BMP" finds "scan.bmp".
    const QList<QListWidgetItem*> found =
        select.trimmed().isEmpty() ? QList<QListWidgetItem*>()
                                   : LISTBOX1->findItems(select.trimmed(), Qt::MatchFixedString);
    // Falls back to the first row. In an empty list row 0 does not exist, and there is then no
    // current item.
    LISTBOX1->setCurrentRow(found.isEmpty() ? 0 : LISTBOX1->row(found.first()));
}

// A name that cannot be previewed leaves CFILE alone. The second check is made for its message: a
// refused name gets a warning, while a file that has merely vanished passes in silence.
void DLGIMAGES::LISTBOXSELECT() {
    const QString name = currentName();
    if (preview(name))
        CFILE = name;
    else
        isPictureName(name, QStringLiteral("Select an image"));
}

// Judges the name and not the file: picturePath also gives a path where no picture folder exists
// yet, so callers test pictureExists separately.
bool DLGIMAGES::isPictureName(const QString& name, const QString& caption) {
    QString error;
    if (name.isEmpty() || !picturePath(name, &error).isEmpty()) return true;
    rt::showMessage(this, caption, error, rt::MessageButtons::Ok, rt::MessageIcon::Warning);
    return false;
}

void DLGIMAGES::SETNOSEL(bool on) {
    noSelection_ = on;
    if (on) PUSHBUTTON1->setEnabled(false);
}

void DLGIMAGES::rename() {
    if (!isPictureName(currentName(), QStringLiteral("Error renaming file"))) return;
    if (!pictureExists(CFILE)) {
        QApplication::beep();
    } else {
        int row = LISTBOX1->currentRow();
        DLGRENAME dialog(this, currentName());
        // 1 is the value DLGRENAME passes to done() after a successful rename; cancelling gives 0
        // and keeps the row.
        if (dialog.exec() == 1) {
            GETFILES();
            const auto found = LISTBOX1->findItems(dialog.CNEWNAME, Qt::MatchFixedString);
            // The new name may be absent from the list: "page.bmp" renamed to "page.jpg" while JPG
            // is unticked gives -1, and the first row is taken below.
            row = found.isEmpty() ? -1 : LISTBOX1->row(found.first());
        }
        setCurrentRow(row >= 0 && row < LISTBOX1->count() ? row : 0);
        preview(currentName());
    }
    // Follows the highlight on every path that gets here, after the beep too, and becomes empty
    // when the list is.
    CFILE = currentName();
}

void DLGIMAGES::remove() {
    const QString name = currentName();
    if (!isPictureName(name, QStringLiteral("Error deleting file")) || !pictureExists(name)) return;
    int row = LISTBOX1->currentRow();
    // After a deletion the same row number holds the next picture, but the last row has none after
    // it. Of five files, deleting row 2 highlights the former row 3, and deleting row 4 highlights
    // row 3. A single file gives -1, which is not applied below.
    if (row == LISTBOX1->count() - 1) --row;
    if (rt::showMessage(this, QStringLiteral("Delete selected image file?"),
                        QStringLiteral("The selected image file will be permanently deleted."),
                        rt::MessageButtons::OkCancel,
                        rt::MessageIcon::Question) == rt::MessageAnswer::Ok) {
        QString error;
        if (!deletePicture(name, &error))
            rt::showMessage(this, QStringLiteral("Error deleting file"),
                            QStringLiteral("%1 could not be deleted: %2").arg(name, error),
                            rt::MessageButtons::Ok, rt::MessageIcon::Warning);
    }
    GETFILES();
    // GETFILES has put the highlight on the first row; it moves to the remembered row only if the
    // list read anew is long enough.
    if (row >= 0 && row < LISTBOX1->count()) setCurrentRow(row);
    preview(currentName());
}

void DLGIMAGES::scan() {
    twain_->MODALACQUIRE();
}

void DLGIMAGES::ONTWAINDIBACQUIRE(const QByteArray& dib) {
    SCANSAVE(dib);
}

// Code 101 is also raised by SCANSAVE, for a DIB that yields no BMP data. Codes without a case,
// such as 4, get the text for an unknown error.
void DLGIMAGES::ONTWAINERROR(int code) {
    QString text;
    switch (code) {
        case 0:
            text = QStringLiteral("Unable to load or open Source Manager");
            break;
        case 1:
            text = QStringLiteral("Unable to open Datasource");
            break;
        case 2:
            text = QStringLiteral("Unable to enable Datasource");
            break;
        case 3:
            text = QStringLiteral("Capability set outside state 4 (SOURCE_OPEN)");
            break;
        case 5:
            text = QStringLiteral("Capability set failed");
            break;
        case 100:
            text = QStringLiteral("Cannot allocate memory in SetCapOneValue");
            break;
        case 101:
            text = QStringLiteral("Error Locking bitmap into memory");
            break;
        case 102:
            text = QStringLiteral("Error creating file");
            break;
        default:
            text = QStringLiteral("!! Unknown Error !!");
    }
    rt::showMessage(this, QStringLiteral("Error"), text, rt::MessageButtons::Ok,
                    rt::MessageIcon::Stop);
}

void DLGIMAGES::SCANSAVE(const QByteArray& dib) {
    const QByteArray bmp = rt::bmpFileFromDib(dib);
    if (bmp.isEmpty()) ONTWAINERROR(101);
    // Asked again after a refused name or a failed write, so that a scanned
    // page is only lost when the user cancels.
    while (!bmp.isEmpty()) {
        QFileDialog ask(this, QStringLiteral("Save scanned image as .BMP file"), pictureFolder(),
                        QStringLiteral("*.BMP"));
        ask.setAcceptMode(QFileDialog::AcceptSave);
        // Qt would ask about the path chosen, but only its last part is used: "/tmp/page1.tif" is
        // saved as "page1.bmp" in the picture folder. The question is therefore asked below, about
        // the file really concerned.
        ask.setOption(QFileDialog::DontConfirmOverwrite);
        ask.setOption(QFileDialog::DontUseNativeDialog);
        if (ask.exec() != QDialog::Accepted || ask.selectedFiles().isEmpty()) break;
        const QString name = scannedPictureName(ask.selectedFiles().first());
        if (name.isEmpty()) {
            rt::showMessage(this, QStringLiteral("Error creating file"),
                            QStringLiteral("Please give the scanned image a file name."),
                            rt::MessageButtons::Ok, rt::MessageIcon::Warning);
            continue;
        }
        bool exists = false;
        QString error;
        // The first attempt never replaces a file. `exists` tells a taken name, which leads to a
        // question, from other failures, which go straight to the error message.
        bool saved = writePicture(name, bmp, false, &exists, &error);
        if (!saved && exists) {
            if (rt::showMessage(this, QStringLiteral("Save scanned image as .BMP file"),
                                QStringLiteral("%1 already exists in the picture folder.\n"
                                               "Do you want to replace it?")
                                    .arg(name),
                                rt::MessageButtons::YesNo,
                                rt::MessageIcon::Question) != rt::MessageAnswer::Yes)
                continue;
            // Replaces the file only after a Yes; any other answer goes back to asking for a name.
            saved = writePicture(name, bmp, true, nullptr, &error);
        }
        if (!saved) {
            rt::showMessage(
                this, QStringLiteral("Error creating file"),
                QStringLiteral("The scanned image could not be saved as %1: %2").arg(name, error),
                rt::MessageButtons::Ok, rt::MessageIcon::Stop);
            continue;
        }
        // Read back through picturePath, which looks the name up in the folder, so CFILE has the
        // spelling found on disk.
        CFILE = rt::fileNameOf(picturePath(name));
        break;
    }
    // Also reached after a cancel or an unusable DIB, where CFILE still names the earlier picture.
    // If CFILE is not listed, as when BMP is unticked, the first row is highlighted.
    GETFILES(CFILE);
    // The preview shows the entry now highlighted: the saved page.
    preview(currentName());
}

// The caller owns the returned object until it hands it on, as mouseMoveEvent does to QDrag.
QMimeData* DLGIMAGES::dragData(const QStringList& files) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& f : files) urls.append(QUrl::fromLocalFile(f));
    data->setUrls(urls);
    return data;
}

void DLGIMAGES::mousePressEvent(QMouseEvent* event) {
    pressPos_ = event->position().toPoint();
    // The preview lets the mouse through, so the press arrives here in dialog coordinates, the
    // same ones geometry() uses. The file is looked for again because it may have gone since it
    // was previewed.
    if (event->button() == Qt::LeftButton && TWAINIMG->geometry().contains(pressPos_) &&
        !previewFile_.isEmpty() && pictureExists(rt::fileNameOf(previewFile_)))
        dragList_ = QStringList{previewFile_};
    QDialog::mousePressEvent(event);
}

void DLGIMAGES::mouseMoveEvent(QMouseEvent* event) {
    // dragList_ stays filled after a drag, so the place of the latest press is tested again: a
    // press elsewhere starts none. With a drag distance of 10, a move by (6, 4) starts one and a
    // move by (6, 3) does not.
    if ((event->buttons() & Qt::LeftButton) && !dragList_.isEmpty() &&
        TWAINIMG->geometry().contains(pressPos_) &&
        (event->position().toPoint() - pressPos_).manhattanLength() >=
            QApplication::startDragDistance()) {
        auto* drag = new QDrag(this);
        drag->setMimeData(dragData(dragList_));
        // Offers a copy only, so that the picture stays in its folder. The call returns when the
        // drag has ended, and Qt then disposes of the QDrag object.
        drag->exec(Qt::CopyAction);
        return;
    }
    QDialog::mouseMoveEvent(event);
}

// fileName_ keeps the name on disk while the edit field changes, since the rename needs both.
DLGRENAME::DLGRENAME(QWidget* owner, const QString& fileName)
    : QDialog(owner), fileName_(fileName) {
    setWindowTitle(QStringLiteral("Rename file"));
    const rt::DialogUnits du(font());
    setFixedSize(du.size(263, 55));
    SINGLELINEEDIT1 = new QLineEdit(fileName, this);
    SINGLELINEEDIT1->setGeometry(du.rect(56, 12, 191, 12));
    auto* label = new QLabel(QStringLiteral("New name"), this);
    label->setGeometry(du.rect(10, 14, 42, 13));
    PUSHBUTTON1 = new QPushButton(QStringLiteral("&Rename"), this);
    PUSHBUTTON1->setGeometry(du.rect(58, 35, 53, 12));
    PUSHBUTTON2 = new QPushButton(QStringLiteral("&Cancel"), this);
    PUSHBUTTON2->setGeometry(du.rect(151, 35, 53, 12));
    connect(PUSHBUTTON1, &QPushButton::clicked, this, &DLGRENAME::renameFile);
    connect(PUSHBUTTON2, &QPushButton::clicked, this, &DLGRENAME::reject);
}

void DLGRENAME::renameFile() {
    // Stored before the attempt, so it also holds a refused name; it is meaningful only when
    // exec() returned 1.
    CNEWNAME = SINGLELINEEDIT1->text().trimmed();
    // Called without an error string, so one message covers all refusals. Confirming the name
    // unchanged counts as success, because renamePicture then returns true without renaming.
    if (renamePicture(fileName_, CNEWNAME)) {
        done(1);
        return;
    }
    rt::showMessage(this, QStringLiteral("Error renaming file"),
                    QStringLiteral("Invalid or duplicate file name."), rt::MessageButtons::Ok,
                    rt::MessageIcon::Warning);
}

}  // namespace qf
