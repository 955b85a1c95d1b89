/*
 * Builds one modal print dialog from a table of layouts, so the products differ in data and not in
 * code. The constructor copies the opening values into the public fields, places the widgets and
 * turns the forms passed in into radio buttons. After that the checked button decides: a click on
 * it can replace the count, and the number of copies is worked out from its form. PRINT checks the
 * typed count, sets the printer's copy count and fills the result fields before it accepts, so a
 * caller reads them once the dialog has ended. Setup and Adjustments can be used before that, in
 * either order.
 */
#include "dialogs/printdialog.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <algorithm>

#include "dialogs/dialogcontrols.h"
#include "dialogs/printadjust.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/dispatch.h"
#include "runtime/gui/messagebox.h"
#include "runtime/gui/printersetup.h"

namespace qf {

namespace {

// Sheets for n items, rounded up: 25 items at 4 a sheet give (25 + 3) / 4 = 7. A divisor of 0
// would crash, so copiesFor passes nothing below 1.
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
    // Indexes 0 to 7 are read without a check, so a list needs eight numbers. With list `a` Print
    // gets top 17 and height 12, Setup top 44 and height 13.
    k.print = QRect(x, ys[0], 54, ys[1]);
    k.setup = QRect(x, ys[2], 54, ys[3]);
    k.cancel = QRect(x, ys[4], 54, ys[5]);
    k.adjustments = QRect(x, ys[6], 54, ys[7]);
    k.count = count;
    k.promptAt = promptAt;
    k.forms = forms;
    k.underlinedPrompt = forms == PrintFormChoice::PrayerCards;
    return k;
}

// Takes the member by value and returns it with its notes, so that it can wrap a member() call
// inside the table below.
PrintDialogKind withNotes(PrintDialogKind kind, QList<PrintDialogNote> notes) {
    kind.notes = std::move(notes);
    return kind;
}

// Built on the first call and kept until the program ends. printDialogKind hands out pointers into
// this list and PrintDialog keeps a reference to its kind, so a list returned by value would leave
// both dangling.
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
        withNotes(member("HAPRINTDLG", "HAPrintDlg", "Print Procession Tags",
                         "Enter number of procession tags required:", {263, 132}, 194, b,
                         {146, 111, 26, 12}, {8, 113, 138, 12}, F::ProcessionTags),
                  {{"FIXEDTEXT2",
                    QStringLiteral("NOTE:  All text and graphics that appear on your display "
                                   "while in the Preview Mode - on both sides of the procession "
                                   "tag - will"),
                    {8, 81, 177, 14}},
                   {"FIXEDTEXT3",
                    QStringLiteral("print exactly as they appear while printing (WYSIWYG)."),
                    {8, 96, 174, 12}}}),
        member("YPPRINTDLG", "YPPrintDlg", "Print Calendars", "Enter number of calendars required",
               {263, 132}, 184, b, {126, 89, 26, 13}, {4, 91, 114, 13}),
    };
    return list;
}

// A radio button of a form list: the number of the form it stands for
// (1-based, as the dialog reads them), object name and place in dialog
// units; the text is the product's.
struct FormButton {
    // Not to be read off the object name: among the grave markers form 2 is RADIOBUTTON3 and form
    // 3 is RADIOBUTTON2.
    int number;
    const char* name;
    QRect at;
};

// The form list a member adds: the group box and its buttons in the order
// they are made, which is their tab order.
struct FormList {
    PrintFormChoice forms;
    const char* title;
    QRect group;
    // An initializer_list refers to its elements and does not own them. That holds here because
    // the table has static storage; a FormList filled in from a local list would dangle.
    std::initializer_list<FormButton> buttons;
};

const FormList kFormLists[] = {
    {PrintFormChoice::PrayerCards,
     "Print using form size",
     {17, 13, 137, 55},
     {{2, "RADIOBUTTON2", {26, 26, 80, 11}},
      {1, "RADIOBUTTON1", {26, 39, 80, 11}},
      {3, "RADIOBUTTON3", {26, 52, 124, 11}}}},
    {PrintFormChoice::GraveMarkers,
     "Select form size",
     {16, 8, 161, 64},
     {{2, "RADIOBUTTON3", {26, 22, 117, 11}},
      {1, "RADIOBUTTON1", {26, 38, 148, 11}},
      {3, "RADIOBUTTON2", {26, 53, 108, 11}}}},
    {PrintFormChoice::ProcessionTags,
     "Select format",
     {20, 4, 136, 69},
     {{3, "RADIOBUTTON1", {36, 17, 100, 11}},
      {4, "RADIOBUTTON2", {36, 30, 106, 11}},
      {1, "RADIOBUTTON3", {36, 43, 108, 11}},
      {2, "RADIOBUTTON4", {36, 56, 110, 11}}}},
};

