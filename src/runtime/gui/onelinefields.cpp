#include "runtime/gui/onelinefields.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QValidator>

#include "runtime/text/cp1252.h"

namespace qf::rt {

namespace {

class OneLineFieldKeys : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !qobject_cast<QLineEdit*>(watched)) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers held = key->modifiers();
        if (!(held & Qt::AltModifier) || (held & Qt::ControlModifier) || key->text().isEmpty())
            return false;
        // Ignored, the key goes on to the field's parents, as an unused key
        // does; only the field does not see it.
        key->ignore();
        return true;
    }
};

class LetterLimit : public QValidator {
public:
    LetterLimit(QLineEdit& field, int letters)
        : QValidator(&field), inner_(field.validator()), letters_(letters) {}

    State validate(QString& input, int& pos) const override {
        const State state = inner_ ? inner_->validate(input, pos) : Acceptable;
        if (state == Invalid) return state;
        // What came in ends at the caret: cut there first, as the field's
        // own limit cuts a paste; what is left over (a text set whole) is
        // cut at its end.
        while (cp1252::composed(input).size() > letters_) {
            const qsizetype at = pos > 0 ? pos : input.size();
            const qsizetype width = at > 1 && input[at - 1].isLowSurrogate() ? 2 : 1;
            input.remove(at - width, width);
            if (pos > 0) pos -= int(width);
        }
        return state;
    }

    void fixup(QString& input) const override {
        if (inner_) inner_->fixup(input);
    }

private:
    QPointer<const QValidator> inner_;
    int letters_;
};

}  // namespace

void installOneLineFieldKeys() {
    static QPointer<OneLineFieldKeys> installed;
    if (installed) return;
    installed = new OneLineFieldKeys(qApp);
    qApp->installEventFilter(installed);
}

void limitLetters(QLineEdit& field, int letters) {
    field.setValidator(new LetterLimit(field, letters));
}

}  // namespace qf::rt
