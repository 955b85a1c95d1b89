/*
 * Asks the clerk a question in a modal Qt box, or answers it from a script without showing
 * anything. showMessage first looks for an active MessageScript: if there is one, the call is
 * recorded and answered from its queue, and no widget is made. Otherwise the toQt overloads turn
 * the request into a QMessageBox, whose result is mapped back to a MessageAnswer. Both ways use
 * closedAnswer where no button gives the answer.
 */
#include "runtime/gui/messagebox.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSpacerItem>
#include <utility>

#include "runtime/gui/windowcaption.h"

namespace qf::rt {

namespace {

// The innermost living script, the head of a chain linked through previous_; null means boxes are
// really shown.
MessageScript* activeScript = nullptr;

// OkCancel, YesNoCancel and RetryCancel all reach the default, since each has a Cancel button.
MessageAnswer closedAnswer(MessageButtons b) {
    switch (b) {
        case MessageButtons::Ok:
            return MessageAnswer::Ok;
        case MessageButtons::YesNo:
            return MessageAnswer::No;
        default:
            return MessageAnswer::Cancel;
    }
}

QMessageBox::Icon toQt(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Stop:
            return QMessageBox::Critical;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons toQt(MessageButtons b) {
    switch (b) {
        case MessageButtons::Ok:
            return QMessageBox::Ok;
        case MessageButtons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case MessageButtons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case MessageButtons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case MessageButtons::RetryCancel:
            return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButton toQt(MessageAnswer a) {
    switch (a) {
        case MessageAnswer::Ok:
            return QMessageBox::Ok;
        case MessageAnswer::Cancel:
            return QMessageBox::Cancel;
        case MessageAnswer::Yes:
            return QMessageBox::Yes;
        case MessageAnswer::No:
            return QMessageBox::No;
        case MessageAnswer::Retry:
            return QMessageBox::Retry;
    }
    return QMessageBox::NoButton;
}

}  // namespace

// previous_ takes the outer script before the body replaces it, so a nested script answers alone
// until it ends.
MessageScript::MessageScript() : previous_(activeScript) {
    activeScript = this;
}
MessageScript::~MessageScript() {
    // Scripts must end in the reverse order of their making, as nested locals do, since this puts
    // back whichever was active at construction.
    activeScript = previous_;
}

MessageScript& MessageScript::answer(MessageAnswer a, std::function<void()> meanwhile) {
    queue_.append({a, std::move(meanwhile)});
    return *this;
}

MessageAnswer showMessage(QWidget* parent, const QString& caption, const QString& text,
                          MessageButtons buttons, MessageIcon icon,
                          std::optional<MessageAnswer> defaultButton) {
    if (MessageScript* s = activeScript) {
        // Recorded before the queue is looked at, so shown() also holds the boxes nothing was
        // queued for.
        s->shown_.append({caption, text, buttons, icon, defaultButton});
        if (s->queue_.isEmpty()) {
            ++s->unanswered_;
            return closedAnswer(buttons);
        }
        // Taken off the queue before `meanwhile` runs, which may itself show a box: with Yes and
        // then No queued, that inner box gets No and this one still returns Yes.
        const auto next = s->queue_.takeFirst();
        if (next.meanwhile) next.meanwhile();
        return next.answer;
    }

    QMessageBox box(toQt(icon), caption, text, toQt(buttons), parent);
    if (defaultButton) box.setDefaultButton(toQt(*defaultButton));
    // The box sizes itself to its contents whenever it is shown; a strut as
    // wide as the caption needs keeps a short text from cutting the caption.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(captionWidth(caption), 0, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    // The box waits on the clerk: the arrow over it, also when it comes up
    // while a busy pointer is on.
    const bool busy = QGuiApplication::overrideCursor() != nullptr;
    // Qt stacks override cursors, so this push needs exactly one restore after exec, which brings
    // the busy pointer back; `busy` keeps the two paired.
    if (busy) QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    const int answer = box.exec();
    if (busy) QGuiApplication::restoreOverrideCursor();
    switch (answer) {
        case QMessageBox::Ok:
            return MessageAnswer::Ok;
        case QMessageBox::Yes:
            return MessageAnswer::Yes;
        case QMessageBox::No:
            return MessageAnswer::No;
        case QMessageBox::Retry:
            return MessageAnswer::Retry;
        case QMessageBox::Cancel:
            return MessageAnswer::Cancel;
        default:
            return closedAnswer(buttons);
    }
}

}  // namespace qf::rt
