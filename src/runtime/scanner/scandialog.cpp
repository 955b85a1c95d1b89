/*
 * Lets the user pick a scanner and its settings, and passes Scan, Stop and Close on to the scanner
 * client. The client owns the open device and may replace or drop it, so the methods ask twain_
 * for it again instead of keeping a pointer. Settings travel both ways: showSettings() fills the
 * boxes from the device and applySettings() writes them back just before a scan. The scan goes on
 * after startScan() returns; the client's scanProgress and scanStopped signals then update the
 * status line and unlock the form.
 */
#include "runtime/scanner/scandialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "runtime/scanner/scandevice.h"
#include "runtime/scanner/zeltwain.h"

namespace qf::rt {

ScanDialog::ScanDialog(ZELTWAIN* twain, QWidget* parent) : QDialog(parent), twain_(twain) {
    setWindowTitle(tr("Scan new image"));
    // Modal over the whole program, as a scanner's own window is.
    setWindowModality(Qt::ApplicationModal);
    // The client hides this window and deletes it later itself, so closing must not delete it as
    // well.
    setAttribute(Qt::WA_DeleteOnClose, false);

    scanner_ = new QComboBox(this);
    mode_ = new QComboBox(this);
    resolution_ = new QComboBox(this);
    source_ = new QComboBox(this);
    sourceLabel_ = new QLabel(tr("&Source:"), this);
    sourceLabel_->setBuddy(source_);
    areaRow_ = new QWidget(this);
    auto* areaLayout = new QHBoxLayout(areaRow_);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    const QString tips[4] = {tr("Left"), tr("Top"), tr("Width"), tr("Height")};
    for (int i = 0; i < 4; ++i) {
        area_[i] = new QDoubleSpinBox(areaRow_);
        area_[i]->setDecimals(1);
        area_[i]->setSuffix(tr(" mm"));
        area_[i]->setToolTip(tips[i]);
        areaLayout->addWidget(new QLabel(tips[i], areaRow_));
        areaLayout->addWidget(area_[i]);
    }
    status_ = new QLabel(this);
    status_->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(tr("Sc&anner:"), scanner_);
    form->addRow(tr("&Mode:"), mode_);
    form->addRow(tr("&Resolution:"), resolution_);
    form->addRow(sourceLabel_, source_);
    form->addRow(tr("Area:"), areaRow_);

    auto* buttons = new QDialogButtonBox(this);
    scan_ = buttons->addButton(tr("&Scan"), QDialogButtonBox::ActionRole);
    stop_ = buttons->addButton(tr("S&top"), QDialogButtonBox::ActionRole);
    close_ = buttons->addButton(tr("&Close"), QDialogButtonBox::RejectRole);
    scan_->setDefault(true);
    stop_->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(status_);
    layout->addWidget(buttons);

    // The text is for people; the item data holds the device name, which findData() and
    // chooseScanner() work with.
    for (const ScannerInfo& s : twain_->knownScanners()) scanner_->addItem(s.label, s.name);
    if (ScanDevice* device = twain_->device())
        scanner_->setCurrentIndex(scanner_->findData(device->name()));
    showSettings();

    // activated comes only from a choice by the user, so setting the index in code, as
    // chooseScanner() does after a failure, opens no scanner.
    connect(scanner_, &QComboBox::activated, this, &ScanDialog::chooseScanner);
    connect(scan_, &QPushButton::clicked, this, &ScanDialog::startScan);
    connect(stop_, &QPushButton::clicked, twain_, &ZELTWAIN::stopScan);
    connect(close_, &QPushButton::clicked, this, &ScanDialog::reject);
    connect(twain_, &ZELTWAIN::scanProgress, status_, &QLabel::setText);
    // Comes at the normal end of a scan and also when the client gives the scanner up, so the form
    // is unlocked either way.
    connect(twain_, &ZELTWAIN::scanStopped, this, [this] { setScanning(false); });
}

QString ScanDialog::statusText() const {
    return status_->text();
}

void ScanDialog::showSettings() {
    ScanDevice* device = twain_->device();
    mode_->clear();
    resolution_->clear();
    source_->clear();
    if (!device) return;
    for (ScanMode m : device->modes()) {
        const QString label = m == ScanMode::Color  ? tr("Color")
                              : m == ScanMode::Gray ? tr("Gray")
                                                    : tr("Line art");
        mode_->addItem(label, int(m));
    }
    mode_->setCurrentIndex(qMax(0, mode_->findData(int(device->mode()))));
    const int dpi = device->resolution();
    QList<int> dpis = device->resolutions();
    // A current value missing from the offered list is sorted in, so that Scan does not change it
    // unasked: with 200 and 300 offered and 240 set, the box shows 200, 240, 300.
    if (dpi > 0 && !dpis.contains(dpi)) {
        dpis.append(dpi);
        std::sort(dpis.begin(), dpis.end());
    }
    for (int d : dpis) resolution_->addItem(tr("%1 dpi").arg(d), d);
    resolution_->setCurrentIndex(qMax(0, resolution_->findData(dpi)));
    const QStringList sources = device->sources();
    source_->addItems(sources);
    source_->setCurrentText(device->source());
    source_->setVisible(!sources.isEmpty());
    sourceLabel_->setVisible(!sources.isEmpty());

    const QRectF max = device->maximumArea();
    const QRectF area = device->area();
    areaRow_->setEnabled(!max.isEmpty());
    // Left and top may go as far as the far edges, width and height up to the full size. For an
    // area from 0 to 216 mm across, left and width both run from 0 to 216.
    const double maxima[4] = {max.right(), max.bottom(), max.width(), max.height()};
    const double values[4] = {area.left(), area.top(), area.width(), area.height()};
    for (int i = 0; i < 4; ++i) {
        const double minimum = i == 0 ? max.left() : i == 1 ? max.top() : 0.0;
        area_[i]->setRange(minimum, maxima[i]);
        area_[i]->setValue(values[i]);
    }
}

// Tries the later settings even after a refusal, so the message names the last one refused, and
// those accepted stay set in the scanner.
bool ScanDialog::applySettings() {
    ScanDevice* device = twain_->device();
    if (!device) return false;
    QString refused;
    if (mode_->currentIndex() >= 0 && !device->setMode(ScanMode(mode_->currentData().toInt())))
        refused = tr("mode");
    if (!source_->currentText().isEmpty() && !device->setSource(source_->currentText()))
        refused = tr("source");
    // The resolution after the mode and source, which may change its range.
    if (resolution_->currentIndex() >= 0 &&
        !device->setResolution(resolution_->currentData().toInt()))
        refused = tr("resolution");
    if (areaRow_->isEnabled()) {
        const QRectF wanted(area_[0]->value(), area_[1]->value(), area_[2]->value(),
                            area_[3]->value());
        if (!wanted.isEmpty() && wanted != device->area() && !device->setArea(wanted))
            refused = tr("area");
    }
    if (!refused.isEmpty()) {
        status_->setText(tr("The scanner did not accept this %1.").arg(refused));
        return false;
    }
    return true;
}

void ScanDialog::startScan() {
    if (!applySettings()) return;
    status_->setText(tr("Scanning..."));
    setScanning(twain_->startScan());
}

void ScanDialog::chooseScanner(int index) {
    const QString name = scanner_->itemData(index).toString();
    if (twain_->device() && name == twain_->device()->name()) return;
    // The client opens the new scanner before it lets go of the old one, so after a plain refusal
    // the old one is still open and the box goes back to it.
    if (!twain_->switchSource(name)) {
        status_->setText(tr("This scanner cannot be opened: %1").arg(twain_->lastScannerMessage()));
        // No device is left when the scanner stopped answering.
        if (twain_->device())
            scanner_->setCurrentIndex(scanner_->findData(twain_->device()->name()));
        return;
    }
    status_->clear();
    showSettings();
}

void ScanDialog::setScanning(bool on) {
    scan_->setEnabled(!on);
    stop_->setEnabled(on);
    for (QWidget* w : {static_cast<QWidget*>(scanner_), static_cast<QWidget*>(mode_),
                       static_cast<QWidget*>(resolution_), static_cast<QWidget*>(source_)})
        w->setEnabled(!on);
    areaRow_->setEnabled(!on && twain_->device() && !twain_->device()->maximumArea().isEmpty());
    // Filled again from the device, so the boxes show what it holds after the scan.
    if (!on) showSettings();
}

// Does not call QDialog::reject(): Close, Escape and the window's close button all come here, and
// the client decides when the window goes, as a page may still be being read.
void ScanDialog::reject() {
    twain_->closeRequest();
}

}  // namespace qf::rt
