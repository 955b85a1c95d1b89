#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

#include "runtime/scanner/scandevice.h"

class QThread;
class QWidget;

namespace qf::rt {

class SaneApi;
class ScanDialog;

// The program's scanner client. It keeps the numbered states of a TWAIN
// session and its owner callbacks, over SANE: the source manager is the SANE
// library (loaded at run time), a source is a SANE device, and the source's
// own user interface is our scan dialog. Pages are read on a worker thread
// and handed to the owner on the GUI thread as packed DIBs, one
// ONTWAINDIBACQUIRE per page, feeder pages included.
//
// Owner callbacks, each called only when the owner has the method:
//   ONTWAINSTATECHANGE(int state), ONTWAINSOURCEOPEN() -> bool (a result
//   that is not a bool counts as true), ONTWAINDIBACQUIRE(QByteArray dib),
//   ONTWAINERROR(int code).
class ZELTWAIN : public QObject {
    Q_OBJECT
public:
    enum State : quint32 {
        NO_TWAIN_STATE = 0,
        PRE_SESSION = 1,
        SOURCE_MANAGER_LOADED = 2,
        SOURCE_MANAGER_OPEN = 3,
        SOURCE_OPEN = 4,
        SOURCE_ENABLED = 5,
        TRANSFER_READY = 6,
        TRANSFERRING = 7,
    };
    // Return codes (ERRORCODE) and condition codes (CONDITIONCODE).
    enum : quint16 {
        TWRC_SUCCESS = 0,
        TWRC_FAILURE = 1,
        TWRC_CHECKSTATUS = 2,
        TWRC_CANCEL = 3,
        TWRC_XFERDONE = 6,
        TWRC_ENDOFLIST = 7,
    };
    enum : qint16 {
        TWCC_SUCCESS = 0,
        TWCC_BUMMER = 1,
        TWCC_LOWMEMORY = 2,
        TWCC_NODS = 3,
        TWCC_OPERATIONERROR = 5,
        TWCC_BADCAP = 6,
        TWCC_BADVALUE = 10,
        TWCC_SEQERROR = 11,
        TWCC_CAPUNSUPPORTED = 13,
        TWCC_DENIED = 16,
        TWCC_PAPERJAM = 20,
        TWCC_CHECKDEVICEONLINE = 23,
    };
    // Capabilities and their item types.
    enum : quint16 {
        CAP_XFERCOUNT = 0x0001,
        CAP_FEEDERENABLED = 0x1002,
        CAP_AUTOFEED = 0x1007,
        ICAP_BRIGHTNESS = 0x1101,
        ICAP_CONTRAST = 0x1103,
        ICAP_PIXELTYPE = 0x0101,
        ICAP_UNITS = 0x0102,
        ICAP_XFERMECH = 0x0103,
        ICAP_PHYSICALWIDTH = 0x1111,
        ICAP_PHYSICALHEIGHT = 0x1112,
        ICAP_XRESOLUTION = 0x1118,
        ICAP_YRESOLUTION = 0x1119,
        ICAP_BITDEPTH = 0x112B,
    };
    enum : quint16 {
        TWTY_INT8 = 0,
        TWTY_INT16 = 1,
        TWTY_INT32 = 2,
        TWTY_UINT8 = 3,
        TWTY_UINT16 = 4,
        TWTY_UINT32 = 5,
        TWTY_BOOL = 6,
        TWTY_FIX32 = 7,
        TWTY_FRAME = 8,
        TWTY_STR32 = 9,
        TWTY_STR64 = 10,
        TWTY_STR128 = 11,
        TWTY_STR255 = 12,
    };
    // Pixel types and units.
    enum : quint16 { TWPT_BW = 0, TWPT_GRAY = 1, TWPT_RGB = 2 };
    enum : quint16 {
        TWUN_INCHES = 0,
        TWUN_CENTIMETERS = 1,
        TWUN_PICAS = 2,
        TWUN_POINTS = 3,
        TWUN_TWIPS = 4
    };

    explicit ZELTWAIN(QObject* owner = nullptr);
    ~ZELTWAIN() override;

    // Stops any scan, closes the source and the library.
    virtual void DESTROY();

