#pragma once
// The toolkit's print set-up as a clerk works it, for the tests that answer
// it: its list of printers, the file's name and its buttons.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWidget>
#include <functional>
#include <thread>
#include <utility>

#include "runtime/gui/printscheduler.h"

namespace qf::test {

inline bool isPrintSetup(QWidget* w) {
    return qobject_cast<QPrintDialog*>(w) != nullptr;
}

struct PrintSetup {
    explicit PrintSetup(QWidget* setup)
        : printers(setup->findChild<QComboBox*>(QStringLiteral("printers"))),
          file(setup->findChild<QLineEdit*>(QStringLiteral("filename"))),
          buttons(setup->findChild<QDialogButtonBox*>()) {}

    // Every part the clerk uses is there.
    bool whole() const {
        return printers && file && buttons && buttons->button(QDialogButtonBox::Ok);
    }
    // Picks `printer` in the list.
    void choose(const QString& printer) const {
        printers->setCurrentIndex(printers->findText(printer));
    }
    // Presses OK.
    void take() const { QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton); }

    QComboBox* printers;
    QLineEdit* file;
    QDialogButtonBox* buttons;
};

// The clerk picks `printer` in the print set-up `w` and takes it.
inline void takePrinter(QWidget* w, const QString& printer) {
    ASSERT_TRUE(isPrintSetup(w));
    const PrintSetup setup(w);
    ASSERT_TRUE(setup.whole());
    ASSERT_GE(setup.printers->findText(printer), 0);
    setup.choose(printer);
    setup.take();
}

// While the file-only print set-up `w` is open, `giveUp` runs on the thread
// `elsewhere` (the caller joins it): a question of another thread that
// gives up, none of the set-up's own. Once it gave up and the set-up's
// watch looked again, the set-up is still open, and the clerk types `file`
// in it and takes it.
inline void typeFileAfterAGiveUpElsewhere(QWidget* w, std::thread& elsewhere,
                                          std::function<void()> giveUp, const QString& file) {
    const PrintSetup setup(w);
    ASSERT_TRUE(setup.whole());
    const unsigned before = rt::schedulerSilences();
    elsewhere = std::thread(std::move(giveUp));
    QElapsedTimer waited;
    waited.start();
    while (rt::schedulerSilences() == before && waited.elapsed() < 3 * rt::kSchedulerWait)
        QTest::qWait(50);
    EXPECT_NE(rt::schedulerSilences(), before);
    QTest::qWait(2 * rt::kSchedulerTick);  // the set-up's watch looks again
    ASSERT_TRUE(w->isVisible()) << "closed by a question not its own";
    QTest::mouseClick(setup.file, Qt::LeftButton);
    setup.file->selectAll();
    QTest::keyClicks(setup.file, file);
    setup.take();
}

}  // namespace qf::test
