/*
 * Gives access to keys and values in a registry-like store through an object that stands at one
 * root and path, while store_ does the actual storage. Typed reads and writes go through the raw
 * value methods, which open or create the key, make their store call and mark the handle closed
 * again. Each store status lands in lastError_ and is overwritten by the next step, so it has to
 * be tested right after the call it belongs to. Copying, deleting and exporting a subtree are
 * recursions over the same calls, with source paths relative to the object's key.
 */
#include "util/settings/zelregistry.h"

#include <QDir>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

#include "runtime/fs/door.h"
#include "runtime/fs/folder.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/resolve.h"
#include "util/settings/multisz.h"

namespace qf::util {

namespace {

bool isBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

// A text without surrounding blanks and without one leading backslash.
QString trimmedPath(const QString& text) {
    QString path = text.trimmed();
    // Runs after the trimming, so a backslash behind leading blanks is found too. Only one is
    // dropped: two leading backslashes leave one in the path.
    if (path.startsWith(u'\\')) path.remove(0, 1);
    return path;
}

// A number counts as a root exactly when registryRootName has a name for it, so USEKEY and
// DELETESECTION follow that function without a list of their own.
bool isRoot(quint32 root) {
    return !registryRootName(root).isEmpty();
}

// The number in four bytes, little- or big-endian.
qint32 doubleWord(const char* bytes, bool bigEndian) {
    quint32 n = 0;
    for (int i = 0; i < 4; ++i) {
        // The quint8 cast keeps a byte above 0x7F from being sign-extended over the bits already
        // gathered. The most significant byte is taken first: 01 00 00 00 gives 1 as little-endian
        // (index 3 down to 0) and 16777216 as big-endian.
        const quint32 byte = quint8(bytes[bigEndian ? i : 3 - i]);
        n = (n << 8) | byte;
    }
    return qint32(n);
}

// The bytes as hexadecimal pairs separated by ','.
QByteArray hexBytes(const QByteArray& data) {
    QByteArray text;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (i > 0) text += ',';
        text += HEXSTRINGRIGHT(quint8(data[i]), 2).toLatin1();
    }
    return text;
}

QByteArray escaped(QByteArray text, bool backslashes) {
    // Backslashes must be doubled before the quotes are handled, because escaping a quote adds a
    // backslash of its own. In the other order a quote would end up behind two backslashes and
    // would close the text when read back.
    if (backslashes) text.replace("\\", "\\\\");
    return text.replace("\"", "\\\"");
}

// A text value's bytes without the NUL that ends it.
QByteArray textBytes(const QByteArray& data) {
    // Drops a single NUL at most, so NULs inside the data, or a second one at the end, stay part
    // of the text.
    return data.endsWith('\0') ? data.first(data.size() - 1) : data;
}

}  // namespace

ZELREGISTRY::ZELREGISTRY(const QString& path, quint32 root, const QString& folder)
    : store_(folder) {
    // Both setters apply their checks here too: the path is trimmed, and a number that is no root
    // leaves useKey_ at its initial 0.
    SUBKEY(path);
    USEKEY(root);
}

QString ZELREGISTRY::SUBKEY(const QString& path) {
    return subkey_ = trimmedPath(path);
}

quint32 ZELREGISTRY::USEKEY(quint32 root) {
    if (isRoot(root)) useKey_ = root;
    return useKey_;
}

QString ZELREGISTRY::MOVEDOWNTO(const QString& name) {
    if (isBlank(name)) return subkey_;
    // With an empty subkey_ the joined text starts with a backslash, which SUBKEY strips again:
    // moving down to "x" from the root gives "x".
    return SUBKEY(subkey_ + u'\\' + trimmedPath(name));
}

QString ZELREGISTRY::MOVEUPTO(int levels) {
    // The level is compared once, before the path gets shorter. "a\b" has level 2, so two levels
    // lead over "a" to the empty path, while three leave "a\b" as it is.
    if (levels <= KEYLEVEL())
        for (int i = 0; i < levels; ++i) SUBKEY(REGKEYPATHPART(subkey_));
    return subkey_;
}

