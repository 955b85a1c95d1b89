#include "controls/datepicker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTableView>
#include <QTextCharFormat>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "common/datehelpers.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/dispatch.h"
#include "runtime/gui/messagebox.h"

namespace qf {

namespace {

// Keeps the whole (short) weekday names of a calendar inside its columns
// whenever its day table changes size: a column too narrow for them at the
// table's font gets them in a smaller one.
class DayNamesFit : public QObject {
public:
    DayNamesFit(QCalendarWidget& calendar, QWidget& days)
        : QObject(&calendar), calendar_(calendar), days_(days) {
        calendar.setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
        days.installEventFilter(this);
        fit();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &days_ && event->type() == QEvent::Resize) fit();
        return false;
    }

private:
    int widestName(const QFont& font) const {
        const QFontMetrics metrics(font);
        const QLocale locale = calendar_.locale();
        int widest = 0;
        for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
            widest = std::max(widest,
                              metrics.horizontalAdvance(locale.dayName(day, QLocale::ShortFormat)));
        return widest;
    }

    void fit() {
        // A cell keeps a few pixels of margin on each side of its text.
        const int room = days_.width() / 7 - 2 * kCellMargin;
        QFont font = days_.font();
        while (widestName(font) > room && font.pointSizeF() > kSmallestPoints)
            font.setPointSizeF(std::max(kSmallestPoints, font.pointSizeF() - 0.5));
        QTextCharFormat header = calendar_.headerTextFormat();
        if (font.pointSizeF() == days_.font().pointSizeF())
            header.clearProperty(QTextFormat::FontPointSize);
        else
            header.setFontPointSize(font.pointSizeF());
        if (header != calendar_.headerTextFormat()) calendar_.setHeaderTextFormat(header);
    }

    static constexpr int kCellMargin = 4;
    static constexpr double kSmallestPoints = 6;
    QCalendarWidget& calendar_;
    QWidget& days_;
};

}  // namespace

void setUpMonthCalendar(QCalendarWidget& calendar) {
    calendar.setFirstDayOfWeek(Qt::Sunday);
    calendar.setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    if (auto* view = calendar.findChild<QTableView*>())
        new DayNamesFit(calendar, *view->viewport());
}

std::optional<int> yearDigits(const QString& typed) {
    static const QRegularExpression digits(QStringLiteral("^\\d{1,9}$"));
    if (!digits.match(typed).hasMatch()) return std::nullopt;
    return typed.toInt();
}

QString notAYear(const QString& typed, int first, int last) {
    return QStringLiteral(
               "\"%1\" is not a year this calendar shows: type a year from %2 to %3 "
               "in digits.")
        .arg(typed)
        .arg(first)
        .arg(last);
}

