/*
 * Runs the windows for printing and for the printer settings. PrintDialog turns a product's layout
 * and format into a count, a form number and a copy count on the printer, and opens PRINTADJUST
 * for offsets and scale. PRINTADJUST keeps its working values in three scroll bars and copies them
 * to its public fields on OK; its preview reads the scaled size straight from the dialog.
 * PRINTABORT shows the progress of a running job and passes Cancel on to the printer object.
 * SYSSET loads global settings into its controls and on Update writes them back, first to the
 * globals and then to the settings table.
 */
#include "dialogs/printdialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>

#include "common/netpath.h"
#include "common/settingsvalues.h"
#include "controls/editorprompts.h"
#include "dialogs/dialogcontrols.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/dispatch.h"
#include "runtime/gui/messagebox.h"
#include "runtime/table/table.h"

namespace qf {

namespace {

// The parent is the dialog and not a group box, and `at` is in pixels, already converted. Qt makes
// radio buttons with the same parent exclude each other, so separate choices in one dialog need a
// QButtonGroup each.
QRadioButton* makeRadio(QWidget* parent, const char* name, const QString& text, const QRect& at) {
    auto* radio = new QRadioButton(text, parent);
    radio->setObjectName(QLatin1String(name));
    radio->setGeometry(at);
    return radio;
}

// Rounds up, so a partly filled sheet counts: 5 items at 2 a sheet give (5 + 1) / 2 = 3. Zero or
// fewer items give 0, and the divisor must be at least 1.
int ceilDiv(int n, int divisor) {
    return n <= 0 ? 0 : (n + divisor - 1) / divisor;
}

// A member from its texts and rectangles in dialog units. The four push
// buttons share x and width 54; `ys` holds top and height of Print, Setup,
// Cancel and Adjustments in turn.
PrintDialogKind member(const char* cls, const char* resource, const char* caption,
                       const char* prompt, QSize size, int x, QList<int> ys, QRect count,
                       QRect promptAt, PrintFormChoice forms = PrintFormChoice::None) {
    PrintDialogKind k;
    k.className = QLatin1String(cls);
    k.resource = QLatin1String(resource);
    k.caption = QLatin1String(caption);
    k.prompt = QLatin1String(prompt);
    k.size = size;
    // The numbers in `ys` go in pairs of top and height: with list `c` Print is at 14 with height
    // 12 and Adjustments at 88 with height 12. All eight must be there, as the size is not
    // checked.
    k.print = QRect(x, ys[0], 54, ys[1]);
    k.setup = QRect(x, ys[2], 54, ys[3]);
    k.cancel = QRect(x, ys[4], 54, ys[5]);
    k.adjustments = QRect(x, ys[6], 54, ys[7]);
    k.count = count;
    k.promptAt = promptAt;
    k.forms = forms;
    return k;
}

// Made once, on the first call, and kept to the end of the program, so the pointers that
// printDialogKind returns into it stay valid.
const QList<PrintDialogKind>& members() {
    using F = PrintFormChoice;
    static const QList<int> a = {17, 12, 44, 13, 72, 12, 100, 12};  // folders, programs
    static const QList<int> b = {20, 12, 48, 12, 75, 13, 103, 12};  // most others
    static const QList<int> c = {14, 12, 38, 13, 63, 12, 88, 12};   // prayer cards, calendars
    static const QList<PrintDialogKind> list = {
        member("PCPRINTDLG", "PCPrintDlg", "Print prayer cards",
               "Enter actual number of cards required", {263, 111}, 184, c, {141, 81, 27, 12},
               {14, 84, 121, 13}, F::PrayerCards),
        member("FOPRINTDLG", "FOPrintDlg", "Print Folders",
               "Enter actual number of folders required", {263, 132}, 184, a, {140, 89, 28, 13},
               {10, 92, 125, 12}),
        member("AKPRINTDLG", "AKPrintDlg", "Print Acknowledgments",
               "Enter number of acknowledgment cards required:", {263, 132}, 194, b,
               {162, 90, 26, 12}, {4, 92, 156, 13}),
        member("PGPRINTDLG", "PGPrintDlg", "Print Programs",
               "Enter actual number of folders required", {262, 133}, 184, a, {139, 90, 27, 12},
               {10, 92, 125, 12}),
        member("RBPRINTDLG", "RBPrintDlg", "Print a register book page",
               "Enter number of  pages required:", {262, 132}, 184, b, {133, 89, 23, 13},
               {25, 92, 106, 13}),
        member("CAPRINTDLG", "CAPrintDlg", "Print calendars",
               "Enter actual number of calendars required:", {263, 111}, 184, c, {146, 81, 27, 12},
               {9, 84, 133, 12}),
        member("BKPRINTDLG", "BKPrintDlg", "Print Bookmarks", "Enter number of bookmarks required",
               {263, 133}, 184, b, {125, 89, 27, 13}, {4, 91, 114, 13}),
        member("GMPRINTDLG", "GMPrintDlg", "Print Grave Markers",
               "Enter number of Grave Markers required", {263, 132}, 194, b, {158, 91, 26, 12},
               {10, 92, 146, 13}, F::GraveMarkers),
        member("POPRINTDLG", "POPrintDlg", "Print PostCards", "Enter number of postcards required",
               {263, 132}, 194, b, {159, 90, 26, 12}, {13, 92, 140, 12}),
        member("HAPRINTDLG", "HAPrintDlg", "Print Procession Tags",
               "Enter number of procession tags required:", {263, 132}, 194, b, {146, 111, 26, 12},
               {8, 113, 138, 12}, F::ProcessionTags),
        member("YPPRINTDLG", "YPPrintDlg", "Print Calendars", "Enter number of calendars required",
               {263, 132}, 184, b, {126, 89, 26, 13}, {4, 91, 114, 13}),
    };
    return list;
}

}  // namespace

// A linear search with an exact, case-sensitive comparison; an unknown name gives null, which the
// caller must check before building a dialog from it.
const PrintDialogKind* printDialogKind(const QString& className) {
    for (const PrintDialogKind& k : members())
        if (k.className == className) return &k;
    return nullptr;
}

// The pattern stops at the first character that is not a digit, so "12.5" gives 12 and " 7" gives
// 7. A minus sign is kept, which lets PRINT refuse "-3" as below 1.
int leadingNumber(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^ *([+-]?\\d+)"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch()) return 0;
    bool ok = false;
    const int n = m.captured(1).toInt(&ok);
    // A run of digits too long for an int fails in toInt and gives 0, the same as no number.
    return ok ? n : 0;
}

// ---------------------------------------------------------------------------

PrintDialog::PrintDialog(const PrintDialogKind& kind, QWidget* owner, const PrintDialogInput& input,
                         QPrinter* device)
    : QDialog(owner), kind_(kind), input_(input), owner_(owner), device_(device) {
    // A caller without a printer gets one that belongs to the dialog and lives as long as it does.
    // From here on device_ is not null, so PRINT and SETUP use it without a check.
    if (!device_) {
        ownDevice_ = std::make_unique<QPrinter>();
        device_ = ownDevice_.get();
    }
    setObjectName(kind.resource);
    setModal(true);
    setWindowTitle(kind.caption);
    // Dialog units are turned into pixels by way of the dialog's font, so the converter is made
    // before the first widget is placed.
    const rt::DialogUnits du(font());
    setFixedSize(du.size(kind.size.width(), kind.size.height()));
    NCARDS = input.NCARDS;
    NSADJ = input.NSADJ;
    NHADJ = input.NHADJ;
    NVADJ = input.NVADJ;

    auto at = [&](const QRect& r) { return du.rect(r.x(), r.y(), r.width(), r.height()); };
    auto* print = makeButton(this, "PUSHBUTTON1", QStringLiteral("&Print"), at(kind.print));
    auto* setup = makeButton(this, "PUSHBUTTON2", QStringLiteral("&Setup"), at(kind.setup));
    auto* cancel = makeButton(this, "PUSHBUTTON3", QStringLiteral("&Cancel"), at(kind.cancel));
    auto* adjust =
        makeButton(this, "PUSHBUTTON4", QStringLiteral("&Adjustments"), at(kind.adjustments));
    count_ = new QLineEdit(this);
    count_->setObjectName(QStringLiteral("SINGLELINEEDIT1"));
    count_->setGeometry(at(kind.count));
    // Three characters keep the count to 999 at most and match the width to which showCount pads.
    count_->setMaxLength(3);
    count_->setAlignment(Qt::AlignRight);
    QLabel* prompt = makeLabel(this, "FIXEDTEXT1", kind.prompt, at(kind.promptAt));

    // Each case makes its group box and radio buttons and checks the preset one. radios_[n - 1]
    // holds RADIOBUTTONn, and the buttons are made from top to bottom because Qt's default tab
    // order follows the order of creation.
    switch (kind.forms) {
        case PrintFormChoice::None:
            break;
        case PrintFormChoice::PrayerCards: {
            QFont f = prompt->font();
            f.setUnderline(true);
            prompt->setFont(f);
            group_ = new QGroupBox(QStringLiteral("Print using form size"), this);
            group_->setGeometry(du.rect(17, 13, 137, 55));
            radios_[1] = makeRadio(this, "RADIOBUTTON2", QStringLiteral("8 1/2''  x  10''"),
                                   du.rect(26, 26, 80, 11));
            radios_[0] = makeRadio(this, "RADIOBUTTON1", QStringLiteral("8 1/2''  x  11''"),
                                   du.rect(26, 39, 80, 11));
            radios_[2] =
                makeRadio(this, "RADIOBUTTON3", QStringLiteral("8 1/2'' x 11'' (use reverse side)"),
                          du.rect(26, 52, 124, 11));
            // This format allows the plain 8 1/2 by 11 form alone, so the other two are disabled.
            // Other formats start on RADIOBUTTON2. NFORM is not set here; PRINT takes it from the
            // buttons.
            if (input.format == QLatin1String("PC04")) {
                radios_[0]->setChecked(true);
                radios_[1]->setEnabled(false);
                radios_[2]->setEnabled(false);
            } else {
                radios_[1]->setChecked(true);
            }
            break;
        }
        case PrintFormChoice::GraveMarkers:
            group_ = new QGroupBox(QStringLiteral("Select form size"), this);
            group_->setGeometry(du.rect(16, 8, 161, 64));
            radios_[2] = makeRadio(this, "RADIOBUTTON3",
                                   QStringLiteral("1 per 8 1/2'' x 11'' page (top only)"),
                                   du.rect(26, 22, 117, 11));
            radios_[0] = makeRadio(this, "RADIOBUTTON1",
                                   QStringLiteral("2 per 8 1/2''  x  11'' page (top and bottom)"),
                                   du.rect(26, 38, 148, 11));
            radios_[1] =
                makeRadio(this, "RADIOBUTTON2", QStringLiteral("1 per  5 1/2''  x  8 1/2'' form"),
                          du.rect(26, 53, 108, 11));
            // The button and form numbers differ: RADIOBUTTON3, the top-only page, is form 2, so
            // NFORM has to be set to match the button checked here. Other formats have no checked
            // button, and form 1 stands for them.
            if (input.format == QLatin1String("GM01")) {
                radios_[2]->setChecked(true);
                NFORM = 2;
            } else {
                NFORM = 1;
            }
            break;
        case PrintFormChoice::ProcessionTags: {
            NFORM = 1;
            group_ = new QGroupBox(QStringLiteral("Select format"), this);
            group_->setGeometry(du.rect(20, 4, 136, 69));
            radios_[0] =
                makeRadio(this, "RADIOBUTTON1", QStringLiteral("Print left side (2up format)"),
                          du.rect(36, 17, 100, 11));
            radios_[1] =
                makeRadio(this, "RADIOBUTTON2", QStringLiteral("Print right side (2 up format)"),
                          du.rect(36, 30, 106, 11));
            radios_[2] =
                makeRadio(this, "RADIOBUTTON3", QStringLiteral("Print both sides (2 up format)"),
                          du.rect(36, 43, 108, 11));
            radios_[3] =
                makeRadio(this, "RADIOBUTTON4", QStringLiteral("Print Single (1-up format)"),
                          du.rect(36, 56, 110, 11));
            // Both sides is the preset and is form 1, in line with NFORM above. It stays checked
            // even when the buttons are hidden, and copiesFor relies on that.
            radios_[2]->setChecked(true);
            QFont small(QStringLiteral("Microsoft Sans Serif"), 7);
            QLabel* note1 = makeLabel(
                this, "FIXEDTEXT2",
                QStringLiteral(
                    "NOTE:  All text and graphics that appear on your display while in the "
                    "Preview Mode - on both sides of the procession tag - will"),
                du.rect(8, 81, 177, 16));
            QLabel* note2 =
                makeLabel(this, "FIXEDTEXT3",
                          QStringLiteral("print exactly as they appear while printing (WYSIWYG)."),
                          du.rect(8, 96, 174, 12));
            for (QLabel* note : {note1, note2}) {
                note->setFont(small);
                note->setWordWrap(true);
                // The notes appear for the one format whose buttons are hidden further down, so a
                // user sees either the choice or the notes.
                note->setVisible(input.format == QLatin1String("HA02"));
            }
            break;
        }
    }
    if (group_) {
        group_->setObjectName(QStringLiteral("GROUPBOX1"));
        // The box is a sibling of its radio buttons, so it is moved to the bottom of the stack to
        // keep it from covering them.
        group_->lower();
        // Hidden for formats without a choice: the grave markers' other
        // formats and the two-sided procession tags.
        const bool hidden = (kind.forms == PrintFormChoice::GraveMarkers &&
                             input.format != QLatin1String("GM01")) ||
                            (kind.forms == PrintFormChoice::ProcessionTags &&
                             input.format == QLatin1String("HA02"));
        auto* exclusive = new QButtonGroup(this);
        group_->setHidden(hidden);
        for (QRadioButton* r : radios_) {
            if (!r) continue;
            exclusive->addButton(r);
            // Hiding the box does not hide the buttons, since they are not its children; each one
            // has to be hidden too.
            r->setHidden(hidden);
            // Connected to clicked, which a setChecked in code does not emit, so the presets above
            // do not overwrite the count the caller passed in.
            connect(r, &QRadioButton::clicked, this, [this, r] { formClicked(r); });
        }
    }
    showCount();

    connect(print, &QPushButton::clicked, this, &PrintDialog::PRINT);
    connect(setup, &QPushButton::clicked, this, &PrintDialog::SETUP);
    connect(cancel, &QPushButton::clicked, this, [this] {
        RESULT = 0;
        reject();
    });
    connect(adjust, &QPushButton::clicked, this, &PrintDialog::ADJUSTMENTS);
}

// Defined here, where QPrinter is a complete type, as deleting the dialog's own printer requires.
PrintDialog::~PrintDialog() = default;

// n is the number in the object name, from 1 to 4, and is not checked. The result is null where
// the product has no such button: prayer cards and grave markers have no fourth.
QRadioButton* PrintDialog::radio(int n) const {
    return radios_[n - 1];
}

void PrintDialog::showCount() {
    // Right-aligned in three places, so 5 is shown with two blanks before it; leadingNumber skips
    // them when the text is read back.
    count_->setText(QStringLiteral("%1").arg(NCARDS, 3));
}

// Replaces a typed count by what the chosen form holds. Grave markers also get NFORM here, so it
// is current when PRINT runs; for procession tags PRINT derives NFORM later. Prayer cards match
// neither branch and keep their count.
void PrintDialog::formClicked(QRadioButton* button) {
    if (kind_.forms == PrintFormChoice::GraveMarkers) {
        // RADIOBUTTON2 is form 3 and RADIOBUTTON3 is form 2, each with one marker. The remaining
        // button is form 1, top and bottom, with two.
        if (radio(2)->isChecked()) {
            NFORM = 3;
            NCARDS = 1;
        } else if (radio(3)->isChecked()) {
            NFORM = 2;
            NCARDS = 1;
        } else {
            NCARDS = 2;
            NFORM = 1;
        }
        showCount();
    } else if (kind_.forms == PrintFormChoice::ProcessionTags) {
        // Both sides puts two tags on a sheet, so the count starts at 2; one side or a single tag
        // starts at 1.
        NCARDS = button == radio(3) ? 2 : 1;
        showCount();
    }
}

// Starts from the format's items a sheet, taking 1 for a value outside 1 to 10, and drops to 1 for
// forms that hold a single item. For 5 tags with 2 a sheet, both sides needs 3 sheets and left
// side 5.
int PrintDialog::copiesFor(int count) const {
    const int nsub = input_.itemsPerSheet;
    int perSheet = nsub >= 1 && nsub <= 10 ? nsub : 1;
    // Forms that put one item on a sheet: the top-only and the small grave
    // marker forms; one side or a single procession tag.
    if (kind_.forms == PrintFormChoice::GraveMarkers && !group_->isHidden() &&
        (radio(2)->isChecked() || radio(3)->isChecked()))
        perSheet = 1;
    // A format with hidden buttons still has RADIOBUTTON3 checked from the constructor, so it
    // keeps the format's items a sheet.
    if (kind_.forms == PrintFormChoice::ProcessionTags && !radio(3)->isChecked()) perSheet = 1;
    return ceilDiv(count, perSheet);
}

// The text is checked first, and a count below 1 returns with no field changed and the dialog
// still open. The copy count goes to the printer before accept, so it is in place when the caller
// resumes.
void PrintDialog::PRINT() {
    const int count = leadingNumber(count_->text());
    if (count < 1) {
        rt::showMessage(this, kind_.caption,
                        QStringLiteral("Enter how many are required: a number from 1 to 999."),
                        rt::MessageButtons::Ok, rt::MessageIcon::Warning);
        count_->setFocus();
        count_->selectAll();
        return;
    }
    NCARDS = count;
    // Replaces a copy count set earlier in Setup, since the sheets follow from the number of
    // items.
    device_->setCopyCount(copiesFor(count));
    switch (kind_.forms) {
        case PrintFormChoice::None:
            break;
        case PrintFormChoice::PrayerCards:
            // RADIOBUTTON2 is the fallback, so 2 is also the result when neither of the others is
            // checked.
            NFORM = radio(1)->isChecked() ? 1 : radio(3)->isChecked() ? 3 : 2;
            break;
        case PrintFormChoice::GraveMarkers:
            // Only the small form prints in landscape. NFORM needs no change, because the
            // constructor and formClicked have kept it up to date.
            if (!group_->isHidden() && radio(2)->isChecked()) LLAND = true;
            break;
        case PrintFormChoice::ProcessionTags:
            // The form numbers do not follow the buttons: RADIOBUTTON4 is form 2, RADIOBUTTON1
            // form 3, RADIOBUTTON2 form 4, and both sides, RADIOBUTTON3, is form 1.
            NFORM = radio(4)->isChecked()   ? 2
                    : radio(1)->isChecked() ? 3
                    : radio(2)->isChecked() ? 4
                                            : 1;
            break;
    }
    RESULT = 1;
    accept();
}

// The result of exec is not needed: QPrintDialog puts accepted choices into device_ itself, the
// same printer that PRINT uses afterwards.
void PrintDialog::SETUP() {
    QPrintDialog setup(device_, this);
    setup.exec();
}

// Mind the order of the values: PRINTADJUST takes horizontal, vertical and scale, but UPFORMAT
// takes scale first. The fields are updated on OK even without saving, so the values apply to this
// print and show again when the window is reopened.
void PrintDialog::ADJUSTMENTS() {
    PRINTADJUST adjust(this, NHADJ, NVADJ, NSADJ, input_.description);
    adjust.exec();
    if (adjust.RESULT != 1) return;
    NSADJ = adjust.NADJS;
    NHADJ = adjust.NADJH;
    NVADJ = adjust.NADJV;
    // The editor keeps them in its format array and in the format's record;
    // it reports a record that cannot be written.
    if (adjust.LUPDT) rt::invokeMethod(owner_, "UPFORMAT", {NSADJ, NHADJ, NVADJ});
}

// ---------------------------------------------------------------------------

namespace {

// The preview of the scale: the normal-size frame and the scaled one, which
// share their bottom-left corner.
class ScalePreview : public QWidget {
public:
    // Keeps a pointer to the dialog's size and not a copy, so after a change of scale the dialog
    // only has to call update().
    ScalePreview(QWidget* parent, const QSize* scaled) : QWidget(parent), scaled_(scaled) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The widget is 56 by 80 pixels, so the corner is at (4, 76). At +20% the frame is 48 by
        // 72 and reaches from y 4 to 76 and x 4 to 52, which still fits; a wider range would need
        // a larger widget.
        const QPoint corner(4, height() - 4);
        const QSize normal = PRINTADJUST::normalFrame();
        p.setPen(QPen(palette().color(QPalette::WindowText), 2));
        p.drawRect(
            QRect(corner.x(), corner.y() - normal.height(), normal.width(), normal.height()));
        // Drawn after the normal frame and with a thinner pen, so both can be seen when the scale
        // is 0 and they coincide.
        p.setPen(QPen(Qt::darkCyan, 1));
        p.drawRect(
            QRect(corner.x(), corner.y() - scaled_->height(), scaled_->width(), scaled_->height()));
    }

private:
    const QSize* scaled_;
};

// The word carries the sign and the number is absolute: 3 gives "Right 3/32 Inch" and -5 gives
// "Left 5/32 Inch" for the horizontal words.
QString signedText(int p, const char* more, const char* less) {
    if (p == 0) return QStringLiteral("0");
    return QStringLiteral("%1 %2/32 Inch").arg(QLatin1String(p > 0 ? more : less)).arg(std::abs(p));
}

}  // namespace

