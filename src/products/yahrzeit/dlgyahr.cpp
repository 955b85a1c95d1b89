#include "products/yahrzeit/dlgyahr.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <algorithm>

#include "common/datehelpers.h"
#include "controls/datepicker.h"
#include "controls/editpictures.h"
#include "controls/typedtext.h"
#include "dialogs/dialogcontrols.h"
#include "runtime/fs/atomicfile.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/remedies.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/messagebox.h"
#include "runtime/hebrew/yahrzeitcalc.h"
#include "runtime/richtext/richedit.h"

namespace qf {

namespace {

const QString kCaption = QStringLiteral("Calculate Hebrew Dates");
const QString& kExchangeFile = rt::held(rt::Held::YahrzeitExchange).prefix();
constexpr int kListed = 20;
// Anniversaries the calculation writes; the list shows the first 20.
constexpr int kCalculated = 22;
const QString kCrLf = QStringLiteral("\r\n");

// One list line, in English whatever the locale: "2025  Wednesday  Jan 15".
// A date that could not be read gives an empty line.
QString listLine(const QDate& date) {
    static const char* const kWeekdays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                            "Friday", "Saturday", "Sunday"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (!date.isValid()) return {};
    return QString::number(date.year()).rightJustified(4) + QStringLiteral("  ") +
           QString::fromLatin1(kWeekdays[date.dayOfWeek() - 1]).leftJustified(11) +
           QString::fromLatin1(kMonths[date.month() - 1]) + u' ' +
           QString::number(date.day()).rightJustified(2);
}

}  // namespace

int FLOORMOD(int a, int b) {
    if (b == 0) return a;
    int r = a % b;
    if (r * b < 0) r += b;
    return r;
}

QString _GETHEBREWMONTHNAME(int month, int hebrewYear) {
    static const char* const kNames[] = {"Nisan",  "Iyar",   "Sivan",   "Tammuz", "Av",
                                         "Elul",   "Tishri", "Heshvan", "Kislev", "Tevet",
                                         "Shevat", "Adar",   "Adar II"};
    if (month < 1 || month > 13) return {};
    QString name = QString::fromLatin1(kNames[month - 1]);
    if (month == 12 && QList<int>{0, 3, 6, 8, 11, 14, 17}.contains(FLOORMOD(hebrewYear, 19)))
        name += QStringLiteral(" I");
    return name;
}

DLGYAHR::DLGYAHR(QWidget* owner, std::function<QDate()> today)
    : QDialog(owner), today_(std::move(today)) {
    setObjectName(QStringLiteral("DLGYAHR"));
    setModal(true);
    setWindowTitle(kCaption);
    const rt::DialogUnits du(font());
    setFixedSize(du.size(229, 298));
    if (owner) move(owner->mapToGlobal(du.point(78, 24)));

    date_ = new SLEDATE(this);
    date_->setObjectName(QStringLiteral("SINGLELINEEDIT1"));
    date_->setGeometry(du.rect(73, 7, 48, 12));
    date_->setValidator(
        new DatePicture([this](const QString& text) { return readDeath(text); }, date_));
    afterSunset_ = new QCheckBox(QStringLiteral("After sunset"), this);
    afterSunset_->setObjectName(QStringLiteral("CHECKBOX1"));
    afterSunset_->setGeometry(du.rect(114, 23, 54, 11));
    sephardic_ = new QCheckBox(QStringLiteral("Sephardic"), this);
    sephardic_->setObjectName(QStringLiteral("CHECKBOX2"));
    sephardic_->setGeometry(du.rect(175, 23, 51, 11));
    makeLabel(this, "FIXEDTEXT1", QStringLiteral("Enter date of death:"), du.rect(7, 9, 65, 12));
    makeLabel(this, "FIXEDTEXT2", QStringLiteral("Calendar start year:"), du.rect(6, 26, 65, 12));
    startYear_ = new QLineEdit(this);
    startYear_->setObjectName(QStringLiteral("SINGLELINEEDIT2"));
    startYear_->setGeometry(du.rect(73, 23, 29, 12));
    startYear_->setMaxLength(4);
    startYear_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), startYear_));
    auto* calculate = makeButton(this, "PUSHBUTTON1", QStringLiteral("Calculate &Hebrew dates"),
                                 du.rect(34, 44, 86, 12));
    hebrewDate_ = new QLineEdit(this);
    hebrewDate_->setObjectName(QStringLiteral("SINGLELINEEDIT3"));
    hebrewDate_->setGeometry(du.rect(92, 67, 120, 12));
    makeLabel(this, "FIXEDTEXT3", QStringLiteral("Hebrew date of death:"), du.rect(18, 68, 74, 13));
    auto* ret = makeButton(this, "PUSHBUTTON2",
                           QStringLiteral("&Return dates to all dedicated fields on composition"),
                           du.rect(26, 280, 179, 12));
    makeLabel(this, "FIXEDTEXT4", QStringLiteral("Aniversary dates:"), du.rect(20, 84, 59, 12));
    auto* cancel =
        makeButton(this, "PUSHBUTTON3", QStringLiteral("&Cancel"), du.rect(138, 44, 53, 12));
    list_ = new rt::RichEdit(this);
    list_->setObjectName(QStringLiteral("RICHEDIT1"));
    list_->setGeometry(du.rect(17, 95, 195, 178));
    const QFont listFont(QStringLiteral("Courier New"), 8);
    list_->setFont(listFont);
    list_->document()->setDefaultFont(listFont);
    list_->setAcceptRichText(false);
    list_->setLineWrapMode(QTextEdit::NoWrap);
    QLabel* hint =
        makeLabel(this, "FIXEDTEXT5", QStringLiteral("<-Right click to select from calendar"),
                  du.rect(122, 9, 104, 13));
    hint->setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 7));

    // Results belong to the date they were calculated for: a date shown
    // that reads otherwise takes them away.
    connect(date_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (calculatedFor_ && readDeath(text) != calculatedFor_->death) clearResults();
    });
    connect(calculate, &QPushButton::clicked, this, &DLGYAHR::calculate);
    connect(ret, &QPushButton::clicked, this, &DLGYAHR::returnDates);
    connect(cancel, &QPushButton::clicked, this, [this] {
        RESULT = 0;
        done(0);
    });
    POSTINIT();
}

