/*
 * Turns the settings held by a dialog object into a QFileDialog, runs it modally and keeps the
 * user's choice as a list of names. The setters only change fields, and showDialog reads them
 * afresh, so a change takes effect at the next showing. While the dialog runs, an event filter
 * passes its events to ZELDISPATCH, which calls the virtual hooks. A file-wide pointer names the
 * object being shown and blocks a second showing until the first has ended.
 */
#include "util/dialogs/zelstandardfiledialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QPushButton>

namespace qf::util {

namespace {

ZELSTANDARDFILEDIALOG* activeDialog = nullptr;

// Hands each event of the open dialog to its object's router.
class HookFilter : public QObject {
public:
    // Both references must outlive the filter. In showDialog it is declared after the dialog, so
    // it is destroyed first.
    HookFilter(ZELSTANDARDFILEDIALOG& owner, QFileDialog& dialog) : owner_(owner), dialog_(dialog) {
        dialog.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returning true stops the event before the dialog itself sees it, so a handled event gets
        // no default treatment.
        return watched == &dialog_ && owner_.ZELDISPATCH(event, &dialog_);
    }

private:
    ZELSTANDARDFILEDIALOG& owner_;
    QFileDialog& dialog_;
};

// "Text files" and "*.txt;*.text" as Qt's filter "Text files (*.txt *.text)".
QString nameFilter(const QString& description, const QString& pattern) {
    // Qt separates patterns by spaces, so "*.txt; *.text" is split at the semicolon and each part
    // is trimmed before joining.
    QStringList patterns = pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& p : patterns) p = p.trimmed();
    return description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

bool isText(const QVariant& v) {
    return v.typeId() == QMetaType::QString;
}

QStringList textList(const QVariant& v) {
    QStringList texts;
    for (const QVariant& e : v.toList()) texts.append(e.toString());
    return texts;
}

bool isList(const QVariant& v) {
    return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList;
}

}  // namespace

ZELSTANDARDFILEDIALOG::ZELSTANDARDFILEDIALOG(QWidget* owner, const QString& presetName)
    : owner_(owner) {
    FILENAME(presetName);
}

ZELSTANDARDFILEDIALOG::~ZELSTANDARDFILEDIALOG() {
    if (activeDialog == this) activeDialog = nullptr;
}

ZELSTANDARDFILEDIALOG& ZELSTANDARDFILEDIALOG::SETFILTER(const QVariant& patterns,
                                                        const QVariant& descriptions, int index) {
    // For mixed or other types both lists stay empty, and the size test below then leaves the
    // stored filters alone.
    QStringList p, d;
    if (isText(patterns) && isText(descriptions)) {
        p = {patterns.toString()};
        d = {descriptions.toString()};
    } else if (isList(patterns) && isList(descriptions)) {
        p = patterns.typeId() == QMetaType::QStringList ? patterns.toStringList()
                                                        : textList(patterns);
        d = descriptions.typeId() == QMetaType::QStringList ? descriptions.toStringList()
                                                            : textList(descriptions);
    }
    // The check comes before the clearing, so refused input loses nothing. Pairs are stored flat,
    // description first: two patterns give four entries.
    if (!p.isEmpty() && p.size() == d.size()) {
        filterList_.clear();
        for (qsizetype i = 0; i < p.size(); ++i) filterList_ << d[i] << p[i];
    }
    filterNumber_ = index;
    return *this;
}

ZELSTANDARDFILEDIALOG& ZELSTANDARDFILEDIALOG::SETSTYLE(std::uint32_t flags, bool add) {
    // With add false the given bits are cleared: 0x80030 without 0x10 becomes 0x80020.
    styleFlags_ = add ? styleFlags_ | flags : styleFlags_ & ~flags;
    return *this;
}

QVariant ZELSTANDARDFILEDIALOG::FILENAME() const {
    if (resultNames_.isEmpty()) return {};
    // A list has at least three entries here, because showDialog stores the folder only when two
    // or more files were chosen.
    if (resultNames_.size() > 1) return resultNames_;
    return resultNames_.first();
}

void ZELSTANDARDFILEDIALOG::FILENAME(const QString& presetName) {
    presetName_ = presetName.left(kMaxName);
}

// Answers the folder in force after the call, so an argument that is not text works as a plain
// query.
QString ZELSTANDARDFILEDIALOG::INITIALDIRECTORY(const QVariant& folder) {
    if (isText(folder)) initialDir_ = folder.toString();
    return initialDir_;
}

void ZELSTANDARDFILEDIALOG::INITDLG(QFileDialog*) {}

void ZELSTANDARDFILEDIALOG::ENDINITDLG(QFileDialog*) {}

int ZELSTANDARDFILEDIALOG::DISPATCH(QEvent*, QFileDialog*) {
    return 0;
}

int ZELSTANDARDFILEDIALOG::HELP() {
    return 0;
}

void ZELSTANDARDFILEDIALOG::DESTROY(QFileDialog*) {}

bool ZELSTANDARDFILEDIALOG::ZELDISPATCH(QEvent* event, QFileDialog* window) {
    bool handled = false;
    // A dialog can get several Show events, so the flag limits ENDINITDLG to the first one of each
    // showing.
    if (event->type() == QEvent::Show && !initDone_) {
        initDone_ = true;
        ENDINITDLG(window);
    }
    if (DISPATCH(event, window) != 0) handled = true;
    // For the Help event both hooks run, and the answer of HELP replaces that of DISPATCH.
    if (event->type() == helpEventType()) handled = HELP() != 0;
    return handled;
}

ZELSTANDARDFILEDIALOG* ZELSTANDARDFILEDIALOG::ACTIVEFILEDIALOG() {
    return activeDialog;
}

QEvent::Type ZELSTANDARDFILEDIALOG::helpEventType() {
    // Each registration yields a new number, so the static keeps one for the whole process; sender
    // and router must compare the same value.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool ZELSTANDARDFILEDIALOG::showDialog(bool save) {
    // A refused call returns before the clearing, so the result of the previous showing survives
    // it.
    if (activeDialog) return false;
    resultNames_.clear();

    QFileDialog dialog(owner_);
    // The Help button and the extra part below need the widget-based dialog, whose button box and
    // grid layout can be reached; a native one offers neither.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const bool multi = !save && (styleFlags_ & OFN_ALLOWMULTISELECT);
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt asks before overwriting by default, so the flag is inverted: without
        // OFN_OVERWRITEPROMPT the question is switched off.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !(styleFlags_ & OFN_OVERWRITEPROMPT));
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(multi                             ? QFileDialog::ExistingFiles
                           : styleFlags_ & OFN_FILEMUSTEXIST ? QFileDialog::ExistingFile
                                                             : QFileDialog::AnyFile);
    }
    dialog.setWindowTitle(!CAPTION.trimmed().isEmpty() ? CAPTION
                          : save                       ? QStringLiteral("Save As")
                                                       : QStringLiteral("Open"));
    if (!DEFEXT.trimmed().isEmpty()) dialog.setDefaultSuffix(DEFEXT);
    if (!initialDir_.trimmed().isEmpty()) dialog.setDirectory(initialDir_);

