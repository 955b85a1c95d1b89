#include "prayers/prayerbook.h"

#include <QLineEdit>
#include <QListWidget>
#include <QScopeGuard>
#include <QTextDocument>
#include <QValidator>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "common/fontdescriptor.h"
#include "controls/editorprompts.h"
#include "controls/fonthelpers.h"
#include "controls/richtextcontrols.h"
#include "controls/typedtext.h"
#include "prayers/delprayer.h"
#include "prayers/prayerrecords.h"
#include "runtime/gui/messagebox.h"
#include "runtime/text/cp1252.h"

namespace qf::prayers {

namespace {

const QString kLockCaption = QStringLiteral("Network lock unattainable");

// Counts a filling of the fields, during which edits are not the user's.
struct Filling {
    explicit Filling(int& n) : n_(n) { ++n_; }
    ~Filling() { --n_; }
    int& n_;
};

// Stops the name field at the column's width, as the name is stored: its
// surrounding blanks do not count.
class NameWidth : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        return rt::cp1252::composed(input).trimmed().size() <= data::CPPRAYERS::kNameLength
                   ? Acceptable
                   : Invalid;
    }
};

}  // namespace

PrayerBook::PrayerBook(QWidget* owner, QListWidget* list, QLineEdit* name, MULTIRICH* text,
                       std::function<void(bool)> readOnlyChanged)
    : QObject(owner),
      owner_(owner),
      list_(list),
      name_(name),
      text_(text),
      readOnlyChanged_(std::move(readOnlyChanged)) {
    name_->setValidator(new NameWidth(name_));
    connect(name_, &QLineEdit::textEdited, this, &PrayerBook::edited);
    connect(text_, &QTextEdit::textChanged, this, &PrayerBook::edited);
}

PrayerBook::~PrayerBook() {
    close();
}

bool PrayerBook::current() const {
    return table_ && table_->isOpen() && !table_->eof();
}

bool PrayerBook::ownsLock() const {
    return current() && table_->isLocked(table_->recNo());
}

bool PrayerBook::open(bool trimName) {
    LNEWPRAYER = false;
    trimName_ = trimName;
    table_ = std::make_unique<data::CPPRAYERS>();
    table_->setLetsGo(true);  // kept between uses: a put-right must not wait on it
    showNetPathWarning(table_->folderWarning());
    // A window not shown yet (the picker, before its exec) has no place on
    // the screen: the refusal opens over the window it is opened from.
    QWidget* over =
        owner_ && !owner_->isVisible() && owner_->parentWidget() ? owner_->parentWidget() : owner_;
    if (!table_->isOpen()) {
        // A window without its table would show no prayer truly and store
        // none: it does not open.
        rt::showMessage(over, QStringLiteral("Prayers"),
                        tableProblem(QStringLiteral("The prayer library"), *table_),
                        rt::MessageButtons::Ok, rt::MessageIcon::Warning);
        return false;
    }
    dropAbandoned();
    LISTFILL();
    if (table_->isOpen()) table_->goTop();
    if (current()) {
        const QString first = currentName();
        if (!lockLoop()) {
            chosenGone(first, trimName);  // none shown, told
            return true;
        }
        showWithDefault(trimName);
        CPNAME = currentName();
        list_->setFocus();
    } else {
        showWithDefault(trimName);
        name_->setFocus();
        CPFONT = prayerFontDescriptor();
        applyFont(CPFONT);
    }
    clearFlags();
    return true;
}

void PrayerBook::dropAbandoned() {
    if (!table_->isOpen()) return;
    const auto blank = [this] {
        const QByteArray& raw = table_->rawRecord();
        return std::all_of(raw.begin() + 1, raw.end(), [](char c) { return c == ' '; });
    };
    std::vector<quint32> found;
    for (bool at = table_->seek(paddedPrayerName(QString())); at && !table_->eof() && blank();
         table_->skip())
        found.push_back(table_->recNo());
    for (const quint32 recno : found) {
        if (!table_->rlock(recno)) continue;  // still being written
        if (table_->goTo(recno) && blank() && table_->deleteRecord()) table_->commit();
        table_->unlock(recno);
    }
}

void PrayerBook::close() {
    if (table_) table_->close();
    table_.reset();
}

