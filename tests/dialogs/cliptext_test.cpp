// Every dialog, opened offscreen at the program's dialog font: no label,
// button, check box, group title or caption is cut off by its own widget,
// no control overlaps another or crosses a group box it stands in, and none
// runs past the dialog's edge. The print dialogs are checked as each shipped
// format opens them.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStyle>
#include <functional>
#include <map>
#include <memory>

#include "addresses/mergelimitdlg.h"
#include "controls/datepicker.h"
#include "data/tables.h"
#include "dialogs/designdialogs.h"
#include "dialogs/fontdialog.h"
#include "dialogs/printabort.h"
#include "dialogs/printadjust.h"
#include "dialogs/printdialog.h"
#include "dialogs/smalldialogs.h"
#include "dialogs/sysset.h"
#include "editor/productprofile.h"
#include "editor/shippedfolder.h"
#include "harness/startfolderfixture.h"
#include "imaging/dlgimages.h"
#include "prayers/delprayer.h"
#include "prayers/dlgprayerselection.h"
#include "prayers/printprayersdlg.h"
#include "products/acknowledgments/acknowledgmentsprofile.h"
#include "products/bookmarks/bookmarksprofile.h"
#include "products/calendars/calendarsprofile.h"
#include "products/folders/foldersprofile.h"
#include "products/gravemarkers/gravemarkersprofile.h"
#include "products/hangers/hangersprofile.h"
#include "products/postcards/postcardsprofile.h"
#include "products/prayercards/prayercardsprofile.h"
#include "products/programs/programsprofile.h"
#include "products/regbook/regbookprofile.h"
#include "products/yahrzeit/yahrzeitprofile.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/messagebox.h"
#include "runtime/scanner/scandialog.h"
#include "runtime/scanner/zeltwain.h"
#include "shell/helpabout.h"
#include "shell/maintenance.h"
#include "shell/upgradequestion.h"

namespace {

// Text as shown: the mnemonic marks gone.
QString shown(QString text) {
    // The doubled mark is set aside under a control character first, because removing single marks
    // would take it too. "Save && &Exit" becomes "Save & Exit".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// The widest line of `text` in `fm`.
int widest(const QFontMetrics& fm, const QString& text) {
    // Lines are measured one by one, since a label with line breaks needs only the room of its
    // longest line. Empty text gives 0.
    int w = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

// Each text of `dialog` that its widget cuts off, as "<widget>: <text>
// (needs N, has M)".
QStringList clippedTexts(QWidget* dialog) {
    QStringList clipped;
    // A text that needs exactly the room it has counts as whole. Widgets without an object name
    // are reported by their class.
    auto report = [&](const QWidget* w, const QString& text, int need, int have) {
        if (need > have)
            clipped << QStringLiteral("%1 \"%2\": needs %3, has %4")
                           .arg(w->objectName().isEmpty() ? w->metaObject()->className()
                                                          : w->objectName(),
                                text)
                           .arg(need)
                           .arg(have);
    };
    // The caption shares the title bar with the icon and the close button.
    const QFontMetrics titleMetrics(QApplication::font());
    // Four title heights are added for the icon and the button. With a height of 16, a caption 200
    // wide needs a dialog at least 264 wide.
    report(dialog, dialog->windowTitle(),
           titleMetrics.horizontalAdvance(dialog->windowTitle()) + 4 * titleMetrics.height(),
           dialog->width());

    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        // This asks whether the widget would show when the dialog does, so controls hidden on
        // purpose are not measured.
        if (!w->isVisibleTo(dialog)) continue;
        const QFontMetrics fm(w->font());
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // Rich text is left out because plain font metrics would count its tags as words.
            if (label->text().isEmpty() || label->textFormat() == Qt::RichText) continue;
            const QRect room = label->contentsRect();
            if (label->wordWrap()) {
                // A wrapped label breaks its lines to fit its width, so height is what can run
                // short. heightForWidth() tells how much it needs at the width it has.
                report(label, label->text(), label->heightForWidth(label->width()),
                       label->height());
                continue;
            }
            const QString text = shown(label->text());
            // contentsRect() leaves out the frame but not the label's own margin, so the margin is
            // added on both sides.
            report(label, text, widest(fm, text) + 2 * label->margin(), room.width());
            // One pixel is allowed for: two lines of 13 need 26 and still pass in a room of 25.
            report(label, text, fm.height() * int(text.count(QLatin1Char('\n')) + 1),
                   room.height() + 1);
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            auto* b = static_cast<QAbstractButton*>(w);
            if (b->text().isEmpty()) continue;
            // The size hint is used here because it covers the box or circle and the gap beside
            // it, which the text's width alone would miss.
            report(b, b->text(), b->sizeHint().width(), b->width());
        } else if (auto* b = qobject_cast<QPushButton*>(w)) {
            if (b->text().isEmpty()) continue;
            // The text needs its own width, the frame on both sides and 4 pixels more. With a
            // frame of 2, a text 60 wide asks for 68.
            const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
            report(b, b->text(), widest(fm, shown(b->text())) + 2 * frame + 4, b->width());
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            if (g->title().isEmpty()) continue;
            // The title does not have the whole width of the box to itself, so two line heights
            // are added to what the text needs.
            report(g, g->title(), fm.horizontalAdvance(shown(g->title())) + 2 * fm.height(),
                   g->width());
        }
    }
    return clipped;
}

// The controls of `dialog` that take room of their own: its children and
// those of its group boxes and plain containers, not the parts of a
// compound widget (a list's scroll bars, a spin box's edit field).
QList<QWidget*> controlsOf(QWidget* dialog) {
    QList<QWidget*> controls;
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        // Windows of their own, such as popups, are children of the dialog too, but their position
        // is not measured inside it.
        if (!w->isVisibleTo(dialog) || w->isWindow()) continue;
        QWidget* parent = w->parentWidget();
        // The meta object is compared for the exact class. A qobject_cast to QWidget would accept
        // every parent and let in the inner parts of compound widgets.
        if (parent == dialog || qobject_cast<QGroupBox*>(parent) ||
            (parent && parent->metaObject() == &QWidget::staticMetaObject))
            controls << w;
    }
    return controls;
}

