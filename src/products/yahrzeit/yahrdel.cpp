#include "products/yahrzeit/yahrdel.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include "common/fontdescriptor.h"

namespace qf {

void _YAHRDEL(QObject* owner, int slot) {
    if (!owner) return;
    for (const char* name : {"HDDFIELD", "AD10FIELD", "AD01FIELD", "AD20FIELD"}) {
        const QVariant value = owner->property(name);
        if (value.isValid() && readNumber(value.toString()) == slot)
            owner->setProperty(name, QString(5, u' '));
    }
}

}  // namespace qf
