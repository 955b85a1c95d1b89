#pragma once

#include <QDialog>

class QLabel;

namespace qf::shell {

// The About box: product name, the systems it runs on, the version of the
// program file, and the maker's lines.
class HELPABOUT : public QDialog {
    Q_OBJECT
public:
    explicit HELPABOUT(QWidget* owner);

    QLabel* versionLine() const { return versionLine_; }

private:
    QLabel* versionLine_;
};

}  // namespace qf::shell
