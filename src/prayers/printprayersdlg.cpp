#include "prayers/printprayersdlg.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextDocument>

#include "controls/editorprompts.h"
#include "controls/richtextcontrols.h"
#include "data/tables.h"
#include "dialogs/dialogcontrols.h"
#include "prayers/ppprinter.h"
#include "prayers/prayerrecords.h"
#include "runtime/gui/busycursor.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/jobdevice.h"
#include "runtime/gui/messagebox.h"
#include "runtime/gui/printersetup.h"
#include "runtime/gui/printscheduler.h"
#include "runtime/richtext/richlayout.h"
#include "shell/standardshellwindow.h"

namespace qf::prayers {

THISLISTVIEW::THISLISTVIEW(QWidget* owner) : QListWidget(owner) {
    setObjectName(QStringLiteral("LISTVIEW1"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setToolTip(QStringLiteral("To select multiple items,\rhold down Ctrl key."));
}

void THISLISTVIEW::mousePressEvent(QMouseEvent* event) {
    QListWidget::mousePressEvent(event);
    emit pressedOn(itemAt(event->position().toPoint()));
}

void THISLISTVIEW::keyReleaseEvent(QKeyEvent* event) {
    QListWidget::keyReleaseEvent(event);
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) emit arrowReleased();
}

PRINTPRAYERSDLG::PRINTPRAYERSDLG(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("PRINTPRAYERSDLG"));
    setWindowTitle(QStringLiteral("Print Prayers"));
    const rt::DialogUnits du(font());
    setFixedSize(du.size(386, 329));

    preview_ = new RICHEDIT20(this);
    preview_->setObjectName(QStringLiteral("RICHEDIT1"));
    preview_->setGeometry(du.rect(160, 3, 222, 298));
    preview_->setReadOnly(true);
    preview_->setFocusPolicy(Qt::NoFocus);  // the focus stays in the list
    // Laid out in the width that print gives a prayer, the whole text area,
    // with no scroll bar or margin taking part of it; showing, as print
    // draws, the lines that fit whole.
    preview_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    preview_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    preview_->document()->setDocumentMargin(0);
    preview_->setWholeLinesOnly(true);
    // Print draws a prayer from its top: so does the preview, also under
    // the mouse wheel.
    QScrollBar* scroll = preview_->verticalScrollBar();
    connect(scroll, &QScrollBar::valueChanged, scroll, [scroll](int at) {
        if (at != 0) scroll->setValue(0);
    });
    list_ = new THISLISTVIEW(this);
    list_->setGeometry(du.rect(4, 64, 152, 236));
    auto* group = new QGroupBox(QStringLiteral("Select Format"), this);
    group->setObjectName(QStringLiteral("THERADIOBUTTONGROUP1"));
    group->setGeometry(du.rect(6, 6, 120, 40));
    radios_[0] = new QRadioButton(QStringLiteral("Print all prayers"), this);
    radios_[0]->setObjectName(QStringLiteral("THERADIOBUTTON1"));
    radios_[0]->setGeometry(du.rect(14, 17, 80, 12));
    radios_[1] = new QRadioButton(QStringLiteral("Print prayers selected below"), this);
    radios_[1]->setObjectName(QStringLiteral("THERADIOBUTTON2"));
    radios_[1]->setGeometry(du.rect(14, 30, 106, 11));
    auto* label = new QLabel(QStringLiteral("Selected prayers"), this);
    label->setGeometry(du.rect(6, 52, 108, 10));
    const struct {
        const char* name;
        const char* text;
        QRect at;
    } buttons[] = {
        {"PUSHBUTTON1", "&Print", du.rect(17, 308, 53, 14)},
        {"PUSHBUTTON2", "&Setup", du.rect(103, 308, 53, 14)},
        {"PUSHBUTTON3", "&Cancel", du.rect(189, 308, 53, 14)},
    };
    for (int i = 0; i < 3; ++i) {
        buttons_[i] =
            makeButton(this, buttons[i].name, QString::fromLatin1(buttons[i].text), buttons[i].at);
    }
    connect(buttons_[0], &QPushButton::clicked, this, &PRINTPRAYERSDLG::PRINT);
    connect(buttons_[1], &QPushButton::clicked, this, &PRINTPRAYERSDLG::SETUP);
    connect(buttons_[2], &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &THISLISTVIEW::pressedOn, this, &PRINTPRAYERSDLG::preview);
    connect(list_, &THISLISTVIEW::arrowReleased, this, [this] {
        const QList<QListWidgetItem*> selected = list_->selectedItems();
        QListWidgetItem* first = nullptr;
        for (int row = 0; row < list_->count() && !first; ++row)
            if (list_->item(row)->isSelected()) first = list_->item(row);
        preview(selected.isEmpty() ? nullptr : first);
    });

    BUILDLISTVIEWITEMS();
    makeDevice();
    radios_[1]->setChecked(true);
    list_->setFocus();
}

PRINTPRAYERSDLG::~PRINTPRAYERSDLG() = default;

int PRINTPRAYERSDLG::SHOW() {
    if (refused_) return Rejected;
    return exec();
}

QRadioButton* PRINTPRAYERSDLG::radioButton(int n) const {
    return n >= 1 && n <= 2 ? radios_[n - 1] : nullptr;
}

QPushButton* PRINTPRAYERSDLG::button(int n) const {
    return n >= 1 && n <= 3 ? buttons_[n - 1] : nullptr;
}

QString PRINTPRAYERSDLG::RICHEDIT1() const {
    return preview_->value();
}
void PRINTPRAYERSDLG::setRICHEDIT1(const QString& rtf) {
    preview_->setValue(rtf);
}

void PRINTPRAYERSDLG::BUILDLISTVIEWITEMS() {
    // The name order of the index, which is also the order prayers print in.
    QStringList selected;
    for (const QListWidgetItem* item : list_->selectedItems()) selected << item->text();
    list_->clear();
    listed_.clear();
    data::CPPRAYERS table(true, true);
    showNetPathWarning(table.folderWarning());
    if (!checkTable(QStringLiteral("The prayer library"), table)) {
        // A list read from no table would pass for an empty library.
        refused_ = true;
        return;
    }
    for (bool at = firstPrayer(table); at; at = nextPrayer(table)) {
        auto* item = new QListWidgetItem(table.PRNAME().toString().trimmed(), list_);
        item->setSelected(selected.contains(item->text()));
        listed_.emplace_back(QStringList{QStringLiteral("PRNAME")}).take(table);
    }
    table.close();
}

bool PRINTPRAYERSDLG::selectedAsListed() {
    using Now = data::ShownRecord::Now;
    QStringList changed, gone;
    {
        data::CPPRAYERS table(true, true);
        if (!table.isOpen()) return true;  // the job says why it prints nothing
        for (int row = 0; row < list_->count(); ++row) {
            if (!list_->item(row)->isSelected() || size_t(row) >= listed_.size()) continue;
            const Now now = listed_[size_t(row)].now(table);
            if (now == Now::AsShown) continue;
            (now == Now::Changed ? changed : gone)
                << QStringLiteral("\"%1\"").arg(list_->item(row)->text());
        }
    }
    if (changed.isEmpty() && gone.isEmpty()) return true;
    const auto told = [](const QStringList& names, const char* what) {
        return QStringLiteral("%1 %2 %3 at another workstation since it was shown here")
            .arg(names.size() == 1 ? QStringLiteral("the selected prayer")
                                   : QStringLiteral("the selected prayers"),
                 names.join(QStringLiteral(", ")),
                 (names.size() == 1 ? QStringLiteral("was ") : QStringLiteral("were ")) +
                     QLatin1String(what));
    };
    QStringList what;
    if (!changed.isEmpty()) what << told(changed, "changed");
    if (!gone.isEmpty()) what << told(gone, "renamed or deleted");
    rt::showMessage(this, QStringLiteral("Print Prayers"),
                    QStringLiteral("Nothing was printed: %1.\nThe list shows the prayer library "
                                   "as it is now: Print prints the prayers selected in it.")
                        .arg(what.join(QStringLiteral("; "))),
                    rt::MessageButtons::Ok, rt::MessageIcon::Warning);
    BUILDLISTVIEWITEMS();
    list_->setFocus();
    return false;
}

void PRINTPRAYERSDLG::preview(QListWidgetItem* item) {
    data::CPPRAYERS table(true, true);
    showNetPathWarning(table.folderWarning());
    if (!table.isOpen()) return;
    table.goTop();
    const bool found = item && !item->text().isEmpty() &&
                       table.seek(paddedPrayerName(item->text())) &&
                       table.PRNAME().toString().trimmed() == item->text();
    // The prayer as the clerk now sees it is what Print is checked against.
    if (const int row = item ? list_->row(item) : -1;
        found && row >= 0 && size_t(row) < listed_.size())
        listed_[size_t(row)].take(table);
    const QVariant text = table.PRTEXT();
    setRICHEDIT1(text.toString());
    // Not to be taken for an empty prayer; printing it is refused.
    preview_->setPlaceholderText(text.isValid() ? QString()
                                                : tr("The text of this prayer cannot be read."));
    table.close();
}

rt::DesignPicture PRINTPRAYERSDLG::METAGET() const {
    if (preview_->textLength() == 0) return {};
    // The preview's text area, inside its border, in which the preview lays
    // the text out (known from its geometry also while it is not shown).
    const QRectF frame(QPointF(0, 0), preview_->contentsRect().size());
    std::shared_ptr<QTextDocument> doc(preview_->document()->clone());
    return rt::DesignPicture(frame,
                             [doc, frame](QPainter& p) { rt::drawRichText(p, *doc, frame); });
}

void PRINTPRAYERSDLG::PRINT() {
    const bool selectedOnly = radios_[1]->isChecked();
    if (selectedOnly && list_->selectedItems().isEmpty()) {
        rt::showMessage(this, QStringLiteral("Nothing to print"),
                        QStringLiteral("No prayers selected."), rt::MessageButtons::Ok,
                        rt::MessageIcon::Stop);
        list_->setFocus();
        return;
    }
    if (selectedOnly && !selectedAsListed()) return;
    // The printer chosen for the program, gone or not answering, is a stop,
    // unless the clerk chose another with Setup.
    if (!deviceReady()) {
        tellStop();
        return;
    }
    PPPRINTER printer(QStringLiteral("Prayers"), device_.get(), this, list_, selectedOnly);
    QString error;
    rt::BusyCursor busy;
    const bool printed = printer.ISVALID() && printer.START(&error);
    busy.reset();
    if (!printed) {
        if (error.isEmpty())
            error =
                device_->printerName().isEmpty()
                    ? QStringLiteral("No printer is available.")
                    : QStringLiteral("The printer %1 cannot be used.").arg(device_->printerName());
        rt::showMessage(this, QStringLiteral("Print Prayers"), error, rt::MessageButtons::Ok,
                        rt::MessageIcon::Warning);
    } else {
        shell::tellWithoutPrinter(this, QStringLiteral("Print Prayers"), *device_,
                                  printer.replacedAFile());
    }
    list_->setFocus();
}

void PRINTPRAYERSDLG::SETUP() {
    // A set-up on another printer than the one chosen for the program, or
    // on a file while the print service does not answer, is the clerk's to
    // open.
    // A device made where the printing service did not answer, or the
    // printer was gone, is made again: the service may answer now. The
    // service is asked again at each Setup, but for one it was just found
    // silent for. The device made again and the set-up are one wait.
    const rt::SchedulerChain oneWait;
    bool unreached = false;
    if (!device_ || (!printerChosen_ && !printerGone_.isEmpty())) {
        makeDevice();
        // The clerk gave up waiting: nothing opens.
        if (!device_) return;
        unreached = !printerGone_.isEmpty() && rt::writesFile(*device_);
    }
    QString stop;
    switch (rt::runPrinterSetup(rt::SetupKind::Printer, *device_, this, &stop, unreached,
                                shell::programPrinter(shell::shellOf(this)), &fileStopgap_)) {
        case rt::SetupEnd::Accepted:
            printerChosen_ = true;
            break;
        case rt::SetupEnd::Rejected:
        case rt::SetupEnd::Cancelled:  // the clerk knows why nothing opened
            break;
        case rt::SetupEnd::Unanswered:
            rt::showMessage(this, QStringLiteral("Print Prayers"), stop, rt::MessageButtons::Ok,
                            rt::MessageIcon::Warning);
            break;
    }
    list_->setFocus();
}

void PRINTPRAYERSDLG::makeDevice() {
    device_ = shell::jobDevice(shell::shellOf(this), &printerGone_);
    fileStopgap_ = false;
    if (device_ && printerGone_.isEmpty()) shell::nameFileWithoutPrinter(*device_);
}

bool PRINTPRAYERSDLG::deviceReady() {
    if (printerChosen_) return true;
    // Made again where the print service did not answer, or the printer was
    // gone, when it was made: it may answer now.
    if (!device_ || !printerGone_.isEmpty()) makeDevice();
    return printerGone_.isEmpty();
}

void PRINTPRAYERSDLG::tellStop() {
    // No device: the clerk gave up waiting, which is told as a Cancel.
    rt::showMessage(this, QStringLiteral("Print Prayers"), printerGone_, rt::MessageButtons::Ok,
                    device_ ? rt::MessageIcon::Warning : rt::MessageIcon::Information);
    list_->setFocus();
}

}  // namespace qf::prayers