// Names a control for the failure message by its class and the text a reader can find on screen.
// Without a text it falls back to the object name, and then to the class alone. Label texts are
// cut at 40 characters because they can be whole paragraphs.
QString nameOf(const QWidget* w) {
    const QString kind = QString::fromLatin1(w->metaObject()->className());
    if (auto* label = qobject_cast<const QLabel*>(w); label && !label->text().isEmpty())
        return kind + QStringLiteral(" \"") + label->text().left(40) + u'"';
    if (auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty())
        return kind + QStringLiteral(" \"") + b->text() + u'"';
    if (auto* g = qobject_cast<const QGroupBox*>(w); g && !g->title().isEmpty())
        return kind + QStringLiteral(" \"") + g->title() + u'"';
    return w->objectName().isEmpty() ? kind : w->objectName();
}

// Controls of `dialog` that overlap another, cross a group box without
// lying wholly inside it, or reach past the dialog's edge.
QStringList overlaps(QWidget* dialog) {
    QStringList found;
    const QList<QWidget*> controls = controlsOf(dialog);
    auto rectOf = [dialog](const QWidget* w) {
        // Positions are turned into the dialog's own coordinates. Controls with different parents
        // could not be compared otherwise.
        return QRect(w->mapTo(dialog, QPoint(0, 0)), w->size());
    };
    auto placed = [&](const QWidget* w) {
        const QRect r = rectOf(w);
        return QStringLiteral("%1 (%2, %3, %4 x %5)")
            .arg(nameOf(w))
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height());
    };
    const QRect whole = dialog->rect();
    for (QWidget* w : controls) {
        // A control that ends exactly at the edge is still inside. The size is printed along with
        // the place so that the overrun can be read from the message.
        if (!whole.contains(rectOf(w)))
            found << QStringLiteral("%1 runs past the dialog's %2 x %3")
                         .arg(placed(w))
                         .arg(whole.width())
                         .arg(whole.height());
    }
    for (int i = 0; i < controls.size(); ++i) {
        // Starting at i + 1 looks at each pair once, so an overlap is not reported from both
        // sides.
        for (int j = i + 1; j < controls.size(); ++j) {
            QWidget* a = controls[i];
            QWidget* b = controls[j];
            // A container covers the controls in it by nature. Those are checked against their
            // neighbours instead.
            if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
            const QRect ra = rectOf(a);
            const QRect rb = rectOf(b);
            // Controls that only touch do not intersect: one at x 0 with width 10 covers 0 to 9,
            // and the next may start at 10.
            if (!ra.intersects(rb)) continue;
            // A group box holds the controls that lie wholly inside it.
            if ((qobject_cast<QGroupBox*>(a) && ra.contains(rb)) ||
                (qobject_cast<QGroupBox*>(b) && rb.contains(ra)))
                continue;
            // What is left is two controls on top of each other, or one that stands partly inside
            // a group box and partly outside.
            found << placed(a) + QStringLiteral(" overlaps ") + placed(b);
        }
    }
    return found;
}