QString PRINTADJUST::horizontalTextFor(int p) {
    return signedText(p, "Right", "Left");
}
// Positive values mean up, which fits the inverted vertical bars whose upper arrow raises the
// value.
QString PRINTADJUST::verticalTextFor(int p) {
    return signedText(p, "Up", "Down");
}
QString PRINTADJUST::scaleTextFor(int p) {
    if (p > 0) return QStringLiteral("%1% larger than normal").arg(p);
    if (p < 0) return QStringLiteral("%1% smaller than normal").arg(-p);
    return QStringLiteral("0%");
}

// text_ and spin_ use the same index: 0 horizontal, 1 vertical, 2 scale.
QString PRINTADJUST::horizontalText() const {
    return text_[0]->text();
}
QString PRINTADJUST::verticalText() const {
    return text_[1]->text();
}
QString PRINTADJUST::scaleText() const {
    return text_[2]->text();
}

// The result fields start with the values passed in and change only on OK, so after Cancel or
// Escape they still hold them and RESULT is 0.
PRINTADJUST::PRINTADJUST(QWidget* opener, int hadj, int vadj, int sadj,
                         const QString& formatDescription)
    : QDialog(opener), NADJH(hadj), NADJV(vadj), NADJS(sadj) {
    setObjectName(QStringLiteral("PrintAdjustDlg"));
    setModal(true);
    setWindowTitle(QStringLiteral("Print adjustments"));
    const rt::DialogUnits du(font());
    setFixedSize(du.size(299, 212));
    auto* hGroup = new QGroupBox(QStringLiteral("Adjust printer output registration"), this);
    hGroup->setObjectName(QStringLiteral("GROUPBOX1"));
    hGroup->setGeometry(du.rect(9, 6, 137, 135));
    auto* sGroup = new QGroupBox(QStringLiteral("Scale printed output"), this);
    sGroup->setObjectName(QStringLiteral("GROUPBOX2"));
    sGroup->setGeometry(du.rect(156, 6, 132, 135));

    // The order of the rows is the index into spin_, text_ and `start`, so the three must be
    // changed together. The ranges are symmetrical: 32 steps of 1/32 inch allow one inch either
    // way, and 20 allows 20 percent.
    struct Spin {
        const char* name;
        const char* textName;
        Qt::Orientation orientation;
        int range;
        QRect at, textAt;
    } spins[] = {
        {"HORIZONTALSPINNER1", "SINGLELINEEDIT1", Qt::Horizontal, 32, du.rect(40, 59, 75, 12),
         du.rect(41, 46, 75, 13)},
        {"VERTICALSPINNER1", "SINGLELINEEDIT2", Qt::Vertical, 32, du.rect(42, 112, 14, 19),
         du.rect(55, 113, 61, 17)},
        {"VERTICALSPINNER2", "SINGLELINEEDIT3", Qt::Vertical, 20, du.rect(176, 107, 13, 19),
         du.rect(189, 108, 81, 17)},
    };
    const int start[] = {hadj, vadj, sadj};
    for (int i = 0; i < 3; ++i) {
        auto* bar = new QScrollBar(spins[i].orientation, this);
        bar->setObjectName(QLatin1String(spins[i].name));
        bar->setGeometry(spins[i].at);
        // The range goes before the value, because a scroll bar clamps to its current range and
        // the default one has no negative values. A saved scale of 25 opens as 20.
        bar->setRange(-spins[i].range, spins[i].range);
        bar->setSingleStep(1);
        bar->setPageStep(1);
        // The up arrow counts up.
        if (spins[i].orientation == Qt::Vertical) bar->setInvertedAppearance(true);
        bar->setValue(start[i]);
        spin_[i] = bar;
        text_[i] = new QLineEdit(this);
        text_[i]->setObjectName(QLatin1String(spins[i].textName));
        text_[i]->setGeometry(spins[i].textAt);
        // The text only mirrors the bar, so a value changes through the arrows alone and stays in
        // range.
        text_[i]->setReadOnly(true);
    }
    // The signals are connected further down, so setting the values above did not fill the texts.
    // They are read from the bars and so show the clamped values.
    text_[0]->setText(horizontalTextFor(spin_[0]->value()));
    text_[1]->setText(verticalTextFor(spin_[1]->value()));
    text_[2]->setText(scaleTextFor(spin_[2]->value()));

    auto* h = makeLabel(this, "FIXEDTEXT1",
                        QStringLiteral("Move printed output left/right in 1/32 inch increments:"),
                        du.rect(20, 23, 122, 18));
    auto* v = makeLabel(this, "FIXEDTEXT2",
                        QStringLiteral("Move printed output up/down in 1/32 inch increments:"),
                        du.rect(20, 88, 122, 17));
    auto* s =
        makeLabel(this, "FIXEDTEXT3",
                  QStringLiteral("Scale printed output per diagram below (maximum of +/- 20% ."),
                  du.rect(169, 25, 109, 19));
    for (QLabel* l : {h, v, s}) l->setWordWrap(true);

    // Multiplied before dividing to keep integer precision: -15 gives 40 * 85 / 100 = 34 and 60 *
    // 85 / 100 = 51. The 40 and 60 must agree with normalFrame(), or the two frames would differ
    // at scale 0.
    scaled_ = QSize(40 * (100 + spin_[2]->value()) / 100, 60 * (100 + spin_[2]->value()) / 100);
    preview_ = new ScalePreview(this, &scaled_);
    preview_->setObjectName(QStringLiteral("PREVIEW"));
    // The position follows the font but the size is fixed in pixels, because the frames are drawn
    // in pixels too.
    preview_->setGeometry(du.x(200), du.y(46), 56, 80);

    save_ = new QCheckBox(
        QStringLiteral("Save adjustments for selected format and use whenever this format is "
                       "selected."),
        this);
    save_->setObjectName(QStringLiteral("CHECKBOX1"));
    save_->setGeometry(du.rect(19, 145, 269, 17));
    makeLabel(this, "FIXEDTEXT4", QStringLiteral("Selected format is: "), du.rect(31, 161, 61, 13));
    makeLabel(this, "FIXEDTEXT5", formatDescription.trimmed(), du.rect(95, 161, 196, 13));
    auto* ok = makeButton(this, "PUSHBUTTON1", QStringLiteral("&OK"), du.rect(91, 186, 53, 12));
    auto* cancel =
        makeButton(this, "PUSHBUTTON2", QStringLiteral("&Cancel"), du.rect(158, 186, 53, 12));

    connect(spin_[0], &QScrollBar::valueChanged, this,
            [this](int p) { text_[0]->setText(horizontalTextFor(p)); });
    // Both vertical bars share one slot, which reads both of them again and so need not know which
    // one moved.
    connect(spin_[1], &QScrollBar::valueChanged, this, &PRINTADJUST::verticalSpin);
    connect(spin_[2], &QScrollBar::valueChanged, this, &PRINTADJUST::verticalSpin);
    // The bars hold the working values until now; copying them before accept() lets the opener
    // read the fields as soon as exec() returns.
    connect(ok, &QPushButton::clicked, this, [this] {
        NADJH = spin_[0]->value();
        NADJV = spin_[1]->value();
        NADJS = spin_[2]->value();
        LUPDT = save_->isChecked();
        RESULT = 1;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        RESULT = 0;
        reject();
    });
}

