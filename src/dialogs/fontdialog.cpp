/*
 * Lets the user pick a font and shows a sample of it. The public value members are the state:
 * handlers for the lists, fields, boxes and colour button write a value, raise its change flag and
 * reformat the sample, while SETVALUES goes the other way, from values to controls. Since that
 * also moves list rows, moving_ marks such moves so that they do not count as choices. The
 * constructor leaves the lists without a current item, so a caller sets the values and then calls
 * SETVALUES before running the dialog.
 */
#include "dialogs/fontdialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextStream>
#include <cmath>
#include <cstdlib>

#include "common/fontdescriptor.h"
#include "controls/fonthelpers.h"
#include "dialogs/dialogcontrols.h"
#include "dialogs/smalldialogs.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/richtext/richedit.h"

namespace qf {

namespace {

// The order is fixed by NSTYLE: the style's number is its index here plus one, so "Bold" at index
// 2 is 3. SETVALUES and listSelected both rely on it.
const QStringList kStyles = {QStringLiteral("Regular"), QStringLiteral("Italic"),
                             QStringLiteral("Bold"), QStringLiteral("Bold Italic")};

QListWidget* makeList(QWidget* parent, const char* name, const QRect& at) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setGeometry(at);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return list;
}

QLineEdit* makeField(QWidget* parent, const char* name, const QRect& at) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setGeometry(at);
    return field;
}

}  // namespace

const QStringList& NEWGETFONT::sizes() {
    static const QStringList list = {
        QStringLiteral("5"),  QStringLiteral("6"),  QStringLiteral("7"),  QStringLiteral("8"),
        QStringLiteral("9"),  QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("12"),
        QStringLiteral("13"), QStringLiteral("14"), QStringLiteral("15"), QStringLiteral("16"),
        QStringLiteral("17"), QStringLiteral("18"), QStringLiteral("20"), QStringLiteral("22"),
        QStringLiteral("24"), QStringLiteral("26"), QStringLiteral("28"), QStringLiteral("30"),
        QStringLiteral("32"), QStringLiteral("36"), QStringLiteral("40"), QStringLiteral("48"),
        QStringLiteral("60"), QStringLiteral("72")};
    return list;
}

