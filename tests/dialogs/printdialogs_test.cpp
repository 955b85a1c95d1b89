// The print-dialog family, the adjustments, the progress window and the
// preferences.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <functional>

#include "common/netpath.h"
#include "common/settingsvalues.h"
#include "data/dbfreadtool.h"
#include "dialogs/printabort.h"
#include "dialogs/printadjust.h"
#include "dialogs/printdialog.h"
#include "dialogs/sysset.h"
#include "harness/modal.h"
#include "harness/spinarrows.h"
#include "harness/startfolderfixture.h"
#include "products/prayercards/prayercardsprofile.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/messagebox.h"
#include "shell/standardshellwindow.h"

namespace {

using qf::PrintDialog;
using qf::PrintDialogInput;

// Stands in for the editor: records what the dialogs send it.
class FakeEditor : public QWidget {
    Q_OBJECT
public:
    // One entry is appended per call, in the order scale, horizontal, vertical, so a test can tell
    // no call, one call and repeated calls apart.
    QList<QList<int>> upformat;
    bool aborted = false;
    // Q_INVOKABLE makes the method callable by name through the meta-object system. The dialogs
    // hold no knowledge of this class, so the name and the three int parameters are the whole
    // contract.
    Q_INVOKABLE void UPFORMAT(int s, int h, int v) { upformat << QList<int>{s, h, v}; }
    Q_INVOKABLE void ABORT() { aborted = true; }
};

// Opens a print dialog with its own editor and device and drives it through object names. The
// member order matters: the dialog holds pointers to the editor and the printer, so it is declared
// last and therefore destroyed first.
struct Dialog {
    FakeEditor editor;
    QPrinter printer;
    std::unique_ptr<PrintDialog> dlg;

    // `adj` must hold three values in the order scale, horizontal, vertical. Leaving `forms` out
    // is a different input from passing an empty PrintForms: the first hands over no list, the
    // second hands over a list without choices. The dialog is opened with show(), so the
    // constructor returns at once and the test does the clicking.
    Dialog(const QString& cls, const QString& format, int nsub, int preset,
           QList<int> adj = {0, 0, 0}, std::optional<qf::PrintForms> forms = {}) {
        PrintDialogInput in;
        in.forms = forms;
        in.format = format;
        in.description = "  Some format  ";
        in.itemsPerSheet = nsub;
        in.NCARDS = preset;
        in.NSADJ = adj[0];
        in.NHADJ = adj[1];
        in.NVADJ = adj[2];
        const qf::PrintDialogKind* kind = qf::printDialogKind(cls);
        EXPECT_NE(kind, nullptr) << cls.toStdString();
        dlg = std::make_unique<PrintDialog>(*kind, &editor, in, &printer);
        dlg->show();
    }
    // Finds a child by both type and object name and gives null when either does not match. Tests
    // compare the result with null to show that a control does not exist, so the helpers that
    // click or read must name one that does.
    template <class T>
    T* child(const char* name) const {
        return dlg->findChild<T*>(QLatin1String(name));
    }
    QRadioButton* radio(int n) const {
        // The temporary byte array behind constData() lives until the end of the full expression,
        // which covers the call. Storing the pointer in a variable first would leave it dangling.
        return child<QRadioButton>(QStringLiteral("RADIOBUTTON%1").arg(n).toLatin1().constData());
    }
    void click(const char* name) const { child<QAbstractButton>(name)->click(); }
    void type(const QString& count) const { child<QLineEdit>("SINGLELINEEDIT1")->setText(count); }
    QString count() const { return child<QLineEdit>("SINGLELINEEDIT1")->text(); }
    // Types a count, clicks Print and answers the copies set on the device.
    int print(const QString& typed) {
        // Use this for counts the dialog accepts, as it expects RESULT to be 1 afterwards. Tests
        // of refused counts call type() and click() themselves.
        type(typed);
        click("PUSHBUTTON1");
        EXPECT_EQ(dlg->RESULT, 1);
        // Read from the same printer object that was handed to the dialog, so this is the copy
        // count it is set to after Print, not the number typed.
        return printer.copyCount();
    }
};

}  // namespace

TEST(PrintDialog, EveryMemberOpensWithItsTextsAndPreset) {
    // The texts are compared exactly, including the differing colons and the double space in the
    // register book prompt, so a change of wording has to be made here as well.
    const struct {
        const char* cls;
        const char* caption;
        const char* prompt;
    } cases[] = {
        {"PCPRINTDLG", "Print prayer cards", "Enter actual number of cards required"},
        {"FOPRINTDLG", "Print Folders", "Enter actual number of folders required"},
        {"AKPRINTDLG", "Print Acknowledgments", "Enter number of acknowledgment cards required:"},
        {"PGPRINTDLG", "Print Programs", "Enter actual number of folders required"},
        {"RBPRINTDLG", "Print a register book page", "Enter number of  pages required:"},
        {"CAPRINTDLG", "Print calendars", "Enter actual number of calendars required:"},
        {"BKPRINTDLG", "Print Bookmarks", "Enter number of bookmarks required"},
        {"GMPRINTDLG", "Print Grave Markers", "Enter number of Grave Markers required"},
        {"POPRINTDLG", "Print PostCards", "Enter number of postcards required"},
        {"HAPRINTDLG", "Print Procession Tags", "Enter number of procession tags required:"},
        {"YPPRINTDLG", "Print Calendars", "Enter number of calendars required"},
    };
    for (const auto& c : cases) {
        // One item a sheet and a preset of one keep the format out of the picture; what differs
        // from case to case is the dialog's kind.
        Dialog d(c.cls, "XX01", 1, 1);
        EXPECT_EQ(d.dlg->windowTitle(), c.caption);
        EXPECT_EQ(d.child<QLabel>("FIXEDTEXT1")->text(), c.prompt);
        // The count is padded with blanks to three places, so a preset of 1 reads as two blanks
        // and the digit.
        EXPECT_EQ(d.count(), "  1") << c.cls;
        for (const char* b : {"PUSHBUTTON1", "PUSHBUTTON2", "PUSHBUTTON3", "PUSHBUTTON4"})
            EXPECT_NE(d.child<QPushButton>(b), nullptr) << c.cls << " " << b;
    }
    // An unknown name gives null and no default kind, so a caller has to check before using the
    // result.
    EXPECT_EQ(qf::printDialogKind("XXPRINTDLG"), nullptr);
}

