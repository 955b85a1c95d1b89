#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

#include "products/postcards/mergetable.h"
#include "runtime/gui/printjob.h"

class QFont;
class QPainter;
class QPrinter;

namespace qf {

// The address list report "Address List": the addressees of a merge, two
// bold lines each, under a header with the date and time, a title and the
// column headings, and "Page " n at the foot of every page. The page is laid
// out in units of 1/300 inch, converted with the printer's vertical
// resolution. The job runs inside START as an rt::PrintJob, which says what
// a stopped job leaves; between addressees events are processed so a Cancel
// click is taken, and the job stops there.
class PLPRINTER : public QObject {
    Q_OBJECT
public:
    PLPRINTER(QPrinter& device, QList<ListRecord> rows, QObject* parent = nullptr);

    // The date and time of each page's header; now by default.
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    // Prints every row; false when cancelled, when the page has no room for
    // an addressee between its header and its page number, when the printer could not be opened
    // or failed, or memory ran short, error() then saying why (empty for a
    // cancel).
    bool START();
    Q_INVOKABLE void ABORT();

    bool wasCancelled() const { return job_.wasCancelled(); }
    QString error() const { return job_.error(); }
    // What to tell the clerk of a list that did not go out whole.
    QString report() const { return job_.report(); }
    // The list went whole to a file that held an earlier print.
    bool replacedAFile() const { return job_.replacedAFile(); }
    // The list went whole to a printer that was stopped: it holds it.
    bool printerStopped() const { return job_.printerStopped(); }
    // The device the list prints on.
    QPrinter& device() const { return device_; }

    // Addressees that fit a page `height` printer pixels high at `dpi`: rows
    // stop where the next one's second line would reach the page number.
    static int rowsPerPage(int height, int dpi);

signals:
    // After each addressee printed: addressees done of all.
    void progress(int done, int total);
    // While the list is sent to a printer: `left` bytes of its `size` have
    // left this computer.
    void sent(qint64 left, qint64 size);

private:
    // The list's pages, drawn as the job's.
    void printPages();
    int px(int units) const;
    void header(QPainter& painter, const QFont& headerFont, const QFont& listFont, int& y) const;
    void footer(QPainter& painter, const QFont& headerFont, int page) const;
    // Text with its lower left corner at (x, y), y upward from the bottom of
    // the printable area.
    void printAt(QPainter& painter, const QString& text, int x, int y, const QFont& font,
                 bool bold) const;
    void printCentred(QPainter& painter, const QString& text, int x, int y, const QFont& font,
                      bool bold) const;

    QPrinter& device_;
    QList<ListRecord> rows_;
    std::function<QDateTime()> clock_;
    double scale_ = 1.0;  // printer pixels per layout unit
    int height_ = 0;      // printable height, printer pixels
    rt::PrintJob job_;
};

}  // namespace qf
