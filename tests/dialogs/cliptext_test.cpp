// Every dialog, opened offscreen at the program's dialog font: no label,
// button, check box, group title or caption is cut off by its own widget.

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
#include <QStyle>
#include <functional>
#include <map>
#include <memory>

#include "addresses/mergelimitdlg.h"
#include "controls/datepicker.h"
#include "dialogs/designdialogs.h"
#include "dialogs/fontdialog.h"
#include "dialogs/printabort.h"
#include "dialogs/printadjust.h"
#include "dialogs/printdialog.h"
#include "dialogs/smalldialogs.h"
#include "dialogs/sysset.h"
#include "editor/shippedfolder.h"
#include "harness/startfolderfixture.h"
#include "imaging/dlgimages.h"
#include "prayers/delprayer.h"
#include "prayers/dlgprayerselection.h"
#include "prayers/printprayersdlg.h"
#include "products/gravemarkers/gravemarkersprofile.h"
#include "products/hangers/hangersprofile.h"
#include "products/prayercards/prayercardsprofile.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/messagebox.h"
#include "runtime/scanner/scandialog.h"
#include "runtime/scanner/zeltwain.h"
#include "shell/helpabout.h"
#include "shell/maintenance.h"
#include "shell/releaseupgrade.h"

namespace {

// Text as shown: the mnemonic marks gone.
QString shown(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// The widest line of `text` in `fm`.
int widest(const QFontMetrics& fm, const QString& text) {
    int w = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

// Each text of `dialog` that its widget cuts off, as "<widget>: <text>
// (needs N, has M)".
QStringList clippedTexts(QWidget* dialog) {
    QStringList clipped;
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
    report(dialog, dialog->windowTitle(),
           titleMetrics.horizontalAdvance(dialog->windowTitle()) + 4 * titleMetrics.height(),
           dialog->width());

    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(dialog)) continue;
        const QFontMetrics fm(w->font());
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty() || label->textFormat() == Qt::RichText) continue;
            const QRect room = label->contentsRect();
            if (label->wordWrap()) {
                report(label, label->text(), label->heightForWidth(label->width()),
                       label->height());
                continue;
            }
            const QString text = shown(label->text());
            report(label, text, widest(fm, text) + 2 * label->margin(), room.width());
            report(label, text, fm.height() * int(text.count(QLatin1Char('\n')) + 1),
                   room.height() + 1);
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            auto* b = static_cast<QAbstractButton*>(w);
            if (b->text().isEmpty()) continue;
            report(b, b->text(), b->sizeHint().width(), b->width());
        } else if (auto* b = qobject_cast<QPushButton*>(w)) {
            if (b->text().isEmpty()) continue;
            const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
            report(b, b->text(), widest(fm, shown(b->text())) + 2 * frame + 4, b->width());
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            if (g->title().isEmpty()) continue;
            report(g, g->title(), fm.horizontalAdvance(shown(g->title())) + 2 * fm.height(),
                   g->width());
        }
    }
    return clipped;
}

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
    Q_INVOKABLE void UPFORMAT(int, int, int) {}
    Q_INVOKABLE void ABORT() {}
};

TEST_F(NoClippedText, EveryDialogShowsEachTextWhole) {
    qf::rt::MessageScript quiet;
    // The font the program sets for all its windows.
    const QFont previous = QApplication::font();
    QApplication::setFont(qf::rt::dialogFont());
    Owner owner;
    QPrinter printer;
    qf::rt::ZELTWAIN twain;
    qf::PrintDialogInput input;
    input.format = "PC01";
    input.description = "Prayer cards, 8 per sheet";
    input.itemsPerSheet = 8;

    using Make = std::function<std::unique_ptr<QWidget>()>;
    const std::vector<std::pair<const char*, Make>> dialogs = {
        {"backup", [&] { return std::make_unique<qf::shell::DLGBACKUP>(&owner, 1); }},
        {"restore", [&] { return std::make_unique<qf::shell::DLGBACKUP>(&owner, 2); }},
        {"newer files", [&] { return std::make_unique<qf::shell::DLGNEWER>(&owner); }},
        {"release files", [&] { return std::make_unique<qf::shell::SETFILES>(&owner); }},
        {"about", [&] { return std::make_unique<qf::shell::HELPABOUT>(&owner); }},
        {"preferences", [&] { return std::make_unique<qf::SYSSET>(&owner); }},
        {"print adjustments",
         [&] { return std::make_unique<qf::PRINTADJUST>(&owner, 0, 0, 0, input.description); }},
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
    };
    const char* const printKinds[] = {"PCPRINTDLG", "FOPRINTDLG", "AKPRINTDLG", "PGPRINTDLG",
                                      "RBPRINTDLG", "CAPRINTDLG", "BKPRINTDLG", "GMPRINTDLG",
                                      "POPRINTDLG", "HAPRINTDLG", "YPPRINTDLG"};

    auto check = [](const QString& name, QWidget* dialog) {
        dialog->show();
        const QStringList clipped = clippedTexts(dialog);
        EXPECT_TRUE(clipped.isEmpty())
            << name.toStdString() << ":\n  " << clipped.join("\n  ").toStdString();
        dialog->close();
    };
    for (const auto& [name, make] : dialogs) {
        std::unique_ptr<QWidget> dialog = make();
        check(QString::fromUtf8(name), dialog.get());
    }
    // The products with a form choice hand their forms over, as their
    // editors do.
    const std::map<QString, std::pair<const qf::ProductProfile*, QString>> formsOf = {
        {"PCPRINTDLG", {&qf::prayerCardsProfile(), "PC01"}},
        {"GMPRINTDLG", {&qf::graveMarkersProfile(), "GM01"}},
        {"HAPRINTDLG", {&qf::hangersProfile(), "HA01"}},
    };
    for (const char* kindName : printKinds) {
        const qf::PrintDialogKind* kind = qf::printDialogKind(kindName);
        ASSERT_NE(kind, nullptr) << kindName;
        qf::PrintDialogInput own = input;
        if (const auto it = formsOf.find(QString::fromLatin1(kindName)); it != formsOf.end())
            own.forms = it->second.first->forms(it->second.second);
        qf::PrintDialog dialog(*kind, &owner, own, &printer);
        check(QString::fromUtf8(kindName), &dialog);
    }
    // The procession tags' two-sided format shows its notes instead of forms.
    qf::PrintDialogInput notes = input;
    notes.forms = qf::PrintForms{{}, 1, true};
    qf::PrintDialog twoSided(*qf::printDialogKind("HAPRINTDLG"), &owner, notes, &printer);
    check(QStringLiteral("HAPRINTDLG with notes"), &twoSided);
    QApplication::setFont(previous);
}

}  // namespace

#include "cliptext_test.moc"
