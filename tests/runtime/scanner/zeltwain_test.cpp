#include "runtime/scanner/zeltwain.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTimer>

#include "harness/modal.h"
#include "harness/pixels.h"
#include "runtime/scanner/scandialog.h"
#include "sanetestbackend.h"
#include "stucksanecontrol.h"

using qf::rt::ScanDialog;
using qf::rt::ZELTWAIN;

namespace {

// An owner that records what the scanner tells it.
class Owner : public QWidget {
    Q_OBJECT
public:
    QList<int> states;
    QList<QByteArray> pages;
    QList<int> errors;
    bool blockedDuringPages = true;
    bool answerOpen = true;
    std::function<void()> onOpen;

    Q_INVOKABLE void ONTWAINSTATECHANGE(int state) { states << state; }
    Q_INVOKABLE bool ONTWAINSOURCEOPEN() {
        if (onOpen) onOpen();
        return answerOpen;
    }
    Q_INVOKABLE void ONTWAINDIBACQUIRE(const QByteArray& dib) {
        pages << dib;
        // Held off by the scan dialog, yet usable for dialogs of its own.
        QWidget* modal = QApplication::activeModalWidget();
        blockedDuringPages = blockedDuringPages && modal && modal != this && isEnabled();
    }
    Q_INVOKABLE void ONTWAINERROR(int code) { errors << code; }
};

class MissingSane : public ZELTWAIN {
public:
    using ZELTWAIN::ZELTWAIN;

protected:
    QString sourceManagerFile() const override { return "libsane-not-here.so.1"; }
};

// Scans with the test library whose scanner can stop answering.
class StuckTwain : public ZELTWAIN {
public:
    using ZELTWAIN::ZELTWAIN;

protected:
    QString sourceManagerFile() const override { return QF_STUCK_SANE; }
};

// Runs the scan dialog of the next acquisition: `settings` chooses, then
// Scan, and Close once the scan has stopped.
void scanInDialog(ZELTWAIN& twain, std::function<void(ScanDialog*)> settings = {}) {
    qf::test::onNextModal([&twain, settings](QWidget* w) {
        auto* dialog = qobject_cast<ScanDialog*>(w);
        ASSERT_TRUE(dialog);
        if (settings) settings(dialog);
        QObject::connect(&twain, &ZELTWAIN::scanStopped, dialog,
                         [dialog] { dialog->closeButton()->click(); });
        dialog->scanButton()->click();
    });
}

void choose(QComboBox* box, const QString& text) {
    const int i = box->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    box->setCurrentIndex(i);
}

TEST(ZelTwain, WithoutSaneNothingIsAvailableAndAcquiringReportsError0) {
    Owner owner;
    MissingSane twain(&owner);
    EXPECT_EQ(twain.STATE(), ZELTWAIN::PRE_SESSION);
    EXPECT_FALSE(twain.ISTWAINAVAILABLE());
    EXPECT_EQ(twain.STATE(), ZELTWAIN::PRE_SESSION);
    EXPECT_TRUE(owner.errors.isEmpty());
    twain.MODALACQUIRE();
    EXPECT_EQ(owner.errors, QList<int>{0});
    EXPECT_EQ(twain.STATE(), ZELTWAIN::PRE_SESSION);
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_EQ(twain.CONDITIONCODE(), ZELTWAIN::TWCC_SEQERROR);
}

TEST(ZelTwain, ModalAcquisitionFromTheDialogGivesOnePagePerScan) {
    qf::test::SaneTestBackend backend({"test-picture \"Color pattern\""});
    const QList<QImage> expected =
        backend.scanimage("test:1", {"--mode", "Gray", "--depth", "8", "--resolution", "75", "-l",
                                     "10", "-t", "20", "-x", "33", "-y", "41", "--batch-count=1"});
    ASSERT_EQ(expected.size(), 1);

    Owner owner;
    ZELTWAIN twain(&owner);
    ASSERT_TRUE(twain.ISTWAINAVAILABLE());
    EXPECT_EQ(twain.STATE(), ZELTWAIN::SOURCE_MANAGER_LOADED);
    scanInDialog(twain, [](ScanDialog* d) {
        EXPECT_EQ(d->scannerBox()->currentData().toString(), "test:0");
        // Another scanner chosen in the dialog takes over.
        d->scannerBox()->setCurrentIndex(1);
        emit d->scannerBox()->activated(1);
        choose(d->modeBox(), "Gray");
        choose(d->resolutionBox(), "75 dpi");
        const double area[4] = {10, 20, 33, 41};
        for (int i = 0; i < 4; ++i) d->areaBox(i)->setValue(area[i]);
    });
    owner.states.clear();
    twain.MODALACQUIRE();

    ASSERT_EQ(owner.pages.size(), 1);
    EXPECT_EQ(qf::test::firstDifference(qf::test::dibPicture(owner.pages[0]), expected[0]), "");
    EXPECT_TRUE(owner.blockedDuringPages);
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_TRUE(owner.errors.isEmpty());
    EXPECT_EQ(owner.states, (QList<int>{3, 4, 5, 6, 7, 5, 4, 3, 2}));
    EXPECT_EQ(twain.STATE(), ZELTWAIN::SOURCE_MANAGER_LOADED);
    EXPECT_EQ(twain.SOURCENAME(), "test:1");
}

TEST(ZelTwain, FeederGivesEveryPageAndLineArtIsOneBit) {
    qf::test::SaneTestBackend backend({"test-picture Grid"});
    const QList<QImage> expected =
        backend.scanimage("test:0", {"--mode", "Gray", "--depth", "1", "--resolution", "50",
                                     "--source", "Automatic Document Feeder"});
    ASSERT_GT(expected.size(), 1);

    Owner owner;
    ZELTWAIN twain(&owner);
    scanInDialog(twain, [](ScanDialog* d) {
        choose(d->sourceBox(), "Automatic Document Feeder");
        choose(d->modeBox(), "Line art");
        choose(d->resolutionBox(), "50 dpi");
    });
    twain.MODALACQUIRE();
    ASSERT_EQ(owner.pages.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(quint8(owner.pages[i][14]), 1) << "bits per pixel of page " << i;
        EXPECT_EQ(qf::test::firstDifference(qf::test::dibPicture(owner.pages[i]), expected[i]), "")
            << i;
    }
    EXPECT_EQ(twain.STATE(), ZELTWAIN::PRE_SESSION);
}

TEST(ZelTwain, OwnerSetsCapabilitiesWhenTheSourceOpensAndScansWithoutDialog) {
    qf::test::SaneTestBackend backend({"test-picture Grid"});
    Owner owner;
    ZELTWAIN twain(&owner);
    twain.SHOWUI(false);
    owner.onOpen = [&] {
        EXPECT_EQ(twain.STATE(), ZELTWAIN::SOURCE_OPEN);
        EXPECT_EQ(twain.PIXELTYPE(ZELTWAIN::TWPT_RGB), ZELTWAIN::TWPT_RGB);
        EXPECT_EQ(twain.PIXELDEPTH(), 24);
        EXPECT_EQ(twain.RESOLUTION(60), 60);
        EXPECT_DOUBLE_EQ(twain.XRESOLUTION(), 60);
        EXPECT_TRUE(twain.FEEDERENABLED(true));
        EXPECT_TRUE(twain.FEEDERENABLED());
        EXPECT_EQ(twain.XFERCOUNT(3), 3);
        EXPECT_EQ(twain.CURRENTUNITS(ZELTWAIN::TWUN_CENTIMETERS), ZELTWAIN::TWUN_CENTIMETERS);
        EXPECT_DOUBLE_EQ(twain.PHYSICALWIDTH(), 20.0);
        EXPECT_TRUE(twain.SETIMAGELAYOUT(1, 2, 3, 4));
        double l = 0, t = 0, w = 0, h = 0;
        EXPECT_TRUE(twain.GETIMAGELAYOUT(l, t, w, h));
        EXPECT_DOUBLE_EQ(l, 1);
        EXPECT_DOUBLE_EQ(t, 2);
        EXPECT_DOUBLE_EQ(w, 3);
        EXPECT_DOUBLE_EQ(h, 4);
        // A capability the scanner does not have.
        EXPECT_EQ(twain.BRIGHTNESS(10), 0.0);
    };
    twain.MODALACQUIRE();
    EXPECT_TRUE(owner.errors.isEmpty());
    ASSERT_EQ(owner.pages.size(), 3);
    // 3 x 4 cm at 60 dpi.
    const QImage page = qf::test::dibPicture(owner.pages[0]);
    EXPECT_NEAR(page.width(), 71, 1);
    EXPECT_NEAR(page.height(), 94, 1);
    EXPECT_EQ(twain.STATE(), ZELTWAIN::PRE_SESSION);

    // Outside state 4 settings are refused with error 3.
    EXPECT_EQ(twain.PIXELTYPE(ZELTWAIN::TWPT_GRAY), 0);
    EXPECT_EQ(owner.errors, QList<int>{3});
}

TEST(ZelTwain, RefusedOpenAndUnknownSourceName) {
    qf::test::SaneTestBackend backend;
    Owner owner;
    ZELTWAIN twain(&owner);
    EXPECT_EQ(twain.ENUMSOURCES(), (QStringList{"test:0", "test:1"}));
    EXPECT_EQ(twain.SOURCENAME("test:1"), "test:1");
    EXPECT_EQ(twain.SOURCENAME("no such scanner"), "");
    EXPECT_EQ(twain.STATE(), ZELTWAIN::PRE_SESSION);
    owner.answerOpen = false;
    twain.MODALACQUIRE();
    EXPECT_EQ(owner.errors, QList<int>{1});
    EXPECT_EQ(twain.STATE(), ZELTWAIN::PRE_SESSION);
    EXPECT_TRUE(owner.pages.isEmpty());
}

TEST(ZelTwain, CloseWhileTheFeederRunsKeepsThePagesRead) {
    // Each buffer of the picture is slowed down, so a page takes a while and
    // the feeder's ten pages take long enough for the close to come first.
    qf::test::SaneTestBackend backend({"test-picture Grid", "read-limit true",
                                       "read-limit-size 200", "read-delay true",
                                       "read-delay-duration 10000"});
    Owner owner;
    ZELTWAIN twain(&owner);
    bool scanningAtClose = false;
    qf::test::onNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<ScanDialog*>(w);
        ASSERT_TRUE(dialog);
        choose(dialog->sourceBox(), "Automatic Document Feeder");
        choose(dialog->resolutionBox(), "50 dpi");
        // Close after the second page: the feeder still holds more.
        QObject::connect(&twain, &ZELTWAIN::scanProgress, dialog, [&, dialog] {
            if (owner.pages.size() == 2 && !scanningAtClose) {
                scanningAtClose = twain.isScanning();
                dialog->closeButton()->click();
            }
        });
        dialog->scanButton()->click();
        EXPECT_FALSE(dialog->scanButton()->isEnabled());
    });
    twain.MODALACQUIRE();
    EXPECT_TRUE(scanningAtClose);
    EXPECT_GE(owner.pages.size(), 2);
    EXPECT_LT(owner.pages.size(), 10);
    EXPECT_FALSE(twain.isScanning());
    EXPECT_EQ(twain.STATE(), ZELTWAIN::PRE_SESSION);
}

