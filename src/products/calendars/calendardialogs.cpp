#include "products/calendars/calendardialogs.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <algorithm>

#include "common/datehelpers.h"
#include "controls/datepicker.h"
#include "products/calendars/calendarmonths.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/messagebox.h"
#include "runtime/gui/windowcaption.h"

namespace qf {

namespace {

// Escape closes a field's drop-down calendar keeping the date the field had
// when it opened, whatever pages were turned.
class DropDownEscape : public QObject {
public:
    explicit DropDownEscape(QDateEdit& field)
        : QObject(&field), field_(field), popup_(*field.calendarWidget()->window()) {
        popup_.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &popup_) return false;
        if (event->type() == QEvent::Show) opened_ = field_.date();
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel) && opened_.isValid())
            field_.setDate(opened_);
        return false;
    }

private:
    QDateEdit& field_;
    QWidget& popup_;
    QDate opened_;
};

}  // namespace

SELECTDATES::SELECTDATES(QWidget* owner, int startMonth, int startYear, const QList<QDate>& dates)
    : QDialog(owner), AHDATES(dates) {
    setObjectName(QStringLiteral("SELECTDATES"));
    setWindowTitle(QStringLiteral("Select dates to highlight on calendar"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    const rt::DialogUnits du(font());
    setFixedSize(du.size(271, 172));

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("LISTBOX1"));
    list_->setGeometry(du.rect(9, 23, 103, 138));
    list_->setSortingEnabled(true);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    add_ = new QPushButton(QStringLiteral("&Add calendar selection to list"), this);
    add_->setObjectName(QStringLiteral("PUSHBUTTON1"));
    add_->setGeometry(du.rect(136, 51, 105, 12));
    connect(add_, &QPushButton::clicked, this, &SELECTDATES::add);

    auto* remove = new QPushButton(QStringLiteral("&Delete selected list item"), this);
    remove->setObjectName(QStringLiteral("PUSHBUTTON2"));
    remove->setGeometry(du.rect(136, 74, 105, 12));
    connect(remove, &QPushButton::clicked, this, &SELECTDATES::remove);

    auto* pick = new QLabel(QStringLiteral("Select a calendar date"), this);
    pick->setObjectName(QStringLiteral("FIXEDTEXT1"));
    pick->setGeometry(du.rect(173, 9, 83, 13));
    auto* listed = new QLabel(QStringLiteral("Dates to highlight"), this);
    listed->setObjectName(QStringLiteral("FIXEDTEXT2"));
    listed->setGeometry(du.rect(10, 10, 129, 12));

    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("PUSHBUTTON3"));
    ok->setGeometry(du.rect(160, 112, 54, 12));
    connect(ok, &QPushButton::clicked, this, &SELECTDATES::accept);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("PUSHBUTTON4"));
    cancel->setGeometry(du.rect(161, 136, 53, 12));
    connect(cancel, &QPushButton::clicked, this, &SELECTDATES::reject);

    // The twelve months the calendar shows, opening on the first day.
    const QDate start(startYear, startMonth, 1);
    picker_ = new QDateEdit(this);
    picker_->setObjectName(QStringLiteral("DATETIMEPICKER1"));
    picker_->setGeometry(du.rect(120, 23, 136, 13));
    picker_->setCalendarPopup(true);
    setUpMonthCalendar(*picker_->calendarWidget());
    // Turning the drop-down's page marks a day on it, which the field takes.
    markDayOnEveryPage(*picker_->calendarWidget());
    new DropDownEscape(*picker_);
    // The drop-down opens as wide as its field.
    picker_->calendarWidget()->setMinimumWidth(picker_->width());
    picker_->setDisplayFormat(
        QLocale(QLocale::English, QLocale::UnitedStates).dateFormat(QLocale::LongFormat));
    picker_->setDateRange(start, start.addYears(1).addDays(-1));
    picker_->setDate(start);

    fill();
}

