#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>
#include <memory>

#include "util/files/zelfilebin.h"
#include "util/settings/registrystore.h"
#include "util/settings/zelconfigfile.h"
#include "util/settings/zelregkeyinfo.h"

namespace qf::util {

// One value as GETSECTION lists it: a text for types 0-3 and 6-8, a number
// for types 4 and 5.
struct RegistryEntry {
    QString name;
    QVariant value;
    quint32 type = 0;
};

// A settings store over one registry key: a root and a path below it (see
// RegistryStore, which keeps the keys in files). Sections are subkeys, given
// as paths relative to the object's key ("" is the key itself); entries are
// the key's values ("" is the unnamed value). The object holds no key open
// between calls. Every registry call records its status in LASTERROR (0, or
// a RegistryStatus); nothing throws or shows a message. Texts are stored as
// UTF-8.
//
// READONLY makes _OPENKEY open for reading, so that value deletion and
// REPLACEKEY are refused (5), and keeps the reads from creating values. It
// does not hold back writes that create their key (PUTDATA and the writes
// built on it), DELETESECTION, SAVEKEY or RESTOREKEY.
class ZELREGISTRY : public ZELCONFIGFILE {
public:
    static constexpr quint32 kKeyAllAccess = 0xF003F;
    static constexpr quint32 kKeyRead = 0x20019;
    // Characters WRITESTRING keeps of a text.
    static constexpr qsizetype kStringLimit = 2048;

    // `path` below `root`; a number that is not one of the four roots leaves
    // USEKEY at 0, and every key operation then fails with 6. `folder` holds
    // the store's files (empty: the user's configuration folder).
    explicit ZELREGISTRY(const QString& path = QString(), quint32 root = kLocalMachine,
                         const QString& folder = QString());

    // Position and settings.
    QString SUBKEY() const { return subkey_; }
    // Stores the text without surrounding blanks and one leading backslash.
    QString SUBKEY(const QString& path);
    QString FILENAME() const { return subkey_; }
    quint32 USEKEY() const { return useKey_; }
    // Only one of the four roots is taken; anything else changes nothing.
    quint32 USEKEY(quint32 root);
    QString USEKEYSTRING() const { return registryRootName(useKey_); }
    QString TYPE() const { return type_; }
    QString TYPE(const QString& className) { return type_ = className; }
    qint32 LASTERROR() const { return lastError_; }
    qint32 LASTERROR(qint32 status) { return lastError_ = status; }
    virtual bool READONLY() const { return readOnly_; }
    virtual bool READONLY(bool readOnly) { return readOnly_ = readOnly; }
    // Backslashes in SUBKEY plus 1.
    int KEYLEVEL() const { return int(subkey_.count(u'\\')) + 1; }
    // SUBKEY and a backslash and `name` (trimmed, one leading backslash
    // dropped); a blank name changes nothing. Answers SUBKEY.
    QString MOVEDOWNTO(const QString& name);
    // SUBKEY's parent, `levels` times; more levels than KEYLEVEL change
    // nothing. Answers SUBKEY.
    QString MOVEUPTO(int levels = 1);
    // Same root, path, class text and store; not read-only, LASTERROR 0.
    ZELREGISTRY CLONESELF() const;
    ZELREGISTRY CREATESUBKEYOBJECT(const QString& subkey) const;
    // The object's key's figures; nullptr when it does not open.
    virtual std::unique_ptr<ZELREGKEYINFO> KEYINFO();
    virtual quint32 KEY_ALL_ACCESS() const { return kKeyAllAccess; }
    virtual quint32 KEY_READ_ACCESS() const { return kKeyRead; }
    virtual quint32 KEY_ACCESS() const { return READONLY() ? KEY_READ_ACCESS() : KEY_ALL_ACCESS(); }

