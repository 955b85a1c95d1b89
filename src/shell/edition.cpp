/*
 * Turns an edition name into an Edition and builds the caption part that shows it. versionCaption
 * opens a bracket that captionTail closes, so the two have to change together: version 4.0 with
 * Harwick gives " - (Version 4.0), The Harwick Company Edition".
 */
#include "shell/edition.h"

namespace qf::shell {

Edition editionFromName(const QString& name, bool* ok) {
    // Trimming first makes a name of spaces alone count as empty, which is Standard with ok true.
    const QString n = name.trimmed();
    if (ok) *ok = true;
    if (n.isEmpty() || n.compare(u"Standard", Qt::CaseInsensitive) == 0) return Edition::Standard;
    if (n.compare(u"Harwick", Qt::CaseInsensitive) == 0) return Edition::Harwick;
    if (n.compare(u"Selbrook", Qt::CaseInsensitive) == 0) return Edition::Selbrook;
    if (n.compare(u"Penmore", Qt::CaseInsensitive) == 0) return Edition::Penmore;
    if (ok) *ok = false;
    return Edition::Standard;
}

QString captionTail(Edition e) {
    switch (e) {
        case Edition::Harwick:
            return QStringLiteral("), The Harwick Company Edition");
        case Edition::Selbrook:
            return QStringLiteral("), Selbrook Press Edition");
        case Edition::Penmore:
            return QStringLiteral("), Penmore Edition");
        case Edition::Standard:
            break;
    }
    return QStringLiteral(")");
}

QString versionCaption(const QString& version, Edition e) {
    if (version.trimmed().isEmpty()) return {};
    return QStringLiteral(" - (Version ") + version + captionTail(e);
}

}  // namespace qf::shell
