#include "runtime/gui/onelinefields.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QValidator>
#include <algorithm>
#include <optional>

#include "runtime/text/cp1252.h"

namespace qf::rt {

namespace {

// A spin box or a combo box keeps the focus itself and hands its keys
// straight to its inner field, past the application's filters: the box is
// where the key is seen.
bool oneLineField(const QObject* watched) {
    return qobject_cast<const QLineEdit*>(watched) ||
           qobject_cast<const QAbstractSpinBox*>(watched) ||
           qobject_cast<const QComboBox*>(watched);
}

class OneLineFieldKeys : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !oneLineField(watched)) return false;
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
        dropMarksOfRefusedLetter(input, pos);
        // What came in ends at the caret: cut there first, as the field's
        // own limit cuts a paste; what is left over (a text set whole) is
        // cut at its end.
        bool cut = false;
        while (cp1252::composed(input).size() > letters_) {
            const qsizetype at = pos > 0 ? pos : input.size();
            const qsizetype width = at > 1 && input[at - 1].isLowSurrogate() ? 2 : 1;
            input.remove(at - width, width);
            if (pos > 0) pos -= int(width);
            cut = true;
        }
        if (cut) refused_ = Refusal{input, pos};
        return state;
    }

    void fixup(QString& input) const override {
        if (inner_) inner_->fixup(input);
    }

private:
    static bool isMark(QChar c) {
        const QChar::Category kind = c.category();
        return kind == QChar::Mark_NonSpacing || kind == QChar::Mark_SpacingCombining ||
               kind == QChar::Mark_Enclosing;
    }

    // Combining marks that come in where a letter was just cut belong to
    // that letter: composed onto the letter before, they would make one the
    // clerk never typed. They go with it, typed or pasted, for as long as
    // nothing else comes in.
    void dropMarksOfRefusedLetter(QString& input, int& pos) const {
        if (!refused_) return;
        const QString& kept = refused_->text;
        const int at = refused_->caret;
        const qsizetype added = input.size() - kept.size();
        const bool marksAtCut = added > 0 && pos == at + added && input.startsWith(kept.left(at)) &&
                                input.endsWith(kept.mid(at)) &&
                                std::all_of(input.cbegin() + at, input.cbegin() + pos, isMark);
        if (marksAtCut) {
            input = kept;
            pos = at;
        } else if (input != kept) {
            refused_.reset();
        }
    }

    struct Refusal {
        QString text;  // the field's text after the cut
        int caret;     // where the letter was cut
    };
    QPointer<const QValidator> inner_;
    int letters_;
    mutable std::optional<Refusal> refused_;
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
