/*
 * Shows one record of a table at a time, with one control for each field, and writes edits back to
 * that record. The buttons and the move methods all pass through moveTo, which saves first and
 * then has showRecord refill the controls from the record the table now stands on. modified_ tells
 * whether the user has changed anything since that fill, and shown_ remembers the record as it was
 * then. save checks the entries, locks a shared table and compares the record with shown_ before
 * it writes. Field positions count from 1, while layout() is indexed from 0.
 */
#include "shell/dataform.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/datehelpers.h"
#include "controls/typedtext.h"
#include "runtime/gui/messagebox.h"
#include "runtime/gui/onelinefields.h"
#include "runtime/table/dbfformat.h"
#include "runtime/table/table.h"

namespace qf::shell {

// An invalid date becomes empty text, which parseDateText reads back as a null date, so an empty
// date field survives being shown and saved.
QString dateText(const QDate& d) {
    return d.isValid() ? d.toString(QLatin1StringView(kDateFormat)) : QString();
}

// Blank text counts as success and gives a null date. On failure `*date` is left untouched.
bool parseDateText(const QString& text, QDate* date, const QDate& today) {
    if (text.trimmed().isEmpty()) {
        *date = QDate();
        return true;
    }
    const QDate d = readDate(text, today);
    if (!d.isValid()) return false;
    *date = d;
    return true;
}

// `table` is dereferenced already in the initializer list, so it must not be null. The controls
// are added in layout order, which is what lets a field position find its control.
DataForm::DataForm(rt::Table* table, bool readOnly, QWidget* parent)
    : QWidget(parent), table_(table), readOnly_(readOnly || table->isReadOnly()) {
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    const struct {
        const char* text;
        std::function<bool(DataForm*)> move;
    } moves[] = {
        {"|<", [](DataForm* f) { return f->goTop(); }},
        {"<", [](DataForm* f) { return f->skip(-1); }},
        {">", [](DataForm* f) { return f->skip(1); }},
        {">|", [](DataForm* f) { return f->goBottom(); }},
    };
    for (const auto& m : moves) {
        auto* b = new QPushButton(QString::fromLatin1(m.text), this);
        // The connection keeps its own copy of the move, because the `moves` array is gone once
        // the constructor returns.
        connect(b, &QPushButton::clicked, this, [this, move = m.move] { move(this); });
        bar->addWidget(b);
        buttons_ << b;
    }
    buttons_[0]->setToolTip(QStringLiteral("First record"));
    buttons_[1]->setToolTip(QStringLiteral("Previous record"));
    buttons_[2]->setToolTip(QStringLiteral("Next record"));
    buttons_[3]->setToolTip(QStringLiteral("Last record"));
    position_ = new QLabel(this);
    bar->addWidget(position_, 1);
    outer->addLayout(bar);

    auto* fields = new QWidget;
    auto* form = new QFormLayout(fields);
    for (const rt::FieldLayout& f : table_->layout()) {
        QWidget* c = nullptr;
        // Filling a check box or a memo from showRecord fires the same signals as the user's
        // input, so changes made while showing_ is set don't count as edits.
        auto noteEdit = [this] {
            if (!showing_) modified_ = true;
        };
        switch (f.type) {
            case 'L': {
                auto* box = new QCheckBox;
                connect(box, &QCheckBox::toggled, this, noteEdit);
                c = box;
                break;
            }
            case 'M': {
                auto* edit = new QPlainTextEdit;
                edit->setTabChangesFocus(true);
                connect(edit, &QPlainTextEdit::textChanged, this, noteEdit);
                c = edit;
                break;
            }
            default: {
                auto* edit = new QLineEdit;
                // Only character fields are limited while typing; numbers and dates are checked
                // against the field when valueOf runs.
                if (f.type == 'C') rt::limitLetters(*edit, f.length);
                if (f.type == 'N' || f.type == 'F') edit->setAlignment(Qt::AlignRight);
                // textEdited is sent for the user's typing only, not for setText.
                connect(edit, &QLineEdit::textEdited, this, noteEdit);
                c = edit;
                break;
            }
        }
        c->setObjectName(QString::fromLatin1(f.name));
        if (auto* e = qobject_cast<QLineEdit*>(c)) e->setReadOnly(readOnly_);
        if (auto* e = qobject_cast<QPlainTextEdit*>(c)) e->setReadOnly(readOnly_);
        if (readOnly_ && qobject_cast<QCheckBox*>(c)) {
            // A check box has no read-only state: it takes neither clicks nor keys.
            c->setAttribute(Qt::WA_TransparentForMouseEvents);
            c->setFocusPolicy(Qt::NoFocus);
        }
        form->addRow(QString::fromLatin1(f.name), c);
        controls_ << c;
    }
    auto* scroll = new QScrollArea(this);
    // The scroll area takes ownership of `fields`, which was created without a parent.
    scroll->setWidget(fields);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll, 1);
    showRecord();
}

