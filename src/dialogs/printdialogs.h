#pragma once

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace qf {

// The form choice a member of the print-dialog family adds.
enum class PrintFormChoice { None, PrayerCards, GraveMarkers, ProcessionTags };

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
    // `device` is the printing device to set up and to carry the copy count;
    // without one the dialog keeps a default printer of its own.
    PrintDialog(const PrintDialogKind& kind, QWidget* owner, const PrintDialogInput& input,
                QPrinter* device = nullptr);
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
    // Sheets needed for `count` items with the form now chosen.
    int copiesFor(int count) const;

private:
    void PRINT();
    void SETUP();
    void ADJUSTMENTS();
    void formClicked(QRadioButton* button);
    void showCount();
    QRadioButton* radio(int n) const;

    const PrintDialogKind& kind_;
    PrintDialogInput input_;
    QPointer<QObject> owner_;
    std::unique_ptr<QPrinter> ownDevice_;
    QPrinter* device_;
    QLineEdit* count_;
    QGroupBox* group_ = nullptr;
    QRadioButton* radios_[4] = {};
};

// "Print adjustments": offsets in 1/32 inch and a scale in percent for one
// print, with a box that keeps them for the format. OK ends with RESULT 1
// and NADJH, NADJV, NADJS, LUPDT; Cancel changes nothing.
class PRINTADJUST : public QDialog {
    Q_OBJECT
public:
    PRINTADJUST(QWidget* opener, int hadj, int vadj, int sadj, const QString& formatDescription);

    int NADJH = 0;
    int NADJV = 0;
    int NADJS = 0;
    bool LUPDT = false;
    int RESULT = 0;

    QScrollBar* horizontal() const { return spin_[0]; }
    QScrollBar* vertical() const { return spin_[1]; }
    QScrollBar* scale() const { return spin_[2]; }
    // The text boxes beside the three spin buttons.
    QString horizontalText() const;
    QString verticalText() const;
    QString scaleText() const;
    // The preview frames in pixels: normal size, and as scaled now.
    static QSize normalFrame() { return {40, 60}; }
    QSize scaledFrame() const { return scaled_; }

    static QString horizontalTextFor(int p);
    static QString verticalTextFor(int p);
    static QString scaleTextFor(int p);

private:
    void verticalSpin();

    QScrollBar* spin_[3] = {};
    QLineEdit* text_[3] = {};
    QWidget* preview_;
    QCheckBox* save_;
    QSize scaled_;
};

// The modeless "Printing . . ." window of a running job: progress and a
// Cancel that asks the printer (by its ABORT method) to stop before the next
// item. It has no close box.
class PRINTABORT : public QDialog {
    Q_OBJECT
public:
    PRINTABORT(QWidget* editor, QObject* printer);

    QPushButton* cancelButton() const { return cancel_; }
    QProgressBar* progressBar() const { return progress_; }

public slots:
    void setProgress(int done, int total);

private:
    QPointer<QObject> printer_;
    QPushButton* cancel_;
    QProgressBar* progress_;
};

// "Preferences": the workstation's printer settings, the yahrzeit mode and
// the network folder of the shared data files, kept in the process-wide
// values and in sysset.dbf.
class SYSSET : public QDialog {
    Q_OBJECT
public:
    explicit SYSSET(QWidget* owner);

    int RESULT = 0;

    // The width of NETPATH in sysset.dbf: a longer path is refused.
    static constexpr int kNetPathWidth = 80;

    QRadioButton* edgeJustified() const { return edge_; }
    QRadioButton* centered() const { return centred_; }
    QRadioButton* rightEdgeFirst() const { return right_; }
    QRadioButton* leftEdgeFirst() const { return left_; }
    QCheckBox* setPaperSize() const { return paper_; }
    QCheckBox* yahrzeitMode2() const { return mode2_; }
    QLineEdit* pathBox() const { return path_; }

private:
    void UPDATE();
    void RESETDEFAULTS();
    bool writeSettings();

    QRadioButton* edge_;
    QRadioButton* centred_;
    QRadioButton* right_;
    QRadioButton* left_;
    QCheckBox* paper_;
    QCheckBox* mode2_;
    QLineEdit* path_;
};

}  // namespace qf
