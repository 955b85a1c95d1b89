/*
 * Tests scanning through ScanDevice on SANE's virtual scanners, with scanimage's output for the
 * same settings as the reference. In those tests the SaneTestBackend is created first, because
 * SANE must find its configuration when SaneApi initialises it, and the device is declared after
 * the SaneApi it uses, so it is destroyed before it. The stop test instead loads a small library
 * whose reads can be held, which fixes the moment of the cancel and exposes the order of the SANE
 * calls.
 */
#include "runtime/scanner/scandevice.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QThread>
#include <QtEndian>
#include <memory>

#include "harness/pixels.h"
#include "harness/startfolderfixture.h"
#include "runtime/image/packeddib.h"
#include "runtime/scanner/saneapi.h"
#include "sanetestbackend.h"
#include "stucksanecontrol.h"

using qf::rt::SaneApi;
using qf::rt::ScanDevice;
using qf::rt::ScanMode;
using qf::rt::ScanPage;

namespace {

// One scan made both ways. `conf` configures the scanner for both sides, but `scanimage` has to
// repeat `mode`, `dpi` and `area` as options, and nothing checks that they agree. `lostPixels` is
// added to the reference width, so a negative value cuts columns off its right side.
struct Case {
    const char* label;
    QStringList conf;  // test.conf lines
    ScanMode mode;
    int dpi;
    QRectF area;            // millimetres; empty keeps the default
    QStringList scanimage;  // the same settings for scanimage
    int bits;               // depth of the packed DIB
    int lostPixels = 0;     // pixels scanimage has more per row
};

class ScanDeviceTest : public ::testing::TestWithParam<Case> {};

// The reference is made first, then the same page is scanned in this process. Each setting is read
// back after it is set, so a setting that did not take shows up before the pictures are compared.
TEST_P(ScanDeviceTest, PageMatchesScanimage) {
    const Case& c = GetParam();
    qf::test::SaneTestBackend backend(c.conf);
    // Batch mode would otherwise go on to further pages; the count stops it after the one that is
    // compared.
    const QList<QImage> expected =
        backend.scanimage("test:0", c.scanimage + QStringList{"--batch-count=1"});
    ASSERT_EQ(expected.size(), 1);

    SaneApi api("libsane.so.1");
    ASSERT_TRUE(api.isLoaded()) << api.loadError().toStdString();
    ASSERT_TRUE(api.init());
    QString error;
    auto device = ScanDevice::open(api, "test:0", &error);
    ASSERT_TRUE(device) << error.toStdString();
    ASSERT_TRUE(device->modes().contains(c.mode));
    ASSERT_TRUE(device->setMode(c.mode));
    EXPECT_EQ(device->mode(), c.mode);
    ASSERT_TRUE(device->setResolution(c.dpi));
    EXPECT_EQ(device->resolution(), c.dpi);
    if (!c.area.isEmpty()) {
        ASSERT_TRUE(device->setArea(c.area));
        // An exact comparison works because the areas are whole millimetres and the backend's
        // geometry_quant is 1.0, so no value has to be rounded.
        EXPECT_EQ(device->area(), c.area);
    }
    const ScanPage page = device->scanPage();
    device->finish();
    ASSERT_EQ(page.result, ScanPage::Result::Done) << page.error.toStdString();
    const auto header = qf::rt::readDibHeader(page.dib);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->bitCount, c.bits);
    // Byte 24 of the info header is the horizontal resolution in pixels per metre, little-endian.
    // For 75 dpi, 75 / 0.0254 is about 2952.76, and adding 0.5 before the cut to an integer gives
    // 2953.
    EXPECT_EQ(qFromLittleEndian<quint32>(page.dib.constData() + 24), quint32(c.dpi / 0.0254 + 0.5));
    const QImage ours = qf::test::dibPicture(page.dib);
    // With `lostPixels` 0 the copy is the whole reference; with -7 its last seven columns are left
    // out, and the height stays the same.
    EXPECT_EQ(
        qf::test::firstDifference(
            ours, expected[0].copy(0, 0, expected[0].width() + c.lostPixels, expected[0].height())),
        "");
}

