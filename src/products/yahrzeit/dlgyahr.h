#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace qf {

namespace rt {
class RichEdit;
}
class SLEDATE;

// The remainder of a divided by b with the sign of b; a when b is 0.
int FLOORMOD(int a, int b);

// The name of a Hebrew month numbered from Nisan (12 Adar, "Adar I" in a
// leap year; 13 "Adar II"); empty for a number outside 1-13.
QString _GETHEBREWMONTHNAME(int month, int hebrewYear);

// "Calculate Hebrew Dates": from a civil date of death, the Hebrew date of
// death and the civil dates of twenty yearly anniversaries, both editable
// before the return button hands them over. RESULT is 2 after the return
// button, 0 otherwise. `today` gives the day the dialog counts as today.
class DLGYAHR : public QDialog {
    Q_OBJECT

public:
    explicit DLGYAHR(QWidget* owner = nullptr, std::function<QDate()> today = &QDate::currentDate);

    // The Hebrew date of a civil date as "Tishri 15, 5785", using the
    // after-sunset flag of the last calculation; empty for a date outside
    // the years the calculation covers.
    QString _GETHEBREWDATESTRING(const QDate& date) const;

    // The buttons' commands. Calculate reads the date of death in any of
    // readDate's forms, a two-digit year on or before today, and shows it in
    // the program's; a date it cannot read, one after today or outside the
    // years calculated, or a start year whose twenty anniversaries run past
    // them, clears the results and says why. It shows the dates it
    // calculated and writes them to the exchange file ydate.txt for other
    // programs, never reading that back: replaced whole through the link it
    // may be (atomicWrite), never removed, so that a date refused leaves it
    // as it was; a write refused is told, naming the file and the cause,
    // beside the dates. Return hands over the results
    // while they are those of the date, ticks and start year shown, or were
    // typed by hand without calculating, and says what to do otherwise.
    void calculate();
    void returnDates();

    // Whether the Hebrew date and the anniversary dates go into fields that
    // keep them as they are (rotated texts), where a letter the design table
    // cannot store is refused at Return; rich texts store any letter. Both
    // until told otherwise.
    void setPlainTargets(bool hebrewDate, bool dates) {
        plainHebrewDate_ = hebrewDate;
        plainDates_ = dates;
    }
    // Whether the design has a field dedicated to the dates; without one,
    // Return says that they would go nowhere and keeps the dialog open with
    // them. One until told otherwise.
    void setDedicatedFields(bool any) { dedicatedFields_ = any; }

    int RESULT = 0;
    // Filled by the return button: the Hebrew date of death, the whole
    // anniversary list, and its lines 1-10 and 11-20 each ended by CR LF.
    QString CHDDTEXT;
    QString CAD20TEXT;
    QString CAD01TEXT;
    QString CAD10TEXT;

    SLEDATE* dateField() const { return date_; }
    QCheckBox* afterSunsetBox() const { return afterSunset_; }
    QCheckBox* sephardicBox() const { return sephardic_; }
    QLineEdit* startYearField() const { return startYear_; }
    QLineEdit* hebrewDateField() const { return hebrewDate_; }
    rt::RichEdit* anniversaryList() const { return list_; }

private:
    // What a calculation is made of, as the controls show it.
    struct Inputs {
        QDate death;
        bool afterSunset = false;
        bool sephardic = false;
        int startYear = 0;
        bool operator==(const Inputs&) const = default;
    };

    bool plainHebrewDate_ = true;
    bool plainDates_ = true;
    bool dedicatedFields_ = true;

    void POSTINIT();
    QDate readDeath(const QString& text, bool* twoDigitYear = nullptr) const;
    Inputs shownInputs() const;
    void clearResults();
    // Clears the results and tells the user why.
    void refuse(const QString& why);
    // The list's lines, as shown.
    QStringList listLines() const;

    SLEDATE* date_;
    QCheckBox* afterSunset_;
    QCheckBox* sephardic_;
    QLineEdit* startYear_;
    QLineEdit* hebrewDate_;
    rt::RichEdit* list_;
    std::function<QDate()> today_;
    bool afterSunsetFlag_ = false;
    bool sephardicFlag_ = false;
    // What the results shown were calculated from; none while none are.
    std::optional<Inputs> calculatedFor_;
    // The Hebrew date and list as the last calculation or clearing left
    // them: results that differ without a calculation were typed by hand.
    std::pair<QString, QString> calculatedTexts_;
};

}  // namespace qf
