#pragma once

#include <sane/sane.h>

#include <QByteArray>
#include <QImage>

namespace qf::rt {

// Builds one scanned page from the frames SANE delivers: a single grey or
// RGB frame, or the red, green and blue frames of a three-pass scanner.
// Lines are counted from the bytes received, so a hand scanner that does not
// know its height beforehand works too.
class ScanFrameAssembler {
public:
    // Adds a frame's parameters and bytes. False for a frame this program
    // cannot show (unknown format, a depth other than 1, 8 or 16).
    bool add(const SANE_Parameters& params, const QByteArray& bytes);
    bool isEmpty() const { return image_.isNull(); }
    // The page so far: Format_Indexed8 with a two-entry white/black table
    // (line art) or a 256-step grey table, or Format_RGB32 for colour.
    const QImage& image() const { return image_; }
    // The page as a packed DIB: 1 bit for line art, 8 for grey, 24 for
    // colour, with the resolution in its header. Empty without a page.
    QByteArray packedDib(int dpi) const;

private:
    QImage image_;
    bool lineArt_ = false;
};

}  // namespace qf::rt
