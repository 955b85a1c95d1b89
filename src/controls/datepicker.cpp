#include "controls/datepicker.h"

#include <QCalendarWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/datehelpers.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/dispatch.h"

namespace qf {

PICKDATE::PICKDATE(QWidget* owner, std::optional<QPoint> position) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Select date"));
    setModal(true);
    calendar_ = new QCalendarWidget(this);
    calendar_->setObjectName(QStringLiteral("MONTHCALENDAR1"));
    auto* pick = new QPushButton(QStringLiteral("&Return date"), this);
    pick->setObjectName(QStringLiteral("PUSHBUTTON1"));
    pick->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("PUSHBUTTON2"));
    connect(pick, &QPushButton::clicked, this, [this] {
        picked_ = calendar_->selectedDate();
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