// Null for None, which has no entry; addProductForms then stacks the buttons by itself.
const FormList* formListOf(PrintFormChoice forms) {
    for (const FormList& list : kFormLists)
        if (list.forms == forms) return &list;
    return nullptr;
}

}  // namespace

// The name must match exactly, including case. The pointer stays valid for the whole run because
// the list is static.
const PrintDialogKind* printDialogKind(const QString& className) {
    for (const PrintDialogKind& k : members())
        if (k.className == className) return &k;
    return nullptr;
}

int leadingNumber(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^ *([+-]?\\d+)"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch()) return 0;
    bool ok = false;
    const int n = m.captured(1).toInt(&ok);
    // Digits beyond the range of an int make toInt fail and count as 0, which PRINT refuses like
    // any count below 1.
    return ok ? n : 0;
}

// ---------------------------------------------------------------------------

PrintDialog::PrintDialog(const PrintDialogKind& kind, QWidget* owner, const PrintDialogInput& input,
                         QPrinter* device)
    : QDialog(owner), kind_(kind), input_(input), owner_(owner), device_(device) {
    setObjectName(kind.resource);
    setModal(true);
    setWindowTitle(kind.caption);
    // Dialog units depend on the font, so the conversion is made from this dialog's own font
    // before anything is placed.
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
    count_->setMaxLength(3);
    count_->setAlignment(Qt::AlignRight);
    QLabel* prompt = makeLabel(this, "FIXEDTEXT1", kind.prompt, at(kind.promptAt));

    if (kind.underlinedPrompt) {
        QFont f = prompt->font();
        f.setUnderline(true);
        prompt->setFont(f);
    }
    // Without forms group_ and the radios stay null and NFORM stays 0; checkedForm and productForm
    // then report no form, and the code below skips the group.
    if (input.forms) addProductForms(*input.forms, du);
    if (group_) {
        group_->setObjectName(QStringLiteral("GROUPBOX1"));
        // The radio buttons are children of the dialog and not of the box, so the box goes to the
        // bottom of the stack where it cannot cover them.
        group_->lower();
        auto* exclusive = new QButtonGroup(this);
        for (QRadioButton* r : radios_) {
            if (!r) continue;
            exclusive->addButton(r);
            // The signal is clicked and not toggled, so checking the preset in code leaves the
            // opening count alone; only a click replaces it.
            connect(r, &QRadioButton::clicked, this, &PrintDialog::formClicked);
        }
    }
    addNotes(input.forms && input.forms->notes, du);
    showCount();

    connect(print, &QPushButton::clicked, this, &PrintDialog::PRINT);
    connect(setup, &QPushButton::clicked, this, &PrintDialog::SETUP);
    connect(cancel, &QPushButton::clicked, this, [this] {
        RESULT = 0;
        reject();
    });
    connect(adjust, &QPushButton::clicked, this, &PrintDialog::ADJUSTMENTS);
}

PrintDialog::~PrintDialog() = default;

void PrintDialog::addProductForms(const PrintForms& forms, const rt::DialogUnits& du) {
    // Set before the empty check, because a format without a choice still prints with its preset
    // form.
    NFORM = forms.preset;
    if (forms.forms.isEmpty()) return;
    auto at = [&](const QRect& r) { return du.rect(r.x(), r.y(), r.width(), r.height()); };
    // The member's own places and tab order where it has a form list;
    // otherwise one button under the other.
    const FormList* list = formListOf(kind_.forms);
    struct Placed {
        PrintForm form;
        QRect rect;
        QByteArray name;
    };
    // Filled in two passes: first the forms that have a place in the member's list, in that list's
    // order, then the remaining ones. The widgets are made in this order, which gives the tab
    // order.
    QList<Placed> placed;
    const auto formOf = [&forms](int number) -> const PrintForm* {
        for (const PrintForm& f : forms.forms)
            if (f.number == number) return &f;
        return nullptr;
    };
    if (list)
        for (const FormButton& b : list->buttons)
            if (const PrintForm* f = formOf(b.number)) placed.append({*f, b.at, b.name});
    for (const PrintForm& f : forms.forms) {
        // Forms are matched by number, so a number that occurs twice gets one button, for its
        // first entry.
        const bool done = std::any_of(placed.cbegin(), placed.cend(),
                                      [&f](const Placed& p) { return p.form.number == f.number; });
        if (!done)
            placed.append({f, QRect(26, 26 + 13 * int(placed.size()), 124, 11),
                           "RADIOBUTTON" + QByteArray::number(f.number)});
    }
    // Without a list the box grows with the buttons: three forms give a height of 18 + 39 = 57,
    // with the buttons at 26, 39 and 52.
    const QRect groupAt = list ? list->group : QRect(17, 13, 137, 18 + 13 * int(placed.size()));
    group_ = new QGroupBox(
        list ? QLatin1String(list->title) : QStringLiteral("Print using form size"), this);
    group_->setGeometry(at(groupAt));
    for (const auto& [form, rect, name] : placed) {
        // Forms are numbered 1 to 4, the buttons the dialog reads.
        if (form.number < 1 || form.number > 4) continue;
        QRadioButton* r = makeRadio(this, name.constData(), form.name, at(rect));
        r->setEnabled(form.enabled);
        // A preset that matches no button leaves them all unchecked; PRINT then keeps the preset
        // in NFORM.
        r->setChecked(form.number == forms.preset);
        radios_[form.number - 1] = r;
    }
}