void DLGYAHR::POSTINIT() {
    const QDate today = today_();
    date_->setText(today.toString(QLatin1StringView(kDateFormat)));
    startYear_->setText(QString::number(today.year()));
}

QString DLGYAHR::_GETHEBREWDATESTRING(const QDate& date) const {
    const QByteArray digits = rt::hebrewDateDigits(date, afterSunsetFlag_);
    if (digits.size() != 8) return {};
    const QString text = QString::fromLatin1(digits);
    return _GETHEBREWMONTHNAME(text.left(2).toInt(), text.mid(4, 4).toInt()) + u' ' +
           text.mid(2, 2) + QStringLiteral(", ") + text.mid(4, 4);
}

QDate DLGYAHR::readDeath(const QString& text, bool* twoDigitYear) const {
    return readDate(text, today_(), TwoDigitYear::Past, twoDigitYear);
}

DLGYAHR::Inputs DLGYAHR::shownInputs() const {
    Inputs shown{readDeath(date_->text()), afterSunset_->isChecked(), sephardic_->isChecked()};
    const int typedYear = startYear_->text().toInt();
    shown.startYear = typedYear > shown.death.year() ? typedYear : shown.death.year();
    return shown;
}

void DLGYAHR::clearResults() {
    calculatedFor_.reset();
    hebrewDate_->clear();
    list_->clear();
    calculatedTexts_ = {};
}

void DLGYAHR::refuse(const QString& why) {
    // An earlier date's results must not stay beside this text.
    clearResults();
    rt::showMessage(this, kCaption, why, rt::MessageButtons::Ok, rt::MessageIcon::Warning);
    date_->setFocus();
}