NEWGETFONT::NEWGETFONT(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("NewGetFont"));
    setModal(true);
    setWindowTitle(QStringLiteral("Font Selection"));
    const rt::DialogUnits du(font());
    setFixedSize(du.size(281, 209));

    makeLabel(this, "FIXEDTEXT1", QStringLiteral("Face:"), du.rect(12, 3, 24, 11));
    faceField_ = makeField(this, "SINGLELINEEDIT1", du.rect(12, 14, 120, 12));
    faceList_ = makeList(this, "LISTBOX1", du.rect(12, 26, 120, 148));
    makeLabel(this, "FIXEDTEXT4", QStringLiteral("Style:"), du.rect(148, 3, 23, 11));
    styleField_ = makeField(this, "SINGLELINEEDIT3", du.rect(148, 14, 60, 12));
    // The style changes through its list alone, so this field has no edit handler and no event
    // filter.
    styleField_->setReadOnly(true);
    QPalette white = styleField_->palette();
    white.setColor(QPalette::Base, Qt::white);
    styleField_->setPalette(white);
    styleList_ = makeList(this, "LISTBOX3", du.rect(148, 26, 60, 60));
    makeLabel(this, "FIXEDTEXT3", QStringLiteral("Size:"), du.rect(224, 3, 20, 11));
    sizeField_ = makeField(this, "SINGLELINEEDIT2", du.rect(224, 14, 30, 12));
    sizeList_ = makeList(this, "LISTBOX2", du.rect(224, 26, 32, 60));

    underline_ = new QCheckBox(QStringLiteral("Underlined"), this);
    underline_->setObjectName(QStringLiteral("CHECKBOX1"));
    underline_->setGeometry(du.rect(148, 97, 54, 11));
    QFont underlined = font();
    underlined.setUnderline(true);
    underline_->setFont(underlined);
    strikeOut_ = new QCheckBox(QStringLiteral("Strikeout"), this);
    strikeOut_->setObjectName(QStringLiteral("CHECKBOX2"));
    strikeOut_->setGeometry(du.rect(148, 109, 56, 11));
    QFont struck = font();
    struck.setStrikeOut(true);
    strikeOut_->setFont(struck);

    auto* color = new QPushButton(QStringLiteral("Color"), this);
    color->setObjectName(QStringLiteral("PUSHBUTTON1"));
    color->setGeometry(du.rect(216, 99, 53, 12));
    sample_ = new rt::RichEdit(this);
    sample_->setObjectName(QStringLiteral("RICHEDIT1"));
    sample_->setGeometry(du.rect(139, 124, 130, 50));
    sample_->setReadOnly(true);
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("PUSHBUTTON2"));
    ok->setGeometry(du.rect(62, 186, 53, 12));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("PUSHBUTTON3"));
    cancel->setGeometry(du.rect(165, 186, 53, 12));

    for (QListWidget* list : {faceList_, styleList_, sizeList_}) {
        // A click on the item already current still counts as a choice.
        connect(list, &QListWidget::itemClicked, this, [this, list] { listSelected(list); });
        // Arrow keys reach the dialog by this signal only. A mouse click on a new row raises both
        // signals and runs listSelected twice, which just stores the same value again.
        connect(list, &QListWidget::currentRowChanged, this, [this, list] {
            if (!moving_) listSelected(list);
        });
    }
    for (QLineEdit* field : {faceField_, sizeField_}) {
        // textEdited reports typing but not setText, so fields filled in by the dialog do not
        // start a search.
        connect(field, &QLineEdit::textEdited, this, [this, field] { fieldEdited(field); });
        field->installEventFilter(this);
    }
    // clicked, not toggled: SETVALUES calls setChecked on these boxes, and that must not raise a
    // change flag.
    connect(underline_, &QCheckBox::clicked, this, [this](bool on) {
        LULIN = on;
        LCULIN = true;
        SETSAMPLE();
    });
    connect(strikeOut_, &QCheckBox::clicked, this, [this](bool on) {
        LSTKO = on;
        LCSTKO = true;
        SETSAMPLE();
    });
    connect(color, &QPushButton::clicked, this, &NEWGETFONT::chooseColor);
    connect(ok, &QPushButton::clicked, this, [this] { finish(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { finish(0); });
    POSTINIT();
}

void NEWGETFONT::POSTINIT() {
    _FILLAFONTS();
    // With moving_ set, no row change while the lists are filled and cleared is taken for a
    // choice, so all change flags are still false when the dialog opens.
    moving_ = true;
    faceList_->addItems(GAFONTS);
    sizeList_->addItems(sizes());
    styleList_->addItems(kStyles);
    faceList_->setCurrentRow(-1);
    sizeList_->setCurrentRow(-1);
    styleList_->setCurrentRow(-1);
    moving_ = false;
    sample_->setPlainText(QStringLiteral("AaBbCcDd..."));
}

// Compares whole texts, blanks included, and stops at the first match; without one, row stays -1
// and the list loses its current item. moving_ is a plain flag, not a counter, so it is false
// after this call even if it was set before.
void NEWGETFONT::setCurrent(QListWidget* list, const QString& text) {
    moving_ = true;
    int row = -1;
    for (int i = 0; i < list->count() && row < 0; ++i)
        if (list->item(i)->text() == text) row = i;
    list->setCurrentRow(row);
    if (row >= 0) list->scrollToItem(list->item(row));
    moving_ = false;
}

void NEWGETFONT::SETVALUES() {
    // A face cut to the record's length is found again by prefix.
    QStringList faces;
    for (int i = 0; i < faceList_->count(); ++i) faces << faceList_->item(i)->text();
    // setCurrent needs an exact match, so the name is padded with blanks to 40 characters: a
    // five-letter name gets 35. Wherever the text goes to a field or a value it is trimmed again.
    setCurrent(faceList_, fontFamilyFor(CFACE, faces).leftJustified(40, u' '));
    // A face the list does not have leaves no current item, and the field then keeps the text it
    // has.
    if (faceList_->currentItem()) faceField_->setText(faceList_->currentItem()->text().trimmed());

    // A style number outside 1 to 4 leaves the list as it was and keeps kStyles.at within its
    // bounds.
    if (NSTYLE >= 1 && NSTYLE <= 4) setCurrent(styleList_, kStyles.at(NSTYLE - 1));
    if (styleList_->currentItem())
        styleField_->setText(styleList_->currentItem()->text().trimmed());

    const QString size = QString::number(NSIZE);
    setCurrent(sizeList_, size);
    // Any size is shown here, in the list or not: 10 also selects its row, while 19 leaves the
    // list without a current item. setText clears the field's modified mark, so leaving the field
    // later does not take the size again.
    sizeField_->setText(size);

    underline_->setChecked(LULIN);
    strikeOut_->setChecked(LSTKO);
    SETSAMPLE();
}

void NEWGETFONT::SETSAMPLE() {
    // The selection has to come first, as the format read next is the selection's.
    sample_->setSelection(1, -1);
    rt::CharFormat format = sample_->selectionCharFormat();
    // Face and size start outside the mask and are added below only when their values are usable,
    // so an empty CFACE or a size out of range is not applied to the sample.
    format.mask = rt::CharFormat::All & ~(rt::CharFormat::Size | rt::CharFormat::Face);
    if (!CFACE.trimmed().isEmpty()) {
        format.mask |= rt::CharFormat::Face;
        format.face = fontFamilyFor(CFACE);
    }
    if (NSIZE >= kMinSize && NSIZE <= kMaxSize) {
        format.mask |= rt::CharFormat::Size;
        // A twip is a twentieth of a point: 10 points give 200, and the largest size, 1638, gives
        // 32760.
        format.heightTwips = NSIZE * 20;
    }
    // Style 4 is in both tests, so it sets bold and italic together; 1 is in neither.
    format.bold = NSTYLE == 3 || NSTYLE == 4;
    format.italic = NSTYLE == 2 || NSTYLE == 4;
    format.strikeOut = LSTKO;
    format.underline = LULIN;
    format.protect = false;
    format.charset = 1;
    format.color = QColor(NRED, NGREEN, NBLUE);
    sample_->applyCharFormat(format);
}

// Turns a list's current item into a value, for clicks and row changes alike. The list has no
// current item after its row was set to -1, and then nothing changes.
void NEWGETFONT::listSelected(QListWidget* list) {
    const QListWidgetItem* item = list->currentItem();
    if (!item) return;
    const QString text = item->text().trimmed();
    if (list == faceList_) {
        faceField_->setText(text);
        // The field shows the full name but the value is cut, so the two can differ for a long
        // name; SETVALUES finds the list entry again from the cut one.
        CFACE = text.left(kFaceNameLength);
        LCFACE = true;
    } else if (list == styleList_) {
        styleField_->setText(text);
        // Compares with kStyles by position; a text that matches none of the three tested counts
        // as Regular, 1.
        NSTYLE = text == kStyles[3] ? 4 : text == kStyles[1] ? 2 : text == kStyles[2] ? 3 : 1;
        LCSTYLE = true;
    } else {
        sizeField_->setText(text);
        NSIZE = readNumber(text);
        LCSIZE = true;
    }
    SETSAMPLE();
}

void NEWGETFONT::fieldEdited(QLineEdit* field) {
    // Typing searches the list by prefix; it is no choice yet.
    QListWidget* list = field == faceField_ ? faceList_ : sizeList_;
    // Typing "1" in the size field moves the list to "10", the first entry that begins so, but
    // leaving the field takes the typed 1. Emptied text is a prefix of everything and goes to the
    // first row; text without a match leaves the list where it is.
    const QString text = field->text().trimmed();
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text().trimmed().startsWith(text, Qt::CaseInsensitive)) {
            // Keeps the row change from reaching listSelected, which would overwrite the
            // half-typed field with the found entry.
            moving_ = true;
            list->setCurrentRow(i);
            list->scrollToItem(list->item(i));
            moving_ = false;
            return;
        }
    }
}

