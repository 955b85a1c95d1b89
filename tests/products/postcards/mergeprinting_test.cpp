// Merge printing from the merge selection's call-back: one card per
// addressee of merge.dbf over as many sheets as needed, the adjustments the
// selection passes, the address list, Cancel, and what stops a job.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <optional>

#include "addresses/mergedialog.h"
#include "dialogs/printabort.h"
#include "dialogs/printadjust.h"
#include "editor/formatarray.h"
#include "editor/pdfsheet.h"
#include "editor/sheetprinter.h"
#include "harness/cupsqueue.h"
#include "harness/filebytes.h"
#include "harness/noprinter.h"
#include "harness/noroom.h"
#include "harness/printsetup.h"
#include "postcardsshell.h"
#include "products/postcards/addresslist.h"
#include "runtime/gui/dispatch.h"
#include "runtime/table/table.h"

namespace qf {
namespace {

struct Address {
    QString last, first, company, address1, address2, city, state, zip;
};

// Words of a PDF page with their boxes (y down from the top), as
// pdftotext -bbox gives them.
struct Word {
    QString text;
    QRectF box;
    QSizeF page;
};
QList<Word> pdfWords(const QString& pdf, int page) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {"-bbox", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
    if (!p.waitForFinished(30000)) return {};
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression pageSize(
        QStringLiteral(R"re(<page width="([\d.]+)" height="([\d.]+)")re"));
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    const auto size = pageSize.match(html);
    const QSizeF sheet(size.captured(1).toDouble(), size.captured(2).toDouble());
    QList<Word> found;
    for (auto m = word.globalMatch(html); m.hasNext();) {
        const auto w = m.next();
        found.append({w.captured(5),
                      QRectF(QPointF(w.captured(1).toDouble(), w.captured(2).toDouble()),
                             QPointF(w.captured(3).toDouble(), w.captured(4).toDouble())),
                      sheet});
    }
    return found;
}

// Five complete addresses, by last name A to E.
QList<Address> fiveAddresses() {
    QList<Address> list;
    for (const char* last : {"Adams", "Baker", "Clark", "Davis", "Evans"})
        list.append({QLatin1String(last), "Ann", "", "12 Oak St", "", "Dayton", "OH", "45402"});
    return list;
}

class MergePrinting : public test::PostCardsTest {
protected:
    void SetUp() override {
        PostCardsTest::SetUp();
        shell_->PRINTER()->setOutputFormat(QPrinter::PdfFormat);
        shell_->PRINTER()->setOutputFileName(path(QStringLiteral("sheet.pdf")));
    }

    // merge.dbf as the merge selection writes it: maildata's columns.
    bool writeMergeTable(const QList<Address>& addresses) {
        const QList<rt::FieldDef> columns = {
            {"TYPE", 'C', 5},     {"FIRSTNAME", 'C', 20}, {"LASTNAME", 'C', 20},
            {"COMPANY", 'C', 35}, {"ADDRESS1", 'C', 35},  {"ADDRESS2", 'C', 35},
            {"CITY", 'C', 20},    {"STATE", 'C', 2},      {"ZIP", 'C', 10},
            {"PHONE", 'C', 12},   {"EMAIL", 'C', 42},     {"LIST", 'L', 1}};
        const QString file = path(QStringLiteral("merge.dbf"));
        QFile::remove(file);
        QString error;
        if (!rt::Table::create(file, columns, &error)) return false;
        rt::Table t;
        if (!t.open(file, rt::Table::Mode{false, false})) return false;
        int n = 0;
        for (const Address& a : addresses) {
            if (!t.append()) return false;
            const QStringList values = {QStringLiteral("C%1").arg(++n),
                                        a.first,
                                        a.last,
                                        a.company,
                                        a.address1,
                                        a.address2,
                                        a.city,
                                        a.state,
                                        a.zip,
                                        "555-0100"};
            for (int i = 0; i < values.size(); ++i) t.fieldPut(i + 1, values[i]);
            t.fieldPut(QStringLiteral("LIST"), true);
        }
        return t.commit() && t.close();
    }

    // The address book holding `addresses`, code "C" each.
    static bool fillAddressBook(const QList<Address>& addresses) {
        rt::Table mail;
        if (!mail.open(QStringLiteral("maildata.dbf"), rt::Table::Mode{false, false})) return false;
        for (const Address& a : addresses) {
            if (!mail.append()) return false;
            const QStringList values = {"C",        a.first, a.last,  a.company, a.address1,
                                        a.address2, a.city,  a.state, a.zip};
            const char* fields[] = {"TYPE",     "FIRSTNAME", "LASTNAME", "COMPANY", "ADDRESS1",
                                    "ADDRESS2", "CITY",      "STATE",    "ZIP"};
            for (int i = 0; i < values.size(); ++i) mail.fieldPut(fields[i], values[i]);
        }
        return mail.commit() && mail.close();
    }

    // The stored card "Black", a black picture (file `picture`) over the
    // whole card, opened, with the first `addressees` of five in merge.dbf.
    POSTCARDS* openBlackCard(int addressees, QString* picture = nullptr) {
        const QString black = blackPicture(QSize(64, 48));
        if (picture) *picture = black;
        if (test::addDesign("PO01", "Black", "2026010110:00:00",
                            test::blackCanvas(black, QSize(480, 360))) == 0u)
            return nullptr;
        auto* e = qobject_cast<POSTCARDS*>(openFromMenu(QStringLiteral("PO01"), "Black"));
        return e && writeMergeTable(fiveAddresses().mid(0, addressees)) ? e : nullptr;
    }

    // A card with an address block near its top left corner.
    POSTCARDS* openAddressedCard() {
        POSTCARDS* e = openNew();
        if (!e) return nullptr;
        e->OADPOINT = QPoint(20, e->NTOPY - 130);
        e->ADDRADDRESSFIELD();
        return e;
    }

    // The merge selection as the editor meets it: a modal window whose
    // values MERGEPRINT reads; `during` runs while it is up, then it closes.
    static void underSelection(const QVariantMap& values,
                               const std::function<void(QDialog&)>& during) {
        QDialog selection;
        selection.setObjectName(QStringLiteral("POMERGDLG"));
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            selection.setProperty(it.key().toLatin1().constData(), it.value());
        test::onNextModal([&](QWidget*) {
            during(selection);
            selection.reject();
        });
        selection.exec();
    }

    // What printing from the merge selection with `button` (6 cards, 3
    // the list) met: the page each printer set-up opened on, in points,
    // whether a file was printed before the second set-up, and the
    // messages. In the first set-up the clerk chooses the page as `choose`
    // says, when given; a second print then keeps the page its set-up
    // opens on. Each set-up is taken as its Print button takes it.
    struct SetupRun {
        QList<QSizeF> shown;
        bool printedBeforeAgain = false;
        QList<rt::ShownMessage> said;
    };
    SetupRun printThroughSetup(POSTCARDS* e, int button,
                               const std::optional<test::PageChoice>& choose) {
        SetupRun run;
        QFile::remove(path(QStringLiteral("sheet.pdf")));
        const auto setUp = [&](addresses::POMERGDLG* selection,
                               const std::optional<test::PageChoice>& change) {
            test::onNextModal([&run, change](QWidget* setup) {
                auto* dialog = qobject_cast<QPrintDialog*>(setup);
                ASSERT_NE(dialog, nullptr);
                run.shown << dialog->printer()->pageLayout().fullRect(QPageLayout::Point).size();
                if (change) test::chooseInProperties(dialog, *change);
                dialog->accept();
            });
            selection->button(button)->click();
        };
        test::onNextModal([&](QWidget* w) {
            auto* selection = qobject_cast<addresses::POMERGDLG*>(w);
            ASSERT_NE(selection, nullptr);
            setUp(selection, choose);
            if (choose) {
                run.printedBeforeAgain = QFile::exists(path(QStringLiteral("sheet.pdf")));
                setUp(selection, std::nullopt);
            }
            selection->button(7)->click();
        });
        rt::MessageScript script;
        EXPECT_TRUE(rt::invokeMethod(e, "PRINTIT"));
        run.said = script.shown();
        return run;
    }

