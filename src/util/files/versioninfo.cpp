/*
 * Walks a version block by byte offsets and copies out the value of one node. value() and text()
 * both rest on find(), which starts at the root and descends one key at a time, while readNode()
 * checks each header against the end of its parent. Offsets count from the start of the block, and
 * so does the padding to four bytes.
 */
#include "util/files/versioninfo.h"

#include <QList>
#include <QtEndian>

namespace qf::util {

// Header of every node: wLength, wValueLength, wType, then the key.
struct VersionInfo::Node {
    qsizetype start = 0;
    qsizetype end = 0;  // start + wLength, within the block
    quint16 valueLength = 0;
    bool isText = false;
    QString key;
    qsizetype valueStart = 0;
    qsizetype childrenStart = 0;

    qsizetype valueEnd() const {
        // Text lengths count UTF-16 units; binary lengths count bytes.
        const qsizetype bytes = isText ? 2 * qsizetype(valueLength) : valueLength;
        // The bound by end keeps an overlong value length from reaching into the next node.
        return std::min(end, valueStart + bytes);
    }
};

namespace {

qsizetype align4(qsizetype at) {
    return (at + 3) & ~qsizetype(3);
}

quint16 word(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}

}  // namespace

// Reads the node header at `start`; nothing when it does not fit in `limit`.
std::optional<VersionInfo::Node> VersionInfo::readNode(qsizetype start, qsizetype limit) const {
    const QByteArray& b = block_;
    if (start < 0 || start + 6 > limit) return std::nullopt;
    const quint16 length = word(b, start);
    // A length below 6 could not hold the header. Refusing it also puts every child's end past its
    // start, so the loop in find() moves on.
    if (length < 6 || start + length > limit) return std::nullopt;
    VersionInfo::Node n;
    n.start = start;
    n.end = start + length;
    n.valueLength = word(b, start + 2);
    n.isText = word(b, start + 4) == 1;
    qsizetype at = start + 6;
    for (;; at += 2) {
        if (at + 2 > n.end) return std::nullopt;
        const quint16 c = word(b, at);
        if (c == 0) break;
        n.key.append(QChar(c));
    }
    // With the key VS_VERSION_INFO at offset 0 the zero sits at 36, so the value starts at
    // align4(38) = 40, and 52 value bytes put the children at 92.
    n.valueStart = std::min(n.end, align4(at + 2));
    n.childrenStart = std::min(n.end, align4(n.valueEnd()));
    return n;
}

std::optional<VersionInfo::Node> VersionInfo::find(QStringView path) const {
    std::optional<Node> node = readNode(0, block_.size());
    const auto parts = path.split(u'\\', Qt::SkipEmptyParts);
    for (QStringView part : parts) {
        if (!node) return std::nullopt;
        std::optional<Node> match;
        qsizetype at = node->childrenStart;
        while (at < node->end) {
            std::optional<Node> child = readNode(at, node->end);
            // Only a readable length leads to the next sibling, so the search of this level ends
            // here without a match.
            if (!child) break;
            if (part.compare(child->key, Qt::CaseInsensitive) == 0) {
                match = child;
                break;
            }
            at = align4(child->end);
        }
        node = match;
    }
    return node;
}

std::optional<QByteArray> VersionInfo::value(QStringView path) const {
    const std::optional<Node> n = find(path);
    if (!n) return std::nullopt;
    return block_.mid(n->valueStart, n->valueEnd() - n->valueStart);
}

std::optional<QString> VersionInfo::text(QStringView path) const {
    const std::optional<QByteArray> v = value(path);
    if (!v) return std::nullopt;
    QString out;
    for (qsizetype at = 0; at + 2 <= v->size(); at += 2) {
        const quint16 c = word(*v, at);
        if (c == 0) break;
        out.append(QChar(c));
    }
    return out;
}

}  // namespace qf::util
