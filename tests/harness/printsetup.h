#pragma once
// The toolkit's print set-up as a clerk works it, for the tests that answer
// it: its list of printers, the file's name and its buttons.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QTest>
#include <QWidget>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "harness/modal.h"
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

// What the clerk chooses in the Properties of a print set-up, where the
// page is chosen: a paper, a turn of the page.
struct PageChoice {
    std::optional<QPageSize::PageSizeId> paper;
    std::optional<QPageLayout::Orientation> turn;
};

// Opens the Properties of the print set-up `setup`, chooses there as
// `choice` says and takes them, as the clerk does.
inline void chooseInProperties(QWidget* setup, const PageChoice& choice) {
    onNextModal([choice](QWidget* properties) {
        if (choice.paper) {
            auto* sizes = properties->findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
            ASSERT_NE(sizes, nullptr);
            int at = -1;
            for (int i = 0; i < sizes->count() && at < 0; ++i)
                if (qvariant_cast<QPageSize>(sizes->itemData(i)).id() == *choice.paper) at = i;
            ASSERT_GE(at, 0) << QPageSize::name(*choice.paper).toStdString();
            sizes->setCurrentIndex(at);
        }
        if (choice.turn) {
            auto* turn = properties->findChild<QRadioButton*>(*choice.turn == QPageLayout::Portrait
                                                                  ? QStringLiteral("portrait")
                                                                  : QStringLiteral("landscape"));
            ASSERT_NE(turn, nullptr);
            turn->click();
        }
        auto* buttons = properties->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(buttons && buttons->button(QDialogButtonBox::Ok));
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    auto* properties = setup->findChild<QPushButton*>(QStringLiteral("properties"));
    ASSERT_NE(properties, nullptr);
    QTest::mouseClick(properties, Qt::LeftButton);
}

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