    QList<Word> words(int page) { return pdfWords(path(QStringLiteral("sheet.pdf")), page); }
    // The quadrant (1 top left, 2 top right, 3 bottom left, 4 bottom right)
    // of `text` on `page`; 0 when it is not there or there twice.
    int quadrant(int page, const QString& text) {
        int found = 0;
        for (const Word& w : words(page)) {
            if (w.text != text) continue;
            if (found) return 0;
            const QPointF c = w.box.center();
            found = (c.y() < w.page.height() / 2 ? 1 : 3) + (c.x() < w.page.width() / 2 ? 0 : 1);
        }
        return found;
    }
};

TEST_F(MergePrinting, FiveAddresseesFillOneSheetAndStartAnother) {
    ASSERT_TRUE(writeMergeTable(fiveAddresses()));
    POSTCARDS* e = openAddressedCard();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->APRINTS.NSUB(), 4);
    const QString design = test::PostCardsTest::richAt(*e, 1)->VALUE();
    e->LCHANGE = false;
    bool progressUnderSelection = false;
    rt::MessageScript script;
    underSelection({{"NCARDS", 5}, {"LREV", false}}, [&](QDialog& selection) {
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // The job is held while it runs, and the window stays open.
            if (selection.findChild<PRINTABORT*>() && e->OPRNTR &&
                e->OPRNTR->objectName() == QStringLiteral("PMPRINTER") && !e->QUERYCLOSE())
                progressUnderSelection = true;
        });
        watch.start();
        e->MERGEPRINT(&selection, false, nullptr);
    });
    // Said once the job is done.
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].caption, QStringLiteral("PostCards"));
    EXPECT_EQ(script.shown()[0].text, QStringLiteral("5 post cards were printed."));
    EXPECT_TRUE(progressUnderSelection);
    EXPECT_TRUE(e->OPRNTR.isNull());
    EXPECT_EQ(e->NLEFT, 0);
    EXPECT_EQ(e->NMERGE, 5);
    EXPECT_EQ(e->NMODE, PreviewMode);
    ASSERT_EQ(test::pdfInfo(path("sheet.pdf")).pages, 2);
    const char* names[] = {"Adams", "Baker", "Clark", "Davis", "Evans"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(quadrant(1, names[i]), i + 1) << names[i];
    EXPECT_EQ(quadrant(2, "Evans"), 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(quadrant(2, names[i]), 0) << names[i];
    // The design itself is untouched.
    EXPECT_EQ(test::PostCardsTest::richAt(*e, 1)->VALUE(), design);
    EXPECT_FALSE(e->LCHANGE);
}

TEST_F(MergePrinting, ReverseOrderStartsAtTheLastAddressee) {
    ASSERT_TRUE(writeMergeTable(fiveAddresses()));
    POSTCARDS* e = openAddressedCard();
    ASSERT_NE(e, nullptr);
    rt::MessageScript script;
    underSelection({{"NCARDS", 5}, {"LREV", true}},
                   [&](QDialog& selection) { e->MERGEPRINT(&selection, false, nullptr); });
    EXPECT_EQ(e->NMERGE, 1);
    EXPECT_EQ(e->NLEFT, 0);
    ASSERT_EQ(test::pdfInfo(path("sheet.pdf")).pages, 2);
    EXPECT_EQ(quadrant(1, "Evans"), 1);
    EXPECT_EQ(quadrant(1, "Baker"), 4);
    EXPECT_EQ(quadrant(2, "Adams"), 1);
}

TEST_F(MergePrinting, DesignWithoutMergeFieldsPrintsSheetsThroughThePrintDialog) {
    POSTCARDS* e = openNew();
    ASSERT_NE(e, nullptr);
    addText(*e, QPoint(20, 40), QStringLiteral("Thank you"));
    ASSERT_FALSE(e->__ISMERGE());
    // By name, as the shell's print command and the preview menu call it.
    QString preset;
    test::onNextModal([&](QWidget* w) {
        auto* d = qobject_cast<PrintDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Print PostCards"));
        preset = d->countField()->text().trimmed();
        d->countField()->setText(QStringLiteral("8"));
        d->findChild<QPushButton*>("PUSHBUTTON1")->click();
    });
    ASSERT_TRUE(rt::invokeMethod(e, "PRINTIT"));
    EXPECT_EQ(preset, QStringLiteral("4"));
    EXPECT_EQ(test::pdfInfo(path("sheet.pdf")).pages, 2);
}

TEST_F(MergePrinting, AdjustmentsScaleAndMoveTheCards) {
    // A black card, so each printed card is one dark rectangle.
    POSTCARDS* e = openBlackCard(3);
    ASSERT_NE(e, nullptr);
    constexpr int kDpi = 100;
    const QRect area = printableArea(true, kDpi);
    rt::MessageScript script;
    const struct {
        int sadj, hadj;
        double scale, shift;  // inches
    } cases[] = {
        {0, 0, 1.0, 0},  {25, 0, 1.0, 0}, {-21, 0, 1.0, 0},  {-20, 0, 0.8, 0},
        {5, 0, 1.05, 0}, {0, 33, 1.0, 0}, {0, -32, 1.0, -1}, {0, 16, 1.0, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.sadj).arg(c.hadj).toStdString());
        QFile::remove(path("sheet.pdf"));
        underSelection({{"NCARDS", 3}, {"NSADJ", c.sadj}, {"NHADJ", c.hadj}, {"NVADJ", 0}},
                       [&](QDialog& selection) { e->MERGEPRINT(&selection, false, nullptr); });
        const QImage page = test::rasterisePdf(path("sheet.pdf"), kDpi);
        ASSERT_FALSE(page.isNull());
        // Positions 1 and 2 along the top (cut at the page's edges when
        // they reach past them), position 3 at the bottom left.
        const QList<QRect> cards = test::darkAreas(page);
        ASSERT_EQ(cards.size(), 3);
        const QRect& right = cards[1];
        const QRect& low = cards[2];
        // Position 2 starts 5.5 inches in; position 3 grows up and to the
        // right from the corner of the printable area, 5 x 3.75 inches.
        EXPECT_NEAR(right.left(), area.left() + (5.5 + c.shift) * kDpi, 2);
        EXPECT_NEAR(low.bottom(), area.bottom(), 2);
        EXPECT_NEAR(low.height(), 375 * c.scale, 2);
        if (c.shift == 0) {
            EXPECT_NEAR(low.left(), area.left(), 2);
            EXPECT_NEAR(low.width(), 500 * c.scale, 2);
        }
    }
}

TEST_F(MergePrinting, CancelAfterTheFirstItemStopsTheJob) {
    ASSERT_TRUE(writeMergeTable(fiveAddresses()));
    POSTCARDS* e = openAddressedCard();
    ASSERT_NE(e, nullptr);
    for (const bool list : {false, true}) {
        SCOPED_TRACE(list);
        QFile::remove(path("sheet.pdf"));
        bool cancelled = false;
        rt::MessageScript script;
        underSelection({{"NCARDS", 5}}, [&](QDialog& selection) {
            QTimer watch;
            watch.setInterval(0);
            QObject::connect(&watch, &QTimer::timeout, [&] {
                auto* progress = selection.findChild<PRINTABORT*>();
                if (!progress || progress->progressBar()->value() < 1 || cancelled) return;
                cancelled = true;
                progress->cancelButton()->click();
            });
            watch.start();
            e->MERGEPRINT(&selection, list, nullptr);
        });
        EXPECT_TRUE(cancelled);
        // A cancel is no failure; the clerk is told what came out of it.
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].icon, rt::MessageIcon::Information);
        const QString told = script.shown()[0].text;
        EXPECT_EQ(told, "Printing was cancelled.\nNothing was written to the file " +
                            path("sheet.pdf") + ".");
        EXPECT_TRUE(e->OPRNTR.isNull());
        EXPECT_GT(e->NLEFT, 0);
        // Nothing came out.
        EXPECT_FALSE(QFile::exists(path("sheet.pdf")));
    }
    // The editor can close afterwards.
    e->LCHANGE = false;
    EXPECT_TRUE(e->QUERYCLOSE());
}

TEST_F(MergePrinting, UnreadableMergeTableStopsWithAMessage) {
    POSTCARDS* e = openAddressedCard();
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(writeMergeTable(fiveAddresses()));
    const struct {
        const char* name;
        int count;
        bool held;
    } cases[] = {{"held by another table", 5, true}, {"fewer records than counted", 6, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rt::Table other;
        if (c.held) {
            ASSERT_TRUE(other.open(path("merge.dbf"), rt::Table::Mode{false, false}));
        }
        QFile::remove(path("sheet.pdf"));
        rt::MessageScript script;
        for (const bool list : {false, true})
            underSelection({{"NCARDS", c.count}},
                           [&](QDialog& selection) { e->MERGEPRINT(&selection, list, nullptr); });
        ASSERT_EQ(script.shown().size(), 2);
        EXPECT_EQ(script.shown()[0].caption, QStringLiteral("PostCards"));
        EXPECT_EQ(script.shown()[1].caption, QStringLiteral("Address List"));
        EXPECT_TRUE(script.shown()[0].text.contains("nothing was printed"));
        EXPECT_FALSE(QFile::exists(path("sheet.pdf")));
        EXPECT_TRUE(e->OPRNTR.isNull());
    }
}

// Merge printing shares the sheet printer: a picture replaced since the
// design opened by a file that cannot be read stops the job before any
// card is printed, and the message names it.
TEST_F(MergePrinting, PictureThatCannotBeDrawnStopsTheJobUnprinted) {
    QString black;
    POSTCARDS* e = openBlackCard(3, &black);
    ASSERT_NE(e, nullptr);
    {
        QFile f(black);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_GT(f.write("BM no longer a picture"), 0);
    }
    QFile::remove(path("sheet.pdf"));
    rt::MessageScript script;
    underSelection({{"NCARDS", 3}},
                   [&](QDialog& selection) { e->MERGEPRINT(&selection, false, nullptr); });
    ASSERT_FALSE(script.shown().isEmpty());
    EXPECT_EQ(script.shown()[0].caption, QStringLiteral("PostCards"));
    EXPECT_TRUE(script.shown()[0].text.startsWith("Nothing was printed"))
        << script.shown()[0].text.toStdString();
    EXPECT_TRUE(script.shown()[0].text.contains(
        black + ": The file is damaged: its picture header cannot be read."))
        << script.shown()[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(path("sheet.pdf")));
    EXPECT_TRUE(e->OPRNTR.isNull());
}

TEST_F(MergePrinting, PrinterThatCannotBeOpenedIsReportedOnce) {
    ASSERT_TRUE(writeMergeTable(fiveAddresses()));
    POSTCARDS* e = openAddressedCard();
    ASSERT_NE(e, nullptr);
    shell_->PRINTER()->setOutputFileName(QStringLiteral("/nonexistent-folder/sheet.pdf"));
    for (const bool list : {false, true}) {
        SCOPED_TRACE(list);
        rt::MessageScript script;
        underSelection({{"NCARDS", 5}},
                       [&](QDialog& selection) { e->MERGEPRINT(&selection, list, nullptr); });
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption,
                  list ? QStringLiteral("Address List") : QStringLiteral("PostCards"));
        EXPECT_TRUE(script.shown()[0].text.startsWith(
            "The file /nonexistent-folder/sheet.pdf could not be written: its folder does not "
            "exist."))
            << script.shown()[0].text.toStdString();
        EXPECT_TRUE(e->OPRNTR.isNull());
    }
}