    // Raw values. GETDATATYPE and GETDATASIZE answer 0 on failure. GETDATA
    // copies the value into `buffer` of `count` bytes and answers its size;
    // a smaller buffer gets nothing, LASTERROR 234 and the size needed; no
    // buffer answers the size. The given count when the key does not open.
    quint32 GETDATATYPE(const QString& subkey = QString(), const QString& entry = QString());
    quint32 GETDATASIZE(const QString& subkey = QString(), const QString& entry = QString());
    quint32 GETDATA(const QString& subkey, const QString& entry, void* buffer, quint32 count = 0);
    // Makes the key (and those above it) when missing; the bytes verbatim.
    ZELREGISTRY& PUTDATA(const QString& subkey, const QString& entry, const void* data,
                         quint32 count, quint32 type);

    // Typed values. The reads never fail: a missing key or value answers the
    // default and, unless READONLY, is created holding it. A text read keeps
    // all bytes but a terminating NUL and drops trailing blanks; a double
    // word reads as text in decimal; other types read as an empty text.
    QString GETSTRING(const QString& subkey, const QString& entry,
                      const QString& defaultText = QStringLiteral(" ")) override;
    // Types 4 (little-endian) and 5 (big-endian) as a signed number; a value
    // of more than four bytes answers the default; other types 0.
    qint32 GETINT(const QString& subkey, const QString& entry, qint32 defaultValue = 0);
    // A type-7 value's texts; other types an empty list.
    QStringList GETSTRINGARRAY(const QString& subkey, const QString& entry,
                               const QStringList& defaultArray = QStringList{QString()});
    // The first kStringLimit characters and a NUL, type 1.
    ZELREGISTRY& WRITESTRING(const QString& subkey, const QString& entry,
                             const QString& text) override;
    ZELREGISTRY& WRITEINT(const QString& subkey, const QString& entry, qint32 number = 0);
    ZELREGISTRY& SETINT(const QString& subkey, const QString& entry, qint32 number) {
        return WRITEINT(subkey, entry, number);
    }
    ZELREGISTRY& WRITESTRINGARRAY(const QString& subkey, const QString& entry,
                                  const QStringList& array = QStringList{QString()});

    // Listing. Names in the key's order; a key that does not open gives an
    // empty list with LASTERROR 0.
    QStringList GETENTRIES(const QString& subkey = QString());
    QStringList GETSECTIONS(const QString& subkey = QString());
    QList<RegistryEntry> GETSECTION(const QString& subkey = QString());
    bool KEYEXIST(const QString& subkey = QString());
    bool ENTRYEXIST(const QString& subkey = QString(), const QString& entry = QString());

    // Deleting; each answers LASTERROR == 0. DELETESECTION deletes the key
    // with its subtree; a path that names a root is refused (5), nothing
    // deleted.
    bool DELETEENTRY(const QString& subkey = QString(), const QString& entry = QString());
    bool DELETEENTRIES(const QString& subkey = QString());
    bool DELETESECTION(const QString& subkey = QString());

    // Copying and moving into `target`'s key, or into the key a path below
    // this object's key names. A value is not copied onto itself, nor a key
    // onto itself or into its own subtree: those answer false and change
    // nothing. COPYSECTIONS copies the subkeys with their subtrees,
    // COPYSECTION the key's values too; a key with neither values nor
    // subkeys is not made at the target. A move deletes only after its copy
    // succeeded.
    bool COPYENTRY(const QString& subkey, ZELREGISTRY& target, const QString& entry);
    bool COPYENTRY(const QString& subkey, const QString& target, const QString& entry);
    bool COPYENTRIES(const QString& subkey, ZELREGISTRY& target);
    bool COPYENTRIES(const QString& subkey, const QString& target);
    bool COPYSECTIONS(const QString& subkey, ZELREGISTRY& target);
    bool COPYSECTIONS(const QString& subkey, const QString& target);
    bool COPYSECTION(const QString& subkey, ZELREGISTRY& target);
    bool COPYSECTION(const QString& subkey, const QString& target);
    bool MOVEENTRY(const QString& subkey, ZELREGISTRY& target, const QString& entry);
    bool MOVEENTRY(const QString& subkey, const QString& target, const QString& entry);
    bool MOVEENTRIES(const QString& subkey, ZELREGISTRY& target);
    bool MOVEENTRIES(const QString& subkey, const QString& target);
    bool MOVESECTION(const QString& subkey, ZELREGISTRY& target);
    bool MOVESECTION(const QString& subkey, const QString& target);
    ZELREGISTRY& MOVESECTIONS(const QString& subkey, ZELREGISTRY& target);
    ZELREGISTRY& MOVESECTIONS(const QString& subkey, const QString& target);

