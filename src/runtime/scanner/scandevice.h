#pragma once

#include <sane/sane.h>

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

namespace qf::rt {

class SaneApi;

// The kinds of picture a scan can give.
enum class ScanMode { Color, Gray, LineArt };

// A scanner as SANE lists it.
struct ScannerInfo {
    QString name;   // the device name SANE opens ("test:0", "airscan:e0:...")
    QString label;  // maker, model and kind, for people
};

// The scanners SANE finds, network ones included. Blocks while the backends
// search; run it away from the GUI thread.
QList<ScannerInfo> listScanners(const SaneApi& api);

// How one page of a scan ended.
struct ScanPage {
    enum class Result { Done, NoDocuments, Cancelled, Failed };
    Result result = Result::Failed;
    QByteArray dib;  // the page as a packed DIB when Done
    SANE_Status status = SANE_STATUS_GOOD;
    QString error;  // what went wrong when Failed
};

// One open scanner and the settings people choose for it: mode, resolution,
// source (flatbed or feeder) and the area to scan in millimetres, top left
// origin. The settings are changed on the GUI thread between scans;
// scanPage() runs on a worker thread and cancel() may be called from any.
class ScanDevice {
public:
    // Opens the scanner `name`; null with `error` set when it cannot be
    // opened.
    static std::unique_ptr<ScanDevice> open(const SaneApi& api, const QString& name,
                                            QString* error = nullptr);
    ~ScanDevice();
    ScanDevice(const ScanDevice&) = delete;
    ScanDevice& operator=(const ScanDevice&) = delete;

    const QString& name() const { return name_; }

    // The modes the scanner offers, colour first.
    QList<ScanMode> modes() const;
    ScanMode mode() const;
    bool setMode(ScanMode mode);

    // Resolutions in dots per inch: the scanner's list, or its range in
    // steps (at most a few dozen common values are offered from a range).
    QList<int> resolutions() const;
    int resolution() const;
    bool setResolution(int dpi);

    // Sources such as "Flatbed" and "Automatic Document Feeder"; empty when
    // the scanner has no choice.
    QStringList sources() const;
    QString source() const;
    bool setSource(const QString& source);
    // Whether the current source feeds several pages.
    bool isFeeder() const;

    // The largest area and the current one, in millimetres; empty when the
    // scanner has no area options.
    QRectF maximumArea() const;
    QRectF area() const;
    bool setArea(const QRectF& mm);

    // Brightness and contrast when the scanner has them.
    std::optional<double> brightness() const;
    bool setBrightness(double value);
    std::optional<double> contrast() const;
    bool setContrast(double value);

    // Scans one page: starts, reads every frame to its end and ends.
    // NoDocuments when a feeder is empty; Cancelled after cancel().
    ScanPage scanPage();
    // Asks the scan to stop; safe from any thread. The scanner is only ever
    // called from the thread that reads: a page being read is still read to
    // its end (a backend is not safely stopped in the middle) and then
    // reported Cancelled, and no further page starts.
    void cancel();
    // Ends a scan after its last page (before the next setting or close).
    void finish();
    // How long, in milliseconds, the scanner has been inside the current
    // call of a scan (start, read or end); 0 outside one. Safe from any
    // thread: it tells a scanner that stopped answering from a slow one.
    qint64 stalledFor() const;

private:
    ScanDevice(const SaneApi& api, SANE_Handle handle, const QString& name);
    // The option called `name`: its number and descriptor, or -1.
    int findOption(const char* name, const SANE_Option_Descriptor** descriptor = nullptr) const;
    std::optional<double> number(const char* name) const;
    bool setNumber(const char* name, double value);
    QString text(const char* name) const;
    bool setText(const char* name, const QString& value);
    QStringList textChoices(const char* name) const;
    bool depthAllows(int depth) const;
    // Calls `call` as one scanner call of a scan, for stalledFor().
    template <typename Call>
    auto timed(Call call);

    const SaneApi& api_;
    SANE_Handle handle_;
    QString name_;
    std::atomic<bool> cancelled_{false};
    std::atomic<qint64> callStarted_{0};  // steady-clock ms; 0 outside a call
};

}  // namespace qf::rt