TEST_F(MergePrinting, AddressListPrintsTheSelectionUnderItsHeadings) {
    QList<Address> addresses = fiveAddresses();
    addresses[1].company = QStringLiteral("Acme Florists");
    ASSERT_TRUE(writeMergeTable(addresses));
    POSTCARDS* e = openAddressedCard();
    ASSERT_NE(e, nullptr);
    e->EDITLAYOUT();
    rt::MessageScript script;
    underSelection({{"NCARDS", 5}},
                   [&](QDialog& selection) { e->MERGEPRINT(&selection, true, nullptr); });
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].caption, QStringLiteral("Address List"));
    EXPECT_EQ(script.shown()[0].text,
              QStringLiteral("The address list was printed with 5 addresses."));
    EXPECT_EQ(e->NMODE, SelectMode);  // the list leaves the mode alone
    EXPECT_EQ(e->NLEFT, 0);
    EXPECT_EQ(e->NMERGE, 5);
    const test::PdfInfo info = test::pdfInfo(path("sheet.pdf"));
    ASSERT_EQ(info.pages, 1);
    EXPECT_NEAR(info.pageSize.width(), 612, 1);  // portrait letter
    EXPECT_NEAR(info.pageSize.height(), 792, 1);
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {"-layout", path(QStringLiteral("sheet.pdf")), "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* expected :
         {"Postcard Print List", "Date: ", "Time: ", "Code", "Last Name", "First NAme", "Company",
          "Address 1", "Address 2", "City", "State", "Zip", "Phone", "Acme Florists", "Page 1"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected;
    EXPECT_TRUE(text.contains(QString(150, u'_').left(60)));
    // In the order of merge.dbf.
    qsizetype at = -1;
    for (const char* last : {"Adams", "Baker", "Clark", "Davis", "Evans"}) {
        const qsizetype next = text.indexOf(QLatin1String(last));
        EXPECT_GT(next, at) << last;
        at = next;
    }
    QProcess info2;
    info2.start(QStringLiteral("pdfinfo"), {path(QStringLiteral("sheet.pdf"))});
    ASSERT_TRUE(info2.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(info2.readAllStandardOutput()).contains("Address List"));

    // In reverse order from the last record down to the first.
    underSelection({{"NCARDS", 5}, {"LREV", true}},
                   [&](QDialog& selection) { e->MERGEPRINT(&selection, true, nullptr); });
    EXPECT_EQ(e->NLEFT, 0);
    EXPECT_EQ(e->NMERGE, 1);
    QProcess reversed;
    reversed.start(QStringLiteral("pdftotext"), {path(QStringLiteral("sheet.pdf")), "-"});
    ASSERT_TRUE(reversed.waitForFinished(30000));
    const QString backwards = QString::fromUtf8(reversed.readAllStandardOutput());
    at = -1;
    for (const char* last : {"Evans", "Davis", "Clark", "Baker", "Adams"}) {
        const qsizetype next = backwards.indexOf(QLatin1String(last));
        EXPECT_GT(next, at) << last;
        at = next;
    }
}

// The print command of a merge design opens the merge selection on the
// addresses of maildata.dbf; its "&Print post cards" prints the cards.
TEST_F(MergePrinting, PrintCommandOfAMergeDesignGoesThroughTheMergeSelection) {
    {
        rt::Table mail;
        ASSERT_TRUE(mail.open(path("maildata.dbf"), rt::Table::Mode{false, false}));
        for (const Address& a : fiveAddresses()) {
            ASSERT_TRUE(mail.append());
            const QStringList values = {"C",        a.first, a.last,  a.company, a.address1,
                                        a.address2, a.city,  a.state, a.zip};
            const char* fields[] = {"TYPE",     "FIRSTNAME", "LASTNAME", "COMPANY", "ADDRESS1",
                                    "ADDRESS2", "CITY",      "STATE",    "ZIP"};
            for (int i = 0; i < values.size(); ++i) mail.fieldPut(fields[i], values[i]);
        }
        ASSERT_TRUE(mail.commit() && mail.close());
    }
    POSTCARDS* e = openAddressedCard();
    ASSERT_NE(e, nullptr);
    bool sawSelection = false;
    test::onNextModal([&](QWidget* w) {
        auto* selection = qobject_cast<addresses::POMERGDLG*>(w);
        ASSERT_NE(selection, nullptr) << w->metaObject()->className();
        sawSelection = true;
        test::onNextModal([](QWidget* setup) {
            ASSERT_NE(qobject_cast<QPrintDialog*>(setup), nullptr);
            qobject_cast<QDialog*>(setup)->accept();
        });
        selection->button(6)->click();
        selection->button(7)->click();
    });
    rt::MessageScript script;
    ASSERT_TRUE(rt::invokeMethod(e, "PRINTIT"));
    EXPECT_TRUE(sawSelection);
    EXPECT_EQ(e->NCARDS, 5);
    EXPECT_EQ(e->NMERGE, 5);
    ASSERT_EQ(test::pdfInfo(path("sheet.pdf")).pages, 2);
    EXPECT_EQ(quadrant(1, "Adams"), 1);
    EXPECT_EQ(quadrant(2, "Evans"), 1);
}

// A file chosen in the selection's printer set-up is where the cards and
// the list go, not the printer chosen for the program.
TEST_F(MergePrinting, FileChosenInTheSelectionsSetupTakesThePrint) {
    {
        rt::Table mail;
        ASSERT_TRUE(mail.open(path("maildata.dbf"), rt::Table::Mode{false, false}));
        for (const Address& a : fiveAddresses()) {
            ASSERT_TRUE(mail.append());
            mail.fieldPut("LASTNAME", a.last);
            mail.fieldPut("ADDRESS1", a.address1);
            mail.fieldPut("CITY", a.city);
            mail.fieldPut("STATE", a.state);
            mail.fieldPut("ZIP", a.zip);
        }
        ASSERT_TRUE(mail.commit() && mail.close());
    }
    POSTCARDS* e = openAddressedCard();
    ASSERT_NE(e, nullptr);
    const struct {
        int button;
        const char* file;
        int pages;
        const char* shows;
    } cases[] = {
        {6, "cards.pdf", 2, "Evans"},
        {3, "list.pdf", 1, "Postcard Print List"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString chosen = path(QLatin1String(c.file));
        test::onNextModal([&](QWidget* w) {
            auto* selection = qobject_cast<addresses::POMERGDLG*>(w);
            ASSERT_NE(selection, nullptr);
            test::onNextModal([&](QWidget* setup) {
                auto* dialog = qobject_cast<QPrintDialog*>(setup);
                ASSERT_NE(dialog, nullptr);
                const test::PrintSetup clerk(dialog);
                ASSERT_TRUE(clerk.whole());
                clerk.choose(QStringLiteral("Print to File (PDF)"));
                clerk.file->setText(chosen);
                dialog->accept();
            });
            selection->button(c.button)->click();
            selection->button(7)->click();
        });
        rt::MessageScript script;
        e->MERGEIT();
        ASSERT_EQ(script.shown().size(), 1);  // how many printed
        EXPECT_EQ(script.shown()[0].icon, rt::MessageIcon::Information);
        EXPECT_FALSE(QFile::exists(path("sheet.pdf")));
        ASSERT_TRUE(QFile::exists(chosen));
        EXPECT_EQ(test::pdfInfo(chosen).pages, c.pages);
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {chosen, "-"});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains(QLatin1String(c.shows)));
    }
}

// The selection's printer set-up configures the one device of the
// selection: the jobs that print the cards and the list run on that very
// device, with the tray for card stock and the file chosen there. (On a
// printer the paper and duplex chosen stay on it as well; a PDF file keeps
// no duplex and gets the sheet the program lays out, as every print does.)
TEST_F(MergePrinting, SelectionsSetupConfiguresThePrinterOfBothJobs) {
    ASSERT_TRUE(fillAddressBook(fiveAddresses()));
    POSTCARDS* e = openAddressedCard();
    ASSERT_NE(e, nullptr);
    struct Seen {
        QPrinter* device = nullptr;
        QPrinter::PaperSource tray = QPrinter::Auto;
        QString file;
    };
    Seen cards, list;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QObject* job = e->OPRNTR.data();
        auto* sheets = qobject_cast<SheetPrinter*>(job);
        auto* addresses = qobject_cast<PLPRINTER*>(job);
        QPrinter* device = sheets ? &sheets->device() : addresses ? &addresses->device() : nullptr;
        if (device)
            (sheets ? cards : list) = {device, device->paperSource(), device->outputFileName()};
    });
    watch.start();
    const QString chosen = path(QStringLiteral("cards.pdf"));
    QPrinter* configured = nullptr;
    test::onNextModal([&](QWidget* w) {
        auto* selection = qobject_cast<addresses::POMERGDLG*>(w);
        ASSERT_NE(selection, nullptr);
        configured = selection->device();
        test::onNextModal([&](QWidget* setup) {
            auto* dialog = qobject_cast<QPrintDialog*>(setup);
            ASSERT_NE(dialog, nullptr);
            const test::PrintSetup clerk(dialog);
            ASSERT_TRUE(clerk.whole());
            clerk.file->setText(chosen);
            // The tray, as a printer's Properties set it on the set-up's device.
            dialog->printer()->setPaperSource(QPrinter::Manual);
            // Taken only as the clerk takes it.
            EXPECT_NE(configured->outputFileName(), chosen);
            dialog->accept();
        });
        selection->button(6)->click();
        // The next set-up starts from what the first one chose.
        test::onNextModal([&](QWidget* setup) {
            auto* dialog = qobject_cast<QPrintDialog*>(setup);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->printer()->paperSource(), QPrinter::Manual);
            dialog->accept();
        });
        selection->button(3)->click();
        selection->button(7)->click();
    });
    rt::MessageScript script;
    ASSERT_TRUE(rt::invokeMethod(e, "PRINTIT"));
    ASSERT_NE(configured, nullptr);
    for (const Seen* seen : {&cards, &list}) {
        SCOPED_TRACE(seen == &cards ? "cards" : "list");
        EXPECT_EQ(seen->device, configured);
        EXPECT_EQ(seen->tray, QPrinter::Manual);
        EXPECT_EQ(seen->file, chosen);
    }
    EXPECT_FALSE(QFile::exists(path("sheet.pdf")));
    EXPECT_TRUE(QFile::exists(chosen));
}

