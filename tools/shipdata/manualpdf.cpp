// Typesets the user manual from its Markdown source into a letter-size PDF,
// with the pictures of the program's windows from the help folder, and
// writes each chapter marked for the help file as a help page there, so the
// manual and the help say the same.
//
//   qf_manualpdf <manual.md> <help folder> <output.pdf>
//
// A chapter ("## " heading) is marked by the line "<!-- help: name.html -->"
// right under its heading.

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>
#include <cstdio>

namespace {

const QRegularExpression kHelpMark(QStringLiteral("^<!-- help: ([a-z]+\\.html) -->$"));

// A chapter that becomes a help page: its page name, title and Markdown.
struct HelpChapter {
    QString page;
    QString title;
    QString markdown;
};

// The Markdown without the help marks, and the marked chapters.
QString splitChapters(const QString& manual, QList<HelpChapter>* chapters) {
    QStringList kept;
    HelpChapter* open = nullptr;
    QString heading;
    for (const QString& line : manual.split(u'\n')) {
        if (line.startsWith(QLatin1String("## ")) || line.startsWith(QLatin1String("# "))) {
            open = nullptr;
            heading = line;
        }
        const QRegularExpressionMatch mark = kHelpMark.match(line);
        if (mark.hasMatch()) {
            // The title without the chapter's number.
            QString title = heading.section(u' ', 1);
            title.remove(QRegularExpression(QStringLiteral("^\\d+\\.\\s*")));
            chapters->append({mark.captured(1), title, QStringLiteral("# ") + title + u'\n'});
            open = &chapters->last();
            continue;
        }
        kept.append(line);
        if (open && line != heading) open->markdown += line + u'\n';
    }
    return kept.join(u'\n');
}

// Gives every picture of `document` a width of at most `width` pixels,
// keeping its proportions; a picture that cannot be read is an error.
bool fitPictures(QTextDocument& document, const QDir& folder, double width) {
    struct Picture {
        int position, length;
        QTextImageFormat format;
    };
    QList<Picture> pictures;  // first all, since a new format can merge fragments
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextImageFormat image = f.charFormat().toImageFormat();
            if (image.isValid()) pictures.append({f.position(), f.length(), image});
        }
    bool ok = true;
    for (Picture& p : pictures) {
        const QImage picture(folder.filePath(p.format.name()));
        if (picture.isNull()) {
            std::fprintf(stderr, "qf_manualpdf: no picture %s\n", qPrintable(p.format.name()));
            ok = false;
            continue;
        }
        // Held by the document, so the copy that prints has it too.
        document.addResource(QTextDocument::ImageResource, QUrl(p.format.name()), picture);
        const double w = qMin(width, double(picture.width()));
        p.format.setWidth(w);
        p.format.setHeight(w * picture.height() / picture.width());
        QTextCursor cursor(&document);
        cursor.setPosition(p.position);
        cursor.setPosition(p.position + p.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(p.format);
    }
    return ok;
}

// The help page of a chapter: the typeset chapter's body under the help
// file's own head.
bool writeHelpPage(const HelpChapter& chapter, const QDir& folder) {
    QTextDocument document;
    document.setBaseUrl(QUrl::fromLocalFile(folder.absolutePath() + u'/'));
    document.setMarkdown(chapter.markdown);
    if (!fitPictures(document, folder, 560)) return false;
    QString body = document.toHtml();
    body = body.mid(body.indexOf(u'>', body.indexOf(QLatin1String("<body"))) + 1);
    body.truncate(body.lastIndexOf(QLatin1String("</body>")));
    // The help viewer reads no style sheet in an element: bold is said so.
    body.replace(
        QRegularExpression(QStringLiteral("<span style=\" font-weight:700;\">(.*?)</span>")),
        QStringLiteral("<b>\\1</b>"));
    QFile page(folder.filePath(chapter.page));
    if (!page.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    page.write(
        QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<html>\n<head>\n"
                       "<meta http-equiv=\"Content-Type\" content=\"text/html; "
                       "charset=utf-8\">\n<title>%1</title>\n"
                       "<link rel=\"stylesheet\" href=\"style.css\" type=\"text/css\">\n"
                       "</head>\n<body>\n%2\n</body>\n</html>\n")
            .arg(chapter.title.toHtmlEscaped(), body)
            .toUtf8());
    return page.error() == QFile::NoError;
}

}  // namespace

int main(int argc, char** argv) {
    // A build step: no display is needed or wanted.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: qf_manualpdf <manual.md> <help folder> <output.pdf>\n");
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "qf_manualpdf: cannot read %s\n", argv[1]);
        return 1;
    }
    const QDir help(QString::fromLocal8Bit(argv[2]));
    QList<HelpChapter> chapters;
    const QString markdown = splitChapters(QString::fromUtf8(source.readAll()), &chapters);
    for (const HelpChapter& chapter : chapters) {
        if (!writeHelpPage(chapter, help)) {
            std::fprintf(stderr, "qf_manualpdf: cannot write %s\n", qPrintable(chapter.page));
            return 1;
        }
    }

    QTextDocument manual;
    manual.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    manual.setBaseUrl(QUrl::fromLocalFile(help.absolutePath() + u'/'));
    manual.setMarkdown(markdown);
    // Pictures as wide as the text at most: the printed page is laid out in
    // points, 7 inches of text are 504 of them.
    if (!fitPictures(manual, help, 480)) return 1;

    const QString target = QString::fromLocal8Bit(argv[3]);
    QPdfWriter pdf(target);
    pdf.setTitle(QStringLiteral("Quillfern User Manual"));
    pdf.setCreator(QStringLiteral("Quillfern"));
    pdf.setResolution(300);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                  QMarginsF(54, 54, 54, 54), QPageLayout::Point));
    manual.print(&pdf);
    if (!QFile::exists(target)) {
        std::fprintf(stderr, "qf_manualpdf: %s was not written\n", argv[3]);
        return 1;
    }
    return 0;
}
