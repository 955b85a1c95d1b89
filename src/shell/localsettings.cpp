#include "shell/localsettings.h"

#include <QDir>
#include <QtDebug>
#include <cerrno>

#include "runtime/fs/atomicfile.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/resolve.h"
#include "util/settings/inidocument.h"

namespace qf::shell {

namespace {

const QString kWindow = QStringLiteral("Window");
const QString kGeometry = QStringLiteral("Geometry");

// A value as the IT wrote it; one in double quotes is read without them, as
// an earlier release wrote some.
QString unquoted(const std::optional<QString>& value) {
    const QString text = value.value_or(QString()).trimmed();
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
        return text.sliced(1, text.size() - 2).trimmed();
    return text;
}

}  // namespace

QString LocalSettings::fileName() {
    return rt::held(rt::Held::LocalSettings).prefix();
}

LocalSettings LocalSettings::load() {
    LocalSettings s;
    if (!rt::pathExists(fileName())) return s;
    const QString file = rt::resolvePath(fileName());
    QString why;
    const std::optional<QByteArray> bytes = rt::readRegularFile(file, &why, kLargest);
    if (!bytes && errno == EFBIG)
        s.tooLarge = QStringLiteral(
                         "The settings file %1 was not read: %2, and a settings file "
                         "holds a few lines. The standard edition and settings are "
                         "used, and the file is left as it is. Make it the settings "
                         "file it should be, then start the program again.")
                         .arg(QDir::toNativeSeparators(file), why);
    const util::IniDocument ini = util::IniDocument::fromBytes(bytes.value_or(QByteArray()));
    // Above every section, as the README shows it; an earlier release moved
    // it into [General] when it saved the window.
    std::optional<QString> named = ini.valueBeforeSections(QStringLiteral("Edition"));
    if (!named) named = ini.value(QStringLiteral("General"), QStringLiteral("Edition"));
    bool known = true;
    const QString edition = unquoted(named);
    s.edition = editionFromName(edition, &known);
    if (!known)
        qWarning().noquote() << fileName() << ": unknown edition" << edition
                             << "- using the standard edition";
    const QString web = QStringLiteral("Web");
    s.vendorSite = unquoted(ini.value(web, QStringLiteral("Vendor")));
    s.partnerSite = unquoted(ini.value(web, QStringLiteral("Partner")));
    s.makerSite = unquoted(ini.value(web, QStringLiteral("Maker")));
    // What an earlier release wrote there ("@ByteArray(...)") does not
    // decode: the window then opens as the first time.
    const auto geometry =
        QByteArray::fromBase64Encoding(ini.value(kWindow, kGeometry).value_or(QString()).toLatin1(),
                                       QByteArray::AbortOnBase64DecodingErrors);
    if (geometry) s.windowGeometry = *geometry;
    return s;
}

void LocalSettings::saveWindowGeometry(const QByteArray& geometry) {
    // Only the window's entry changes: the file is the IT's, and every other
    // line of it (comments, values holding ';', sections of its own) stays
    // byte for byte.
    const QString file = rt::resolvePath(fileName());
    // A file there that cannot be read is not taken for an empty one, and
    // one too large to be the settings is left as it is.
    QString why;
    std::optional<QByteArray> bytes = QByteArray();
    if (rt::nameTaken(file) && !(bytes = rt::readRegularFile(file, &why, kLargest))) {
        qWarning().noquote() << "The window's size and place were not kept: cannot read" << file
                             << ":" << why;
        return;
    }
    util::IniDocument ini = util::IniDocument::fromBytes(*bytes);
    const QByteArray before = ini.bytes();
    ini.setValue(kWindow, kGeometry, QString::fromLatin1(geometry.toBase64()));
    if (ini.bytes() == before || ini.write(file, &why, rt::Held::LocalSettings)) return;
    // A folder that could not be flushed once the file took its name: the
    // entry is there, and the write's own words tell it, as every whole
    // file's writer tells it.
    if (const std::optional<QByteArray> now = rt::readRegularFile(file, nullptr, kLargest);
        now && *now == ini.bytes()) {
        qWarning().noquote() << why;
        return;
    }
    qWarning().noquote() << "The window's size and place were not kept:" << why;
}

}  // namespace qf::shell