void PrayerBook::LISTFILL() {
    const QSignalBlocker quiet(list_);
    list_->clear();
    data::CPPRAYERS names(true, true);
    showNetPathWarning(names.folderWarning());
    if (!names.isOpen()) return;
    for (names.goTop(); !names.eof(); names.skip()) list_->addItem(names.PRNAME().toString());
    names.close();
}

void PrayerBook::readListAgain() {
    LISTFILL();
    highlightShown();
}

QString PrayerBook::currentName() const {
    if (!current()) return {};
    QString name = table_->PRNAME().toString();
    while (name.endsWith(u' ')) name.chop(1);
    return name;
}

bool PrayerBook::lockLoop(const QString& caption) {
    if (!current()) return true;
    // A stored prayer is the one shown from here on: nothing is composed.
    LNEWPRAYER = false;
    // The prayer as found: another workstation may delete or rename it
    // while the clerk waits, and the lock got then holds what it is no more.
    data::ShownRecord sought({QStringLiteral("PRNAME")});
    sought.take(*table_);
    // Added to the lock of the prayer shown, which stays held where the
    // prayer found is gone and that one is shown again.
    bool held = true;
    while (!table_->rlock(sought.recNo())) {
        const auto answer = rt::showMessage(
            nullptr, caption, QStringLiteral("Press Cancel to view but not edit record"),
            rt::MessageButtons::RetryCancel, rt::MessageIcon::Question);
        if (answer != rt::MessageAnswer::Retry) {
            held = false;
            table_->unlock();
            UPDATEDISABLE(true);
            break;
        }
    }
    if (sought.findIn(*table_)) {
        if (held) table_->rlock();  // this lock alone
        return true;
    }
    if (held) table_->unlock(sought.recNo());
    return false;
}

void PrayerBook::applyFont(const QString& descriptor) {
    const QFont font = FONTOBJECT(descriptor);
    const QColor color = FontDescriptor::parse(descriptor).color();
    text_->document()->setDefaultFont(font);
    if (text_->textLength() == 0) {
        // What the user types next comes out in the prayer's font.
        QTextCharFormat format;
        format.setFont(font);
        format.setForeground(color);
        text_->setCurrentCharFormat(format);
    }
}

void PrayerBook::showWithDefault(bool trimName) {
    const Filling filling(filling_);
    shown_.take(*table_);
    goneName_.clear();
    if (!current()) {
        name_->clear();
        showStoredText();
        selectInList(QString());
        return;
    }
    CPFONT = table_->P_FONT().toString();
    if (FontDescriptor::parse(CPFONT).face.trimmed().isEmpty()) CPFONT = prayerFontDescriptor();
    const QString stored = table_->PRNAME().toString();
    name_->setText(trimName ? stored.trimmed() : stored);
    showStoredText();
    applyFont(CPFONT);
    selectInList(stored);
}

void PrayerBook::fillFromRecord() {
    {
        const Filling filling(filling_);
        shown_.take(*table_);
        goneName_.clear();
        if (current()) {
            CPFONT = table_->P_FONT().toString();
            const QString stored = table_->PRNAME().toString();
            selectInList(stored);
            name_->setText(stored);
            showStoredText();
            applyFont(CPFONT);
        } else {
            name_->clear();
            showStoredText();
            selectInList(QString());
        }
    }
    clearFlags();
}

void PrayerBook::showStoredText() {
    const QVariant text = current() ? table_->PRTEXT() : QVariant(QString());
    const QString why = table_ ? table_->lastError() : QString();  // before another read
    unreadable_ = !text.isValid();
    text_->setValue(text.toString());
    // Not to be taken for an empty prayer.
    text_->setPlaceholderText(unreadable_ ? tr("The text of this prayer cannot be read.")
                                          : QString());
    if (!unreadable_) return;
    if (!damageNamed_) {
        damageNamed_ = true;
        showPrayerTextProblem(owner_, table_->PRNAME().toString(), why);
    }
    UPDATEDISABLE(true);
}

bool PrayerBook::textReadable() {
    if (!current() || table_->PRTEXT().isValid()) return true;
    const QString why = table_->lastError();
    showPrayerTextProblem(owner_, table_->PRNAME().toString(), why);
    return false;
}

