#pragma once
// The toolkit's print set-up as a clerk works it, for the tests that answer
// it: its list of printers, the file's name and its buttons.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWidget>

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

}  // namespace qf::test