// Takes a typed face even if the list lacks it. Empty text changes neither value nor flag, and
// SETVALUES then puts back the face in force if the list has it.
void NEWGETFONT::takeFaceField() {
    const QString face = faceField_->text().trimmed();
    if (!face.isEmpty()) {
        CFACE = face.left(kFaceNameLength);
        LCFACE = true;
    }
    SETVALUES();
}

void NEWGETFONT::takeSizeField() {
    const int size = readNumber(sizeField_->text().trimmed());
    // A size such as 0 or 2000 is dropped here, and SETVALUES writes the unchanged NSIZE back into
    // the field.
    if (size >= kMinSize && size <= kMaxSize) {
        NSIZE = size;
        LCSIZE = true;
    }
    SETVALUES();
}

bool NEWGETFONT::eventFilter(QObject* watched, QEvent* event) {
    // A field is taken when the user has typed in it since it was last set;
    // merely passing through it changes nothing.
    if (event->type() == QEvent::FocusOut) {
        if (watched == faceField_ && faceField_->isModified()) takeFaceField();
        if (watched == sizeField_ && sizeField_->isModified()) takeSizeField();
    }
    // The field still gets its own focus event; the filter only acts before it.
    return QDialog::eventFilter(watched, event);
}

void NEWGETFONT::chooseColor() {
    const std::optional<QColor> chosen = PALETTEDIALOG(this, QColor(NRED, NGREEN, NBLUE));
    // No colour chosen leaves values, flag and sample alone. Choosing one raises LCCOLOR even if
    // it equals the present colour.
    if (!chosen) return;
    NRED = chosen->red();
    NGREEN = chosen->green();
    NBLUE = chosen->blue();
    LCCOLOR = true;
    SETSAMPLE();
}

