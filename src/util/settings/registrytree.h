#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>
#include <optional>

namespace qf::util {

// One value of a registry key: its name (empty for the unnamed value), its
// type number and its bytes, kept exactly as they were set.
struct RegistryValue {
    QString name;
    quint32 type = 0;
    QByteArray data;
};

// A registry key with its subtree, in memory. Key and value names match
// without regard to letter case and keep the case they were made with.
// Subkeys stay in the order of their upper-case names, values in the order
// they were first set.
struct RegistryKey {
    QString name;
    QString className;
    QDateTime written;  // last write, UTC; invalid when not known
    QList<RegistryValue> values;
    QList<RegistryKey> subkeys;

    // The key `names` leads to below this one (this one for no names);
    // nullptr when one of them is missing.
    RegistryKey* find(const QStringList& names);
    const RegistryKey* find(const QStringList& names) const;
    RegistryKey* subkey(QStringView name);
    // Adds a new subkey in its place in the order and answers it.
    RegistryKey& addSubkey(const QString& name, const QString& className, const QDateTime& written);
    bool removeSubkey(QStringView name);

    const RegistryValue* value(QStringView name) const;
    // Replaces the type and bytes of the value of that name, or adds it at
    // the end.
    void setValue(const QString& name, quint32 type, const QByteArray& data);
    bool removeValue(QStringView name);
};

// The key names of a registry path: split at '\' and at '/', which no key
// name holds, empty names (doubled or outer separators) left out.
QStringList registryPathNames(QStringView path);

// The key with its subtree as the text of a store or subtree file: indented
// JSON, value bytes as hexadecimal digits. Decoding answers nothing for a
// text that is not such a file whole: bad JSON, a field missing or of the
// wrong kind, bytes that are not hexadecimal pairs, a key name that is empty
// or holds a separator, or two subkeys or values of one name.
QByteArray encodeRegistryKey(const RegistryKey& key);
std::optional<RegistryKey> decodeRegistryKey(const QByteArray& text);

}  // namespace qf::util