// The selection's printer set-up opens on the page the job prints on: the
// cards of a landscape letter format on landscape letter, the list on
// portrait letter. Another paper or orientation chosen there is refused
// with a message and nothing is printed; the next set-up opens on the
// job's page again, and the file has that page.
TEST_F(MergePrinting, SelectionsSetupShowsThePageTheJobPrintsOn) {
    ASSERT_TRUE(fillAddressBook(fiveAddresses()));
    POSTCARDS* e = openAddressedCard();
    ASSERT_NE(e, nullptr);
    const auto paper = [](QPageSize::PageSizeId id) { return test::PageChoice{id, std::nullopt}; };
    const auto turned = [](QPageLayout::Orientation o) {
        return test::PageChoice{std::nullopt, o};
    };
    const QSizeF landscape(792, 612), portrait(612, 792);
    const struct {
        const char* name;
        int button;
        std::optional<test::PageChoice> choose;
        QSizeF page;
        const char* chosen;  // as the refusal names it
    } cases[] = {
        {"cards", 6, std::nullopt, landscape, nullptr},
        {"cards on legal", 6, paper(QPageSize::Legal), landscape,
         "Legal paper (8.5 x 14 in), landscape"},
        {"cards on tabloid", 6, paper(QPageSize::Tabloid), landscape,
         "Tabloid paper (11 x 17 in), landscape"},
        {"cards on A4", 6, paper(QPageSize::A4), landscape,
         "A4 paper (8.27 x 11.69 in), landscape"},
        {"cards in portrait", 6, turned(QPageLayout::Portrait), landscape,
         "Letter paper (8.5 x 11 in), portrait"},
        {"list", 3, std::nullopt, portrait, nullptr},
        {"list on legal", 3, paper(QPageSize::Legal), portrait,
         "Legal paper (8.5 x 14 in), portrait"},
        {"list in landscape", 3, turned(QPageLayout::Landscape), portrait,
         "Letter paper (8.5 x 11 in), landscape"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SetupRun run = printThroughSetup(e, c.button, c.choose);
        ASSERT_EQ(run.shown.size(), c.choose ? 2 : 1);
        for (const QSizeF& shown : run.shown) {
            EXPECT_NEAR(shown.width(), c.page.width(), 1);
            EXPECT_NEAR(shown.height(), c.page.height(), 1);
        }
        const test::PdfInfo info = test::pdfInfo(path(QStringLiteral("sheet.pdf")));
        EXPECT_EQ(info.pages, c.button == 6 ? 2 : 1);
        EXPECT_NEAR(info.pageSize.width(), c.page.width(), 1);
        EXPECT_NEAR(info.pageSize.height(), c.page.height(), 1);
        ASSERT_EQ(run.said.size(), c.choose ? 2 : 1);  // the refusal, then how many printed
        if (!c.choose) continue;
        EXPECT_FALSE(run.printedBeforeAgain);
        const QString job = c.button == 6 ? QStringLiteral("The post cards print on ")
                                          : QStringLiteral("The address list prints on ");
        const QString page = c.button == 6 ? QStringLiteral("Letter paper (8.5 x 11 in), landscape")
                                           : QStringLiteral("Letter paper (8.5 x 11 in), portrait");
        EXPECT_EQ(run.said[0].caption, "Address Book selections for mail merge print");
        EXPECT_EQ(run.said[0].icon, rt::MessageIcon::Warning);
        EXPECT_EQ(run.said[0].text.toStdString(),
                  (job + page + ".\nThe printer set-up chose " + QLatin1String(c.chosen) +
                   ", which this job cannot print on. Nothing was printed; print again to "
                   "print on " +
                   page + ".")
                      .toStdString());
    }
}

// With the setting that sets the printer's paper to the sheet, the set-up
// opens on the sheet's own size and the cards print on it; without it a
// file gets letter paper, the paper the sheet's offsets are worked out for.
TEST_F(MergePrinting, SheetSizeSettingPutsTheSheetsPaperInTheSetup) {
    ASSERT_TRUE(test::addFormat(
        {"PO77", "", 8.5, 5.5, 4.25, 5.5, 2, 360, 480, {QPointF(0, 4.25), QPointF(0, 0)}}));
    ASSERT_TRUE(fillAddressBook(fiveAddresses()));
    POSTCARDS* e = openNew(QStringLiteral("PO77"));
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->CFORMAT.trimmed(), "PO77");
    e->OADPOINT = QPoint(20, e->NTOPY - 130);
    e->ADDRADDRESSFIELD();
    const struct {
        bool setsPaper;
        std::optional<test::PageChoice> choose;
        QSizeF page;
    } cases[] = {
        {false, std::nullopt, QSizeF(612, 792)},
        {true, std::nullopt, QSizeF(396, 612)},
        {true, test::PageChoice{QPageSize::Letter, std::nullopt}, QSizeF(396, 612)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.setsPaper) + (c.choose ? " letter chosen" : ""));
        GLPSETSIZ = c.setsPaper;
        const SetupRun run = printThroughSetup(e, 6, c.choose);
        ASSERT_FALSE(run.shown.isEmpty());
        EXPECT_NEAR(run.shown.back().width(), c.page.width(), 1);
        EXPECT_NEAR(run.shown.back().height(), c.page.height(), 1);
        const test::PdfInfo info = test::pdfInfo(path(QStringLiteral("sheet.pdf")));
        EXPECT_EQ(info.pages, 3);
        EXPECT_NEAR(info.pageSize.width(), c.page.width(), 1);
        EXPECT_NEAR(info.pageSize.height(), c.page.height(), 1);
        if (c.choose) {
            ASSERT_EQ(run.said.size(), 2);
            EXPECT_TRUE(run.said[0].text.startsWith("The post cards print on "));
            EXPECT_TRUE(run.said[0].text.contains("5.5 x 8.5 in"));
            EXPECT_TRUE(run.said[0].text.contains("chose Letter paper (8.5 x 11 in), portrait"))
                << run.said[0].text.toStdString();
        }
    }
}

// Addressees whose address is incomplete stay out of the print, and the
// job's end says how many were printed and who was left out and why.
TEST_F(MergePrinting, JobSaysHowManyPrintedAndWhoWasLeftOut) {
    const Address noZip{"Zeller", "Flo", "", "7 Elm St", "", "Berwyn", "PA", ""};
    const Address noStreet{"Young", "Gus", "", "", "", "Chester", "PA", "19013"};
    const QString leftOut = QStringLiteral(
        "\n\nLeft out, their addresses are incomplete:\nGus Young: no address line\n"
        "Flo Zeller: no ZIP code");
    // Without a printer the print is a file, and the job says which (%1).
    const struct {
        const char* name;
        int button;  // 6 cards, 3 the list
        QList<Address> book;
        QString said;
        int pages;  // of the printed file; 0 none printed
        bool noPrinter = false;
        rt::MessageIcon icon = rt::MessageIcon::Warning;
    } cases[] = {
        {"two selected, one complete",
         6,
         {fiveAddresses()[0], noZip},
         QStringLiteral("1 post card was printed.\n\nLeft out, their addresses are "
                        "incomplete:\nFlo Zeller: no ZIP code"),
         1},
        {"none complete", 6, {noZip, noStreet}, "No post card was printed." + leftOut, 0},
        {"the list", 3, fiveAddresses() + QList<Address>{noZip, noStreet},
         "The address list was printed with 5 addresses." + leftOut, 1},
        {"a card without a printer",
         6,
         {fiveAddresses()[0]},
         "1 post card was printed.\n\n%1",
         1,
         true,
         rt::MessageIcon::Information},
        {"the list without a printer",
         3,
         {fiveAddresses()[0], noZip},
         QStringLiteral("The address list was printed with 1 address.\n\n%1\n\nLeft out, their "
                        "addresses are incomplete:\nFlo Zeller: no ZIP code"),
         1,
         true},
        {"none complete without a printer",
         6,
         {noZip},
         QStringLiteral("No post card was printed.\n\nLeft out, their addresses are "
                        "incomplete:\nFlo Zeller: no ZIP code"),
         0,
         true},
    };
    POSTCARDS* e = openAddressedCard();
    ASSERT_NE(e, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            rt::Table mail;
            ASSERT_TRUE(mail.open(path("maildata.dbf"), rt::Table::Mode{false, false}));
            ASSERT_TRUE(mail.zap());
        }
        ASSERT_TRUE(fillAddressBook(c.book));
        shell_->PRINTER()->setOutputFileName(path("sheet.pdf"));
        std::optional<test::NoPrinter> none;
        if (c.noPrinter) none.emplace(path("home"), *shell_->PRINTER());
        const QString printed = none ? none->file() : path("sheet.pdf");
        QFile::remove(printed);
        test::onNextModal([&](QWidget* w) {
            auto* selection = qobject_cast<addresses::POMERGDLG*>(w);
            ASSERT_NE(selection, nullptr);
            test::onNextModal([](QWidget* setup) { qobject_cast<QDialog*>(setup)->accept(); });
            selection->button(c.button)->click();
            selection->button(7)->click();
        });
        rt::MessageScript script;
        e->MERGEIT();
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption,
                  c.button == 6 ? QStringLiteral("PostCards") : QStringLiteral("Address List"));
        EXPECT_EQ(script.shown()[0].text, none && c.pages ? c.said.arg(none->note(false)) : c.said);
        EXPECT_EQ(script.shown()[0].icon, c.icon);
        if (!c.pages) {
            EXPECT_FALSE(QFile::exists(printed));
            continue;
        }
        ASSERT_EQ(test::pdfInfo(printed).pages, c.pages);
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {printed, "-"});
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_TRUE(text.contains("Adams"));
        EXPECT_FALSE(text.contains("Zeller"));
        EXPECT_FALSE(text.contains("Young"));
    }
}

