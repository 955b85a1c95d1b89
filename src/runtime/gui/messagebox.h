#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace qf::rt {

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MessageIcon { None, Stop, Warning, Information, Question };
enum class MessageAnswer { Ok, Cancel, Yes, No, Retry };

// Shows a modal message box with `caption` and `text` exactly as given and
// returns the button chosen. Closing the box with Escape or the title bar
// answers Cancel, or No on a Yes/No box, or Ok on an Ok box. Return
// presses `defaultButton` when given, else the affirmative button.
MessageAnswer showMessage(QWidget* parent, const QString& caption, const QString& text,
                          MessageButtons buttons = MessageButtons::Ok,
                          MessageIcon icon = MessageIcon::None,
                          std::optional<MessageAnswer> defaultButton = std::nullopt);

struct ShownMessage {
    QString caption;
    QString text;
    MessageButtons buttons;
    MessageIcon icon;
    std::optional<MessageAnswer> defaultButton;
};

// While an object of this class lives, message boxes are not shown: each call
// is recorded and answered from the queue. A box with nothing queued is
// answered as if closed (see showMessage) and counted in unanswered(). An
// answer may carry what happens while the box is up (another workstation's
// change while the clerk reads it), run before the box is answered.
class MessageScript {
public:
    MessageScript();
    ~MessageScript();
    MessageScript(const MessageScript&) = delete;
    MessageScript& operator=(const MessageScript&) = delete;

    MessageScript& answer(MessageAnswer a, std::function<void()> meanwhile = {});
    const QList<ShownMessage>& shown() const { return shown_; }
    qsizetype pending() const { return queue_.size(); }
    int unanswered() const { return unanswered_; }

private:
    friend MessageAnswer showMessage(QWidget*, const QString&, const QString&, MessageButtons,
                                     MessageIcon, std::optional<MessageAnswer>);
    struct Queued {
        MessageAnswer answer;
        std::function<void()> meanwhile;
    };
    QList<Queued> queue_;
    QList<ShownMessage> shown_;
    int unanswered_ = 0;
    MessageScript* previous_ = nullptr;
};

}  // namespace qf::rt