// Brings both texts, the scaled size and the preview in line with the bars. scaled_ is set before
// update(), because the preview reads it through its pointer when it repaints.
void PRINTADJUST::verticalSpin() {
    text_[1]->setText(verticalTextFor(spin_[1]->value()));
    const int s = spin_[2]->value();
    text_[2]->setText(scaleTextFor(s));
    scaled_ = QSize(40 * (100 + s) / 100, 60 * (100 + s) / 100);
    preview_->update();
}

// ---------------------------------------------------------------------------

PRINTABORT::PRINTABORT(QWidget* editor, QObject* printer) : QDialog(editor), printer_(printer) {
    setObjectName(QStringLiteral("PrintAbortDlg"));
    // Modeless, so showing it does not hold up the code that runs the print job.
    setModal(false);
    // A caption without a close box: Cancel is the only way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Printing . . ."));
    const rt::DialogUnits du(font());
    setFixedSize(du.size(166, 50));
    makeLabel(this, "FIXEDTEXT1", QStringLiteral("Print job in progress . ."),
              du.rect(10, 12, 77, 12));
    cancel_ = makeButton(this, "PUSHBUTTON1", QStringLiteral("&Cancel"), du.rect(99, 11, 53, 13));
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("PROGRESS1"));
    progress_->setGeometry(du.rect(10, 32, 142, 10));
    // A range of 0 to 0 would turn the bar into a busy indicator, so it starts as 0 of 1, which
    // shows as empty.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        // The job stops before its next item; the editor keeps the printer
        // until the job has returned.
        rt::invokeMethod(printer_, "ABORT");
        close();
    });
}