bool DataForm::goTop() {
    return moveTo([this] { return table_->goTop(); });
}

bool DataForm::goBottom() {
    return moveTo([this] { return table_->goBottom(); });
}

bool DataForm::skip(int n) {
    return moveTo([this, n] { return table_->skip(n); });
}

// Returns false only when save refuses, and the table then stays where it is. A move that fails
// still returns true: its error is reported, if there is one, and the form is filled again from
// wherever the table stands.
bool DataForm::moveTo(const std::function<bool()>& move) {
    if (!save()) return false;
    if (!move()) report(table_->lastError());
    showRecord();
    emit moved();
    return true;
}

void DataForm::revert() {
    modified_ = false;
    showRecord();
}

// Past the end of the table the controls are emptied and disabled. modified_ is cleared only after
// the fill, together with a new snapshot in shown_, so a later save compares against what was put
// on screen here.
void DataForm::showRecord() {
    showing_ = true;
    const bool onRecord = !table_->eof();
    for (int pos = 1; pos <= controls_.size(); ++pos) {
        QWidget* c = control(pos);
        c->setEnabled(onRecord);
        const QVariant v = onRecord ? table_->fieldGet(pos) : QVariant();
        const rt::FieldLayout& f = table_->layout()[pos - 1];
        if (auto* box = qobject_cast<QCheckBox*>(c)) {
            box->setChecked(v.toBool());
        } else if (auto* edit = qobject_cast<QPlainTextEdit*>(c)) {
            edit->setPlainText(v.toString());
        } else if (auto* line = qobject_cast<QLineEdit*>(c)) {
            QString text;
            if (!onRecord)
                text.clear();
            else if (f.type == 'D')
                text = dateText(v.toDate());
            else if (f.type == 'N' || f.type == 'F')
                text = QString::fromLatin1(
                           rt::fieldcodec::formatNumber(v.toDouble(), f.length, f.decimals)
                               .value_or(QByteArray()))
                           .trimmed();
            else
                text = v.toString().trimmed();
            line->setText(text);
        }
    }
    if (onRecord)
        position_->setText(
            QStringLiteral("Record %1 of %2").arg(table_->recNo()).arg(table_->recCount()));
    else
        position_->setText(QStringLiteral("No record (%1 in the table)").arg(table_->recCount()));
    shown_.take(*table_);
    modified_ = false;
    showing_ = false;
}

// A check box yields empty text here; valueOf reads its state directly.
QString DataForm::controlText(int pos) const {
    if (auto* edit = qobject_cast<QPlainTextEdit*>(control(pos))) return edit->toPlainText();
    if (auto* line = qobject_cast<QLineEdit*>(control(pos))) return line->text();
    return {};
}

// Logical and memo values return early; the others must also pass a trial encoding. On failure
// `error` holds the reason, which save puts after the field's name.
bool DataForm::valueOf(int pos, QVariant* value, QString* error) const {
    const rt::FieldLayout& f = table_->layout()[pos - 1];
    const QString text = controlText(pos);
    switch (f.type) {
        case 'L':
            *value = qobject_cast<QCheckBox*>(control(pos))->isChecked();
            return true;
        case 'D': {
            QDate d;
            if (!parseDateText(text, &d, QDate::currentDate())) {
                *error = QStringLiteral("\"%1\" is not a date (month/day/year).").arg(text);
                return false;
            }
            *value = d;
            break;
        }
        case 'N':
        case 'F': {
            bool ok = true;
            const double n = text.trimmed().isEmpty() ? 0.0 : text.trimmed().toDouble(&ok);
            if (!ok) {
                *error = QStringLiteral("\"%1\" is not a number.").arg(text);
                return false;
            }
            *value = n;
            break;
        }
        case 'M':
            *value = text;
            return true;
        default:
            *value = text;
            break;
    }
    // The engine's own conversion decides whether the value fits the field.
    QByteArray scratch(f.length, ' ');
    // The encoding goes into a throwaway buffer of the field's width, so the table isn't touched
    // by the check.
    return rt::fieldcodec::encode(f, *value, scratch.data(), error);
}

