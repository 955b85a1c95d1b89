#pragma once

#include <QEvent>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "util/dialogs/filedialoglabels.h"

class QFileDialog;

namespace qf::util {

// Style flags, as the common file dialogs number them. Those a dialog
// here acts on: OFN_OVERWRITEPROMPT (a save dialog asks before replacing),
// OFN_SHOWHELP (a Help button), OFN_ALLOWMULTISELECT (an open dialog takes
// several names), OFN_FILEMUSTEXIST (an open dialog takes only existing
// files), OFN_ENABLETEMPLATE (set while an extra part is given).
enum FileDialogStyle : std::uint32_t {
    OFN_OVERWRITEPROMPT = 0x2,
    OFN_HIDEREADONLY = 0x4,
    OFN_SHOWHELP = 0x10,
    OFN_ENABLEHOOK = 0x20,
    OFN_ENABLETEMPLATE = 0x40,
    OFN_ALLOWMULTISELECT = 0x200,
    OFN_PATHMUSTEXIST = 0x800,
    OFN_FILEMUSTEXIST = 0x1000,
    OFN_EXPLORER = 0x80000,
};

// A file dialog set up from filter pairs, a preset name, a title, a
// default suffix and a start folder, which answers one path or, for a
// multiple choice, the folder and the names. Only one dialog of this family
// is open at a time. A subclass shows it and may replace the hooks, which
// the dialog calls as it starts, for each of its events and for Help.
class ZELSTANDARDFILEDIALOG {
public:
    // The longest preset name; a longer one is cut.
    static constexpr int kMaxName = 260;

    explicit ZELSTANDARDFILEDIALOG(QWidget* owner = nullptr,
                                   const QString& presetName = QStringLiteral("*.*"));
    virtual ~ZELSTANDARDFILEDIALOG();
    ZELSTANDARDFILEDIALOG(const ZELSTANDARDFILEDIALOG&) = delete;
    ZELSTANDARDFILEDIALOG& operator=(const ZELSTANDARDFILEDIALOG&) = delete;

    // Two texts or two equally long, non-empty lists of patterns ("*.txt",
    // several joined by ';') and descriptions; anything else keeps the
    // filters as they were. The index (from 1) selects the filter shown
    // first in every case.
    ZELSTANDARDFILEDIALOG& SETFILTER(const QVariant& patterns, const QVariant& descriptions,
                                     int index = 1);
    ZELSTANDARDFILEDIALOG& SETSTYLE(std::uint32_t flags, bool add = true);

    // The last showing's result: null after a cancel (or before any
    // showing), one path, or the folder followed by the names chosen.
    QVariant FILENAME() const;
    void FILENAME(const QString& presetName);
    QString INITIALDIRECTORY() const { return initialDir_; }
    // A text becomes the start folder; anything else is ignored.
    QString INITIALDIRECTORY(const QVariant& folder);

    // Shows the dialog modally; true when a file was chosen. Here: false.
    virtual bool SHOW() { return false; }

    // Hooks. INITDLG runs before the dialog is shown, ENDINITDLG when it
    // first appears, DISPATCH for each of its events (non-zero: the event is
    // handled and goes no further), HELP for the Help button, DESTROY when
    // it has closed.
    virtual void INITDLG(QFileDialog* window);
    virtual void ENDINITDLG(QFileDialog* window);
    virtual int DISPATCH(QEvent* event, QFileDialog* window);
    virtual int HELP();
    virtual void DESTROY(QFileDialog* window);

    // Routes one event of the open dialog to the hooks; true: handled.
    bool ZELDISPATCH(QEvent* event, QFileDialog* window);

    const QStringList& RESULTNAMES() const { return resultNames_; }
    const QStringList& FILTERLIST() const { return filterList_; }
    int FILTERNUMBER() const { return filterNumber_; }
    std::uint32_t STYLEFLAGS() const { return styleFlags_; }
    const QString& PRESETNAME() const { return presetName_; }

    // The dialog being shown, or null.
    static ZELSTANDARDFILEDIALOG* ACTIVEFILEDIALOG();
    // The event a dialog's Help button sends it.
    static QEvent::Type helpEventType();

    // Builds an extra part shown below the dialog's own controls.
    std::function<QWidget*()> RESOURCEDLG;
    QString CAPTION;
    QString DEFEXT;

protected:
    // Shows an open or a save dialog; the subclasses' SHOW.
    bool showDialog(bool save);

private:
    QPointer<QWidget> owner_;
    QStringList resultNames_;
    QStringList filterList_;
    int filterNumber_ = 0;
    std::uint32_t styleFlags_ = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_SHOWHELP;
    QString initialDir_;
    QString presetName_;
    bool initDone_ = false;
};

// An open dialog. CHECKTEXT labels a read-only box, which this dialog does
// not have; it is kept for callers that set it.
class ZELOPENDIALOG : public ZELSTANDARDFILEDIALOG, public FileDialogLabels {
public:
    using ZELSTANDARDFILEDIALOG::ZELSTANDARDFILEDIALOG;
    bool SHOW() override { return showDialog(false); }
    void INITDLG(QFileDialog* window) override;

    QString CHECKTEXT;
};

// A save dialog.
class ZELSAVEDIALOG : public ZELSTANDARDFILEDIALOG, public FileDialogLabels {
public:
    explicit ZELSAVEDIALOG(QWidget* owner = nullptr,
                           const QString& presetName = QStringLiteral("*.*"));
    bool SHOW() override { return showDialog(true); }
    void INITDLG(QFileDialog* window) override;
};

}  // namespace qf::util
