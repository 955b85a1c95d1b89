// The prayer picker: choosing, storing and handing a prayer to a text control.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "common/settingsvalues.h"
#include "controls/richtextcontrols.h"
#include "dialogs/contextmenus.h"
#include "harness/modal.h"
#include "prayerfolder.h"
#include "prayers/dlgprayerselection.h"
#include "prayers/prayerbook.h"
#include "prayers/prayerrecords.h"
#include "runtime/gui/messagebox.h"
#include "runtime/table/table.h"

namespace {

using namespace qf::prayers;
using qf::MULTIRICH;
using qf::rt::MessageAnswer;
using qf::rt::MessageScript;

class Picker : public qf::test::PrayerFolder {
protected:
    void SetUp() override {
        PrayerFolder::SetUp();
        addPrayers({"Psalm 23", "Amazing Grace", "Requiem"});
    }
    // Runs SELECTPRAYER on `target` with `steps` done inside the picker.
    bool pick(MULTIRICH& target, std::function<void(DLGPRAYERSELECTION&)> steps) {
        bool reached = false;
        qf::test::onNextModal([&](QWidget* w) {
            auto* picker = qobject_cast<DLGPRAYERSELECTION*>(w);
            if (!picker) {
                w->close();
                return;
            }
            reached = true;
            steps(*picker);
            // A step that failed fatally leaves no picker waiting on it.
            if (::testing::Test::HasFatalFailure() && picker->isVisible()) picker->hide();
        });
        const bool inserted = SELECTPRAYER(nullptr, &target);
        EXPECT_TRUE(reached);
        return inserted;
    }
    static void choose(DLGPRAYERSELECTION& p, const QString& name) {
        const auto found = p.list()->findItems(name, Qt::MatchStartsWith);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        p.list()->setCurrentItem(found.first());
    }
};

TEST_F(Picker, ChosenPrayerGoesIntoTheTextControl) {
    MULTIRICH target;
    target.setValue(rtfOf("old words"));
    MessageScript script;
    EXPECT_TRUE(pick(target, [](DLGPRAYERSELECTION& p) {
        // The first name is shown at opening.
        EXPECT_EQ(p.nameField()->text().trimmed(), "Amazing Grace");
        EXPECT_EQ(p.richText()->plainText(), "Text of Amazing Grace");
        choose(p, "Psalm 23");
        EXPECT_EQ(p.richText()->plainText(), "Text of Psalm 23");
        p.button(1)->click();
    }));
    EXPECT_EQ(target.plainText(), "Text of Psalm 23");
    EXPECT_TRUE(script.shown().isEmpty());
}

// Tab from a new prayer's title goes into its text, and on to the list and
// the buttons: what the clerk types after it is the prayer's.
TEST_F(Picker, TabFromANewTitleTypesIntoTheText) {
    MULTIRICH target;
    MessageScript script;
    script.answer(MessageAnswer::Yes);  // store it
    EXPECT_TRUE(pick(target, [](DLGPRAYERSELECTION& p) {
        p.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
        p.button(2)->click();  // New
        ASSERT_TRUE(p.nameField()->hasFocus());
        QTest::keyClicks(p.nameField(), "Memorial Program");
        QTest::keyClick(p.nameField(), Qt::Key_Tab);
        ASSERT_TRUE(p.richText()->hasFocus());
        QTest::keyClicks(p.richText(), "Dates");
        QStringList order;
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget()->objectName();
        }
        EXPECT_EQ(order, QStringList({"LISTBOX1", "PUSHBUTTON1", "PUSHBUTTON2", "PUSHBUTTON3",
                                      "PUSHBUTTON4", "SINGLELINEEDIT1"}));
        p.button(1)->click();  // Select and Return, storing the new prayer
    }));
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].caption, "Changes have been made.");
    EXPECT_TRUE(storedText("Memorial Program").contains("Dates"));
    EXPECT_EQ(target.plainText(), "Dates");
}

