#include "controls/editorprompts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QToolBar>

#include "runtime/gui/messagebox.h"

using qf::rt::MessageAnswer;
using qf::rt::MessageScript;

TEST(EditorPromptsTest, StatusTextFollowsTheDisabledModeButton) {
    EXPECT_EQ(qf::WINSTATUS(nullptr), " ");
    QToolBar bar;
    QMap<int, QAction*> buttons;
    for (const int id : {13121, 13122, 13123, 13124, 4000}) {
        buttons[id] = bar.addAction(QString::number(id));
        buttons[id]->setData(id);
    }
    EXPECT_EQ(qf::WINSTATUS(&bar), "");
    buttons[4000]->setEnabled(false);  // not a mode button
    EXPECT_EQ(qf::WINSTATUS(&bar), "");
    const struct {
        QList<int> disabled;
        const char* text;
    } cases[] = {
        {{13121}, "SELECT MODE - Click '?' for options"},
        {{13122}, "TEXT MODE - Click '?' for options"},
        {{13123}, "PREVIEW MODE - Click '?' for options"},
        {{13124}, "BACKGROUND MODE - Click '?' for options"},
        {{13121, 13122}, "TEXT MODE - Click '?' for options"},
        {{13124, 13123}, "PREVIEW MODE - Click '?' for options"},
    };
    for (const auto& c : cases) {
        for (const int id : {13121, 13122, 13123, 13124})
            buttons[id]->setEnabled(!c.disabled.contains(id));
        EXPECT_EQ(qf::WINSTATUS(&bar), c.text);
    }
}

TEST(EditorPromptsTest, SaveQuestionsAnswerAsAsked) {
    const struct {
        const char* caption;
        MessageAnswer answer;
        int result;
        const char* shown;
    } cases[] = {
        {"Changes to Prayer Cards   ", MessageAnswer::Yes, 1, "Changes to Prayer Cards"},
        {"", MessageAnswer::No, 2, "Changes have been made."},
        {"Changes to Bookmarks", MessageAnswer::Cancel, 3, "Changes to Bookmarks"},
    };
    for (const auto& c : cases) {
        MessageScript script;
        script.answer(c.answer);
        EXPECT_EQ(qf::SAVER(nullptr, c.caption), c.result);
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, c.shown);
        EXPECT_EQ(script.shown()[0].text, "Save those changes?");
        EXPECT_EQ(script.shown()[0].buttons, qf::rt::MessageButtons::YesNoCancel);
    }
    {
        MessageScript script;  // closed without an answer
        EXPECT_EQ(qf::SAVER(nullptr), 3);
    }
    MessageScript script;
    script.answer(MessageAnswer::Yes).answer(MessageAnswer::No);
    EXPECT_TRUE(qf::SAVEIT(nullptr));
    EXPECT_FALSE(qf::SAVEIT(nullptr));
    EXPECT_EQ(script.shown()[0].caption, "Changes have been made.");
    EXPECT_EQ(script.shown()[0].buttons, qf::rt::MessageButtons::YesNo);
}