TEST(PrintDialog, CountsBelowOneAreRefused) {
    // Text without a leading number counts as zero, and a fraction counts by its whole part, so
    // ".5" is refused just like "0".
    for (const char* typed : {"", "  0", "abc", " -3", ".5"}) {
        Dialog d("FOPRINTDLG", "FO01", 2, 1);
        // The script has to exist before the click, since it is where the message raised by the
        // click is recorded.
        qf::rt::MessageScript script;
        d.type(typed);
        d.click("PUSHBUTTON1");
        // A refusal leaves RESULT at 0 and the dialog open, so the user can correct the count and
        // print again.
        EXPECT_EQ(d.dlg->RESULT, 0) << typed;
        EXPECT_TRUE(d.dlg->isVisible()) << typed;
        ASSERT_EQ(script.shown().size(), 1) << typed;
        EXPECT_EQ(script.shown()[0].caption, "Print Folders");
    }
    // The number is read from the front of the text and cut, not rounded: "12abc" gives 12 and
    // "3.7" gives 3.
    const std::pair<const char*, int> accepted[] = {
        {"12abc", 12}, {"3.7", 3}, {" 5", 5}, {"999", 999}};
    for (const auto& [typed, n] : accepted) {
        Dialog d("FOPRINTDLG", "FO01", 2, 1);
        d.print(typed);
        // NCARDS keeps the number of items asked for, not the sheets. With two items a sheet, a
        // typed 5 still leaves 5 here, while the device gets the rounded-up copies.
        EXPECT_EQ(d.dlg->NCARDS, n) << typed;
        EXPECT_FALSE(d.dlg->isVisible());
    }
}

TEST(PrintDialog, CopiesDivideByTheItemsPrintedPerSheet) {
    // Copies are the count divided by the items a sheet, rounded up: 5 at two a sheet gives 3, and
    // 17 at eight gives 3. The case of 13 tells six a sheet from eight, which would give 2.
    // Bookmarks are the exception: 7 stays 7 although the format holds 11 a sheet.
    const struct {
        const char* cls;
        const char* format;
        int nsub;
        const char* count;
        int copies;
    } cases[] = {
        {"FOPRINTDLG", "FO01", 2, "5", 3},  {"FOPRINTDLG", "FO01", 2, "4", 2},
        {"PCPRINTDLG", "PC03", 4, "9", 3},  {"PCPRINTDLG", "PC01", 8, "17", 3},
        {"PCPRINTDLG", "PC04", 6, "13", 3},  // six cards a sheet, not eight
        {"AKPRINTDLG", "AK01", 0, "5", 5},   // one item when the format has none
        {"BKPRINTDLG", "BK01", 11, "7", 7}, {"YPPRINTDLG", "YP01", 5, "11", 3},
    };
    for (const auto& c : cases) {
        Dialog d(c.cls, c.format, c.nsub, 1);
        EXPECT_EQ(d.print(c.count), c.copies) << c.cls << " " << c.format << " " << c.count;
    }
}

// The prayer cards' forms of `format`, as their editor hands them over.
qf::PrintForms prayerCardForms(const QString& format) {
    // Taken from the real profile and not a copy made here, so the test also covers the forms the
    // profile supplies.
    return qf::prayerCardsProfile().forms(format);
}

TEST(PrintDialog, PrayerCardForms) {
    {
        Dialog d("PCPRINTDLG", "PC01", 8, 8, {0, 0, 0}, prayerCardForms("PC01"));
        EXPECT_EQ(d.count(), "  8");
        // The second form is chosen beforehand for this format. It is what gets printed unless the
        // user clicks another button.
        EXPECT_TRUE(d.radio(2)->isChecked());
        EXPECT_EQ(d.radio(3)->text(), "8 1/2'' x 11'' (use reverse side)");
        EXPECT_TRUE(d.child<QLabel>("FIXEDTEXT1")->font().underline());
    }
    // For the prayer cards the button number and the form number agree. That does not hold for
    // every member: the grave markers in the next test have them in a different order.
    const std::pair<int, int> chosen[] = {{1, 1}, {2, 2}, {3, 3}};
    for (const auto& [button, form] : chosen) {
        Dialog d("PCPRINTDLG", "PC01", 8, 8, {0, 0, 0}, prayerCardForms("PC01"));
        // A new dialog is opened for each button, so the form answered comes from this one click
        // and not from an earlier choice.
        d.radio(button)->click();
        d.print("8");
        EXPECT_EQ(d.dlg->NFORM, form);
    }
    // This format has six cards a sheet and can be printed on the first form alone. The other two
    // buttons stay visible but greyed, so the list keeps its shape.
    Dialog d("PCPRINTDLG", "PC04", 6, 6, {0, 0, 0}, prayerCardForms("PC04"));
    EXPECT_EQ(d.count(), "  6");
    EXPECT_TRUE(d.radio(1)->isChecked());
    EXPECT_FALSE(d.radio(2)->isEnabled());
    EXPECT_FALSE(d.radio(3)->isEnabled());
    EXPECT_TRUE(d.radio(3)->isVisible());
    d.print("6");
    EXPECT_EQ(d.dlg->NFORM, 1);
}