ZELREGISTRY ZELREGISTRY::CLONESELF() const {
    // Goes through the constructor and copies just the class text afterwards, which is why the
    // read-only flag and the last status are not carried over. The new object has its own store
    // over the same folder.
    ZELREGISTRY copy(subkey_, useKey_, store_.folder());
    copy.type_ = type_;
    return copy;
}

ZELREGISTRY ZELREGISTRY::CREATESUBKEYOBJECT(const QString& subkey) const {
    ZELREGISTRY copy = CLONESELF();
    // The path is joined to this object's key, not to the subkey another argument may name. For an
    // object at "a", the target "x" in a copy or move call therefore means "a\x".
    copy.SUBKEY(BUILDSUBKEY(subkey));
    return copy;
}

std::unique_ptr<ZELREGKEYINFO> ZELREGISTRY::KEYINFO() {
    RegistryHandle key = _OPENKEY(QString());
    if (!key.open) return nullptr;
    std::unique_ptr<ZELREGKEYINFO> info = _GETKEYINFO(key);
    _CLOSEKEY(key);
    return info;
}

QString ZELREGISTRY::BUILDSUBKEY(const QString& subkey) const {
    if (isBlank(subkey)) return subkey_;
    return subkey_.isEmpty() ? subkey : subkey_ + u'\\' + subkey;
}

RegistryHandle ZELREGISTRY::_OPENKEY(const QString& subkey) {
    RegistryHandle key;
    lastError_ = store_.openKey(useKey_, BUILDSUBKEY(subkey), !READONLY(), key);
    return key;
}

RegistryHandle ZELREGISTRY::_CREATEKEY(const QString& subkey) {
    RegistryHandle key;
    lastError_ = store_.createKey(useKey_, BUILDSUBKEY(subkey), type_, key);
    return key;
}

qint32 ZELREGISTRY::_CLOSEKEY(RegistryHandle& key) {
    // The status is returned and not put into lastError_. Callers rely on this: they close the key
    // first and still find the status of their store call in lastError_ afterwards.
    if (!key.open) return kRegInvalidHandle;
    key.open = false;
    return kRegSuccess;
}

std::unique_ptr<ZELREGKEYINFO> ZELREGISTRY::_GETKEYINFO(const RegistryHandle& key) {
    RegistryKeyFigures f;
    lastError_ = store_.queryInfo(key, f);
    if (lastError_ != kRegSuccess) return nullptr;
    return std::make_unique<ZELREGKEYINFO>(f.subkeys, f.maxSubkeyLen, f.values, f.maxValueNameLen,
                                           f.maxValueLen, f.written);
}

quint32 ZELREGISTRY::GETDATATYPE(const QString& subkey, const QString& entry) {
    RegistryHandle key = _OPENKEY(subkey);
    if (!key.open) return 0;
    quint32 type = 0;
    lastError_ = store_.queryValue(key, entry, &type, nullptr);
    _CLOSEKEY(key);
    // A stored type 0 gives the same answer as a failure, so the typed reads test lastError_ and
    // not the returned number.
    return lastError_ == kRegSuccess ? type : 0;
}

quint32 ZELREGISTRY::GETDATASIZE(const QString& subkey, const QString& entry) {
    RegistryHandle key = _OPENKEY(subkey);
    if (!key.open) return 0;
    QByteArray data;
    lastError_ = store_.queryValue(key, entry, nullptr, &data);
    _CLOSEKEY(key);
    return quint32(data.size());
}

// Callers use this in two steps: GETDATASIZE gives the length for a buffer, and the size returned
// here then trims that buffer. When the key does not open, the count comes back unchanged, so only
// lastError_ tells this from a successful read of that length.
quint32 ZELREGISTRY::GETDATA(const QString& subkey, const QString& entry, void* buffer,
                             quint32 count) {
    RegistryHandle key = _OPENKEY(subkey);
    if (!key.open) return count;
    QByteArray data;
    lastError_ = store_.queryValue(key, entry, nullptr, &data);
    _CLOSEKEY(key);
    if (lastError_ != kRegSuccess) return 0;
    if (buffer && quint32(data.size()) > count)
        lastError_ = kRegMoreData;
    else if (buffer && !data.isEmpty())
        std::memcpy(buffer, data.constData(), std::size_t(data.size()));
    return quint32(data.size());
}