    // True when the SANE library can be loaded (it then stays loaded, state 2).
    virtual bool ISTWAINAVAILABLE();
    QObject* OWNER() const { return owner_; }
    // Any object may own the scanner; a widget owner is the parent window of
    // the scanner's own dialogs.
    virtual QObject* OWNER(QObject* owner);
    quint32 STATE() const { return state_; }
    bool SHOWUI() const { return showUi_; }
    bool SHOWUI(bool on);
    // Only native transfers exist.
    quint16 XFERMODE() const { return 0; }
    quint16 XFERMODE(quint16) { return 0; }
    // Pages still to come: -1 while a feeder is running, else 0.
    qint16 PENDINGCOUNT() const { return pendingCount_; }

    // The device to open; empty for the default one. Setting a name that no
    // scanner has stores an empty name.
    QString SOURCENAME() const { return sourceName_; }
    virtual QString SOURCENAME(const QString& name);
    virtual QString DEFAULTSOURCE();
    virtual QStringList ENUMSOURCES();
    // Lets the user pick the default scanner from a list.
    virtual bool SELECTSOURCE();

    quint16 ERRORCODE() const { return rc_; }
    QString ERRORSTRING() const;
    qint16 CONDITIONCODE() const;
    // What the scanner reported last, in its own words (empty without).
    QString lastScannerMessage() const { return scannerMessage_; }

    virtual bool OPENSOURCEMANAGER();
    virtual bool CLOSESOURCEMANAGER();
    virtual bool OPENSOURCE(const QString& name);
    bool OPENDEFAULTSOURCE() { return OPENSOURCE(QString()); }
    virtual bool CLOSESOURCE();
    virtual bool ENABLESOURCE();
    virtual bool DISABLESOURCE();
    virtual bool BEGINACQUIRE();
    virtual void MODALACQUIRE();
    virtual void MODALEVENTLOOP();
    virtual void XFERREADY();
    virtual bool NATIVEXFER();
    virtual bool ENDXFER();
    virtual bool CANCELXFERS();
    virtual bool DROPTOSTATE(quint32 target);

    // Writes a packed DIB as a BMP file; ONTWAINERROR(101) for a DIB that
    // cannot be read, (102) for a file that cannot be written.
    virtual bool SAVENATIVE(const QByteArray& dib, const QString& fileName);

    // Capabilities, settable in state 4 only (ONTWAINERROR(3) elsewhere),
    // readable from state 4.
    virtual bool SETCAPONEVALUE(quint16 capability, quint16 itemType, quint32 item);
    virtual bool GETCAPCURRENT(quint16 capability, quint16 itemType, quint32* item);
    bool SETCAPONEVALUE_FIX32(quint16 capability, quint32 value);
    bool SETCAPFIX32(quint16 capability, double value);
    // The scan area in CURRENTUNITS.
    virtual bool SETIMAGELAYOUT(double left, double top, double width, double height);
    virtual bool GETIMAGELAYOUT(double& left, double& top, double& width, double& height);

    quint16 CURRENTUNITS();
    quint16 CURRENTUNITS(quint16 units);
    quint16 PIXELTYPE();
    quint16 PIXELTYPE(quint16 type);
    quint16 PIXELDEPTH();
    quint16 PIXELDEPTH(quint16 depth);
    qint16 XFERCOUNT();
    qint16 XFERCOUNT(qint16 count);
    double XRESOLUTION();
    double XRESOLUTION(double dpi);
    double YRESOLUTION();
    double YRESOLUTION(double dpi);
    double RESOLUTION(double dpi);
    double CONTRAST();
    double CONTRAST(double value);
    double BRIGHTNESS();
    double BRIGHTNESS(double value);
    double PHYSICALWIDTH();
    double PHYSICALHEIGHT();
    bool AUTOFEED();
    bool AUTOFEED(bool on);
    bool FEEDERENABLED();
    bool FEEDERENABLED(bool on);

    // TW_FIX32 as a 32-bit value: Whole in the low 16 bits, Frac in the high.
    static quint32 __TOFIX32(double value);
    static double __FIX32TOREAL8(quint32 value);
    static quint16 __GETSIZEOF(quint16 itemType);
    static bool __COMPARETYPE(quint16 a, quint16 b);
    static double CONVERT_PPM2DPI(double ppm) { return ppm * 0.0254; }
    static double CONVERT_DPI2PPM(double dpi) { return dpi / 0.0254 + 0.5; }
    static QString stateName(quint32 state);

