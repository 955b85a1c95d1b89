#include "addresses/dlgeditit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QValidator>
#include <memory>

#include "addresses/addresssort.h"
#include "addresses/mergeselection.h"
#include "controls/editpictures.h"
#include "controls/smallcontrols.h"
#include "controls/typedtext.h"
#include "dialogs/dialogcontrols.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/messagebox.h"
#include "runtime/gui/onelinefields.h"

namespace qf::addresses {

namespace {

// Turns whatever is typed into capitals.
class CapitalsValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

struct FieldSpec {
    const char* label;
    const char* shownAs;  // the field's name in a message
    const char* column;   // of the address table
    int limit;            // characters the field accepts
    QRect at;             // dialog units
    int labelWidth;
};

// Last and first name take the column widths, so a stored name is shown
// and saved whole.
constexpr FieldSpec kFields[11] = {
    {"Name:     Last", "Last name", "LASTNAME", 20, {66, 29, 132, 12}, 56},
    {"First", "First name", "FIRSTNAME", 20, {224, 29, 80, 12}, 22},
    {"Company", "Company", "COMPANY", 35, {65, 54, 240, 12}, 50},
    {"Address #1", "Address #1", "ADDRESS1", 35, {65, 78, 240, 13}, 50},
    {"Address #2", "Address #2", "ADDRESS2", 35, {65, 103, 239, 12}, 50},
    {"City", "City", "CITY", 20, {65, 128, 106, 12}, 50},
    {"State", "State", "STATE", 2, {200, 128, 17, 12}, 22},
    {"Zip", "Zip", "ZIP", 10, {243, 128, 54, 12}, 20},
    {"Phone", "Phone", "PHONE", 12, {65, 152, 61, 12}, 50},
    {"Code", "Code", "TYPE", 5, {208, 152, 41, 12}, 22},
    {"e-mail", "e-mail", "EMAIL", 42, {64, 173, 185, 12}, 50},
};
constexpr int kState = 7;
constexpr int kZip = 8;
constexpr int kPhone = 9;
constexpr int kPhoneDigits = 10;
const QString kPhoneTemplate = QStringLiteral("999-999-9999");

int digitsIn(const QString& text) {
    int n = 0;
    for (const QChar c : text)
        if (c.isDigit()) ++n;
    return n;
}

// The phone picture, reading a number with the country code 1 in front
// ("+1 610 555 1234", "1-610-555-1234") as its ten digits.
class PhonePicture : public DigitPicture {
public:
    explicit PhonePicture(QObject* parent) : DigitPicture(kPhoneTemplate, parent) {}

