#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

#include "util/settings/registrytree.h"

namespace qf::util {

// The four root keys, by the numbers the registry gives them.
enum RegistryRoot : quint32 {
    kClassesRoot = 0x80000000u,
    kCurrentUser = 0x80000001u,
    kLocalMachine = 0x80000002u,
    kUsers = 0x80000003u,
};

// The root's name ("HKEY_CURRENT_USER", ...); empty for any other number.
QString registryRootName(quint32 root);

// Statuses the store answers, with the registry's numbers.
enum RegistryStatus : qint32 {
    kRegSuccess = 0,
    kRegNotFound = 2,        // key, value or file missing
    kRegAccessDenied = 5,    // a write through a read-only key, a root deleted, a key with subkeys
    kRegInvalidHandle = 6,   // not one of the four roots
    kRegMoreData = 234,      // a buffer too small for the value
    kRegNoMoreItems = 259,   // an index past the last value or subkey
    kRegBadDatabase = 1009,  // a store or subtree file that does not read as one
    kRegCantWrite = 1013,    // a file that cannot be written
    kRegKeyDeleted = 1018,   // the key of a handle is gone
};

// A key as the store opens it. It holds nothing open: each call finds the key
// again by its path, so a key deleted meanwhile answers kRegKeyDeleted.
struct RegistryHandle {
    quint32 root = 0;
    QStringList names;  // the path below the root
    bool writable = false;
    bool open = false;
};

// What the store reports about a key; name lengths are in bytes of UTF-8.
struct RegistryKeyFigures {
    quint32 subkeys = 0;
    quint32 maxSubkeyLen = 0;
    quint32 values = 0;
    quint32 maxValueNameLen = 0;
    quint32 maxValueLen = 0;
    QDateTime written;  // UTC
};

// A file-backed store of the four roots: one file per root in one folder,
// read afresh by every call, so several objects and processes share it. A
// change takes the root's lock file, reads the file, and replaces it whole
// and atomically, so readers see the old tree or the new one and a refused
// change leaves the file as it was. A missing file is an empty root. A file
// that does not decode makes every call on its root fail with
// kRegBadDatabase and is never overwritten.
//
// Key paths are key names separated by '\' (or '/'); an empty path is the
// root. Each call answers its status.
class RegistryStore {
public:
    // The store in `folder`; empty: the user's configuration folder.
    explicit RegistryStore(const QString& folder = QString());

    QString folder() const { return folder_; }
    // The file that holds `root`; empty for a number that is not a root.
    QString storeFile(quint32 root) const;

    qint32 openKey(quint32 root, const QString& path, bool writable, RegistryHandle& key) const;
    // Opens the key for writing, making the missing keys along the path with
    // the class text `className`.
    qint32 createKey(quint32 root, const QString& path, const QString& className,
                     RegistryHandle& key);
    // The root itself is never deleted (kRegAccessDenied), nor a key that
    // still has subkeys.
    qint32 deleteKey(quint32 root, const QString& path);

    qint32 queryValue(const RegistryHandle& key, const QString& name, quint32* type,
                      QByteArray* data) const;
    qint32 setValue(const RegistryHandle& key, const QString& name, quint32 type,
                    const QByteArray& data);
    qint32 deleteValue(const RegistryHandle& key, const QString& name);
    // The name at `index` of the values or of the subkeys, in their order.
    qint32 enumValue(const RegistryHandle& key, quint32 index, QString& name) const;
    qint32 enumKey(const RegistryHandle& key, quint32 index, QString& name) const;
    qint32 queryInfo(const RegistryHandle& key, RegistryKeyFigures& figures) const;

    // The key with its subtree into a subtree file at the absolute `file`.
    qint32 saveKey(const RegistryHandle& key, const QString& file) const;
    // The key's class, values and subtree become those of a subtree file.
    qint32 restoreKey(const RegistryHandle& key, const QString& file);
    // As restoreKey, after saving the key as it was to `backupFile`; when
    // either file fails, the key stays as it was.
    qint32 replaceKey(const RegistryHandle& key, const QString& newFile, const QString& backupFile);

private:
    qint32 load(quint32 root, RegistryKey& tree) const;
    // Runs `change` on the root's tree under its lock; writes the tree back
    // when it answers kRegSuccess and says it changed something.
    qint32 change(quint32 root, const std::function<qint32(RegistryKey&, bool&)>& change);
    // The handle's key in `tree`, or the status that says why there is none.
    static qint32 findKey(RegistryKey& tree, const RegistryHandle& key, RegistryKey*& found);

    QString folder_;
};

}  // namespace qf::util
