#pragma once

#include <QImage>
#include <QString>
#include <string>

namespace qf::test {

// Path of a picture fixture in tests/fixtures/image.
QString imageFixture(const QString& name);

// The pixels of a picture file as python3-pil decodes them, in
// Format_RGB32. When python3 or PIL is missing, or PIL cannot read the file,
// the calling test fails with the reason and the result is a null image.
QImage pilDecode(const QString& file);

// Empty when `actual` and `expected` have the same size and every pixel's
// red, green and blue differ by at most `tolerance`; otherwise a description
// of the first difference.
std::string pixelDifference(const QImage& actual, const QImage& expected, int tolerance = 0);

}  // namespace qf::test