// The print checks need the shipped formats table, so the shipped data is copied into each test's
// start folder. The base class sets up first, because the copy goes into its folder.
class NoClippedText : public qf::test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        ASSERT_TRUE(qf::test::copyShippedData(dir_.path()));
    }
};

// A widget with the methods the print windows call on their owner.
class Owner : public QWidget {
    Q_OBJECT
public:
    // Q_INVOKABLE lets these be found by name at run time. They do nothing, as only the look of
    // the windows is checked.
    Q_INVOKABLE void UPFORMAT(int, int, int) {}
    Q_INVOKABLE void ABORT() {}
};

TEST_F(NoClippedText, EveryDialogShowsEachTextWhole) {
    qf::rt::MessageScript quiet;
    // The font the program sets for all its windows.
    const QFont previous = QApplication::font();
    // The font is set before any dialog is built, since texts are measured and sizes worked out
    // from it.
    QApplication::setFont(qf::rt::dialogFont());
    Owner owner;
    QPrinter printer;
    qf::rt::ZELTWAIN twain;

    using Make = std::function<std::unique_ptr<QWidget>()>;
    // Each entry is a function, so a dialog is built only when its turn comes and is destroyed
    // before the next one. The functions refer to the owner and the scanner object above, which
    // must outlive this list.
    const std::vector<std::pair<const char*, Make>> dialogs = {
        {"backup", [&] { return std::make_unique<qf::shell::DLGBACKUP>(&owner, 1); }},
        {"restore", [&] { return std::make_unique<qf::shell::DLGBACKUP>(&owner, 2); }},
        {"newer files", [&] { return std::make_unique<qf::shell::DLGNEWER>(&owner); }},
        {"release files", [&] { return std::make_unique<qf::shell::SETFILES>(&owner); }},
        {"about", [&] { return std::make_unique<qf::shell::HELPABOUT>(&owner); }},
        {"preferences", [&] { return std::make_unique<qf::SYSSET>(&owner); }},
        {"printing", [&] { return std::make_unique<qf::PRINTABORT>(&owner, &owner); }},
        {"select design",
         [&] { return std::make_unique<qf::DLGSELECTLAYOUT>(&owner, "PC01", "", "PC0", ""); }},
        {"rename design",
         [&] { return std::make_unique<qf::DLGRENAMELAYOUT>(&owner, "Smith", "PC01"); }},
        {"save design",
         [&] { return std::make_unique<qf::DLGSAVELAYOUT>(&owner, "", "Smith", "PC01"); }},
        {"save view-only design",
         [&] { return std::make_unique<qf::DLGSAVELAYOUT>(&owner, "", "Smith", "PC01", true); }},
        {"rotatable text", [&] { return std::make_unique<qf::EDITDESC1>(&owner, "Text"); }},
        {"quick help", [&] { return std::make_unique<qf::QUICKHELP>(&owner); }},
        {"margin guide", [&] { return std::make_unique<qf::MARGINSET>(&owner); }},
        {"font", [&] { return std::make_unique<qf::NEWGETFONT>(&owner); }},
        {"pictures", [&] { return std::make_unique<qf::DLGIMAGES>(&owner); }},
        {"rename picture", [&] { return std::make_unique<qf::DLGRENAME>(&owner, "rose.bmp"); }},
        {"delete prayer",
         [&] { return std::make_unique<qf::prayers::DELPRAYER>(&owner, "Psalm 23"); }},
        {"print prayers", [&] { return std::make_unique<qf::prayers::PRINTPRAYERSDLG>(&owner); }},
        {"choose prayer",
         [&] { return std::make_unique<qf::prayers::DLGPRAYERSELECTION>(&owner); }},
        {"date", [&] { return std::make_unique<qf::PICKDATE>(&owner); }},
        {"scanner", [&] { return std::make_unique<qf::rt::ScanDialog>(&twain, &owner); }},
        {"search", [&] { return std::make_unique<qf::addresses::DLGSEARCH>(&owner); }},
        {"merge limits", [&] { return std::make_unique<qf::addresses::MERGELIMITDLG>(&owner); }},
    };
    // Only the number of these names is used, at the end, where it must match the number of
    // different print dialogs that were opened.
    const char* const printKinds[] = {"PCPRINTDLG", "FOPRINTDLG", "AKPRINTDLG", "PGPRINTDLG",
                                      "RBPRINTDLG", "CAPRINTDLG", "BKPRINTDLG", "GMPRINTDLG",
                                      "POPRINTDLG", "HAPRINTDLG", "YPPRINTDLG"};

    // The dialog is shown before it is measured, because Qt applies styles and layouts when a
    // window is first shown. Both lists are gathered before closing, and the name tells which
    // dialog a failure belongs to.
    auto check = [](const QString& name, QWidget* dialog) {
        dialog->show();
        const QStringList clipped = clippedTexts(dialog) + overlaps(dialog);
        EXPECT_TRUE(clipped.isEmpty())
            << name.toStdString() << ":\n  " << clipped.join("\n  ").toStdString();
        dialog->close();
    };
    for (const auto& [name, make] : dialogs) {
        std::unique_ptr<QWidget> dialog = make();
        check(QString::fromUtf8(name), dialog.get());
    }
    // Each shipped format's print dialog and adjustments, as its product's
    // editor opens them: its description, items a sheet, count and forms.
    const std::map<QString, const qf::ProductProfile*> products = {
        {"PC", &qf::prayerCardsProfile()},     {"FO", &qf::foldersProfile()},
        {"AK", &qf::acknowledgmentsProfile()}, {"PG", &qf::programsProfile()},
        {"RB", &qf::regBookProfile()},         {"BK", &qf::bookmarksProfile()},
        {"CA", &qf::calendarsProfile()},       {"GM", &qf::graveMarkersProfile()},
        {"PO", &qf::postCardsProfile()},       {"HA", &qf::hangersProfile()},
        {"YZ", &qf::yahrzeitProfile()},
    };
    QSet<QString> kindsSeen;
    qf::data::FORMATS formats;
    ASSERT_TRUE(formats.isOpen());
    for (formats.goTop(); !formats.eof(); formats.skip()) {
        // The first two letters of the code choose the product, so "PC01" leads to "PC". A code
        // with unknown letters fails the test instead of being passed over.
        const QString code = formats.FOID().toString().trimmed();
        const auto product = products.find(code.left(2));
        ASSERT_NE(product, products.end()) << code.toStdString();
        const qf::ProductProfile& profile = *product->second;
        // The dialog class is taken from the profile and not worked out from the format's letters.
        // The result is checked for null because it is dereferenced below.
        const qf::PrintDialogKind* kind = qf::printDialogKind(profile.printDialogClass);
        ASSERT_NE(kind, nullptr) << code.toStdString();
        kindsSeen.insert(profile.printDialogClass);
        qf::PrintDialogInput own;
        own.format = code;
        own.description = formats.FODE().toString();
        own.itemsPerSheet = formats.NSUB().toInt();
        // A product may supply its own rule for the starting count. Without one, the count is
        // worked out from the items per sheet alone.
        own.NCARDS = profile.countPreset ? profile.countPreset(code, own.itemsPerSheet)
                                         : qf::itemsPerSheetPreset(own.itemsPerSheet);
        // Products without a forms function keep the default of the input structure.
        if (profile.forms) own.forms = profile.forms(code);
        qf::PrintDialog dialog(*kind, &owner, own, &printer);
        check(profile.printDialogClass + u' ' + code, &dialog);
        // The same format's description goes to the adjustments window, so long descriptions are
        // tried in both.
        qf::PRINTADJUST adjust(&owner, 0, 0, 0, own.description);
        check(QStringLiteral("print adjustments ") + code, &adjust);
    }
    // Only the count is compared. If the shipped formats no longer held any for one product, ten
    // classes would be seen instead of eleven.
    EXPECT_EQ(kindsSeen.size(), int(std::size(printKinds)));
    // The application font is shared by the whole process, so later tests get back the one they
    // expect.
    QApplication::setFont(previous);
}

}  // namespace

#include "cliptext_test.moc"
