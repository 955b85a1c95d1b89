// Printing prayers four to a page, checked in the PDF the job writes.

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QWheelEvent>
#include <QXmlStreamReader>
#include <functional>
#include <optional>

#include "controls/richtextcontrols.h"
#include "harness/cupsqueue.h"
#include "harness/filebytes.h"
#include "harness/noprinter.h"
#include "harness/noroom.h"
#include "harness/othermember.h"
#include "prayerfolder.h"
#include "prayers/ppprinter.h"
#include "prayers/printprayersdlg.h"
#include "runtime/gui/messagebox.h"
#include "runtime/table/table.h"

namespace {

using namespace qf::prayers;
using qf::rt::MessageScript;

class PrintPrayers : public qf::test::PrayerFolder {
protected:
    // Letter paper without margins, so the printable area is the sheet.
    void toPdf(PRINTPRAYERSDLG& d) {
        QPrinter* p = d.OPRINTDEVICE();
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(path("out.pdf"));
        p->setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0)));
    }
    // The pages of `pdf`, out.pdf when none is named.
    int pages(const QString& pdf = {}) {
        QProcess info;
        info.start("pdfinfo", {pdf.isEmpty() ? path("out.pdf") : pdf});
        EXPECT_TRUE(info.waitForFinished());
        for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split('\n'))
            if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
        return 0;
    }
    // The text inside cell `position` of `page`, read back by pdftotext
    // (points: 72 to the inch; Letter is 11 inches high).
    QString cellText(int page, int position) {
        const QRect cell = prayerCell(position, 72, 72, 11 * 72);
        QProcess text;
        text.start("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), "-r",
                                 "72", "-x", QString::number(cell.x()), "-y",
                                 QString::number(cell.y()), "-W", QString::number(cell.width()),
                                 "-H", QString::number(cell.height()), path("out.pdf"), "-"});
        EXPECT_TRUE(text.waitForFinished());
        return QString::fromUtf8(text.readAllStandardOutput()).simplified();
    }
    // The lines inside cell `position` of page 1, as pdftotext reads them
    // (its words joined by blanks), top to bottom.
    QStringList cellLines(int position) {
        const QRectF cell = prayerCell(position, 72, 72, 11 * 72);
        QProcess text;
        text.start("pdftotext", {"-f", "1", "-l", "1", "-bbox-layout", path("out.pdf"), "-"});
        EXPECT_TRUE(text.waitForFinished());
        QStringList lines;
        QStringList words;
        bool inside = false;
        QXmlStreamReader xml(text.readAllStandardOutput());
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"line") {
                const QPointF at(xml.attributes().value("xMin").toDouble(),
                                 xml.attributes().value("yMin").toDouble());
                inside = cell.contains(at);
                words.clear();
            } else if (xml.isStartElement() && xml.name() == u"word") {
                words << xml.readElementText();
            } else if (xml.isEndElement() && xml.name() == u"line" && inside) {
                lines << words.join(' ');
            }
        }
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        return lines;
    }
    static void select(PRINTPRAYERSDLG& d, const QStringList& names) {
        for (const QString& n : names) {
            const auto found = d.LISTVIEW1()->findItems(n, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << n.toStdString();
            found.first()->setSelected(true);
        }
    }
};

TEST_F(PrintPrayers, CellsOnTheSheet) {
    // At 600 dpi a cell is 2250 x 2850, the right column starts at 2550 and
    // the lower row 3000 above the printable bottom.
    const int height = 6300;  // a 10.5 inch printable area
    const struct {
        int position;
        QRect cell;
    } cases[] = {{1, {0, 0, 2250, 2850}},
                 {2, {2550, 0, 2250, 2850}},
                 {3, {0, 3300, 2250, 2850}},
                 {4, {2550, 3300, 2250, 2850}}};
    for (const auto& c : cases) EXPECT_EQ(prayerCell(c.position, 600, 600, height), c.cell);
    // Lengths are truncated to whole pixels.
    EXPECT_EQ(prayerCell(4, 203, 197, 2000), QRect(862, 2000 - 985, 761, 935));
}