void PrayerBook::UPDATEDISABLE(bool readOnly) {
    readOnly_ = readOnly;
    text_->setReadOnly(readOnly);
    if (readOnlyChanged_) readOnlyChanged_(readOnly);
}

void PrayerBook::selectInList(const QString& name) {
    const QSignalBlocker quiet(list_);
    const QString wanted = paddedPrayerName(name);
    for (int row = 0; row < list_->count(); ++row) {
        if (!name.trimmed().isEmpty() && list_->item(row)->text() == wanted) {
            list_->setCurrentRow(row);
            return;
        }
    }
    list_->setCurrentRow(-1);
    list_->clearSelection();
}

void PrayerBook::highlightShown() {
    selectInList(current() ? table_->PRNAME().toString() : QString());
}

void PrayerBook::clearFlags() {
    LCHANGED = false;
    name_->setModified(false);
    text_->document()->setModified(false);
}

void PrayerBook::RTFCHANGEFONT(QWidget* parent) {
    rt::CharFormat format = text_->selectionCharFormat();
    QFont preset(fontFamilyFor(format.face));
    preset.setPointSize(std::max(1, format.points()));
    preset.setBold(format.bold);
    preset.setItalic(format.italic);
    preset.setUnderline(format.underline);
    preset.setStrikeOut(format.strikeOut);
    const std::optional<FontChoice> chosen = chooseFont(preset, format.color, parent);
    if (!chosen) return;
    text_->setCTEXT(text_->value());
    // Offset and character set stay as read.
    format.mask = rt::CharFormat::All;
    format.heightTwips = int(std::lround(chosen->font.pointSizeF() * 10)) * 2;
    format.bold = chosen->font.weight() >= QFont::Bold;
    format.italic = chosen->font.italic();
    format.underline = chosen->font.underline();
    format.strikeOut = chosen->font.strikeOut();
    format.face = chosen->font.family();
    format.color = chosen->color;
    text_->applyCharFormat(format);
}

void PrayerBook::align(int code) {
    text_->setParagraphAlignment(code);
}

void PrayerBook::edited() {
    if (filling_ == 0) LCHANGED = true;
}

bool PrayerBook::reportWrite(const QString& why) {
    rt::showMessage(owner_, QStringLiteral("Prayer not saved"),
                    QStringLiteral("The prayer could not be saved.\n") + why,
                    rt::MessageButtons::Ok, rt::MessageIcon::Warning);
    return false;
}

bool PrayerBook::overwriteLock() {
    // Added to the lock of the prayer shown, which is kept until the
    // overwrite is certain.
    while (!table_->rlock(table_->recNo())) {
        const auto answer = rt::showMessage(
            nullptr, kLockCaption, QStringLiteral("Prayer can not be overwriten at this time."),
            rt::MessageButtons::RetryCancel, rt::MessageIcon::Question);
        if (answer != rt::MessageAnswer::Retry) return false;
    }
    return table_->rlock();  // releases the others
}

bool PrayerBook::write(bool newRecord, const QString& name) {
    bool ok = table_->fieldPut(QStringLiteral("PRNAME"), name) &&
              table_->fieldPut(QStringLiteral("PRTEXT"), text_->value()) &&
              table_->fieldPut(QStringLiteral("P_FONT"), CPFONT);
    if (ok && newRecord) ok = table_->fieldPut(QStringLiteral("PRTYP"), QStringLiteral("P"));
    // Stored at once, so that another workstation sees the prayer.
    if (ok && table_->commit()) return true;
    // What could not be stored is dropped, so that closing the window does
    // not write it after all; a new record goes again, hidden as a deleted
    // one, instead of staying as a blank prayer.
    const QString why = tableFailure(*table_);
    table_->revert();
    if (newRecord) {
        table_->deleteRecord();
        table_->commit();
    }
    return reportWrite(why);
}