// The selection opens in last-name order over five addresses; another
// workstation then adds a complete address and renames another. Select
// with every limit blank and Print post cards print all six, each once and
// in last-name order, and the job counts six.
TEST_F(MergePrinting, CardsReachAnAddressAnotherWorkstationStoredMeanwhile) {
    ASSERT_TRUE(fillAddressBook(fiveAddresses()));
    POSTCARDS* e = openAddressedCard();
    ASSERT_NE(e, nullptr);
    test::onNextModal([&](QWidget* w) {
        auto* selection = qobject_cast<addresses::POMERGDLG*>(w);
        ASSERT_NE(selection, nullptr);
        {
            rt::Table other;
            ASSERT_TRUE(other.open(path("maildata.dbf"), rt::Table::Mode{true, false}));
            ASSERT_TRUE(other.append());
            const char* fields[] = {"TYPE", "FIRSTNAME", "LASTNAME", "ADDRESS1",
                                    "CITY", "STATE",     "ZIP"};
            const char* values[] = {"C", "Ann", "Abbott", "3 Vine St", "Dayton", "OH", "45403"};
            for (int i = 0; i < 7; ++i) ASSERT_TRUE(other.fieldPut(fields[i], values[i]));
            ASSERT_TRUE(other.commit());
            ASSERT_TRUE(other.goTo(5) && other.rlock());  // Evans
            ASSERT_TRUE(other.fieldPut("LASTNAME", "Bloom") && other.commit());
            ASSERT_TRUE(other.close());
        }
        test::onNextModal([](QWidget* limits) {
            for (QLineEdit* edit : limits->findChildren<QLineEdit*>())
                EXPECT_TRUE(edit->text().isEmpty());
            QTest::mouseClick(limits->findChild<QPushButton*>("PUSHBUTTON1"), Qt::LeftButton);
        });
        QTest::mouseClick(selection->button(1), Qt::LeftButton);  // "S&elect addressee(s)"
        test::onNextModal([](QWidget* setup) { qobject_cast<QDialog*>(setup)->accept(); });
        QTest::mouseClick(selection->button(6), Qt::LeftButton);  // "&Print post cards"
        selection->button(7)->click();
    });
    rt::MessageScript script;
    e->MERGEIT();
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].text, QStringLiteral("6 post cards were printed."));
    ASSERT_EQ(test::pdfInfo(path("sheet.pdf")).pages, 2);
    const char* first[] = {"Abbott", "Adams", "Baker", "Bloom"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(quadrant(1, first[i]), i + 1) << first[i];
    EXPECT_EQ(quadrant(2, "Clark"), 1);
    EXPECT_EQ(quadrant(2, "Davis"), 2);
    for (const char* gone : {"Evans", "Abbott", "Bloom"}) EXPECT_EQ(quadrant(2, gone), 0) << gone;
}

// Adjustments kept in the merge selection go to the format through the
// editor's UPFORMAT and start the next selection.
TEST_F(MergePrinting, AdjustmentsKeptInTheSelectionAreStoredWithTheFormat) {
    POSTCARDS* e = openAddressedCard();
    ASSERT_NE(e, nullptr);
    const auto adjustAndClose = [](int h, int v, int scale) {
        test::onNextModal([=](QWidget* w) {
            auto* selection = qobject_cast<addresses::POMERGDLG*>(w);
            ASSERT_NE(selection, nullptr);
            test::onNextModal([=](QWidget* a) {
                auto* adjust = qobject_cast<PRINTADJUST*>(a);
                ASSERT_NE(adjust, nullptr);
                adjust->horizontal()->setValue(h);
                adjust->vertical()->setValue(v);
                adjust->scale()->setValue(scale);
                adjust->findChild<QCheckBox*>("CHECKBOX1")->setChecked(true);
                adjust->findChild<QPushButton*>("PUSHBUTTON1")->click();
            });
            selection->button(5)->click();
            selection->button(7)->click();
        });
    };
    adjustAndClose(5, -3, -10);
    e->MERGEIT();
    EXPECT_EQ(e->APRINTS.XDEV(), 5);
    EXPECT_EQ(e->APRINTS.YDEV(), -3);
    EXPECT_EQ(e->APRINTS.SDEV(), -10);
    data::FORMATS formats(false, true);
    const std::optional<FormatArray> stored = FormatArray::read(formats, QStringLiteral("PO01"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->XDEV(), 5);
    EXPECT_EQ(stored->YDEV(), -3);
    EXPECT_EQ(stored->SDEV(), -10);
    // The next selection starts from them.
    test::onNextModal([](QWidget* w) {
        auto* selection = qobject_cast<addresses::POMERGDLG*>(w);
        ASSERT_NE(selection, nullptr);
        EXPECT_EQ(selection->NHADJ, 5);
        EXPECT_EQ(selection->NVADJ, -3);
        EXPECT_EQ(selection->NSADJ, -10);
        selection->button(7)->click();
    });
    e->MERGEIT();
}

// The list's layout on a printer whose printable height is 10.5 inches.
// A person's walk: an address block from the canvas menu, the design saved,
// closed and reopened from the recent list, then the print command: the
// merge selection prints the list and the cards, and the editor closes
// without a question afterwards.
TEST_F(MergePrinting, SavedAddressedDesignPrintsListAndCardsFromTheSelection) {
    {
        rt::Table mail;
        ASSERT_TRUE(mail.open(path("maildata.dbf"), rt::Table::Mode{false, false}));
        for (const Address& a : fiveAddresses()) {
            ASSERT_TRUE(mail.append());
            mail.fieldPut("TYPE", "C");
            mail.fieldPut("LASTNAME", a.last);
            mail.fieldPut("FIRSTNAME", a.first);
            mail.fieldPut("ADDRESS1", a.address1);
            mail.fieldPut("CITY", a.city);
            mail.fieldPut("STATE", a.state);
            mail.fieldPut("ZIP", a.zip);
        }
        ASSERT_TRUE(mail.commit() && mail.close());
    }
    POSTCARDS* e = openNew();
    ASSERT_NE(e, nullptr);
    e->EDITLAYOUT();
    const QPoint press(20, e->NTOPY - 40);
    const QPoint at(press.x(), e->CANVAS()->height() - 1 - press.y());
    QTest::mousePress(e->CANVAS(), Qt::RightButton, {}, at);
    QTest::mouseRelease(e->CANVAS(), Qt::RightButton, {}, at);
    ContextMenu* menu = e->shownMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->item(24693), nullptr);
    menu->item(24693)->trigger();
    menu->hide();
    ASSERT_EQ(e->ALAYOUT.filledCount(), 1);
    ASSERT_TRUE(saveAs(*e, QStringLiteral("Mailing")));
    test::onNextModal([](QWidget* w) {
        if (auto* chooser = qobject_cast<QDialog*>(w)) chooser->reject();
    });
    e->close();
    settle();
    ASSERT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
    shell_->MENU()->item(13001)->trigger();
    e = qobject_cast<POSTCARDS*>(current());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->windowTitle(), QStringLiteral("PostCard 5 1/2 x 4 1/4 (4 per sheet)  -  Mailing"));
    ASSERT_TRUE(e->__ISMERGE());

    QString caption, sortShown;
    QString listText;
    int listPages = 0;
    test::onNextModal([&](QWidget* w) {
        auto* selection = qobject_cast<addresses::POMERGDLG*>(w);
        ASSERT_NE(selection, nullptr) << w->metaObject()->className();
        caption = selection->windowTitle();
        sortShown = selection->findChild<QComboBox*>("COMBOBOX1")->currentText();
        const auto acceptSetup = [] {
            test::onNextModal([](QWidget* setup) {
                ASSERT_NE(qobject_cast<QPrintDialog*>(setup), nullptr);
                qobject_cast<QDialog*>(setup)->accept();
            });
        };
        acceptSetup();
        selection->button(3)->click();  // "Print &List"
        listPages = test::pdfInfo(path("sheet.pdf")).pages;
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {"-layout", path(QStringLiteral("sheet.pdf")), "-"});
        if (p.waitForFinished(30000)) listText = QString::fromUtf8(p.readAllStandardOutput());
        acceptSetup();
        selection->button(6)->click();  // "&Print post cards"
        selection->button(7)->click();  // "&Close"
    });
    rt::MessageScript script;
    ASSERT_TRUE(rt::invokeMethod(e, "PRINTIT"));
    EXPECT_EQ(caption, QStringLiteral("Address Book selections for mail merge print"));
    EXPECT_EQ(sortShown, QStringLiteral("LASTNAME"));
    EXPECT_EQ(listPages, 1);
    EXPECT_TRUE(listText.contains(QLatin1String("Postcard Print List")));
    qsizetype from = -1;
    for (const char* last : {"Adams", "Baker", "Clark", "Davis", "Evans"}) {
        const qsizetype next = listText.indexOf(QLatin1String(last));
        EXPECT_GT(next, from) << last;
        from = next;
    }
    ASSERT_EQ(test::pdfInfo(path("sheet.pdf")).pages, 2);
    EXPECT_EQ(quadrant(1, "Adams"), 1);
    EXPECT_EQ(quadrant(1, "Davis"), 4);
    EXPECT_EQ(quadrant(2, "Evans"), 1);
    // Each job said what it printed, and nothing else was said.
    ASSERT_EQ(script.shown().size(), 2);
    EXPECT_EQ(script.shown()[0].text,
              QStringLiteral("The address list was printed with 5 addresses."));
    EXPECT_EQ(script.shown()[1].text, QStringLiteral("5 post cards were printed."));
    EXPECT_TRUE(e->OPRNTR.isNull());
    EXPECT_FALSE(e->LCHANGE);

    // Nothing changed: the window closes without asking, and an editor
    // opened from the recent list brings no chooser back: a guard counts
    // any dialog that comes up.
    test::ModalGuard noChooser;
    e->close();
    settle();
    EXPECT_EQ(noChooser.count, 0);
    EXPECT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
    EXPECT_EQ(script.shown().size(), 2);
    EXPECT_TRUE(shell_->MENU()->item(28614)->isEnabled());
}

class MergePrintingToAQueue : public MergePrinting {
protected:
    void SetUp() override {
        MergePrinting::SetUp();
        if (HasFatalFailure()) return;
        cups_.start();
        if (IsSkipped() || HasFatalFailure()) return;
        shell_->PRINTER()->setPrinterName(cups_.name());
    }
    test::CupsQueue cups_;
};