    // The object's key with its subtree to a subtree file of our own (a
    // relative name is in the start folder), and back: RESTOREKEY makes the
    // key's class, values and subtree those of the file. REPLACEKEY saves
    // the key as it is to `backupFile` (empty: a temporary file, erased
    // afterwards) and restores it from `newFile`. A file that is missing
    // (2) or does not read as a subtree file (1009) changes nothing.
    bool SAVEKEY(const QString& file);
    bool RESTOREKEY(const QString& file);
    bool REPLACEKEY(const QString& newFile, const QString& backupFile = QString());

    // The key with its subtree as REGEDIT4 text. A closed file object is
    // created, given the header and closed again; an open one is written
    // to and left open. False, no file made, when the key does not exist;
    // false when the file cannot be made or a line cannot be written.
    bool EXPORTTOFILE(const QString& subkey, const QString& file);
    bool EXPORTTOFILE(const QString& subkey, ZELFILEBIN& file);

protected:
    virtual qint32 _CLOSEKEY(RegistryHandle& key);
    virtual RegistryHandle _CREATEKEY(const QString& subkey);
    // One value line of the export, without its line end; empty when the
    // value's type cannot be read.
    virtual QByteArray _EXPORTENTRYTOSTRING(const QString& subkey, const QString& entry);
    virtual ZELREGISTRY& _EXPORTSECTIONTOFILE(const QString& subkey, ZELFILEBIN& file);
    virtual std::unique_ptr<ZELREGKEYINFO> _GETKEYINFO(const RegistryHandle& key);
    virtual RegistryHandle _OPENKEY(const QString& subkey);
    // The path below the root: SUBKEY, or SUBKEY and `subkey` joined by a
    // backslash; a blank `subkey` counts as empty.
    QString BUILDSUBKEY(const QString& subkey) const;
    ZELREGISTRY& DELETEONESECTION(const QString& subkey);

private:
    // Same root and store, and the path `fullPath` names the target's key
    // (or, with `orBelow`, a key above it).
    bool holdsKey(const ZELREGISTRY& target, const QString& fullPath, bool orBelow) const;
    bool copySections(const QString& subkey, ZELREGISTRY& target, bool withValues);

    QString subkey_;
    QString type_;
    qint32 lastError_ = 0;
    quint32 useKey_ = 0;
    bool readOnly_ = false;
    RegistryStore store_;
};

// `path` and `name` joined by one backslash ('/' read as '\'); a trailing
// backslash is dropped unless it follows ':'.
QString REGJOINKEYPATH(const QString& path, const QString& name);
// The parent path: a drive ("C:") and a trailing backslash dropped, the part
// before the last backslash, without a trailing backslash; empty for a path
// of one name.
QString REGKEYPATHPART(const QString& path);
// The last `digits` characters of the eight lower-case hexadecimal digits of
// `number`.
QString HEXSTRINGRIGHT(quint32 number, int digits);
// Makes a new empty file "<prefix's first three letters><four hexadecimal
// digits>.tmp" (in lower case) in `directory` (empty: the system's temporary
// folder) and sets `name` to its path. False, `name` unchanged, when the
// directory is longer than 259 characters, missing or full of such names.
bool TEMPFILENAME(QString& name, const QString& prefix, const QString& directory = QString());

}  // namespace qf::util