ZELREGISTRY& ZELREGISTRY::PUTDATA(const QString& subkey, const QString& entry, const void* data,
                                  quint32 count, quint32 type) {
    RegistryHandle key = _CREATEKEY(subkey);
    if (!key.open) return *this;
    // A null pointer stores an empty value whatever the count says; otherwise exactly `count`
    // bytes must be readable at `data`.
    const QByteArray bytes =
        data ? QByteArray(static_cast<const char*>(data), qsizetype(count)) : QByteArray();
    lastError_ = store_.setValue(key, entry, type, bytes);
    _CLOSEKEY(key);
    return *this;
}

QString ZELREGISTRY::GETSTRING(const QString& subkey, const QString& entry,
                               const QString& defaultText) {
    const quint32 type = GETDATATYPE(subkey, entry);
    QString text;
    if (lastError_ != kRegSuccess) {
        // Writing the default replaces the read's status, so LASTERROR then tells how the write
        // went. On a read-only object it still holds the failed read's status.
        if (!READONLY()) WRITESTRING(subkey, entry, defaultText);
        text = defaultText;
    } else if (type <= 3 || (type >= 6 && type <= 8)) {
        QByteArray data(GETDATASIZE(subkey, entry), '\0');
        data.resize(GETDATA(subkey, entry, data.data(), quint32(data.size())));
        text = QString::fromUtf8(textBytes(data));
    } else if (type == 4 || type == 5) {
        // GETINT reads the type again and picks the byte order from it, so types 4 and 5 need no
        // separate handling here.
        text = QString::number(GETINT(subkey, entry));
    }
    // The default passes through this as well: the declared default of one blank is stored as a
    // blank but answered as an empty text. Only the space character is cut, not tabs or line ends.
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == u' ') --n;
    return text.left(n);
}

qint32 ZELREGISTRY::GETINT(const QString& subkey, const QString& entry, qint32 defaultValue) {
    const quint32 type = GETDATATYPE(subkey, entry);
    if (lastError_ != kRegSuccess) {
        if (!READONLY()) WRITEINT(subkey, entry, defaultValue);
        return defaultValue;
    }
    if (type != 4 && type != 5) return 0;
    // The zeros fill in for a value shorter than four bytes: a type-4 value of 01 02 reads as 513.
    // A longer one makes GETDATA report kRegMoreData and copy nothing, which leads to the default
    // below.
    char bytes[4] = {};
    GETDATA(subkey, entry, bytes, 4);
    return lastError_ == kRegSuccess ? doubleWord(bytes, type == 5) : defaultValue;
}

QStringList ZELREGISTRY::GETSTRINGARRAY(const QString& subkey, const QString& entry,
                                        const QStringList& defaultArray) {
    const quint32 type = GETDATATYPE(subkey, entry);
    if (lastError_ != kRegSuccess) {
        if (!READONLY()) WRITESTRINGARRAY(subkey, entry, defaultArray);
        return defaultArray;
    }
    if (type != 7) return {};
    // The buffer gets the value's full size first, and the NULs between the texts are kept for
    // MULTISZTOARRAY to split at.
    QByteArray data(GETDATASIZE(subkey, entry), '\0');
    data.resize(GETDATA(subkey, entry, data.data(), quint32(data.size())));
    return MULTISZTOARRAY(data);
}

ZELREGISTRY& ZELREGISTRY::WRITESTRING(const QString& subkey, const QString& entry,
                                      const QString& text) {
    // The limit counts UTF-16 units before the conversion, so the stored bytes can be more: 2048
    // letters of two UTF-8 bytes each take 4097 bytes with the NUL.
    const QByteArray data = text.left(kStringLimit).toUtf8() + '\0';
    return PUTDATA(subkey, entry, data.constData(), quint32(data.size()), 1);
}

