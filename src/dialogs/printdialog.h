#pragma once

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QRadioButton;

namespace qf::rt {
class DialogUnits;
}

namespace qf {

// One sheet form a product's print dialog offers, by its number (NFORM).
struct PrintForm {
    int number = 1;
    QString name;
    bool enabled = true;
    // Items the form prints on a sheet: clicking it shows that count, and
    // the copies divide by it. 0: the click keeps the count and the copies
    // follow the product's rule.
    int perSheet = 0;
    // The form prints in landscape (LLAND).
    bool landscape = false;
    // The count a click shows when it is not the items a sheet; 0: none.
    int count = 0;
};

// The forms of one format and the one preset when the dialog opens. An
// empty list offers no choice: NFORM is the preset.
struct PrintForms {
    QList<PrintForm> forms;
    int preset = 1;
    bool notes = false;  // the member's notes are shown
};

// The places a member of the print-dialog family gives the product's forms.
enum class PrintFormChoice { None, PrayerCards, GraveMarkers, ProcessionTags };

// A text of a member shown only when the product's forms ask for it.
struct PrintDialogNote {
    const char* name;  // object name
    QString text;
    QRect at;  // dialog units
};

// One member of the print-dialog family: its texts and layout in dialog
// units. Every product's print dialog is a PrintDialog built from one.
struct PrintDialogKind {
    QString className;  // "PCPRINTDLG"
    QString resource;   // "PCPrintDlg", the dialog's object name
    QString caption;
    QString prompt;
    QSize size;
    QRect print, setup, cancel, adjustments, count, promptAt;
    PrintFormChoice forms = PrintFormChoice::None;
    bool underlinedPrompt = false;
    QList<PrintDialogNote> notes;
};

// The member named by its class name ("PCPRINTDLG" ... "YPPRINTDLG"); null
// for a name that is none of them.
const PrintDialogKind* printDialogKind(const QString& className);

// What the editor opens its print dialog with.
struct PrintDialogInput {
    QString format;         // CFORMAT
    QString description;    // the format's description, for the adjustments
    int itemsPerSheet = 0;  // the format's NSUB
    int NCARDS = 1;         // count preset
    int NSADJ = 0;          // the format's saved adjustments
    int NHADJ = 0;
    int NVADJ = 0;
    // The product's forms of the format (radio buttons, preset; unset: no
    // choice) and its copies for a count (unset: by the items a sheet).
    std::optional<PrintForms> forms;
    std::function<int(int count)> copies;
    // The printer chosen for the program (none: the computer's default), on
    // which Setup opens where the device was made while the printing
    // service did not answer and it answers now.
    QString printer;
};

// The number at the start of a typed text: leading blanks skipped, a sign
// allowed, a fraction cut off; 0 when the text starts with none.
int leadingNumber(const QString& text);

// The print dialog of a product. Print ends it with RESULT 1 and the request
// in NCARDS, NFORM, NSADJ, NHADJ, NVADJ and LLAND, having set the device's
// copy count to the sheets needed for NCARDS. A count below 1 is refused.
// Adjustments saved for the format are handed to the owner's UPFORMAT(scale,
// horizontal, vertical) at once, whatever ends the dialog later.
class PrintDialog : public QDialog {
    Q_OBJECT
public:
    // `device` (not null) is the job's printing device to set up and to
    // carry the copy count.
    PrintDialog(const PrintDialogKind& kind, QWidget* owner, const PrintDialogInput& input,
                QPrinter* device);
    ~PrintDialog() override;

    int NCARDS = 0;
    int NFORM = 0;
    int NSADJ = 0;
    int NHADJ = 0;
    int NVADJ = 0;
    bool LLAND = false;
    int RESULT = 0;

    const PrintDialogKind& kind() const { return kind_; }
    QPrinter& device() const { return *device_; }
    QLineEdit* countField() const { return count_; }
    // The clerk chose the device's printer in the dialog's Setup.
    bool printerChosen() const { return printerChosen_; }
    // Sheets needed for `count` items with the form now chosen.
    int copiesFor(int count) const;

private:
    void PRINT();
    void SETUP();
    void ADJUSTMENTS();
    void formClicked();
    void showCount();
    // The product's forms as radio buttons, the preset checked.
    void addProductForms(const PrintForms& forms, const rt::DialogUnits& du);
    // The member's notes, shown when `shown`.
    void addNotes(bool shown, const rt::DialogUnits& du);
    // The number of the form whose button is checked, 0 when none.
    int checkedForm() const;
    // The product's form of that number; null when there is none.
    const PrintForm* productForm(int number) const;

    const PrintDialogKind& kind_;
    PrintDialogInput input_;
    QPointer<QObject> owner_;
    QPrinter* device_;
    QLineEdit* count_;
    QGroupBox* group_ = nullptr;
    QRadioButton* radios_[4] = {};
    bool printerChosen_ = false;
    bool fileStopgap_ = false;  // a file taken in Setup while no printer could be chosen
};

}  // namespace qf
