/*
 * Checks that FONTSET gives the sample text one uniform format, built from its face and size
 * arguments together with the style and colour fields of the shell window. Each row sets the
 * shell's bold field, strikes the sample out, calls FONTSET and reads the format back.
 */
#include "shell/fontsample.h"

#include <gtest/gtest.h>

#include "harness/startfolderfixture.h"
#include "runtime/gui/messagebox.h"
#include "runtime/richtext/richedit.h"
#include "shell/standardshellwindow.h"

namespace {

class FontSampleTest : public qf::test::StartFolderTest {};

TEST_F(FontSampleTest, FormatsTheWholeSampleFromTheShellState) {
    qf::rt::MessageScript quiet;
    qf::shell::STANDARDSHELLWINDOW shell;
    shell.SFACE = "DejaVu Serif";
    shell.LITALIC = true;
    shell.LUNDERLINE = true;
    shell.NGREEN = 128;
    qf::shell::FONTSAMPLE sample(&shell);
    EXPECT_EQ(sample.sample()->plainText(), "AaBbCc...");
    // `twips` is twenty times the points: 36 gives 720, while 0 and -3 both fall back to 12
    // points, 240. Blanks round a face are dropped.
    struct Case {
        QString face;
        int size;
        bool bold;
        int twips;
        QString family;
    } cases[] = {
        {"DejaVu Serif", 0, false, 240, "DejaVu Serif"},  // no size: 12 points
        {"  DejaVu Sans  ", 36, true, 720, "DejaVu Sans"},
        {"No Such Face", -3, false, 240, "No Such Face"},  // passed on unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face.toStdString());
        // Changed after the sample window was built, so FONTSET has to read the shell's state at
        // each call.
        shell.LBOLD = c.bold;
        // A struck-out sample is never shown, whatever the text held before.
        qf::rt::CharFormat struck;
        struck.mask = qf::rt::CharFormat::StrikeOut;
        struck.strikeOut = true;
        sample.sample()->setSelection(1, -1);
        sample.sample()->applyCharFormat(struck);
        sample.FONTSET(c.face, c.size);
        sample.sample()->setSelection(1, -1);
        const qf::rt::CharFormat f = sample.sample()->selectionCharFormat();
        EXPECT_EQ(f.mask & qf::rt::CharFormat::All, quint32(qf::rt::CharFormat::All))
            << "one format over the whole sample";
        EXPECT_EQ(f.heightTwips, c.twips);
        EXPECT_EQ(f.face, c.family);
        EXPECT_EQ(f.bold, c.bold);
        EXPECT_TRUE(f.italic);
        EXPECT_TRUE(f.underline);
        EXPECT_FALSE(f.strikeOut);
        EXPECT_EQ(f.color, QColor(0, 128, 0));
    }
}

}  // namespace
