#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <vector>

namespace qf::rt::ntx {

// The index file is a B-tree of 1024-byte pages. Page 0 is the header; every
// other page holds a count, an array of item offsets inside the page and the
// items. An item is a child page offset (0 on a leaf), a record number and
// the key. A page of n keys has n + 1 children: the child of item i holds the
// keys before item i, the child of the extra item n (record number 0) the
// keys after the last one. Numbers are little-endian.
constexpr int kPageSize = 1024;
constexpr quint16 kSignature = 6;
constexpr int kExpressionSize = 256;

struct Header {
    quint16 signature = kSignature;
    quint16 version = 0;   // change counter, bumped by every update
    quint32 root = 0;      // file offset of the root page
    quint32 freePage = 0;  // file offset of the first free page, 0 for none
    quint16 itemSize = 0;  // key length + 8
    quint16 keyLength = 0;
    quint16 decimals = 0;
    quint16 maxItem = 0;   // keys a page may hold
    quint16 halfPage = 0;  // keys a page other than the root keeps at least
    QByteArray expression;
    bool unique = false;
    bool descending = false;  // keys ordered from the highest down
    // Our own, in the tail of the header page that other DBFNTX programs
    // leave unused (and write as zeros when they build an index):
    quint32 tableStamp = 0;  // the table's pack stamp when the index was last built
    quint32 pending = 0;     // updates begun and not finished (see NtxIndex)
};
constexpr int kTableStampAt = 1016;
constexpr int kPendingAt = 1020;

// A header with the page arithmetic for keys of `keyLength` bytes.
Header headerFor(int keyLength, const QByteArray& expression, bool unique, int decimals = 0,
                 bool descending = false);
QByteArray encodeHeader(const Header& h);
// Reads and checks page 0 against the file size.
bool decodeHeader(QByteArrayView raw, quint64 fileSize, Header* h, QString* error);
// The fields an update changes: version, root and free page (12 bytes).
bool decodeHeaderState(QByteArrayView raw, Header* h);

struct Page {
    int count = 0;
    QByteArray keys;                // count * keyLength bytes
    std::vector<quint32> recnos;    // count
    std::vector<quint32> children;  // count + 1, all 0 on a leaf

    bool isLeaf() const { return children.empty() || children[0] == 0; }
    QByteArrayView key(int i, int keyLength) const {
        return QByteArrayView(keys.constData() + qsizetype(i) * keyLength, keyLength);
    }
};

QByteArray encodePage(const Page& page, const Header& h);
// A page on the free list: no keys, the next free page in its first child.
QByteArray encodeFreePage(quint32 nextFree, const Header& h);
// Reads one page. Damage (a count over the maximum, an item outside the page,
// a child offset that is not a page of the file, a record number 0) fails
// with a message.
bool decodePage(QByteArrayView raw, const Header& h, quint64 fileSize, Page* page, QString* error);
// The next page of the free list stored in a free page.
quint32 freePageNext(QByteArrayView raw, const Header& h);

}  // namespace qf::rt::ntx