int PrintDialog::checkedForm() const {
    for (int n = 1; n <= 4; ++n)
        if (radios_[n - 1] && radios_[n - 1]->isChecked()) return n;
    return 0;
}

const PrintForm* PrintDialog::productForm(int number) const {
    if (!input_.forms) return nullptr;
    for (const PrintForm& f : input_.forms->forms)
        if (f.number == number) return &f;
    return nullptr;
}

// The labels are made in either case and the unwanted ones hidden explicitly, so showing the
// dialog does not bring them up.
void PrintDialog::addNotes(bool shown, const rt::DialogUnits& du) {
    const QFont small(QStringLiteral("Microsoft Sans Serif"), 7);
    for (const PrintDialogNote& n : kind_.notes) {
        QLabel* note = makeWrappedLabel(this, n.name, n.text,
                                        du.rect(n.at.x(), n.at.y(), n.at.width(), n.at.height()));
        note->setFont(small);
        note->setVisible(shown);
    }
}

void PrintDialog::showCount() {
    // Padded with blanks to three places, so 25 becomes " 25"; leadingNumber skips these blanks
    // when PRINT reads the field.
    count_->setText(QStringLiteral("%1").arg(NCARDS, 3));
}

void PrintDialog::formClicked() {
    // A form that knows its items a sheet, or a count of its own, replaces
    // any typed count.
    const PrintForm* form = productForm(checkedForm());
    // The form's own count goes before its items a sheet. With count 0 and perSheet 4 the field
    // shows 4; with both 0 the typed count stays.
    const int shown = !form ? 0 : form->count > 0 ? form->count : form->perSheet;
    if (shown > 0) {
        NCARDS = shown;
        showCount();
    }
}

// The first rule that applies wins: the checked form's items a sheet, then the product's own
// function, then the format's items a sheet. A value outside 1 to 10 in the last rule counts as 1,
// so 25 items take 25 sheets.
int PrintDialog::copiesFor(int count) const {
    if (const PrintForm* form = productForm(checkedForm()); form && form->perSheet > 0)
        return ceilDiv(count, form->perSheet);
    if (input_.copies) return input_.copies(count);
    const int nsub = input_.itemsPerSheet;
    return ceilDiv(count, nsub >= 1 && nsub <= 10 ? nsub : 1);
}

// A refused count returns before any field changes and leaves the dialog open with the text
// selected for retyping. Otherwise the copy count is replaced, whatever the device carried before.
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
    device_->setCopyCount(copiesFor(count));
    if (const int checked = checkedForm()) NFORM = checked;
    // Looked up by NFORM and not by the checked button, so a preset form without a checked button
    // still decides the orientation.
    const PrintForm* form = productForm(NFORM);
    LLAND = form && form->landscape;
    RESULT = 1;
    accept();
}

void PrintDialog::SETUP() {
    QString stop;
    // fileStopgap_ is a member passed by address, so its value carries over from one Setup to the
    // next while the dialog is open.
    switch (rt::runPrinterSetup(rt::SetupKind::Printer, *device_, this, &stop, false,
                                input_.printer, &fileStopgap_)) {
        case rt::SetupEnd::Accepted:
            printerChosen_ = true;
            return;
        case rt::SetupEnd::Rejected:
        case rt::SetupEnd::Cancelled:  // the clerk knows why nothing opened
            return;
        case rt::SetupEnd::Unanswered:
            break;
    }
    rt::showMessage(this, windowTitle(), stop, rt::MessageButtons::Ok, rt::MessageIcon::Warning);
}

// The order of the values changes on the way: PRINTADJUST takes horizontal, vertical, scale, while
// UPFORMAT takes scale first. Anything but OK returns early and keeps the present values; after OK
// they apply to this print even if the box to save them is not ticked.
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

}  // namespace qf
