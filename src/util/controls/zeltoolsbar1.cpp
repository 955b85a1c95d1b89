/*
 * Loads the strip from Qt resources; failure leaves a null pixmap.
 */
#include "util/controls/zeltoolsbar1.h"

namespace qf::util {

ZELTOOLSBAR1::ZELTOOLSBAR1() : QPixmap(QStringLiteral(":/util/controls/zeltoolsbar1.png")) {}

}  // namespace qf::util
