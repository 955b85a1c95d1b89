/*
 * Keeps a tree of registry keys in memory and turns it into JSON text and back. Lookups walk down
 * name by name without regard to case, subkeys are inserted in sorted place, and values keep the
 * order of their first setting. Encoding recurses from the top key downwards; decoding checks the
 * format and version first, then rebuilds the tree by the same recursion and rejects the whole
 * text at the first bad piece. Pointers and references handed out point into the lists themselves,
 * so they hold until that list, or one above it, changes.
 */
#include "util/settings/registrytree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>

namespace qf::util {

namespace {

// Decoding compares both constants for equality, so changing either one makes files written before
// unreadable to the store.
const QString kFormat = QStringLiteral("quillfern registry key");
constexpr int kVersion = 1;

bool sameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The order of subkeys: by upper-case name.
bool listedBefore(const QString& a, const QString& b) {
    // Upper case decides where characters between the two letter ranges go: '_' (0x5F) sorts after
    // 'Z' (0x5A), whereas lower-casing would put it before every letter.
    return a.toUpper() < b.toUpper();
}

bool isHex(const QString& text) {
    // QByteArray::fromHex skips characters it does not know instead of failing, so damaged digits
    // must be caught here. An empty text passes and stands for a value without bytes.
    if (text.size() % 2 != 0) return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
}

QJsonObject keyToJson(const RegistryKey& key) {
    QJsonArray values;
    // JSON numbers are doubles, which hold any quint32 exactly, so the type number survives the
    // round trip.
    for (const RegistryValue& v : key.values)
        values.append(QJsonObject{{"name", v.name},
                                  {"type", double(v.type)},
                                  {"data", QString::fromLatin1(v.data.toHex())}});
    QJsonArray subkeys;
    for (const RegistryKey& k : key.subkeys) subkeys.append(keyToJson(k));
    // A key without a valid write time stores an empty text, which keyFromJson takes back as an
    // invalid time.
    return QJsonObject{
        {"name", key.name},
        {"class", key.className},
        {"written", key.written.isValid() ? key.written.toString(Qt::ISODateWithMs) : QString()},
        {"values", values},
        {"keys", subkeys}};
}

// `top` exempts the outermost key from the name check, as no path has to spell its name; the
// recursion passes false for the subkeys.
std::optional<RegistryKey> keyFromJson(const QJsonValue& json, bool top) {
    const QJsonObject o = json.toObject();
    if (!json.isObject() || !o.value("name").isString() || !o.value("class").isString() ||
        !o.value("written").isString() || !o.value("values").isArray() ||
        !o.value("keys").isArray())
        return std::nullopt;
    RegistryKey key;
    key.name = o.value("name").toString();
    // Splitting gives back the very same single name just when it is non-empty and without
    // separators: "a/b" gives two names and "" gives none. A subkey failing this could not be
    // reached by a path.
    if (!top && registryPathNames(key.name) != QStringList{key.name}) return std::nullopt;
    key.className = o.value("class").toString();
    const QString written = o.value("written").toString();
    if (!written.isEmpty()) {
        key.written = QDateTime::fromString(written, Qt::ISODateWithMs);
        if (!key.written.isValid()) return std::nullopt;
        key.written = key.written.toUTC();
    }
    for (const QJsonValue& jv : o.value("values").toArray()) {
        const QJsonObject v = jv.toObject();
        // A missing or non-numeric type becomes -1 and fails the range test below. That test also
        // has to precede the cast, since converting an out-of-range double to quint32 is
        // undefined; the comparison after it refuses fractions such as 1.5.
        const double type = v.value("type").toDouble(-1);
        const QString data = v.value("data").toString();
        if (!jv.isObject() || !v.value("name").isString() || !v.value("data").isString() ||
            type < 0 || type > 4294967295.0 || type != double(quint32(type)) || !isHex(data))
            return std::nullopt;
        const QString name = v.value("name").toString();
        // "Path" and "PATH" count as one name here; value() would find just the first of them.
        if (key.value(name)) return std::nullopt;
        key.values.append({name, quint32(type), QByteArray::fromHex(data.toLatin1())});
    }
    for (const QJsonValue& jk : o.value("keys").toArray()) {
        std::optional<RegistryKey> sub = keyFromJson(jk, false);
        if (!sub || key.subkey(sub->name)) return std::nullopt;
        key.subkeys.append(std::move(*sub));
    }
    // A file may list its subkeys in another order, and addSubkey finds its place on the
    // assumption that the list is sorted.
    std::stable_sort(
        key.subkeys.begin(), key.subkeys.end(),
        [](const RegistryKey& a, const RegistryKey& b) { return listedBefore(a.name, b.name); });
    return key;
}

}  // namespace

RegistryKey* RegistryKey::find(const QStringList& names) {
    RegistryKey* key = this;
    for (const QString& name : names)
        if (!(key = key->subkey(name))) return nullptr;
    return key;
}

const RegistryKey* RegistryKey::find(const QStringList& names) const {
    // Casting const away is sound because the walk modifies nothing, and the result is const
    // again.
    return const_cast<RegistryKey*>(this)->find(names);
}

RegistryKey* RegistryKey::subkey(QStringView name) {
    for (RegistryKey& k : subkeys)
        if (sameName(k.name, name)) return &k;
    return nullptr;
}

RegistryKey& RegistryKey::addSubkey(const QString& name, const QString& className,
                                    const QDateTime& written) {
    // The new key goes before the first one sorting after it: "b" added to "A", "C" lands at index
    // 1, and with no such key it goes to the end. Duplicates are not looked for, so the caller
    // must check subkey() first.
    const auto at = std::find_if(subkeys.begin(), subkeys.end(),
                                 [&](const RegistryKey& k) { return listedBefore(name, k.name); });
    RegistryKey key;
    key.name = name;
    key.className = className;
    key.written = written;
    return *subkeys.insert(at, std::move(key));
}

bool RegistryKey::removeSubkey(QStringView name) {
    return subkeys.removeIf([&](const RegistryKey& k) { return sameName(k.name, name); }) > 0;
}

const RegistryValue* RegistryKey::value(QStringView name) const {
    for (const RegistryValue& v : values)
        if (sameName(v.name, name)) return &v;
    return nullptr;
}

void RegistryKey::setValue(const QString& name, quint32 type, const QByteArray& data) {
    // An existing value keeps its position and the spelling of its name; just type and bytes
    // change.
    for (RegistryValue& v : values)
        if (sameName(v.name, name)) {
            v.type = type;
            v.data = data;
            return;
        }
    values.append({name, type, data});
}

bool RegistryKey::removeValue(QStringView name) {
    return values.removeIf([&](const RegistryValue& v) { return sameName(v.name, name); }) > 0;
}

QStringList registryPathNames(QStringView path) {
    QStringList names;
    qsizetype from = 0;
    // The index runs one past the end, so the end of the path closes the last name like a
    // separator. For "A//B/", "A" is taken at 1, nothing at 2 as from is 2 too, "B" at 4, and
    // nothing at 5.
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != u'\\' && path[i] != u'/') continue;
        if (i > from) names.append(path.sliced(from, i - from).toString());
        from = i + 1;
    }
    return names;
}

QByteArray encodeRegistryKey(const RegistryKey& key) {
    const QJsonObject file{{"format", kFormat}, {"version", kVersion}, {"key", keyToJson(key)}};
    return QJsonDocument(file).toJson(QJsonDocument::Indented);
}

std::optional<RegistryKey> decodeRegistryKey(const QByteArray& text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject file = doc.object();
    // A missing field reads as an empty text or as 0, so it fails the same comparison as a wrong
    // one.
    if (file.value("format").toString() != kFormat || file.value("version").toInt() != kVersion)
        return std::nullopt;
    return keyFromJson(file.value("key"), true);
}

}  // namespace qf::util
