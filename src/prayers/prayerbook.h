#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "data/shownrecord.h"
#include "data/tables.h"

class QLineEdit;
class QListWidget;
class QWidget;

namespace qf {
class MULTIRICH;
}

namespace qf::prayers {

// The editing of the prayer library that the library window and the prayer
// picker share: the window's own prayers table object (its current record
// is the prayer shown), the list of names, the name field and the rich text.
// A prayer shown for editing is locked; when the lock is refused and the
// user gives up, it is shown read-only. Every store needs this object's own
// lock on the record it writes, and is committed at once. The name field
// takes no more than the 30 characters the name column stores.
class PrayerBook : public QObject {
    Q_OBJECT
public:
    // `readOnlyChanged` is told whenever the shown prayer turns read-only
    // (true) or editable (false); the window greys its buttons from it.
    PrayerBook(QWidget* owner, QListWidget* list, QLineEdit* name, MULTIRICH* text,
               std::function<void(bool)> readOnlyChanged);
    ~PrayerBook() override;

    // The window's values.
    bool LNEWPRAYER = false;
    QString CPFONT;  // font descriptor of the shown prayer
    bool LCHANGED = false;
    QString CPNAME;  // name of the prayer last chosen, without trailing blanks

    data::CPPRAYERS* table() const { return table_.get(); }
    // A prayer is current when the table stands on a record.
    bool current() const;
    // The prayer shown is locked by this object.
    bool ownsLock() const;
    bool readOnly() const { return readOnly_; }
    // The shown prayer's stored text cannot be read (its memo block is
    // damaged): it is shown empty and read-only.
    bool unreadable() const { return unreadable_; }
    // Whether the current prayer's stored text can be read; when not, says
    // so (prayerTextProblem), so that it is never picked or saved over.
    bool textReadable();

    // Opens the table, fills the list and shows the first prayer (locked);
    // on an empty table the fields are empty and the focus is in the name
    // field. `trimName` shows the name without its padding. False, with
    // nothing filled, when the table cannot be opened for any cause (told
    // to the user with what frees it): a window then does not open.
    bool open(bool trimName);
    // Closes the table, releasing its lock.
    void close();

    // The list of names, from a second, read-only table object.
    void LISTFILL();
    // The list read again as the library is used (a prayer chosen or
    // clicked again, the window active again), so that prayers added or
    // deleted at another workstation show; the prayer shown stays
    // highlighted.
    void readListAgain();
    // Takes the lock of the current record, asking Retry or Cancel while
    // another workstation holds it; Cancel shows the prayer read-only. A
    // stored prayer is current then, so no new prayer is being composed.
    // The record is read again once the loop ends, as a click finds it:
    // false, no lock held and no prayer current, where it no longer holds
    // the prayer it held as the loop began (deleted or renamed at another
    // workstation while the clerk waited); the caller says so.
    bool lockLoop(const QString& caption = QStringLiteral("Network lock unattainable"));
    // The current prayer into the fields: its font (the default one for a
    // blank face), name, text and list selection.
    void showWithDefault(bool trimName);
    // The same with the font as stored; clears the changed flags.
    void fillFromRecord();
    void UPDATEDISABLE(bool readOnly);

    // Stores the shown prayer: a new one (or what is typed while no prayer
    // is shown) is appended, or overwrites a prayer of the same name after
    // asking; a stored one is written in place, a new name renaming it
    // unless another prayer has that name (then asking whether to overwrite
    // that one). The question says so where that prayer was added at
    // another workstation since the list was read. False, with a message,
    // when nothing was stored.
    bool SAVE();
    // Asks whether to save unsaved changes: true to go on (saved, or the
    // changes dropped through `drop`), false when the save failed and the
    // step that asked should stop.
    bool offerSave(const std::function<void()>& drop);

