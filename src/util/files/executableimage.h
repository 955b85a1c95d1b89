#pragma once

#include <QByteArray>

namespace qf::util {

// The ELF section in which our own program carries its VS_VERSIONINFO block
// (see versionstamp.h).
#define QF_VERSION_SECTION ".qf_version"
inline constexpr char kVersionSectionName[] = QF_VERSION_SECTION;

// The VS_VERSIONINFO block of an executable image: the first version
// resource of a PE file (.exe, .dll), or the version section of an ELF file
// built by us. Empty when the image has none or is not a well-formed file of
// either kind.
QByteArray versionBlockOf(const QByteArray& image);

}  // namespace qf::util