// The merge's cards and its address list to a queue whose temporary folder
// is on a full disk, or under a limit on the size of a file: a stop naming
// the cause and the folder, no job in the queue, no work file left; the
// next print, with room again, comes out whole.
TEST_F(MergePrintingToAQueue, ATemporaryFolderWithoutRoomSendsNothing) {
    ASSERT_TRUE(writeMergeTable(fiveAddresses()));
    POSTCARDS* e = openAddressedCard();
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(shell_->PRINTER()->isValid());
    const struct {
        bool list;
        const char* caption;
        int pages;  // of the whole print: five cards four to a sheet, or the list
    } jobs[] = {{false, "PostCards", 2}, {true, "Address List", 1}};
    for (const auto& job : jobs) {
        for (const auto kind : {test::NoRoomKind::FullDisk, test::NoRoomKind::FileSizeLimit}) {
            SCOPED_TRACE(QStringLiteral("%1, %2")
                             .arg(job.caption, kind == test::NoRoomKind::FullDisk
                                                   ? "full disk"
                                                   : "file-size limit")
                             .toStdString());
            QTemporaryDir dir;
            test::NoRoom room(kind, dir.path());
            if (!room.unavailable().isEmpty()) GTEST_SKIP() << room.unavailable().toStdString();
            const QString before = cups_.jobs();
            rt::MessageScript script;
            {
                const test::TemporaryFolderAt spool(room.folder());
                ASSERT_TRUE(room.start());
                underSelection({{"NCARDS", 5}}, [&](QDialog& selection) {
                    e->MERGEPRINT(&selection, job.list, nullptr);
                });
                room.stop();
            }
            ASSERT_EQ(script.shown().size(), 1);
            EXPECT_EQ(script.shown()[0].caption, job.caption);
            EXPECT_EQ(script.shown()[0].text, cups_.spoolStop(kind, room.folder()));
            EXPECT_EQ(room.names(), QStringList());
            EXPECT_EQ(cups_.jobs().toStdString(), before.toStdString()) << "a job was sent";
            EXPECT_TRUE(cups_.outputs().isEmpty());
            EXPECT_TRUE(e->OPRNTR.isNull());

            underSelection({{"NCARDS", 5}}, [&](QDialog& selection) {
                e->MERGEPRINT(&selection, job.list, nullptr);
            });
            const QString pdf = cups_.output();
            ASSERT_FALSE(pdf.isEmpty());
            EXPECT_EQ(test::pdfInfo(pdf).pages, job.pages);
            cups_.clearOutput();
        }
    }
}

class AddressListPages : public ::testing::Test {};

// Sets `printer` to write `pdf` at 300 dpi on pages with room for one
// addressee each.
void toOneAddresseePages(QPrinter& printer, const QString& pdf) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setResolution(300);
    printer.setPageSize(QPageSize(QSizeF(8.5, 2), QPageSize::Inch));
    printer.setPageMargins(QMarginsF(), QPageLayout::Inch);
}

TEST_F(AddressListPages, SixteenRowsFitTenAndAHalfInches) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    const int dpis[] = {300, 600};
    for (const int dpi : dpis) {
        SCOPED_TRACE(dpi);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setResolution(dpi);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
        ASSERT_NEAR(printer.height(), 10.5 * dpi, 1);
        EXPECT_EQ(PLPRINTER::rowsPerPage(printer.height(), dpi), 16);
        QList<ListRecord> rows;
        for (int n = 1; n <= 17; ++n)
            rows.append({QStringLiteral("C%1").arg(n), QStringLiteral("Name%1").arg(n), "Ann", "",
                         "12 Oak St", "", "Dayton", "OH", "45402", "555-0100"});
        PLPRINTER job(printer, rows);
        int clock = 0;
        job.setClock([&clock] {
            return QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7)).addSecs(3600 * clock++);
        });
        ASSERT_TRUE(job.START()) << job.error().toStdString();
        ASSERT_EQ(test::pdfInfo(pdf).pages, 2);
        for (int page = 1; page <= 2; ++page) {
            SCOPED_TRACE(page);
            QProcess p;
            p.start(QStringLiteral("pdftotext"), {"-layout", "-f", QString::number(page), "-l",
                                                  QString::number(page), pdf, "-"});
            ASSERT_TRUE(p.waitForFinished(30000));
            const QString text = QString::fromUtf8(p.readAllStandardOutput());
            EXPECT_EQ(text.count(QRegularExpression("Name\\d+")), page == 1 ? 16 : 1);
            EXPECT_TRUE(text.contains(QStringLiteral("Page %1").arg(page)));
            EXPECT_TRUE(text.contains("Postcard Print List"));
            EXPECT_TRUE(text.contains("First NAme"));
            EXPECT_TRUE(text.contains("Date: 03/04/2026"));
            // A fresh time for every page.
            EXPECT_TRUE(
                text.contains(QStringLiteral("Time: %1:05:07").arg(8 + page, 2, 10, QChar(u'0'))));
        }
    }
}

// A thousand pages, one addressee each: the last page's four-digit number
// prints whole. Under the address sanitizer the time of a page is the
// poisoning of the two 16 MB buffers Qt's PDF writer takes to compress it at
// every page break (about 40 ms a page, nearly all of the test): the print
// runs in a child of this program whose sanitizer leaves the heap
// unpoisoned, and is checked there as in any other build.
TEST_F(AddressListPages, PageNumbersPrintWhole) {
#if defined(__SANITIZE_ADDRESS__)
    if (qEnvironmentVariableIsEmpty("QF_HEAP_UNPOISONED")) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QF_HEAP_UNPOISONED", "1");
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":poison_heap=0");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=AddressListPages.PageNumbersPrintWhole"});
        ASSERT_TRUE(child.waitForFinished(100000));
        const QByteArray said = child.readAll();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << said.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << said.toStdString();
        EXPECT_TRUE(said.contains("[  PASSED  ] 1 test")) << said.toStdString();
        return;
    }
#endif
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    toOneAddresseePages(printer, pdf);
    ASSERT_EQ(PLPRINTER::rowsPerPage(printer.height(), 300), 1);
    QList<ListRecord> rows;
    for (int n = 1; n <= 1000; ++n)
        rows.append({"C", QStringLiteral("Name%1").arg(n), "", "", "", "", "", "", "", ""});
    PLPRINTER job(printer, rows);
    ASSERT_TRUE(job.START()) << job.error().toStdString();
    ASSERT_EQ(test::pdfInfo(pdf).pages, 1000);
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {"-f", "1000", "-l", "1000", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString last = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(last.contains("Page 1000")) << last.toStdString();
    EXPECT_TRUE(last.contains("Name1000"));
}

// A list cancelled to a file that holds an earlier print, before its first
// addressee, midway or while its last is printed: the earlier file stays
// byte for byte, and the clerk is told so.
TEST_F(AddressListPages, CancelledListLeavesWhatItSays) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    QList<ListRecord> rows;
    for (int n = 1; n <= 5; ++n)
        rows.append({"C", QStringLiteral("Name%1").arg(n), "", "", "", "", "", "", "", ""});
    for (const int cancelAfter : {0, 2, 5}) {
        SCOPED_TRACE(cancelAfter);
        {
            QFile earlier(pdf);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly | QIODevice::Truncate));
            earlier.write("earlier print");
        }
        QPrinter printer(QPrinter::HighResolution);
        toOneAddresseePages(printer, pdf);
        PLPRINTER job(printer, rows);
        // The clerk's click, taken where the list next lets Cancel in.
        const auto cancel = [&] { QMetaObject::invokeMethod(&job, "ABORT", Qt::QueuedConnection); };
        if (cancelAfter == 0) cancel();
        QObject::connect(&job, &PLPRINTER::progress, [&](int done, int) {
            if (done == cancelAfter) cancel();
        });
        EXPECT_FALSE(job.START());
        EXPECT_TRUE(job.wasCancelled());
        QFile after(pdf);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(job.report(), "Printing was cancelled.\nNothing was written to the file " + pdf +
                                    "; it holds the print before it.");
        EXPECT_EQ(after.readAll(), "earlier print");
    }
}

