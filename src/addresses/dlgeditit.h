#pragma once

#include <QClipboard>
#include <QDialog>
#include <QString>
#include <QStringList>

class QValidator;

namespace qf {
class DigitPicture;
class SMARTSLE;
}  // namespace qf

namespace qf::addresses {

// What a ZIP limit takes as it is typed, and what a ZIP code of an address
// must be: five digits, one character of any kind and four digits, each
// part as far as typed.
QValidator* zipValidator(QObject* parent);

// "Add an address" / "Edit address": the eleven fields of one address. It
// knows no table: the caller sets the values, calls UPDATER to show them and
// reads them back when RESULT is 1 (Save). Save refuses a letter the
// tables cannot store, naming the field and the letter, and stays open with
// everything as typed. An address begun (an address line, city, state or
// ZIP code given) that a post-card merge would leave out (addressGap: an
// address abroad, with no state code, among them) is saved only once the
// clerk agrees, told what it lacks; a No keeps the dialog open at the first
// field lacking. An address stored so and left so is saved without a
// question.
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
    // A state text passes when blank or exactly an accepted code; a ZIP
    // text when zipValidator takes it whole; a phone text when it holds no
    // digit or all ten. The phone field takes digits only, in order, into
    // "999-999-9999" (a country code 1 in front dropped), and shows a stored
    // number so; a stored text it cannot show so is shown as it is. The ZIP
    // field shows whatever is typed, so that the letters of a postal code
    // from abroad are seen rather than dropped. Save refuses, saying why, a
    // State, ZIP or Phone the clerk changed to a text that does not pass;
    // leaving the field only beeps; after the message the field has the
    // focus with its text selected, so the keys that follow replace it. A
    // paste the phone field cannot take leaves it as it was and says why. A
    // stored value is saved as it is while its field is untouched.
    static bool stateAccepted(const QString& text);
    static bool zipAccepted(const QString& text);
    static bool phoneAccepted(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void save();
    // Whether field `n` (State, ZIP or Phone) holds a text of the clerk's
    // that does not pass.
    bool refused(int n) const;
    // Says what is wrong with field `n` and gives it the focus back, its
    // text selected.
    void explain(int n);
    // Pastes into the phone field what its picture takes, from the
    // clipboard (keys, menu) or the selection (middle button); a paste it
    // cannot take (no digit, too many) leaves the field as it was and says
    // why.
    void pastePhone(QClipboard::Mode mode);
    QString* valueOf(int n);
    // What the address lacks for a post card, as typed or as shown at
    // opening; empty when a merge would print it.
    QString cardGap(bool asShown) const;
    // Whether the address is to be saved as it is for its post card: true
    // when a merge prints it, when it is a name alone, when it lacked the
    // same before, or when the clerk agrees to keep it without one.
    bool keepWithoutCard();

    bool newRecord_;
    SMARTSLE* fields_[11];
    QString shown_[11];  // what UPDATER put into each field
    DigitPicture* phonePicture_;
};

}  // namespace qf::addresses