TEST_F(PrintPrayers, FiveSelectedPrayersFillTwoPagesInListOrder) {
    addPrayers({"Psalm 23", "Amazing Grace", "Requiem", "Ave Maria", "Psalm 121", "Kaddish",
                "Our Father"});
    MessageScript script;
    PRINTPRAYERSDLG d(nullptr);
    EXPECT_TRUE(d.radioButton(2)->isChecked());
    toPdf(d);
    // Selected in another order than the list's.
    select(d, {"Requiem", "Psalm 23", "Amazing Grace", "Our Father", "Kaddish"});
    d.button(1)->click();
    EXPECT_TRUE(script.shown().isEmpty());
    ASSERT_EQ(pages(), 2);
    const struct {
        int page;
        int position;
        const char* text;
    } cases[] = {{1, 1, "Text of Amazing Grace"},
                 {1, 2, "Text of Kaddish"},
                 {1, 3, "Text of Our Father"},
                 {1, 4, "Text of Psalm 23"},
                 {2, 1, "Text of Requiem"},
                 {2, 2, ""},
                 {2, 3, ""},
                 {2, 4, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " cell " << c.position);
        EXPECT_EQ(cellText(c.page, c.position), c.text);
    }
}

// The nameless record that a save of a new prayer stopped half-way leaves
// is neither listed nor printed.
TEST_F(PrintPrayers, AllPrayersInNameOrder) {
    const struct {
        int count;
        int pages;
        bool nameless;
    } cases[] = {{8, 2, false}, {9, 3, false}, {8, 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        {
            qf::rt::Table t;
            ASSERT_TRUE(t.open(path("prayers.dbf"), {false, false}));
            ASSERT_TRUE(t.zap());
            if (c.nameless) {
                ASSERT_TRUE(t.append() && t.commit());
            }
        }
        QStringList names;
        for (int i = c.count; i >= 1; --i) names << QString("Prayer %1").arg(i);
        addPrayers(names);
        if (c.nameless) reindex();
        MessageScript script;
        PRINTPRAYERSDLG d(nullptr);
        EXPECT_EQ(d.LISTVIEW1()->count(), c.count);
        toPdf(d);
        d.radioButton(1)->setChecked(true);
        d.button(1)->click();
        EXPECT_TRUE(script.shown().isEmpty());
        EXPECT_EQ(pages(), c.pages);
        EXPECT_EQ(cellText(1, 1), "Text of Prayer 1");
        EXPECT_EQ(cellText(2, 4), "Text of Prayer 8");
        EXPECT_EQ(cellText(c.pages, 1), QString("Text of Prayer %1").arg(4 * c.pages - 3));
    }
}

// A selected prayer that another workstation deleted, renamed or changed
// after the list was read prints nothing: no job, one box naming it and
// which of the two happened, and the list read again, with the prayers still
// there still selected. One whose name begins the same way is never taken
// for it.
TEST_F(PrintPrayers, ASelectedPrayerChangedElsewhereStartsNoJob) {
    const struct {
        const char* what;
        std::function<void(qf::rt::Table&)> change;
        QStringList listed;  // after the box
        const char* happened;
    } rows[] = {
        {"deleted",
         [](qf::rt::Table& t) { ASSERT_TRUE(t.deleteRecord()); },
         {"Psalm 23", "Requiem"},
         "renamed or deleted"},
        {"renamed",
         [](qf::rt::Table& t) { ASSERT_TRUE(t.fieldPut("PRNAME", "Psalm 2b")); },
         {"Psalm 23", "Psalm 2b", "Requiem"},
         "renamed or deleted"},
        {"its text changed",
         [](qf::rt::Table& t) { ASSERT_TRUE(t.fieldPut("PRTEXT", rtfOf("Another text"))); },
         {"Psalm 2", "Psalm 23", "Requiem"},
         "changed"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        startOver({"Psalm 2", "Psalm 23", "Requiem"});
        MessageScript script;
        PRINTPRAYERSDLG d(nullptr);
        toPdf(d);
        select(d, {"Psalm 2", "Requiem"});
        {
            qf::rt::Table other;
            ASSERT_TRUE(holdElsewhere(other, "Psalm 2                       "));
            row.change(other);
            ASSERT_TRUE(other.close());
        }
        QTest::mouseClick(d.button(1), Qt::LeftButton);
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Print Prayers");
        EXPECT_EQ(script.shown()[0].text,
                  QString("Nothing was printed: the selected prayer \"Psalm 2\" was %1 at another "
                          "workstation since it was shown here.\nThe list shows the prayer "
                          "library as it is now: Print prints the prayers selected in it.")
                      .arg(row.happened));
        EXPECT_FALSE(QFile::exists(path("out.pdf")));
        QStringList listed, selected;
        for (int i = 0; i < d.LISTVIEW1()->count(); ++i) {
            listed << d.LISTVIEW1()->item(i)->text();
            if (d.LISTVIEW1()->item(i)->isSelected()) selected << listed.last();
        }
        EXPECT_EQ(listed, row.listed);
        EXPECT_EQ(selected, row.listed.contains("Psalm 2") ? QStringList({"Psalm 2", "Requiem"})
                                                           : QStringList({"Requiem"}));
        // Printed again, as the list now shows the library.
        QTest::mouseClick(d.button(1), Qt::LeftButton);
        EXPECT_EQ(script.shown().size(), 1);
        ASSERT_EQ(pages(), 1);
        EXPECT_EQ(cellText(1, 1),
                  row.listed.contains("Psalm 2") ? "Another text" : "Text of Requiem");
        QFile::remove(path("out.pdf"));
    }
}

// Prayers changed at another workstation after the list was read: one the
// clerk then looks at in the preview prints as shown there, without a box;
// of two not looked at, one changed and one deleted, one box tells each with
// what happened to it, and nothing is printed.
TEST_F(PrintPrayers, APrayerIsCheckedAgainstWhatTheClerkSaw) {
    startOver({"Psalm 2", "Psalm 23", "Requiem"});
    MessageScript script;
    PRINTPRAYERSDLG d(nullptr);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    toPdf(d);
    const auto change = [this](const char* name, const std::function<void(qf::rt::Table&)>& how) {
        qf::rt::Table other;
        ASSERT_TRUE(holdElsewhere(other, QString(name).leftJustified(30)));
        how(other);
        ASSERT_TRUE(other.close());
    };
    change("Psalm 2", [](qf::rt::Table& t) { ASSERT_TRUE(t.fieldPut("PRTEXT", rtfOf("Seen"))); });
    QListWidget* list = d.LISTVIEW1();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    ASSERT_EQ(d.previewControl()->plainText(), "Seen");
    ASSERT_EQ(list->selectedItems().size(), 1);
    QTest::mouseClick(d.button(1), Qt::LeftButton);
    EXPECT_TRUE(script.shown().isEmpty()) << script.shown().value(0).text.toStdString();
    ASSERT_EQ(pages(), 1);
    EXPECT_EQ(cellText(1, 1), "Seen");
    QFile::remove(path("out.pdf"));

    select(d, {"Psalm 23", "Requiem"});
    change("Psalm 23", [](qf::rt::Table& t) { ASSERT_TRUE(t.fieldPut("PRTEXT", rtfOf("New"))); });
    change("Requiem", [](qf::rt::Table& t) { ASSERT_TRUE(t.deleteRecord()); });
    QTest::mouseClick(d.button(1), Qt::LeftButton);
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_TRUE(script.shown()[0].text.startsWith(
        "Nothing was printed: the selected prayer \"Psalm 23\" was changed at another "
        "workstation since it was shown here; the selected prayer \"Requiem\" was renamed or "
        "deleted at another workstation since it was shown here.\n"))
        << script.shown()[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(path("out.pdf")));
}

// A clerk who may only read the library's files (a share's) lists every
// prayer stored now, in name order, after another workstation added,
// renamed and deleted prayers without the order file; that file is left as
// it was.
TEST_F(PrintPrayers, AClerkWhoMayOnlyReadTheOrderListsEveryPrayerStoredNow) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as a clerk";
    startOver({"Psalm 23", "Ave Maria", "Kaddish", "Our Father"});
    {
        qf::rt::Table other;
        ASSERT_TRUE(other.open(path("prayers.dbf"), {true, false}));
        ASSERT_TRUE(other.append() && other.fieldPut("PRNAME", "Beatitudes") &&
                    other.fieldPut("PRTEXT", rtfOf("Text of Beatitudes")) && other.commit());
        ASSERT_TRUE(other.goTo(1) && other.rlock() && other.fieldPut("PRNAME", "Zion") &&
                    other.commit());
        ASSERT_TRUE(other.goTo(3) && other.rlock() && other.deleteRecord() && other.commit());
        ASSERT_TRUE(other.close());
    }
    const QByteArray order = qf::test::readAll(path("prname.ntx"));
    const QByteArray folder = QFile::encodeName(dir_.path());
    const qf::test::RootAgainAtEnd asRoot(folder.toStdString());
    ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    for (const char* name : {"prayers.dbf", "prayers.dbt"})
        ASSERT_EQ(::chmod(QFile::encodeName(path(name)).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path("prname.ntx")).constData(), 0444), 0);
    ::setfsgid(65534);
    ::setfsuid(65534);
    QStringList listed;
    {
        MessageScript script;
        PRINTPRAYERSDLG d(nullptr);
        for (int i = 0; i < d.LISTVIEW1()->count(); ++i) listed << d.LISTVIEW1()->item(i)->text();
        EXPECT_TRUE(script.shown().isEmpty());
    }
    ::setfsuid(0);
    ::setfsgid(0);
    EXPECT_EQ(listed, QStringList({"Ave Maria", "Beatitudes", "Our Father", "Zion"}));
    EXPECT_EQ(qf::test::readAll(path("prname.ntx")), order);
}