// Forms a profile gives with their items a sheet and orientation, at the
// places of the member's form list: the grave markers' three sizes.
TEST(PrintDialog, ProfileFormsSetCountCopiesAndLandscape) {
    qf::PrintForms sizes;
    // After the form number and the label, the fourth value is the items a sheet and the fifth is
    // landscape. The numbers differ between the forms so that a mixed-up form shows in the copies
    // or in LLAND.
    sizes.forms = {{1, "2 per 8 1/2''  x  11'' page (top and bottom)", true, 2, false},
                   {2, "1 per 8 1/2'' x 11'' page (top only)", true, 1, false},
                   {3, "1 per  5 1/2''  x  8 1/2'' form", true, 1, true}};
    // This is a form number, not a button number. Form 2 sits on the third button here, which is
    // why radio(3) is expected to be checked below.
    sizes.preset = 2;
    {
        // An empty list offers no choice and answers the preset.
        qf::PrintForms none;
        Dialog d("GMPRINTDLG", "GM03", 1, 1, {0, 0, 0}, none);
        EXPECT_EQ(d.child<QGroupBox>("GROUPBOX1"), nullptr);
        EXPECT_TRUE(d.dlg->findChildren<QRadioButton*>().isEmpty());
        EXPECT_EQ(d.print("2"), 2);
        EXPECT_EQ(d.dlg->NFORM, 1);
        EXPECT_FALSE(d.dlg->LLAND);
    }
    {
        Dialog d("GMPRINTDLG", "GM01", 2, 2, {0, 0, 0}, sizes);
        // Each button where the member's list puts it, under its name there.
        const struct {
            int button;
            const char* text;
            QRect at;
        } places[] = {{3, "1 per 8 1/2'' x 11'' page (top only)", {26, 22, 117, 11}},
                      {1, "2 per 8 1/2''  x  11'' page (top and bottom)", {26, 38, 148, 11}},
                      {2, "1 per  5 1/2''  x  8 1/2'' form", {26, 53, 108, 11}}};
        // The positions in the table are dialog units. Converting them with the dialog's own font
        // gives the pixels to compare, so the check does not depend on which font the machine
        // uses.
        const qf::rt::DialogUnits du(d.dlg->font());
        for (const auto& p : places) {
            EXPECT_EQ(d.radio(p.button)->text(), QString::fromLatin1(p.text));
            EXPECT_EQ(d.radio(p.button)->geometry(),
                      du.rect(p.at.x(), p.at.y(), p.at.width(), p.at.height()));
        }
        EXPECT_EQ(d.child<QGroupBox>("GROUPBOX1")->title(), "Select form size");
        EXPECT_TRUE(d.radio(3)->isChecked());
        EXPECT_EQ(d.count(), "  2");  // the editor's preset until a click
        EXPECT_EQ(d.print("2"), 2);   // top only: one marker a sheet
        // The answer is the form's number from the list, although the button that stands for it is
        // the third.
        EXPECT_EQ(d.dlg->NFORM, 2);
        EXPECT_EQ(d.dlg->NCARDS, 2);
        EXPECT_FALSE(d.dlg->LLAND);
    }
    {
        Dialog d("GMPRINTDLG", "GM01", 2, 2, {0, 0, 0}, sizes);
        d.type("9");
        // The second button stands for form 3, which holds one item a sheet and is landscape. A
        // count of 3 therefore gives 3 copies and sets LLAND.
        d.radio(2)->click();
        EXPECT_EQ(d.count(), "  1");  // the click replaces a typed count
        EXPECT_EQ(d.print("3"), 3);
        EXPECT_EQ(d.dlg->NFORM, 3);
        EXPECT_TRUE(d.dlg->LLAND);
    }
    {
        Dialog d("GMPRINTDLG", "GM01", 2, 2, {0, 0, 0}, sizes);
        // The first button stands for form 1 with two items a sheet, so 7 markers need 4 sheets,
        // the last one half used.
        d.radio(1)->click();
        EXPECT_EQ(d.count(), "  2");
        EXPECT_EQ(d.print("7"), 4);
        EXPECT_EQ(d.dlg->NFORM, 1);
        EXPECT_FALSE(d.dlg->LLAND);
    }
}

