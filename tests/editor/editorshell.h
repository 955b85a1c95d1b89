#pragma once

#include <QListWidget>
#include <QTest>
#include <memory>

#include "editor/editorlaunch.h"
#include "editor/productprofile.h"
#include "editor/shippedfolder.h"
#include "harness/startfolderfixture.h"
#include "runtime/gui/messagebox.h"
#include "shell/recentdesigns.h"
#include "shell/standardshellwindow.h"

namespace qf::test {

// Highlights the stock format `code` in a design chooser's list of formats.
inline void selectFormat(QListWidget* formats, const QString& code) {
    for (int i = 0; i < formats->count(); ++i)
        if (formats->item(i)->data(Qt::UserRole).toString().trimmed() == code)
            formats->setCurrentRow(i);
}

// A start folder with the shipped data and a shown, active shell in which
// the editor of the product the test names opens; no recent designs yet.
class EditorShellTest : public StartFolderTest {
protected:
    void openShell(const ProductProfile& profile) {
        ASSERT_TRUE(copyShippedData(dir_.path()));
        shell::GALAST5.clear();
        registerProductEditor(profile);
        rt::MessageScript quiet;  // whatever the set-up asks
        shell_ = std::make_unique<shell::STANDARDSHELLWINDOW>();
        shell_->startPrinter();
        shell_->resize(1000, 800);
        shell_->show();
        shell_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(shell_.get()));
    }
    void TearDown() override {
        if (shell_) shell_->LQUITING = true;
        shell_.reset();
        StartFolderTest::TearDown();
    }

    std::unique_ptr<shell::STANDARDSHELLWINDOW> shell_;

private:
    // Messages the test does not take itself, such as the note on a design's
    // missing pictures, are answered as if closed; a script of the test's
    // own takes precedence.
    rt::MessageScript unasked_;
};

}  // namespace qf::test
