/*
 * Provides file dialogs that relabel themselves when shown. The constructors set them up through
 * prepare, and event() runs DISPATCH ahead of QFileDialog's own handling. Texts are read at each
 * Show event, so they can be set after construction.
 */
#include "util/dialogs/zelfiledialogex.h"

#include <QEvent>

namespace qf::util {

namespace {

void prepare(QFileDialog* dialog, QFileDialog::AcceptMode mode, const QString& fileName) {
    // The label code searches for child widgets, which a native dialog does not offer.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(mode);
    if (!fileName.isEmpty()) dialog->selectFile(fileName);
}

}  // namespace

ZELOPENDIALOGEX::ZELOPENDIALOGEX(QWidget* owner, const QString& fileName) : QFileDialog(owner) {
    prepare(this, AcceptOpen, fileName);
}

int ZELOPENDIALOGEX::DISPATCH(QEvent* event, QWidget* window) {
    if (event->type() == QEvent::Show)
        if (auto* dialog = qobject_cast<QFileDialog*>(window)) applyFileDialogLabels(dialog, *this);
    return 0;
}

bool ZELOPENDIALOGEX::event(QEvent* event) {
    // The result is ignored: QFileDialog gets the event even if an override answers non-zero.
    DISPATCH(event, this);
    return QFileDialog::event(event);
}

ZELSAVEASDIALOGEX::ZELSAVEASDIALOGEX(QWidget* owner, const QString& fileName) : QFileDialog(owner) {
    prepare(this, AcceptSave, fileName);
}

int ZELSAVEASDIALOGEX::DISPATCH(QEvent* event, QWidget* window) {
    if (event->type() == QEvent::Show)
        if (auto* dialog = qobject_cast<QFileDialog*>(window)) applyFileDialogLabels(dialog, *this);
    return 0;
}

bool ZELSAVEASDIALOGEX::event(QEvent* event) {
    DISPATCH(event, this);
    return QFileDialog::event(event);
}

}  // namespace qf::util
