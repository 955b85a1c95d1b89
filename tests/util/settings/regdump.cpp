// Lists a registry key from a process of its own: regdump <folder> <root> <path>.
#include <QCoreApplication>
#include <cstdio>

#include "registrydump.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) return 2;
    qf::util::ZELREGISTRY reg(args[3], args[2].toUInt(nullptr, 0), args[1]);
    const QByteArray text = qf::test::registryListing(reg).join(u'\n').toUtf8();
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
    return reg.KEYEXIST() ? 0 : 1;
}
