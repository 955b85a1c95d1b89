#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QValidator;

namespace qf {
class DigitPicture;
class SMARTSLE;
}  // namespace qf

namespace qf::addresses {

// What a ZIP field takes: five digits, one character of any kind and four
// digits, each part as far as typed.
QValidator* zipValidator(QObject* parent);

// "Add an address" / "Edit address": the eleven fields of one address. It
// knows no table: the caller sets the values, calls UPDATER to show them and
// reads them back when RESULT is 1 (Save).
class DLGEDITIT : public QDialog {
    Q_OBJECT

public:
    DLGEDITIT(QWidget* owner, bool newRecord);

    QString CLAST;
    QString CFIRST;
    QString CCOMPANY;
    QString CADDRESS1;
    QString CADDRESS2;
    QString CCITY;
    QString CSTATE;
    QString CZIP;
    QString CPHONE;
    QString CCODE;
    QString EMAIL;
    int RESULT = 0;

    int SHOW();
    // Shows each value, trailing blanks removed, in its field.
    void UPDATER();

    // SINGLELINEEDIT1 .. SINGLELINEEDIT11, in focus order; null otherwise.
    SMARTSLE* field(int n) const;

    // The accepted state codes, in the order the list shows them.
    static const QStringList& stateCodes();
    // A state text passes when blank or exactly an accepted code; a phone
    // text when it holds no digit or all ten. The phone field takes digits
    // only, in order, into "999-999-9999", and shows a stored number so.
    static bool stateAccepted(const QString& text);
    static bool phoneAccepted(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Refuses a State or Phone that does not pass, Save telling what is
    // wrong with the phone.
    void save();
    // Beeps, or with `explain` says what is wrong with the phone, and puts
    // the focus back into `edit` when its text is refused; true when it
    // passes.
    bool check(SMARTSLE* edit, bool explain = false);
    QString* valueOf(int n);

    bool newRecord_;
    SMARTSLE* fields_[11];
    DigitPicture* phonePicture_;
};

}  // namespace qf::addresses
