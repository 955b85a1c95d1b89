#pragma once

#include <QDialog>
#include <QListWidget>
#include <memory>
#include <vector>

#include "data/shownrecord.h"
#include "runtime/gui/designpicture.h"

class QPrinter;
class QPushButton;
class QRadioButton;

namespace qf {
class RICHEDIT20;
}

namespace qf::prayers {

// The list of prayer names: several may be selected; a press and the
// release of Up or Down tell the dialog which prayer to preview.
class THISLISTVIEW : public QListWidget {
    Q_OBJECT
public:
    explicit THISLISTVIEW(QWidget* owner);

signals:
    void pressedOn(QListWidgetItem* item);  // null below the last item
    void arrowReleased();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

// "Print Prayers": prints every prayer, or the prayers selected in the
// list, four to a page on the printer chosen with Setup (at first, the
// printer chosen for the program, on its paper). The prayer pointed at in the list is previewed,
// and is printed as the preview lays it out.
class PRINTPRAYERSDLG : public QDialog {
    Q_OBJECT
public:
    explicit PRINTPRAYERSDLG(QWidget* owner);
    ~PRINTPRAYERSDLG() override;

    // Runs the dialog; it does not open when the prayers table cannot be
    // read for any cause, which the set-up has told. It only reads: a disk
    // that can only be read, or a user who may only read it, opens it.
    int SHOW();
    bool refused() const { return refused_; }

    QPrinter* OPRINTDEVICE() const { return device_.get(); }
    THISLISTVIEW* LISTVIEW1() const { return list_; }
    RICHEDIT20* previewControl() const { return preview_; }
    QRadioButton* radioButton(int n) const;  // 1 all prayers, 2 selected prayers
    QPushButton* button(int n) const;        // 1 Print, 2 Setup, 3 Cancel

    QString RICHEDIT1() const;
    void setRICHEDIT1(const QString& rtf);

    // The preview's content as a picture whose frame is the preview's text
    // area; a null picture when the preview is empty.
    rt::DesignPicture METAGET() const;

    // Reads the list again, each prayer as read kept for PRINT; the names
    // selected and still listed stay selected.
    void BUILDLISTVIEWITEMS();
    void PRINT();
    void SETUP();

private:
    void preview(QListWidgetItem* item);
    // A new device on the printer chosen for the program (shell::jobDevice),
    // made as the dialog opens; one with a stop where the print scheduler
    // does not answer, none where the clerk gave up waiting for it,
    // printerGone_ saying so.
    void makeDevice();
    // Whether the device may be printed on: the printer chosen with Setup,
    // or the device made anew (bounded) where it was not made, or was made
    // with a stop, which stays in printerGone_.
    bool deviceReady();
    // Shows printerGone_.
    void tellStop();
    // Whether each prayer selected is in the library as the clerk last saw
    // it: as the preview showed it, else as the list read it. Where one was
    // changed, or renamed or deleted, at another workstation since, nothing
    // is printed: one box names them, each with which of the two happened,
    // and the list is read again.
    bool selectedAsListed();

    THISLISTVIEW* list_;
    RICHEDIT20* preview_;
    QRadioButton* radios_[2];
    QPushButton* buttons_[3];
    std::unique_ptr<QPrinter> device_;
    std::vector<data::ShownRecord> listed_;  // each row's prayer as last read
    bool refused_ = false;
    // Why the device cannot be printed on as made (rt::makeJobDevice).
    QString printerGone_;
    bool printerChosen_ = false;  // with Setup
    bool fileStopgap_ = false;    // a file taken with Setup while no printer could be chosen
};

}  // namespace qf::prayers
