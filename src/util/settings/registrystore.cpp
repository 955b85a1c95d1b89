/*
 * Keeps a tree of registry keys for each root in a file of its own and answers key and value
 * operations with status codes. No tree is held between calls: a read loads the file, finds the
 * key by the names in its handle and answers from that copy. A modification goes through change,
 * which locks, loads, runs the given step on the tree and writes the result back only if the step
 * reports a change. Handles hold names rather than pointers, so a key deleted in the meantime is
 * noticed at the next call.
 */
#include "util/settings/registrystore.h"

#include <sys/file.h>

#include <QStandardPaths>
#include <cerrno>

#include "runtime/fs/atomicfile.h"
#include "runtime/fs/door.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/resolve.h"

namespace qf::util {

namespace {

struct RootName {
    quint32 root;
    const char* name;
};
// Each name serves as the name of the root key and, in lower case, as its file name. Changing one
// makes the store look for another file.
constexpr RootName kRootNames[] = {
    {kClassesRoot, "HKEY_CLASSES_ROOT"},
    {kCurrentUser, "HKEY_CURRENT_USER"},
    {kLocalMachine, "HKEY_LOCAL_MACHINE"},
    {kUsers, "HKEY_USERS"},
};

QDateTime now() {
    return QDateTime::currentDateTimeUtc();
}

// Reads a whole file: kRegNotFound when it does not exist.
qint32 readFile(const QString& path, QByteArray& bytes) {
    const std::optional<QByteArray> read = rt::readRegularFile(path);
    // errno has to be read before another call can change it. Any cause other than a missing file
    // is reported as access denied, so load does not mistake an unreadable store for an empty one.
    if (!read) return errno == ENOENT ? kRegNotFound : kRegAccessDenied;
    bytes = *read;
    return kRegSuccess;
}

qint32 readSubtreeFile(const QString& path, RegistryKey& key) {
    QByteArray bytes;
    // This form, used throughout the file, relies on kRegSuccess being 0: any other status is
    // returned at once.
    if (const qint32 status = readFile(path, bytes)) return status;
    std::optional<RegistryKey> decoded = decodeRegistryKey(bytes);
    if (!decoded) return kRegBadDatabase;
    // `key` is assigned only after decoding has worked, so a failure leaves the caller's tree as
    // it was.
    key = std::move(*decoded);
    return kRegSuccess;
}

qint32 writeSubtreeFile(const QString& path, const RegistryKey& key) {
    return rt::atomicWrite(path, encodeRegistryKey(key)) ? kRegSuccess : kRegCantWrite;
}

// The class, values and subtree of `from` put in place of `key`'s.
void takeContent(RegistryKey& key, const RegistryKey& from) {
    // The key's own name is not taken over, so it stays where it is in its parent whatever the
    // saved subtree was called.
    key.className = from.className;
    key.values = from.values;
    key.subkeys = from.subkeys;
    key.written = now();
}

quint32 utf8Length(const QString& text) {
    return quint32(text.toUtf8().size());
}

// An exclusive lock on the lock file `name` of `folder`, made where it is
// missing and reached through the folder's handle, released when it goes out
// of scope (or with the process).
class FileLock {
public:
    FileLock(const rt::Folder& folder, const QString& name) {
        // A lock file of the store's own, no file the program holds.
        fd_ = rt::openToWrite(folder, name, std::nullopt, {rt::Opening::InPlace});
        // The file is made only when missing. Another process may make it between the two
        // attempts; EEXIST then leads back to opening the existing one, so that both lock the same
        // file.
        if (!fd_ && errno == ENOENT) {
            fd_ = rt::openToWrite(folder, name, std::nullopt, {rt::Opening::New, {}, 0644});
            if (!fd_ && errno == EEXIST)
                fd_ = rt::openToWrite(folder, name, std::nullopt, {rt::Opening::InPlace});
        }
        if (!fd_) return;
        int rc;
        // flock waits for as long as another holder keeps the lock, and a signal can interrupt
        // that wait, so EINTR starts it again.
        do rc = ::flock(fd_.get(), LOCK_EX);
        while (rc != 0 && errno == EINTR);
        locked_ = rc == 0;
    }
    bool locked() const { return locked_; }

private:
    rt::Fd fd_;
    bool locked_ = false;
};

}  // namespace

QString registryRootName(quint32 root) {
    for (const RootName& r : kRootNames)
        if (r.root == root) return QString::fromLatin1(r.name);
    return {};
}

// An empty folder selects "registry" below the application's configuration location.
RegistryStore::RegistryStore(const QString& folder)
    : folder_(folder.isEmpty()
                  ? QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                        QStringLiteral("/registry")
                  : folder) {}

// For kCurrentUser this is hkey_current_user.json in the store's folder. An unknown root gives an
// empty path, which load and change turn into kRegInvalidHandle.
QString RegistryStore::storeFile(quint32 root) const {
    const QString name = registryRootName(root);
    return name.isEmpty() ? QString() : folder_ + u'/' + name.toLower() + QStringLiteral(".json");
}

qint32 RegistryStore::load(quint32 root, RegistryKey& tree) const {
    const QString file = storeFile(root);
    if (file.isEmpty()) return kRegInvalidHandle;
    const qint32 status = readSubtreeFile(file, tree);
    // A missing file counts as an empty root, so nothing has to be set up before the first use. A
    // file that does not decode keeps its error status.
    if (status == kRegNotFound) {
        tree = RegistryKey();
        tree.name = registryRootName(root);
        return kRegSuccess;
    }
    return status;
}

qint32 RegistryStore::change(quint32 root,
                             const std::function<qint32(RegistryKey&, bool&)>& change) {
    const QString file = storeFile(root);
    if (file.isEmpty()) return kRegInvalidHandle;
    // The store's folder walked, and made where it is missing, once; its
    // lock and its file reached through that handle.
    const rt::Folder folder = rt::makeFolders(folder_);
    if (!folder.isOpen()) return kRegCantWrite;
    const QString name = rt::fileNameOf(file);
    // Taken before the load and held until this function returns. If it were taken later, two
    // processes could load the same tree and the second write would drop the first one's change.
    // It lies on a file of its own, so it works before the store file exists.
    const FileLock lock(folder, name + QStringLiteral(".lock"));
    if (!lock.locked()) return kRegAccessDenied;
    RegistryKey tree;
    // A damaged file ends the call here, so it is not overwritten with a new tree.
    if (const qint32 status = load(root, tree)) return status;
    bool changed = false;
    // When the step fails, its half-made edits vanish with the local tree and the file stays as it
    // was.
    if (const qint32 status = change(tree, changed)) return status;
    if (!changed) return kRegSuccess;
    return rt::atomicWrite(folder, name, encodeRegistryKey(tree)) ? kRegSuccess : kRegCantWrite;
}

// `found` points into `tree`, so it may be used only while the caller's tree lives. A closed
// handle gives kRegInvalidHandle; an open one whose key is gone gives kRegKeyDeleted.
qint32 RegistryStore::findKey(RegistryKey& tree, const RegistryHandle& key, RegistryKey*& found) {
    if (!key.open) return kRegInvalidHandle;
    found = tree.find(key.names);
    return found ? kRegSuccess : kRegKeyDeleted;
}

qint32 RegistryStore::openKey(quint32 root, const QString& path, bool writable,
                              RegistryHandle& key) const {
    // Reset first, so a failed open does not leave the caller with the previous handle.
    key = RegistryHandle();
    RegistryKey tree;
    if (const qint32 status = load(root, tree)) return status;
    const QStringList names = registryPathNames(path);
    if (!tree.find(names)) return kRegNotFound;
    key = {root, names, writable, true};
    return kRegSuccess;
}

qint32 RegistryStore::createKey(quint32 root, const QString& path, const QString& className,
                                RegistryHandle& key) {
    key = RegistryHandle();
    const QStringList names = registryPathNames(path);
    // Walks down the path and adds what is missing. If the first of two names exists, only the
    // second is added and the first gets a new written time. Every key added on the way gets
    // className, while existing ones keep theirs. When all exist, changed stays false and no file
    // is written.
    const qint32 status = change(root, [&](RegistryKey& tree, bool& changed) -> qint32 {
        RegistryKey* at = &tree;
        for (const QString& name : names) {
            RegistryKey* next = at->subkey(name);
            if (!next) {
                at->written = now();
                next = &at->addSubkey(name, className, now());
                changed = true;
            }
            at = next;
        }
        return kRegSuccess;
    });
    // The handle is filled only after the change has reached the file.
    if (status == kRegSuccess) key = {root, names, true, true};
    return status;
}

qint32 RegistryStore::deleteKey(quint32 root, const QString& path) {
    const QStringList names = registryPathNames(path);
    if (registryRootName(root).isEmpty()) return kRegInvalidHandle;
    // An empty path means the root itself, which cannot be deleted. The test also guards first()
    // and last() below, which need at least one name.
    if (names.isEmpty()) return kRegAccessDenied;
    return change(root, [&](RegistryKey& tree, bool& changed) -> qint32 {
        RegistryKey* parent = tree.find(names.first(names.size() - 1));
        const RegistryKey* target = parent ? parent->subkey(names.last()) : nullptr;
        if (!target) return kRegNotFound;
        // Only a key without subkeys can go, so a subtree has to be deleted from its leaves
        // upward.
        if (!target->subkeys.isEmpty()) return kRegAccessDenied;
        // `target` must not be used after this line, as it points to the removed key.
        parent->removeSubkey(names.last());
        parent->written = now();
        changed = true;
        return kRegSuccess;
    });
}

qint32 RegistryStore::queryValue(const RegistryHandle& key, const QString& name, quint32* type,
                                 QByteArray* data) const {
    RegistryKey tree;
    RegistryKey* found = nullptr;
    if (const qint32 status = load(key.root, tree)) return status;
    if (const qint32 status = findKey(tree, key, found)) return status;
    const RegistryValue* value = found->value(name);
    if (!value) return kRegNotFound;
    // Either output may be null when the caller wants only the other, or only to know that the
    // value exists.
    if (type) *type = value->type;
    if (data) *data = value->data;
    return kRegSuccess;
}

qint32 RegistryStore::setValue(const RegistryHandle& key, const QString& name, quint32 type,
                               const QByteArray& data) {
    // A closed handle passes this test on purpose of order: findKey answers for it inside change,
    // with kRegInvalidHandle instead of access denied.
    if (key.open && !key.writable) return kRegAccessDenied;
    return change(key.root, [&](RegistryKey& tree, bool& changed) -> qint32 {
        RegistryKey* found = nullptr;
        if (const qint32 status = findKey(tree, key, found)) return status;
        found->setValue(name, type, data);
        found->written = now();
        changed = true;
        return kRegSuccess;
    });
}

qint32 RegistryStore::deleteValue(const RegistryHandle& key, const QString& name) {
    if (key.open && !key.writable) return kRegAccessDenied;
    return change(key.root, [&](RegistryKey& tree, bool& changed) -> qint32 {
        RegistryKey* found = nullptr;
        if (const qint32 status = findKey(tree, key, found)) return status;
        if (!found->removeValue(name)) return kRegNotFound;
        found->written = now();
        changed = true;
        return kRegSuccess;
    });
}

qint32 RegistryStore::enumValue(const RegistryHandle& key, quint32 index, QString& name) const {
    RegistryKey tree;
    RegistryKey* found = nullptr;
    if (const qint32 status = load(key.root, tree)) return status;
    if (const qint32 status = findKey(tree, key, found)) return status;
    // Indexes start at 0, so with three values 0 to 2 give names and 3 ends the enumeration. Each
    // call loads the tree again, so changes between calls may move a name to another index.
    if (index >= quint32(found->values.size())) return kRegNoMoreItems;
    name = found->values[index].name;
    return kRegSuccess;
}

qint32 RegistryStore::enumKey(const RegistryHandle& key, quint32 index, QString& name) const {
    RegistryKey tree;
    RegistryKey* found = nullptr;
    if (const qint32 status = load(key.root, tree)) return status;
    if (const qint32 status = findKey(tree, key, found)) return status;
    if (index >= quint32(found->subkeys.size())) return kRegNoMoreItems;
    name = found->subkeys[index].name;
    return kRegSuccess;
}

qint32 RegistryStore::queryInfo(const RegistryHandle& key, RegistryKeyFigures& figures) const {
    RegistryKey tree;
    RegistryKey* found = nullptr;
    if (const qint32 status = load(key.root, tree)) return status;
    if (const qint32 status = findKey(tree, key, found)) return status;
    // Cleared only after the key is found, so a failed call leaves the caller's figures alone.
    figures = RegistryKeyFigures();
    figures.subkeys = quint32(found->subkeys.size());
    // Lengths count UTF-8 bytes, not characters, and no closing NUL: a name of one "é" counts 2.
    for (const RegistryKey& k : found->subkeys)
        figures.maxSubkeyLen = std::max(figures.maxSubkeyLen, utf8Length(k.name));
    figures.values = quint32(found->values.size());
    for (const RegistryValue& v : found->values) {
        figures.maxValueNameLen = std::max(figures.maxValueNameLen, utf8Length(v.name));
        figures.maxValueLen = std::max(figures.maxValueLen, quint32(v.data.size()));
    }
    figures.written = found->written;
    return kRegSuccess;
}

// Writes the key and its subtree in the same encoding as the store's own files, which is what
// replaceKey reads back.
qint32 RegistryStore::saveKey(const RegistryHandle& key, const QString& file) const {
    RegistryKey tree;
    RegistryKey* found = nullptr;
    if (const qint32 status = load(key.root, tree)) return status;
    if (const qint32 status = findKey(tree, key, found)) return status;
    return writeSubtreeFile(file, *found);
}

qint32 RegistryStore::restoreKey(const RegistryHandle& key, const QString& file) {
    return replaceKey(key, file, QString());
}

qint32 RegistryStore::replaceKey(const RegistryHandle& key, const QString& newFile,
                                 const QString& backupFile) {
    if (key.open && !key.writable) return kRegAccessDenied;
    RegistryKey replacement;
    // Read before change takes the lock, so a missing or undecodable file fails without touching
    // the store.
    if (const qint32 status = readSubtreeFile(newFile, replacement)) return status;
    return change(key.root, [&](RegistryKey& tree, bool& changed) -> qint32 {
        RegistryKey* found = nullptr;
        if (const qint32 status = findKey(tree, key, found)) return status;
        // The backup is written from the old content, so it must come before takeContent. If it
        // fails, the store's file stays unchanged.
        if (!backupFile.isEmpty())
            if (const qint32 status = writeSubtreeFile(backupFile, *found)) return status;
        takeContent(*found, replacement);
        changed = true;
        return kRegSuccess;
    });
}

}  // namespace qf::util
