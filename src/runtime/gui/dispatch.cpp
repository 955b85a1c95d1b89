/*
 * Finds methods through the receiver's meta-object by name and calls them with arguments converted
 * to the declared types.
 */
#include "runtime/gui/dispatch.h"

#include <QMetaMethod>
#include <array>

namespace qf::rt {

namespace {

bool sameName(const QMetaMethod& m, const char* name) {
    return m.name() == name;
}

}  // namespace

// Ignores parameter counts, so a method found here can still be refused by invokeMethod for its
// arguments.
bool hasMethod(const QObject* receiver, const char* name) {
    if (!receiver || !name) return false;
    const QMetaObject* mo = receiver->metaObject();
    for (int i = 0; i < mo->methodCount(); ++i)
        if (sameName(mo->method(i), name)) return true;
    return false;
}

bool invokeMethod(QObject* receiver, const char* name, const QVariantList& args, QVariant* result) {
    if (!receiver || !name || args.size() > 10) return false;
    const QMetaObject* mo = receiver->metaObject();
    // Later indexes belong to the most derived class, so search from the end.
    for (int i = mo->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod m = mo->method(i);
        // Overloads are told apart by count alone: the first match from the end is used, and if
        // its arguments do not convert no other is tried.
        if (!sameName(m, name) || m.parameterCount() != args.size()) continue;

        // A copy, so the caller's list stays unchanged; the call reads its arguments straight from
        // these values.
        QVariantList converted = args;
        std::array<QGenericArgument, 10> gargs{};
        // The arguments point into these names, so they live until the call.
        std::array<QByteArray, 10> typeNames;
        for (int p = 0; p < m.parameterCount(); ++p) {
            const QMetaType type = m.parameterMetaType(p);
            if (converted[p].metaType() != type && !converted[p].convert(type)) return false;
            typeNames[p] = m.parameterTypeName(p);
            gargs[p] = QGenericArgument(typeNames[p].constData(), converted[p].constData());
        }
        QVariant ret;
        QGenericReturnArgument gret;
        if (m.returnMetaType().isValid() && m.returnMetaType().id() != QMetaType::Void) {
            // Room for the return value, which the call writes in place; a void method leaves
            // `ret` invalid.
            ret = QVariant(m.returnMetaType());
            gret = QGenericReturnArgument(m.typeName(), ret.data());
        }
        // A direct call runs before invoke returns, while the local values it points to still
        // exist.
        const bool ok =
            m.invoke(receiver, Qt::DirectConnection, gret, gargs[0], gargs[1], gargs[2], gargs[3],
                     gargs[4], gargs[5], gargs[6], gargs[7], gargs[8], gargs[9]);
        if (ok && result) *result = ret;
        return ok;
    }
    return false;
}

}  // namespace qf::rt