void SELECTDATES::fill() {
    list_->clear();
    for (const QDate& date : AHDATES) {
        auto* item = new QListWidgetItem(calendarDateText(date));
        item->setData(Qt::UserRole, date);
        list_->addItem(item);
    }
    add_->setEnabled(AHDATES.size() < kMostDates);
}

void SELECTDATES::add() {
    const QDate date = picker_->date();
    if (!AHDATES.contains(date)) AHDATES.append(date);
    fill();
}

void SELECTDATES::remove() {
    if (QListWidgetItem* item = list_->currentItem(); item && item->isSelected()) {
        const qsizetype at = AHDATES.indexOf(item->data(Qt::UserRole).toDate());
        if (at >= 0) {
            AHDATES.removeAt(at);
            fill();
        }
    }
    if (AHDATES.size() < kMostDates) add_->setEnabled(true);
}

void SELECTDATES::accept() {
    RESULT = 1;
    QDialog::accept();
}

namespace {

// The refusal of a start month whose twelve months leave the printable years.
QString unprintableStart(int month, const QString& year) {
    return QStringLiteral(
               "A calendar starting in %1/%2 cannot be printed: its twelve months must "
               "lie in the years %3 to %4.")
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(year)
        .arg(kFirstCalendarYear)
        .arg(kLastCalendarYear);
}

}  // namespace

SELECTMONTH::SELECTMONTH(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("SELECTMONTH"));
    setWindowTitle(QStringLiteral("Select Starting Month"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    const rt::DialogUnits du(font());
    setFixedSize(du.size(162, 161));

    calendar_ = new QCalendarWidget(this);
    calendar_->setObjectName(QStringLiteral("MONTHCALENDAR1"));
    calendar_->setGeometry(du.rect(18, 28, 127, 99));
    setUpMonthCalendar(*calendar_);
    // The month shown is the month OK takes; a year typed is taken as typed,
    // two digits with the century dates typed elsewhere take.
    markDayOnEveryPage(*calendar_, [this](const QString& typed) {
        std::optional<int> year = yearDigits(typed);
        if (!year) return TypedYear{0, notAYear(typed, kFirstCalendarYear, kLastCalendarYear)};
        if (typed.size() == 2) year = nearYear(*year, QDate::currentDate());
        const int month = calendar_->monthShown();
        if (*year < kFirstCalendarYear || (*year == kLastCalendarYear && month > 1) ||
            *year > kLastCalendarYear)
            return TypedYear{0, unprintableStart(month, typed)};
        return TypedYear{*year, {}};
    });
    auto* hint =
        new QLabel(QStringLiteral("Click on month and year to change or just scroll ."), this);
    hint->setObjectName(QStringLiteral("FIXEDTEXT1"));
    hint->setGeometry(du.rect(5, 12, 153, 12));
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("PUSHBUTTON1"));
    ok->setGeometry(du.rect(59, 136, 53, 12));
    rt::fitCaption(this);
    // The hint spans the dialog and wraps, rising above the calendar, where
    // its face is wider than its place.
    hint->setWordWrap(true);
    const QRect room = du.rect(5, 0, 152, 26);
    const int lines = hint->heightForWidth(width() - 2 * room.left());
    const int high = std::max(du.rect(0, 0, 1, 12).height(), lines);
    hint->setGeometry(room.left(), std::min(du.rect(0, 12, 1, 1).top(), room.bottom() - high),
                      width() - 2 * room.left(), high);
    connect(ok, &QPushButton::clicked, this, [this] {
        const QDate chosen = markedDayShown(*calendar_);
        // The descriptor and the printed heading hold four-digit years, for
        // all twelve months.
        const QDate last = chosen.addMonths(11);
        if (!chosen.isValid()) return;
        if (chosen.year() < kFirstCalendarYear || last.year() > kLastCalendarYear) {
            rt::showMessage(this, windowTitle(),
                            unprintableStart(chosen.month(), QString::number(chosen.year())),
                            rt::MessageButtons::Ok, rt::MessageIcon::Warning);
            return;
        }
        SDATE = chosen;
        RESULT = 1;
        QDialog::accept();
    });
}

}  // namespace qf