// The windows are served while the scanner is busy: with the scanner's read
// held, the program's own timer still runs, and only it lets the read go.
// Looking for scanners keeps the window served under a busy pointer, which
// goes again when the search ends, found or not.
TEST(ZelTwain, LookingForScannersShowsABusyPointerAndKeepsEventsFlowing) {
    qf::test::SaneTestBackend backend;
    Owner owner;
    ZELTWAIN twain(&owner);
    ASSERT_TRUE(twain.ISTWAINAVAILABLE());
    QList<Qt::CursorShape> during;
    QTimer::singleShot(0, &owner, [&] {
        const QCursor* pointer = QApplication::overrideCursor();
        during << (pointer ? pointer->shape() : Qt::ArrowCursor);
    });
    EXPECT_FALSE(twain.ENUMSOURCES().isEmpty());
    EXPECT_EQ(during, QList<Qt::CursorShape>{Qt::WaitCursor}) << "served during the search";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    MissingSane missing(&owner);
    EXPECT_TRUE(missing.ENUMSOURCES().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(ZelTwain, WindowsKeepWorkingWhileTheScannerIsBusy) {
    qf::test::StuckSane stuck;
    ASSERT_TRUE(stuck.isLoaded());
    stuck.setup(1, true);
    Owner owner;
    StuckTwain twain(&owner);
    bool servedWhileHeld = false;
    qf::test::onNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<ScanDialog*>(w);
        ASSERT_TRUE(dialog);
        QObject::connect(&twain, &ZELTWAIN::scanStopped, dialog,
                         [dialog] { dialog->closeButton()->click(); });
        dialog->scanButton()->click();
        ASSERT_TRUE(stuck.waitForHeldRead(10000));
        QTimer::singleShot(0, &twain, [&] {
            servedWhileHeld = twain.isScanning() && stuck.calls() == "start";
            stuck.release();
        });
    });
    twain.MODALACQUIRE();
    EXPECT_TRUE(servedWhileHeld);
    ASSERT_EQ(owner.pages.size(), 1);
    EXPECT_EQ(qf::test::dibPicture(owner.pages[0]).size(), QSize(4, 4));
    EXPECT_TRUE(owner.errors.isEmpty());
    EXPECT_EQ(twain.STATE(), ZELTWAIN::PRE_SESSION);
}