// A file gets letter paper, as every design does, whatever paper the
// device had (A4 by this machine's locale, or one set before).
TEST_F(PrintPrayers, FilePrintsOnLetterPaper) {
    addPrayers({"Psalm 23"});
    MessageScript script;
    for (const QPageSize::PageSizeId before : {QPageSize::A4, QPageSize::A5}) {
        PRINTPRAYERSDLG d(nullptr);
        QPrinter* p = d.OPRINTDEVICE();
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(path("out.pdf"));
        p->setPageSize(QPageSize(before));
        select(d, {"Psalm 23"});
        d.button(1)->click();
        QProcess info;
        info.start("pdfinfo", {path("out.pdf")});
        ASSERT_TRUE(info.waitForFinished());
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        EXPECT_TRUE(out.contains(QRegularExpression("Page size: +612 x 792 pts")))
            << out.toStdString();
        EXPECT_EQ(cellText(1, 1), "Text of Psalm 23");
    }
    EXPECT_TRUE(script.shown().isEmpty());
}

// Without a printer the print is a file, which each print replaces: every
// print says where it went, the first and the next.
TEST_F(PrintPrayers, WithoutAPrinterEachPrintSaysWhereItWent) {
    addPrayers({"Psalm 23"});
    PRINTPRAYERSDLG d(nullptr);
    qf::test::NoPrinter none(path("home"), *d.OPRINTDEVICE());
    select(d, {"Psalm 23"});
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    // The first takes the place of no print; the second, of the first.
    ASSERT_FALSE(QFile::exists(none.file()));
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second);
        MessageScript script;
        QTest::mouseClick(d.button(1), Qt::LeftButton);
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Print Prayers");
        EXPECT_EQ(script.shown()[0].text, none.note(second));
        QProcess text;
        text.start("pdftotext", {none.file(), "-"});
        ASSERT_TRUE(text.waitForFinished());
        EXPECT_TRUE(text.readAllStandardOutput().contains("Text of Psalm 23"));
    }
}