bool PrayerBook::SAVE() {
    if (name_->text().trimmed().isEmpty()) {
        rt::showMessage(owner_, QStringLiteral("Prayer name missing."),
                        QStringLiteral("A prayer name must be specified."), rt::MessageButtons::Ok,
                        rt::MessageIcon::Warning);
        name_->setFocus();
        return false;
    }
    openAgain();
    if (!table_ || !table_->isOpen())
        return reportWrite(tableProblem(QStringLiteral("The prayer library"), *table_));
    const QString name = paddedPrayerName(name_->text());
    if (!tablesCanStore(owner_, QStringLiteral("Prayer not saved"),
                        {{QStringLiteral("The prayer title"), name_, name_->text()}}))
        return false;
    const auto overwrite = [this, &name] {
        // A prayer added at another workstation since the list was read is
        // one the clerk has not seen: said, and not replaced by Return alone.
        const bool unseen = list_->findItems(name, Qt::MatchExactly).isEmpty();
        const QString question = QStringLiteral("Overwrite existing prayer?");
        const auto answer = rt::showMessage(
            owner_, QStringLiteral("Prayer already exists"),
            unseen ? QStringLiteral("The prayer \"%1\" was added at another workstation after "
                                    "the list was read.\n%2")
                         .arg(name.trimmed(), question)
                   : question,
            rt::MessageButtons::YesNo, rt::MessageIcon::Question,
            unseen ? std::optional(rt::MessageAnswer::No) : std::nullopt);
        if (unseen && answer != rt::MessageAnswer::Yes) {
            // The list as it is now, on the prayer still shown.
            LISTFILL();
            selectInList(shown_.any() ? shown_.key().value(0).toString() : QString());
        }
        return answer == rt::MessageAnswer::Yes && overwriteLock();
    };

    bool refresh = true;
    // With no prayer shown (an empty library, the only prayer deleted) what
    // is on screen is a prayer not stored yet.
    if (!current() && !LNEWPRAYER) LNEWPRAYER = true;
    if (LNEWPRAYER) {
        // The name is looked for and the record added under the append lock:
        // another workstation adding the same name meanwhile is then found
        // here instead of being hidden by the unique name index.
        if (!table_->holdAppends()) return reportWrite(tableFailure(*table_));
        const bool found = table_->seek(name);
        if (!found && !goneName_.isEmpty()) {
            // The prayer shown went since it was shown: added only when the
            // clerk saves again, told.
            table_->releaseAppends();
            const QString gone = std::exchange(goneName_, QString());
            toEnd();
            rt::showMessage(owner_, QStringLiteral("Prayer not saved"),
                            QStringLiteral("The prayer \"%1\" is no longer in the prayer "
                                           "library: it was renamed or deleted at another "
                                           "workstation, and nothing was saved.\nYour prayer is "
                                           "still on screen: Save adds it as a new prayer.")
                                .arg(gone),
                            rt::MessageButtons::Ok, rt::MessageIcon::Warning);
            return false;
        }
        if (found) {
            table_->releaseAppends();
            if (!textReadable() || !overwrite()) {
                toEnd();  // still composing: no prayer is current
                return false;
            }
            // The stored prayer is current now; saving it again writes in place.
            LNEWPRAYER = false;
            if (!write(false, name)) return false;
        } else {
            const bool added =
                (table_->append() || reportWrite(tableFailure(*table_))) && write(true, name);
            table_->releaseAppends();
            if (!added) {
                table_->unlock();
                toEnd();  // still composing
                return false;
            }
            LNEWPRAYER = false;
        }
    } else {
        if (!current() || !textReadable()) return false;
        if (!ownsLock()) {
            rt::showMessage(owner_, kLockCaption,
                            QStringLiteral("This prayer is shown read-only and can not be saved "
                                           "at this time."),
                            rt::MessageButtons::Ok, rt::MessageIcon::Warning);
            return false;
        }
        if (!holdsShown(QStringLiteral("Prayer not saved"), QStringLiteral("nothing was saved")))
            return false;
        refresh = name_->isModified();
        if (refresh) {
            const quint32 shown = table_->recNo();
            const bool other = table_->seek(name) && table_->recNo() != shown;
            if (!other) {
                // A name no other prayer has: the shown prayer takes it.
                table_->goTo(shown);
            } else if (!textReadable() || !overwrite()) {
                table_->goTo(shown);
                return false;
            }
        }
        if (!write(false, name)) return false;
    }
    if (refresh) {
        // Back to the very record written: older tables may hold a name twice.
        const quint32 saved = table_->recNo();
        LISTFILL();
        table_->goTo(saved);
        selectInList(name);
    }
    // The prayer written is the one shown, whatever was picked before it.
    shown_.take(*table_);
    goneName_.clear();
    CPNAME = name;
    while (CPNAME.endsWith(u' ')) CPNAME.chop(1);
    clearFlags();
    return true;
}