// A scanner that stops answering while a page is read: the scan dialog still
// closes at once, the scanner is given up once its call has taken longer than
// the answer time, and the acquisition ends, window and program unharmed.
TEST(ZelTwain, AScannerThatStopsAnsweringIsGivenUpAndItsDialogCloses) {
    qf::test::StuckSane stuck;
    ASSERT_TRUE(stuck.isLoaded());
    stuck.setup(1, true);
    Owner owner;
    StuckTwain twain(&owner);
    bool closedAtOnce = false;
    qf::test::onNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<ScanDialog*>(w);
        ASSERT_TRUE(dialog);
        // Short for the scan only: opening the scanner may take its time.
        twain.setAnswerTime(200);
        dialog->scanButton()->click();
        ASSERT_TRUE(stuck.waitForHeldRead(10000));
        dialog->closeButton()->click();
        closedAtOnce = !dialog->isVisible() && twain.isScanning();
    });
    // Should the scanner never be given up, its read is let go so that the
    // acquisition ends and the test fails instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        ADD_FAILURE() << "the scanner was not given up";
        stuck.release();
    });
    guard.start(30000);
    twain.MODALACQUIRE();
    guard.stop();
    EXPECT_TRUE(closedAtOnce);
    EXPECT_FALSE(twain.isScanning());
    EXPECT_EQ(twain.STATE(), ZELTWAIN::PRE_SESSION);
    EXPECT_EQ(twain.ERRORCODE(), ZELTWAIN::TWRC_FAILURE);
    EXPECT_TRUE(twain.lastScannerMessage().contains("stopped answering"))
        << twain.lastScannerMessage().toStdString();
    EXPECT_TRUE(owner.pages.isEmpty());
    EXPECT_TRUE(owner.errors.isEmpty());
    EXPECT_EQ(owner.states.mid(owner.states.size() - 2), (QList<int>{5, 1}));
    EXPECT_EQ(stuck.calls(), "start");
    // The library is not started again while a call is still inside it.
    EXPECT_FALSE(twain.ISTWAINAVAILABLE());
    twain.MODALACQUIRE();
    EXPECT_EQ(owner.errors, QList<int>{0});
    // Should the scanner answer after all, its thread ends the scan and ends.
    stuck.release();
    EXPECT_TRUE(stuck.waitForCancel(10000)) << stuck.calls();
}

