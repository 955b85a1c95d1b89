#pragma once

#include <QFileDialog>

#include "util/dialogs/filedialoglabels.h"

namespace qf::util {

// Open and save dialogs of Qt's own kind (never the native one) whose
// labels are set from the label texts as the dialog appears.
class ZELOPENDIALOGEX : public QFileDialog, public FileDialogLabels {
    Q_OBJECT
public:
    explicit ZELOPENDIALOGEX(QWidget* owner = nullptr, const QString& fileName = {});

    // Sets the labels when the dialog is shown; answers 0 and leaves the
    // event to the dialog.
    virtual int DISPATCH(QEvent* event, QWidget* window);

    QString CHECKTEXT;  // kept: the dialog has no read-only box

protected:
    bool event(QEvent* event) override;
};

class ZELSAVEASDIALOGEX : public QFileDialog, public FileDialogLabels {
    Q_OBJECT
public:
    explicit ZELSAVEASDIALOGEX(QWidget* owner = nullptr, const QString& fileName = {});

    virtual int DISPATCH(QEvent* event, QWidget* window);

protected:
    bool event(QEvent* event) override;
};

}  // namespace qf::util