// The picker's list is read again as it is used: a click on the prayer
// shown, or the picker active again, lists what another workstation added
// and no longer what it deleted.
TEST_F(Picker, PrayersAddedOrDeletedElsewhereShowAsTheListIsUsed) {
    for (const bool activated : {false, true}) {
        SCOPED_TRACE(activated ? "active again" : "clicked again");
        startOver({"Psalm 23", "Amazing Grace", "Requiem"});
        MULTIRICH target;
        MessageScript script;
        EXPECT_TRUE(pick(target, [this, activated](DLGPRAYERSELECTION& p) {
            click(p.list(), "Amazing Grace");
            elsewhere([](qf::rt::Table& t) {
                stand(t, "Requiem");
                ASSERT_TRUE(t.deleteRecord() && t.commit());
                addTo(t, "Ave Maria");
            });
            if (activated) {
                QWidget other;
                other.show();
                other.activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
                p.activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
            } else {
                click(p.list(), "Amazing Grace");
            }
            QCoreApplication::processEvents();
            QStringList listed;
            for (int i = 0; i < p.list()->count(); ++i)
                listed << p.list()->item(i)->text().trimmed();
            EXPECT_EQ(listed, QStringList({"Amazing Grace", "Ave Maria", "Psalm 23"}));
            EXPECT_EQ(highlighted(p.list()), QStringList({"Amazing Grace"}));
            p.button(1)->click();
        }));
        EXPECT_EQ(target.plainText(), "Text of Amazing Grace");
        EXPECT_TRUE(script.shown().isEmpty());
    }
}

TEST_F(Picker, CancelLeavesTheTextControlAlone) {
    MULTIRICH target;
    target.setValue(rtfOf("old words"));
    MessageScript script;
    script.answer(MessageAnswer::Yes);  // save the changed text on closing
    EXPECT_FALSE(pick(target, [](DLGPRAYERSELECTION& p) {
        choose(p, "Requiem");
        p.richText()->setValue(rtfOf("Rest eternal"));
        p.button(4)->click();
    }));
    EXPECT_EQ(target.plainText(), "old words");
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].caption, "Changes have been made.");
    EXPECT_TRUE(storedText("Requiem").contains("Rest eternal"));
}

// A prayer whose text cannot be read (an older prayers.dbt copied back) is
// never handed to the design: Select and Return names the damage and the
// picker stays; asked for by name, the text is refused in the same words.
TEST_F(Picker, UnreadableTextIsNeitherHandedBackNorInserted) {
    pointTextsPastTheMemoFile();
    MULTIRICH target;
    target.setValue(rtfOf("old words"));
    MessageScript script;
    EXPECT_FALSE(pick(target, [](DLGPRAYERSELECTION& p) {
        EXPECT_TRUE(p.richText()->isReadOnly());
        EXPECT_FALSE(p.button(3)->isEnabled());  // Delete
        p.button(1)->click();                    // Select and Return
        ASSERT_TRUE(p.isVisible());              // the rest acts on the open picker
        EXPECT_FALSE(p.LSELECT);
        p.button(4)->click();
    }));
    EXPECT_EQ(target.plainText(), "old words");
    ASSERT_EQ(script.shown().size(), 2);  // on opening, and on Select and Return
    for (const auto& m : script.shown()) {
        EXPECT_EQ(m.caption, "Prayers");
        EXPECT_TRUE(m.text.startsWith("The text of the prayer \"Amazing Grace\" cannot be read."))
            << m.text.toStdString();
        EXPECT_TRUE(m.text.contains("Restore")) << m.text.toStdString();
    }
    QString problem;
    EXPECT_FALSE(prayerText("Requiem", &problem));
    EXPECT_TRUE(problem.startsWith("The text of the prayer \"Requiem\" cannot be read."))
        << problem.toStdString();
}

// Another workstation holds the first prayer: the picker shows it read-only
// and still hands it back.
TEST_F(Picker, PrayerHeldElsewhereIsShownReadOnlyAndCanBeChosen) {
    qf::rt::Table other;
    ASSERT_TRUE(holdElsewhere(other, "Amazing Grace"));
    MULTIRICH target;
    MessageScript script;
    script.answer(MessageAnswer::Retry).answer(MessageAnswer::Cancel);
    EXPECT_TRUE(pick(target, [](DLGPRAYERSELECTION& p) {
        EXPECT_TRUE(p.richText()->isReadOnly());
        EXPECT_FALSE(p.button(3)->isEnabled());
        EXPECT_TRUE(p.button(1)->isEnabled());
        p.button(1)->click();
    }));
    EXPECT_EQ(target.plainText(), "Text of Amazing Grace");
    ASSERT_EQ(script.shown().size(), 2);
    EXPECT_EQ(script.shown()[0].caption, "Network lock unattainable");
    EXPECT_EQ(script.shown()[0].text, "Press Cancel to view but not edit record");
}