bool PrayerBook::offerSave(const std::function<void()>& drop) {
    if (!LCHANGED) return true;
    if (SAVEIT(owner_)) return SAVE();
    if (drop) drop();
    return true;
}

void PrayerBook::openAgain() {
    // Closed by a put-right, or not opened again since: what refused it
    // may be gone, and the open puts its folder right first.
    if (!table_ || table_->isOpen()) return;
    if (table_->wasLetGo()) relock_ = table_->lockedWhenLetGo();
    table_ = std::make_unique<data::CPPRAYERS>();
    table_->setLetsGo(true);
    if (!table_->isOpen()) return;  // told by the step that needs it
    if (LNEWPRAYER) {
        toEnd();
        return;
    }
    const bool wasShown = shown_.any();
    if (shown_.findIn(*table_)) {
        if (relock_ && !lockLoop()) lostShown();
        return;
    }
    // Another prayer took its place, or none.
    if (wasShown) lostShown();
}

void PrayerBook::lostShown() {
    goneName_ = shown_.key().value(0).toString().trimmed();
    toEnd();
    LNEWPRAYER = true;
    if (!unreadable_) UPDATEDISABLE(false);
}

bool PrayerBook::holdsShown(const QString& caption, const QString& notDone) {
    using Now = data::ShownRecord::Now;
    const QString name = shown_.key().value(0).toString().trimmed();
    const Now now = shown_.now(*table_);
    if (now == Now::AsShown) return true;
    if (now == Now::Gone) {
        lostShown();
        rt::showMessage(owner_, caption,
                        QStringLiteral("The prayer \"%1\" is no longer in the prayer library: "
                                       "%2.")
                            .arg(name, notDone),
                        rt::MessageButtons::Ok, rt::MessageIcon::Warning);
        return false;
    }
    // Stands on the prayer as stored, its lock held: a Save from here on
    // writes over what the clerk was told of.
    const QString kept = LCHANGED ? QStringLiteral(
                                        "\nYour changes are still on screen: Save "
                                        "stores them over the other change.")
                                  : QString();
    if (LCHANGED) {
        shown_.take(*table_);
        LISTFILL();
        selectInList(table_->PRNAME().toString());
    } else {
        LISTFILL();
        fillFromRecord();
    }
    rt::showMessage(owner_, caption,
                    QStringLiteral("The prayer \"%1\" was changed at another workstation after it "
                                   "was shown here: %2.%3")
                        .arg(name, notDone, kept),
                    rt::MessageButtons::Ok, rt::MessageIcon::Warning);
    return false;
}

void PrayerBook::choose(bool trimName) {
    // A click on the list goes on selecting at its place once this returns,
    // whatever row the list read again put there: the highlight is put back
    // on the prayer shown after it.
    const auto highlight = qScopeGuard([this] {
        QMetaObject::invokeMethod(this, &PrayerBook::highlightShown, Qt::QueuedConnection);
    });
    openAgain();
    if (!offerSave({})) {
        // The unsaved prayer stays on screen, and the list with it.
        highlightShown();
        return;
    }
    QListWidgetItem* item = list_->currentItem();
    QString chosen = item ? item->text() : QString();
    while (chosen.endsWith(u' ')) chosen.chop(1);
    if (table_ && table_->isOpen()) {
        if (table_->seek(paddedPrayerName(chosen))) {
            UPDATEDISABLE(false);
            if (!lockLoop()) {
                chosenGone(chosen, trimName);
                return;
            }
        } else if (!chosen.trimmed().isEmpty()) {
            chosenGone(chosen, trimName);
            return;
        } else {
            table_->unlock();  // no prayer shown: none held for it
        }
    }
    CPNAME = chosen;
    showWithDefault(trimName);
    clearFlags();
    readListAgain();
}

