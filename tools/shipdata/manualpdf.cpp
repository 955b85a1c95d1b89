// Typesets the user manual from its Markdown source into a letter-size PDF.
//
//   qf_manualpdf <manual.md> <output.pdf>

#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>

int main(int argc, char** argv) {
    // A build step: no display is needed or wanted.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: qf_manualpdf <manual.md> <output.pdf>\n");
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "qf_manualpdf: cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument manual;
    manual.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    manual.setMarkdown(QString::fromUtf8(source.readAll()));

    const QString target = QString::fromLocal8Bit(argv[2]);
    QPdfWriter pdf(target);
    pdf.setTitle(QStringLiteral("Quillfern User Manual"));
    pdf.setCreator(QStringLiteral("Quillfern"));
    pdf.setResolution(300);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                  QMarginsF(54, 54, 54, 54), QPageLayout::Point));
    manual.print(&pdf);
    if (!QFile::exists(target)) {
        std::fprintf(stderr, "qf_manualpdf: %s was not written\n", argv[2]);
        return 1;
    }
    return 0;
}
