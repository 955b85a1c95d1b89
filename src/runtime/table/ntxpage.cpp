/*
 * Converts between the in-memory Header and Page structures and the 1024-byte little-endian blocks
 * of an index file, without touching the file itself. The header comes first: its key length, item
 * size and key maximum fix where items lie, so the page functions take a Header and rely on its
 * numbers having been computed by headerFor or checked by decodeHeader. The decoders test sizes,
 * counts and offsets before using them and write to the caller's structure only on success. The
 * encoders test nothing: their input must already fit the header.
 */
#include "runtime/table/ntxpage.h"

#include <QtEndian>
#include <cstring>

namespace qf::rt::ntx {

namespace {

// Header field offsets.
constexpr int kVersionAt = 2;
constexpr int kRootAt = 4;
constexpr int kFreeAt = 8;
constexpr int kItemSizeAt = 12;
constexpr int kKeyLengthAt = 14;
constexpr int kDecimalsAt = 16;
constexpr int kMaxItemAt = 18;
constexpr int kHalfPageAt = 20;
constexpr int kExpressionAt = 22;
constexpr int kUniqueAt = kExpressionAt + kExpressionSize;
constexpr int kDescendingAt = kUniqueAt + 2;

// Reads without a bounds check, so callers establish first that the block is long enough.
quint16 u16(QByteArrayView raw, int at) {
    return qFromLittleEndian<quint16>(raw.data() + at);
}
quint32 u32(QByteArrayView raw, int at) {
    return qFromLittleEndian<quint32>(raw.data() + at);
}
void put16(QByteArray& raw, int at, quint16 v) {
    qToLittleEndian(v, raw.data() + at);
}
void put32(QByteArray& raw, int at, quint32 v) {
    qToLittleEndian(v, raw.data() + at);
}

void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

// The sum is taken in 64 bits because an offset near 4 GB would wrap in 32. In a file of 3072
// bytes, 1024 and 2048 pass, while 0 (the header page) and 3072 (the end) do not.
bool isPageOffset(quint32 offset, quint64 fileSize) {
    return offset >= quint32(kPageSize) && offset % kPageSize == 0 &&
           quint64(offset) + kPageSize <= fileSize;
}

// Items start after the two-byte count and maxItem + 1 two-byte offsets, the extra one for the
// last child. With maxItem 50 that is 2 + 2 * 51 = 104.
int firstItemAt(const Header& h) {
    return 2 + 2 * (h.maxItem + 1);
}

}  // namespace

Header headerFor(int keyLength, const QByteArray& expression, bool unique, int decimals,
                 bool descending) {
    Header h;
    h.keyLength = quint16(keyLength);
    h.decimals = quint16(decimals);
    h.descending = descending;
    h.itemSize = quint16(keyLength + 8);
    // The count, max + 1 item offsets and max + 1 items fill the page; an
    // even maximum splits into two equal halves.
    int maxItem = (kPageSize - 2) / (h.itemSize + 2) - 1;
    // A 10-byte key makes an 18-byte item plus a 2-byte offset: 1022 / 20 is 51, less one 50, half
    // 25. A 20-byte key gives 1022 / 30 = 34, less one 33, lowered here to 32, half 16.
    if (maxItem % 2) --maxItem;
    h.maxItem = quint16(maxItem);
    h.halfPage = quint16(maxItem / 2);
    h.expression = expression.left(kExpressionSize - 1);
    h.unique = unique;
    return h;
}

QByteArray encodeHeader(const Header& h) {
    QByteArray raw(kPageSize, '\0');
    put16(raw, 0, h.signature);
    put16(raw, kVersionAt, h.version);
    put32(raw, kRootAt, h.root);
    put32(raw, kFreeAt, h.freePage);
    put16(raw, kItemSizeAt, h.itemSize);
    put16(raw, kKeyLengthAt, h.keyLength);
    put16(raw, kDecimalsAt, h.decimals);
    put16(raw, kMaxItemAt, h.maxItem);
    put16(raw, kHalfPageAt, h.halfPage);
    // Copies at most 255 bytes, so the zero fill leaves a terminator in the 256-byte field for
    // decodeHeader to find.
    std::memcpy(raw.data() + kExpressionAt, h.expression.constData(),
                size_t(qMin<qsizetype>(h.expression.size(), kExpressionSize - 1)));
    raw[kUniqueAt] = h.unique ? 1 : 0;
    raw[kDescendingAt] = h.descending ? 1 : 0;
    put32(raw, kTableStampAt, h.tableStamp);
    put32(raw, kPendingAt, h.pending);
    return raw;
}

// Page sizes, table stamp and pending count in `h` stay as they were. The two offsets are not
// compared with the file size here, as decodeHeader does.
bool decodeHeaderState(QByteArrayView raw, Header* h) {
    if (raw.size() < 12 || u16(raw, 0) != kSignature) return false;
    h->version = u16(raw, kVersionAt);
    h->root = u32(raw, kRootAt);
    h->freePage = u32(raw, kFreeAt);
    return true;
}

bool decodeHeader(QByteArrayView raw, quint64 fileSize, Header* h, QString* error) {
    // The smallest index is a header page and one tree page, as the root must lie outside page 0.
    if (raw.size() < kPageSize || fileSize < 2 * kPageSize) {
        setError(error, QStringLiteral("the file is too short to be an index"));
        return false;
    }
    Header out;
    out.signature = u16(raw, 0);
    if (out.signature != kSignature) {
        setError(error,
                 QStringLiteral("the file is not an NTX index (signature %1)").arg(out.signature));
        return false;
    }
    // The result can be ignored: the length and the signature, its only grounds for failing, were
    // tested above.
    decodeHeaderState(raw, &out);
    out.itemSize = u16(raw, kItemSizeAt);
    out.keyLength = u16(raw, kKeyLengthAt);
    out.decimals = u16(raw, kDecimalsAt);
    out.maxItem = u16(raw, kMaxItemAt);
    out.halfPage = u16(raw, kHalfPageAt);
    const QByteArrayView expr = raw.sliced(kExpressionAt, kExpressionSize);
    const qsizetype end = expr.indexOf('\0');
    out.expression = expr.first(end < 0 ? expr.size() : end).toByteArray();
    out.unique = raw[kUniqueAt] != 0;
    out.descending = raw[kDescendingAt] != 0;
    out.tableStamp = u32(raw, kTableStampAt);
    out.pending = u32(raw, kPendingAt);

    // Page code steps by itemSize but copies keyLength bytes from 8 bytes into an item, so the two
    // must agree or items would overlap or run past their page.
    if (out.keyLength < 1 || out.keyLength > kExpressionSize || out.itemSize != out.keyLength + 8) {
        setError(error, QStringLiteral("the key length %1 and item size %2 do not agree")
                            .arg(out.keyLength)
                            .arg(out.itemSize));
        return false;
    }
    // The same sum as in headerFor: count, offsets and items must fit 1024 bytes. An odd maximum
    // is accepted too: for 20-byte keys 33 passes (34 * 30 = 1020), with a half of up to 16.
    if (out.maxItem < 2 || (out.maxItem + 1) * (out.itemSize + 2) > kPageSize - 2 ||
        out.halfPage < 1 || out.halfPage > out.maxItem / 2) {
        setError(error, QStringLiteral("the page sizes in the header (%1 keys, half %2) are wrong")
                            .arg(out.maxItem)
                            .arg(out.halfPage));
        return false;
    }
    if (!isPageOffset(out.root, fileSize)) {
        setError(error,
                 QStringLiteral("the root page offset %1 lies outside the file").arg(out.root));
        return false;
    }
    if (out.freePage != 0 && !isPageOffset(out.freePage, fileSize)) {
        setError(error,
                 QStringLiteral("the free page offset %1 lies outside the file").arg(out.freePage));
        return false;
    }
    *h = out;
    return true;
}

QByteArray encodePage(const Page& page, const Header& h) {
    QByteArray raw(kPageSize, '\0');
    put16(raw, 0, quint16(page.count));
    const int base = firstItemAt(h);
    // Offsets are written for all maxItem + 1 slots, including those past the count, so each slot
    // has a valid place in the page.
    for (int i = 0; i <= h.maxItem; ++i) put16(raw, 2 + 2 * i, quint16(base + i * h.itemSize));
    // Runs one past the last key: the extra item gets only its child offset, and its record number
    // and key stay zero.
    for (int i = 0; i <= page.count; ++i) {
        const int at = base + i * h.itemSize;
        put32(raw, at, page.children.empty() ? 0 : page.children[size_t(i)]);
        if (i == page.count) break;
        put32(raw, at + 4, page.recnos[size_t(i)]);
        std::memcpy(raw.data() + at + 8, page.keys.constData() + qsizetype(i) * h.keyLength,
                    h.keyLength);
    }
    return raw;
}

QByteArray encodeFreePage(quint32 nextFree, const Header& h) {
    Page free;
    // With a count of 0, encodePage writes just the extra item's child, which here carries the
    // link.
    free.children = {nextFree};
    return encodePage(free, h);
}

quint32 freePageNext(QByteArrayView raw, const Header& h) {
    if (raw.size() < kPageSize) return 0;
    // Follows the stored offset of item 0 instead of computing it. A short page or an offset
    // outside the page answers 0, the same as the end of the list.
    const int at = u16(raw, 2);
    if (at + h.itemSize > kPageSize) return 0;
    return u32(raw, at);
}

bool decodePage(QByteArrayView raw, const Header& h, quint64 fileSize, Page* page, QString* error) {
    if (raw.size() < kPageSize) {
        setError(error, QStringLiteral("a page is cut short"));
        return false;
    }
    // A count within maxItem also keeps the reads of the offset array below inside the page.
    const int count = u16(raw, 0);
    if (count > h.maxItem) {
        setError(error,
                 QStringLiteral("a page holds %1 keys, more than %2").arg(count).arg(h.maxItem));
        return false;
    }
    Page out;
    out.count = count;
    out.keys.resize(qsizetype(count) * h.keyLength);
    out.recnos.resize(size_t(count));
    out.children.resize(size_t(count) + 1);
    bool leaf = true;
    for (int i = 0; i <= count; ++i) {
        // Items are found through the offset array, so they may lie in any order in the page;
        // encodePage would lay them out in sequence again.
        const int at = u16(raw, 2 + 2 * i);
        if (at < 2 || at + h.itemSize > kPageSize) {
            setError(error, QStringLiteral("an item offset (%1) lies outside its page").arg(at));
            return false;
        }
        const quint32 child = u32(raw, at);
        // The first item decides for the whole page. A page without keys counts as a leaf whatever
        // its child says, so a free page decodes as an empty leaf and its link is dropped.
        if (i == 0) leaf = child == 0 || count == 0;
        if (!leaf && !isPageOffset(child, fileSize)) {
            setError(error,
                     QStringLiteral("a child page offset (%1) lies outside the file").arg(child));
            return false;
        }
        // The extra item of a leaf is exempt: a leftover child number there is tolerated and
        // stored as 0 below.
        if (leaf && child != 0 && i < count) {
            setError(error, QStringLiteral("a page mixes keys with and without child pages"));
            return false;
        }
        out.children[size_t(i)] = leaf ? 0 : child;
        if (i == count) break;
        out.recnos[size_t(i)] = u32(raw, at + 4);
        // Record number 0 means "no entry" in RecordOrder, so such a key would look like the end
        // of a walk.
        if (out.recnos[size_t(i)] == 0) {
            setError(error, QStringLiteral("a key has record number 0"));
            return false;
        }
        std::memcpy(out.keys.data() + qsizetype(i) * h.keyLength, raw.data() + at + 8, h.keyLength);
    }
    *page = std::move(out);
    return true;
}

}  // namespace qf::rt::ntx
