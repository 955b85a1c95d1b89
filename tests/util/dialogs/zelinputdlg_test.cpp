/*
 * Checks a small modal dialog that asks for one line of text. INPUT is copied into the edit field
 * when SHOW begins and is replaced by the edited text only when the dialog ends with OK; result
 * then tells the two endings apart, 1 for OK and 2 for cancel. Modal showings are answered by a
 * callback that has to be registered before SHOW.
 */
#include "util/dialogs/zelinputdlg.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "harness/modal.h"
#include "runtime/gui/dialogunits.h"

using qf::util::ZELINPUTDLG;

TEST(ZelInputDlg, LaysOutItsControlsInDialogUnits) {
    ZELINPUTDLG dlg;
    // Dialog units scale with the font, so the expected pixels are computed from the dialog's own
    // font.
    const qf::rt::DialogUnits du(dlg.font());
    EXPECT_EQ(dlg.objectName(), "ZelInputDlg");
    EXPECT_EQ(dlg.windowTitle(), "Caption");
    EXPECT_EQ(dlg.size(), du.size(192, 59));
    const struct {
        QWidget* control;
        const char* name;
        int id;
        QRect du;
        QString text;
    } controls[] = {
        {dlg.EDITCONTROL(), "VALUETEXT", 100, {6, 18, 180, 12}, {}},
        {dlg.OKBUTTON(), "OKPB", 101, {40, 43, 53, 12}, "Ok"},
        {dlg.CANCELBUTTON(), "CANCELPB", 102, {100, 43, 53, 12}, "Cancel"},
        {dlg.PROMPTCONTROL(), "PROMPTTEXT", 103, {6, 6, 180, 12}, "Prompt"},
    };
    for (const auto& c : controls) {
        EXPECT_EQ(c.control->objectName(), c.name);
        EXPECT_EQ(c.control->property("controlId").toInt(), c.id) << c.name;
        EXPECT_EQ(c.control->geometry(), du.rect(c.du.x(), c.du.y(), c.du.width(), c.du.height()))
            << c.name;
        // Line edit, button and label share a "text" property, so one loop can read them without
        // casts.
        const QVariant text = c.control->property("text");
        EXPECT_EQ(text.toString(), c.text) << c.name;
    }
}

TEST(ZelInputDlg, OkGivesTheEditedTextAndCancelKeepsTheOld) {
    const struct {
        const char* button;  // the caption set and clicked
        int endCode;
        QString input;
    } cases[] = {
        {"Accept", 1, QStringLiteral("Smith, John")},
        {"Back", 2, QStringLiteral("Smith")},
    };
    for (const auto& c : cases) {
        ZELINPUTDLG dlg;
        dlg.setWindowTitle(QStringLiteral("Name"));
        EXPECT_EQ(dlg.PROMPT(QStringLiteral("Last name:")), "Last name:");
        EXPECT_EQ(dlg.PROMPT(), "Last name:");
        dlg.OK(QStringLiteral("Accept"));
        dlg.CANCEL(QStringLiteral("Back"));
        dlg.INPUT = QStringLiteral("Smith");
        QString shown;
        qf::test::onNextModal([&](QWidget* w) {
            auto* edit = w->findChild<QLineEdit*>(QStringLiteral("VALUETEXT"));
            shown = edit->text();
            // Moves the cursor to the end and drops a selection, so the typing appends: "Smith"
            // becomes "Smith, John".
            QTest::keyClick(edit, Qt::Key_End);
            QTest::keyClicks(edit, QStringLiteral(", John"));
            for (auto* b : w->findChildren<QPushButton*>())
                if (b->text() == QLatin1String(c.button)) b->click();
        });
        // SHOW returns the dialog itself, not a success flag.
        EXPECT_EQ(&dlg.SHOW(), &dlg);
        EXPECT_EQ(shown, "Smith");
        EXPECT_EQ(dlg.result(), c.endCode);
        EXPECT_EQ(dlg.INPUT, c.input);
    }
}

TEST(ZelInputDlg, EscapeEndsWithCancel) {
    ZELINPUTDLG dlg;
    dlg.INPUT = QStringLiteral("kept");
    qf::test::onNextModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    dlg.SHOW();
    // Escape ends with the Cancel button's code 2, not with the 0 of QDialog::Rejected.
    EXPECT_EQ(dlg.result(), 2);
    EXPECT_EQ(dlg.INPUT, "kept");
}
