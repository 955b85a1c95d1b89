#pragma once

#include <QString>

class QFileDialog;

namespace qf::util {

// Texts that replace the labels of a file dialog's controls; an empty text
// leaves its label as it is.
struct FileDialogLabels {
    QString LISTBOXTEXT;       // the file list (its accessible name: it has no caption)
    QString OKTEXT;            // the Open or Save button
    QString CANCELTEXT;        // the Cancel button
    QString HELPTEXT;          // the Help button, when the dialog has one
    QString COMBODRIVETEXT;    // the folder box
    QString EDITTEXT;          // the file-name box
    QString COMBOFILTERSTEXT;  // the file-type box
};

// The object name of the Help button a dialog of this library adds.
inline constexpr char kFileDialogHelpButton[] = "zelHelpButton";

// Sets the labels of `dialog` (a dialog that is not native) from `labels`.
void applyFileDialogLabels(QFileDialog* dialog, const FileDialogLabels& labels);

}  // namespace qf::util
