// The merge-field chooser: what it offers, and what each way out answers.
#include "addresses/selectins.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "harness/modal.h"

namespace qf::addresses {
namespace {

TEST(SelectIns, OffersTheNineFieldsSortedWithNoneChosen) {
    SELECTINS dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select insert field name"));
    QStringList shown;
    for (int i = 0; i < dialog.list()->count(); ++i) shown << dialog.list()->item(i)->text();
    EXPECT_EQ(shown,
              QStringList({"<|ADDRESS1|>", "<|ADDRESS2|>", "<|CITY|>", "<|COMPANY|>",
                           "<|FIRSTNAME|>", "<|LASTNAME|>", "<|PHONE|>", "<|STATE|>", "<|ZIP|>"}));
    EXPECT_TRUE(dialog.list()->selectedItems().isEmpty());
    EXPECT_EQ(dialog.findChild<QPushButton*>("PUSHBUTTON1")->text(), QStringLiteral("&Insert"));
    EXPECT_EQ(dialog.findChild<QPushButton*>("PUSHBUTTON2")->text(), QStringLiteral("&Cancel"));
}

TEST(SelectIns, OnlyInsertWithAChosenFieldAnswersIt) {
    enum Way { Insert, Cancel, TitleBar, DoubleClickThenCancel };
    const struct {
        const char* chosen;  // null: nothing chosen
        Way way;
        int result;
        const char* field;
    } cases[] = {
        {"<|CITY|>", Insert, 1, "<|CITY|>"},
        {"<|PHONE|>", Insert, 1, "<|PHONE|>"},
        {nullptr, Insert, 0, ""},
        {"<|CITY|>", Cancel, 0, ""},
        {"<|CITY|>", TitleBar, 0, ""},
        // A double click only chooses: the dialog stays until a button ends it.
        {"<|ZIP|>", DoubleClickThenCancel, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.way) + (c.chosen ? c.chosen : "-"));
        SELECTINS dialog(nullptr);
        bool stayedOpen = false;
        test::onNextModal([&](QWidget* w) {
            auto* d = qobject_cast<SELECTINS*>(w);
            ASSERT_NE(d, nullptr);
            QListWidgetItem* item = nullptr;
            if (c.chosen) {
                item = d->list()->findItems(QLatin1String(c.chosen), Qt::MatchExactly).value(0);
                ASSERT_NE(item, nullptr);
                d->list()->setCurrentItem(item);
            }
            switch (c.way) {
                case Insert:
                    d->findChild<QPushButton*>("PUSHBUTTON1")->click();
                    break;
                case Cancel:
                    d->findChild<QPushButton*>("PUSHBUTTON2")->click();
                    break;
                case TitleBar:
                    d->close();
                    break;
                case DoubleClickThenCancel: {
                    QWidget* port = d->list()->viewport();
                    const QPoint at = d->list()->visualItemRect(item).center();
                    QTest::mouseDClick(port, Qt::LeftButton, {}, at);
                    stayedOpen = d->isVisible();
                    d->findChild<QPushButton*>("PUSHBUTTON2")->click();
                    break;
                }
            }
        });
        dialog.exec();
        EXPECT_EQ(dialog.RESULT, c.result);
        EXPECT_EQ(dialog.CSELITM, QLatin1String(c.field));
        EXPECT_EQ(stayedOpen, c.way == DoubleClickThenCancel);
    }
}

}  // namespace
}  // namespace qf::addresses