namespace {

// The window a calendar's messages belong to: a drop-down calendar's is
// its field's.
QWidget* ownerWindow(QWidget& calendar) {
    QWidget* window = calendar.window();
    while (window->windowType() == Qt::Popup && window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}

// The year box of a calendar's title. Qt's own box moves the page by the
// difference between the year typed and the year shown, which skips the
// missing year 0 (so a refused year shifts every later one), and silently
// drops digits and letters it does not take. This one lets the clerk type
// anything, takes the year typed by setting the page to it before Qt's box
// finishes (which then finds the year shown and moves nothing), and
// refuses, naming the text, what the calendar cannot use.
class YearBox : public QObject {
public:
    YearBox(QCalendarWidget& calendar, QSpinBox& box, YearReader read)
        : QObject(&calendar), calendar_(calendar), box_(box), read_(std::move(read)) {
        setObjectName(QStringLiteral("qf_yearbox"));
        if (auto* edit = box.findChild<QLineEdit*>()) edit->setValidator(nullptr);
        box.installEventFilter(this);
        // Qt's calendar hides the box at the end first, and the focus goes
        // on along the chain; ended by Return, it goes to the days, where
        // the arrow keys and Return act.
        connect(&box, &QSpinBox::editingFinished, this, [this] {
            if (!std::exchange(returned_, false)) return;
            if (auto* days = calendar_.findChild<QTableView*>()) days->setFocus();
        });
        if (!read_)
            read_ = [&calendar](const QString& typed) {
                // The years whose page of the month shown lies within the
                // calendar's dates.
                const QDate min = calendar.minimumDate();
                const QDate max = calendar.maximumDate();
                const int month = calendar.monthShown();
                const int first = std::max(1, min.year() + (month < min.month() ? 1 : 0));
                const int last = max.year() - (month > max.month() ? 1 : 0);
                const std::optional<int> year = yearDigits(typed);
                if (!year || *year < first || *year > last)
                    return TypedYear{0, notAYear(typed, first, last)};
                return TypedYear{*year, {}};
            };
    }

    // Takes what the box holds; false when it was refused.
    bool take() { return take(box_.text().trimmed()); }

    // Takes a year typed before a press on a button of the window (see
    // defer()); false when it was refused.
    bool takeDeferred() { return deferred_.isEmpty() || take(std::exchange(deferred_, QString())); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &box_) return releaseEnds(event);
        switch (event->type()) {
            case QEvent::KeyPress: {
                const int key = static_cast<QKeyEvent*>(event)->key();
                returned_ = key == Qt::Key_Return || key == Qt::Key_Enter;
                if (returned_ && !take()) {
                    // Refused: the box closes on the year shown; the
                    // dialog's default button is not pressed.
                    if (box_.isVisible()) emit box_.editingFinished();
                    return true;
                }
                return false;
            }
            // The focus leaving and a click elsewhere in the calendar end the
            // typing before Qt's box reads it.
            case QEvent::FocusOut:
                if (toButton(static_cast<QFocusEvent*>(event)))
                    defer();
                else
                    take();
                return false;
            case QEvent::Hide:
                take();
                return false;
            default:
                return false;
        }
    }

private:
    // Whether the focus leaves the box for a button of its window pressed
    // with the mouse.
    bool toButton(const QFocusEvent* event) const {
        const QWidget* to = QApplication::focusWidget();
        return event->reason() == Qt::MouseFocusReason &&
               qobject_cast<const QAbstractButton*>(to) && to->window() == calendar_.window();
    }

    // The button pressed decides what the year typed is for: a button that
    // answers the date takes it (markedDayShown), one that closes the window
    // drops it unsaid, and after any other (or a press that clicked
    // nothing) it is taken once the release is over. The box shows the
    // page's year meanwhile, so Qt's own finishing moves nothing.
    void defer() {
        deferred_ = box_.text().trimmed();
        box_.setValue(calendar_.yearShown());
        qApp->installEventFilter(this);
    }

    bool releaseEnds(QEvent* event) {
        if (event->type() != QEvent::MouseButtonRelease) return false;
        qApp->removeEventFilter(this);
        QMetaObject::invokeMethod(
            this, [this] { takeDeferred(); }, Qt::QueuedConnection);
        return false;
    }

    bool take(const QString& typed) {
        // A window closing with the year half typed drops it.
        if (taking_ || !calendar_.isVisible()) return true;
        const int shown = calendar_.yearShown();
        if (typed.isEmpty() || typed == QString::number(shown)) {
            box_.setValue(shown);
            return true;
        }
        QScopedValueRollback guard(taking_, true);
        const TypedYear year = read_(typed);
        if (year.refusal.isEmpty()) calendar_.setCurrentPage(year.year, calendar_.monthShown());
        // The box shows the page's year, so Qt's own finishing moves nothing.
        box_.setValue(calendar_.yearShown());
        if (year.refusal.isEmpty()) return true;
        QWidget* window = ownerWindow(calendar_);
        rt::showMessage(window, window->windowTitle(), year.refusal, rt::MessageButtons::Ok,
                        rt::MessageIcon::Warning);
        return false;
    }

    QCalendarWidget& calendar_;
    QSpinBox& box_;
    YearReader read_;
    QString deferred_;  // typed before a press on a button, not yet taken
    bool taking_ = false;
    bool returned_ = false;  // the typing is ended by Return
};

// Return on the days of a calendar in a dialog presses the dialog's default
// button: the days' own Return (which only applies a date typed on them)
// is kept, and the button pressed when it is done. A double click, which
// ends the days' editing too, presses nothing.
class ReturnPressesDefault : public QObject {
public:
    ReturnPressesDefault(QCalendarWidget& calendar, QWidget& days)
        : QObject(&calendar), calendar_(calendar) {
        days.installEventFilter(this);
        connect(&calendar, &QCalendarWidget::activated, this, [this] {
            if (!returned_) return;
            returned_ = false;
            auto* dialog = qobject_cast<QDialog*>(calendar_.window());
            if (!dialog) return;
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->isDefault() && button->isVisible() && button->isEnabled()) {
                    button->click();
                    return;
                }
        });
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            returned_ = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                        !(key->modifiers() & ~Qt::KeypadModifier);
        }
        return false;
    }

private:
    QCalendarWidget& calendar_;
    bool returned_ = false;
};

}  // namespace