// The range is set first because a progress bar ignores a value outside it: with the opening range
// of 0 to 1, item 5 of 12 would not show. A total of 0 is raised to 1 to avoid the busy indicator.
void PRINTABORT::setProgress(int done, int total) {
    progress_->setRange(0, qMax(1, total));
    progress_->setValue(done);
}

// ---------------------------------------------------------------------------

SYSSET::SYSSET(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("SysSetDlg"));
    setModal(true);
    setWindowTitle(QStringLiteral("Preferences"));
    const rt::DialogUnits du(font());
    setFixedSize(du.size(262, 129));
    auto* feed = new QGroupBox(QStringLiteral("Type of printer manual feed"), this);
    feed->setObjectName(QStringLiteral("GROUPBOX1"));
    feed->setGeometry(du.rect(10, 5, 102, 43));
    auto* exits = new QGroupBox(QStringLiteral("When printing landscape"), this);
    exits->setObjectName(QStringLiteral("GROUPBOX2"));
    exits->setGeometry(du.rect(147, 5, 102, 43));
    edge_ =
        makeRadio(this, "RADIOBUTTON1", QStringLiteral("Edge justified"), du.rect(20, 18, 80, 11));
    centred_ = makeRadio(this, "RADIOBUTTON2", QStringLiteral("Centered"), du.rect(20, 29, 80, 11));
    right_ = makeRadio(this, "RADIOBUTTON3", QStringLiteral("Right edge exits first"),
                       du.rect(157, 18, 82, 11));
    left_ = makeRadio(this, "RADIOBUTTON4", QStringLiteral("Left edge exits first"),
                      du.rect(157, 29, 83, 11));
    // All four radio buttons have the dialog as parent, so without these two groups choosing a
    // feed type would clear the choice of the edge that exits first.
    auto* feedGroup = new QButtonGroup(this);
    feedGroup->addButton(edge_);
    feedGroup->addButton(centred_);
    auto* exitGroup = new QButtonGroup(this);
    exitGroup->addButton(right_);
    exitGroup->addButton(left_);
    paper_ = new QCheckBox(QStringLiteral("Set printer paper size parameters"), this);
    paper_->setObjectName(QStringLiteral("CHECKBOX1"));
    paper_->setGeometry(du.rect(10, 55, 121, 11));
    mode2_ = new QCheckBox(QStringLiteral("Use Yahrzeit mode 2"), this);
    mode2_->setObjectName(QStringLiteral("CHECKBOX2"));
    mode2_->setGeometry(du.rect(150, 55, 80, 11));
    makeLabel(this, "FIXEDTEXT1", QStringLiteral("Network path:"), du.rect(4, 78, 47, 13));
    path_ = new QLineEdit(this);
    path_->setObjectName(QStringLiteral("SINGLELINEEDIT1"));
    path_->setGeometry(du.rect(51, 76, 203, 13));
    auto* update =
        makeButton(this, "PUSHBUTTON1", QStringLiteral("&Update"), du.rect(16, 100, 54, 12));
    auto* cancel =
        makeButton(this, "PUSHBUTTON2", QStringLiteral("&Cancel"), du.rect(96, 100, 53, 12));
    auto* reset = makeButton(this, "PUSHBUTTON3", QStringLiteral("Reset &Defaults"),
                             du.rect(199, 100, 53, 13));

    (GLPMFEDGE ? edge_ : centred_)->setChecked(true);
    (GLRITEDGE ? right_ : left_)->setChecked(true);
    // The controls are a working copy of the globals. Nothing flows back until Update, so Cancel
    // leaves the settings as they were.
    paper_->setChecked(GLPSETSIZ);
    path_->setText(GNETPATH);
    mode2_->setChecked(GLYPMODE2);

    connect(update, &QPushButton::clicked, this, &SYSSET::UPDATE);
    connect(reset, &QPushButton::clicked, this, &SYSSET::RESETDEFAULTS);
    connect(cancel, &QPushButton::clicked, this, [this] {
        RESULT = 0;
        reject();
    });
}