// A prayer shown read-only cannot be stored from the picker; the refusal
// keeps the picker open.
TEST_F(Picker, PrayerHeldElsewhereCannotBeStored) {
    qf::rt::Table other;
    ASSERT_TRUE(holdElsewhere(other, "Amazing Grace"));
    MULTIRICH target;
    MessageScript script;
    script
        .answer(MessageAnswer::Cancel)  // view it read-only
        .answer(MessageAnswer::Yes)     // save changes? on Select and Return
        .answer(MessageAnswer::Ok)      // the refusal
        .answer(MessageAnswer::No);     // save changes? on Cancel
    EXPECT_FALSE(pick(target, [](DLGPRAYERSELECTION& p) {
        p.nameField()->selectAll();
        QTest::keyClicks(p.nameField(), "Grace Renamed");
        p.button(1)->click();
        ASSERT_TRUE(p.isVisible());  // the rest acts on the open picker
        EXPECT_FALSE(p.LSELECT);
        p.button(4)->click();
    }));
    ASSERT_EQ(script.shown().size(), 4);
    EXPECT_EQ(script.shown()[2].caption, "Network lock unattainable");
    EXPECT_EQ(names(), QStringList({"Amazing Grace", "Psalm 23", "Requiem"}));
}

// A new prayer stored from the picker is the one handed back.
TEST_F(Picker, NewPrayerStoredOnReturnIsTheOneHandedBack) {
    MULTIRICH target;
    MessageScript script;
    script.answer(MessageAnswer::Yes);
    EXPECT_TRUE(pick(target, [](DLGPRAYERSELECTION& p) {
        p.button(2)->click();
        EXPECT_TRUE(p.nameField()->text().isEmpty());
        QTest::keyClicks(p.nameField(), "  Psalm 121 ");
        p.richText()->setValue(rtfOf("I lift up mine eyes"));
        p.button(1)->click();
    }));
    EXPECT_EQ(target.plainText(), "I lift up mine eyes");
    EXPECT_EQ(names(), QStringList({"Amazing Grace", "Psalm 121", "Psalm 23", "Requiem"}));
}

// Storing under a name that another prayer has asks first; No keeps the
// picker open with nothing stored.
TEST_F(Picker, StoringUnderAnExistingNameAsksAndNoStoresNothing) {
    MULTIRICH target;
    MessageScript script;
    script
        .answer(MessageAnswer::Yes)  // save changes?
        .answer(MessageAnswer::No)   // overwrite existing prayer?
        .answer(MessageAnswer::No);  // save changes? (on Cancel)
    EXPECT_FALSE(pick(target, [](DLGPRAYERSELECTION& p) {
        p.button(2)->click();
        QTest::keyClicks(p.nameField(), "Requiem");
        p.richText()->setValue(rtfOf("Another requiem"));
        p.button(1)->click();
        ASSERT_TRUE(p.isVisible());  // the rest acts on the open picker
        EXPECT_FALSE(p.LSELECT);
        p.button(4)->click();
    }));
    ASSERT_EQ(script.shown().size(), 3);
    EXPECT_EQ(script.shown()[1].caption, "Prayer already exists");
    EXPECT_EQ(script.shown()[1].text, "Overwrite existing prayer?");
    EXPECT_EQ(names(), QStringList({"Amazing Grace", "Psalm 23", "Requiem"}));
    EXPECT_EQ(storedText("Requiem"), rtfOf("Text of Requiem"));
}