// The labels become the test names, so they must be unique and hold only letters, digits and
// underscores. In "sixteenbit" the reference is scanned at 8 bits although the configuration says
// 16. In "paddedlines" the option "--ppl-loss 0" overrides the configured 7 for scanimage only,
// which makes its rows seven pixels wider.
INSTANTIATE_TEST_SUITE_P(
    Modes, ScanDeviceTest,
    ::testing::Values(
        Case{"colour",
             {"test-picture \"Color pattern\""},
             ScanMode::Color,
             75,
             QRectF(),
             {"--mode", "Color", "--depth", "8", "--resolution", "75"},
             24},
        Case{"grey",
             {"test-picture \"Color pattern\""},
             ScanMode::Gray,
             50,
             QRectF(),
             {"--mode", "Gray", "--depth", "8", "--resolution", "50"},
             8},
        Case{"lineart",
             {"test-picture Grid"},
             ScanMode::LineArt,
             100,
             QRectF(),
             {"--mode", "Gray", "--depth", "1", "--resolution", "100"},
             1},
        Case{"area",
             {"test-picture Grid"},
             ScanMode::Color,
             60,
             QRectF(10, 20, 33, 41),
             {"--mode", "Color", "--depth", "8", "--resolution", "60", "-l", "10", "-t", "20", "-x",
              "33", "-y", "41"},
             24},
        // 16-bit samples come down to 8, three bands make one colour page,
        // and a hand scanner that does not know its height still ends right.
        Case{"sixteenbit",
             {"test-picture \"Color pattern\"", "depth 16"},
             ScanMode::Gray,
             50,
             QRectF(),
             {"--mode", "Gray", "--depth", "8", "--resolution", "50"},
             8},
        Case{"threepass",
             {"test-picture \"Color pattern\"", "three-pass true"},
             ScanMode::Color,
             50,
             QRectF(),
             {"--mode", "Color", "--three-pass=yes", "--resolution", "50"},
             24},
        Case{"handscanner",
             {"test-picture Grid", "hand-scanner true"},
             ScanMode::Gray,
             40,
             QRectF(),
             {"--mode", "Gray", "--depth", "8", "--resolution", "40", "--hand-scanner=yes"},
             8},
        // Rows longer than their pixels (bytes wasted at each row's end) are
        // read by the row length; scanimage does not, so it scans without.
        Case{"paddedlines",
             {"test-picture \"Color pattern\"", "ppl-loss 7"},
             ScanMode::Color,
             50,
             QRectF(),
             {"--mode", "Color", "--depth", "8", "--resolution", "50", "--ppl-loss", "0"},
             24,
             -7}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ScanDeviceFeeder, EveryPageUntilTheFeederIsEmpty) {
    qf::test::SaneTestBackend backend({"test-picture \"Color pattern\""});
    // No page count is given, so scanimage runs until the feeder is empty and the number of its
    // pages can serve as the expected one.
    const QList<QImage> expected = backend.scanimage(
        "test:0",
        {"--mode", "Color", "--resolution", "30", "--source", "Automatic Document Feeder"});
    // With a single page the test could not tell a feeder from a flatbed.
    ASSERT_GT(expected.size(), 1);

    SaneApi api("libsane.so.1");
    ASSERT_TRUE(api.init());
    auto device = ScanDevice::open(api, "test:0");
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->sources().contains("Automatic Document Feeder"));
    EXPECT_FALSE(device->isFeeder());
    ASSERT_TRUE(device->setSource("Automatic Document Feeder"));
    EXPECT_TRUE(device->isFeeder());
    ASSERT_TRUE(device->setMode(ScanMode::Color));
    ASSERT_TRUE(device->setResolution(30));
    QList<QImage> pages;
    // Any result but Done ends the loop, and only NoDocuments is accepted as the reason. The limit
    // of 100 pages ends the test if the feeder never reports that it is empty.
    for (;;) {
        const ScanPage page = device->scanPage();
        if (page.result != ScanPage::Result::Done) {
            EXPECT_EQ(page.result, ScanPage::Result::NoDocuments);
            break;
        }
        pages.append(qf::test::dibPicture(page.dib));
        ASSERT_LT(pages.size(), 100);
    }
    // Called once after the last page and not between pages, since finish() ends the scan with
    // sane_cancel(), as the stop test below shows.
    device->finish();
    ASSERT_EQ(pages.size(), expected.size());
    for (int i = 0; i < pages.size(); ++i)
        EXPECT_EQ(qf::test::firstDifference(pages[i], expected[i]), "") << i;
}

