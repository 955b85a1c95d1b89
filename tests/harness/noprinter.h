#pragma once
// A machine without a printer, for tests of prints that go to the file a
// print set-up proposes. For test programs that link the shell.

#include <QByteArray>
#include <QDir>
#include <QPrinter>
#include <QString>

#include "shell/standardshellwindow.h"

namespace qf::test {

// While it lives, the home folder is `home` (made when missing) and
// `printer` is readied as with no printer on the machine: on the file
// print.pdf there.
class NoPrinter {
public:
    NoPrinter(const QString& home, QPrinter& printer) : home_(home) {
        QDir().mkpath(home);
        qputenv("HOME", QDir(home).absolutePath().toLocal8Bit());
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString());
        shell::nameFileWithoutPrinter(printer);
    }
    ~NoPrinter() { qputenv("HOME", was_); }
    NoPrinter(const NoPrinter&) = delete;
    NoPrinter& operator=(const NoPrinter&) = delete;

    // The file every print replaces.
    QString file() const { return QDir(home_).filePath(QStringLiteral("print.pdf")); }
    // What a print that went there says, `replaced` when the file held the
    // print before it.
    QString note(bool replaced) const {
        return (replaced ? QStringLiteral("This computer has no printer: the print was written to "
                                          "the file %1, in place of the print before it.")
                         : QStringLiteral("This computer has no printer: the print was written to "
                                          "the file %1."))
            .arg(file());
    }

private:
    QByteArray was_ = qgetenv("HOME");
    QString home_;
};

}  // namespace qf::test