// New, then a stored prayer chosen from the list and edited: Select and
// Return stores it in place, without the overwrite question.
TEST_F(Picker, StoredPrayerChosenAfterNewIsStoredInPlace) {
    MULTIRICH target;
    MessageScript script;
    // Save changes? Yes; and, were the prayer taken for a new one, No to
    // overwriting it and to saving on the way out.
    script.answer(MessageAnswer::Yes).answer(MessageAnswer::No).answer(MessageAnswer::No);
    EXPECT_TRUE(pick(target, [](DLGPRAYERSELECTION& p) {
        p.button(2)->click();
        choose(p, "Requiem");
        EXPECT_FALSE(p.book()->LNEWPRAYER);
        p.richText()->setValue(rtfOf("Rest eternal"));
        p.button(1)->click();
        if (p.isVisible()) p.button(4)->click();
    }));
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].caption, "Changes have been made.");
    EXPECT_EQ(target.plainText(), "Rest eternal");
    EXPECT_EQ(names(), QStringList({"Amazing Grace", "Psalm 23", "Requiem"}));
}

// The name field shows the stored name with its padding; a name can still
// grow there up to the 30 characters the column stores.
TEST_F(Picker, PaddedNameFieldTakesUpToTheColumnsWidth) {
    MULTIRICH target;
    MessageScript script;
    script.answer(MessageAnswer::Yes);  // save changes?
    EXPECT_TRUE(pick(target, [](DLGPRAYERSELECTION& p) {
        choose(p, "Requiem");
        ASSERT_EQ(p.nameField()->text().size(), 30);
        p.nameField()->setCursorPosition(7);
        QTest::keyClicks(p.nameField(), " for the Faithful Departed, Lord");
        EXPECT_EQ(p.nameField()->text().trimmed(), "Requiem for the Faithful Depar");
        p.button(1)->click();
    }));
    EXPECT_EQ(names(),
              QStringList({"Amazing Grace", "Psalm 23", "Requiem for the Faithful Depar"}));
}

// Renaming the shown prayer to a free name renames it in place.
TEST_F(Picker, ChangedNameRenamesTheShownPrayer) {
    MULTIRICH target;
    MessageScript script;
    script.answer(MessageAnswer::Yes);
    EXPECT_TRUE(pick(target, [](DLGPRAYERSELECTION& p) {
        choose(p, "Requiem");
        p.nameField()->selectAll();
        QTest::keyClicks(p.nameField(), "Requiem Aeternam");
        p.button(1)->click();
    }));
    EXPECT_EQ(target.plainText(), "Text of Requiem");
    EXPECT_EQ(names(), QStringList({"Amazing Grace", "Psalm 23", "Requiem Aeternam"}));
}

// After a deletion the prayer shown instead is the one handed back.
TEST_F(Picker, AfterDeletingTheNeighbourShownIsHandedBack) {
    MULTIRICH target;
    MessageScript script;
    EXPECT_TRUE(pick(target, [](DLGPRAYERSELECTION& p) {
        choose(p, "Requiem");
        qf::test::clickInNextModal("OK");
        p.button(3)->click();
        EXPECT_EQ(p.nameField()->text().trimmed(), "Psalm 23");
        p.button(1)->click();
    }));
    EXPECT_EQ(target.plainText(), "Text of Psalm 23");
    EXPECT_EQ(names(), QStringList({"Amazing Grace", "Psalm 23"}));
}

// The rich text's menu offers the picker's formatting and no background
// or merge field.
TEST_F(Picker, TextMenuAlignsAndHasNoBackgroundItems) {
    MULTIRICH target;
    MessageScript script;
    script.answer(MessageAnswer::No);  // save changes? on Cancel
    pick(target, [](DLGPRAYERSELECTION& p) {
        auto* menu = qobject_cast<qf::ContextMenu*>(p.richText()->CONTEXTMENU());
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->menuClass(), "BBTMENU");
        EXPECT_FALSE(menu->item(28338));
        for (int id : {28329, 28330}) EXPECT_FALSE(menu->item(id)->isEnabled()) << id;
        EXPECT_FALSE(p.book()->LCHANGED);
        menu->item(28326)->trigger();  // Center
        EXPECT_EQ(p.richText()->paragraphAlignment(), 3);
        EXPECT_TRUE(p.book()->LCHANGED);
        p.button(4)->click();
    });
    EXPECT_EQ(script.shown().size(), 1);
    EXPECT_EQ(storedText("Amazing Grace"), rtfOf("Text of Amazing Grace"));
}

