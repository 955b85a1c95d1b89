#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace qf {

// "Preferences": the workstation's printer settings, the yahrzeit mode and
// the network folder of the shared data files, kept in the process-wide
// values and in sysset.dbf.
class SYSSET : public QDialog {
    Q_OBJECT
public:
    explicit SYSSET(QWidget* owner);

    int RESULT = 0;

    // The width of NETPATH in sysset.dbf: a longer path is refused.
    static constexpr int kNetPathWidth = 80;

    QRadioButton* edgeJustified() const { return edge_; }
    QRadioButton* centered() const { return centred_; }
    QRadioButton* rightEdgeFirst() const { return right_; }
    QRadioButton* leftEdgeFirst() const { return left_; }
    QCheckBox* setPaperSize() const { return paper_; }
    QCheckBox* yahrzeitMode2() const { return mode2_; }
    QLineEdit* pathBox() const { return path_; }

private:
    void UPDATE();
    void RESETDEFAULTS();
    bool writeSettings();

    QRadioButton* edge_;
    QRadioButton* centred_;
    QRadioButton* right_;
    QRadioButton* left_;
    QCheckBox* paper_;
    QCheckBox* mode2_;
    QLineEdit* path_;
};

}  // namespace qf
