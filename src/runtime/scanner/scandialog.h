#pragma once

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QWidget;

namespace qf::rt {

class ZELTWAIN;

// The scanner's own window during an acquisition: the scanner, the mode,
// the resolution, the source (flatbed or feeder) and the area to scan. Scan
// reads pages with these settings on the scanner client's worker thread;
// Stop ends the scan once the page being read is complete; Close goes at
// once and ends the acquisition when that page is complete. The window stays
// usable while pages are read.
class ScanDialog : public QDialog {
    Q_OBJECT
public:
    // Shown over `parent` when given.
    explicit ScanDialog(ZELTWAIN* twain, QWidget* parent = nullptr);

    QPushButton* scanButton() const { return scan_; }
    QPushButton* stopButton() const { return stop_; }
    QPushButton* closeButton() const { return close_; }
    QComboBox* scannerBox() const { return scanner_; }
    QComboBox* modeBox() const { return mode_; }
    QComboBox* resolutionBox() const { return resolution_; }
    QComboBox* sourceBox() const { return source_; }
    // Left, top, width and height in millimetres.
    QDoubleSpinBox* areaBox(int i) const { return area_[i]; }
    QString statusText() const;

    void reject() override;

private:
    // Shows the open scanner's choices and current settings.
    void showSettings();
    // Gives the scanner the settings shown; false, with the reason shown,
    // when it refuses one.
    bool applySettings();
    void startScan();
    void chooseScanner(int index);
    void setScanning(bool on);

    ZELTWAIN* twain_;
    QComboBox* scanner_;
    QComboBox* mode_;
    QComboBox* resolution_;
    QComboBox* source_;
    QLabel* sourceLabel_;
    QDoubleSpinBox* area_[4];
    QWidget* areaRow_;
    QLabel* status_;
    QPushButton* scan_;
    QPushButton* stop_;
    QPushButton* close_;
};

}  // namespace qf::rt
