/*
 * Turns a product's constants and optional callbacks into answers for the shared editor: format
 * code, caption, extension and copy counts. Where a profile leaves a callback unset, the default
 * here applies. The profile methods are const and change no member.
 */
#include "editor/productprofile.h"

#include "editor/productextension.h"

namespace qf {

QString ProductProfile::formatOfStartKey(const QString& startKey) const {
    const QString format = startKey.left(4);
    // Any string starts with an empty prefix, so without the second test a profile lacking one
    // would accept any four characters as a format.
    if (!format.startsWith(prefix) || prefix.isEmpty()) return defaultFormat;
    return format;
}

QString ProductProfile::savedCaption(const QString& format, const QString& description,
                                     const QString& name) const {
    const bool withWord =
        captionWordFormats.isEmpty() || captionWordFormats.contains(format.trimmed());
    return (withWord ? captionWord : QString()) + description.trimmed() + QStringLiteral("  -  ") +
           name.trimmed();
}

std::optional<QString> ProductProfile::captionFor(CaptionMoment moment, const QString& format,
                                                  const QString& description,
                                                  const QString& name) const {
    if (caption) return caption(moment, format, description, name);
    // A stored design reads the same whether just saved or opened again;
    // only a new design, with no name yet, shows the bare prefix.
    if (moment == CaptionMoment::Load && name.trimmed().isEmpty()) return loadCaptionPrefix;
    return savedCaption(format, description, name);
}

ProductExtension* ProductProfile::makeExtension(QObject* editor) const {
    if (extension) {
        // The factory may itself return null; falling through then still gives the caller an
        // object to use.
        if (ProductExtension* made = extension(editor)) return made;
    }
    return new ProductExtension(editor);
}

int ceilDiv(int n, int divisor) {
    if (n <= 0 || divisor <= 0) return 0;
    // Adding divisor - 1 rounds up in integer division: 10 items by 4 give 13 / 4 = 3, while 8
    // give 11 / 4 = 2.
    return (n + divisor - 1) / divisor;
}

int itemsPerSheetPreset(int itemsPerSheet) {
    return itemsPerSheet >= 1 && itemsPerSheet <= 10 ? itemsPerSheet : 1;
}

int itemsPerSheetCopies(int n, int itemsPerSheet, int fallbackDivisor) {
    const bool inRange = itemsPerSheet >= 1 && itemsPerSheet <= 10;
    return ceilDiv(n, inRange ? itemsPerSheet : fallbackDivisor);
}

}  // namespace qf
