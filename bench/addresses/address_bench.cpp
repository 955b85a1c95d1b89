// Times the address book and the merge selection over a large address
// table in a temporary start folder: opening the address book (lnames.ntx
// rebuilt), choosing "ZIP", scrolling to the last row; the list read again
// with its order in step (checked against the table) and after another
// workstation added and renamed an address (the order rebuilt), beside one
// read of the table in record order; the same with the last-name order kept
// in memory (lnames.ntx not writable); opening the merge selection (limits
// applied, LIST written), selecting again after another workstation's
// change, and copying half the table to merge.dbf. Prints milliseconds per
// step and the peak resident memory.
#include <sys/resource.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>

#include "addresses/addressgrid.h"
#include "addresses/mergedialog.h"
#include "addresses/mergeedit.h"
#include "addresses/mergeselection.h"
#include "common/settingsvalues.h"
#include "controls/smallcontrols.h"
#include "data/tables.h"
#include "runtime/table/table.h"

namespace {

using namespace qf::addresses;

bool writeAddresses(int count) {
    QString why;
    if (!qf::rt::Table::create("layout.dbf", qf::data::toStructure(qf::data::LAYOUTS::columns()),
                               &why) ||
        !qf::rt::Table::create("maildata.dbf", qf::data::toStructure(qf::data::MAILDATA::columns()),
                               &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return false;
    }
    qf::rt::Table t;
    if (!t.open("maildata.dbf", {false, false})) return false;
    for (int i = 0; i < count; ++i) {
        const int n = (i * 7919) % count;
        t.append();
        t.fieldPut("TYPE", i % 2 ? "FAM" : "CLG");
        t.fieldPut("FIRSTNAME", QStringLiteral("First%1").arg(n));
        t.fieldPut("LASTNAME", QStringLiteral("Last%1").arg(n, 6, 10, QLatin1Char('0')));
        t.fieldPut("ADDRESS1", QStringLiteral("%1 Main Street").arg(i));
        t.fieldPut("CITY", QStringLiteral("City%1").arg(n % 300));
        t.fieldPut("STATE", "PA");
        t.fieldPut("ZIP", QStringLiteral("%1").arg(10000 + n, 5, 10, QLatin1Char('0')));
    }
    return t.commit() && t.close();
}

// Another workstation adds an address and renames another, without the
// order files of this one open.
bool changeElsewhere(int count) {
    qf::rt::Table other;
    if (!other.open("maildata.dbf", {true, false}) || !other.append()) return false;
    other.fieldPut("TYPE", "FAM");
    other.fieldPut("LASTNAME", "Added");
    other.fieldPut("ADDRESS1", "1 New Street");
    other.fieldPut("CITY", "Media");
    other.fieldPut("STATE", "PA");
    other.fieldPut("ZIP", "19063");
    if (!other.commit() || !other.goTo(quint32(count / 2)) || !other.rlock()) return false;
    other.fieldPut("LASTNAME", "Renamed");
    other.fieldPut("ZIP", "00001");
    return other.commit() && other.close();
}

double since(QElapsedTimer& timer) {
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    qf::rt::Table::setDeletedHidden(true);
    if (!writeAddresses(count)) return 1;

    QElapsedTimer timer;
    timer.start();
    {
        MERGEEDIT book(nullptr);
        book.show();
        std::printf("address book open (lnames.ntx rebuilt): %.1f ms\n", since(timer));
        const int zip = book.sortBox()->findText("ZIP");
        book.sortBox()->setCurrentIndex(zip);
        emit book.sortBox()->activated(zip);
        std::printf("choose ZIP: %.1f ms\n", since(timer));
        qf::ROBROWSER* grid = book.dataWindow()->browser();
        grid->scrollToBottom();
        grid->setCurrentIndex(grid->model()->index(grid->model()->rowCount() - 1, 0));
        QApplication::processEvents();
        std::printf("scroll to the end: %.1f ms\n", since(timer));

        qf::rt::Table reader;
        int records = 0;
        if (reader.open("maildata.dbf", {true, true}))
            for (reader.goTop(); !reader.eof(); reader.skip()) ++records;
        reader.close();
        std::printf("read the table once in record order (%d records): %.1f ms\n", records,
                    since(timer));
        if (reader.open("maildata.dbf", {true, false}) && reader.createIndex("walk", "LASTNAME")) {
            since(timer);
            reader.goTop();
            std::printf("a walk's start over an index in step (keys read and compared): %.1f ms\n",
                        since(timer));
        }
        reader.close();
        book.dataWindow()->refresh();
        std::printf("list read again, its order in step: %.1f ms\n", since(timer));
        if (!changeElsewhere(count)) return 1;
        since(timer);
        book.dataWindow()->refresh();
        std::printf(
            "list read again after another workstation's add and rename (%d rows, "
            "zips.ntx rebuilt): %.1f ms\n",
            book.dataWindow()->model()->rowCount(), since(timer));
    }
    {
        // The same with lnames.ntx a name this user may not write (a folder
        // of that name stands for another user's file, whoever runs this):
        // the order is kept in memory, made again at each read of the list.
        QDir().remove("lnames.ntx");
        QDir().mkdir("lnames.ntx");
        since(timer);
        MERGEEDIT book(nullptr);
        book.show();
        std::printf("address book open, its order kept in memory (%d rows): %.1f ms\n",
                    book.dataWindow()->model()->rowCount(), since(timer));
        book.dataWindow()->refresh();
        std::printf("list read again, its order kept in memory: %.1f ms\n", since(timer));
        if (!changeElsewhere(count)) return 1;
        since(timer);
        book.dataWindow()->refresh();
        std::printf(
            "list read again after another workstation's add and rename, its order kept in "
            "memory: %.1f ms\n",
            since(timer));
        qf::rt::Table reader;
        if (reader.open("maildata.dbf", {true, false}) &&
            reader.createOrder("lnames.ntx", "LASTNAME")) {
            since(timer);
            reader.goTop();
            std::printf(
                "a walk's start over an order kept in memory (keys read and sorted): "
                "%.1f ms\n",
                since(timer));
        }
        reader.close();
        QDir().rmdir("lnames.ntx");
    }
    {
        qf::GCPCLIM1 = "FAM";  // every other record
        POMERGDLG dialog(nullptr, {}, QString(), nullptr);
        std::printf("merge selection open (limits applied, LIST written): %.1f ms\n", since(timer));
        if (!changeElsewhere(count)) return 1;
        since(timer);
        dialog.SETLIMITS();
        std::printf(
            "select again after another workstation's add and rename (lnames.ntx "
            "rebuilt): %.1f ms\n",
            since(timer));
        MergeSelection selection;
        qf::data::MAILDATA table(true, false);
        selection.apply(table, {"FAM", "", ""});
        since(timer);
        QString error;
        const int copied = selection.copyTo(table, "merge.dbf", &error);
        std::printf("copy %d records to merge.dbf: %.1f ms\n", copied, since(timer));
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory: %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
    return 0;
}
