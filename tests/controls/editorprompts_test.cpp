#include "controls/editorprompts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QToolBar>

#include "harness/modal.h"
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

TEST(EditorPromptsTest, ImageFileDialogOffersThePictureTypesAndAnswersTheChoice) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString photo = dir.filePath("Photo.JPG");
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QStringList filters;
    QString selected;
    QStringList listed;
    qf::test::onNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        filters = dialog->nameFilters();
        selected = dialog->selectedNameFilter();
        dialog->setDirectory(dir.path());
        dialog->selectFile(photo);
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(qf::GETIMAGEFILE(nullptr), photo);
    ASSERT_EQ(filters.size(), 6);
    EXPECT_TRUE(filters[0].startsWith("All Pictures ("));
    EXPECT_EQ(selected, filters[0]);
    const QStringList names = {"All Pictures",
                               "All files",
                               "BMP - OS/2 or Windows Bitmap",
                               "JPG - JPEG - JFIF Compliant",
                               "PCX - Zsoft Paintbrush",
                               "TIF - Tagged Image File Format"};
    for (int i = 0; i < names.size(); ++i) EXPECT_EQ(filters[i].section(" (", 0, 0), names[i]);
    for (const char* type : {"*.bmp", "*.jpg", "*.pcx", "*.tif", "*.JPG"})
        EXPECT_TRUE(filters[0].contains(type)) << type;

    qf::test::onNextModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(qf::GETIMAGEFILE(nullptr), "");
}

TEST(EditorPromptsTest, FieldObjectsAreTheOwnersNumberedEditValues) {
    QObject owner;
    QObject first, tenth;
    owner.setProperty("OEDIT1", QVariant::fromValue<QObject*>(&first));
    owner.setProperty("OEDIT10", QVariant::fromValue<QObject*>(&tenth));
    EXPECT_EQ(qf::_GETFIELDOBJ(&owner, 1), &first);
    EXPECT_EQ(qf::_GETFIELDOBJ(&owner, 10), &tenth);
    for (const int n : {0, 2, 11, -1}) EXPECT_EQ(qf::_GETFIELDOBJ(&owner, n), nullptr) << n;
    EXPECT_EQ(qf::_GETFIELDOBJ(nullptr, 1), nullptr);
}
