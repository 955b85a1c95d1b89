/*
 * Turns bytes of a Windows code page into a QString and maps RTF character set numbers to code
 * pages. decode() sends 1252 and empty input straight to the cp1252 table, and for the rest opens
 * an ICU converter that lasts for one call. When no converter opens or the conversion fails, the
 * whole input is read again as 1252, so a caller gets text and no error.
 */
#include "runtime/richtext/codepage.h"

#include <unicode/ucnv.h>

#include <QByteArray>
#include <memory>

#include "runtime/text/cp1252.h"

namespace qf::rt::codepage {

namespace {

struct ConverterClose {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

// Builds the name that ICU looks up, so 1255 becomes "windows-1255". A null result means that ICU
// has no such converter; isKnown() and decode() both test for it.
Converter open(int codePage) {
    const QByteArray name = "windows-" + QByteArray::number(codePage);
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open(name.constData(), &status));
    if (U_FAILURE(status)) return nullptr;
    return c;
}

}  // namespace

bool isKnown(int codePage) {
    return codePage == 1252 || (codePage > 0 && open(codePage));
}

QString decode(int codePage, QByteArrayView bytes) {
    if (codePage == 1252 || bytes.isEmpty()) return cp1252::decode(bytes);
    Converter c = open(codePage);
    if (!c) return cp1252::decode(bytes);
    // Every byte gives at most two UTF-16 units.
    QString out(bytes.size() * 2 + 1, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    // The buffer holds two units for each byte and one more for the closing NUL: 3 bytes get 7
    // units. The returned count leaves the NUL out, so truncating to it drops the unused tail.
    const int32_t n =
        ucnv_toUChars(c.get(), reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                      bytes.data(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status)) return cp1252::decode(bytes);
    out.truncate(n);
    return out;
}

int ofCharset(int charset) {
    switch (charset) {
        case 77:
            return 10000;  // Mac Roman
        case 128:
            return 932;  // Shift-JIS
        case 129:
            return 949;  // Hangul
        case 134:
            return 936;  // GB2312
        case 136:
            return 950;  // Big5
        case 161:
            return 1253;  // Greek
        case 162:
            return 1254;  // Turkish
        case 163:
            return 1258;  // Vietnamese
        case 177:
            return 1255;  // Hebrew
        case 178:
            return 1256;  // Arabic
        case 186:
            return 1257;  // Baltic
        case 204:
            return 1251;  // Cyrillic
        case 222:
            return 874;  // Thai
        case 238:
            return 1250;  // Eastern European
        case 255:
            return 437;  // OEM
        default:
            return 0;
    }
}

}  // namespace qf::rt::codepage
