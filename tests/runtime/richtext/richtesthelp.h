/*
 * Helpers that turn RTF into a QTextDocument and read the result back for the rich text tests.
 * readRtf and readFixture fill a new document through setDocumentText and hand it to the caller,
 * and textOf, formatAt and alignmentOf then look at it without changing it. The PrintTo overloads
 * stand in the namespaces of their types, where googletest finds them by argument lookup.
 */
#pragma once

#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <memory>
#include <ostream>

#include "runtime/richtext/charformat.h"
#include "runtime/richtext/rtfreader.h"

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace qf::rt {
inline void PrintTo(const ParagraphSpacing& s, std::ostream* os) {
    *os << "{li " << s.leftTwips << " ri " << s.rightTwips << " fi " << s.firstLineTwips << " sb "
        << s.beforeTwips << " sa " << s.afterTwips << " sl " << s.lineTwips << " slmult "
        << s.lineMultiple << '}';
}
}  // namespace qf::rt

namespace qf::test {

// Paragraphs joined by '\n', line breaks and other characters as stored.
inline QString textOf(const QTextDocument& doc) {
    QStringList parts;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) parts << b.text();
    return parts.join(u'\n');
}

// The full format of the character at `position` (from 0).
inline rt::CharFormat formatAt(const QTextDocument& doc, int position) {
    QTextCursor c(const_cast<QTextDocument*>(&doc));
    // A cursor reports the format of the character before it, so character 0 is read from position
    // 1.
    c.setPosition(position + 1);
    return rt::charFormatOf(c.charFormat(), doc.defaultFont());
}

inline int alignmentOf(const QTextDocument& doc, int paragraph) {
    return rt::alignmentCode(doc.findBlockByNumber(paragraph).blockFormat().alignment());
}

inline std::unique_ptr<QTextDocument> readRtf(const QString& text, QString* problem = nullptr) {
    auto doc = std::make_unique<QTextDocument>();
    rt::setDocumentText(*doc, text, problem);
    return doc;
}

inline QByteArray fixtureBytes(const QString& name) {
    const QString root =
        qEnvironmentVariable("QF_SOURCE_DIR", QStringLiteral(QF_SOURCE_DIR_DEFAULT));
    QFile f(root + QStringLiteral("/tests/fixtures/richtext/") + name);
    // A file that cannot be opened gives empty bytes, so a missing fixture shows up as failed
    // expectations on the document.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline std::unique_ptr<QTextDocument> readFixture(const QString& name) {
    auto doc = std::make_unique<QTextDocument>();
    rt::setDocumentText(*doc, QByteArrayView(fixtureBytes(name)));
    return doc;
}

}  // namespace qf::test