    State validate(QString& input, int& pos) const override {
        if (digitsIn(input) == kPhoneDigits + 1) {
            const qsizetype first =
                std::find_if(input.cbegin(), input.cend(), [](QChar c) { return c.isDigit(); }) -
                input.cbegin();
            if (input[first] == u'1') {
                input.remove(first, 1);
                if (pos > first) --pos;
            }
        }
        return DigitPicture::validate(input, pos);
    }
};

// A stored phone the picture shows without changing a digit: blank, the
// bare template of older records, or ten digits between blanks and dashes.
bool fitsPhonePicture(const QString& text) {
    for (const QChar c : text)
        if (!c.isDigit() && c != u' ' && c != u'-') return false;
    const int digits = digitsIn(text);
    return digits == 0 || digits == kPhoneDigits;
}

const QString kZipPicture = QStringLiteral("[0-9]{0,4}|[0-9]{5}([^ ][0-9]{0,4})?");

}  // namespace

QValidator* zipValidator(QObject* parent) {
    return new QRegularExpressionValidator(QRegularExpression(kZipPicture), parent);
}

DLGEDITIT::DLGEDITIT(QWidget* owner, bool newRecord) : QDialog(owner), newRecord_(newRecord) {
    setObjectName(QStringLiteral("DLGEDITIT"));
    setWindowTitle(QStringLiteral("Edit address"));
    const rt::DialogUnits du(font());
    setFixedSize(du.size(326, 215));

    for (int i = 0; i < 11; ++i) {
        const FieldSpec& spec = kFields[i];
        auto* edit = new SMARTSLE(this);
        edit->setObjectName(QStringLiteral("SINGLELINEEDIT%1").arg(i + 1));
        edit->setGeometry(du.rect(spec.at.x(), spec.at.y(), spec.at.width(), spec.at.height()));
        fields_[i] = edit;
        auto* label = new QLabel(QString::fromLatin1(spec.label), this);
        label->setGeometry(
            du.rect(spec.at.x() - spec.labelWidth - 3, spec.at.y() + 2, spec.labelWidth, 10));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    field(kState)->setValidator(new CapitalsValidator(field(kState)));
    phonePicture_ = new PhonePicture(field(kPhone));
    field(kPhone)->setValidator(phonePicture_);
    // The phone picture bounds its own text, so a longer paste reaches it
    // whole rather than cut short.
    for (int i = 0; i < 11; ++i)
        if (i + 1 != kPhone) rt::limitLetters(*fields_[i], kFields[i].limit);
    for (const int n : {kState, kZip, kPhone}) field(n)->installEventFilter(this);

    auto* saveButton =
        makeButton(this, "PUSHBUTTON1", QStringLiteral("&Save"), du.rect(82, 193, 54, 12));
    auto* cancelButton =
        makeButton(this, "PUSHBUTTON2", QStringLiteral("&Cancel"), du.rect(185, 193, 53, 12));
    connect(saveButton, &QPushButton::clicked, this, &DLGEDITIT::save);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // Set-up: new-record mode starts empty under its own caption.
    if (newRecord_) {
        setWindowTitle(QStringLiteral("Add an address"));
        for (int n = 1; n <= 11; ++n) valueOf(n)->clear();
    }
    UPDATER();
    fields_[0]->setFocus();
}

int DLGEDITIT::SHOW() {
    exec();
    return RESULT;
}

SMARTSLE* DLGEDITIT::field(int n) const {
    return n >= 1 && n <= 11 ? fields_[n - 1] : nullptr;
}

QString* DLGEDITIT::valueOf(int n) {
    QString* values[11] = {&CLAST,  &CFIRST, &CCOMPANY, &CADDRESS1, &CADDRESS2, &CCITY,
                           &CSTATE, &CZIP,   &CPHONE,   &CCODE,     &EMAIL};
    return values[n - 1];
}

void DLGEDITIT::UPDATER() {
    for (int n = 1; n <= 11; ++n) {
        SMARTSLE* edit = field(n);
        QString text = trimmedRight(*valueOf(n));
        if (n == kState) text = text.toUpper();
        if (n == kPhone && !fitsPhonePicture(text)) {
            // Shown as stored, past the picture, until the clerk edits it.
            edit->setValidator(nullptr);
            edit->setText(text);
            edit->setValidator(phonePicture_);
        } else {
            edit->setText(n == kPhone ? phonePicture_->shown(text) : text);
        }
        shown_[n - 1] = edit->text();
    }
}

const QStringList& DLGEDITIT::stateCodes() {
    static const QStringList codes = QStringLiteral(
                                         "AL AK AS AZ AR CA CO CT DE DC FM FL GA GU HI ID IL IN IA "
                                         "KS KY LA ME MH MD MA MI MN MS MO MT NE NV NH NJ NM NY NC "
                                         "ND MP OH OK OR PW PA PR RI SC SD TN TX UT VT VI VA WA WV "
                                         "WI WY")
                                         .split(u' ');
    return codes;
}

bool DLGEDITIT::stateAccepted(const QString& text) {
    const QString code = text.trimmed();
    return code.isEmpty() || stateCodes().contains(code);
}

bool DLGEDITIT::zipAccepted(const QString& text) {
    static const QRegularExpression whole(QRegularExpression::anchoredPattern(kZipPicture));
    return whole.match(text).hasMatch();
}

bool DLGEDITIT::phoneAccepted(const QString& text) {
    const int digits = digitsIn(text);
    return digits == 0 || digits == kPhoneDigits;
}

bool DLGEDITIT::refused(int n) const {
    const QString text = field(n)->text();
    if (text == shown_[n - 1]) return false;  // a stored value stays as it is
    switch (n) {
        case kState:
            return !stateAccepted(text);
        case kZip:
            return !zipAccepted(text);
        case kPhone:
            return !phoneAccepted(text);
        default:
            return false;
    }
}

void DLGEDITIT::explain(int n) {
    const QString text = field(n)->text();
    QString why;
    if (n == kState)
        why = tr("The state %1 is no state code.\nType the two letters of a state, the District "
                 "of Columbia or a territory (PA, DC, PR), or clear the field: an address "
                 "without a state is kept, but gets no post card.")
                  .arg(text);
    else if (n == kZip)
        why = tr("The ZIP code %1 is no ZIP code.\nType its five digits, with the four of ZIP+4 "
                 "after a dash where it has them (19103 or 19103-1234), or clear the field: an "
                 "address without a ZIP code is kept, but gets no post card.")
                  .arg(text);
    else
        why = tr("The phone number %1 has %2 of its 10 digits.\nType the whole number, area "
                 "code first (999-999-9999), or clear the field.")
                  .arg(text)
                  .arg(digitsIn(text));
    rt::showMessage(this, windowTitle(), why, rt::MessageButtons::Ok, rt::MessageIcon::Warning);
    // Selected, so that what the message asks for replaces the text rather
    // than joining it, however the message was closed.
    SMARTSLE* edit = field(n);
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}

void DLGEDITIT::pastePhone(QClipboard::Mode mode) {
    SMARTSLE* edit = field(kPhone);
    const QString pasted = QGuiApplication::clipboard()->text(mode);
    // The middle button pastes at the caret its press put there.
    if (mode == QClipboard::Selection) edit->deselect();
    // The text the paste would give, as the field would check it.
    QString after = edit->text();
    int at = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    after.replace(at, edit->hasSelectedText() ? edit->selectedText().size() : 0, pasted);
    at += int(pasted.size());
    const int digits = digitsIn(after);
    const bool noDigits = digitsIn(pasted) == 0 && !pasted.trimmed().isEmpty();
    if (!noDigits && phonePicture_->validate(after, at) != QValidator::Invalid) {
        edit->insert(pasted);
        return;
    }
    // Said, and the field left as it was, rather than a number lost unseen.
    QString shown = pasted.simplified();
    constexpr int kShown = 40;
    if (shown.size() > kShown) shown = shown.left(kShown - 3) + QStringLiteral("...");
    const QString why =
        noDigits ? tr("The phone number cannot take \"%1\": it holds no digits.").arg(shown)
                 : tr("The phone number cannot take \"%1\": the field would hold %2 digits, "
                      "and a phone number has 10 (11 with a leading 1).")
                       .arg(shown)
                       .arg(digits);
    rt::showMessage(this, windowTitle(),
                    why + tr("\nPaste or type the ten digits, area code first (999-999-9999)."),
                    rt::MessageButtons::Ok, rt::MessageIcon::Warning);
    edit->setFocus(Qt::OtherFocusReason);
}

bool DLGEDITIT::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = static_cast<SMARTSLE*>(watched);
    if (edit == field(kPhone) && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        pastePhone(QClipboard::Clipboard);
        return true;
    }
    if (edit == field(kPhone) && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton &&
        QGuiApplication::clipboard()->supportsSelection()) {
        pastePhone(QClipboard::Selection);
        return true;
    }
    if (edit == field(kPhone) && event->type() == QEvent::ContextMenu) {
        // The field's own menu, its Paste checked as the keys' is.
        std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
        // Found by the keys its text names, whatever the language.
        const QString keys =
            u'\t' + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
        for (QAction* paste : menu->actions()) {
            if (!paste->text().endsWith(keys)) continue;
            disconnect(paste, &QAction::triggered, nullptr, nullptr);
            connect(paste, &QAction::triggered, this,
                    [this] { pastePhone(QClipboard::Clipboard); });
        }
        menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    if (event->type() != QEvent::FocusOut && event->type() != QEvent::FocusIn)
        return QDialog::eventFilter(watched, event);
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (event->type() == QEvent::FocusOut) {
        // Leaving a field that Save will refuse only beeps: the focus goes
        // where the clerk put it, and so do the keys that follow. Only a
        // move to another control of this dialog counts, not the dialog
        // losing the activation.
        int n = kPhone;
        if (edit == field(kState)) n = kState;
        if (edit == field(kZip)) n = kZip;
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && refused(n))
            QApplication::beep();
    } else if (edit == field(kPhone) &&
               (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                reason == Qt::ShortcutFocusReason)) {
        // Entered from the keyboard, the phone field takes the caret at its
        // start rather than a selection. A click puts it where it was
        // clicked, and the field keeps its caret and selection when the
        // dialog is activated again or the field is given the focus back.
        QMetaObject::invokeMethod(
            edit, [edit] { edit->setCursorPosition(0); }, Qt::QueuedConnection);
    }
    return QDialog::eventFilter(watched, event);
}

QString DLGEDITIT::cardGap(bool asShown) const {
    return addressGap([this, asShown](const char* column) {
        for (int n = 1; n <= 11; ++n)
            if (qstrcmp(kFields[n - 1].column, column) == 0)
                return asShown ? shown_[n - 1] : field(n)->text();
        return QString();
    });
}

bool DLGEDITIT::keepWithoutCard() {
    // Said of an address begun (a name alone is no address yet) that the
    // clerk made one the merge leaves out, not again of one stored so and
    // left so.
    const auto begun = [this] {
        for (const int n : {4, 5, 6, kState, kZip})
            if (!field(n)->text().trimmed().isEmpty()) return true;
        return false;
    };
    const QString gap = cardGap(false);
    if (gap.isEmpty() || !begun() || (!newRecord_ && gap == cardGap(true))) return true;
    const auto answer = rt::showMessage(
        this, windowTitle(),
        tr("This address gets no post card: it has %1. A merge prints a card only for an "
           "address with a last name or a company, an address line, a city, a state code and "
           "a ZIP code, so an address abroad, which has no state code, gets none.\nSave it all "
           "the same?")
            .arg(gap),
        rt::MessageButtons::YesNo, rt::MessageIcon::Question);
    if (answer == rt::MessageAnswer::Yes) return true;
    // To the first field the card lacks.
    const auto blank = [this](int n) { return field(n)->text().trimmed().isEmpty(); };
    for (const int n : {1, 4, 6, kState, kZip}) {
        const bool lacking = n == 1   ? blank(1) && blank(3)
                             : n == 4 ? blank(4) && blank(5)
                                      : blank(n);
        if (!lacking) continue;
        field(n)->setFocus(Qt::OtherFocusReason);
        break;
    }
    return false;
}

void DLGEDITIT::save() {
    for (const int n : {kState, kZip, kPhone}) {
        if (refused(n)) {
            explain(n);
            return;
        }
    }
    QList<TypedText> typed;
    for (int n = 1; n <= 11; ++n)
        typed.append({QString::fromLatin1(kFields[n - 1].shownAs), field(n), field(n)->text()});
    if (!tablesCanStore(this, windowTitle(), typed)) return;
    if (!keepWithoutCard()) return;
    for (int n = 1; n <= 11; ++n) *valueOf(n) = field(n)->text();
    RESULT = 1;
    accept();
}

}  // namespace qf::addresses
