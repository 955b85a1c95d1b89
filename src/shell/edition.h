#pragma once

#include <QString>

namespace qf::shell {

// The four editions; only the caption tail, the splash window and the Online
// and Order menu items differ between them.
enum class Edition { Standard, Harwick, Selbrook, Penmore };

// The edition named by a setting, without regard to letter case; nothing
// (empty) is the standard edition. `ok` is false for an unknown name, which
// also gives the standard edition.
Edition editionFromName(const QString& name, bool* ok = nullptr);

// What follows the version text in the caption.
QString captionTail(Edition e);

// The version and edition part of the shell's caption (CVER): empty when the
// version text is empty or blank.
QString versionCaption(const QString& version, Edition e);

}  // namespace qf::shell
