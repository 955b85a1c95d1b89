#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace qf::rt {
class Table;
}

namespace qf {

// The longest design name the layouts table stores (LODE).
inline constexpr int kDesignNameLength = 40;

// The design chooser: the stock formats of one product by description and
// the saved designs of the chosen format by name. Delete and rename change
// the layouts table under a record lock. The designs list is read again as
// it is used (a format or a design chosen, or clicked again where it was
// chosen already, Open pressed) and when the
// chooser is active again, so that what other workstations saved, renamed
// or deleted shows; Open on a design gone elsewhere says so and stays. The
// owner reads the public values after SHOW() and then destroys the dialog.
class DLGSELECTLAYOUT : public QDialog {
    Q_OBJECT
public:
    // `format`: the editor's format code; `title`: the caption (empty keeps
    // "Select a ticket layout"); `productKey`: its first two characters pick
    // the product; `lastDesign`: the design to preselect, empty for the
    // product's newest one.
    DLGSELECTLAYOUT(QWidget* owner, const QString& format, const QString& title,
                    const QString& productKey, const QString& lastDesign);

    QString CFOR;          // format chosen in the list, trimmed
    QString FID;           // result: chosen format code, trimmed
    QString LDE;           // result: chosen design as stored, empty for a new one
    bool LRNMDEL = false;  // a design was deleted or renamed here
    int RESULT = 0;        // 1 when a choice was made

    // Runs the dialog; it does not open (RESULT stays 0) when a table it
    // lists could not be opened for reading and writing, which the set-up
    // has told (every file of them that refuses this user in one box): a
    // list read from no table would pass for a product without designs, and
    // its Delete and Rename write the layouts. Delete and Rename ask nothing
    // where the layouts table cannot be opened for the change: they say why,
    // and change nothing. Delete takes the design's lock before it asks.
    int SHOW();
    void done(int result) override;
    bool refused() const { return refused_; }

    QListWidget* formatList() const { return formats_; }
    QListWidget* designList() const { return designs_; }

private:
    void formatChanged();
    void openDesign();
    void newDesign();
    void deleteDesign();
    void renameDesign();
    // Fills the designs list with the designs of CFOR; false when none.
    bool fillDesigns(rt::Table& layouts);
    // The same, the design `chosen` chosen again where it is listed (the
    // first otherwise, and false).
    bool listDesigns(rt::Table& layouts, const QString& chosen);
    // Reads the designs list again, the design chosen staying chosen; where
    // it is no longer there (renamed or deleted elsewhere), false, the first
    // chosen instead, and told where `tellGone`. A table that does not open
    // or read keeps the list, as though the design were there.
    bool readDesignsAgain(bool tellGone);

protected:
    void changeEvent(QEvent* event) override;

private:
    void setDesignButtons(bool enabled);
    QString selectedFormat() const;
    QString selectedDesign() const;

    QString productKey_;
    bool refused_ = false;
    bool activated_ = false;  // it was the active window once: its list is read again after
    QListWidget* formats_;
    QListWidget* designs_;
    QPushButton* open_;
    QPushButton* rename_;
    QPushButton* delete_;
};

// Tells that the design `name` is no longer in the layouts table.
void tellDesignGone(QWidget* owner, const QString& name);

// Asks for a design's new name; only a name that no design of `format`
// bears, letter case aside, and that fits the table is accepted; a name
// refused is said and the dialog stays open.
class DLGRENAMELAYOUT : public QDialog {
    Q_OBJECT
public:
    DLGRENAMELAYOUT(QWidget* owner, const QString& currentName, const QString& format);

    QString CNEWNAME;  // the accepted name, trimmed
    int RESULT = 0;

    int SHOW();
    void done(int result) override;
    QLineEdit* nameField() const { return name_; }

private:
    void ok();

    QString format_;
    QLineEdit* name_;
};

// Asks for the name to save a design under and warns before an existing
// design of the same format is overwritten. A name the table cannot keep
// (too long, a letter it cannot store) is refused with a message and the
// dialog stays open. Writes nothing.
class DLGSAVELAYOUT : public QDialog {
    Q_OBJECT
public:
    // `caption` empty keeps "Save this layout". With `viewOnly`, the design
    // was opened without its lock and may be saved only under another name
    // than `name`.
    DLGSAVELAYOUT(QWidget* owner, const QString& caption, const QString& name,
                  const QString& format, bool viewOnly = false);

    QString CLAY;  // after Save: the name to save under, trimmed
    QString CFOR;
    int RESULT = 0;  // 1 saved, 0 cancelled
    // After Save: the design of that name was there and the user agreed to
    // overwrite it.
    bool overwriteConfirmed = false;
    // Asked, where a design of the name typed is there, before the clerk is
    // asked to overwrite it (`found`, its name as stored without blanks):
    // false ends the dialog without a result, the caller having told why.
    std::function<bool(const QString& found)> beforeOverwrite;

    int SHOW();
    void done(int result) override;
    QLineEdit* nameField() const { return name_; }

private:
    void save();

    QString openedName_;
    bool viewOnly_;
    QLineEdit* name_;
};

// Asks whether the stored design `found` (a template when its name begins
// with "<TW>") may be overwritten; true for OK.
bool confirmOverwrite(QWidget* owner, const QString& found);

// Locks the current record of `table`; while the lock is refused asks
// "Network lock unattainable" with `text` and Retry/Cancel. False when the
// user gave up.
bool lockWithRetry(rt::Table& table, const QString& text);

}  // namespace qf