    // A list choice: offers to save, then shows and locks the chosen prayer,
    // and reads the list again. A failed save puts the list back on the
    // prayer shown; a prayer no longer in the table is said to be gone. The
    // list's highlight is put on the prayer shown again once the list's own
    // handling of the click or key is done.
    void choose(bool trimName);
    // Starts a new prayer: the lock is released and the fields emptied.
    // False when unsaved changes of a new prayer could not be saved.
    bool newPrayer();
    // Deletes the shown prayer after the confirmation and shows the next
    // one (the one before when it was the last). `beep` sounds when no
    // prayer is current; a prayer shown that is no longer in the table
    // (found so as the table opened again) is said to be gone.
    void deletePrayer(const QString& lockCaption, const std::function<void()>& beep);
    // Cancel changes: offers to save, or shows the stored prayer again.
    void cancelChanges();

    // The font dialog for the selection, or the word at the caret.
    void RTFCHANGEFONT(QWidget* parent);
    // Paragraph alignment of the selection (1 left, 2 right, 3 centre, 4 justify).
    void align(int code);

    // Marks the shown prayer changed unless the fields are being filled.
    void edited();

    // The default font and colour for the rich text from `descriptor`.
    void applyFont(const QString& descriptor);
    void selectInList(const QString& name);
    // The list's highlight on the prayer shown, on none without one.
    void highlightShown();
    void clearFlags();

    // Opens the table again where a put-right let go of it (Table::letGoIn),
    // on the very prayer shown (its record number and name both as shown),
    // whose lock it takes again where it held it. Where that record holds
    // another prayer or none, the table stands on none: the prayer on screen
    // becomes a new one, which a Save adds (asking before it overwrites a
    // prayer of its name), and a Delete says it is gone.
    void openAgain();

private:
    bool write(bool newRecord, const QString& name);
    // With the shown prayer's lock held: whether it holds what was shown.
    // Where another workstation changed it, nothing is done: `caption` and
    // `notDone` say so, the window stands on the prayer as stored (shown
    // when the clerk changed nothing, the clerk's changes kept on screen
    // otherwise, for a Save that then stores them knowingly). Where it is
    // gone, the window stands on none, as lostShown() leaves it.
    bool holdsShown(const QString& caption, const QString& notDone);
    // The prayer shown is in the table no longer: what is on screen is kept
    // as a prayer not stored, and nothing acts on a record it does not show.
    void lostShown();
    // The prayer `chosen` from the list is gone (renamed or deleted at
    // another workstation since the list was read): the list is read again,
    // the prayer shown before is shown again where it is still there, and
    // that is said once.
    void chosenGone(const QString& chosen, bool trimName);
    // The name of the current prayer, without trailing blanks; empty with none.
    QString currentName() const;
    bool overwriteLock();
    bool reportWrite(const QString& why);
    // A save stopped between adding its record and writing it (the program
    // killed, the power gone) leaves a record with nothing in it. Such a
    // record whose lock is free has no writer any more: it goes as a deleted
    // one does.
    void dropAbandoned();
    void toEnd();  // no prayer current
    // The current prayer's stored text into the rich text, empty without
    // one. A text that cannot be read is named, the first time in this
    // window, and leaves the prayer read-only.
    void showStoredText();

    QWidget* owner_;
    QListWidget* list_;
    QLineEdit* name_;
    MULTIRICH* text_;
    std::function<void(bool)> readOnlyChanged_;
    std::unique_ptr<data::CPPRAYERS> table_;
    data::ShownRecord shown_{{QStringLiteral("PRNAME")}};
    QString goneName_;     // the prayer shown, not found as the table opened again
    bool relock_ = false;  // its lock was held when the table was let go
    bool readOnly_ = false;
    bool unreadable_ = false;
    bool damageNamed_ = false;  // an unreadable text was named in this window
    bool trimName_ = true;      // the name field shows names without their padding
    int filling_ = 0;           // the fields are being filled: no edit counts
};

}  // namespace qf::prayers