TEST_F(PrintPrayers, NothingSelectedOrNoPrinterIsReported) {
    addPrayers({"Psalm 23"});
    MessageScript script;
    PRINTPRAYERSDLG d(nullptr);
    toPdf(d);
    d.button(1)->click();
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].caption, "Nothing to print");
    EXPECT_EQ(script.shown()[0].text, "No prayers selected.");
    EXPECT_FALSE(QFile::exists(path("out.pdf")));

    // A file in a folder that is not there cannot be written.
    d.OPRINTDEVICE()->setOutputFileName(path("no/such/folder/out.pdf"));
    select(d, {"Psalm 23"});
    d.button(1)->click();
    ASSERT_EQ(script.shown().size(), 2);
    EXPECT_EQ(script.shown()[1].caption, "Print Prayers");
    EXPECT_EQ(script.shown()[1].text,
              "The file " + path("no/such/folder/out.pdf") +
                  " could not be written: its folder does not exist.\n\nNothing was written to "
                  "the file " +
                  path("no/such/folder/out.pdf") + ".");

    // A printer the system does not know is reported as well.
    d.OPRINTDEVICE()->setOutputFormat(QPrinter::NativeFormat);
    d.OPRINTDEVICE()->setPrinterName("Quillfern No Such Printer");
    d.button(1)->click();
    ASSERT_EQ(script.shown().size(), 3);
    EXPECT_EQ(script.shown()[2].caption, "Print Prayers");
}

