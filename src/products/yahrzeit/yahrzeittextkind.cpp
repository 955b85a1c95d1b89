#include "products/yahrzeit/yahrzeittextkind.h"

#include "editor/editormode.h"

namespace qf {

QString YahrzeitTextKind::menuClass(int mode) const {
    return mode == TextMode ? RotatedTextKind::menuClass(mode) : QStringLiteral("YDMENU");
}

QChar YahrzeitTextKind::orientation(const ObjectDescriptor& d) const {
    const QChar turn = d.turn();
    return turn == u'R' || turn == u'L' ? turn : QChar(u'C');
}

}  // namespace qf