// Checks the path, then sets the globals, writes the table and looks the network path up again.
// The globals come before both calls, since writeSettings stores what they hold.
void SYSSET::UPDATE() {
    QString path = path_->text().trimmed();
    // A path is kept with a closing backslash, so F:\DATA becomes F:\DATA\, while an empty one
    // stays empty. The added character counts towards the length checked next.
    if (!path.isEmpty() && !path.endsWith(u'\\')) path += u'\\';
    // The table keeps 80 characters; a longer folder would be stored cut and
    // point somewhere else at the next start.
    if (path.size() > kNetPathWidth) {
        rt::showMessage(
            this, QStringLiteral("Network path too long"),
            QStringLiteral("The network path can have at most %1 characters.").arg(kNetPathWidth),
            rt::MessageButtons::Ok, rt::MessageIcon::Warning);
        // Returns before any global is touched, so the settings in force stay and the dialog
        // remains open for a shorter path.
        path_->setFocus();
        return;
    }
    GLPMFEDGE = edge_->isChecked();
    GLRITEDGE = right_->isChecked();
    GLPSETSIZ = paper_->isChecked();
    GLYPMODE2 = mode2_->isChecked();
    GNETPATH = path;
    // The result is not used: a failed write has already told the user, and the new values still
    // apply to this run through the globals.
    writeSettings();
    const NetPath net = _GETNETPATH();
    if (net.warning.isEmpty()) {
        RESULT = 1;
        accept();
        return;
    }
    // The dialog stays open so that another path can be entered, but the globals have taken the
    // new values by now.
    showNetPathWarning(net.warning);
    path_->setFocus();
}

