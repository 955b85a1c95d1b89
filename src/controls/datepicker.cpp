#include "controls/datepicker.h"

#include <QCalendarWidget>
#include <QClipboard>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTextCharFormat>
#include <QVBoxLayout>
#include <algorithm>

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

void markDayOnEveryPage(QCalendarWidget& calendar) {
    QObject::connect(&calendar, &QCalendarWidget::currentPageChanged, &calendar,
                     [&calendar](int year, int month) {
                         const QDate marked = calendar.selectedDate();
                         if (marked.year() == year && marked.month() == month) return;
                         const QDate first(year, month, 1);
                         calendar.setSelectedDate(
                             first.addDays(std::min(marked.day(), first.daysInMonth()) - 1));
                     });
}

QDate markedDayShown(QCalendarWidget& calendar) {
    // Finishing the year box's editing turns the page as Enter would.
    if (auto* year = calendar.findChild<QSpinBox*>(); year && year->isVisible())
        emit year->editingFinished();
    return calendar.selectedDate();
}

PICKDATE::PICKDATE(QWidget* owner, std::optional<QPoint> position) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Select date"));
    setModal(true);
    calendar_ = new QCalendarWidget(this);
    calendar_->setObjectName(QStringLiteral("MONTHCALENDAR1"));
    setUpMonthCalendar(*calendar_);
    markDayOnEveryPage(*calendar_);
    auto* pick = new QPushButton(QStringLiteral("&Return date"), this);
    pick->setObjectName(QStringLiteral("PUSHBUTTON1"));
    pick->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("PUSHBUTTON2"));
    connect(pick, &QPushButton::clicked, this, [this] {
        picked_ = markedDayShown(*calendar_);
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
