#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace qf {
class MULTIRICH;
}

namespace qf::prayers {

class PrayerBook;

// "Prayers": the modal picker through which an editor takes a prayer from
// the library into a text object. The user may browse, edit, add and
// delete prayers in it as in the library window. After SHOW, LSELECT tells
// whether the user pressed "Select and Return", and CPNAME names the prayer
// shown at that moment (without trailing blanks; empty when none was).
class DLGPRAYERSELECTION : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QObject* OSELEDIT READ OSELEDIT)
public:
    explicit DLGPRAYERSELECTION(QWidget* owner);
    ~DLGPRAYERSELECTION() override;

    bool LSELECT = false;
    QString CPNAME;

    // Runs the dialog modally; returns when it has ended. It does not open
    // when the prayers table cannot be opened for any cause (told when it
    // was made).
    int SHOW();

    PrayerBook* book() const { return book_; }
    QListWidget* list() const { return list_; }
    QLineEdit* nameField() const { return name_; }
    MULTIRICH* richText() const { return text_; }
    QPushButton* button(int n) const;  // 1 Select and Return, 2 New, 3 Delete, 4 Cancel
    QObject* OSELEDIT() const;

    // Formatting commands of the rich text.
    Q_INVOKABLE void SELECTFONT();
    Q_INVOKABLE void TEXTLEFT();
    Q_INVOKABLE void TEXTCENTER();
    Q_INVOKABLE void TEXTRIGHT();
    Q_INVOKABLE void TEXTJUSTIFY();
    Q_INVOKABLE void ALLSELECT();

    // Ends the dialog unless unsaved changes were to be saved and could not be.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void selectAndReturn();
    void alignChanged(int code);

    QListWidget* list_;
    QLineEdit* name_;
    MULTIRICH* text_;
    QPushButton* buttons_[4];
    PrayerBook* book_;
    bool opened_ = false;
    bool activated_ = false;  // it was the active window once: its list is read again after
};

}  // namespace qf::prayers
