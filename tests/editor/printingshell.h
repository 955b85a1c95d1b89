#pragma once

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <memory>

#include "dialogs/designdialogs.h"
#include "harness/modal.h"
#include "runtime/gui/messagebox.h"
#include "shell/standardshellwindow.h"

namespace qf::test {

// A shown shell whose printer writes the PDF file `pdf`.
inline std::unique_ptr<shell::STANDARDSHELLWINDOW> shellPrintingTo(const QString& pdf) {
    rt::MessageScript quiet;  // whatever the set-up asks
    auto shell = std::make_unique<shell::STANDARDSHELLWINDOW>();
    shell->startPrinter();
    shell->PRINTER()->setOutputFormat(QPrinter::PdfFormat);
    shell->PRINTER()->setOutputFileName(pdf);
    shell->resize(1000, 800);
    shell->show();
    return shell;
}

// Runs the product's open command and picks the design `name` in its
// chooser; answers the window that opened, null when none did.
inline QWidget* openFromChooser(shell::STANDARDSHELLWINDOW& shell, const char* command,
                                const QString& name) {
    onNextModal([name](QWidget* w) {
        auto* d = qobject_cast<DLGSELECTLAYOUT*>(w);
        ASSERT_TRUE(d);
        for (int i = 0; i < d->designList()->count(); ++i)
            if (d->designList()->item(i)->text().trimmed() == name)
                d->designList()->setCurrentRow(i);
        d->findChild<QPushButton*>("PUSHBUTTON1")->click();
    });
    shell.dispatchCommand(command);
    return shell.ACHILDWINDOWS.isEmpty() ? nullptr : shell.ACHILDWINDOWS.last().data();
}

}  // namespace qf::test
