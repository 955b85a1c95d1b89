#pragma once

#include <QObject>
#include <QVariant>
#include <QVariantList>

namespace qf::rt {

// Late binding by name: menu commands, context menus and owner callbacks name
// the method that handles them. Only Q_INVOKABLE methods, slots and signals
// are found.

// Does `receiver` have a method called `name` (any number of arguments)?
bool hasMethod(const QObject* receiver, const char* name);

// Calls `receiver->name(args...)` on the method of that name whose parameter
// count matches `args`, converting each argument to the parameter's type.
// Returns false, doing nothing, when there is no such method or an argument
// does not convert. `result`, when given, receives the return value.
bool invokeMethod(QObject* receiver, const char* name, const QVariantList& args = {},
                  QVariant* result = nullptr);

}  // namespace qf::rt