TEST(ZelTwain, Fix32AndCodes) {
    struct {
        double value;
        qint16 whole;
        quint16 frac;
        double back;
    } cases[] = {
        {300.0, 300, 0, 300.0},
        {0.5, 0, 32768, 0.5},
        {1.25, 1, 16384, 1.25},
        {-1.0, -1, 1, -0.9999847412109375},
        {-0.25, -1, 49153, -0.2499847412109375},
    };
    for (const auto& c : cases) {
        const quint32 f = ZELTWAIN::__TOFIX32(c.value);
        EXPECT_EQ(qint16(f & 0xFFFF), c.whole) << c.value;
        EXPECT_EQ(quint16(f >> 16), c.frac) << c.value;
        EXPECT_DOUBLE_EQ(ZELTWAIN::__FIX32TOREAL8(f), c.back) << c.value;
    }
    EXPECT_DOUBLE_EQ(ZELTWAIN::__FIX32TOREAL8(8u | (32768u << 16)), 8.5);
    EXPECT_DOUBLE_EQ(ZELTWAIN::CONVERT_DPI2PPM(300), 11811.523622047245);
    EXPECT_NEAR(ZELTWAIN::CONVERT_PPM2DPI(11811), 299.9994, 1e-9);
    EXPECT_TRUE(ZELTWAIN::__COMPARETYPE(ZELTWAIN::TWTY_INT16, ZELTWAIN::TWTY_UINT16));
    EXPECT_FALSE(ZELTWAIN::__COMPARETYPE(ZELTWAIN::TWTY_UINT16, ZELTWAIN::TWTY_BOOL));
    EXPECT_EQ(ZELTWAIN::__GETSIZEOF(ZELTWAIN::TWTY_STR255), 256);
    EXPECT_EQ(ZELTWAIN::stateName(4), "4:SOURCE_OPEN");
}

}  // namespace

#include "zeltwain_test.moc"
