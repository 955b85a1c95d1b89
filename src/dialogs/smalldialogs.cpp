/*
 * Builds the program's small windows in code, laid out in dialog units, along with two text
 * helpers they share. The modal dialogs for rotatable text and the margin guide work alike: the OK
 * handler checks the typed input, and if it passes stores the value in a public field, sets RESULT
 * to 1 and accepts, while Cancel sets RESULT to 0 and rejects. A caller therefore runs the dialog
 * first and reads its fields afterwards. The help viewer loads its file during construction, the
 * colour chooser hands its answer back directly, and the tip window runs on a timer and deletes
 * itself.
 */
#include "dialogs/smalldialogs.h"

#include <QColorDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionFrame>
#include <cerrno>
#include <cmath>

#include "controls/typedtext.h"
#include "dialogs/dialogcontrols.h"
#include "runtime/fs/atomicfile.h"
#include "runtime/fs/paths.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/messagebox.h"
#include "runtime/richtext/richedit.h"
#include "runtime/richtext/rtfreader.h"
#include "runtime/table/table.h"

namespace qf {

// Strips U+0020 from both ends and nothing else, so tabs and line breaks stay. For "  a b " the
// bounds stop at 2 and 5 and mid(2, 3) gives "a b". A text of blanks alone ends with both bounds
// equal and gives an empty string.
QString trimBlanks(const QString& text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text[from] == u' ') ++from;
    while (to > from && text[to - 1] == u' ') --to;
    return text.mid(from, to - from);
}

