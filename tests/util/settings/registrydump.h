#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "util/settings/zelregistry.h"

namespace qf::test {

// The key `subkey` of `reg` with its subtree as lines, keys in pre-order:
// "<path relative to reg's key>" for a key, then "  <name>=<type>:<hex>" for
// each value, in the order the object lists them. Reads through the public
// operations only, so it creates nothing.
inline QStringList registryListing(util::ZELREGISTRY& reg, const QString& subkey = QString()) {
    QStringList lines{subkey.isEmpty() ? QStringLiteral(".") : subkey};
    for (const QString& name : reg.GETENTRIES(subkey)) {
        QByteArray data(qsizetype(reg.GETDATASIZE(subkey, name)), '\0');
        reg.GETDATA(subkey, name, data.data(), quint32(data.size()));
        lines.append(QStringLiteral("  %1=%2:%3")
                         .arg(name)
                         .arg(reg.GETDATATYPE(subkey, name))
                         .arg(QString::fromLatin1(data.toHex())));
    }
    for (const QString& name : reg.GETSECTIONS(subkey))
        lines += registryListing(reg, util::REGJOINKEYPATH(subkey, name));
    return lines;
}

}  // namespace qf::test
