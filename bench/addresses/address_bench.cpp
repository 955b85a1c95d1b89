// Times the address book and the merge selection over a large address
// table in a temporary start folder: opening the address book (lnames.ntx
// rebuilt), choosing "ZIP", scrolling to the last row; opening the merge
// selection (limits applied, LIST written) and copying half the table to
// merge.dbf. Prints milliseconds per step and the peak resident memory.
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
    }
    {
        qf::GCPCLIM1 = "FAM";  // every other record
        POMERGDLG dialog(nullptr, {}, QString(), nullptr);
        std::printf("merge selection open (limits applied, LIST written): %.1f ms\n", since(timer));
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