// A form's count of its own: a click shows it, and the copies still follow
// the items a sheet. A format without a choice may show the member's notes.
TEST(PrintDialog, ProfileFormCountAndNotes) {
    qf::PrintForms forms;
    // The last value is the count a click shows, and zero there means the items a sheet are shown.
    // Zero items a sheet falls back to the format's own number. Form 1 thus shows 2 but divides by
    // the format's 3, so 7 gives 3 copies; form 2 shows 1 and divides by 1, so 7 gives 7.
    forms.forms = {{1, "Every tag", true, 0, false, 2}, {2, "One tag", true, 1, false, 0}};
    const struct {
        int form;
        const char* shown;
        int copies;  // for 7 on a format of 3 a sheet
    } cases[] = {{1, "  2", 3}, {2, "  1", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        Dialog d("HAPRINTDLG", "XX01", 3, 4, {0, 0, 0}, forms);
        // The member's list places the buttons by form: both sides is its
        // third button, the single tag its fourth.
        QRadioButton* button = d.radio(c.form == 1 ? 3 : 4);
        ASSERT_NE(button, nullptr);
        // Opening the dialog shows the editor's preset of 4. A form's own count takes over when
        // its button is clicked, not before.
        EXPECT_EQ(d.count(), "  4");
        // The label exists in this dialog but is hidden, since these forms do not ask for the
        // notes.
        EXPECT_FALSE(d.child<QLabel>("FIXEDTEXT2")->isVisible());
        button->click();
        EXPECT_EQ(d.count(), c.shown);
        EXPECT_EQ(d.print("7"), c.copies);
        EXPECT_EQ(d.dlg->NFORM, c.form);
    }
    qf::PrintForms none;
    none.notes = true;
    Dialog d("HAPRINTDLG", "XX02", 2, 2, {0, 0, 0}, none);
    EXPECT_TRUE(d.dlg->findChildren<QRadioButton*>().isEmpty());
    EXPECT_TRUE(d.child<QLabel>("FIXEDTEXT2")->isVisible());
    EXPECT_TRUE(d.child<QLabel>("FIXEDTEXT3")->isVisible());
    // With no forms to choose from, the format's two items a sheet apply, so 5 tags need 3 sheets.
    EXPECT_EQ(d.print("5"), 3);
    EXPECT_EQ(d.dlg->NFORM, 1);
}

TEST(PrintDialog, AdjustmentsForThisPrintOrSavedForTheFormat) {
    // The cases separate the two effects of OK. Without the box ticked, the new values reach the
    // print dialog but the editor hears nothing; with it ticked, the editor is sent them too.
    // Cancel drops both, even though the box was ticked.
    struct Case {
        bool save, ok;
        QList<int> values;    // NSADJ, NHADJ, NVADJ after the dialog
        QList<int> upformat;  // sent to the editor, empty: nothing
    } cases[] = {
        {false, true, {-4, 3, -2}, {}},
        {true, true, {-4, 3, -2}, {-4, 3, -2}},
        {true, false, {5, 1, 1}, {}},
    };
    for (const Case& c : cases) {
        Dialog d("PCPRINTDLG", "PC01", 8, 8, {5, 1, 1});
        // The handler is set before the click because the adjustment dialog runs modally inside
        // it: click() returns after that dialog has closed, and the values are checked right
        // afterwards.
        qf::test::onNextModal([&](QWidget* w) {
            auto* adjust = qobject_cast<qf::PRINTADJUST*>(w);
            // Inside the lambda a failed ASSERT leaves the lambda alone, not the test. It is
            // allowed here because the lambda returns nothing.
            ASSERT_NE(adjust, nullptr);
            // Starts from the print dialog's values.
            EXPECT_EQ(adjust->horizontal()->value(), 1);
            EXPECT_EQ(adjust->scale()->value(), 5);
            // The description was handed over with blanks around it, so this also shows that they
            // are trimmed on the way.
            EXPECT_EQ(adjust->findChild<QLabel*>("FIXEDTEXT5")->text(), "Some format");
            adjust->horizontal()->setValue(3);
            adjust->vertical()->setValue(-2);
            adjust->scale()->setValue(-4);
            adjust->findChild<QCheckBox*>("CHECKBOX1")->setChecked(c.save);
            adjust->findChild<QPushButton*>(c.ok ? "PUSHBUTTON1" : "PUSHBUTTON2")->click();
        });
        d.click("PUSHBUTTON4");
        EXPECT_TRUE(d.dlg->isVisible());
        // The extra parentheses keep the commas of the braced list from being taken as separate
        // macro arguments.
        EXPECT_EQ((QList<int>{d.dlg->NSADJ, d.dlg->NHADJ, d.dlg->NVADJ}), c.values);
        // Where something was sent, the whole record is compared, so a second UPFORMAT call would
        // fail the test as well as a wrong value.
        if (c.upformat.isEmpty())
            EXPECT_TRUE(d.editor.upformat.isEmpty());
        else
            EXPECT_EQ(d.editor.upformat, QList<QList<int>>{c.upformat});
        // Cancel afterwards keeps what was saved.
        d.click("PUSHBUTTON3");
        EXPECT_EQ(d.dlg->RESULT, 0);
    }
}

TEST(PrintDialog, SetupKeepsTheDialogOpenAndCancelPrintsNothing) {
    Dialog d("PCPRINTDLG", "PC01", 8, 8);
    bool setupShown = false;
    qf::test::onNextModal([&](QWidget* w) {
        // The print dialog itself must not be the window caught here; another window shows that
        // the setup dialog really came up.
        setupShown = w != d.dlg.get();
        // Rejecting the setup ends its modal loop. Without this the click on the button below
        // would not return.
        qobject_cast<QDialog*>(w)->reject();
    });
    d.click("PUSHBUTTON2");
    EXPECT_TRUE(setupShown);
    EXPECT_TRUE(d.dlg->isVisible());
    d.click("PUSHBUTTON3");
    EXPECT_EQ(d.dlg->RESULT, 0);
    EXPECT_FALSE(d.dlg->isVisible());
}

TEST(PrintAdjust, TextsAndPreviewFollowTheSpinButtons) {
    QWidget opener;
    // The order here is horizontal, vertical, scale, unlike the scale-first order of UPFORMAT and
    // of the print dialog's values. These start values mean centred, 3/32 down and 5% larger.
    qf::PRINTADJUST a(&opener, 0, -3, 5, "");
    EXPECT_EQ(a.horizontalText(), "0");
    EXPECT_EQ(a.verticalText(), "Down 3/32 Inch");
    EXPECT_EQ(a.scaleText(), "5% larger than normal");
    // The preview frame is 40 by 60 at 0%, so 5% more gives 42 by 63.
    EXPECT_EQ(a.scaledFrame(), QSize(42, 63));
    EXPECT_EQ(a.findChild<QLabel*>("FIXEDTEXT5")->text(), "");
    a.horizontal()->setValue(1);
    EXPECT_EQ(a.horizontalText(), "Right 1/32 Inch");
    a.horizontal()->setValue(-1);
    EXPECT_EQ(a.horizontalText(), "Left 1/32 Inch");
    // One step up from -3 gives -2. The text counts in 32nds and is not reduced to 1/16.
    a.vertical()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(a.verticalText(), "Down 2/32 Inch");
    EXPECT_EQ(a.scaledFrame(), QSize(42, 63));
    // Fractions are cut off, not rounded: at -3% the frame would be 38.8 by 58.2 and comes out as
    // 38 by 58.
    const std::pair<int, QSize> frames[] = {
        {-20, {32, 48}}, {20, {48, 72}}, {0, {40, 60}}, {-3, {38, 58}}};
    for (const auto& [s, frame] : frames) {
        a.scale()->setValue(s);
        EXPECT_EQ(a.scaledFrame(), frame) << s;
    }
    EXPECT_EQ(a.scaleText(), "3% smaller than normal");
    // The spin buttons stop at their ends.
    a.horizontal()->setValue(40);
    a.scale()->setValue(-25);
    EXPECT_EQ(a.horizontal()->value(), 32);
    EXPECT_EQ(a.scale()->value(), -20);
    // The text functions are static, so they can be checked for a number without opening a dialog.
    EXPECT_EQ(qf::PRINTADJUST::verticalTextFor(12), "Up 12/32 Inch");
    EXPECT_EQ(qf::PRINTADJUST::scaleTextFor(12), "12% larger than normal");
    EXPECT_EQ(qf::PRINTADJUST::scaleTextFor(0), "0%");
}

// Each arrow steps its value the way its text and the arrow itself point:
// the up arrow toward "Up" and larger, the left arrow toward "Left".
TEST(PrintAdjust, ArrowsMoveTheWayTheyPoint) {
    using qf::test::SpinArrow;
    // The first arrow does not mean the same for both directions: on an upright spin button it
    // adds, on the horizontal one it subtracts, because left is negative. Four clicks up give 4,
    // two clicks left give -2.
    const struct Case {
        const char* spinner;
        SpinArrow arrow;
        int clicks;
        QList<int> values;  // NADJH, NADJV, NADJS after OK
        const char* text;   // beside the spin button
    } cases[] = {
        {"VERTICALSPINNER1", SpinArrow::UpOrLeft, 4, {0, 4, 0}, "Up 4/32 Inch"},
        {"VERTICALSPINNER1", SpinArrow::DownOrRight, 4, {0, -4, 0}, "Down 4/32 Inch"},
        {"VERTICALSPINNER2", SpinArrow::UpOrLeft, 3, {0, 0, 3}, "3% larger than normal"},
        {"VERTICALSPINNER2", SpinArrow::DownOrRight, 3, {0, 0, -3}, "3% smaller than normal"},
        {"HORIZONTALSPINNER1", SpinArrow::UpOrLeft, 2, {-2, 0, 0}, "Left 2/32 Inch"},
        {"HORIZONTALSPINNER1", SpinArrow::DownOrRight, 2, {2, 0, 0}, "Right 2/32 Inch"},
    };
    QWidget opener;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.spinner) + (c.arrow == SpinArrow::UpOrLeft ? " up" : " down"));
        qf::PRINTADJUST a(&opener, 0, 0, 0, "PC");
        a.show();
        // The clicks go to the arrows' places on the spin button, so the window has to be on the
        // screen before they are sent.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&a));
        auto* spinner = a.findChild<QScrollBar*>(c.spinner);
        ASSERT_NE(spinner, nullptr);
        qf::test::clickSpinArrow(spinner, c.arrow, c.clicks);
        // Picks the text that belongs to the spin button just clicked, by comparing it with the
        // dialog's own accessors. This also ties the object names in the table to those accessors.
        const QString shown = spinner == a.horizontal() ? a.horizontalText()
                              : spinner == a.vertical() ? a.verticalText()
                                                        : a.scaleText();
        EXPECT_EQ(shown.toStdString(), c.text);
        a.findChild<QPushButton*>("PUSHBUTTON1")->click();
        // All three values are compared, so an arrow that also moved one of its neighbours would
        // be noticed.
        EXPECT_EQ((QList<int>{a.NADJH, a.NADJV, a.NADJS}), c.values);
    }
}