// Reads the number at the start of the text and ignores what follows: "1.5in" gives 1.5, ".5"
// gives 0.5 and "1,5" gives 1. Exponents are not part of the pattern, so "1e3" gives 1. A text
// that starts with no number gives 0, which callers cannot tell from a typed 0.
double readReal(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^ *([+-]?(\\d+\\.?\\d*|\\.\\d+))"));
    const QRegularExpressionMatch m = number.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

// Runs the chooser to its end and returns nullopt when the user cancels, so a caller can keep its
// old colour. An invalid preset starts the chooser at white.
std::optional<QColor> PALETTEDIALOG(QWidget* owner, const QColor& preset) {
    QColorDialog dialog(preset.isValid() ? preset : QColor(Qt::white), owner);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.selectedColor();
}

EDITDESC1::EDITDESC1(QWidget* owner, const QString& text) : QDialog(owner), CTEXT(text) {
    setObjectName(QStringLiteral("EditDesc1"));
    setModal(true);
    setWindowTitle(QStringLiteral("Edit a rotatable text field"));
    const rt::DialogUnits du(font());
    setFixedSize(du.size(228, 132));
    makeLabel(this, "FIXEDTEXT1", QStringLiteral("Enter text for rotatable text field."),
              du.rect(12, 8, 156, 12));
    field_ = new QPlainTextEdit(this);
    field_->setObjectName(QStringLiteral("MULTILINEEDIT1"));
    field_->setGeometry(du.rect(14, 23, 200, 73));
    field_->setLineWrapMode(QPlainTextEdit::NoWrap);
    field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the buttons instead of entering a tab character in the text.
    field_->setTabChangesFocus(true);
    auto* ok = makeButton(this, "PUSHBUTTON1", QStringLiteral("&OK"), du.rect(50, 107, 53, 13));
    auto* cancel =
        makeButton(this, "PUSHBUTTON2", QStringLiteral("&Cancel"), du.rect(116, 107, 53, 13));
    connect(ok, &QPushButton::clicked, this, [this] {
        // When the check fails the dialog stays open, with CTEXT and RESULT untouched, so the user
        // can correct the text.
        if (!tablesCanStore(this, windowTitle(),
                            {{QStringLiteral("The text"), field_, field_->toPlainText()}}))
            return;
        // The editor separates lines by a bare LF, so the CR LF of the stored form is put back
        // here. Trimming affects the ends of the whole text and not each line: " ab \ncd " becomes
        // "ab \r\ncd".
        CTEXT = trimBlanks(field_->toPlainText()).replace(u'\n', QStringLiteral("\r\n"));
        RESULT = 1;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        RESULT = 0;
        reject();
    });
    // The stored text separates lines by CR LF (a lone CR or LF is taken too).
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r"));
    // The pattern tries CR LF before a lone CR; the other way round, each CR LF would turn into
    // two line breaks.
    field_->setPlainText(trimBlanks(CTEXT).replace(breaks, QStringLiteral("\n")));
    field_->setFocus();
}

QUICKHELP::QUICKHELP(QWidget* owner, const QString& fileName) : QDialog(owner) {
    setObjectName(QStringLiteral("QuickHelp"));
    setModal(true);
    setWindowTitle(QStringLiteral("Dialog Caption"));
    const rt::DialogUnits du(font());
    setFixedSize(du.size(417, 251));
    text_ = new rt::RichEdit(this);
    text_->setObjectName(QStringLiteral("RICHEDIT1"));
    text_->setGeometry(du.rect(0, 0, 416, 251));
    text_->setReadOnly(true);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setFocusPolicy(Qt::NoFocus);
    QPalette pane = text_->palette();
    pane.setColor(QPalette::Base, QColor(233, 244, 254));
    text_->setPalette(pane);
    // Holds the focus so that the help shows without a caret.
    auto* holder = new QGroupBox(this);
    holder->setObjectName(QStringLiteral("GROUPBOX1"));
    holder->setGeometry(du.rect(0, 0, 3, 0));
    holder->setFocusPolicy(Qt::StrongFocus);
    POSTINIT(fileName);
    holder->setFocus();
}

// Runs from the constructor, once text_ exists. A blank name leaves the pane empty without a
// message; a read failure other than the silent ones below and a problem reported while filling
// the document share one warning.
void QUICKHELP::POSTINIT(const QString& fileName) {
    if (fileName.trimmed().isEmpty()) return;
    const QString path = rt::resolvePath(fileName.trimmed());
    QString reason;
    // errno is examined straight after this call, so no other call may come between them, or it
    // could overwrite the code.
    const auto bytes = rt::readRegularFile(path, &reason);
    // Without a file of that name (none, or a folder or pipe under it)
    // there is no help to show.
    if (!bytes && (errno == ENOENT || errno == EISDIR || errno == EINVAL)) return;
    QString problem;
    if (!bytes)
        problem = QStringLiteral("The file cannot be read: %1.").arg(reason);
    else
        rt::setDocumentText(*text_->document(), QByteArrayView(*bytes), &problem);
    // The warning belongs to the owner because this dialog is still being constructed and is not
    // on screen yet.
    if (!problem.isEmpty())
        rt::showMessage(parentWidget(), QStringLiteral("Quick help"),
                        QStringLiteral("%1\n%2").arg(QDir::toNativeSeparators(path), problem),
                        rt::MessageButtons::Ok, rt::MessageIcon::Warning);
}

MARGINSET::MARGINSET(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("MarginSet"));
    setModal(true);
    setWindowTitle(QStringLiteral("Set left margin guide"));
    const rt::DialogUnits du(font());
    setFixedSize(du.size(234, 53));
    makeLabel(this, "FIXEDTEXT1",
              QStringLiteral("Enter distance from left edge to place a line guide:"),
              du.rect(8, 13, 161, 12));
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("SINGLELINEEDIT1"));
    field_->setGeometry(du.rect(169, 11, 37, 12));
    makeLabel(this, "FIXEDTEXT2", QStringLiteral("inches"), du.rect(208, 13, 23, 11));
    auto* ok = makeButton(this, "PUSHBUTTON1", QStringLiteral("&OK"), du.rect(37, 34, 53, 12));
    auto* cancel =
        makeButton(this, "PUSHBUTTON2", QStringLiteral("&Cancel"), du.rect(137, 34, 53, 12));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] {
        // The design keeps the margin to three decimals in six characters.
        const double margin = readReal(field_->text());
        // Rounding to thousandths before comparing catches values that would only reach 100 once
        // rounded: 99.9996 becomes 100000 and is refused, while 99.9994 becomes 99999 and passes.
        // An empty field reads as 0 and is accepted.
        if (std::round(margin * 1000) >= 100000) {
            rt::showMessage(this, windowTitle(),
                            QStringLiteral("The margin must be less than 100 inches."),
                            rt::MessageButtons::Ok, rt::MessageIcon::Warning);
            // Selecting the refused entry lets the next keystroke replace it.
            field_->setFocus();
            field_->selectAll();
            return;
        }
        NMSET = margin;
        RESULT = 1;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        RESULT = 0;
        reject();
    });
    field_->setFocus();
}