// Prayers whose texts cannot be read would print as empty cells: the job
// prints nothing and names them, with what to do.
// Prayers printed to a file that cannot be written whole, on a full disk or
// past the limit of a file's size, or whose writer finds no memory at the
// first page break: a stop saying why, the earlier print byte for byte and
// no work file left beside it.
TEST_F(PrintPrayers, PrintThatCannotBeWrittenWholeLeavesTheEarlierPrint) {
    addPrayers({"Psalm 23", "Amazing Grace", "Requiem", "Kaddish", "Our Father"});
    const struct {
        const char* name;
        std::optional<qf::test::NoRoomKind> room;  // none: the writer drops a page
    } cases[] = {
        {"at the page break", std::nullopt},
        {"file-size limit", qf::test::NoRoomKind::FileSizeLimit},
        {"full disk", qf::test::NoRoomKind::FullDisk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        qf::test::NoRoom room(c.room.value_or(qf::test::NoRoomKind::FileSizeLimit), dir.path());
        if (!room.unavailable().isEmpty()) GTEST_SKIP() << room.unavailable().toStdString();
        const QString file = room.path("out.pdf");
        qf::test::writeAll(file, "earlier print");
        PRINTPRAYERSDLG d(nullptr);
        toPdf(d);
        d.OPRINTDEVICE()->setOutputFileName(file);
        select(d, {"Psalm 23", "Amazing Grace", "Requiem", "Kaddish", "Our Father"});
        bool printing = false;
        bool dropped = false;
        // The fifth prayer, in list order, begins the second page.
        QObject::connect(d.previewControl(), &QTextEdit::textChanged, [&] {
            if (c.room || !printing || dropped ||
                !d.previewControl()->plainText().contains("Text of Requiem"))
                return;
            dropped = true;
            qWarning("QPdfStream::writeCompressed: Error in compress()");
        });
        MessageScript script;
        if (c.room) {
            ASSERT_TRUE(room.start());
        }
        printing = true;
        d.button(1)->click();
        room.stop();
        EXPECT_EQ(dropped, !c.room);
        const QString why =
            c.room ? "The file " + file + " could not be written: " + room.cause() + ".\n" +
                         room.remedy()
                   : QStringLiteral("Printing stopped. There is not enough memory to print.");
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Print Prayers");
        EXPECT_EQ(script.shown()[0].text, why + "\n\nNothing was written to the file " + file +
                                              "; it holds the print before it.");
        EXPECT_EQ(qf::test::readAll(file), "earlier print");
        EXPECT_EQ(room.names(), QStringList{"out.pdf"});
    }
}

class PrintPrayersToAQueue : public PrintPrayers {
protected:
    void SetUp() override {
        PrintPrayers::SetUp();
        if (!HasFatalFailure()) cups_.start();
    }
    qf::test::CupsQueue cups_;
};

// Prayers to a queue whose temporary folder is on a full disk, or under a
// limit on the size of a file: a stop naming the cause and the folder, no
// job in the queue, no work file left; the next print, with room again,
// comes out whole.
TEST_F(PrintPrayersToAQueue, ATemporaryFolderWithoutRoomSendsNothing) {
    const QStringList five = {"Psalm 23", "Amazing Grace", "Requiem", "Kaddish", "Our Father"};
    addPrayers(five);
    for (const auto kind : {qf::test::NoRoomKind::FullDisk, qf::test::NoRoomKind::FileSizeLimit}) {
        SCOPED_TRACE(kind == qf::test::NoRoomKind::FullDisk ? "full disk" : "file-size limit");
        QTemporaryDir dir;
        qf::test::NoRoom room(kind, dir.path());
        if (!room.unavailable().isEmpty()) GTEST_SKIP() << room.unavailable().toStdString();
        const QString before = cups_.jobs();
        PRINTPRAYERSDLG d(nullptr);
        d.OPRINTDEVICE()->setPrinterName(cups_.name());
        ASSERT_TRUE(d.OPRINTDEVICE()->isValid());
        select(d, five);
        MessageScript script;
        {
            const qf::test::TemporaryFolderAt spool(room.folder());
            ASSERT_TRUE(room.start());
            d.button(1)->click();
            room.stop();
        }
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Print Prayers");
        EXPECT_EQ(script.shown()[0].text, cups_.spoolStop(kind, room.folder()));
        EXPECT_EQ(room.names(), QStringList());
        EXPECT_EQ(cups_.jobs().toStdString(), before.toStdString()) << "a job was sent";
        EXPECT_TRUE(cups_.outputs().isEmpty());

        d.button(1)->click();
        EXPECT_EQ(script.shown().size(), 1);
        const QString pdf = cups_.output();
        ASSERT_FALSE(pdf.isEmpty());
        EXPECT_EQ(pages(pdf), 2);
        cups_.clearOutput();
    }
}

TEST_F(PrintPrayers, UnreadableTextsPrintNothingAndAreNamed) {
    addPrayers({"Psalm 23", "Requiem"});
    pointTextsPastTheMemoFile();
    const struct {
        int radio;
        QStringList selected;
        QString named;
    } cases[] = {
        {2, {"Requiem"}, "\"Requiem\""},
        {1, {}, "\"Psalm 23\", \"Requiem\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radio);
        MessageScript script;
        PRINTPRAYERSDLG d(nullptr);
        toPdf(d);
        d.radioButton(c.radio)->setChecked(true);
        select(d, c.selected);
        d.button(1)->click();
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Print Prayers");
        const QString text = script.shown()[0].text;
        EXPECT_TRUE(
            text.startsWith("Nothing was printed: the text of " + c.named + " cannot be read.\n"))
            << text.toStdString();
        EXPECT_TRUE(text.contains("past its end")) << text.toStdString();
        EXPECT_TRUE(text.contains("Restore the data files")) << text.toStdString();
        EXPECT_FALSE(QFile::exists(path("out.pdf")));
    }
}

// The lines the preview shows whole, from its own layout, blank ones left out.
QStringList previewLines(const qf::RICHEDIT20& preview) {
    const QTextDocument* doc = preview.document();
    doc->documentLayout()->documentSize();
    const qreal bottom = preview.viewport()->height();
    QStringList lines;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QTextLayout* layout = b.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            if (line.rect().translated(layout->position()).bottom() > bottom + 0.01) return lines;
            const QString text = b.text().mid(line.textStart(), line.textLength()).simplified();
            if (!text.isEmpty()) lines << text;
        }
    }
    return lines;
}

