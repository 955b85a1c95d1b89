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
    Edition edition = Edition::Standard;
    QString vendorSite;         // blank-stationery vendor
    QString partnerSite;        // the edition's partner
    QString makerSite;          // the maker of the program
    QByteArray windowGeometry;  // QWidget::saveGeometry() of the main window; empty at first

    static QString fileName();
    static LocalSettings load();
    static void saveWindowGeometry(const QByteArray& geometry);
};

}  // namespace qf::shell
