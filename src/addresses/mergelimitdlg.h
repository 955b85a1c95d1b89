#pragma once

#include <QDialog>

class QLineEdit;

namespace qf::addresses {

// "Select Addressee(s)": the code, last-name and ZIP limits of the owner
// (its properties CSLIM, CLLIM and CZLIM). Select stores them, trailing
// blanks removed, in the owner and in GCPCLIM1..3 and ends with RESULT 1;
// Cancel changes nothing.
class MERGELIMITDLG : public QDialog {
    Q_OBJECT

public:
    explicit MERGELIMITDLG(QWidget* owner);

    int RESULT = 0;
    int SHOW();

    QLineEdit* edit(int n) const;  // 1 code, 2 last name, 3 ZIP

private:
    void select();

    QLineEdit* edits_[3];
};

// "Search ": a last-name range and a code, laid out and nothing more; no
// command opens it.
class DLGSEARCH : public QDialog {
    Q_OBJECT

public:
    explicit DLGSEARCH(QWidget* owner);
};

}  // namespace qf::addresses
