#pragma once

#include <QString>

#include "data/steprights.h"
#include "data/tableproblem.h"

class QObject;
class QToolBar;
class QWidget;

namespace qf::rt {
class Table;
}

namespace qf {

// The shell tool bar's items carry these menu identifiers as their action
// data. Of the mode buttons, the button of the current mode is the disabled one.
enum ToolItem : int {
    QuickHelpItem = 13109,
    SelectFontItem = 13110,
    LeftItem = 13111,
    CenterItem = 13112,
    RightItem = 13113,
    JustifyItem = 13114,
    SaveItem = 13115,
    PrintItem = 13117,
    SelectPrayerItem = 13119,
    HebrewDatesItem = 13120,
    SelectModeButton = 13121,
    TextModeButton = 13122,
    PreviewModeButton = 13123,
    BackgroundModeButton = 13124,
    NoModeItem = 13125,
    BoldItem = 13130,
    ItalicItem = 13131,
    UnderlineItem = 13132,
    ColorItem = 13133,
};

// The status-bar text of the mode whose button is disabled (preview, text,
// select, background: the first in that order wins); empty when every mode
// button is enabled; a single blank without a tool bar.
QString WINSTATUS(const QToolBar* toolBar);

// "Save those changes?" under `caption` (trailing blanks removed; "Changes
// have been made." when empty): 1 Yes, 2 No, 3 Cancel or closed.
int SAVER(QWidget* owner, const QString& caption = QString());
// The same question with Yes and No only; true for Yes.
bool SAVEIT(QWidget* owner);

// Asks for a picture file in an open-file dialog whose first filter, "All
// Pictures", is selected; the chosen file name, empty when cancelled.
QString GETIMAGEFILE(QWidget* owner);

// The owner's object value OEDIT1 to OEDIT10 of number `n`; none for another
// number or when the owner has no such value.
QObject* _GETFIELDOBJ(const QObject* owner, int n);

// Shows the warning _GETNETPATH answered (a table object's folderWarning())
// in an "Invalid network path" box; nothing when it is empty, nor when it
// was shown already within the running user action (NetPathWarningOnce).
void showNetPathWarning(const QString& warning);

// What to tell the user about a table that cannot be used (data/tableproblem.h).
using data::tableFailure;
using data::tableProblem;
using data::unreadableProblem;

// Shows tableProblem() in a warning box when `table` could not be opened,
// another workstation's exclusive use among the reasons, once per file and
// reason within the running user action (NetPathWarningOnce). Answers
// whether the table is open.
bool checkTable(const QString& what, const rt::Table& table);
// Where two or more files of the tables a step opens (`tables`: each table
// file and its memo file) refuse this user what the step needs of them,
// shows them all in one warning box with one remedy that frees them
// (data::stepRefusal), and answers false. True otherwise: a table alone is
// told by checkTable.
bool checkStepRights(const QList<data::StepTable>& tables);
// While an object of this class lives, checkTable shows nothing: what a
// Save refreshes once it wrote is no part of what the Save tells.
class TablesUntold {
public:
    TablesUntold();
    ~TablesUntold();
    TablesUntold(const TablesUntold&) = delete;
    TablesUntold& operator=(const TablesUntold&) = delete;
};

// Counts the open policy's refusal of the tables in `folder`, told
// otherwise, as named within the running user action: checkTable shows no
// table of that folder it refuses.
void guardedFolderTold(const QString& folder);

// One user action (a menu command, the start of the program) opens several
// tables; while an object of this class lives, their warnings about the
// network folder are shown once, and each table that cannot be opened is
// named once. Nested objects share the outermost one's.
class NetPathWarningOnce {
public:
    NetPathWarningOnce();
    ~NetPathWarningOnce();
    NetPathWarningOnce(const NetPathWarningOnce&) = delete;
    NetPathWarningOnce& operator=(const NetPathWarningOnce&) = delete;
};

}  // namespace qf