// Up and Down in the box beside a spin button step it as its arrows do (up
// or right counts up), up to the ends of its range, and the box keeps the
// focus.
TEST(PrintAdjust, UpAndDownKeysInAValueBoxDoWhatItsArrowsDo) {
    using qf::test::SpinArrow;
    // The index is the same number as `value` in the cases and as the place in the start and end
    // lists, so the order horizontal, vertical, scale has to be kept in all of them.
    const char* const boxes[] = {"SINGLELINEEDIT1", "SINGLELINEEDIT2", "SINGLELINEEDIT3"};
    // Two cases run into the end of the range: 18 and four presses stop at 20, and -30 and three
    // presses stop at -32. Two others cross zero, where the wording changes, such as 2 and five
    // presses down giving "Down 3/32 Inch".
    const struct Case {
        int value;  // 0 horizontal, 1 vertical, 2 scale
        Qt::Key key;
        int presses;
        int start, end;
        const char* text;  // in the box afterwards
    } cases[] = {
        {1, Qt::Key_Up, 3, 0, 3, "Up 3/32 Inch"},
        {1, Qt::Key_Down, 5, 2, -3, "Down 3/32 Inch"},
        {2, Qt::Key_Up, 4, 18, 20, "20% larger than normal"},
        {2, Qt::Key_Down, 2, 0, -2, "2% smaller than normal"},
        {0, Qt::Key_Up, 2, -1, 1, "Right 1/32 Inch"},
        {0, Qt::Key_Down, 3, -30, -32, "Left 32/32 Inch"},
    };
    QWidget opener;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(boxes[c.value]) + (c.key == Qt::Key_Up ? " Up" : " Down"));
        QList<int> start = {0, 0, 0};
        start[c.value] = c.start;
        QList<int> byArrows;
        {
            // A first dialog is worked with the arrows and its result kept. The second, with the
            // same start values, is worked with the keys and has to end at the same place.
            qf::PRINTADJUST a(&opener, start[0], start[1], start[2], "PC");
            a.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&a));
            QScrollBar* spinners[] = {a.horizontal(), a.vertical(), a.scale()};
            const bool countsUp = c.key == Qt::Key_Up;
            // Counting up is the second arrow on the horizontal spin button and the first arrow on
            // the other two. For Key_Up, value 0 gives true == true and so DownOrRight, while
            // value 1 gives false == true and so UpOrLeft. For Key_Down both turn round.
            const SpinArrow arrow =
                (c.value == 0) == countsUp ? SpinArrow::DownOrRight : SpinArrow::UpOrLeft;
            qf::test::clickSpinArrow(spinners[c.value], arrow, c.presses);
            a.findChild<QPushButton*>("PUSHBUTTON1")->click();
            byArrows = {a.NADJH, a.NADJV, a.NADJS};
        }
        qf::PRINTADJUST a(&opener, start[0], start[1], start[2], "PC");
        a.show();
        a.activateWindow();
        // Keyboard focus is given to widgets of the active window, so the focus checks below need
        // more than a window that is merely visible.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&a));
        auto* box = a.findChild<QLineEdit*>(boxes[c.value]);
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box, Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), box);
        // The target is looked up again for every press. If a key moved the focus away, the next
        // press would go to the wrong widget, as it would for a user, and the result would be off.
        for (int i = 0; i < c.presses; ++i) QTest::keyClick(QApplication::focusWidget(), c.key);
        EXPECT_EQ(box->text().toStdString(), c.text);
        EXPECT_EQ(QApplication::focusWidget(), box);
        a.findChild<QPushButton*>("PUSHBUTTON1")->click();
        QList<int> end = start;
        end[c.value] = c.end;
        EXPECT_EQ((QList<int>{a.NADJH, a.NADJV, a.NADJS}), end);
        EXPECT_EQ((QList<int>{a.NADJH, a.NADJV, a.NADJS}), byArrows);
    }
}

TEST(PrintAdjust, OkReturnsThePositionsAndTheSaveBox) {
    QWidget opener;
    for (bool save : {false, true}) {
        qf::PRINTADJUST a(&opener, 2, 0, 0, "PC");
        a.vertical()->setValue(7);
        a.findChild<QCheckBox*>("CHECKBOX1")->setChecked(save);
        a.findChild<QPushButton*>("PUSHBUTTON1")->click();
        // OK fills the result fields from the spin buttons and LUPDT from the save box. The
        // horizontal value was not touched and comes back as it was passed in.
        EXPECT_EQ(a.RESULT, 1);
        EXPECT_EQ(a.NADJH, 2);
        EXPECT_EQ(a.NADJV, 7);
        EXPECT_EQ(a.LUPDT, save);
    }
    qf::PRINTADJUST a(&opener, 2, 0, 0, "PC");
    a.vertical()->setValue(7);
    a.findChild<QCheckBox*>("CHECKBOX1")->setChecked(true);
    a.findChild<QPushButton*>("PUSHBUTTON2")->click();
    EXPECT_EQ(a.RESULT, 0);
    // After Cancel the fields hold what the dialog was opened with, not the 7 set on the spin
    // button, and the ticked box does not count.
    EXPECT_EQ(a.NADJV, 0);
    EXPECT_FALSE(a.LUPDT);
}