ZELREGISTRY& ZELREGISTRY::WRITEINT(const QString& subkey, const QString& entry, qint32 number) {
    const quint32 n = quint32(number);
    // Lowest byte first, matching type 4 and what doubleWord expects for it: 258 is stored as 02
    // 01 00 00.
    const char bytes[4] = {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
    return PUTDATA(subkey, entry, bytes, 4, 4);
}

ZELREGISTRY& ZELREGISTRY::WRITESTRINGARRAY(const QString& subkey, const QString& entry,
                                           const QStringList& array) {
    qsizetype size = 0;
    const QByteArray block = ARRAYTOMULTISZ(QVariantList(array.begin(), array.end()), size);
    return PUTDATA(subkey, entry, block.constData(), quint32(size), 7);
}

QStringList ZELREGISTRY::GETENTRIES(const QString& subkey) {
    QStringList names;
    qint32 status = kRegSuccess;
    RegistryHandle key = _OPENKEY(subkey);
    if (key.open) {
        const std::unique_ptr<ZELREGKEYINFO> info = _GETKEYINFO(key);
        for (qint32 i = 0; info && i < info->VALUES(); ++i) {
            QString name;
            status = store_.enumValue(key, quint32(i), name);
            if (status != kRegSuccess) break;
            names.append(name);
        }
        _CLOSEKEY(key);
    }
    // Overwrites what _OPENKEY and _GETKEYINFO recorded; only an enumeration failure survives.
    // Callers that must tell a missing key from an empty one have to ask KEYEXIST first, as
    // COPYENTRIES does.
    lastError_ = status;
    return names;
}

QStringList ZELREGISTRY::GETSECTIONS(const QString& subkey) {
    QStringList names;
    qint32 status = kRegSuccess;
    RegistryHandle key = _OPENKEY(subkey);
    if (key.open) {
        const std::unique_ptr<ZELREGKEYINFO> info = _GETKEYINFO(key);
        for (qint32 i = 0; info && i < info->SUBKEYS(); ++i) {
            QString name;
            status = store_.enumKey(key, quint32(i), name);
            if (status == kRegSuccess) names.append(name);
        }
        _CLOSEKEY(key);
    }
    lastError_ = status;
    return names;
}

QList<RegistryEntry> ZELREGISTRY::GETSECTION(const QString& subkey) {
    QList<RegistryEntry> entries;
    const QStringList names = GETENTRIES(subkey);
    if (lastError_ != kRegSuccess) return entries;
    for (const QString& name : names) {
        const quint32 type = GETDATATYPE(subkey, name);
        // A value whose type cannot be read is left out and the listing goes on. Types above 8
        // fall through both branches below and are left out too.
        if (lastError_ != kRegSuccess) continue;
        if (type <= 3 || (type >= 6 && type <= 8))
            entries.append({name, GETSTRING(subkey, name), type});
        else if (type == 4 || type == 5)
            entries.append({name, GETINT(subkey, name), type});
    }
    return entries;
}

bool ZELREGISTRY::KEYEXIST(const QString& subkey) {
    RegistryHandle key = _OPENKEY(subkey);
    const bool exists = key.open;
    _CLOSEKEY(key);
    return exists;
}

bool ZELREGISTRY::ENTRYEXIST(const QString& subkey, const QString& entry) {
    if (!KEYEXIST(subkey)) return false;
    GETDATATYPE(subkey, entry);
    return lastError_ == kRegSuccess;
}

bool ZELREGISTRY::DELETEENTRY(const QString& subkey, const QString& entry) {
    RegistryHandle key = _OPENKEY(subkey);
    if (!key.open) return false;
    lastError_ = store_.deleteValue(key, entry);
    _CLOSEKEY(key);
    return lastError_ == kRegSuccess;
}

bool ZELREGISTRY::DELETEENTRIES(const QString& subkey) {
    // The names are collected before the first deletion because values are enumerated by index,
    // and deleting during the enumeration could shift the indexes still to come.
    const QStringList names = GETENTRIES(subkey);
    for (const QString& name : names) DELETEENTRY(subkey, name);
    return lastError_ == kRegSuccess;
}

bool ZELREGISTRY::DELETESECTION(const QString& subkey) {
    // Deleting everything below a root is never what a caller with an empty
    // path means.
    if (registryPathNames(BUILDSUBKEY(subkey)).isEmpty()) {
        lastError_ = isRoot(useKey_) ? kRegAccessDenied : kRegInvalidHandle;
        return false;
    }
    // Subkeys go before the key that holds them. The recursion passes paths relative to the
    // object's key: for "a" holding "b" it calls itself with "a\b". The list of names is complete
    // before the first deletion.
    for (const QString& name : GETSECTIONS(subkey)) DELETESECTION(REGJOINKEYPATH(subkey, name));
    DELETEONESECTION(subkey);
    return lastError_ == kRegSuccess;
}

ZELREGISTRY& ZELREGISTRY::DELETEONESECTION(const QString& subkey) {
    lastError_ = store_.deleteKey(useKey_, BUILDSUBKEY(subkey));
    return *this;
}

bool ZELREGISTRY::holdsKey(const ZELREGISTRY& target, const QString& fullPath, bool orBelow) const {
    // Equal paths mean the same key only under the same root and in the same folder, so folders
    // are compared as absolute paths.
    if (target.useKey_ != useKey_ ||
        rt::absolutePath(target.store_.folder()) != rt::absolutePath(store_.folder()))
        return false;
    const QStringList source = registryPathNames(fullPath);
    const QStringList names = registryPathNames(target.subkey_);
    // For the source "A\B" and a target at "a\b\c", the names match without regard to case over
    // the source's two parts. With `orBelow` the answer is true, without it false, since the
    // target has three parts.
    if (names.size() < source.size() || (!orBelow && names.size() != source.size())) return false;
    for (qsizetype i = 0; i < source.size(); ++i)
        if (source[i].compare(names[i], Qt::CaseInsensitive) != 0) return false;
    return true;
}

bool ZELREGISTRY::COPYENTRY(const QString& subkey, ZELREGISTRY& target, const QString& entry) {
    // This refusal comes before any store call, so LASTERROR keeps its earlier value and only the
    // returned false shows it.
    if (holdsKey(target, BUILDSUBKEY(subkey), false)) return false;
    const quint32 type = GETDATATYPE(subkey, entry);
    if (lastError_ != kRegSuccess) return false;
    QByteArray data(GETDATASIZE(subkey, entry), '\0');
    data.resize(GETDATA(subkey, entry, data.data(), quint32(data.size())));
    if (lastError_ != kRegSuccess) return false;
    target.PUTDATA(QString(), entry, data.constData(), quint32(data.size()), type);
    // The write's status lives in the target. After a failed write this object's LASTERROR still
    // shows the successful read, and the overloads taking a path drop their target object, so
    // there only the result tells.
    return target.LASTERROR() == kRegSuccess;
}

bool ZELREGISTRY::COPYENTRY(const QString& subkey, const QString& target, const QString& entry) {
    ZELREGISTRY t = CREATESUBKEYOBJECT(target);
    return COPYENTRY(subkey, t, entry);
}

bool ZELREGISTRY::COPYENTRIES(const QString& subkey, ZELREGISTRY& target) {
    // The KEYEXIST test is needed because GETENTRIES answers an empty list for a missing key,
    // which would otherwise pass as a successful copy.
    if (holdsKey(target, BUILDSUBKEY(subkey), false) || !KEYEXIST(subkey)) return false;
    // The first failure ends the copying; values already written stay at the target.
    for (const QString& name : GETENTRIES(subkey))
        if (!COPYENTRY(subkey, target, name)) return false;
    return true;
}

bool ZELREGISTRY::COPYENTRIES(const QString& subkey, const QString& target) {
    ZELREGISTRY t = CREATESUBKEYOBJECT(target);
    return COPYENTRIES(subkey, t);
}

bool ZELREGISTRY::copySections(const QString& subkey, ZELREGISTRY& target, bool withValues) {
    // A target inside the source would grow while it is copied.
    if (holdsKey(target, BUILDSUBKEY(subkey), true) || !KEYEXIST(subkey)) return false;
    if (withValues) COPYENTRIES(subkey, target);
    for (const QString& name : GETSECTIONS(subkey)) {
        // Each subkey gets its own clone, so `target` stays where it is for the next name. Copying
        // the subkeys of "a" to "x", with "a\b\c" below, moves one clone to "x\b" and, in the
        // nested call, another to "x\b\c".
        ZELREGISTRY t = target.CLONESELF();
        t.MOVEDOWNTO(name);
        const QString from = REGJOINKEYPATH(subkey, name);
        if (!COPYENTRIES(from, t) || !COPYSECTIONS(from, t)) return false;
    }
    return true;
}

bool ZELREGISTRY::COPYSECTIONS(const QString& subkey, ZELREGISTRY& target) {
    return copySections(subkey, target, false);
}

bool ZELREGISTRY::COPYSECTIONS(const QString& subkey, const QString& target) {
    ZELREGISTRY t = CREATESUBKEYOBJECT(target);
    return COPYSECTIONS(subkey, t);
}

bool ZELREGISTRY::COPYSECTION(const QString& subkey, ZELREGISTRY& target) {
    return copySections(subkey, target, true);
}

bool ZELREGISTRY::COPYSECTION(const QString& subkey, const QString& target) {
    ZELREGISTRY t = CREATESUBKEYOBJECT(target);
    return COPYSECTION(subkey, t);
}

bool ZELREGISTRY::MOVEENTRY(const QString& subkey, ZELREGISTRY& target, const QString& entry) {
    // The order in the && matters: a copy that is refused or fails, also one onto the same value,
    // never reaches the deletion.
    return COPYENTRY(subkey, target, entry) && DELETEENTRY(subkey, entry);
}

bool ZELREGISTRY::MOVEENTRY(const QString& subkey, const QString& target, const QString& entry) {
    ZELREGISTRY t = CREATESUBKEYOBJECT(target);
    return MOVEENTRY(subkey, t, entry);
}

bool ZELREGISTRY::MOVEENTRIES(const QString& subkey, ZELREGISTRY& target) {
    return COPYENTRIES(subkey, target) && DELETEENTRIES(subkey);
}

bool ZELREGISTRY::MOVEENTRIES(const QString& subkey, const QString& target) {
    ZELREGISTRY t = CREATESUBKEYOBJECT(target);
    return MOVEENTRIES(subkey, t);
}

bool ZELREGISTRY::MOVESECTION(const QString& subkey, ZELREGISTRY& target) {
    return COPYSECTION(subkey, target) && DELETESECTION(subkey);
}

bool ZELREGISTRY::MOVESECTION(const QString& subkey, const QString& target) {
    ZELREGISTRY t = CREATESUBKEYOBJECT(target);
    return MOVESECTION(subkey, t);
}

ZELREGISTRY& ZELREGISTRY::MOVESECTIONS(const QString& subkey, ZELREGISTRY& target) {
    // Listed before the copy, because a target above the source may add subkeys to it. Moving the
    // sections of "a" up to the object's own key, with "a\a\b" present, copies that one to "a\b";
    // a later listing would include "b" and delete it.
    const QStringList names = GETSECTIONS(subkey);
    if (COPYSECTIONS(subkey, target))
        for (const QString& name : names) DELETESECTION(REGJOINKEYPATH(subkey, name));
    return *this;
}

ZELREGISTRY& ZELREGISTRY::MOVESECTIONS(const QString& subkey, const QString& target) {
    ZELREGISTRY t = CREATESUBKEYOBJECT(target);
    return MOVESECTIONS(subkey, t);
}

bool ZELREGISTRY::SAVEKEY(const QString& file) {
    RegistryHandle key;
    // Asks the store directly for write access instead of calling _OPENKEY, which would derive the
    // access from READONLY.
    lastError_ = store_.openKey(useKey_, subkey_, true, key);
    if (lastError_ == kRegSuccess) lastError_ = store_.saveKey(key, rt::resolvePath(file));
    return lastError_ == kRegSuccess;
}

bool ZELREGISTRY::RESTOREKEY(const QString& file) {
    RegistryHandle key;
    lastError_ = store_.openKey(useKey_, subkey_, true, key);
    if (lastError_ == kRegSuccess) lastError_ = store_.restoreKey(key, rt::resolvePath(file));
    return lastError_ == kRegSuccess;
}

bool ZELREGISTRY::REPLACEKEY(const QString& newFile, const QString& backupFile) {
    QString backup = backupFile.isEmpty() ? QString() : rt::resolvePath(backupFile);
    const bool temporary = backup.isEmpty();
    // TEMPFILENAME creates the file as well as naming it, so the removal below also has to run
    // when the key does not open. A failure here leaves lastError_ untouched.
    if (temporary && !TEMPFILENAME(backup, QStringLiteral("Zel"))) return false;
    RegistryHandle key = _OPENKEY(QString());
    if (key.open) {
        lastError_ = store_.replaceKey(key, rt::resolvePath(newFile), backup);
        _CLOSEKEY(key);
    }
    if (temporary) rt::openFolder(rt::folderOf(backup)).remove(rt::fileNameOf(backup));
    return lastError_ == kRegSuccess;
}

QByteArray ZELREGISTRY::_EXPORTENTRYTOSTRING(const QString& subkey, const QString& entry) {
    const quint32 type = GETDATATYPE(subkey, entry);
    if (lastError_ != kRegSuccess) return {};
    QByteArray data(GETDATASIZE(subkey, entry), '\0');
    data.resize(GETDATA(subkey, entry, data.data(), quint32(data.size())));
    // Backslashes in a name are escaped too, so the line reads back as the
    // name it was written from.
    QByteArray line = entry.isEmpty() ? QByteArray("@") : '"' + escaped(entry.toUtf8(), true) + '"';
    switch (type) {
        case 1:
            return line + "=\"" + escaped(textBytes(data), true) + '"';
        case 4: {
            char bytes[4] = {};
            // Copies four bytes at most and leaves zeros for missing ones, so the line has eight
            // digits in any case: the bytes 01 02 are written as 00000201.
            std::memcpy(bytes, data.constData(), std::size_t(std::min<qsizetype>(data.size(), 4)));
            return line +
                   "=dword:" + HEXSTRINGRIGHT(quint32(doubleWord(bytes, false)), 8).toLatin1();
        }
        case 3:
            return line + "=hex:" + hexBytes(data);
        default:
            // The type is written as a decimal number in the parentheses, so a type-7 value starts
            // with hex(7): and its bytes follow, terminating NULs included.
            return line + "=hex(" + QByteArray::number(type) + "):" + hexBytes(data);
    }
}

ZELREGISTRY& ZELREGISTRY::_EXPORTSECTIONTOFILE(const QString& subkey, ZELFILEBIN& file) {
    const QString path = BUILDSUBKEY(subkey);
    const QString keyLine =
        u'[' + USEKEYSTRING() + (path.isEmpty() ? QString() : u'\\' + path) + u']';
    const QStringList names = GETENTRIES(subkey);
    if (!file.ISOPEN()) return *this;
    file.WRITELINE(keyLine.toUtf8());
    for (const QString& name : names) file.WRITELINE(_EXPORTENTRYTOSTRING(subkey, name));
    // An empty line separates this key's block from the next one.
    file.WRITELINE(QByteArray());
    return *this;
}

bool ZELREGISTRY::EXPORTTOFILE(const QString& subkey, const QString& file) {
    ZELFILEBIN f(file);
    return EXPORTTOFILE(subkey, f);
}

bool ZELREGISTRY::EXPORTTOFILE(const QString& subkey, ZELFILEBIN& file) {
    if (!KEYEXIST(subkey)) return false;
    // Only the outermost call can find the file closed. The nested calls for subkeys get it open,
    // so they neither repeat the header nor close it, and each key's block comes before those of
    // its subkeys.
    const bool owned = !file.ISOPEN();
    if (owned && file.CREATE() >= 0) {
        file.WRITELINE("REGEDIT4");
        file.WRITELINE(QByteArray());
    }
    bool ok = file.ISOPEN() && file.ERRORCODE() == 0;
    if (ok) {
        _EXPORTSECTIONTOFILE(subkey, file);
        ok = file.ERRORCODE() == 0;
    }
    if (ok)
        for (const QString& name : GETSECTIONS(subkey))
            if (!(ok = EXPORTTOFILE(REGJOINKEYPATH(subkey, name), file))) break;
    if (owned && file.ISOPEN()) file.CLOSE();
    return ok;
}

QString REGJOINKEYPATH(const QString& path, const QString& name) {
    QString p = path;
    QString n = name;
    p.replace(u'/', u'\\');
    n.replace(u'/', u'\\');
    QString joined;
    if (n.startsWith(u'\\'))
        joined = p.endsWith(u'\\') ? p + n.mid(1) : p + n;
    else if (p.endsWith(u'\\') || p.isEmpty())
        joined = p + n;
    else
        joined = p + u'\\' + n;
    // Also covers an empty name: "a" and "" first join to "a" with a backslash behind it, which is
    // cut off again.
    if (joined.endsWith(u'\\') && !(joined.size() >= 2 && joined[joined.size() - 2] == u':'))
        joined.chop(1);
    return joined;
}

QString REGKEYPATHPART(const QString& path) {
    QString p = path;
    if (p.size() >= 2 && p[1] == u':') p.remove(0, 2);
    if (p.endsWith(u'\\')) p.chop(1);
    // "a\b\c" gives "a\b", and a single name has no backslash and gives an empty path, which is
    // how MOVEUPTO arrives at the root.
    const qsizetype last = p.lastIndexOf(u'\\');
    p = last < 0 ? QString() : p.left(last);
    if (p.endsWith(u'\\')) p.chop(1);
    return p;
}

QString HEXSTRINGRIGHT(quint32 number, int digits) {
    if (digits <= 0) return {};
    // Padded to eight digits before the cut: 0x1f with two digits gives "1f", with four "001f".
    // More than eight digits cannot be had.
    return QStringLiteral("%1").arg(number, 8, 16, QChar(u'0')).right(digits);
}

bool TEMPFILENAME(QString& name, const QString& prefix, const QString& directory) {
    if (directory.size() > 259) return false;
    // The folder walked once; each name tried is made through its handle.
    const rt::Folder dir = rt::openFolder(directory.isEmpty() ? QDir::tempPath() : directory);
    if (!dir.isOpen()) return false;
    const QString head = prefix.left(3).toLower();
    const quint32 start = QRandomGenerator::global()->bounded(1u, 0x10000u);
    for (quint32 i = 0; i < 0xFFFF; ++i) {
        // Starts at a random number and wraps from 0xFFFF to 1, so the loop tries each number once
        // and 0 never occurs. With start 0xFFFF, i = 0 gives 0xFFFF and i = 1 gives 1.
        const quint32 unique = (start + i - 1) % 0xFFFF + 1;  // 1 ... 0xFFFF
        const QString file = head + HEXSTRINGRIGHT(unique, 4) + QStringLiteral(".tmp");
        if (rt::openToWrite(dir, file, std::nullopt, {rt::Opening::New})) {
            name = dir.pathOf(file);
            return true;
        }
        // Only a name already taken is worth another try; other errors would likely meet the next
        // name as well. errno has to be read before any further call can change it.
        if (errno != EEXIST) return false;
    }
    return false;
}

}  // namespace qf::util
