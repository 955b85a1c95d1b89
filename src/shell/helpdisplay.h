#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace qf::shell {

// The shell's help display over the help file of the start folder. A topic
// is shown by its name: the help file opens at the topic's page where the
// desktop's viewer can be told a page, and at its start otherwise.
class HelpDisplay {
public:
    HelpDisplay(QWidget* owner, const QString& fileName) : owner_(owner), fileName_(fileName) {}

    const QString& fileName() const { return fileName_; }
    // Shows `topic`; a failure is said in a message box over `owner`, by
    // default the display's own.
    void SHOW(const QString& topic, QWidget* owner = nullptr) const;

    // The page of the help file that `topic` names; empty for a name the
    // help file has no page for.
    static QString page(const QString& topic);
    // Every topic name the program shows.
    static QStringList topics();
    // The topic of a dialog or widget, or of the nearest window it belongs
    // to that has one; "Contents", as F1 in an editor, for the others.
    static QString dialogTopic(const QWidget* dialog);

private:
    QWidget* owner_;
    QString fileName_;
};

// F1 in a modal dialog, or in a window of its own beside the shell (the
// Calendar Reference), shows the window's topic of `help`, as F1 in the
// shell and its editors shows the help: the shell's own shortcut reaches
// neither. F1 in a child window of the shell that has a topic (the prayer
// library) shows that topic rather than the contents the shell's shortcut
// shows. Watches the whole application while `shell` lives.
class WindowHelpKey : public QObject {
    Q_OBJECT

public:
    WindowHelpKey(const HelpDisplay& help, QWidget* shell);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HelpDisplay help_;
    QWidget* shell_;
};

}  // namespace qf::shell
