/*
 * Runs a modal prompt for one line of text. The caller sets the texts and INPUT, then SHOW fills
 * the edit box and blocks in exec() until a button slot calls done(). Escape and the close box go
 * through reject(), which joins the Cancel path.
 */
#include "util/dialogs/zelinputdlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "runtime/gui/dialogunits.h"

namespace qf::util {

namespace {

// The control identifiers of the dialog's layout.
enum ControlId { kEdit = 100, kOk = 101, kCancel = 102, kPrompt = 103 };

template <class W>
W* placed(W* w, const char* name, int id, QRect r) {
    w->setObjectName(QLatin1String(name));
    w->setProperty("controlId", id);
    w->setGeometry(r);
    return w;
}

}  // namespace

ZELINPUTDLG::ZELINPUTDLG(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("ZelInputDlg"));
    setWindowTitle(QStringLiteral("Caption"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    // Geometry is computed once from the current font; a later font change does not move the
    // controls.
    const rt::DialogUnits du(font());
    setFixedSize(du.size(192, 59));
    move(du.point(57, 38));

    prompt_ = placed(new QLabel(QStringLiteral("Prompt"), this), "PROMPTTEXT", kPrompt,
                     du.rect(6, 6, 180, 12));
    edit_ = placed(new QLineEdit(this), "VALUETEXT", kEdit, du.rect(6, 18, 180, 12));
    ok_ = placed(new QPushButton(QStringLiteral("Ok"), this), "OKPB", kOk, du.rect(40, 43, 53, 12));
    cancel_ = placed(new QPushButton(QStringLiteral("Cancel"), this), "CANCELPB", kCancel,
                     du.rect(100, 43, 53, 12));
    ok_->setDefault(true);
    // An auto-default button would take over as default on getting the focus; this keeps Ok the
    // default.
    cancel_->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, &ZELINPUTDLG::OKPB);
    connect(cancel_, &QPushButton::clicked, this, &ZELINPUTDLG::CANCELPB);
    edit_->setFocus();
}

QString ZELINPUTDLG::PROMPT() const {
    return prompt_->text();
}

QString ZELINPUTDLG::PROMPT(const QString& text) {
    prompt_->setText(text);
    return text;
}

void ZELINPUTDLG::OK(const QString& caption) {
    ok_->setText(caption);
}

void ZELINPUTDLG::CANCEL(const QString& caption) {
    cancel_->setText(caption);
}

ZELINPUTDLG& ZELINPUTDLG::SHOW() {
    // A blank INPUT leaves the edit box as it is; other text is copied untrimmed.
    if (!INPUT.trimmed().isEmpty()) edit_->setText(INPUT);
    // This also covers an end through accept(), which gives 1 without passing OKPB.
    if (exec() == 1) INPUT = edit_->text();
    return *this;
}

void ZELINPUTDLG::OKPB() {
    // Stored before done(), so that handlers of finished() already see the new text.
    INPUT = edit_->text();
    done(1);
}

void ZELINPUTDLG::CANCELPB() {
    done(2);
}

void ZELINPUTDLG::reject() {
    // QDialog's own reject() would end with 0 instead of 2.
    CANCELPB();
}

}  // namespace qf::util