void takeTypedYears(QCalendarWidget& calendar, YearReader read) {
    if (auto* box = calendar.findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit")))
        new YearBox(calendar, *box, std::move(read));
}

void markDayOnEveryPage(QCalendarWidget& calendar, YearReader read) {
    QObject::connect(&calendar, &QCalendarWidget::currentPageChanged, &calendar,
                     [&calendar](int year, int month) {
                         const QDate marked = calendar.selectedDate();
                         if (marked.year() == year && marked.month() == month) return;
                         const QDate first(year, month, 1);
                         calendar.setSelectedDate(
                             first.addDays(std::min(marked.day(), first.daysInMonth()) - 1));
                     });
    takeTypedYears(calendar, std::move(read));
    if (auto* days = calendar.findChild<QTableView*>()) new ReturnPressesDefault(calendar, *days);
}

QDate markedDayShown(QCalendarWidget& calendar) {
    auto* box = calendar.findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit"));
    auto* year = static_cast<YearBox*>(
        calendar.findChild<QObject*>(QStringLiteral("qf_yearbox"), Qt::FindDirectChildrenOnly));
    if (year && !year->takeDeferred()) return {};
    if (box && box->isVisible()) {
        const bool taken = !year || year->take();
        // Finishing the box's editing closes it as Enter would.
        emit box->editingFinished();
        if (!taken) return {};
    }
    return calendar.selectedDate();
}

PICKDATE::PICKDATE(QWidget* owner, std::optional<QPoint> position) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Select date"));
    setModal(true);
    calendar_ = new QCalendarWidget(this);
    calendar_->setObjectName(QStringLiteral("MONTHCALENDAR1"));
    setUpMonthCalendar(*calendar_);
    calendar_->setDateRange(QDate(1, 1, 1), QDate(9999, 12, 31));
    markDayOnEveryPage(*calendar_);
    auto* pick = new QPushButton(QStringLiteral("&Return date"), this);
    pick->setObjectName(QStringLiteral("PUSHBUTTON1"));
    pick->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("PUSHBUTTON2"));
    connect(pick, &QPushButton::clicked, this, [this] {
        const QDate marked = markedDayShown(*calendar_);
        if (!marked.isValid()) return;
        picked_ = marked;
        done(1);
    });
    connect(cancel, &QPushButton::clicked, this, [this] { done(0); });

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addWidget(pick);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(calendar_);
    layout->addLayout(buttons);
    resize(rt::DialogUnits(font()).size(134, 110).expandedTo(sizeHint()));
    if (position) move(*position);
}

QDate GETSLEDATE(QWidget* owner, std::optional<QPoint> position) {
    PICKDATE dialog(owner, position);
    return dialog.exec() == 1 ? dialog.DPICKED() : QDate();
}

SLEDATE::SLEDATE(QWidget* owner) : QLineEdit(owner) {
    setContextMenuPolicy(Qt::NoContextMenu);  // the right button opens the calendar
}

SLEDATE::Paste SLEDATE::put(const QString& pasted, int at, int replacing) {
    if (pasted.isEmpty()) return Paste::AtCaret;
    const QValidator* picture = validator();
    // A whole date takes the field's place rather than joining what it holds.
    QString whole = pasted;
    int end = int(whole.size());
    if (picture ? picture->validate(whole, end) == QValidator::Acceptable
                : readDate(pasted, QDate::currentDate()).isValid()) {
        selectAll();
        insert(pasted);
        return Paste::Whole;
    }
    if (!picture) return Paste::AtCaret;
    QString result = text();
    result.replace(at, replacing, pasted);
    int pos = at + int(pasted.size());
    if (picture->validate(result, pos) != QValidator::Invalid) return Paste::AtCaret;
    rt::showMessage(window(), window()->windowTitle(),
                    QStringLiteral("\"%1\" was not pasted: the field takes a date as month, day "
                                   "and year, for example 03/05/2024.")
                        .arg(pasted.trimmed()),
                    rt::MessageButtons::Ok, rt::MessageIcon::Warning);
    return Paste::Refused;
}

void SLEDATE::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste) && !isReadOnly()) {
        const int at = hasSelectedText() ? selectionStart() : cursorPosition();
        if (put(QGuiApplication::clipboard()->text(), at, int(selectedText().size())) !=
            Paste::AtCaret)
            return;
    }
    QLineEdit::keyPressEvent(event);
}

void SLEDATE::mouseReleaseEvent(QMouseEvent* event) {
    // The middle button pastes the selection where the press put the caret.
    if (event->button() == Qt::MiddleButton && !isReadOnly() &&
        QGuiApplication::clipboard()->supportsSelection() &&
        put(QGuiApplication::clipboard()->text(QClipboard::Selection), cursorPosition(), 0) !=
            Paste::AtCaret)
        return;
    QLineEdit::mouseReleaseEvent(event);
}

void SLEDATE::dropEvent(QDropEvent* event) {
    if (event->source() != this && !isReadOnly() && event->mimeData()->hasText()) {
        switch (put(event->mimeData()->text(), cursorPositionAt(event->position().toPoint()), 0)) {
            case Paste::Refused:
                event->ignore();
                return;
            case Paste::Whole:
                setFocus(Qt::MouseFocusReason);
                event->acceptProposedAction();
                return;
            case Paste::AtCaret:
                break;
        }
    }
    QLineEdit::dropEvent(event);
}

void SLEDATE::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    if (event->button() != Qt::RightButton) return;
    const QDate date = GETSLEDATE(window(), mapToGlobal(QPoint(0, height())));
    if (!date.isValid()) return;
    setText(date.toString(QLatin1StringView(kDateFormat)));
    QWidget* owner = parentWidget();
    if (owner && rt::hasMethod(owner, "UPDATEAFTERDATEPICK"))
        rt::invokeMethod(owner, "UPDATEAFTERDATEPICK");
}

}  // namespace qf