// A list that cannot be written whole, on a full disk or past the limit of
// a file's size, and one whose writer found no memory at its first page
// break: each is a stop saying why, the earlier print byte for byte and no
// work file left beside it.
TEST_F(AddressListPages, ListThatCannotBeWrittenWholeLeavesTheEarlierPrint) {
    QList<ListRecord> rows;
    for (int n = 1; n <= 5; ++n)
        rows.append({"C", QStringLiteral("Name%1").arg(n), "", "", "", "", "", "", "", ""});
    const struct {
        const char* name;
        std::optional<test::NoRoomKind> room;  // none: the writer drops a page
        QString why;
    } cases[] = {
        {"at the page break", std::nullopt,
         "Printing stopped. There is not enough memory to print."},
        {"file-size limit", test::NoRoomKind::FileSizeLimit, ""},
        {"full disk", test::NoRoomKind::FullDisk, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        test::NoRoom room(c.room.value_or(test::NoRoomKind::FileSizeLimit), dir.path());
        if (!room.unavailable().isEmpty()) GTEST_SKIP() << room.unavailable().toStdString();
        const QString pdf = room.path("list.pdf");
        test::writeAll(pdf, "earlier print");
        QPrinter printer(QPrinter::HighResolution);
        toOneAddresseePages(printer, pdf);
        PLPRINTER job(printer, rows);
        QObject::connect(&job, &PLPRINTER::progress, [&](int done, int) {
            // As the first page is compressed at the break to the second.
            if (!c.room && done == 1) qWarning("QPdfStream::writeCompressed: Error in compress()");
        });
        if (c.room) {
            ASSERT_TRUE(room.start());
        }
        const bool printed = job.START();
        room.stop();
        EXPECT_FALSE(printed);
        const QString why = c.room ? "The file " + pdf + " could not be written: " + room.cause() +
                                         ".\n" + room.remedy()
                                   : c.why;
        EXPECT_EQ(job.report(), why + "\n\nNothing was written to the file " + pdf +
                                    "; it holds the print before it.");
        EXPECT_EQ(test::readAll(pdf), "earlier print");
        EXPECT_EQ(room.names(), QStringList{"list.pdf"});
    }
}

// Printable heights on which a row that begins just above the old floor
// would end on the page number: the rows stop where the next one's second
// line would reach it, and every page carries its number.
TEST_F(AddressListPages, RowsStayClearOfThePageNumber) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    const struct {
        int dpi;
        double heightInches;
        int perPage;
    } cases[] = {{300, 10.2, 15}, {600, 10.2, 15}, {300, 2.3, 1}, {600, 2.3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 dpi, %2 in").arg(c.dpi).arg(c.heightInches).toStdString());
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setResolution(c.dpi);
        printer.setPageSize(QPageSize(QSizeF(8.5, c.heightInches), QPageSize::Inch));
        printer.setPageMargins(QMarginsF(), QPageLayout::Inch);
        ASSERT_EQ(PLPRINTER::rowsPerPage(printer.height(), c.dpi), c.perPage);
        // Two pages and a row.
        const int total = c.perPage * 2 + 1;
        QList<ListRecord> rows;
        for (int n = 1; n <= total; ++n)
            rows.append({QStringLiteral("C%1").arg(n), QStringLiteral("Name%1").arg(n), "Ann",
                         "Acme", "12 Oak St", "Apt 4", "Dayton", "OH", "12016", "555-0100"});
        PLPRINTER job(printer, rows);
        EXPECT_TRUE(job.START()) << job.report().toStdString();
        const int pages = 3;
        ASSERT_EQ(test::pdfInfo(pdf).pages, pages);
        int zips = 0;
        for (int page = 1; page <= pages; ++page) {
            SCOPED_TRACE(page);
            const QList<Word> found = pdfWords(pdf, page);
            // The footer: "Page" and its number, below every other word.
            qsizetype footer = -1;
            for (qsizetype i = 0; i + 1 < found.size(); ++i)
                if (found[i].text == "Page") footer = i;
            ASSERT_GE(footer, 0) << "no page number";
            EXPECT_EQ(found[footer + 1].text, QString::number(page));
            const qreal footerTop = std::min(found[footer].box.top(), found[footer + 1].box.top());
            for (qsizetype i = 0; i < found.size(); ++i) {
                zips += found[i].text == "12016";
                if (i == footer || i == footer + 1) continue;
                EXPECT_LT(found[i].box.bottom(), footerTop) << found[i].text.toStdString();
            }
        }
        EXPECT_EQ(zips, total);
    }
}

TEST_F(AddressListPages, PagesTooShortOrPrintersUnopenedAreRefused) {
    QTemporaryDir dir;
    const QList<ListRecord> rows = {
        {"C1", "Adams", "Ann", "", "12 Oak St", "", "Dayton", "OH", "45402", ""}};
    const struct {
        const char* name;
        QString file;
        double heightInches;
        const char* says;
    } cases[] = {
        {"no room for an address", dir.filePath("short.pdf"), 1.4, "too short"},
        {"an address would reach the page number", dir.filePath("short.pdf"), 1.6, "too short"},
        {"folder missing", "/nonexistent-folder/list.pdf", 11,
         "The file /nonexistent-folder/list.pdf could not be written: its folder does not exist."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(c.file);
        printer.setResolution(300);
        printer.setPageSize(QPageSize(QSizeF(8.5, c.heightInches), QPageSize::Inch));
        printer.setPageMargins(QMarginsF(), QPageLayout::Inch);
        PLPRINTER job(printer, rows);
        EXPECT_FALSE(job.START());
        EXPECT_FALSE(job.wasCancelled());
        EXPECT_TRUE(job.error().contains(QLatin1String(c.says))) << job.error().toStdString();
        EXPECT_FALSE(QFile::exists(c.file));
    }
}

// The merge's jobs, each on the paper of the printer it goes to: the paper
// the clerk took in the printer setup, else the printer's own default
// paper. Its cards (a sequence) and its address list printed on the
// program's printer, and its cards printed through the selection's own
// printer set-up, which opens on that printer and paper.
enum class MergeJob { Cards, List, ThroughTheSelection };

class MergeJobPaper : public MergePrintingToAQueue, public ::testing::WithParamInterface<MergeJob> {
protected:
    // The clerk takes `paper` in the printer setup of the shell.
    void pageSetup(QPageSize::PageSizeId paper) {
        test::onNextModal([paper](QWidget* w) {
            auto* setup = qobject_cast<QPageSetupDialog*>(w);
            ASSERT_TRUE(setup);
            auto* sizes = setup->findChild<QComboBox*>("pageSizeCombo");
            ASSERT_TRUE(sizes);
            int at = -1;
            for (int i = 0; i < sizes->count() && at < 0; ++i)
                if (qvariant_cast<QPageSize>(sizes->itemData(i)).isEquivalentTo(QPageSize(paper)) ||
                    sizes->itemText(i).startsWith(QPageSize::name(paper)))
                    at = i;
            if (at < 0)
                for (int i = 0; i < sizes->count(); ++i)
                    ADD_FAILURE() << sizes->itemText(i).toStdString() << " "
                                  << sizes->itemData(i).typeName();
            ASSERT_GE(at, 0) << QPageSize::name(paper).toStdString();
            sizes->setCurrentIndex(at);
            auto* buttons = setup->findChild<QDialogButtonBox*>();
            ASSERT_TRUE(buttons && buttons->button(QDialogButtonBox::Ok));
            QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        shell_->FILEPRINTERSETUP();
        ASSERT_TRUE(shell_->paperChosen());
    }

    // Prints the row's job with the five addressees of the address book.
    void print(POSTCARDS* e) {
        if (GetParam() != MergeJob::ThroughTheSelection) {
            underSelection({{"NCARDS", 5}}, [&](QDialog& selection) {
                e->MERGEPRINT(&selection, GetParam() == MergeJob::List, nullptr);
            });
            return;
        }
        test::onNextModal([&](QWidget* w) {
            auto* selection = qobject_cast<addresses::POMERGDLG*>(w);
            ASSERT_NE(selection, nullptr);
            test::onNextModal([](QWidget* setup) {
                auto* dialog = qobject_cast<QPrintDialog*>(setup);
                ASSERT_NE(dialog, nullptr);
                dialog->accept();
            });
            selection->button(6)->click();
            selection->button(7)->click();
        });
        e->MERGEIT();
    }
};

TEST_P(MergeJobPaper, IsThePaperOfTheChosenPrinter) {
    ASSERT_TRUE(fillAddressBook(fiveAddresses()));
    ASSERT_TRUE(writeMergeTable(fiveAddresses()));
    const QString a4 = cups_.name() + "a4";
    cups_.addQueue(a4, true);
    ASSERT_FALSE(HasFatalFailure());
    POSTCARDS* e = openAddressedCard();
    ASSERT_NE(e, nullptr);
    const struct {
        const char* name;
        bool a4Queue;
        std::optional<QPageSize::PageSizeId> setup;  // taken in the printer setup
        QPageSize::PageSizeId paper;                 // printed on
    } cases[] = {
        {"letter queue", false, std::nullopt, QPageSize::Letter},
        {"A4 queue", true, std::nullopt, QPageSize::A4},
        {"letter queue, A4 set up", false, QPageSize::A4, QPageSize::A4},
        {"A4 queue, letter set up", true, QPageSize::Letter, QPageSize::Letter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString queue = c.a4Queue ? a4 : cups_.name();
        shell_->PRINTER()->setPrinterName(queue);
        ASSERT_EQ(shell_->PRINTER()->printerName(), queue);
        if (c.setup) pageSetup(*c.setup);
        const QString before = cups_.allJobs();
        rt::MessageScript script;
        print(e);
        ASSERT_EQ(script.shown().size(), 1);
        // The cards lie on letter paper: on another they are told, and
        // nothing is sent.
        if (GetParam() != MergeJob::List && c.paper != QPageSize::Letter) {
            EXPECT_EQ(script.shown()[0].icon, rt::MessageIcon::Stop);
            EXPECT_TRUE(script.shown()[0].text.contains("the paper of their sheet; the printer " +
                                                        queue + " is set to A4 paper"))
                << script.shown()[0].text.toStdString();
            EXPECT_EQ(cups_.allJobs().toStdString(), before.toStdString()) << "a job was sent";
            EXPECT_TRUE(cups_.outputs().isEmpty());
            continue;
        }
        // How many printed.
        EXPECT_EQ(script.shown()[0].icon, rt::MessageIcon::Information)
            << script.shown()[0].text.toStdString();
        const QString pdf = cups_.output();
        ASSERT_FALSE(pdf.isEmpty());
        EXPECT_EQ(cups_.lastJob(queue)["media"].toStdString(),
                  QPageSize(c.paper).key().toStdString());
        const QImage page = test::rasterisePdf(pdf, 72);
        const QSize points = QPageSize(c.paper).sizePoints();
        EXPECT_NEAR(std::min(page.width(), page.height()), points.width(), 2);
        EXPECT_NEAR(std::max(page.width(), page.height()), points.height(), 2);
        cups_.clearOutput();
    }
}

std::string mergeJobName(const ::testing::TestParamInfo<MergeJob>& info) {
    const char* const names[] = {"Cards", "AddressList", "ThroughTheSelection"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Jobs, MergeJobPaper,
                         ::testing::Values(MergeJob::Cards, MergeJob::List,
                                           MergeJob::ThroughTheSelection),
                         mergeJobName);

// The merge, its printer gone as the row says: before the selection opens,
// or while its printer set-up is up. A stop naming the printer and why, and
// no job in any queue, the computer's default printer's neither; the
// selection's first print after the printer went says so instead of
// opening its set-up on another printer, also where the selection printed
// on it before. The print after that opens the set-up on the computer's
// default printer, with that printer's own paper, and prints there; and
// each later print takes that printer's paper as it is set then.
enum class MergeVanished {
    QueueBefore,
    QueueInTheSetup,
    SchedulerBefore,
    SchedulerInTheSetup,
    QueueBetweenTwoPrints,
};

class MergeVanishedPrinter : public MergePrintingToAQueue,
                             public ::testing::WithParamInterface<MergeVanished> {};

TEST_P(MergeVanishedPrinter, IsAStopAndNoJobGoesToAnotherPrinter) {
    ASSERT_TRUE(fillAddressBook(fiveAddresses()));
    const QString chosen = cups_.name();
    // The computer's default printer, on A4 where the one chosen is on
    // letter paper.
    const QString other = chosen + "d";
    cups_.addQueue(other, true);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(cups_.run("lpadmin", {"-d", other}));
    POSTCARDS* e = openAddressedCard();
    ASSERT_NE(e, nullptr);
    const MergeVanished row = GetParam();
    const bool scheduler =
        row == MergeVanished::SchedulerBefore || row == MergeVanished::SchedulerInTheSetup;
    const bool inTheSetup =
        row == MergeVanished::QueueInTheSetup || row == MergeVanished::SchedulerInTheSetup;
    const bool betweenPrints = row == MergeVanished::QueueBetweenTwoPrints;
    const auto vanish = [&] {
        if (scheduler)
            cups_.stopScheduler();
        else
            ASSERT_TRUE(cups_.run("lpadmin", {"-x", chosen}));
    };
    const QString stop =
        scheduler ? "The printer " + chosen +
                        " chosen in the printer setup cannot be reached: the printing service "
                        "of this computer does not answer. Nothing was printed; print again in a "
                        "moment."
                  : "The printer " + chosen +
                        " chosen in the printer setup is no longer on this computer; choose one "
                        "in the printer setup. Nothing was printed.";
    if (!inTheSetup && !betweenPrints) vanish();
    // Each set-up that opened: its printer and paper.
    QList<std::pair<QString, QPageSize::PageSizeId>> setups;
    QList<rt::ShownMessage> first;
    QList<std::pair<std::map<QString, QString>, bool>> later;  // the job, its pages whole
    rt::MessageScript script;
    test::onNextModal([&](QWidget* w) {
        auto* selection = qobject_cast<addresses::POMERGDLG*>(w);
        ASSERT_NE(selection, nullptr);
        test::StandingAnswer setUp(
            [](QWidget* s) { return qobject_cast<QPrintDialog*>(s) != nullptr; },
            [&](QWidget* s) {
                auto* dialog = qobject_cast<QPrintDialog*>(s);
                setups.append({dialog->printer()->printerName(),
                               dialog->printer()->pageLayout().pageSize().id()});
                if (inTheSetup) vanish();
                // A set-up that offers a file only (the service gone as
                // the selection opened) has no file to take: its Print
                // button refuses an empty name, and the clerk closes it.
                if (dialog->findChild<QLabel*>(QStringLiteral("serviceSilent")))
                    dialog->reject();
                else
                    dialog->accept();
            });
        selection->button(6)->click();
        if (betweenPrints) {
            // The first print comes out on the chosen printer, which then
            // goes while the selection stays open.
            first = script.shown();
            EXPECT_FALSE(cups_.output().isEmpty());
            cups_.clearOutput();
            vanish();
            selection->button(6)->click();
            // Two more prints, the default printer's paper changed between.
            for (const auto& [paper, id] :
                 {std::pair{"A4", QPageSize::A4}, std::pair{"Letter", QPageSize::Letter}}) {
                ASSERT_TRUE(cups_.run(
                    "lpadmin", {"-p", other, "-o", QStringLiteral("PageSize=%1").arg(paper)}));
                selection->button(6)->click();
                // Not the cards' sheet: told so, and nothing sent.
                if (id == QPageSize::A4) {
                    EXPECT_EQ(cups_.allJobs().toStdString(), "") << "a job was sent on A4";
                    continue;
                }
                const QString pdf = cups_.output();
                const QImage page = test::rasterisePdf(pdf, 72);
                const QSize points = QPageSize(id).sizePoints();
                later.append(
                    {cups_.lastJob(other),
                     !pdf.isEmpty() &&
                         std::abs(std::min(page.width(), page.height()) - points.width()) <= 2 &&
                         std::abs(std::max(page.width(), page.height()) - points.height()) <= 2});
                cups_.clearOutput();
            }
        }
        selection->button(7)->click();
    });
    e->MERGEIT();
    if (betweenPrints) {
        ASSERT_EQ(first.size(), 1);
        EXPECT_EQ(first[0].text.toStdString(), "5 post cards were printed.");
    }
    const QList<rt::ShownMessage> shown = script.shown().mid(first.size());
    ASSERT_EQ(shown.size(), betweenPrints ? 3 : 1);
    EXPECT_EQ(shown[0].text.toStdString(), stop.toStdString());
    EXPECT_EQ(shown[0].icon, rt::MessageIcon::Stop);
    // None opened on another printer than the one chosen, until the print
    // after the stop, which opens on the computer's default printer with
    // its own paper. With the service gone as the selection opens, its
    // set-up offers a file only: closed without one, it prints nothing.
    if (row == MergeVanished::SchedulerBefore) {
        ASSERT_EQ(setups.size(), 1);
        EXPECT_EQ(setups[0].first, QString());
        setups.clear();
    }
    QList<std::pair<QString, QPageSize::PageSizeId>> expected;
    if (inTheSetup || betweenPrints) expected.append({chosen, QPageSize::Letter});
    if (betweenPrints)
        expected << std::make_pair(other, QPageSize::A4)
                 << std::make_pair(other, QPageSize::Letter);
    EXPECT_EQ(setups, expected);
    EXPECT_TRUE(e->OPRNTR.isNull());
    if (betweenPrints) {
        EXPECT_EQ(shown[1].text.toStdString(),
                  ("The cards of this print lie on Letter paper (8.5 x 11 in), landscape, the "
                   "paper of their sheet; the printer " +
                   other +
                   " is set to A4 paper (8.27 x 11.69 in), landscape, on which they would not "
                   "come out where the sheet has them. Nothing was printed. Load the sheets in "
                   "the printer and choose Letter paper in the printer setup, or choose there a "
                   "printer that has that paper.")
                      .toStdString());
        EXPECT_EQ(shown[2].text.toStdString(), "5 post cards were printed.");
        ASSERT_EQ(later.size(), 1);
        EXPECT_EQ(later[0].first["media"].toStdString(), "Letter");
        EXPECT_TRUE(later[0].second);
        return;
    }
    EXPECT_TRUE(cups_.outputs().isEmpty());
    if (!scheduler) {
        EXPECT_EQ(cups_.allJobs().toStdString(), "") << "a job went elsewhere";
    }
}

std::string mergeVanishedName(const ::testing::TestParamInfo<MergeVanished>& info) {
    const char* const names[] = {"QueueRemovedBeforeTheMerge", "QueueRemovedInItsPrinterSetup",
                                 "SchedulerGoneBeforeTheMerge", "SchedulerGoneInItsPrinterSetup",
                                 "QueueRemovedBetweenTwoPrintsOfTheSelection"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Printers, MergeVanishedPrinter,
                         ::testing::Values(MergeVanished::QueueBefore,
                                           MergeVanished::QueueInTheSetup,
                                           MergeVanished::SchedulerBefore,
                                           MergeVanished::SchedulerInTheSetup,
                                           MergeVanished::QueueBetweenTwoPrints),
                         mergeVanishedName);

// The print service silent as the selection opens, or once it is open:
// the selection's printer set-up offers a file only, saying why. A clerk
// who takes no file is told that nothing was printed; one who takes a file
// gets the cards there, on the letter sheet the cards print a file on,
// also where the selection opened on a printer of A4 paper, and no job
// goes to the queue. Once the service answers again the set-up opens on
// the chosen printer.
struct SilentRow {
    bool atOpen;  // silent as the selection opens, else once it is open
    bool a4;      // the printer chosen for the program is on A4 paper
};

class MergeSilentService : public MergePrintingToAQueue,
                           public ::testing::WithParamInterface<SilentRow> {};

TEST_P(MergeSilentService, SetupTakesAFile) {
    const bool atOpen = GetParam().atOpen;
    ASSERT_TRUE(fillAddressBook(fiveAddresses()));
    POSTCARDS* e = openAddressedCard();
    ASSERT_NE(e, nullptr);
    QString chosen = cups_.name();
    if (GetParam().a4) {
        chosen += "a4";
        cups_.addQueue(chosen, true);
        ASSERT_FALSE(HasFatalFailure());
        shell_->PRINTER()->setPrinterName(chosen);
        ASSERT_EQ(shell_->PRINTER()->printerName(), chosen);
    }
    const QString file = path("cards.pdf");
    const QString silent = "The printer " + chosen +
                           " chosen in the printer setup cannot be reached: the printing service "
                           "of this computer does not answer. Nothing was printed; print again "
                           "in a moment.";
    struct Setup {
        QString printer;  // as the set-up shows it
        bool toldWhy;
    };
    QList<Setup> setups;
    QString taking;  // the file the clerk takes; none: the set-up is cancelled
    rt::MessageScript script;
    if (atOpen) cups_.pauseScheduler();
    test::onNextModal([&](QWidget* w) {
        auto* selection = qobject_cast<addresses::POMERGDLG*>(w);
        ASSERT_NE(selection, nullptr);
        test::StandingAnswer setUp(test::isPrintSetup, [&](QWidget* s) {
            const test::PrintSetup setup(s);
            ASSERT_TRUE(setup.whole());
            setups.append(
                {setup.printers->currentText(), s->findChild<QLabel*>("serviceSilent") != nullptr});
            if (taking.isEmpty()) {
                qobject_cast<QDialog*>(s)->reject();
                return;
            }
            setup.file->setText(taking);
            setup.take();
        });
        if (!atOpen) {
            cups_.pauseScheduler();
            QTest::mouseClick(selection->button(6), Qt::LeftButton);
        }
        taking = file;
        QTest::mouseClick(selection->button(6), Qt::LeftButton);
        cups_.resumeScheduler();
        taking.clear();
        QTest::mouseClick(selection->button(6), Qt::LeftButton);
        QTest::mouseClick(selection->button(7), Qt::LeftButton);
    });
    e->MERGEIT();
    QStringList told;
    for (const rt::ShownMessage& m : script.shown()) told << m.text;
    QStringList expected;
    if (!atOpen) expected << silent;
    expected << "5 post cards were printed.";
    EXPECT_EQ(told, expected);
    ASSERT_EQ(setups.size(), atOpen ? 2 : 3);
    for (qsizetype i = 0; i + 1 < setups.size(); ++i) {
        EXPECT_EQ(setups[i].printer, "Print to File (PDF)");
        EXPECT_TRUE(setups[i].toldWhy);
    }
    EXPECT_EQ(setups.last().printer, chosen);
    EXPECT_FALSE(setups.last().toldWhy);
    EXPECT_EQ(test::pdfInfo(file).pages, 2);
    // On letter paper, as a print of the cards to a file is.
    const QImage page = test::rasterisePdf(file, 72);
    const QSize letter = QPageSize(QPageSize::Letter).sizePoints();
    EXPECT_NEAR(std::min(page.width(), page.height()), letter.width(), 2);
    EXPECT_NEAR(std::max(page.width(), page.height()), letter.height(), 2);
    EXPECT_EQ(cups_.allJobs().toStdString(), "") << "a job was sent";
    EXPECT_TRUE(cups_.outputs().isEmpty());
    EXPECT_TRUE(e->OPRNTR.isNull());
}

INSTANTIATE_TEST_SUITE_P(Times, MergeSilentService,
                         ::testing::Values(SilentRow{true, false}, SilentRow{false, false},
                                           SilentRow{false, true}),
                         [](const ::testing::TestParamInfo<SilentRow>& info) {
                             return std::string(info.param.atOpen ? "AsTheSelectionOpens"
                                                                  : "OnceItIsOpen") +
                                    (info.param.a4 ? "OnAnA4Printer" : "");
                         });

}  // namespace
}  // namespace qf
