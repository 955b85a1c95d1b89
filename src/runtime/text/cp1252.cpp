#include "runtime/text/cp1252.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>
#include <cstring>

namespace qf::rt::cp1252 {

namespace {

// 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

// The character of every byte.
constexpr std::array<char16_t, 256> kChars = [] {
    std::array<char16_t, 256> chars{};
    for (int b = 0; b < 256; ++b) chars[b] = b >= 0x80 && b <= 0x9F ? kHigh[b - 0x80] : char16_t(b);
    return chars;
}();

}  // namespace

QChar toChar(unsigned char byte) {
    return QChar(kChars[byte]);
}

int toByte(QChar ch) {
    const char16_t u = ch.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
    for (size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == u) return int(0x80 + i);
    return -1;
}

namespace {

// Whether a byte from 0x80 to 0x9F (top bit set, the next two clear) is
// among `bytes`, looked for eight at a time, the last eight overlapping
// the ones before.
bool hasHigh(QByteArrayView bytes) {
    const auto high = [](unsigned char b) { return (b & 0xE0) == 0x80; };
    const qsizetype n = bytes.size();
    if (n < 8) return std::any_of(bytes.begin(), bytes.end(), high);
    const auto highIn8 = [&](qsizetype at) {
        quint64 w;
        std::memcpy(&w, bytes.data() + at, 8);
        return (w & ~(w << 1) & ~(w << 2) & 0x8080808080808080ull) != 0;
    };
    for (qsizetype at = 0; at + 8 < n; at += 8)
        if (highIn8(at)) return true;
    return highIn8(n - 8);
}

}  // namespace

QString decode(QByteArrayView bytes) {
    // Without bytes from 0x80 to 0x9F the text is Latin-1, which Qt converts
    // in bulk; table scans decode millions of short fields.
    if (!hasHigh(bytes)) return QString::fromLatin1(bytes);
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (const char c : bytes) *d++ = toChar(static_cast<unsigned char>(c));
    return out;
}

QString composed(QStringView text) {
    return text.toString().normalized(QString::NormalizationForm_C);
}

qsizetype firstUnstorable(QStringView text) {
    const auto storable = [](QStringView part) {
        return std::all_of(part.begin(), part.end(), [](QChar c) { return toByte(c) >= 0; });
    };
    if (storable(text)) return -1;
    // Letter by letter as composed: an accent written after its letter (as
    // text from other systems often arrives) is stored with it.
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = letters.toNextBoundary(); end > 0; end = letters.toNextBoundary()) {
        const QStringView letter = text.mid(start, end - start);
        if (!storable(letter) && !storable(composed(letter))) return start;
        start = end;
    }
    return -1;
}

namespace {

std::optional<QByteArray> encodeAsWritten(QStringView text, QString* error) {
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = toByte(text[i]);
        if (b < 0) {
            if (error)
                *error = QStringLiteral(
                             "The character U+%1 at position %2 cannot be stored in "
                             "the Windows-1252 code page.")
                             .arg(text[i].unicode(), 4, 16, QLatin1Char('0'))
                             .arg(i + 1);
            return std::nullopt;
        }
        out[i] = char(b);
    }
    return out;
}

}  // namespace

std::optional<QByteArray> encode(QStringView text, QString* error) {
    if (auto bytes = encodeAsWritten(text, nullptr)) return bytes;
    // Letters written as a base and combining accents are stored composed.
    return encodeAsWritten(composed(text), error);
}

}  // namespace qf::rt::cp1252