// A cancel made before scanPage() is remembered and stops that page. finish() clears it, which is
// why the next page is Done. The two scanners come from "number_of_devices 2" in the default
// configuration, so "test:9" does not exist and opening it must fail with a message.
TEST(ScanDeviceFailures, CancelledPageAndUnknownDevice) {
    qf::test::SaneTestBackend backend({"test-picture Grid"});
    SaneApi api("libsane.so.1");
    ASSERT_TRUE(api.init());
    const auto scanners = qf::rt::listScanners(api);
    ASSERT_EQ(scanners.size(), 2);
    EXPECT_EQ(scanners[0].name, "test:0");
    auto device = ScanDevice::open(api, "test:0");
    ASSERT_TRUE(device);
    device->cancel();
    EXPECT_EQ(device->scanPage().result, ScanPage::Result::Cancelled);
    device->finish();
    EXPECT_EQ(device->scanPage().result, ScanPage::Result::Done);
    device->finish();

    QString error;
    EXPECT_FALSE(ScanDevice::open(api, "test:9", &error));
    EXPECT_FALSE(error.isEmpty());
}

// The backend's own status must reach the caller unchanged, along with a message, and no partly
// read picture may be handed over.
TEST(ScanDeviceFailures, ReadErrorIsAFailedPage) {
    qf::test::SaneTestBackend backend({"read-status-code \"SANE_STATUS_JAMMED\""});
    SaneApi api("libsane.so.1");
    ASSERT_TRUE(api.init());
    auto device = ScanDevice::open(api, "test:0");
    ASSERT_TRUE(device);
    const ScanPage page = device->scanPage();
    EXPECT_EQ(page.result, ScanPage::Result::Failed);
    EXPECT_EQ(page.status, SANE_STATUS_JAMMED);
    EXPECT_FALSE(page.error.isEmpty());
    EXPECT_TRUE(page.dib.isEmpty());
}

// Asked to stop while it reads, the scan still reads the page to its end,
// every pass of it, before the backend is told to end the scan: backends stop
// their reader threads there, which is only safe once they are done.
TEST(ScanDeviceStop, ThePageIsReadToItsEndBeforeTheScanEnds) {
    // A frame is 4 x 4 = 16 bytes, so one read takes it all, provided the device asks for at least
    // 16 bytes, and the next read meets its end. Three colour passes repeat this three times.
    const struct {
        int frames;
        const char* calls;
    } cases[] = {
        {1, "start read eof"},
        {3, "start read eof start read eof start read eof"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        qf::test::StuckSane stuck;
        ASSERT_TRUE(stuck.isLoaded());
        SaneApi api(QF_STUCK_SANE);
        ASSERT_TRUE(api.init());
        auto device = ScanDevice::open(api, "stuck:0");
        ASSERT_TRUE(device);
        stuck.setup(c.frames, true);
        ScanPage page;
        std::unique_ptr<QThread> reader(QThread::create([&] { page = device->scanPage(); }));
        reader->start();
        // Waiting for the held read before cancelling puts the stop in the middle of the page.
        // Without it the scan might not have started, or might already be done, and the result
        // would depend on timing.
        ASSERT_TRUE(stuck.waitForHeldRead(10000));
        device->cancel();
        stuck.release();
        // The thread writes `page` without a lock, so it must have ended before `page` is looked
        // at.
        ASSERT_TRUE(reader->wait(QDeadlineTimer(10000))) << stuck.calls();
        EXPECT_EQ(page.result, ScanPage::Result::Cancelled);
        EXPECT_EQ(stuck.calls(), c.calls);
        EXPECT_EQ(device->stalledFor(), 0);
        device->finish();
        // "cancel" is recorded only now, which shows that scanPage() left ending the scan to
        // finish().
        EXPECT_EQ(stuck.calls(), std::string(c.calls) + " cancel");
        // Nothing is started once a stop was asked for.
        stuck.setup(c.frames, false);
        // scanPage() runs on the test's own thread this time, so reads are not held: a scan
        // started by mistake would block it. The empty record shows that not even sane_start() was
        // called.
        device->cancel();
        EXPECT_EQ(device->scanPage().result, ScanPage::Result::Cancelled);
        EXPECT_EQ(stuck.calls(), "");
        device->finish();
    }
}

// A library that cannot be loaded must leave a usable object: it keeps the reason, and init()
// returns false. No configuration is needed, as SANE is never reached.
TEST(SaneApiLoad, MissingLibraryIsReported) {
    SaneApi api("libsane-not-here.so.1");
    EXPECT_FALSE(api.isLoaded());
    EXPECT_FALSE(api.loadError().isEmpty());
    EXPECT_FALSE(api.init());
}

}  // namespace
