#pragma once

#include <QDialog>

class QLineEdit;

namespace qf::prayers {

// "Delete a Prayer": names the prayer about to be deleted and asks OK or
// Cancel. RESULT is 1 for OK, 0 otherwise; only 1 deletes.
class DELPRAYER : public QDialog {
    Q_OBJECT
public:
    DELPRAYER(QWidget* owner, const QString& name);

    // Runs the dialog modally and answers RESULT.
    int SHOW();
    int RESULT() const { return result(); }

    QLineEdit* nameField() const { return name_; }

private:
    QLineEdit* name_;
};

}  // namespace qf::prayers
