/*
 * Relabels the controls of a Qt-drawn file dialog, skipping empty texts. Most go through
 * setLabelText; the file views and the Help button are found as child widgets by object name, so
 * they must exist before the call.
 */
#include "util/dialogs/filedialoglabels.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QPushButton>

namespace qf::util {

void applyFileDialogLabels(QFileDialog* dialog, const FileDialogLabels& labels) {
    const auto label = [dialog](QFileDialog::DialogLabel which, const QString& text) {
        if (!text.isEmpty()) dialog->setLabelText(which, text);
    };
    label(QFileDialog::Accept, labels.OKTEXT);
    label(QFileDialog::Reject, labels.CANCELTEXT);
    label(QFileDialog::LookIn, labels.COMBODRIVETEXT);
    // Qt's dialog has a list view and a detail view under these names; both are set, whichever is
    // showing.
    if (!labels.LISTBOXTEXT.isEmpty())
        for (auto* view : dialog->findChildren<QAbstractItemView*>())
            if (view->objectName() == QLatin1String("listView") ||
                view->objectName() == QLatin1String("treeView"))
                view->setAccessibleName(labels.LISTBOXTEXT);
    label(QFileDialog::FileName, labels.EDITTEXT);
    label(QFileDialog::FileType, labels.COMBOFILTERSTEXT);
    if (!labels.HELPTEXT.isEmpty())
        if (auto* help = dialog->findChild<QPushButton*>(QLatin1String(kFileDialogHelpButton)))
            help->setText(labels.HELPTEXT);
}

}  // namespace qf::util
