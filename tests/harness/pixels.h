#pragma once
// Plain pictures and pixel comparison for tests that draw.

#include <QImage>
#include <string>

namespace qf::test {

inline constexpr QRgb kWhite = 0xffffffff, kBlack = 0xff000000, kRed = 0xffff0000,
                      kGreen = 0xff00ff00, kBlue = 0xff0000ff;

// A w x h picture of one colour.
inline QImage filled(int w, int h, QRgb colour) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

// Empty when the two pictures have the same size and colours (alpha aside);
// otherwise what differs first.
inline std::string firstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return "size " + std::to_string(a.width()) + "x" + std::to_string(a.height()) + " vs " +
               std::to_string(b.width()) + "x" + std::to_string(b.height());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF))
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
    return {};
}

}  // namespace qf::test
