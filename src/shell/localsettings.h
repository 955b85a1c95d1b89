#pragma once

#include <QByteArray>
#include <QString>

#include "shell/edition.h"

namespace qf::shell {

// The workstation's own settings, from the text file "quillfern.ini" in the
// start folder (see README): the edition and the base addresses of the three
// web sites. A missing file or key gives the standard edition and no
// address. The program itself keeps the main window's place and state
// there (section [Window]), changing no other line of the file.
struct LocalSettings {
    // The IT's file holds a few lines: one larger than this is not read,
    // nor written, and left as it is (one of hundreds of megabytes would
    // take minutes and gigabytes at each start and close).
    static constexpr qint64 kLargest = 1 << 20;

    Edition edition = Edition::Standard;
    QString vendorSite;         // blank-stationery vendor
    QString partnerSite;        // the edition's partner
    QString makerSite;          // the maker of the program
    QByteArray windowGeometry;  // QWidget::saveGeometry() of the main window; empty at first
    // The file is larger than kLargest: what to tell the clerk once, at the
    // start; empty otherwise.
    QString tooLarge;

    static QString fileName();
    static LocalSettings load();
    // Keeps `geometry` in the file; a file larger than kLargest, or one that
    // cannot be read, is left as it is.
    static void saveWindowGeometry(const QByteArray& geometry);
};

}  // namespace qf::shell