// A tip that shows its text for kLifeMs and then disposes of itself through TIMER. It must be
// created with new, and a pointer kept to it dangles once it has gone.
TABMSG::TABMSG(QWidget* owner, const QString& text)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("TabMsg"));
    // Keeps the keyboard with the window the user is working in when the tip appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("SINGLELINEEDIT1"));
    field_->setEnabled(false);
    QPalette pale = field_->palette();
    // The field is disabled, so it is drawn from the Disabled group; setting all three groups
    // keeps the colours the same in any state.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pale.setColor(group, QPalette::Base, QColor(248, 250, 182));
        pale.setColor(group, QPalette::Text, Qt::black);
    }
    field_->setPalette(pale);
    field_->setText(text.trimmed());
    // 126 units hold some 31 average characters, fewer than the ruler's
    // tips; a field too narrow would scroll to the end of its text and cut
    // off the start, so the tip widens to what the text needs.
    const rt::DialogUnits du(font());
    QStyleOptionFrame frame;
    frame.initFrom(field_);
    frame.lineWidth = field_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, field_);
    const QMargins margins = field_->textMargins() + field_->contentsMargins();
    // QLineEdit keeps two pixels either side of the text and one for the caret.
    const int textWidth = field_->fontMetrics().horizontalAdvance(field_->text()) + 2 * 2 + 1 +
                          margins.left() + margins.right();
    // The style adds its own frame to the bare text size. The text must already be set by now,
    // since the width is measured from it.
    const QSize needed = field_->style()->sizeFromContents(
        QStyle::CT_LineEdit, &frame, QSize(textWidth, field_->fontMetrics().height()), field_);
    setFixedSize(qMax(du.x(126), needed.width()), du.y(11));
    field_->setGeometry(rect());
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &TABMSG::TIMER);
    // The time runs from construction, not from the moment the tip is shown.
    timer_.start(kLifeMs);
}

// The control id and the extra value belong to the data-dialog form; nothing
// here reads them.
DLGIHOLD::DLGIHOLD(QWidget* owner, int, rt::Table* server, const QVariant&)
    : QWidget(owner), server_(server) {
    setObjectName(QStringLiteral("DlgIHold"));
    setWindowTitle(QStringLiteral("DataDialog Caption"));
    const rt::DialogUnits du(font());
    setFixedSize(du.size(265, 45));
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("SINGLELINEEDIT1"));
    field_->setGeometry(du.rect(13, 14, 239, 13));
}

// The table's value takes precedence, and the field's text is the answer when there is no table or
// the table gives an invalid value.
QVariant DLGIHOLD::SINGLELINEEDIT1() const {
    if (server_) {
        const QVariant stored = server_->fieldGet(QStringLiteral("SINGLELINEEDIT1"));
        if (stored.isValid()) return stored;
    }
    return field_->text();
}

// Writes the table and the field together so that both show the same value; without a table the
// field alone holds it.
void DLGIHOLD::SINGLELINEEDIT1(const QVariant& value) {
    if (server_) server_->fieldPut(QStringLiteral("SINGLELINEEDIT1"), value);
    field_->setText(value.toString());
}

// Hiding comes first because deleteLater waits for the event loop, and the tip would otherwise
// stay visible until then.
void TABMSG::TIMER() {
    timer_.stop();
    hide();
    deleteLater();
}

}  // namespace qf