// Gathers the reason for a failure in `problem` and reports it at one place at the end, whether
// opening or writing failed.
bool SYSSET::writeSettings() {
    rt::Table table;
    QString problem;
    if (!table.open(QStringLiteral("sysset.dbf"), rt::Table::Mode{false, false},
                    QStringLiteral("sysset"))) {
        // An open that fails without an error text is put down to the file being in use.
        problem = table.lastError().isEmpty()
                      ? QStringLiteral("The settings file sysset.dbf is in use elsewhere.")
                      : table.lastError();
    } else {
        table.goTop();
        // The settings live in the first record; an empty table gets one appended before the
        // fields are written.
        bool ok = table.recCount() > 0 || table.append();
        // The chain stops at the first failure, so commit is reached only after all five fields
        // were accepted.
        ok = ok && table.fieldPut(QStringLiteral("LPMFEDGE"), GLPMFEDGE) &&
             table.fieldPut(QStringLiteral("LRITEDGE"), GLRITEDGE) &&
             table.fieldPut(QStringLiteral("LPSETSIZ"), GLPSETSIZ) &&
             table.fieldPut(QStringLiteral("NETPATH"), GNETPATH) &&
             table.fieldPut(QStringLiteral("LYPMODE2"), GLYPMODE2) && table.commit();
        // The error text is fetched before the table is closed, while it still belongs to the step
        // that failed.
        if (!ok) problem = table.lastError();
        table.close();
    }
    if (problem.isEmpty()) return true;
    rt::showMessage(this, QStringLiteral("Preferences"),
                    QStringLiteral("The settings could not be saved; they apply until Quillfern "
                                   "ends.\n%1")
                        .arg(problem),
                    rt::MessageButtons::Ok, rt::MessageIcon::Warning);
    return false;
}

// Changes the controls alone. The globals and the table keep their values until Update, so Cancel
// still drops the reset, as the message tells the user.
void SYSSET::RESETDEFAULTS() {
    edge_->setChecked(true);
    right_->setChecked(true);
    paper_->setChecked(false);
    mode2_->setChecked(false);
    path_->clear();
    rt::showMessage(this, QStringLiteral("Settings returned to original values"),
                    QStringLiteral("To permanently save these default settings, press 'Update'"),
                    rt::MessageButtons::Ok, rt::MessageIcon::Warning);
}

}  // namespace qf
