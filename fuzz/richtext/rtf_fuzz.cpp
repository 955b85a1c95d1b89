// Reads any bytes as stored rich text, writes the result and reads that back:
// nothing may crash or hang, and our own output must give the same text.
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <cstdlib>

#include "runtime/richtext/rtfreader.h"
#include "runtime/richtext/rtfwriter.h"

namespace {

// The characters the writer stores: it leaves out control characters and
// object placeholders, which no rich-edit control keeps either.
QString storable(const QTextDocument& doc) {
    QString out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b != doc.begin()) out += u'\n';
        for (QChar c : b.text())
            if ((c.unicode() >= 0x20 || c == u'\t') && c != QChar::ObjectReplacementCharacter)
                out += c;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QTextDocument doc;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString problem;
    qf::rt::setDocumentText(doc, bytes, &problem);

    QTextDocument again;
    qf::rt::setDocumentText(again, qf::rt::toRtf(doc));
    if (storable(again) != storable(doc)) std::abort();
    return 0;
}