// Returns true when no edits are left pending, which includes having had none. After false the
// edits stay on screen, except when the record turned out to be deleted.
bool DataForm::save() {
    if (!modified_) return true;
    // No record can take the edits here, so they are dropped and success is returned; otherwise
    // moveTo could not leave this position.
    if (readOnly_ || table_->eof()) {
        revert();
        return true;
    }
    // Every value is checked before the record is touched, so a record is
    // written whole or not at all.
    QList<TypedText> typed;
    for (int pos = 1; pos <= controls_.size(); ++pos) {
        const char type = table_->layout()[pos - 1].type;
        if (type == 'C' || type == 'M')
            typed.append({QString::fromLatin1(table_->layout()[pos - 1].name), control(pos),
                          controlText(pos)});
    }
    if (!tablesCanStore(this, QStringLiteral("Browse Database"), typed)) return false;
    QList<QVariant> values;
    for (int pos = 1; pos <= controls_.size(); ++pos) {
        QVariant v;
        QString why;
        if (!valueOf(pos, &v, &why)) {
            report(QStringLiteral("Field %1: %2")
                       .arg(QString::fromLatin1(table_->layout()[pos - 1].name), why));
            control(pos)->setFocus();
            return false;
        }
        values << v;
    }
    // The lock comes after the checks, so a mistyped value never leaves a record locked, and
    // before the comparison, so that no other workstation can change the record between comparing
    // and writing.
    if (table_->isShared() && !table_->rlock()) {
        report(table_->lastError().isEmpty()
                   ? QStringLiteral("Record %1 is in use at another workstation. Your changes are "
                                    "still on screen; please try again in a moment.")
                         .arg(table_->recNo())
                   : table_->lastError());
        return false;
    }
    const quint32 recno = shown_.recNo();
    switch (shown_.now(*table_)) {
        case data::ShownRecord::Now::AsShown:
            break;
        case data::ShownRecord::Now::Changed:
            // The form now stands on the record as stored: a second save
            // writes the changes on screen over the other one knowingly.
            if (table_->isShared()) table_->unlock();
            // modified_ stays set, so the next save compares with this new snapshot and writes. If
            // the record has changed yet again by then, that save is refused too.
            shown_.take(*table_);
            report(QStringLiteral("Record %1 was changed at another workstation since it was "
                                  "shown, and nothing was saved. Your changes are still on "
                                  "screen: save again to write them over the other change.")
                       .arg(recno));
            return false;
        case data::ShownRecord::Now::Gone:
            // The lock is released before the message appears, so it isn't held while the user
            // reads.
            if (table_->isShared()) table_->unlock();
            report(QStringLiteral("Record %1 was deleted at another workstation since it was "
                                  "shown, and nothing was saved.")
                       .arg(recno));
            revert();
            emit moved();
            return false;
    }
    bool ok = true;
    for (int pos = 1; ok && pos <= values.size(); ++pos)
        ok = table_->fieldPut(pos, values[pos - 1]);
    ok = ok && table_->commit();
    if (!ok) report(table_->lastError());
    if (table_->isShared()) table_->unlock();
    // Reading the record back shows the values as stored and renews shown_; without that, the next
    // save would take this form's own write for a change from another workstation.
    if (ok) showRecord();
    return ok;
}

void DataForm::report(const QString& text) {
    // Callers may pass lastError() unchecked: a move that fails without an error text shows no
    // box.
    if (text.isEmpty()) return;
    rt::showMessage(this, QStringLiteral("Browse Database"), text, rt::MessageButtons::Ok,
                    rt::MessageIcon::Warning);
}

}  // namespace qf::shell