    QStringList filters;
    for (qsizetype i = 0; i + 1 < filterList_.size(); i += 2)
        filters << nameFilter(filterList_[i], filterList_[i + 1]);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // The number counts from 1, so 2 selects filters[1]. The initial 0, or a number past the
        // end, leaves Qt's own selection.
        if (filterNumber_ >= 1 && filterNumber_ <= filters.size())
            dialog.selectNameFilter(filters[filterNumber_ - 1]);
    }
    // A preset with wildcards would be a filter, which the filters give.
    if (!presetName_.trimmed().isEmpty() && !presetName_.contains(QLatin1Char('*')) &&
        !presetName_.contains(QLatin1Char('?')))
        dialog.selectFile(presetName_);

    if (styleFlags_ & OFN_SHOWHELP) {
        if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
            QPushButton* help = box->addButton(QDialogButtonBox::Help);
            help->setObjectName(QLatin1String(kFileDialogHelpButton));
            // sendEvent delivers at once, so the event may live on the stack. It passes through
            // the event filter and so reaches HELP by way of ZELDISPATCH.
            QObject::connect(help, &QPushButton::clicked, &dialog, [&dialog] {
                QEvent e(helpEventType());
                QCoreApplication::sendEvent(&dialog, &e);
            });
        }
    }
    if (RESOURCEDLG) {
        SETSTYLE(OFN_ENABLETEMPLATE);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
            // The dialog becomes the parent and deletes the widget with itself, so RESOURCEDLG
            // must build a new, non-null one for each showing. It goes into a new last row across
            // all columns.
            QWidget* extra = RESOURCEDLG();
            extra->setParent(&dialog);
            grid->addWidget(extra, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }

    // Set before INITDLG, so that hook can already find this object through ACTIVEFILEDIALOG. The
    // filter must be in place before exec, or the first Show event would be missed.
    activeDialog = this;
    initDone_ = false;
    HookFilter hook(*this, dialog);
    INITDLG(&dialog);
    const bool chosen = dialog.exec() == QDialog::Accepted;
    if (chosen) {
        const QStringList files = dialog.selectedFiles();
        // Choosing /a/x.txt and /a/y.txt stores "/a", "x.txt", "y.txt"; a single choice stores its
        // full path.
        if (multi && files.size() > 1) {
            resultNames_ << QFileInfo(files.first()).absolutePath();
            for (const QString& f : files) resultNames_ << QFileInfo(f).fileName();
        } else if (!files.isEmpty()) {
            resultNames_ << files.first();
        }
    }
    // Runs after a cancel too, while the dialog still exists and with the result already stored.
    DESTROY(&dialog);
    activeDialog = nullptr;
    return chosen && !resultNames_.isEmpty();
}

// Runs before the dialog appears. An override that doesn't call this version also skips the label
// step.
void ZELOPENDIALOG::INITDLG(QFileDialog* window) {
    ZELSTANDARDFILEDIALOG::INITDLG(window);
    applyFileDialogLabels(window, *this);
}

ZELSAVEDIALOG::ZELSAVEDIALOG(QWidget* owner, const QString& presetName)
    : ZELSTANDARDFILEDIALOG(owner, presetName) {
    SETSTYLE(OFN_HIDEREADONLY);
}

void ZELSAVEDIALOG::INITDLG(QFileDialog* window) {
    ZELSTANDARDFILEDIALOG::INITDLG(window);
    applyFileDialogLabels(window, *this);
}

}  // namespace qf::util
