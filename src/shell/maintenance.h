#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QPushButton;

namespace qf::shell {

// True when the file `current` was changed later than its copy `copy`, by
// date and then by time of day in whole seconds; false when either is
// missing.
bool NEWERDATE(const QString& current, const QString& copy);

// One file of the data-file set and the folder it lives in ('/'-terminated).
struct DataFile {
    QString name;
    QString folder;
    QString path() const { return folder + name; }
};

// The six data files in their fixed order: the stock formats from the start
// folder, the designs, prayers and addresses from the data folder.
QList<DataFile> dataFileSet();

// When a restore died part way (its note is in the start folder and nothing
// runs it any longer): tells `owner`'s user which tables came from the
// backup and which are as before, moving the files it replaced to a visible
// folder. Told at every start and every Backup or Restore until a restore
// completes.
void tellInterruptedRestore(QWidget* owner);

// True when `a` and `b` name the same folder, through links and letter case
// as the file system sees it.
bool sameFolder(const QString& a, const QString& b);

// "Backup data files?" (mode 1) or "Restore data files from a previous
// backup?" (mode 2). RESULT: 1 for Yes, 0 otherwise.
class DLGBACKUP : public QDialog {
    Q_OBJECT
public:
    DLGBACKUP(QWidget* owner, int mode);
    int RESULT = 0;

private:
    void openHelp();
};

// The warning before a restore replaces newer files. RESULT: 1 to continue.
class DLGNEWER : public QDialog {
    Q_OBJECT
public:
    explicit DLGNEWER(QWidget* owner);
    int RESULT = 0;
};

}  // namespace qf::shell
