/*
 * Reads the version texts of a program file into a ZELFILEVERSION. The file is mapped or read
 * whole, its version block is located, and the first translation listed there decides which string
 * table is queried. Anything that cannot be found leaves its field as it was.
 */
#include "util/files/fileversion.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include "util/files/executableimage.h"
#include "util/files/versioninfo.h"

namespace qf::util {

ZELFILEVERSION _GETFILEVERSION(const QString& fileSpec) {
    ZELFILEVERSION out;
    if (fileSpec.isEmpty() || !QFileInfo(fileSpec).isFile()) return out;
    // Set before opening, so an existing file that cannot be opened still reports its name,
    // without texts.
    out.FILESPEC = fileSpec;

    QFile file(fileSpec);
    if (!file.open(QIODevice::ReadOnly)) return out;
    uchar* mapped = file.map(0, file.size());
    // fromRawData does not copy, so the mapping must last while image is in use; file keeps it
    // until the return. If mapping fails, the contents are read instead.
    const QByteArray image = mapped ? QByteArray::fromRawData(reinterpret_cast<const char*>(mapped),
                                                              qsizetype(file.size()))
                                    : file.readAll();
    readVersionTexts(image, &out);
    return out;
}

void readVersionTexts(const QByteArray& image, ZELFILEVERSION* out) {
    const VersionInfo info(versionBlockOf(image));

    // Only the first translation: language in the low word, code page in the
    // high word; the block is named language then code page, in hex.
    const std::optional<QByteArray> translation = info.value(u"\\VarFileInfo\\Translation");
    if (!translation || translation->size() < 4) return;
    // A value of 0x04B00409 gives the block name "040904B0".
    const quint32 first = qFromLittleEndian<quint32>(translation->constData());
    const QString block = QStringLiteral("%1%2")
                              .arg(first & 0xFFFF, 4, 16, QLatin1Char('0'))
                              .arg(first >> 16, 4, 16, QLatin1Char('0'))
                              .toUpper();

    const struct {
        const char16_t* key;
        QString ZELFILEVERSION::*field;
    } keys[] = {
        {u"CompanyName", &ZELFILEVERSION::COMPANYNAME},
        {u"FileDescription", &ZELFILEVERSION::FILEDESCRIPTION},
        {u"FileVersion", &ZELFILEVERSION::FILEVERSION},
        {u"InternalName", &ZELFILEVERSION::INTERNALNAME},
        {u"LegalCopyright", &ZELFILEVERSION::LEGALCOPYRIGHT},
        {u"OriginalFileName", &ZELFILEVERSION::ORIGINALFILENAME},
        {u"ProductName", &ZELFILEVERSION::PRODUCTNAME},
        {u"ProductVersion", &ZELFILEVERSION::PRODUCTVERSION},
    };
    for (const auto& k : keys) {
        const QString path =
            QStringLiteral("\\StringFileInfo\\") + block + u'\\' + QString::fromUtf16(k.key);
        // A missing text is skipped and the remaining keys are still tried.
        if (const std::optional<QString> text = info.text(path)) out->*k.field = *text;
    }
}

}  // namespace qf::util
