#pragma once

#include <QDialog>
#include <QPageSize>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

#include "addresses/mergeselection.h"

class QCheckBox;
class QComboBox;
class QPrinter;
class QPushButton;

namespace qf {
class ROBROWSER;
}
namespace qf::rt {
class Table;
}

namespace qf::addresses {

class AddressGridModel;

// A format's saved print adjustments: scale in percent, offsets in 1/32 inch.
struct MergeAdjustments {
    int scale = 0;
    int horizontal = 0;
    int vertical = 0;
};

// What the two merge selection dialogs share: their own opening of the
// address table, the selection, the limits, the adjustments and the print
// commands, which write merge.dbf and hand over to the owner's
// MERGEPRINT(dialog, list, device) with the dialog's printing device. The
// owner reads the values below as properties of the dialog, LEFTOUT being
// the selected addressees the last print command left out of merge.dbf
// ("name: what the address lacks"). Adjustments kept for the format go to
// the owner's UPFORMAT(scale, horizontal, vertical).
class MergeDialogBase : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int NCARDS MEMBER NCARDS)
    Q_PROPERTY(bool LREV MEMBER LREV)
    Q_PROPERTY(int NSADJ MEMBER NSADJ)
    Q_PROPERTY(int NHADJ MEMBER NHADJ)
    Q_PROPERTY(int NVADJ MEMBER NVADJ)
    Q_PROPERTY(int RESULT MEMBER RESULT)
    Q_PROPERTY(QString CSLIM READ CSLIM WRITE setCSLIM)
    Q_PROPERTY(QString CLLIM READ CLLIM WRITE setCLLIM)
    Q_PROPERTY(QString CZLIM READ CZLIM WRITE setCZLIM)
    Q_PROPERTY(QStringList LEFTOUT READ LEFTOUT)

public:
    ~MergeDialogBase() override;

    int NCARDS = 0;  // records in merge.dbf after the last print command
    bool LREV = false;
    int NSADJ = 0;
    int NHADJ = 0;
    int NVADJ = 0;
    int RESULT = 0;  // 1 after printing post cards, 2 after printing the list

    // The limits, kept without trailing blanks.
    QString CSLIM() const { return limits_.code; }
    QString CLLIM() const { return limits_.lastName; }
    QString CZLIM() const { return limits_.zip; }
    void setCSLIM(const QString& limit);
    void setCLLIM(const QString& limit);
    void setCZLIM(const QString& limit);

    // Runs the dialog; it does not open (RESULT stays 0) when the address
    // table cannot be opened for any cause, which the set-up has told.
    int SHOW();
    // Applies the limits to every record.
    void SETLIMITS();
    // The list's table: the address table unless SETSERVER chose another.
    rt::Table* server() const { return server_.get(); }
    const MergeSelection& selection() const { return selection_; }
    QCheckBox* reverseBox() const { return reverse_; }
    QPushButton* button(int number) const;  // null for a number without a button
    // The printing device every print command of the dialog goes to; null
    // for the owner's own choice.
    QPrinter* device() const { return device_; }
    // Why the device could not be made on the printer chosen for the
    // program. Where that printer is gone (the device is on another
    // printer), the stop told at the next print command instead of
    // printing. Where the printing service did not answer (the device
    // writes no file yet), each print's set-up offers a file, and the stop
    // is told where none was taken, until one is.
    void setPrinterGone(const QString& stop) { printerGone_ = stop; }
    QStringList LEFTOUT() const { return leftOut_; }
    // The paper the printer `printersPaperOf()` was set to as the last
    // print was set up, as the print service said it (none for a file, or
    // where it did not say): a job that finds it changed when it goes out
    // stops.
    QPageSize printersPaper() const { return printersPaper_; }
    QString printersPaperOf() const { return printersPaperOf_; }

    // The commands of the buttons.
    void SELECTADDRESSEES();
    void DESELECT();
    void PRINTCARDS();
    void PRINTLIST();
    void ADJUSTMENTS();
    void CLOSE();