void PrayerBook::chosenGone(const QString& chosen, bool trimName) {
    LISTFILL();
    // Back on the prayer shown before where it is still there, held or shown
    // read-only as it was; on none otherwise, as when nothing was chosen.
    if (!LNEWPRAYER && shown_.findIn(*table_)) {
        showWithDefault(trimName);
    } else {
        table_->unlock();
        toEnd();
        LNEWPRAYER = false;
        UPDATEDISABLE(false);
        showWithDefault(trimName);
        CPFONT = prayerFontDescriptor();
        applyFont(CPFONT);
    }
    clearFlags();
    rt::showMessage(owner_, QStringLiteral("Prayer not found"),
                    QStringLiteral("The prayer \"%1\" is no longer in the prayer library: it was "
                                   "renamed or deleted at another workstation. The list shows the "
                                   "prayer library as it is now.")
                        .arg(chosen.trimmed()),
                    rt::MessageButtons::Ok, rt::MessageIcon::Warning);
}

void PrayerBook::toEnd() {
    shown_.clear();
    if (!table_ || !table_->isOpen()) return;
    table_->goBottom();
    if (!table_->eof()) table_->skip(1);
}

bool PrayerBook::newPrayer() {
    openAgain();
    if (LNEWPRAYER && LCHANGED && !offerSave({})) return false;
    if (table_ && table_->isOpen()) table_->unlock();
    toEnd();
    goneName_.clear();
    UPDATEDISABLE(false);
    LNEWPRAYER = true;
    {
        const Filling filling(filling_);
        name_->clear();
        showStoredText();
        selectInList(QString());
        CPFONT = prayerFontDescriptor();
        applyFont(CPFONT);
    }
    name_->setFocus();
    clearFlags();
    return true;
}

void PrayerBook::deletePrayer(const QString& lockCaption, const std::function<void()>& beep) {
    openAgain();
    if (!goneName_.isEmpty()) {
        rt::showMessage(owner_, QStringLiteral("Prayer not deleted"),
                        QStringLiteral("The prayer \"%1\" is no longer in the prayer library: "
                                       "nothing was deleted.")
                            .arg(goneName_),
                        rt::MessageButtons::Ok, rt::MessageIcon::Warning);
        return;
    }
    if (!current()) {
        if (beep) beep();
        return;
    }
    if (!ownsLock()) {
        rt::showMessage(owner_, kLockCaption,
                        QStringLiteral("This prayer is shown read-only and can not be deleted "
                                       "at this time."),
                        rt::MessageButtons::Ok, rt::MessageIcon::Warning);
        return;
    }
    if (!holdsShown(QStringLiteral("Prayer not deleted"), QStringLiteral("nothing was deleted")))
        return;
    DELPRAYER confirm(owner_, table_->PRNAME().toString());
    if (confirm.SHOW() != 1) return;

    const quint32 shown = table_->recNo();
    table_->skip(1);
    const quint32 next = table_->eof() ? 0 : table_->recNo();
    table_->goTo(shown);
    if (!table_->deleteRecord() || !table_->commit()) {
        reportWrite(tableFailure(*table_));
        return;
    }
    if (next)
        table_->goTo(next);
    else
        table_->goBottom();
    LISTFILL();
    if (current()) {
        UPDATEDISABLE(false);
        const QString neighbour = currentName();
        if (!lockLoop(lockCaption)) {
            chosenGone(neighbour, trimName_);
            return;
        }
    } else {
        table_->unlock();
    }
    fillFromRecord();
}

void PrayerBook::cancelChanges() {
    openAgain();
    UPDATEDISABLE(false);
    if (LCHANGED) {
        if (SAVEIT(owner_)) {
            SAVE();
        } else {
            fillFromRecord();
        }
    } else {
        if (name_->text().isEmpty() && table_ && table_->isOpen()) {
            if (!CPNAME.isEmpty())
                table_->seek(paddedPrayerName(CPNAME));
            else
                table_->goTop();
        }
        if (current()) {
            const QString name = currentName();
            if (!lockLoop()) {
                chosenGone(name, trimName_);
                return;
            }
            fillFromRecord();
        }
    }
    // Editing needs the lock: a prayer this window does not hold stays read-only.
    if (current() && !ownsLock() && !readOnly_) UPDATEDISABLE(true);
}

}  // namespace qf::prayers
