#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRgb>
#include <QSize>
#include <QString>
#include <functional>

namespace qf::test {

// A picture file made to hurt its reader: crafted headers that claim huge
// pictures in a few bytes, files with no or cut-off data, and files that are
// no picture at all. `sparseSize`, when not 0, is the size the file is
// stretched to without data (ftruncate).
struct HostilePicture {
    QString name;
    QByteArray bytes;
    qint64 sparseSize = 0;
    QSize header;  // the size its header gives, when that is within reason
};

// Deflated TIFF, RLE BMP and PCX, progressive JPEG of 20000 x 20000 and
// larger; a header with no data; a sparse file of 1 TiB; a cut-off JPEG;
// zero bytes; text named .jpg.
QList<HostilePicture> hostilePictures();

// Pictures within the ceiling that take a few bytes on disk and gigabytes
// decoded whole, all black: a deflated 16384 x 16384 grey TIFF, a deflated
// 1-bit TIFF of 32767 x 8192, an RLE BMP and a PCX of 16384 x 16384, and a
// 64 x 64 JPEG padded to just under 1 GiB (sparse). `header` is their size.
QList<HostilePicture> largePictures();

// An 8-bit RLE BMP of `width` x `height` with a grey palette whose data
// ends at once: a black picture.
QByteArray rleBmp(qint32 width, qint32 height);

// A picture whose counters run past their limits: RLE runs and deltas past
// the row's end and past 2^31 columns, sample counts and depths that make a TIFF
// scanline of gigabytes, a BMP's pixels past the end of its file, TIFF
// planes of one strip each, progressive JPEGs at the ceiling and within
// the bound of what is read of them, and a 32-bit BMP whose fourth bytes
// are 0. Shown, the picture is `colour` all over; refused, `reason` is a
// part of the sentence that says why.
struct OverrunPicture {
    HostilePicture picture;
    QRgb colour = 0;
    QString reason;  // empty: shown
};
QList<OverrunPicture> overrunPictures();

// The formats the overrun pictures come in (the end of their names).
inline constexpr const char* kOverrunFormats[] = {"bmp", "tif", "jpg"};

// A BMP with a 40-byte header of `width` x `height`, `bits` per pixel,
// `compression`, the colours of `palette` and `pixels`; `offset` is where
// the header says the pixels start (0: right after the palette).
QByteArray bmpFile(qint32 width, qint32 height, quint16 bits, quint32 compression,
                   const QList<QRgb>& palette, const QByteArray& pixels, quint32 offset = 0);

// A progressive JPEG of `width` x `height` whose one scan gives every block
// its DC coefficient 0, so that it is grey 128 (CMYK: every ink at 128), in
// a few bits a block: `components` 3 (YCbCr, the first sampled `h` x `v`)
// or 4 (CMYK).
QByteArray flatProgressiveJpeg(quint16 width, quint16 height, int components, int h = 1, int v = 1);

// Runs `work` in a child process (fork) and answers what it returned, so
// that what it measures of the process (peak memory) is its own.
QByteArray inChild(const std::function<QByteArray()>& work);

// Sets the soft address-space limit of this process to what it holds now
// and `roomMB` megabytes more, or lifts it again with a negative `roomMB`;
// the hard one stays. False when it cannot.
bool limitAddressSpace(qint64 roomMB);
// The same in kilobytes.
bool limitAddressSpaceKB(qint64 roomKB);

// Turns of a 3000 x 2000 photo, read whole in 23 MB, that do not fit in
// `room` megabytes beyond what a process holds before it reads the photo: a
// quarter turn, and an odd angle with room short of the copy handed to the
// picture library and short of the library's own. `turned` is the size the
// turn has where it fits.
struct TurnShortOfMemory {
    int degrees = 0;
    qint64 room = 0;
    QSize turned;
    // Tried again at rising rooms: from none, `step` megabytes more each
    // time, up to `room`. 0: tried at `room` alone.
    qint64 step = 0;
};
inline const QSize kTurnedPhoto(3000, 2000);
QList<TurnShortOfMemory> turnsShortOfMemory();

// Takes every block the allocator gives within the address-space limit set
// by limitAddressSpace, from the largest down to the smallest, so that the
// next allocation fails wherever it is made; gives them back as it goes.
// Only under a limit: without one it would take the machine's memory.
class AllMemoryTaken {
public:
    AllMemoryTaken();
    ~AllMemoryTaken();
    AllMemoryTaken(const AllMemoryTaken&) = delete;
    AllMemoryTaken& operator=(const AllMemoryTaken&) = delete;

private:
    void* last_ = nullptr;  // each block starts with the one taken before it
};

// Writes `picture` into `folder`; answers its path.
QString writeHostilePicture(const QString& folder, const HostilePicture& picture);

// The picture gm reads from `path` as 8-bit RGB, null when it reads none.
// (Its PPM writer would take CMYK inks as RGB without the black: they are
// made RGB first.)
QImage readByGm(const QString& path);

// The peak resident memory of this process, in bytes.
qint64 peakMemoryBytes();

// Starts the peak anew from the resident memory the process holds now, so
// that peakMemoryBytes() counts from here (a forked child starts with its
// parent's); answers that memory in bytes, -1 when it cannot.
qint64 restartPeakMemory();

// What the files under `folder` take on disk, in bytes (sparse parts not
// counted).
qint64 diskUsage(const QString& folder);

}  // namespace qf::test

namespace qf::test {

// The folder TMPDIR and MAGICK_TMPDIR point at for the rest of the test
// program, made on the first call, which must come before the picture
// library is first used (see TempFolderEnvironment).
QString testTempFolder();

// Points the temp folder at testTempFolder() before any test runs:
// register it with ::testing::AddGlobalTestEnvironment.
class TempFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override { testTempFolder(); }
};

}  // namespace qf::test