// Another workstation deletes or renames a listed prayer while the picker is
// up: a click on it says once that it is gone, and the list read again
// highlights the prayer shown before, not the one that moved into the place
// clicked; Select and Return inserts that prayer.
TEST_F(Picker, APrayerGoneElsewhereLeavesTheShownOneHighlightedAndInserted) {
    const struct {
        const char* what;
        std::function<void(qf::rt::Table&)> change;
    } rows[] = {
        {"deleted",
         [](qf::rt::Table& t) {
             stand(t, "Psalm 23");
             ASSERT_TRUE(t.deleteRecord() && t.commit());
         }},
        {"renamed",
         [](qf::rt::Table& t) {
             stand(t, "Psalm 23");
             ASSERT_TRUE(t.fieldPut("PRNAME", "Psalm 23 (King James)") && t.commit());
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        startOver({"Psalm 23", "Amazing Grace", "Requiem"});
        MULTIRICH target;
        MessageScript script;
        EXPECT_TRUE(pick(target, [&](DLGPRAYERSELECTION& p) {
            click(p.list(), "Requiem");
            elsewhere([&](qf::rt::Table& t) {
                row.change(t);
                addTo(t, "Ave Maria");  // takes the place clicked next
            });
            click(p.list(), "Psalm 23");
            ASSERT_EQ(script.shown().size(), 1);
            EXPECT_EQ(script.shown()[0].caption, "Prayer not found");
            EXPECT_EQ(p.list()->item(1)->text().trimmed(), "Ave Maria");
            EXPECT_EQ(p.nameField()->text().trimmed(), "Requiem");
            ASSERT_TRUE(p.list()->currentItem());
            EXPECT_EQ(p.list()->currentItem()->text().trimmed(), "Requiem");
            EXPECT_EQ(highlighted(p.list()), QStringList({"Requiem"}));
            QTest::mouseClick(p.button(1), Qt::LeftButton);  // Select and Return
        }));
        EXPECT_EQ(target.plainText(), "Text of Requiem");
        EXPECT_EQ(script.shown().size(), 1);
    }
}

TEST_F(Picker, PrayerTextMatchesWholeNamesOnly) {
    MessageScript script;
    const struct {
        const char* name;
        bool found;
    } cases[] = {{"Psalm 23", true}, {"  Psalm 23  ", true},
                 {"Psalm", false},   {"psalm 23", false},
                 {"", false},        {"Psalm 23 and more", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = prayerText(c.name);
        EXPECT_EQ(text.has_value(), c.found);
        if (text) {
            EXPECT_EQ(*text, rtfOf("Text of Psalm 23"));
        }
    }
}

TEST_F(Picker, UnreachableNetworkFolderReadsHereAndWarnsOnce) {
    // The table object answers the warning; the prayer code shows it.
    const QString saved = qf::GNETPATH;
    qf::GNETPATH = path("gone/");
    MessageScript script;
    EXPECT_EQ(prayerText("Psalm 23"), rtfOf("Text of Psalm 23"));
    qf::GNETPATH = saved;
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].caption, "Invalid network path");
    EXPECT_EQ(script.shown()[0].text,
              "No data files could be found, local data files will be used.");
}

TEST_F(Picker, NothingToChooseInsertsNothingAndSaysSo) {
    // Every prayer gone: the picker opens empty.
    {
        qf::rt::Table t;
        ASSERT_TRUE(t.open(path("prayers.dbf"), {false, false}));
        ASSERT_TRUE(t.zap());
        ASSERT_TRUE(t.close());
        reindex();
    }
    MULTIRICH target;
    target.setValue(rtfOf("old words"));
    MessageScript script;
    EXPECT_FALSE(pick(target, [](DLGPRAYERSELECTION& p) {
        EXPECT_EQ(p.list()->count(), 0);
        p.button(1)->click();
    }));
    EXPECT_EQ(target.plainText(), "old words");
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].caption, "Prayer not found");
}

}  // namespace