protected:
    // `device` is the printing device, kept by the caller; when null the
    // owner prints on its own choice unless a printer set-up makes the
    // dialog one of its own.
    MergeDialogBase(QPointer<QObject> owner, const MergeAdjustments& adjustments,
                    QString formatDescription, QPrinter* device, QWidget* parent);

    // Button 1 Select, 2 De-select, 3 Print List, 5 Adjustments, 6 Print
    // post cards or 7 Close, named and bound to its command.
    QPushButton* addButton(int number, const QString& text, const QRect& at);
    QCheckBox* addReverseBox(const QRect& at);
    // The print, de-select and adjustment messages' caption.
    virtual QString caption() const = 0;
    // Tells `stop`, which stopped a print.
    void tellStop(const QString& stop);

    // Hooks of the two forms.
    // Readies the device for a print, false stopping the print command.
    // `unreached`, where not empty, is the stop for the device as it is: the
    // printing service does not answer for its printer.
    virtual bool setUpDevice(bool list, const QString& unreached) = 0;
    virtual void limitsApplied() = 0;         // after accepted limits
    virtual quint32 recordToRemove() = 0;     // the addressee De-select removes; 0 none
    virtual void removed(quint32 recno) = 0;  // after De-select removed it
    virtual void listChanged() {}

    MergeSelection selection_;
    // Held so that it is deleted as the class it was made as (the table
    // classes add to rt::Table, which has no virtual destructor).
    std::shared_ptr<rt::Table> server_;
    QCheckBox* reverse_ = nullptr;
    QPrinter* device_;
    std::unique_ptr<QPrinter> ownDevice_;
    // The file device_ writes was taken in its set-up while no printer
    // could be chosen.
    bool fileStopgap_ = false;

    QObject* owner() const { return owner_; }

private:
    void print(bool list);
    // Asks for the printer device() is on before a print, as the editor's
    // print does, so that its set-up does not open on another printer
    // without a word, and gives the device that printer's paper as it is
    // now (jobPaper). False, the stop told, where the printer is gone (the
    // device is then put on the computer's default printer and its paper,
    // for the next print). Where the printing service does not answer, true
    // with `unreached` saying so: the device is printed on only once its
    // set-up took a file. Where the clerk gave up waiting for it, false,
    // told so. A device that writes a file asks nothing.
    bool printerAnswers(QString* unreached);
    // The device readied for a print: the printer asked for, and the
    // selection's set-up run (setUpDevice); false where the print ends.
    bool readyDevice(bool list);

    QPushButton* buttons_[7] = {};
    QPointer<QObject> owner_;
    QString formatDescription_;
    MergeLimits limits_;
    QStringList leftOut_;
    QString printerGone_;
    QString printersPaperOf_;
    QPageSize printersPaper_;
};

// "Address Book selections for mail merge print": the selected addressees
// in a grid in the chosen order. The printer set-up before each print
// configures the dialog's printing device (printer or PDF file, paper, tray,
// duplex), which MERGEPRINT then receives as it is. The set-up opens on the
// page the job prints on, from the owner's MERGEPAGE(device, list); a paper
// or orientation chosen there that the job would not print on is refused
// with a message, and the device gets the job's page back.
class POMERGDLG : public MergeDialogBase {
    Q_OBJECT

public:
    POMERGDLG(QPointer<QObject> owner, const MergeAdjustments& adjustments,
              const QString& formatDescription, QPrinter* device, QWidget* parent = nullptr);
    ~POMERGDLG() override;

    // Applies sort entry 1 to 7; other values change nothing.
    void SETSORT(int entry);
    // Writes the printer settings, the sort choice and the limits into the
    // settings record; silent when sysset.dbf is busy.
    void UPDATEPARAMS();
    // Shows another table in the list: a new shared opening of the address
    // table when `addressBook` is true, else imports.dbf of the start folder,
    // in record order with the selection the limits make on it. False, with a
    // message, when that table cannot be opened: the list keeps its table.
    bool SETSERVER(bool addressBook);

    ROBROWSER* browser() const { return browser_; }
    AddressGridModel* model() const { return model_; }
    QComboBox* sortBox() const { return sort_; }
    // The record of the list's current row; 0 when the list is empty.
    quint32 currentRecord() const;

protected:
    bool setUpDevice(bool list, const QString& unreached) override;
    void limitsApplied() override;
    quint32 recordToRemove() override;
    void removed(quint32 recno) override;
    void listChanged() override;
    QString caption() const override;

private:
    void refresh(quint32 recno);

    ROBROWSER* browser_;
    AddressGridModel* model_;
    QComboBox* sort_;
};

}  // namespace qf::addresses
