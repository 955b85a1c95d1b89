/*
 * Converts between lists of texts and blocks of NUL-ended UTF-8 texts, with MULTISZTOARRAY taking
 * one text at a time through PSZTOSTRING.
 */
#include "util/settings/multisz.h"

#include "util/collections/valuetext.h"

namespace qf::util {

QString PSZTOSTRING(QByteArrayView block) {
    const qsizetype end = block.indexOf('\0');
    return QString::fromUtf8(end < 0 ? block : block.first(end));
}

QStringList MULTISZTOARRAY(QByteArrayView block) {
    QStringList texts;
    qsizetype from = 0;
    while (from < block.size()) {
        const QString text = PSZTOSTRING(block.sliced(from));
        if (text.isEmpty()) break;
        texts.append(text);
        const qsizetype end = block.indexOf('\0', from);
        if (end < 0) break;
        // In "a\0b\0\0" the texts start at 0 and 2; the NUL at 4 reads as an empty text and ends
        // the loop.
        from = end + 1;
    }
    return texts;
}

QByteArray ARRAYTOMULTISZ(const QVariantList& array, qsizetype& count) {
    if (array.isEmpty()) return {};
    if (array.size() > kMaxMultiSzTexts) {
        count = 0;
        return {};
    }
    QByteArray block;
    for (const QVariant& element : array) {
        block += textForm(element).toUtf8();
        block += '\0';
    }
    block += '\0';
    // The size is in bytes and includes every NUL: "a" and "bc" give 1+1+2+1+1 = 6.
    count = block.size();
    return block;
}

}  // namespace qf::util
