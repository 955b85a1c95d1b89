/*
 * Offers SANE scanners through TWAIN's numbered session states. Opening climbs from PRE_SESSION to
 * SOURCE_ENABLED, and DROPTOSTATE() walks back down one step at a time. Starting SANE, listing and
 * opening scanners run on short-lived threads, scanning on worker_; finished pages are posted back
 * to this object's thread, queued in pages_ and handed to the owner one by one. A scanner that
 * stays in one call longer than answerTime_ is given up: giveUp() sets its session aside and jumps
 * to PRE_SESSION. Waits and callbacks can therefore change state_, and the code looks at it again
 * after them.
 */
#include "runtime/scanner/zeltwain.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QInputDialog>
#include <QThread>
#include <QWidget>
#include <vector>

#include "runtime/gui/busycursor.h"
#include "runtime/gui/dispatch.h"
#include "runtime/image/packeddib.h"
#include "runtime/scanner/saneapi.h"
#include "runtime/scanner/scandevice.h"
#include "runtime/scanner/scandialog.h"

namespace qf::rt {

namespace {

// The condition code that stands for a SANE status.
qint16 conditionFor(SANE_Status status) {
    // An open cover and a busy device share one code, and statuses not listed, such as an I/O
    // error, become the general TWCC_OPERATIONERROR.
    switch (status) {
        case SANE_STATUS_GOOD:
            return ZELTWAIN::TWCC_SUCCESS;
        case SANE_STATUS_JAMMED:
            return ZELTWAIN::TWCC_PAPERJAM;
        case SANE_STATUS_COVER_OPEN:
        case SANE_STATUS_DEVICE_BUSY:
            return ZELTWAIN::TWCC_CHECKDEVICEONLINE;
        case SANE_STATUS_NO_MEM:
            return ZELTWAIN::TWCC_LOWMEMORY;
        case SANE_STATUS_ACCESS_DENIED:
            return ZELTWAIN::TWCC_DENIED;
        case SANE_STATUS_INVAL:
            return ZELTWAIN::TWCC_BADVALUE;
        default:
            return ZELTWAIN::TWCC_OPERATIONERROR;
    }
}

// A scanner session given up while one of its calls had not returned: it is
// kept, never closed or ended, for the thread that may still use it.
struct AbandonedSession {
    // The device keeps a reference to its SaneApi, so the two are kept together. Moving the
    // pointers here leaves both objects at their addresses, which the stuck thread still uses.
    std::unique_ptr<SaneApi> api;
    std::unique_ptr<ScanDevice> device;
};

// The sessions given up and the SANE libraries they belong to, for the life
// of the process: a library with a call still inside it is not started again.
std::vector<AbandonedSession>& abandonedSessions() {
    // Allocated and not freed, so that no destructor closes a session at program exit while a
    // thread may still be inside it.
    static auto* sessions = new std::vector<AbandonedSession>;
    return *sessions;
}
// File names that loadSourceManager() refuses from then on; giveUp() adds to them.
QStringList& abandonedLibraries() {
    static auto* libraries = new QStringList;
    return *libraries;
}

}  // namespace

// STATE() runs before OWNER(), so the owner gets no callback for the starting state.
ZELTWAIN::ZELTWAIN(QObject* owner) {
    STATE(PRE_SESSION);
    if (owner) OWNER(owner);
    connect(&watchdog_, &QTimer::timeout, this, &ZELTWAIN::watch);
}

ZELTWAIN::~ZELTWAIN() {
    // The owner may be half destroyed by now: it hears nothing more.
    owner_ = nullptr;
    DESTROY();
}

void ZELTWAIN::DESTROY() {
    // The worker uses device_, so it must be gone before the device is closed. If it is given up
    // instead, the state is PRE_SESSION already and the closing steps below find nothing to do.
    if (worker_) {
        device_->cancel();
        dropWorker();
    }
    pages_.clear();
    CLOSESOURCEMANAGER();
    unloadSourceManager();
}

QString ZELTWAIN::sourceManagerFile() const {
    return QStringLiteral("libsane.so.1");
}

QString ZELTWAIN::stateName(quint32 state) {
    static const char* const names[] = {
        "0:NO_TWAIN_STATE", "1:PRE_SESSION",    "2:SOURCE_MANAGER_LOADED", "3:SOURCE_MANAGER_OPEN",
        "4:SOURCE_OPEN",    "5:SOURCE_ENABLED", "6:TRANSFER_READY",        "7:TRANSFERRING"};
    return state < 8 ? QString::fromLatin1(names[state]) : QString::number(state);
}

// The one place where state_ is set. The signal and the owner's callback run before this returns
// and may themselves move the session on, so a caller must not assume that the state it set still
// holds.
void ZELTWAIN::STATE(quint32 state) {
    state_ = state;
    emit stateChanged(state);
    ONTWAINSTATECHANGE(state);
}

// Null only asks for the current owner and does not clear it. An owner that is not a widget leaves
// ownerWindow_ null, and the dialogs then have no parent.
QObject* ZELTWAIN::OWNER(QObject* owner) {
    if (owner) {
        owner_ = owner;
        ownerWindow_ = qobject_cast<QWidget*>(owner);
    }
    return owner_;
}

// Decides in ENABLESOURCE() whether the scan waits for the dialog or starts at once, and after the
// last page whether the source is disabled without being asked.
bool ZELTWAIN::SHOWUI(bool on) {
    showUi_ = on;
    return showUi_;
}

// --- owner callbacks ---

void ZELTWAIN::ONTWAINSTATECHANGE(quint32 state) {
    if (owner_ && hasMethod(owner_, "ONTWAINSTATECHANGE"))
        invokeMethod(owner_, "ONTWAINSTATECHANGE", {int(state)});
}

bool ZELTWAIN::ONTWAINSOURCEOPEN() {
    if (!owner_ || !hasMethod(owner_, "ONTWAINSOURCEOPEN")) return true;
    QVariant result;
    invokeMethod(owner_, "ONTWAINSOURCEOPEN", {}, &result);
    // Only a real bool false refuses the source. An owner without the method, or one that returns
    // another type, accepts: an int 0 still goes on.
    return result.typeId() != QMetaType::Bool || result.toBool();
}

void ZELTWAIN::ONTWAINDIBACQUIRE(const QByteArray& dib) {
    // Without the owner's method the page is simply dropped.
    if (owner_ && hasMethod(owner_, "ONTWAINDIBACQUIRE"))
        invokeMethod(owner_, "ONTWAINDIBACQUIRE", {dib});
}

// Codes sent from here: 0 when the source manager does not open, 1 when the source does not open
// or the owner refuses it, 2 when it cannot be enabled, 3 for a setting outside SOURCE_OPEN, 101
// for data without a DIB header and 102 for a file that could not be written.
void ZELTWAIN::ONTWAINERROR(int code) {
    if (owner_ && hasMethod(owner_, "ONTWAINERROR")) invokeMethod(owner_, "ONTWAINERROR", {code});
}

// --- source manager ---

bool ZELTWAIN::loadSourceManager() {
    if (state_ >= SOURCE_MANAGER_LOADED) return true;
    if (abandonedLibraries().contains(sourceManagerFile())) {
        scannerMessage_ = tr("The scanner stopped answering. Restart the program to scan again.");
        return false;
    }
    // Kept only when the library loads. Otherwise the state stays where it is and the loader's
    // message is left for lastScannerMessage().
    auto api = std::make_unique<SaneApi>(sourceManagerFile());
    if (api->isLoaded()) {
        sane_ = std::move(api);
        STATE(SOURCE_MANAGER_LOADED);
    } else {
        scannerMessage_ = api->loadError();
    }
    return state_ >= SOURCE_MANAGER_LOADED;
}

// Acts only in SOURCE_MANAGER_LOADED. In a higher state it returns false and leaves the library in
// place, as a device may still use it.
bool ZELTWAIN::unloadSourceManager() {
    rc_ = TWRC_SUCCESS;
    if (state_ == SOURCE_MANAGER_LOADED) {
        sane_.reset();
        STATE(PRE_SESSION);
    }
    return state_ == PRE_SESSION;
}

// Asking has an effect: a library that was not loaded is loaded and stays loaded.
bool ZELTWAIN::ISTWAINAVAILABLE() {
    return (sane_ && sane_->isLoaded()) || loadSourceManager();
}

bool ZELTWAIN::OPENSOURCEMANAGER() {
    if (state_ >= SOURCE_MANAGER_OPEN) return true;
    if (!loadSourceManager()) return false;
    // Shared with the thread, because after a timeout the thread may write the result when this
    // call has long returned. The plain api pointer stays valid too, as giveUp() keeps the
    // SaneApi.
    auto ok = std::make_shared<bool>(false);
    SaneApi* api = sane_.get();
    if (!runAway([api, ok] { *ok = api->init(); })) return false;
    rc_ = *ok ? TWRC_SUCCESS : TWRC_FAILURE;
    if (*ok) STATE(SOURCE_MANAGER_OPEN);
    return state_ >= SOURCE_MANAGER_OPEN;
}

// The source is closed first, since SANE allows no call on a device after sane_exit().
bool ZELTWAIN::CLOSESOURCEMANAGER() {
    CLOSESOURCE();
    if (state_ >= SOURCE_MANAGER_OPEN) {
        sane_->exit();
        rc_ = TWRC_SUCCESS;
        STATE(SOURCE_MANAGER_LOADED);
    }
    return state_ < SOURCE_MANAGER_OPEN;
}

// --- sources ---

QStringList ZELTWAIN::ENUMSOURCES() {
    // Remembered so that a list asked for in PRE_SESSION leaves the session there again, while one
    // asked for with the manager open closes nothing.
    const quint32 before = state_;
    QStringList names;
    if (state_ < SOURCE_MANAGER_OPEN && !OPENSOURCEMANAGER()) {
        ONTWAINERROR(0);
        return names;
    }
    if (listScannersAway())
        for (const ScannerInfo& s : scanners_) names.append(s.name);
    DROPTOSTATE(before);
    return names;
}

// The scanner picked in SELECTSOURCE() if it is still found, else the first one, or an empty
// string when there is none. Each call searches for scanners again.
QString ZELTWAIN::DEFAULTSOURCE() {
    const QStringList names = ENUMSOURCES();
    if (names.contains(defaultSource_)) return defaultSource_;
    return names.value(0);
}

// A name that is not found clears the choice, and BEGINACQUIRE() then opens the default scanner.
QString ZELTWAIN::SOURCENAME(const QString& name) {
    sourceName_ = ENUMSOURCES().contains(name) ? name : QString();
    return sourceName_;
}

bool ZELTWAIN::SELECTSOURCE() {
    const quint32 before = state_;
    if (!OPENSOURCEMANAGER()) {
        ONTWAINERROR(0);
        return false;
    }
    if (!listScannersAway()) return false;
    // A copy, so that it still matches the labels if scanners_ is filled anew while the dialog
    // runs its event loop.
    const QList<ScannerInfo> found = scanners_;
    QStringList labels;
    for (const ScannerInfo& s : found) labels.append(s.label);
    bool chosen = false;
    if (!labels.isEmpty()) {
        const QString label = QInputDialog::getItem(ownerWindow_, tr("Select Source"),
                                                    tr("Scanner:"), labels, 0, false, &chosen);
        if (chosen) defaultSource_ = found[labels.indexOf(label)].name;
    }
    rc_ = chosen ? TWRC_SUCCESS : TWRC_CANCEL;
    DROPTOSTATE(before);
    return chosen;
}

// Only works in SOURCE_MANAGER_OPEN; with a source already open it returns false and changes
// nothing.
bool ZELTWAIN::OPENSOURCE(const QString& name) {
    if (state_ != SOURCE_MANAGER_OPEN) return false;
    if (!listScannersAway()) {
        rc_ = TWRC_FAILURE;
        return false;
    }
    const QList<ScannerInfo> found = scanners_;
    QString target;
    // A given name must match exactly. An empty one takes the first scanner and lets the default
    // replace it: with A, B, C and default B, target is A, then B, and C no longer changes it.
    for (const ScannerInfo& s : found)
        if (name.isEmpty() ? (target.isEmpty() || s.name == defaultSource_) : s.name == name)
            target = s.name;
    if (target.isEmpty()) {
        rc_ = TWRC_FAILURE;
        recordFailure(TWCC_NODS, tr("No scanner was found."));
        return false;
    }
    QString error;
    device_ = openAway(target, &error);
    if (!device_) {
        rc_ = TWRC_FAILURE;
        // After a timeout the state is PRE_SESSION and giveUp() has stored its own message, which
        // must not be overwritten here.
        if (state_ == SOURCE_MANAGER_OPEN) recordFailure(TWCC_OPERATIONERROR, error);
        return false;
    }
    rc_ = TWRC_SUCCESS;
    STATE(SOURCE_OPEN);
    return true;
}

// Changes the scanner under the open dialog without leaving SOURCE_ENABLED. Refused during a scan,
// because the worker holds a plain pointer to device_.
bool ZELTWAIN::switchSource(const QString& name) {
    if (state_ != SOURCE_ENABLED || worker_) return false;
    QString error;
    std::unique_ptr<ScanDevice> other = openAway(name, &error);
    if (!other) {
        if (state_ == SOURCE_ENABLED) recordFailure(TWCC_OPERATIONERROR, error);
        return false;
    }
    // Closes the old scanner only now that the new one is open. Pointers obtained from device()
    // before this are no longer valid.
    device_ = std::move(other);
    sourceName_ = name;
    return true;
}

// Steps down through DISABLESOURCE() first, so the device is released only when no worker reads
// from it.
bool ZELTWAIN::CLOSESOURCE() {
    rc_ = TWRC_SUCCESS;
    if (state_ == SOURCE_ENABLED) DISABLESOURCE();
    if (state_ == SOURCE_OPEN) {
        device_.reset();
        STATE(SOURCE_MANAGER_OPEN);
    }
    return state_ < SOURCE_OPEN;
}

bool ZELTWAIN::ENABLESOURCE() {
    if (state_ != SOURCE_OPEN) return false;
    rc_ = TWRC_SUCCESS;
    // Set before startScan(), which works only in SOURCE_ENABLED.
    STATE(SOURCE_ENABLED);
    if (showUi_) {
        dialog_ = new ScanDialog(this, ownerWindow_);
        dialog_->show();
    } else if (!startScan()) {
        DISABLESOURCE();
    }
    return state_ == SOURCE_ENABLED;
}

bool ZELTWAIN::DISABLESOURCE() {
    if (state_ == SOURCE_ENABLED) {
        // stopScan() only asks; the wait lasts until the page being read is complete or the
        // scanner is given up.
        stopScan();
        waitForWorker();
    }
    // Checked again, because the wait hands over pages and the end of the scan: a nested call may
    // have disabled the source already, or giveUp() may have dropped the session.
    if (state_ == SOURCE_ENABLED) {
        if (dialog_) {
            dialog_->hide();
            // Deleted later, as this can run from inside the dialog's own reject().
            dialog_->deleteLater();
        }
        STATE(SOURCE_OPEN);
        if (ownerWindow_) ownerWindow_->raise();
    }
    return state_ < SOURCE_ENABLED;
}

// --- acquisition ---

bool ZELTWAIN::BEGINACQUIRE() {
    const quint32 before = state_;
    bool ok = true;
    // The chain climbs one step per condition: a step that succeeds makes its condition false and
    // the next one is tried, and the first that fails ends the climb. Steps already done are
    // skipped by their state test.
    if (state_ < SOURCE_MANAGER_OPEN && !OPENSOURCEMANAGER()) {
        ONTWAINERROR(0);
        ok = false;
    } else if (state_ < SOURCE_OPEN && (!OPENSOURCE(sourceName_) || !ONTWAINSOURCEOPEN())) {
        ONTWAINERROR(1);
        ok = false;
    } else if (state_ < SOURCE_ENABLED && !ENABLESOURCE()) {
        ONTWAINERROR(2);
        ok = false;
    }
    // Comes after the owner has heard of the error, because closing a source on the way down sets
    // rc_ back to success.
    if (!ok) DROPTOSTATE(before);
    return ok;
}

void ZELTWAIN::MODALACQUIRE() {
    // One acquisition at a time.
    if (state_ >= SOURCE_ENABLED) return;
    const quint32 before = state_;
    if (!BEGINACQUIRE()) return;
    // The scan dialog is modal over every window, the owner's included. The
    // owner is not disabled: that would disable the dialogs it opens while
    // it receives a page (a disabled window's new children start disabled).
    MODALEVENTLOOP();
    // Undoes what BEGINACQUIRE() opened. Started in PRE_SESSION, the session is often still at
    // SOURCE_MANAGER_OPEN here, where closeRequest() leaves it, and goes down to PRE_SESSION.
    DROPTOSTATE(before);
}

void ZELTWAIN::MODALEVENTLOOP() {
    // If the acquisition is over already, no further state change may come to end the loop.
    if (state_ < SOURCE_ENABLED) return;
    QEventLoop loop;
    connect(this, &ZELTWAIN::stateChanged, &loop, [&](quint32 state) {
        if (state < SOURCE_ENABLED) loop.quit();
    });
    // The program ending ends the acquisition as well.
    connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    loop.exec();
}

bool ZELTWAIN::startScan() {
    // One worker at a time, and only in SOURCE_ENABLED: false also while pages are still waiting
    // to be handed over.
    if (state_ != SOURCE_ENABLED || worker_ || !device_) return false;
    ScanDevice* device = device_.get();
    // Read here and copied into the thread, so the worker touches no member of this object.
    const bool feeder = device->isFeeder();
    const int limit = xferCount_;
    scannerMessage_.clear();
    // The worker posts to relay, which lives in this thread, and not to this object. link is read
    // only by the lambdas that run here; giveUp() clears it, and whatever a stuck worker posts
    // later is then ignored.
    auto* relay = new QObject;
    auto link = std::make_shared<ZELTWAIN*>(this);
    worker_ = QThread::create([relay, link, device, feeder, limit] {
        for (int n = 1;; ++n) {
            const ScanPage page = device->scanPage();
            QMetaObject::invokeMethod(
                relay,
                [link, page] {
                    if (*link) (*link)->pageArrived(page);
                },
                Qt::QueuedConnection);
            // A flatbed ends after one page. A feeder goes on until it is empty, fails or reaches
            // the limit: 3 stops after page 3, while -1 never equals n and sets no limit.
            if (page.result != ScanPage::Result::Done || !feeder || n == limit) break;
        }
        device->finish();
    });
    // Queued behind the pages posted before it, so scanEnded() runs after the last pageArrived().
    // It is connected before deleteLater, so relay still exists when it runs.
    connect(worker_, &QThread::finished, relay, [link] {
        if (*link) (*link)->scanEnded();
    });
    connect(worker_, &QThread::finished, relay, &QObject::deleteLater);
    relay_ = relay;
    link_ = link;
    // Looks four times per answerTime_, but at least once a second: 2000 ms gives a check every
    // 500 ms, 30000 ms one every 1000 ms.
    watchdog_.start(qBound(1, answerTime_ / 4, 1000));
    feeding_ = feeder;
    // -1 stands for an unknown number of pages still to come.
    pendingCount_ = feeder ? -1 : 0;
    worker_->start();
    return true;
}

// Returns at once. The worker notices the request by itself and the end arrives through
// scanEnded().
void ZELTWAIN::stopScan() {
    if (worker_ && device_) device_->cancel();
}

// Needs a worker. It blocks this thread, so the watchdog timer cannot fire meanwhile and the same
// check is made here between short waits. On false the worker has been given up and worker_ is
// null.
bool ZELTWAIN::joinWorker() {
    // The page being read is read to its end, which takes as long as the
    // scanner needs; a scanner stuck in one call is given up.
    while (!worker_->wait(QDeadlineTimer(qBound(1, answerTime_ / 4, 1000)))) {
        // The limit is for a single scanner call, so a slow page is not given up as long as its
        // separate calls return in time.
        if (device_ && device_->stalledFor() > answerTime_) {
            giveUp(worker_);
            return false;
        }
    }
    return true;
}

void ZELTWAIN::watch() {
    if (worker_ && device_ && device_->stalledFor() > answerTime_) giveUp(worker_);
}

// Also delivers the finished signal posted to relay_, so scanEnded() normally runs inside this
// call and worker_ can be null afterwards.
bool ZELTWAIN::waitForWorker() {
    if (!worker_) return true;
    if (!joinWorker()) return false;
    // Pages read before the stop are handed over, not lost.
    QCoreApplication::sendPostedEvents(relay_, QEvent::MetaCall);
    return true;
}

// Unlike waitForWorker(), this discards what is still posted: deleting relay_ removes its events,
// so scanEnded() does not run and the caller must set the state itself.
void ZELTWAIN::dropWorker() {
    if (!worker_ || !joinWorker()) return;
    delete worker_;
    worker_ = nullptr;
    // With the pages and the end of the scan it still holds for us.
    delete relay_;
    relay_ = nullptr;
    link_.reset();
    watchdog_.stop();
}

void ZELTWAIN::closeRequest() {
    // Asked while a page is with the owner: close once it is done.
    if (delivering_) {
        closePending_ = true;
        return;
    }
    if (worker_) {
        // The page being read is still read to its end (see
        // ScanDevice::cancel()), so the dialog goes at once and the session
        // ends with the scan, or when the scanner stops answering.
        stopScan();
        closePending_ = true;
        if (dialog_) dialog_->hide();
        return;
    }
    // Leaves the source manager open; falling below SOURCE_ENABLED is what ends MODALEVENTLOOP().
    DROPTOSTATE(SOURCE_MANAGER_OPEN);
}

// Runs in this object's thread, called through relay for each page the worker read or failed to
// read.
void ZELTWAIN::pageArrived(const ScanPage& page) {
    switch (page.result) {
        case ScanPage::Result::Done:
            ++pagesThisScan_;
            pages_.append(page.dib);
            emit scanProgress(tr("Page %1 scanned.").arg(pagesThisScan_));
            // Only the first waiting page moves the state; a page that comes during a delivery is
            // just queued.
            if (state_ == SOURCE_ENABLED) STATE(TRANSFER_READY);
            XFERREADY();
            break;
        case ScanPage::Result::NoDocuments:
            // After at least one page an empty feeder is the normal end of the scan and no
            // failure.
            if (pagesThisScan_ == 0) {
                recordFailure(TWCC_OPERATIONERROR, tr("There is no paper in the document feeder."));
                emit scanProgress(scannerMessage_);
            }
            break;
        case ScanPage::Result::Failed:
            recordFailure(conditionFor(page.status), page.error);
            emit scanProgress(tr("The scan failed: %1").arg(page.error));
            break;
        case ScanPage::Result::Cancelled:
            emit scanProgress(tr("The scan was stopped."));
            break;
    }
}

void ZELTWAIN::scanEnded() {
    // Null when the worker was already dropped or given up.
    if (!worker_) return;
    // It has finished: this only waits for the thread to be gone.
    worker_->wait();
    worker_->deleteLater();
    worker_ = nullptr;
    relay_ = nullptr;  // deletes itself
    link_.reset();
    watchdog_.stop();
    pagesThisScan_ = 0;
    if (pages_.isEmpty()) {
        pendingCount_ = 0;
        // A running feeder keeps TRANSFER_READY with a count of -1 even with no page waiting. Now
        // it is certain that none will come.
        if (state_ == TRANSFER_READY) STATE(SOURCE_ENABLED);
    }
    emit scanStopped();
    // The owner still has a page, perhaps in a dialog of its own. XFERREADY() and NATIVEXFER()
    // finish the closing when it returns.
    if (delivering_) return;
    if (closePending_) {
        closePending_ = false;
        DROPTOSTATE(SOURCE_MANAGER_OPEN);
    } else if (!showUi_) {
        DISABLESOURCE();
    }
}

void ZELTWAIN::XFERREADY() {
    // Reached when the owner's method runs an event loop and another page arrives in it. Returning
    // keeps the pages in order and the calls to the owner unnested.
    if (delivering_) return;  // the transfer under way takes the next page too
    while (state_ == TRANSFER_READY && !pages_.isEmpty()) NATIVEXFER();
    // Cleared first, because closeRequest() decides anew: with the worker still running it sets
    // the flag again and leaves the end to scanEnded().
    if (closePending_) {
        closePending_ = false;
        closeRequest();
    }
}

bool ZELTWAIN::NATIVEXFER() {
    if (state_ != TRANSFER_READY || pages_.isEmpty()) return false;
    // Taken out before ENDXFER(), which counts only the pages left in the queue.
    const QByteArray dib = pages_.takeFirst();
    rc_ = TWRC_XFERDONE;
    STATE(TRANSFERRING);
    // The transfer is ended before the owner gets the page, so its method already finds the state
    // that follows and not TRANSFERRING.
    ENDXFER();
    delivering_ = true;
    ONTWAINDIBACQUIRE(dib);
    delivering_ = false;
    // For the last page without a dialog. With more pages waiting the state is TRANSFER_READY and
    // DISABLESOURCE() leaves it alone.
    if (!showUi_ && !worker_) DISABLESOURCE();
    return !dib.isEmpty();
}

bool ZELTWAIN::ENDXFER() {
    if (state_ == TRANSFERRING) {
        // Pages read and waiting, or a feeder still running (count unknown).
        pendingCount_ = !pages_.isEmpty() ? qint16(pages_.size()) : worker_ && feeding_ ? -1 : 0;
        // Two pages waiting give 2 and TRANSFER_READY, none with the feeder running gives -1 and
        // TRANSFER_READY, and none after a flatbed page gives 0 and SOURCE_ENABLED.
        STATE(pendingCount_ != 0 ? TRANSFER_READY : SOURCE_ENABLED);
    }
    return state_ < TRANSFERRING;
}

// Throws away the pages not yet handed over, and blocks until the page being read is complete.
bool ZELTWAIN::CANCELXFERS() {
    ENDXFER();
    if (state_ == TRANSFER_READY) {
        stopScan();
        dropWorker();
        if (state_ != TRANSFER_READY) return true;  // given up
        pages_.clear();
        pendingCount_ = 0;
        STATE(SOURCE_ENABLED);
        // Sent from here because dropWorker() discards the scanEnded() that would have sent it.
        emit scanStopped();
    }
    return state_ < TRANSFER_READY;
}

bool ZELTWAIN::DROPTOSTATE(quint32 target) {
    bool ok = true;
    // Each turn must lower the state or return false, or the loop would not end. From
    // SOURCE_ENABLED to SOURCE_MANAGER_OPEN it runs DISABLESOURCE(), then CLOSESOURCE(). When a
    // scanner is given up on the way, the state can end below target.
    while (ok && state_ > target) {
        switch (state_) {
            case TRANSFERRING:
                ok = ENDXFER();
                break;
            case TRANSFER_READY:
                ok = CANCELXFERS();
                break;
            case SOURCE_ENABLED:
                ok = DISABLESOURCE();
                break;
            case SOURCE_OPEN:
                ok = CLOSESOURCE();
                break;
            case SOURCE_MANAGER_OPEN:
                ok = CLOSESOURCEMANAGER();
                break;
            case SOURCE_MANAGER_LOADED:
                ok = unloadSourceManager();
                break;
            default:
                ok = false;
        }
    }
    return ok;
}

// Runs work on a thread of its own and waits at most answerTime_ in a local event loop. On false
// the work may still be running, so it may use only shared data and the session giveUp() keeps,
// not the caller's locals. User input is held back, but timers and queued calls still run, so the
// state can change during the wait.
bool ZELTWAIN::runAway(std::function<void()> work) {
    QThread* thread = QThread::create(std::move(work));
    QEventLoop loop;
    bool ended = false;
    // Queued, so that a thread that ends before loop.exec() is not missed: the call waits until
    // the loop runs, whereas a quit() before exec() would have no effect.
    connect(
        thread, &QThread::finished, &loop,
        [&] {
            ended = true;
            loop.quit();
        },
        Qt::QueuedConnection);
    QTimer::singleShot(answerTime_, &loop, &QEventLoop::quit);
    {
        BusyCursor busy;
        thread->start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!ended) {
        giveUp(thread);
        return false;
    }
    // finished is sent shortly before the thread is really gone, and a QThread must not be deleted
    // while it runs.
    thread->wait();
    delete thread;
    return true;
}

// Needs SANE started. scanners_ is replaced only after the thread has ended, so on false the
// earlier list stays.
bool ZELTWAIN::listScannersAway() {
    auto found = std::make_shared<QList<ScannerInfo>>();
    SaneApi* api = sane_.get();
    if (!runAway([api, found] { *found = listScanners(*api); })) return false;
    scanners_ = *found;
    return true;
}

std::unique_ptr<ScanDevice> ZELTWAIN::openAway(const QString& name, QString* error) {
    struct Opened {
        std::unique_ptr<ScanDevice> device;
        QString error;
    };
    // Holds the result outside this call's stack, for a thread that returns after the timeout. It
    // is read here only when runAway() says the thread has ended.
    auto opened = std::make_shared<Opened>();
    SaneApi* api = sane_.get();
    if (!runAway([api, opened, name] {
            opened->device = ScanDevice::open(*api, name, &opened->error);
        })) {
        *error = scannerMessage_;
        return nullptr;
    }
    *error = opened->error;
    return std::move(opened->device);
}

void ZELTWAIN::giveUp(QThread* stuck) {
    // Neither the thread nor the session may be ended beside a call that has
    // not returned (SANE calls are not reentrant): the thread deletes itself
    // if it ever returns, and the session is kept for it.
    connect(stuck, &QThread::finished, stuck, &QObject::deleteLater);
    // For the scan worker the link is cut as well, so pages and the end of the scan posted later
    // do nothing. A thread from runAway() has no link.
    if (stuck == worker_) {
        *link_ = nullptr;
        link_.reset();
        worker_ = nullptr;
        relay_ = nullptr;  // deletes itself with the worker
    }
    watchdog_.stop();
    closePending_ = false;
    // Leaves sane_ and device_ null without making a SANE call.
    abandonedSessions().push_back({std::move(sane_), std::move(device_)});
    abandonedLibraries().append(sourceManagerFile());
    pages_.clear();
    pendingCount_ = 0;
    rc_ = TWRC_FAILURE;
    recordFailure(TWCC_CHECKDEVICEONLINE,
                  tr("The scanner stopped answering. Restart the program to scan again."));
    emit scanProgress(scannerMessage_);
    if (dialog_) {
        dialog_->hide();
        dialog_->deleteLater();
    }
    // Jumps straight down from whatever state it was, as the usual steps would close the device
    // and call SANE again. scanStopped follows, so its listeners find the final state and no
    // device.
    STATE(PRE_SESSION);
    emit scanStopped();
}

// --- codes ---

void ZELTWAIN::recordFailure(qint16 condition, const QString& message) {
    condition_ = condition;
    scannerMessage_ = message;
}

// The table is indexed by the return code: 3 gives TWRC_CANCEL, while 10 is past the end and is
// shown as a number.
QString ZELTWAIN::ERRORSTRING() const {
    static const char* const names[] = {
        "TWRC_SUCCESS",          "TWRC_FAILURE",         "TWRC_CHECKSTATUS", "TWRC_CANCEL",
        "TWRC_DSEVENT",          "TWRC_NOTDSEVENT",      "TWRC_XFERDONE",    "TWRC_ENDOFLIST",
        "TWRC_INFONOTSUPPORTED", "TWRC_DATANOTAVAILABLE"};
    if (rc_ < 10) return QString::fromLatin1(names[rc_]);
    return QStringLiteral("<Error Code:%1>").arg(rc_);
}

// Below SOURCE_MANAGER_OPEN this is TWCC_SEQERROR whatever happened before. condition_ counts only
// while rc_ is neither success nor a finished transfer, so an old failure does not show through.
qint16 ZELTWAIN::CONDITIONCODE() const {
    if (state_ < SOURCE_MANAGER_OPEN) return TWCC_SEQERROR;
    return rc_ == TWRC_SUCCESS || rc_ == TWRC_XFERDONE ? qint16(TWCC_SUCCESS) : condition_;
}

QString ZELTWAIN::CONDITIONSTRING() const {
    static const char* const names[] = {"TWCC_SUCCESS",
                                        "TWCC_BUMMER",
                                        "TWCC_LOWMEMORY",
                                        "TWCC_NODS",
                                        "TWCC_MAXCONNECTIONS",
                                        "TWCC_OPERATIONERROR",
                                        "TWCC_BADCAP",
                                        nullptr,
                                        nullptr,
                                        "TWCC_BADPROTOCOL",
                                        "TWCC_BADVALUE",
                                        "TWCC_SEQERROR",
                                        "TWCC_BADDEST",
                                        "TWCC_CAPUNSUPPORTED",
                                        "TWCC_CAPBADOPERATION",
                                        "TWCC_CAPSEQERROR",
                                        "TWCC_DENIED",
                                        "TWCC_FILEEXISTS",
                                        "TWCC_FILENOTFOUND",
                                        "TWCC_NOTEMPTY",
                                        "TWCC_PAPERJAM",
                                        "TWCC_PAPERDOUBLEFEED",
                                        "TWCC_FILEWRITEERROR",
                                        "TWCC_CHECKDEVICEONLINE"};
    // A code's place in the table is its value, so the two null entries must stay: without them
    // TWCC_BADPROTOCOL would move from 9 to 7. Codes 7 and 8 are shown as numbers.
    const qint16 code = CONDITIONCODE();
    if (code >= 0 && code < 24 && names[code]) return QString::fromLatin1(names[code]);
    return QStringLiteral("<Condition Code:%1>").arg(code);
}

bool ZELTWAIN::SAVENATIVE(const QByteArray& dib, const QString& fileName) {
    // Checked before writing, so data that is not a DIB creates no file.
    if (!readDibHeader(dib)) {
        ONTWAINERROR(101);
        return false;
    }
    if (!writeBmpFile(fileName, dib)) {
        ONTWAINERROR(102);
        return false;
    }
    return true;
}

// --- capabilities ---

quint32 ZELTWAIN::__TOFIX32(double value) {
    // TWAIN's FIX32 has the whole part in the low 16 bits and the fraction, in 65536ths, in the
    // high ones. 300.5 has the whole part 0x012C and the fraction 0x8000, which gives 0x8000012C.
    // The whole part must fit a signed 16-bit number.
    const qint32 v = qint32(value * 65536.0 + 0.5);
    const quint32 whole = quint32(v >> 16) & 0xFFFF;
    const quint32 frac = quint32(v) & 0xFFFF;
    return whole | (frac << 16);
}

double ZELTWAIN::__FIX32TOREAL8(quint32 value) {
    // Swaps the halves back into one signed number, so the sign of the whole part counts:
    // 0x8000FFFE becomes 0xFFFE8000, which is -98304, and the result is -1.5.
    const qint32 v = qint32(((value & 0xFFFF) << 16) | (value >> 16));
    return v / 65536.0;
}

quint16 ZELTWAIN::__GETSIZEOF(quint16 itemType) {
    static const quint16 sizes[] = {1, 2, 4, 1, 2, 4, 2, 4, 16, 34, 66, 130, 256};
    return itemType < 13 ? sizes[itemType] : 0;
}

// Integer types match by size alone, so TWTY_INT16 and TWTY_UINT16 can stand for each other.
// TWTY_BOOL has two bytes as well but matches only itself.
bool ZELTWAIN::__COMPARETYPE(quint16 a, quint16 b) {
    if (a == b) return true;
    return a <= TWTY_UINT32 && b <= TWTY_UINT32 && __GETSIZEOF(a) == __GETSIZEOF(b);
}

// The factor between the units the caller chose and the millimetres ScanDevice works in; inches
// are the default case.
double ZELTWAIN::mmPerUnit() const {
    switch (units_) {
        case TWUN_CENTIMETERS:
            return 10.0;
        case TWUN_PICAS:
            return 25.4 / 6;
        case TWUN_POINTS:
            return 25.4 / 72;
        case TWUN_TWIPS:
            return 25.4 / 1440;
        default:
            return 25.4;
    }
}

// Answers from the device or from the fields here, in TWAIN's encoding and with the item's type.
// False means the scanner lacks the capability or it is not known here; type and item may have
// been written even then and must not be used.
bool ZELTWAIN::capabilityValue(quint16 capability, quint16* type, quint32* item) {
    if (!device_) return false;
    const ScanMode mode = device_->mode();
    switch (capability) {
        case ICAP_XFERMECH:
            *type = TWTY_UINT16;
            *item = 0;
            return true;
        case ICAP_UNITS:
            *type = TWTY_UINT16;
            *item = units_;
            return true;
        case ICAP_PIXELTYPE:
            *type = TWTY_UINT16;
            *item = mode == ScanMode::Color  ? TWPT_RGB
                    : mode == ScanMode::Gray ? TWPT_GRAY
                                             : TWPT_BW;
            return true;
        case ICAP_BITDEPTH:
            *type = TWTY_UINT16;
            *item = mode == ScanMode::Color ? 24 : mode == ScanMode::Gray ? 8 : 1;
            return true;
        case CAP_XFERCOUNT:
            *type = TWTY_INT16;
            *item = quint16(xferCount_);
            return true;
        case ICAP_XRESOLUTION:
        case ICAP_YRESOLUTION:
            *type = TWTY_FIX32;
            *item = __TOFIX32(device_->resolution());
            return device_->resolution() > 0;
        case ICAP_BRIGHTNESS:
        case ICAP_CONTRAST: {
            const auto v =
                capability == ICAP_BRIGHTNESS ? device_->brightness() : device_->contrast();
            *type = TWTY_FIX32;
            *item = __TOFIX32(v.value_or(0));
            return v.has_value();
        }
        case ICAP_PHYSICALWIDTH:
        case ICAP_PHYSICALHEIGHT: {
            // right() and bottom() are measured from the origin, not from the area's own left and
            // top edge. 215.9 mm in inches gives 8.5.
            const QRectF max = device_->maximumArea();
            *type = TWTY_FIX32;
            *item = __TOFIX32((capability == ICAP_PHYSICALWIDTH ? max.right() : max.bottom()) /
                              mmPerUnit());
            return !max.isEmpty();
        }
        case CAP_FEEDERENABLED:
            *type = TWTY_BOOL;
            *item = device_->isFeeder() ? 1 : 0;
            return true;
        case CAP_AUTOFEED:
            *type = TWTY_BOOL;
            *item = autoFeed_ ? 1 : 0;
            return true;
        default:
            return false;
    }
}

// Leaves item untouched on failure, which is why the properties below start from 0. Below
// SOURCE_OPEN the return code is left as it was too.
bool ZELTWAIN::GETCAPCURRENT(quint16 capability, quint16 itemType, quint32* item) {
    if (state_ < SOURCE_OPEN) return false;
    quint16 type = 0;
    quint32 value = 0;
    if (!capabilityValue(capability, &type, &value) || !__COMPARETYPE(type, itemType)) {
        rc_ = TWRC_FAILURE;
        condition_ = TWCC_CAPUNSUPPORTED;
        return false;
    }
    rc_ = TWRC_SUCCESS;
    *item = value;
    return true;
}

bool ZELTWAIN::SETCAPONEVALUE(quint16 capability, quint16 itemType, quint32 item) {
    // Only while the source is open but not enabled; after that the settings belong to the dialog
    // or the running scan.
    if (state_ != SOURCE_OPEN) {
        ONTWAINERROR(3);
        return false;
    }
    quint16 type = 0;
    quint32 current = 0;
    // Reading the capability first tells whether this scanner has it and which type it wants.
    bool ok = capabilityValue(capability, &type, &current) && __COMPARETYPE(type, itemType);
    if (ok) {
        switch (capability) {
            case ICAP_XFERMECH:
                // Pages are handed over only in memory through NATIVEXFER(), so no other mechanism
                // is accepted.
                ok = item == 0;
                break;
            case ICAP_UNITS:
                ok = item <= TWUN_TWIPS;
                if (ok) units_ = quint16(item);
                break;
            case ICAP_PIXELTYPE:
                ok = item <= TWPT_RGB && device_->setMode(item == TWPT_RGB    ? ScanMode::Color
                                                          : item == TWPT_GRAY ? ScanMode::Gray
                                                                              : ScanMode::LineArt);
                break;
            case ICAP_BITDEPTH:
                // Depth and pixel type are two views of the one scan mode: setting 8 here also
                // makes PIXELTYPE() report grey.
                ok = (item == 1 || item == 8 || item == 24) &&
                     device_->setMode(item == 24  ? ScanMode::Color
                                      : item == 8 ? ScanMode::Gray
                                                  : ScanMode::LineArt);
                break;
            case CAP_XFERCOUNT:
                xferCount_ = qint16(quint16(item));
                ok = xferCount_ == -1 || xferCount_ > 0;
                break;
            case ICAP_XRESOLUTION:
            case ICAP_YRESOLUTION:
                // Both axes share the device's single resolution in whole dpi, so the value
                // written last counts for both.
                ok = device_->setResolution(qRound(__FIX32TOREAL8(item)));
                break;
            case ICAP_BRIGHTNESS:
                ok = device_->setBrightness(__FIX32TOREAL8(item));
                break;
            case ICAP_CONTRAST:
                ok = device_->setContrast(__FIX32TOREAL8(item));
                break;
            case CAP_FEEDERENABLED: {
                ok = false;
                for (const QString& s : device_->sources()) {
                    const QString l = s.toLower();
                    const bool feeder =
                        l.contains(QLatin1String("feeder")) || l.contains(QLatin1String("adf"));
                    // Takes the first source of the wanted kind. With Flatbed and Automatic
                    // Document Feeder, item 1 picks the second and 0 the first; a scanner without
                    // sources leaves ok false.
                    if (feeder == (item == 1)) {
                        ok = device_->setSource(s);
                        break;
                    }
                }
                break;
            }
            case CAP_AUTOFEED:
                autoFeed_ = item == 1;
                break;
            default:
                ok = false;
        }
    }
    rc_ = ok ? TWRC_SUCCESS : TWRC_FAILURE;
    if (!ok) condition_ = TWCC_BADVALUE;
    return ok;
}

bool ZELTWAIN::SETCAPONEVALUE_FIX32(quint16 capability, quint32 value) {
    return SETCAPONEVALUE(capability, TWTY_FIX32, value);
}

// Packs the value first: 300 dpi is passed on as 0x0000012C.
bool ZELTWAIN::SETCAPFIX32(quint16 capability, double value) {
    return SETCAPONEVALUE_FIX32(capability, __TOFIX32(value));
}

bool ZELTWAIN::SETIMAGELAYOUT(double left, double top, double width, double height) {
    if (state_ != SOURCE_OPEN) {
        ONTWAINERROR(3);
        return false;
    }
    const double k = mmPerUnit();
    // With inches as the unit, a left of 1 and a width of 8.5 become 25.4 and 215.9 mm.
    const bool ok = device_->setArea(QRectF(left * k, top * k, width * k, height * k));
    rc_ = ok ? TWRC_SUCCESS : TWRC_FAILURE;
    if (!ok) condition_ = TWCC_BADVALUE;
    return ok;
}

bool ZELTWAIN::GETIMAGELAYOUT(double& left, double& top, double& width, double& height) {
    // Without an open source the area is null, so all four values become 0 and the result is
    // false.
    const QRectF a = device_ && state_ >= SOURCE_OPEN ? device_->area() : QRectF();
    const double k = mmPerUnit();
    left = a.left() / k;
    top = a.top() / k;
    width = a.width() / k;
    height = a.height() / k;
    return !a.isNull();
}

// Properties: reads give 0 when the value cannot be read; writes go through
// SETCAPONEVALUE and so work only in state 4.

quint16 ZELTWAIN::CURRENTUNITS() {
    quint32 v = 0;
    GETCAPCURRENT(ICAP_UNITS, TWTY_UINT16, &v);
    return quint16(v);
}
// Returns the value read back, so a refused write shows as the old unit.
quint16 ZELTWAIN::CURRENTUNITS(quint16 units) {
    SETCAPONEVALUE(ICAP_UNITS, TWTY_UINT16, units);
    return CURRENTUNITS();
}
quint16 ZELTWAIN::PIXELTYPE() {
    quint32 v = 0;
    GETCAPCURRENT(ICAP_PIXELTYPE, TWTY_UINT16, &v);
    return quint16(v);
}
quint16 ZELTWAIN::PIXELTYPE(quint16 type) {
    SETCAPONEVALUE(ICAP_PIXELTYPE, TWTY_UINT16, type);
    return PIXELTYPE();
}
quint16 ZELTWAIN::PIXELDEPTH() {
    quint32 v = 0;
    GETCAPCURRENT(ICAP_BITDEPTH, TWTY_UINT16, &v);
    return quint16(v);
}
quint16 ZELTWAIN::PIXELDEPTH(quint16 depth) {
    SETCAPONEVALUE(ICAP_BITDEPTH, TWTY_UINT16, depth);
    return PIXELDEPTH();
}
qint16 ZELTWAIN::XFERCOUNT() {
    quint32 v = 0;
    GETCAPCURRENT(CAP_XFERCOUNT, TWTY_INT16, &v);
    // -1 travels as 65535 in the item and becomes -1 again here.
    return qint16(quint16(v));
}
// Returns 0 for a refused count; 0 is itself not a valid count.
qint16 ZELTWAIN::XFERCOUNT(qint16 count) {
    return SETCAPONEVALUE(CAP_XFERCOUNT, TWTY_INT16, quint16(count)) ? count : 0;
}
double ZELTWAIN::XRESOLUTION() {
    quint32 v = 0;
    return GETCAPCURRENT(ICAP_XRESOLUTION, TWTY_FIX32, &v) ? __FIX32TOREAL8(v) : 0.0;
}
// Returns what the scanner reports afterwards, which can differ from the value asked for.
double ZELTWAIN::XRESOLUTION(double dpi) {
    SETCAPFIX32(ICAP_XRESOLUTION, dpi);
    return XRESOLUTION();
}
double ZELTWAIN::YRESOLUTION() {
    quint32 v = 0;
    return GETCAPCURRENT(ICAP_YRESOLUTION, TWTY_FIX32, &v) ? __FIX32TOREAL8(v) : 0.0;
}
double ZELTWAIN::YRESOLUTION(double dpi) {
    SETCAPFIX32(ICAP_YRESOLUTION, dpi);
    return YRESOLUTION();
}
// Returns the value asked for even when it was refused; XRESOLUTION() tells the one in effect.
double ZELTWAIN::RESOLUTION(double dpi) {
    XRESOLUTION(dpi);
    YRESOLUTION(dpi);
    return dpi;
}
double ZELTWAIN::CONTRAST() {
    quint32 v = 0;
    return GETCAPCURRENT(ICAP_CONTRAST, TWTY_FIX32, &v) ? __FIX32TOREAL8(v) : 0.0;
}
// Returns 0 when refused, so setting 0 gives the same result either way; CONDITIONCODE() tells the
// two apart.
double ZELTWAIN::CONTRAST(double value) {
    return SETCAPFIX32(ICAP_CONTRAST, value) ? value : 0.0;
}
double ZELTWAIN::BRIGHTNESS() {
    quint32 v = 0;
    return GETCAPCURRENT(ICAP_BRIGHTNESS, TWTY_FIX32, &v) ? __FIX32TOREAL8(v) : 0.0;
}
double ZELTWAIN::BRIGHTNESS(double value) {
    return SETCAPFIX32(ICAP_BRIGHTNESS, value) ? value : 0.0;
}
double ZELTWAIN::PHYSICALWIDTH() {
    quint32 v = 0;
    return GETCAPCURRENT(ICAP_PHYSICALWIDTH, TWTY_FIX32, &v) ? __FIX32TOREAL8(v) : 0.0;
}
double ZELTWAIN::PHYSICALHEIGHT() {
    quint32 v = 0;
    return GETCAPCURRENT(ICAP_PHYSICALHEIGHT, TWTY_FIX32, &v) ? __FIX32TOREAL8(v) : 0.0;
}
// False also when the value cannot be read, for example with no source open.
bool ZELTWAIN::AUTOFEED() {
    quint32 v = 0;
    return GETCAPCURRENT(CAP_AUTOFEED, TWTY_BOOL, &v) && v == 1;
}
bool ZELTWAIN::AUTOFEED(bool on) {
    SETCAPONEVALUE(CAP_AUTOFEED, TWTY_BOOL, on ? 1 : 0);
    return on;
}
bool ZELTWAIN::FEEDERENABLED() {
    quint32 v = 0;
    return GETCAPCURRENT(CAP_FEEDERENABLED, TWTY_BOOL, &v) && v == 1;
}
// Works by choosing a source of the wanted kind. The result repeats the argument; FEEDERENABLED()
// without one tells whether it took effect.
bool ZELTWAIN::FEEDERENABLED(bool on) {
    SETCAPONEVALUE(CAP_FEEDERENABLED, TWTY_BOOL, on ? 1 : 0);
    return on;
}

}  // namespace qf::rt
