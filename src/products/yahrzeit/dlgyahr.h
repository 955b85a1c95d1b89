#pragma once

#include <QDate>
#include <QDialog>
#include <QString>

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
// button, 0 otherwise.
class DLGYAHR : public QDialog {
    Q_OBJECT

public:
    explicit DLGYAHR(QWidget* owner = nullptr);

    // The Hebrew date of a civil date as "Tishri 15, 5785", using the
    // after-sunset flag of the last calculation; empty for a date outside
    // 1584-2999.
    QString _GETHEBREWDATESTRING(const QDate& date) const;

    // The buttons' commands. Calculate reads the date of death in any of
    // readDate's forms and shows it in the program's; a date it cannot read
    // clears the results and says what to type.
    void calculate();
    void returnDates();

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
    void POSTINIT();
    void clearResults();
    // The list's lines, as shown.
    QStringList listLines() const;

    SLEDATE* date_;
    QCheckBox* afterSunset_;
    QCheckBox* sephardic_;
    QLineEdit* startYear_;
    QLineEdit* hebrewDate_;
    rt::RichEdit* list_;
    bool afterSunsetFlag_ = false;
    bool sephardicFlag_ = false;
    // The date the results shown were calculated for; invalid when none.
    QDate calculatedFor_;
};

}  // namespace qf