// Cancel, Escape and the window system's close each ask the printer to
// stop, once; the box stays up, its Cancel greyed, until the job returned.
TEST(PrintAbort, CancelEscapeAndCloseAskThePrinterToStopAndTheBoxStays) {
    const std::function<void(qf::PRINTABORT&)> ways[] = {
        [](qf::PRINTABORT& dlg) { QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton); },
        [](qf::PRINTABORT& dlg) { QTest::keyClick(&dlg, Qt::Key_Escape); },
        [](qf::PRINTABORT& dlg) {
            // The event goes to the QWindow behind the dialog, the way a close from the window
            // system arrives, and not to the widget's close(). That window exists because the
            // dialog has been shown before.
            QCloseEvent close;
            QCoreApplication::sendEvent(dlg.windowHandle(), &close);
        },
    };
    for (const auto& cancel : ways) {
        FakeEditor editor;
        FakeEditor printer;  // anything with an ABORT method
        qf::PRINTABORT dlg(&editor, &printer);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        EXPECT_FALSE(dlg.isModal());
        EXPECT_EQ(dlg.windowTitle(), "Printing . . .");
        // There is no close button in the title bar, yet a close can still be asked for by other
        // means, which is why it is one of the ways tested.
        EXPECT_FALSE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
        cancel(dlg);
        EXPECT_TRUE(printer.aborted);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_FALSE(dlg.cancelButton()->isEnabled());
        // The flag is cleared so that a second request would show. The same way of cancelling is
        // then tried again while the job is still taken to be running.
        printer.aborted = false;
        cancel(dlg);  // asked once
        EXPECT_FALSE(printer.aborted);
        // This call, standing for the job's return, takes the box away; cancelling has not done
        // so.
        dlg.finish();
        EXPECT_FALSE(dlg.isVisible());
    }
}

// The bar: the items drawn, then what of the job has left this computer,
// never full before the job returned.
TEST(PrintAbort, TheBarFollowsTheItemsThenWhatLeft) {
    FakeEditor editor;
    qf::PRINTABORT dlg(&editor, &editor);
    const QProgressBar* bar = dlg.progressBar();
    // Measures the filled share, so the test does not depend on the bar's maximum. The cast is
    // needed because dividing two ints would give 0 until the bar is full.
    const auto part = [bar] { return double(bar->value()) / bar->maximum(); };
    dlg.setProgress(3, 8);
    // Eight items make nine parts: one for each item and one for sending. Three items drawn fill
    // 3/9, and all eight fill 8/9.
    EXPECT_NEAR(part(), 3.0 / 9, 0.001);
    dlg.setProgress(8, 8);
    EXPECT_NEAR(part(), 8.0 / 9, 0.001);
    dlg.setSent(0, 1000);
    EXPECT_NEAR(part(), 8.0 / 9, 0.001);
    dlg.setSent(500, 1000);
    // Half of the data sent fills half of the last part, which gives 8.5/9.
    EXPECT_NEAR(part(), 8.5 / 9, 0.001);
    dlg.setSent(1000, 1000);
    // Even with everything sent the bar stays just short of its end, as the job has not returned
    // yet.
    EXPECT_LT(bar->value(), bar->maximum());
    EXPECT_GT(part(), 8.99 / 9);
    // A thousand cards: what leaves still moves the bar, over its last tenth.
    dlg.setProgress(1000, 1000);
    // With a thousand items a single part for sending would be about a thousandth of the bar.
    // Sending gets a tenth here, so drawing ends at 0.9 and half sent gives 0.95.
    EXPECT_NEAR(part(), 0.9, 0.001);
    dlg.setSent(500, 1000);
    EXPECT_NEAR(part(), 0.95, 0.001);
    dlg.setSent(1000, 1000);
    EXPECT_LT(bar->value(), bar->maximum());
}

// The preferences over a start folder with the settings table.
class Preferences : public qf::test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(QF_SHIPPED_DIR "/syssetnu.dbf"), path("sysset.dbf")));
        // A copied file takes over the permissions of its source, which may be read-only. The
        // dialog has to be able to write to this one.
        QFile::setPermissions(path("sysset.dbf"), QFile::ReadOwner | QFile::WriteOwner);
        // TearDown restores these by index, so both places must keep the same order. The settings
        // are globals, and values left behind would reach the tests that run next.
        saved_ = {qf::GLPMFEDGE, qf::GLRITEDGE, qf::GLPSETSIZ, qf::GLYPMODE2};
        savedPath_ = qf::GNETPATH;
        // Fixed start values, the same ones that Reset gives, so a test sees a change as soon as
        // it picks the opposite.
        qf::GLPMFEDGE = qf::GLRITEDGE = true;
        qf::GLPSETSIZ = qf::GLYPMODE2 = false;
        qf::GNETPATH.clear();
    }
    void TearDown() override {
        qf::GLPMFEDGE = saved_[0];
        qf::GLRITEDGE = saved_[1];
        qf::GLPSETSIZ = saved_[2];
        qf::GLYPMODE2 = saved_[3];
        qf::GNETPATH = savedPath_;
        StartFolderTest::TearDown();
    }
    // Reads the table again from the disk at each call, through the dbfread helper and not the
    // dialog's code. A value that is set in memory but was not written therefore shows up.
    QJsonObject stored() {
        return qf::test::readWithDbfread(path("sysset.dbf"))["records"][0].toObject();
    }
    QList<bool> saved_;
    QString savedPath_;
};

