#include "products/yahrzeit/yahrzeitfields.h"

#include <QRect>
#include <QSize>

#include "common/fontdescriptor.h"

namespace qf {

QString dedicationPlaceholder(QChar code) {
    switch (code.unicode()) {
        case u'1':
            return QStringLiteral("Date");
        case u'2':
            return QStringLiteral("Date\r\n1-20");
        case u'3':
            return QStringLiteral("Date\r\n1-10");
        case u'4':
            return QStringLiteral("Date\r\n11-20");
        default:
            return QStringLiteral("TEXT");
    }
}

ObjectDescriptor dateFieldDescriptor(const QString& letters, QChar code, const QPoint& origin) {
    const QString head = code == u'0' ? newRotatedTextDescriptor() : hebrewDateFieldDescriptor();
    ObjectDescriptor d(head.leftJustified(51, u' ', true) + QString(20, u' ') +
                       letters.trimmed().leftJustified(3, u' ', true) + QStringLiteral("0000") +
                       code + u'D');
    d.setBox(QRect(origin, QSize(50, 50)), ObjectDescriptor::Padding::Zeros);
    return d;
}

}  // namespace qf
