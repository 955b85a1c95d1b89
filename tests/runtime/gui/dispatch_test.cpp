/*
 * Checks calling a QObject's methods by name: lookup, argument conversion, choice of overload and
 * inheritance. Each invokable method appends a line to the receiver's list, so comparing that list
 * shows which body ran, with what values and in what order. The moc output included at the end is
 * needed because the Q_OBJECT classes are defined in a .cpp.
 */
#include "runtime/gui/dispatch.h"

#include <QObject>
#include <gtest/gtest.h>

namespace {

class Receiver : public QObject {
    Q_OBJECT
public:
    QStringList calls;
    Q_INVOKABLE void SAVE() { calls << "SAVE"; }
    Q_INVOKABLE bool RTFSETFONT(const QString& face, int size) {
        calls << QStringLiteral("RTFSETFONT %1 %2").arg(face).arg(size);
        return size > 0;
    }
    Q_INVOKABLE void ALIGN(int how) { calls << QStringLiteral("ALIGN %1").arg(how); }
    Q_INVOKABLE void ALIGN() { calls << "ALIGN"; }
    // Without Q_INVOKABLE moc leaves it out of the meta-object, so a lookup by name can't find it.
    void notInvokable() {}
};

class Derived : public Receiver {
    Q_OBJECT
public:
    // Hides Receiver::SAVE, which isn't virtual, so the lookup itself must prefer this one.
    Q_INVOKABLE void SAVE() { calls << "Derived::SAVE"; }
};

}  // namespace

TEST(Dispatch, PresentAndAbsentMethods) {
    Receiver r;
    EXPECT_TRUE(qf::rt::hasMethod(&r, "SAVE"));
    EXPECT_TRUE(qf::rt::hasMethod(&r, "RTFSETFONT"));
    EXPECT_FALSE(qf::rt::hasMethod(&r, "PRINT"));
    EXPECT_FALSE(qf::rt::hasMethod(&r, "notInvokable"));
    EXPECT_FALSE(qf::rt::hasMethod(nullptr, "SAVE"));
    EXPECT_FALSE(qf::rt::invokeMethod(&r, "PRINT"));
    EXPECT_TRUE(r.calls.isEmpty());
}

TEST(Dispatch, CallsWithArgumentsAndResult) {
    Receiver r;
    QVariant result;
    ASSERT_TRUE(qf::rt::invokeMethod(&r, "RTFSETFONT", {QStringLiteral("Arial"), 12}, &result));
    EXPECT_TRUE(result.toBool());
    // Arguments convert to the parameter types; the arity chooses the overload.
    ASSERT_TRUE(qf::rt::invokeMethod(&r, "ALIGN", {QStringLiteral("2")}));
    ASSERT_TRUE(qf::rt::invokeMethod(&r, "ALIGN"));
    EXPECT_FALSE(qf::rt::invokeMethod(&r, "SAVE", {1}));  // wrong arity: nothing happens
    EXPECT_EQ(r.calls, (QStringList{"RTFSETFONT Arial 12", "ALIGN 2", "ALIGN"}));
}

TEST(Dispatch, MostDerivedMethodWins) {
    Derived d;
    ASSERT_TRUE(qf::rt::invokeMethod(&d, "SAVE"));
    EXPECT_EQ(d.calls, QStringList{"Derived::SAVE"});
}

#include "dispatch_test.moc"