TEST_F(Preferences, UpdateStoresTheValuesAndTestsThePath) {
    // The file's content plays no part; its being in the folder is what makes the path count as
    // one with data files.
    writeFile("data/layout.dbf", "x");
    qf::SYSSET dlg(nullptr);
    dlg.show();
    EXPECT_TRUE(dlg.edgeJustified()->isChecked());
    EXPECT_TRUE(dlg.rightEdgeFirst()->isChecked());
    dlg.centered()->setChecked(true);
    dlg.leftEdgeFirst()->setChecked(true);
    dlg.setPaperSize()->setChecked(true);
    // Mode 2 changes nothing any more: shown greyed with a note, kept as stored.
    EXPECT_FALSE(dlg.yahrzeitMode2()->isEnabled());
    EXPECT_TRUE(
        dlg.yahrzeitMode2()->toolTip().contains("no longer has an effect", Qt::CaseInsensitive));
    // setChecked() works on a disabled button, where a click would not. It stands in for a record
    // that already holds this mode.
    dlg.yahrzeitMode2()->setChecked(true);
    // The leading blanks have to be gone from what is stored, and a backslash added at the end.
    dlg.pathBox()->setText("  " + path("data"));
    qf::rt::MessageScript script;
    dlg.findChild<QPushButton*>("PUSHBUTTON1")->click();
    EXPECT_TRUE(script.shown().isEmpty());
    EXPECT_EQ(dlg.RESULT, 1);
    const QString expected = path("data") + "\\";
    EXPECT_EQ(qf::GNETPATH, expected);
    EXPECT_FALSE(qf::GLPMFEDGE);
    EXPECT_FALSE(qf::GLRITEDGE);
    EXPECT_TRUE(qf::GLPSETSIZ);
    EXPECT_TRUE(qf::GLYPMODE2);
    const QJsonObject r = stored();
    EXPECT_EQ(r["NETPATH"].toString(), expected);
    EXPECT_EQ(r["LPMFEDGE"].toBool(), false);
    EXPECT_EQ(r["LRITEDGE"].toBool(), false);
    EXPECT_EQ(r["LPSETSIZ"].toBool(), true);
    EXPECT_EQ(r["LYPMODE2"].toBool(), true);
    // Opening again shows what was stored.
    qf::SYSSET again(nullptr);
    EXPECT_EQ(again.pathBox()->text(), expected);
    EXPECT_TRUE(again.centered()->isChecked());
    EXPECT_TRUE(again.yahrzeitMode2()->isChecked());
}

TEST_F(Preferences, PathWithoutDataFilesWarnsAfterStoring) {
    // The order matters: the first pass has no layout.dbf in the start folder, and the second
    // creates it. Turned round, the file would still be there in the pass that expects the
    // warning.
    for (const bool withLocalData : {false, true}) {
        if (withLocalData) writeFile("layout.dbf", "x");
        qf::SYSSET dlg(nullptr);
        dlg.show();
        dlg.pathBox()->setText(withLocalData ? "" : "nowhere");
        qf::rt::MessageScript script;
        dlg.findChild<QPushButton*>("PUSHBUTTON1")->click();
        if (withLocalData) {
            EXPECT_TRUE(script.shown().isEmpty());
            EXPECT_EQ(dlg.RESULT, 1);
            // The first pass stored "nowhere\", so an empty field here shows that clearing the
            // path is written too.
            EXPECT_EQ(stored()["NETPATH"].toString(), "");
        } else {
            ASSERT_EQ(script.shown().size(), 1);
            EXPECT_EQ(script.shown()[0].caption, "Invalid network path");
            EXPECT_EQ(script.shown()[0].text,
                      "No data files could be found, local data files will be used.");
            // The warning comes after saving: the path is already in the table and in GNETPATH,
            // but the dialog stays open with RESULT 0 so that the path can be corrected.
            EXPECT_EQ(dlg.RESULT, 0);
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_EQ(qf::GNETPATH, "nowhere\\");
            EXPECT_EQ(stored()["NETPATH"].toString(), "nowhere\\");
        }
    }
}

TEST_F(Preferences, ResetDefaultsThenUpdateOrCancel) {
    writeFile("layout.dbf", "x");
    // These start values differ from the defaults, so both keeping them after Cancel and replacing
    // them after Update can be seen.
    qf::GLPMFEDGE = false;
    qf::GLPSETSIZ = true;
    qf::GNETPATH = "old\\";
    {
        qf::SYSSET dlg(nullptr);
        qf::rt::MessageScript script;
        dlg.findChild<QPushButton*>("PUSHBUTTON3")->click();
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Settings returned to original values");
        EXPECT_EQ(script.shown()[0].text,
                  "To permanently save these default settings, press 'Update'");
        dlg.findChild<QPushButton*>("PUSHBUTTON2")->click();
        // Reset changes the controls in the dialog. The running settings wait for Update, so
        // Cancel afterwards leaves them as they were.
        EXPECT_FALSE(qf::GLPMFEDGE);
        EXPECT_EQ(qf::GNETPATH, "old\\");
        EXPECT_EQ(stored()["NETPATH"].toString(), "");  // the shipped record, untouched
    }
    qf::SYSSET dlg(nullptr);
    qf::rt::MessageScript script;
    dlg.findChild<QPushButton*>("PUSHBUTTON3")->click();
    // Update right after Reset writes the defaults. The empty path raises no warning that would
    // keep the dialog open, because layout.dbf was put in the start folder above.
    dlg.findChild<QPushButton*>("PUSHBUTTON1")->click();
    EXPECT_EQ(dlg.RESULT, 1);
    const QJsonObject r = stored();
    EXPECT_EQ(r["LPMFEDGE"].toBool(), true);
    EXPECT_EQ(r["LRITEDGE"].toBool(), true);
    EXPECT_EQ(r["LPSETSIZ"].toBool(), false);
    EXPECT_EQ(r["LYPMODE2"].toBool(), false);
    EXPECT_EQ(r["NETPATH"].toString(), "");
}

TEST_F(Preferences, PathLongerThanTheFieldIsRefused) {
    writeFile("layout.dbf", "x");
    qf::SYSSET dlg(nullptr);
    dlg.show();
    // A second change besides the path, to show that a refusal holds back the whole update and not
    // just the path.
    dlg.setPaperSize()->setChecked(true);
    dlg.pathBox()->setText(QString(80, 'a'));  // 81 with the backslash
    qf::rt::MessageScript script;
    dlg.findChild<QPushButton*>("PUSHBUTTON1")->click();
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(qf::GLPSETSIZ);
    EXPECT_EQ(qf::GNETPATH, "");
    EXPECT_EQ(stored()["NETPATH"].toString(), "");
    // 79 characters and the backslash fit.
    dlg.pathBox()->setText(QString(79, 'a'));
    // The same dialog is used again, as the refusal left it open. The stored path is what is
    // looked at here: nothing creates a folder of that name, so RESULT is not checked.
    dlg.findChild<QPushButton*>("PUSHBUTTON1")->click();
    EXPECT_EQ(stored()["NETPATH"].toString(), QString(79, 'a') + "\\");
}

