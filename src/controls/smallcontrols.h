#pragma once

#include <QLineEdit>
#include <QList>
#include <QSet>
#include <QTableView>

class QListWidget;

namespace qf {

// A window's controls in the order of their creation.
QList<QWidget*> ACONTROLS(const QWidget* window);

// A one-line edit of a form whose Up and Down keys move to the previous and
// next SMARTSLE of the same window (staying at the first and the last) and
// whose Enter key moves to the next (after the last to the first), each
// selecting the whole text of the edit reached. Keys act on release, once
// per release however long they are held, and only when they were pressed
// in this edit: the release of a key that closed a message box, or that
// was pressed before the edit had the focus, moves nothing.
class SMARTSLE : public QLineEdit {
    Q_OBJECT

public:
    explicit SMARTSLE(QWidget* owner = nullptr);

    // The moves, from `edit` (normally this edit); each answers the edit.
    Q_INVOKABLE SMARTSLE* NEXTSLE(SMARTSLE* edit);
    Q_INVOKABLE SMARTSLE* SLEDOWN(SMARTSLE* edit);
    Q_INVOKABLE SMARTSLE* SLEUP(SMARTSLE* edit);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QSet<int> pressed_;  // keys pressed here and not yet released
};

// A one-line edit in which Enter moves on as Tab does, on the release of an
// Enter pressed in it.
class SLESPECIAL : public QLineEdit {
    Q_OBJECT

public:
    explicit SLESPECIAL(QWidget* owner = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QSet<int> pressed_;
};

// A grid that edits nothing: a double click asks the window around it for
// its record editor (OPENEDIT of the owner's owner, when it has one).
class ROBROWSER : public QTableView {
    Q_OBJECT

public:
    explicit ROBROWSER(QWidget* owner = nullptr);

private:
    void CELLDOUBLECLICK();
};

// The 1-based number of the first entry whose text, without blanks around
// it, equals `text` without blanks around it, exactly and with case; that
// entry becomes the current one. 0, leaving no entry current, when none
// matches.
int FINDITEMCS(QListWidget* list, const QString& text);

}  // namespace qf
