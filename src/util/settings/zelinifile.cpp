/*
 * Reads and writes the entries of one INI file, holding nothing but its name between calls. Every
 * operation resolves the path and parses the file anew, so changes made elsewhere show at the next
 * call. Reads go through profileString, which tells an absent entry from an empty one; GETSTRING
 * and GETINT use that to write the default back when the entry is absent. Changes load the
 * document, alter it in memory and write it back when the alteration reports success.
 */
#include "util/settings/zelinifile.h"

#include "runtime/fs/paths.h"
#include "util/settings/inidocument.h"
#include "util/settings/multisz.h"

namespace qf::util {

namespace {

// The names as a profile read into a buffer of `ZELINIFILE::kNameListLimit`
// bytes returns them: a list that does not fit ends early, its last name cut
// at a character boundary.
QStringList profileNames(const QStringList& names) {
    // The limit counts bytes, not characters, so the list is built as the UTF-8 block it stands
    // for: a NUL after each name and one more at the end.
    QByteArray block;
    for (const QString& name : names) block += name.toUtf8() + '\0';
    block += '\0';
    if (block.size() > ZELINIFILE::kNameListLimit) {
        // Two bytes are kept for the closing NULs, leaving 2046 for names. The loop steps back
        // while the first dropped byte continues a UTF-8 character: if one occupies bytes 2045 and
        // 2046, cut goes to 2045 and the character is dropped whole.
        qsizetype cut = ZELINIFILE::kNameListLimit - 2;
        while (cut > 0 && (quint8(block[cut]) & 0xC0) == 0x80) --cut;
        block = block.first(cut) + QByteArray(2, '\0');
    }
    return MULTISZTOARRAY(block);
}

}  // namespace

QString ZELINIFILE::FILENAME() const {
    // Without a separator both searches give -1, and mid(0) answers the whole name.
    const qsizetype slash = std::max(fullPath_.lastIndexOf(u'/'), fullPath_.lastIndexOf(u'\\'));
    return fullPath_.mid(slash + 1);
}

QString ZELINIFILE::filePath() const {
    return fullPath_.isEmpty() ? QString() : rt::resolvePath(fullPath_);
}

std::optional<QString> ZELINIFILE::profileString(const QString& section,
                                                 const QString& entry) const {
    std::optional<QString> value = IniDocument::read(filePath()).value(section, entry);
    if (value) value->truncate(kValueLimit);
    return value;
}

QString ZELINIFILE::cutText(const QString& text) {
    // Cutting comes first, so blanks that the cut brings to the end are removed as well. Tabs
    // stay, and a text of blanks alone, such as the default " ", becomes empty.
    qsizetype n = std::min<qsizetype>(text.size(), kValueLimit);
    while (n > 0 && text[n - 1] == u' ') --n;
    return text.left(n);
}

quint32 ZELINIFILE::profileInt(const std::optional<QString>& value, qint64 defaultValue) {
    // The default is reduced to its low 32 bits, just as parsed digits are.
    if (!value || value->isEmpty()) return quint32(defaultValue);
    const QStringView text(*value);
    qsizetype i = 0;
    bool negative = false;
    if (text[i] == u'-' || text[i] == u'+') negative = text[i++] == u'-';
    quint32 base = 10;
    // Unlike in readNumber, the prefix may follow a sign: "-0x10" gives -16 once GETINT reads the
    // pattern as signed.
    if (text.sliced(i).startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        i += 2;
    }
    quint32 n = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Starting at `base` marks "no digit", so one test ends the loop both for foreign
        // characters and for letters in a decimal number: 'a' gives 10, which is not below 10.
        quint32 digit = base;
        if (c >= u'0' && c <= u'9') digit = c - u'0';
        if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
        if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
        if (digit >= base) break;
        n = n * base + digit;  // wraps as a 32-bit number does
    }
    // Unsigned subtraction gives the two's complement pattern: "-5" becomes 4294967291, which
    // GETINT turns back into -5.
    return negative ? 0u - n : n;
}

QString ZELINIFILE::GETSTRING(const QString& section, const QString& entry,
                              const QString& defaultText) {
    // An entry that exists but is empty is answered as it is; the default serves, and is stored,
    // just for an absent one.
    if (const std::optional<QString> value = profileString(section, entry)) return cutText(*value);
    const QString text = cutText(defaultText);
    // The cut text is stored, not the default as given, so the file holds what this call answers.
    WRITESTRING(section, entry, text);
    return text;
}

qint64 ZELINIFILE::GETINT(const QString& section, const QString& entry, qint64 defaultValue) {
    const std::optional<QString> value = profileString(section, entry);
    const qint32 n = qint32(profileInt(value, defaultValue));
    // The number written is the one already narrowed to 32 bits, so the next read agrees with this
    // one. An entry present but empty answers the default and is left alone.
    if (!value) WRITEINT(section, entry, n);
    return n;
}

QStringList ZELINIFILE::GETENTRIES(const QString& section) const {
    return profileNames(IniDocument::read(filePath()).entries(section));
}

QStringList ZELINIFILE::GETSECTIONS() const {
    return profileNames(IniDocument::read(filePath()).sections());
}

QList<std::pair<QString, QString>> ZELINIFILE::GETSECTION(const QString& section) const {
    // A name cut short by the list's limit names no entry; it reads as an
    // empty text and, unlike GETSTRING, is not created.
    QList<std::pair<QString, QString>> pairs;
    // Each name reads the file again, so an entry removed in between also answers an empty text.
    for (const QString& name : GETENTRIES(section))
        pairs.append({name, cutText(profileString(section, name).value_or(QString()))});
    return pairs;
}

ZELINIFILE& ZELINIFILE::WRITESTRING(const QString& section, const QString& entry,
                                    const QString& text) {
    // Resolved once, so the file read and the file replaced have the same path.
    const QString path = filePath();
    IniDocument doc = IniDocument::read(path);
    // When setValue refuses, the file is not touched; the outcome of the write is not passed on to
    // the caller either.
    if (doc.setValue(section, entry, text)) doc.write(path);
    return *this;
}

ZELINIFILE& ZELINIFILE::WRITEINT(const QString& section, const QString& entry, qint64 number) {
    // The full 64-bit number is stored, but GETINT gives back its low 32 bits: 4294967301 reads as
    // 5.
    return WRITESTRING(section, entry, QString::number(number));
}

ZELINIFILE& ZELINIFILE::DELETEENTRY(const QString& section, const QString& entry) {
    const QString path = filePath();
    IniDocument doc = IniDocument::read(path);
    // The file is rewritten just when removeEntry answers true; DELETESECTION follows the same
    // pattern.
    if (doc.removeEntry(section, entry)) doc.write(path);
    return *this;
}

ZELINIFILE& ZELINIFILE::DELETESECTION(const QString& section) {
    const QString path = filePath();
    IniDocument doc = IniDocument::read(path);
    if (doc.removeSection(section)) doc.write(path);
    return *this;
}

}  // namespace qf::util