void DLGYAHR::calculate() {
    const Inputs in = shownInputs();
    afterSunsetFlag_ = in.afterSunset;
    sephardicFlag_ = in.sephardic;
    calculatedFor_.reset();
    // The exchange file is only ever replaced whole, never removed first: a
    // link the clerk or the IT made to an exchange folder stays a link, and
    // a date refused below leaves the file as it was.
    const QString path = rt::resolvePath(kExchangeFile);
    const QDate& death = in.death;
    const QDate today = today_();
    const QLatin1StringView form(kDateFormat);
    if (!death.isValid()) {
        refuse(QStringLiteral("\"%1\" is not a date. Type the date of death as month, day and "
                              "year, for example 03/05/2024, or right click the field to pick "
                              "it from the calendar.")
                   .arg(date_->text().trimmed()));
        return;
    }
    // A death lies on or before today, in the years the calculation covers.
    const QDate last = std::min(today, QDate(rt::kLastHebrewDateYear, 12, 31));
    if (death.year() < rt::kFirstHebrewDateYear || death > last) {
        const QString where =
            death > today  ? QStringLiteral("after today, %1").arg(today.toString(form))
            : death > last ? QStringLiteral("after the year %1").arg(rt::kLastHebrewDateYear)
                           : QStringLiteral("before the year %1").arg(rt::kFirstHebrewDateYear);
        const QString upTo =
            last == today ? QStringLiteral("today") : QString::number(rt::kLastHebrewDateYear);
        QString why =
            QStringLiteral(
                "The date of death %1 lies %2. Hebrew dates are calculated for "
                "deaths from the year %3 up to %4.")
                .arg(death.toString(form), where, QString::number(rt::kFirstHebrewDateYear), upTo);
        bool twoDigitYear = false;
        readDeath(date_->text(), &twoDigitYear);
        if (death > today && twoDigitYear)
            why += QStringLiteral(
                       " A death a century back needs the year in four digits, for "
                       "example %1.")
                       .arg(death.addYears(-100).toString(form));
        refuse(why);
        return;
    }
    // All twenty anniversaries lie in the years calculated, each with the
    // four-digit year of the exchange file.
    const int latest = rt::lastYahrzeitStartYear(death, in.afterSunset, in.sephardic, kListed);
    if (in.startYear > latest) {
        const QString beyond = QStringLiteral(
                                   "would run past the year %1, the last year the Hebrew dates are "
                                   "calculated for.")
                                   .arg(rt::kLastHebrewDateYear);
        refuse(latest < death.year()
                   ? QStringLiteral("The %1 anniversaries of a death on %2 %3")
                         .arg(QString::number(kListed), death.toString(form), beyond)
                   : QStringLiteral("The calendar start year %1 is too late: %2 anniversaries "
                                    "from it %3 For a death on %4 the start year takes the "
                                    "years up to %5.")
                         .arg(QString::number(in.startYear), QString::number(kListed), beyond,
                              death.toString(form), QString::number(latest)));
        startYear_->setFocus();
        return;
    }
    // The date in the program's form, so that what is shown is what was read.
    date_->setText(death.toString(form));

    hebrewDate_->setText(_GETHEBREWDATESTRING(death));
    // The calculation shifts a death after sunset itself, for the Hebrew date
    // and the anniversaries alike. What is shown is what was calculated here:
    // the exchange file is only written, for others, as another workstation
    // may replace or remove it at any moment.
    const QList<QDate> dates =
        rt::yahrzeitDates(death, afterSunsetFlag_, sephardicFlag_, in.startYear, kCalculated);
    QStringList shown;
    for (int i = 0; i < kListed; ++i) shown << listLine(dates.value(i));
    list_->setPlainText(shown.join(u'\n'));
    calculatedFor_ = in;
    calculatedTexts_ = {hebrewDate_->text(), list_->toPlainText()};
    QString why;
    if (!rt::YahrzeitCalculate(death.day(), death.month(), death.year(), afterSunsetFlag_,
                               sephardicFlag_, in.startYear, kCalculated, path, &why))
        rt::showMessage(this, kCaption,
                        QStringLiteral("The dates shown are this calculation's, but their exchange "
                                       "file could not be written for other programs to read. "
                                       "%1")
                            .arg(rt::sentence(why)),
                        rt::MessageButtons::Ok, rt::MessageIcon::Warning);
}

QStringList DLGYAHR::listLines() const {
    const QString text = list_->toPlainText();
    if (text.isEmpty()) return {};
    return text.split(u'\n');
}

void DLGYAHR::returnDates() {
    // The design gets the dates of what the dialog shows, or what the user
    // typed into the results without calculating; never stale ones.
    const QString hebrew = hebrewDate_->text();
    const QString list = list_->toPlainText();
    const bool typedByHand =
        !calculatedFor_ && (hebrew != calculatedTexts_.first || list != calculatedTexts_.second) &&
        !(hebrew.trimmed().isEmpty() && list.trimmed().isEmpty());
    QString why;
    if (!calculatedFor_ && !typedByHand)
        why = QStringLiteral(
            "There are no dates to return yet. Enter the date of death and "
            "press \"Calculate Hebrew dates\".");
    else if (calculatedFor_ && *calculatedFor_ != shownInputs())
        why = QStringLiteral(
            "The dates shown were calculated before the date of death, After "
            "sunset, Sephardic or the start year changed. Press \"Calculate "
            "Hebrew dates\" again.");
    else if (!dedicatedFields_)
        // Kept here, rather than dropped unseen with the dialog.
        why = QStringLiteral(
            "No field of this design is dedicated to the Hebrew dates, so the dates have "
            "nowhere to go. Choose Cancel, then add a date field (right-click the empty "
            "design in select mode) or dedicate a text field to the dates (right-click it "
            "once it is selected), and return the dates again.");
    if (!why.isEmpty()) {
        rt::showMessage(this, kCaption, why, rt::MessageButtons::Ok, rt::MessageIcon::Warning);
        return;
    }
    // A rotated text keeps what it is given as it is, in the design.
    QList<TypedText> plain;
    if (plainHebrewDate_)
        plain.append({QStringLiteral("The Hebrew date of death"), hebrewDate_, hebrew});
    if (plainDates_) plain.append({QStringLiteral("The list of anniversary dates"), list_, list});
    if (!tablesCanStore(this, kCaption, plain)) return;
    const QStringList lines = listLines();
    CHDDTEXT = hebrewDate_->text();
    CAD20TEXT = lines.join(kCrLf);
    CAD01TEXT.clear();
    CAD10TEXT.clear();
    for (int i = 0; i < qMin<int>(lines.size(), kListed); ++i)
        (i < 10 ? CAD01TEXT : CAD10TEXT) += lines[i] + kCrLf;
    RESULT = 2;
    done(2);
}

}  // namespace qf