// A put-right lets go of the picker's table while it is up (the next use
// opens it again), maybe with another workstation's restore putting other
// records in place meanwhile: Select and Return hands back the prayer shown
// and a store writes only that prayer.
TEST_F(Picker, AfterTheTableWasLetGoThePrayerShownIsTheOneStoredAndHandedBack) {
    const struct {
        const char* what;
        bool restored;  // the first prayer gone: Requiem has Amazing Grace's number
        bool edited;
    } rows[] = {
        {"the table as it was, nothing edited", false, false},
        {"the table as it was, edited", false, true},
        {"another prayer at its number, edited", true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        MULTIRICH target;
        MessageScript script;
        if (row.edited) script.answer(MessageAnswer::Yes);                  // save changes?
        if (row.edited && row.restored) script.answer(MessageAnswer::Yes);  // overwrite it?
        QByteArray requiem;
        EXPECT_TRUE(pick(target, [&](DLGPRAYERSELECTION& p) {
            choose(p, "Amazing Grace");
            ASSERT_EQ(qf::rt::Table::letGoIn(path("")), 1);
            if (row.restored) dropAndPack(1);
            requiem = storedText("Requiem").toUtf8();
            if (row.edited) p.richText()->setValue(rtfOf("Amazing grace, how sweet"));
            p.button(1)->click();
        }));
        EXPECT_EQ(target.plainText(),
                  row.edited ? "Amazing grace, how sweet" : "Text of Amazing Grace");
        if (row.edited)
            EXPECT_TRUE(storedText("Amazing Grace").contains("Amazing grace, how sweet"));
        else
            EXPECT_EQ(storedText("Amazing Grace"), rtfOf("Text of Amazing Grace"));
        EXPECT_EQ(storedText("Requiem").toUtf8(), requiem);
        EXPECT_EQ(script.shown().size(), (row.edited ? 1 : 0) + (row.restored ? 1 : 0));
        if (row.restored) {
            EXPECT_EQ(script.shown().value(1).text, "Overwrite existing prayer?");
        }
        // The next row starts from the three prayers.
        startOver({"Psalm 23", "Amazing Grace", "Requiem"});
    }
}

// Another workstation saves the prayer shown while the picker's table was
// let go: the picker's store writes nothing and says so; the clerk's text
// stays, and the next Select and Return stores it knowingly and hands it
// back.
TEST_F(Picker, APrayerChangedElsewhereIsNotSavedOverUnseen) {
    MULTIRICH target;
    MessageScript script;
    script.answer(MessageAnswer::Yes);  // save changes?
    script.answer(MessageAnswer::Ok);   // changed at another workstation
    script.answer(MessageAnswer::Yes);  // save changes? again
    QString between;
    EXPECT_TRUE(pick(target, [&](DLGPRAYERSELECTION& p) {
        choose(p, "Amazing Grace");
        ASSERT_EQ(qf::rt::Table::letGoIn(path("")), 1);
        saveElsewhere("Amazing Grace", "Saved elsewhere.");
        p.richText()->setValue(rtfOf("Amazing grace, how sweet"));
        QTest::mouseClick(p.button(1),
                          Qt::LeftButton);  // Select and Return: not saved, the picker stays
        between = storedText("Amazing Grace");
        ASSERT_TRUE(p.isVisible());  // the rest acts on the open picker
        EXPECT_TRUE(p.richText()->plainText().contains("Amazing grace, how sweet"));
        QTest::mouseClick(p.button(1), Qt::LeftButton);
    }));
    EXPECT_TRUE(between.contains("Saved elsewhere.")) << between.toStdString();
    ASSERT_EQ(script.shown().size(), 3);
    EXPECT_EQ(script.shown()[1].caption, "Prayer not saved");
    EXPECT_TRUE(script.shown()[1].text.startsWith(
        "The prayer \"Amazing Grace\" was changed at another workstation after it was shown "
        "here: nothing was saved."))
        << script.shown()[1].text.toStdString();
    EXPECT_EQ(target.plainText(), "Amazing grace, how sweet");
    EXPECT_TRUE(storedText("Amazing Grace").contains("Amazing grace, how sweet"));
}
