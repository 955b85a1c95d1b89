// Our RTF read by programs nobody here wrote: unrtf and LibreOffice must
// find the same text in it as we do.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextCursor>
#include <QUrl>

#include "harness/startfolderfixture.h"
#include "richtesthelp.h"
#include "runtime/richtext/rtfwriter.h"

using namespace qf::rt;

namespace {

// Text compared without regard to how each program lays out white space.
QString normalized(QString text) {
    static const QRegularExpression space(QStringLiteral("[\\s\\x{00a0}\\x{2028}\\x{feff}]+"));
    return text.replace(space, QStringLiteral(" ")).trimmed();
}

class RtfCrossCheck : public qf::test::StartFolderTest {
protected:
    // The -env:UserInstallation argument for a new LibreOffice profile in
    // the start folder; empty, `why` saying why, when LibreOffice does not
    // tell its version. The profile records that version as the last one
    // started: without it LibreOffice takes every start for the first after
    // an upgrade and runs its graphics self-tests, which fill surfaces of
    // 4096 pixels square, a few seconds on quiet cores and minutes on busy
    // ones.
    QString libreOfficeProfile(const QString& soffice, std::string* why) {
        QProcess p;
        p.start(soffice, {"--version"});
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
        }
        const QString said = QString::fromLocal8Bit(p.readAllStandardOutput());
        static const QRegularExpression number(QStringLiteral("\\b(\\d+\\.\\d+)\\.\\d"));
        const QString version = number.match(said).captured(1);
        if (version.isEmpty()) {
            *why = "soffice --version said: " + said.toStdString();
            return {};
        }
        writeFile("lo-profile/user/registrymodifications.xcu",
                  QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Setup/Product"><prop oor:name="ooSetupLastVersion" oor:op="fuse"><value>%1</value></prop></item>
</oor:items>
)")
                      .arg(version)
                      .toUtf8());
        return "-env:UserInstallation=" + QUrl::fromLocalFile(path("lo-profile")).toString();
    }

    struct Sample {
        QString name;
        QString text;  // what we read in our own output
    };

    // Our output for the fixtures and for a document built here, as files.
    std::vector<Sample> writeSamples(bool withLinks) {
        std::vector<Sample> out;
        auto add = [&](const QString& name, const QTextDocument& doc) {
            const QString rtf = toRtf(doc);
            writeFile(name + ".rtf", rtf.toLatin1());
            out.push_back({name, qf::test::textOf(*qf::test::readRtf(rtf))});
        };
        for (const char* f : {"prayer", "hebrew"})
            add(f, *qf::test::readFixture(QString(f) + ".rtf"));
        if (withLinks) add("pasted", *qf::test::readFixture("pasted.rtf"));

        QTextDocument built;
        QTextCursor c(&built);
        CharFormat big;
        big.mask = CharFormat::Size | CharFormat::Bold | CharFormat::Face | CharFormat::Color;
        big.heightTwips = 480;
        big.bold = true;
        big.face = "Times New Roman";
        big.color = QColor(0, 0, 128);
        c.insertText(QStringLiteral("In Loving Memory"), textFormatOf(big));
        c.insertBlock();
        c.insertText(QStringLiteral("\u201cDeath leaves a heartache no one can heal\u201d \u2014 "
                                    "{braces} back\\slash 50% \u00bd \u00e6\u00f8\u00e5 "
                                    "\u0141\u00f3d\u017a \u0416\u0438\u0437\u043d\u044c"),
                     QTextCharFormat());
        add("built", built);
        add("spaced", *spaced());
        return out;
    }

    // A prayer as a word processor pastes it: each paragraph its own indents and spacing.
    static std::unique_ptr<QTextDocument> spaced() {
        return qf::test::readRtf(
            R"({\rtf1\ansi{\fonttbl{\f0\froman\fcharset0 Times New Roman;}}\f0\fs24)"
            R"(\pard\qc\sb240\sa120 The Lord is my shepherd\par)"
            R"(\pard\li720\ri360\fi-360\sa200\sl276\slmult1 I shall not want. He maketh me to lie )"
            R"(down in green pastures: he leadeth me beside the still waters.\par)"
            R"(\pard\li1440\sl-360 He restoreth my soul\par)"
            R"(\pard\fi567\sb60\sl320 Surely goodness and mercy shall follow me\par)"
            R"(\pard\qj\li283\ri1134\sl360\slmult1 and I will dwell in the house of the Lord for )"
            R"(ever.\par})");
    }
};

TEST_F(RtfCrossCheck, UnrtfFindsTheSameText) {
    const QString unrtf = QStandardPaths::findExecutable("unrtf");
    if (unrtf.isEmpty()) GTEST_SKIP() << "unrtf is not installed";
    // unrtf shows a link's field result as the word "hyperlink": no links here.
    for (const Sample& s : writeSamples(false)) {
        QProcess p;
        p.start(unrtf, {"--html", path(s.name + ".rtf")});
        ASSERT_TRUE(p.waitForFinished(60000)) << s.name.toStdString();
        QTextDocument html;
        html.setHtml(QString::fromUtf8(p.readAllStandardOutput()));
        EXPECT_EQ(normalized(html.toPlainText()), normalized(s.text)) << s.name.toStdString();
    }
}

TEST_F(RtfCrossCheck, LibreOfficeFindsTheSameText) {
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    std::string why;
    const QString profile = libreOfficeProfile(soffice, &why);
    ASSERT_FALSE(profile.isEmpty()) << why;
    const std::vector<Sample> samples = writeSamples(true);
    QStringList args{profile, "--headless", "--convert-to", "txt:Text", "--outdir", path("txt")};
    for (const Sample& s : samples) args << path(s.name + ".rtf");
    QProcess p;
    p.start(soffice, args);
    ASSERT_TRUE(p.waitForFinished(300000));
    for (const Sample& s : samples) {
        QFile f(path("txt/" + s.name + ".txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly))
            << s.name.toStdString() << ": " << p.readAllStandardError().toStdString();
        EXPECT_EQ(normalized(QString::fromUtf8(f.readAll())), normalized(s.text))
            << s.name.toStdString();
    }
}

}  // namespace

TEST_F(RtfCrossCheck, LibreOfficeKeepsIndentsAndSpacing) {
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    const auto ours = spaced();
    writeFile("spaced.rtf", toRtf(*ours).toLatin1());
    std::string why;
    const QString profile = libreOfficeProfile(soffice, &why);
    ASSERT_FALSE(profile.isEmpty()) << why;
    // LibreOffice reads our file and writes its own RTF, which we read back.
    QProcess p;
    p.start(soffice, {profile, "--headless", "--convert-to", "rtf", "--outdir", path("lo"),
                      path("spaced.rtf")});
    ASSERT_TRUE(p.waitForFinished(300000));
    QFile f(path("lo/spaced.rtf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << p.readAllStandardError().toStdString();
    QTextDocument theirs;
    setDocumentText(theirs, QByteArrayView(f.readAll()));
    ASSERT_EQ(theirs.blockCount(), ours->blockCount());
    for (int i = 0; i < ours->blockCount(); ++i) {
        const QTextBlock a = ours->findBlockByNumber(i), b = theirs.findBlockByNumber(i);
        EXPECT_EQ(b.text(), a.text());
        EXPECT_EQ(paragraphSpacingOf(b.blockFormat()), paragraphSpacingOf(a.blockFormat()))
            << "paragraph " << i;
        EXPECT_EQ(qf::test::alignmentOf(theirs, i), qf::test::alignmentOf(*ours, i));
    }
}