// A printed prayer breaks its lines where the preview breaks them and
// prints the lines the preview shows whole, no more: the shipped prayers,
// each read back from the PDF and from the preview's own layout.
TEST_F(PrintPrayers, PrintedLinesAreThePreviewsLines) {
    const struct {
        const char* name;
        const char* file;
    } prayers[] = {{"Ecclesiastes 3:1-8", "eccles3.rtf"},
                   {"Psalm 23", "psalm023.rtf"},
                   {"Psalm 90", "psalm090.rtf"}};
    {
        qf::rt::Table t;
        ASSERT_TRUE(t.open(path("prayers.dbf"), {false, false}));
        for (const auto& p : prayers) {
            QFile rtf(QStringLiteral(QF_SOURCE_DIR_DEFAULT "/share/prayers/") + p.file);
            ASSERT_TRUE(rtf.open(QIODevice::ReadOnly)) << p.file;
            ASSERT_TRUE(t.append());
            ASSERT_TRUE(t.fieldPut("PRNAME", p.name));
            ASSERT_TRUE(t.fieldPut("PRTEXT", QString::fromLatin1(rtf.readAll())));
        }
        ASSERT_TRUE(t.close());
    }
    reindex();
    MessageScript script;
    PRINTPRAYERSDLG d(nullptr);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QList<QStringList> shown;
    for (int row = 0; row < d.LISTVIEW1()->count(); ++row) {
        const QRect item = d.LISTVIEW1()->visualItemRect(d.LISTVIEW1()->item(row));
        QTest::mouseClick(d.LISTVIEW1()->viewport(), Qt::LeftButton, {}, item.center());
        EXPECT_EQ(d.LISTVIEW1()->item(row)->text(), prayers[row].name);
        shown << previewLines(*d.previewControl());
    }
    toPdf(d);
    d.radioButton(1)->setChecked(true);
    d.button(1)->click();
    EXPECT_TRUE(script.shown().isEmpty());
    for (int position = 1; position <= 3; ++position) {
        SCOPED_TRACE(prayers[position - 1].name);
        const QStringList& preview = shown[position - 1];
        EXPECT_GE(preview.size(), 6);
        EXPECT_EQ(cellLines(position).join(" | ").toStdString(), preview.join(" | ").toStdString());
    }
}