    // The open scanner (state 4 and up), for the scan dialog.
    ScanDevice* device() const { return device_.get(); }
    // The scanners found when they were last listed.
    const QList<ScannerInfo>& knownScanners() const { return scanners_; }
    bool isScanning() const { return worker_ != nullptr; }
    // Starts reading pages with the device's settings (state 5).
    bool startScan();
    // Stops the scan after the page being read; pages already read are
    // still handed over.
    void stopScan();
    // The scan dialog's request to close: hides it at once and ends the
    // acquisition once the page being read is complete and the pages read
    // are handed over.
    void closeRequest();
    // Opens another scanner in place of the current one while enabled.
    bool switchSource(const QString& name);
    // How long, in milliseconds, a scanner may stay inside one call before
    // it is given up as no longer answering: the session then ends at once
    // and this SANE library is not used again by the program (30 s).
    int answerTime() const { return answerTime_; }
    void setAnswerTime(int ms) { answerTime_ = ms; }

    // Owner callbacks with their defaults.
    virtual void ONTWAINSTATECHANGE(quint32 state);
    virtual bool ONTWAINSOURCEOPEN();
    virtual void ONTWAINDIBACQUIRE(const QByteArray& dib);
    virtual void ONTWAINERROR(int code);

signals:
    void stateChanged(quint32 state);
    // A page arrived, failed or the scan ended: for the scan dialog.
    void scanProgress(const QString& message);
    void scanStopped();

protected:
    // The library loaded as source manager.
    virtual QString sourceManagerFile() const;
    void STATE(quint32 state);
    QString CONDITIONSTRING() const;

private:
    bool loadSourceManager();
    bool unloadSourceManager();
    // Runs `work` on a thread of its own while this thread keeps painting
    // (user input waits), so slow scanner calls do not freeze the windows.
    // False when it has not ended within answerTime(): the scanner is then
    // given up. `work` must own what it touches, as it may outlive the call.
    bool runAway(std::function<void()> work);
    // The scanners SANE finds, into scanners_; false when given up.
    bool listScannersAway();
    // Opens the scanner `name` away from this thread; null with `error` set
    // when it cannot be opened or the scanner was given up.
    std::unique_ptr<ScanDevice> openAway(const QString& name, QString* error);
    // Leaves `stuck`, a thread inside a scanner call that does not return,
    // to itself, with the SANE session it may still use, and ends the
    // session here (state 1).
    void giveUp(QThread* stuck);
    void pageArrived(const ScanPage& page);
    void scanEnded();
    // Waits for the scan to end and hands over the pages read; false when
    // the scanner stopped answering and was given up instead.
    bool waitForWorker();
    // Joins a worker that was asked to stop and drops the pages it still
    // holds, or gives the scanner up when it stops answering.
    void dropWorker();
    // Waits for the worker while its scanner keeps answering; false when
    // it was given up.
    bool joinWorker();
    // Gives the scanner up when its current call has taken too long.
    void watch();
    void recordFailure(qint16 condition, const QString& message);
    // Millimetres per unit of CURRENTUNITS.
    double mmPerUnit() const;
    // The value of a capability in its own item type.
    bool capabilityValue(quint16 capability, quint16* itemType, quint32* item);

    QPointer<QObject> owner_;
    QPointer<QWidget> ownerWindow_;
    quint32 state_ = NO_TWAIN_STATE;
    quint16 rc_ = TWRC_SUCCESS;
    qint16 condition_ = TWCC_SUCCESS;
    QString scannerMessage_;
    bool showUi_ = true;
    QString sourceName_;
    QString defaultSource_;
    qint16 pendingCount_ = 0;
    qint16 xferCount_ = -1;
    quint16 units_ = TWUN_INCHES;
    bool autoFeed_ = false;
    std::unique_ptr<SaneApi> sane_;
    std::unique_ptr<ScanDevice> device_;
    QPointer<ScanDialog> dialog_;
    QThread* worker_ = nullptr;
    // The worker hands its pages over through relay_, which lives until the
    // worker has ended, and link_, cleared when the scanner is given up: a
    // worker left inside a backend call must never reach this object.
    QObject* relay_ = nullptr;
    std::shared_ptr<ZELTWAIN*> link_;
    // Looks at the scanner's current call while a scan runs.
    QTimer watchdog_;
    int answerTime_ = 30000;
    QList<QByteArray> pages_;  // read, not yet handed over
    int pagesThisScan_ = 0;
    bool delivering_ = false;
    bool closePending_ = false;
    bool feeding_ = false;  // the running scan reads from a feeder
    QList<ScannerInfo> scanners_;
    bool destroyed_ = false;
};

}  // namespace qf::rt
