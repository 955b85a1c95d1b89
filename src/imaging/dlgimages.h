#pragma once

#include <QDialog>
#include <QPoint>
#include <QStringList>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMimeData;
class QPushButton;

namespace qf {

namespace rt {
class ZELTWAIN;
}

class ZELPAINTLIBCTRL;

// The picture manager "Select an image" over the picture folder: lists its
// BMP, JPG, PCX and TIF files, previews the selected one, renames and deletes
// files, saves scanned pictures as BMP files, and lets the preview be dragged
// onto an editor's picture as a file. Modal; closing it destroys it.
class DLGIMAGES : public QDialog {
    Q_OBJECT
public:
    // `selection` names the file to select at start; a missing name selects
    // the first file of the list.
    explicit DLGIMAGES(QWidget* owner = nullptr, const QString& selection = QString());
    ~DLGIMAGES() override;

    // The bare name of the picture last previewed, renamed or saved.
    QString CFILE;

    Q_INVOKABLE void GETFILES(const QString& select = QString());
    Q_INVOKABLE void ONTWAINDIBACQUIRE(const QByteArray& dib);
    Q_INVOKABLE void ONTWAINERROR(int code);
    Q_INVOKABLE void SETNOSEL(bool on);
    // Asks for a file name and writes the scanned DIB into the picture folder.
    void SCANSAVE(const QByteArray& dib);

    // The full path the preview shows; empty without one.
    QString previewFile() const { return previewFile_; }
    // The files a drag from the preview carries (armed by a press on it).
    const QStringList& DRAGLIST() const { return dragList_; }
    // What a drag of `files` carries: their URLs, as file managers send them.
    static QMimeData* dragData(const QStringList& files);

    QListWidget* LISTBOX1;
    QPushButton* PUSHBUTTON1;  // Rename
    QPushButton* PUSHBUTTON2;  // Delete
    QPushButton* PUSHBUTTON3;  // Cancel
    QPushButton* PUSHBUTTON4;  // Scan new image
    QCheckBox* CHECKBOX1;      // BMP
    QCheckBox* CHECKBOX2;      // JPG
    QCheckBox* CHECKBOX3;      // PCX
    QCheckBox* CHECKBOX4;      // TIF
    ZELPAINTLIBCTRL* TWAINIMG;
    rt::ZELTWAIN* scanner() const { return twain_.get(); }
    // The note shown in the preview's place for a file that does not load.
    QLabel* unreadableNote() const { return unreadable_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void LISTBOXSELECT();
    void rename();
    void remove();
    void scan();
    // Shows `name` of the picture folder in the preview when it exists.
    bool preview(const QString& name);
    // False, after saying why under `caption`, for a name that is not one of
    // the picture folder (see picturePath); an empty name is no name to judge.
    bool isPictureName(const QString& name, const QString& caption);
    QString currentName() const;
    void setCurrentRow(int row);

    std::unique_ptr<rt::ZELTWAIN> twain_;  // taken down before the dialog's widgets
    QLabel* unreadable_;
    QString previewFile_;
    QPoint pressPos_;
    QStringList dragList_;
    bool noSelection_ = false;
};

// "Rename file": asks for a new name of one picture and renames it; a
// refused rename says so and leaves the dialog open for another try.
class DLGRENAME : public QDialog {
    Q_OBJECT
public:
    DLGRENAME(QWidget* owner, const QString& fileName);
    // The new name as entered, blanks trimmed.
    QString CNEWNAME;
    QLineEdit* SINGLELINEEDIT1;
    QPushButton* PUSHBUTTON1;  // Rename
    QPushButton* PUSHBUTTON2;  // Cancel

private:
    void renameFile();
    QString fileName_;
};

}  // namespace qf