void NEWGETFONT::finish(int result) {
    // OK by the Enter key leaves the focus in a field: take what was typed first.
    if (result == 1 && faceField_->isModified()) takeFaceField();
    if (result == 1 && sizeField_->isModified()) takeSizeField();
    // Set before the dialog closes, so it is ready when exec returns. Cancel does not undo values
    // and flags already changed, so a caller must look at RESULT before using them.
    RESULT = result;
    result == 1 ? accept() : reject();
}

bool NEWCHOOSEFONT(const FontChoiceValues& values, QWidget* owner, QTextStream& out) {
    // The order of these nine lines is the output's format; the three bool values are written as 0
    // or 1.
    for (const QString& line :
         {QString::number(values.height), values.face, QString::number(values.italic),
          QString::number(values.weight), QString::number(values.underline),
          QString::number(values.strikeOut), QString::number(values.red),
          QString::number(values.green), QString::number(values.blue)})
        out << line << '\n';
    // exec below blocks until the dialog closes, so the lines are sent out before it.
    out.flush();
    NEWGETFONT dialog(owner);
    dialog.CFACE = values.face;
    // Weights from 700 up count as bold: 700 with italic gives style 4, 400 without gives 1.
    const bool bold = values.weight >= 700;
    dialog.NSTYLE = bold ? (values.italic ? 4 : 3) : (values.italic ? 2 : 1);
    // Pixels to whole points, the sign dropped: at 96 dots per inch, -16 would give 16 * 72 / 96 =
    // 12. A height of 0 keeps the dialog's default size.
    if (values.height != 0)
        dialog.NSIZE = int(std::lround(std::abs(values.height) * 72.0 / kCanvasDpi));
    dialog.LULIN = values.underline;
    dialog.LSTKO = values.strikeOut;
    dialog.NRED = values.red;
    dialog.NGREEN = values.green;
    dialog.NBLUE = values.blue;
    dialog.SETVALUES();
    dialog.exec();
    return false;
}

}  // namespace qf