TEST_F(Preferences, SettingsFileThatCannotBeOpenedIsReported) {
    writeFile("layout.dbf", "x");
    // With the table gone there is nothing to write to, while layout.dbf above keeps the path
    // check from adding a message of its own.
    QFile::remove(path("sysset.dbf"));
    qf::SYSSET dlg(nullptr);
    dlg.show();
    dlg.setPaperSize()->setChecked(true);
    qf::rt::MessageScript script;
    dlg.findChild<QPushButton*>("PUSHBUTTON1")->click();
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].caption, "Preferences");
    EXPECT_TRUE(script.shown()[0].text.contains("could not be saved"));
    // The values apply for this run all the same, and the dialog closes.
    EXPECT_TRUE(qf::GLPSETSIZ);
    EXPECT_EQ(dlg.RESULT, 1);
}

TEST_F(Preferences, ShellMenuOpensThePreferences) {
    qf::rt::MessageScript quiet;
    qf::shell::STANDARDSHELLWINDOW shell;
    QString title;
    bool owned = false;
    qf::test::onNextModal([&](QWidget* w) {
        title = w->windowTitle();
        // Checks both the kind of window and its parent. The parent matters because the dialog
        // should belong to the shell window that opened it.
        owned = qobject_cast<qf::SYSSET*>(w) && w->parentWidget() == &shell;
        // Cancel ends the modal dialog. dispatchCommand() below returns after that, so the title
        // and the ownership are already recorded when they are checked.
        w->findChild<QPushButton*>("PUSHBUTTON2")->click();
    });
    shell.dispatchCommand("SYSTEMSET");
    EXPECT_EQ(title, "Preferences");
    EXPECT_TRUE(owned);
    EXPECT_TRUE(shell.findChildren<qf::SYSSET*>().isEmpty());  // destroyed after it closed
}

// A network path with a letter the settings table cannot store, typed or
// pasted, is refused naming the letter: the dialog stays open with the path
// as typed, and neither the table nor the running settings change.
TEST_F(Preferences, PathWithALetterTheTableCannotStoreChangesNothing) {
    const QJsonObject before = stored();
    for (const bool pasted : {false, true}) {
        SCOPED_TRACE(pasted ? "pasted" : "typed");
        qf::SYSSET dlg(nullptr);
        dlg.show();
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        // Another setting is changed as well, so that GLPMFEDGE still being true at the end shows
        // that nothing of the update was applied.
        dlg.centered()->setChecked(true);
        QLineEdit* box = dlg.pathBox();
        box->setFocus();
        // The path already holds one letter the table cannot store. setText() leaves the cursor at
        // the end, so the letter entered below follows it and the box holds two special letters.
        box->setText("/srv/poh\u0159eb");
        const QString letter = QStringLiteral(u"\u0148");
        if (pasted) {
            QGuiApplication::clipboard()->setText(letter);
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        } else {
            // The letter travels as the event's text, with no key code of its own, and the line
            // edit inserts that text. This way the test does not depend on a keyboard layout.
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, letter);
            QCoreApplication::sendEvent(box, &key);
        }
        // Kept before Update is clicked, so the later comparison shows that the refusal left the
        // text alone.
        const QString typed = box->text();
        qf::rt::MessageScript script;
        dlg.findChild<QPushButton*>("PUSHBUTTON1")->click();
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, dlg.windowTitle());
        EXPECT_TRUE(
            script.shown()[0].text.startsWith(QStringLiteral(u"The network path holds \"\u0159\"")))
            << script.shown()[0].text.toStdString();
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.RESULT, 0);
        EXPECT_EQ(box->text(), typed);
        // The letter named in the message is also selected in the box, so typing replaces it. It
        // is the earlier one of the two in the path.
        EXPECT_EQ(box->selectedText(), QStringLiteral(u"\u0159"));
        EXPECT_TRUE(qf::GNETPATH.isEmpty());
        EXPECT_TRUE(qf::GLPMFEDGE);
        // The whole record is compared with the one read at the start, so a change to any other
        // field would fail as well.
        EXPECT_EQ(stored(), before);
    }
}

// A network path written with separate accents is checked as the table
// stores it, composed: a folder of that name with the data files is taken
// without a warning, and the tables of this run and of the next start are
// the same folder's. Typed key by key or pasted.
TEST_F(Preferences, PathWithSeparateAccentsIsCheckedAsStored) {
    const QString name = QStringLiteral(u"Pompes fun\u00e8bres C\u00f4t\u00e9");
    const QString folder = path(name);
    writeFile(name + "/layout.dbf", "x");
    // Splits each accented letter into its base letter and a combining accent, so the text looks
    // the same but has more characters than the folder's name.
    const QString typed = folder.normalized(QString::NormalizationForm_D);
    // Guards the test itself: if both forms were equal, the rest would pass without showing
    // anything about composing.
    ASSERT_NE(typed, folder);
    for (const bool pasted : {false, true}) {
        SCOPED_TRACE(pasted ? "pasted" : "typed");
        // The first pass leaves its path in GNETPATH. Without clearing it the second dialog would
        // open with that path in the box, and the pasted text would not stand there alone.
        qf::GNETPATH.clear();
        qf::SYSSET dlg(nullptr);
        dlg.show();
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        QLineEdit* box = dlg.pathBox();
        QTest::mouseClick(box, Qt::LeftButton);
        if (pasted) {
            QGuiApplication::clipboard()->setText(typed);
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        } else {
            // One event for each character, so a letter and its accent arrive separately, as they
            // do when typed key by key.
            for (const QChar c : typed) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QCoreApplication::sendEvent(box, &key);
            }
        }
        // The box must still hold the separate accents at this point. Composing has to happen in
        // what Update checks and stores, not in the typing.
        ASSERT_EQ(box->text(), typed);
        qf::rt::MessageScript script;
        dlg.findChild<QPushButton*>("PUSHBUTTON1")->click();
        EXPECT_TRUE(script.shown().isEmpty());
        EXPECT_EQ(dlg.RESULT, 1);
        EXPECT_EQ(qf::GNETPATH, folder + "\\");
        EXPECT_EQ(stored()["NETPATH"].toString(), folder + "\\");
        // Looks the path up again through the function that turns the setting into a folder. It
        // answers with a forward slash at the end, where the setting itself is stored with a
        // backslash.
        const qf::NetPath now = qf::_GETNETPATH();
        EXPECT_EQ(now.folder, folder + "/");
        EXPECT_TRUE(now.warning.isEmpty());
    }
}

#include "printdialogs_test.moc"