TEST_F(PrintPrayers, PreviewFollowsTheListAndPrintsWhatFits) {
    addPrayers({"Amazing Grace", "Psalm 23"});
    MessageScript script;
    PRINTPRAYERSDLG d(nullptr);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // A press below the last item shows the first prayer in name order.
    QTest::mouseClick(d.LISTVIEW1()->viewport(), Qt::LeftButton, {},
                      QPoint(5, d.LISTVIEW1()->viewport()->height() - 3));
    EXPECT_EQ(d.previewControl()->plainText(), "Text of Amazing Grace");
    const QRect second = d.LISTVIEW1()->visualItemRect(d.LISTVIEW1()->item(1));
    QTest::mouseClick(d.LISTVIEW1()->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(d.previewControl()->plainText(), "Text of Psalm 23");
    QTest::keyClick(d.LISTVIEW1(), Qt::Key_Up);
    EXPECT_EQ(d.previewControl()->plainText(), "Text of Amazing Grace");
    // A long prayer prints only what the preview's frame holds.
    QStringList lines;
    for (int i = 1; i <= 200; ++i) lines << QString("Line%1").arg(i);
    {
        qf::rt::Table t;
        ASSERT_TRUE(t.open(path("prayers.dbf"), {false, false}));
        ASSERT_TRUE(t.setIndex(path("prname.ntx")));
        ASSERT_TRUE(t.seek("Psalm 23"));
        ASSERT_TRUE(t.fieldPut("PRTEXT", rtfOf(lines.join("\\par "))));
        ASSERT_TRUE(t.close());
    }
    toPdf(d);
    d.LISTVIEW1()->clearSelection();
    select(d, {"Psalm 23"});
    // Changed since the list was read: told, and printed at the next Print.
    QTest::mouseClick(d.button(1), Qt::LeftButton);
    ASSERT_EQ(script.shown().size(), 1);
    d.button(1)->click();
    const QString printed = cellText(1, 1);
    EXPECT_TRUE(printed.startsWith("Line1 Line2 Line3"));
    EXPECT_FALSE(printed.contains("Line200"));
    EXPECT_EQ(cellText(1, 3), "");
    // The preview shows what print draws, from the top, also under the wheel.
    EXPECT_EQ(d.previewControl()->plainText(), lines.join('\n'));
    QScrollBar* scroll = d.previewControl()->verticalScrollBar();
    EXPECT_GT(scroll->maximum(), 0);
    QWheelEvent wheel(QPointF(20, 20), d.previewControl()->mapToGlobal(QPointF(20, 20)), QPoint(),
                      QPoint(0, -360), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(d.previewControl()->viewport(), &wheel);
    EXPECT_EQ(scroll->value(), 0);
}

}  // namespace
