#pragma once

#include <QMdiSubWindow>
#include <QPointer>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace qf {
class MULTIRICH;
namespace shell {
class STANDARDSHELLWINDOW;
}
}  // namespace qf

namespace qf::prayers {

class PrayerBook;

// "View/Edit prayers": the shell's child window over the prayer library.
// It lists the prayers by name, shows the chosen one as rich text under its
// record lock (read-only when the user gives up waiting for the lock), and
// saves, creates, renames and deletes prayers. While it is active the
// shell's font tool bar acts on its rich text.
class PRAYERSELECTION : public QMdiSubWindow {
    Q_OBJECT
    Q_PROPERTY(QObject* OSELEDIT READ OSELEDIT)
public:
    explicit PRAYERSELECTION(shell::STANDARDSHELLWINDOW* owner);
    ~PRAYERSELECTION() override;

    bool LSELECT = false;  // left through Return
    // False when the prayers table cannot be opened for any cause (told to
    // the user): the window is then not shown.
    bool opened() const { return opened_; }

    PrayerBook* book() const { return book_; }
    QListWidget* list() const { return list_; }
    QLineEdit* nameField() const { return name_; }
    MULTIRICH* richText() const { return text_; }
    // 1 Save, 2 New, 3 Delete, 4 Cancel changes, 5 Edit, 6 Return.
    QPushButton* button(int n) const;
    QObject* OSELEDIT() const;
    // The folder of the prayers table the window keeps until it closes,
    // whatever folder the preferences name meanwhile; empty without one.
    Q_INVOKABLE QString tablesFolder() const;

    // Centres the window in the shell's client area where it fits.
    void place();

    Q_INVOKABLE bool SAVE();
    Q_INVOKABLE void TEXTLEFT();
    Q_INVOKABLE void TEXTCENTER();
    Q_INVOKABLE void TEXTRIGHT();
    Q_INVOKABLE void TEXTJUSTIFY();
    Q_INVOKABLE void FONTBOLD();
    Q_INVOKABLE void FONTITALIC();
    Q_INVOKABLE void FONTUNDERLINE();
    Q_INVOKABLE void FONTCOLOR();
    // The shell's whole text-format state onto the selection, or the word
    // at the caret; the attribute number is not needed.
    Q_INVOKABLE void RTFSETFONT(QObject* control);
    Q_INVOKABLE void RTFSETFONT(QObject* control, int attribute);
    Q_INVOKABLE void SELECTFONT();
    Q_INVOKABLE void ALLSELECT();
    Q_INVOKABLE void ACTIVATE();
    // The quick-help window with the prayer library's text, qhfiles/QHPrayers.rtf.
    Q_INVOKABLE void QUICKHELP();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool opened_ = false;
    void updateDisable(bool readOnly);
    void align(int code, int button);
    void toggle(int button, bool& flag);
    void returnClicked();
    void editClicked();

    QPointer<shell::STANDARDSHELLWINDOW> shell_;
    QListWidget* list_;
    QLineEdit* name_;
    MULTIRICH* text_;
    QPushButton* buttons_[6];
    PrayerBook* book_;
};

}  // namespace qf::prayers
