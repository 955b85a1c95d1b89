#include "dialogs/designdialogs.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <utility>

#include "controls/editorprompts.h"
#include "controls/smallcontrols.h"
#include "controls/typedtext.h"
#include "data/shownrecord.h"
#include "data/tables.h"
#include "dialogs/dialogcontrols.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/remedies.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/messagebox.h"
#include "runtime/gui/onelinefields.h"
#include "runtime/text/cp1252.h"

namespace qf {

namespace {

const QString kLockCaption = QStringLiteral("Network lock unattainable");

QListWidget* list(QWidget* parent, const char* name, const QRect& r) {
    auto* l = new QListWidget(parent);
    l->setObjectName(QLatin1String(name));
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    l->setGeometry(r);
    return l;
}

struct ListEntry {
    QString text;
    QString value;
};

// The lists keep their entries by text, letter case aside; entries of equal
// text keep the order they were read in.
void fill(QListWidget* list, QList<ListEntry> entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const ListEntry& a, const ListEntry& b) {
        return QString::compare(a.text, b.text, Qt::CaseInsensitive) < 0;
    });
    list->clear();
    for (const ListEntry& e : entries) {
        auto* item = new QListWidgetItem(e.text, list);
        item->setData(Qt::UserRole, e.value);
    }
}

QString left(const QString& s, int n) {
    return s.left(n);
}

// A name the layouts table cannot keep: too long, or with a letter it cannot
// store. Said, with `field` given the focus.
bool refusedName(QWidget* owner, QLineEdit* field, const QString& name) {
    if (!tablesCanStore(owner, owner->windowTitle(),
                        {{QStringLiteral("The layout name"), field, field->text()}}))
        return true;
    if (rt::cp1252::composed(name).size() <= kDesignNameLength) return false;
    rt::showMessage(
        owner, QStringLiteral("Name is too long."),
        QStringLiteral("A layout name can have at most %1 characters.").arg(kDesignNameLength),
        rt::MessageButtons::Ok, rt::MessageIcon::Stop);
    field->setFocus();
    return true;
}

// A change the table refused (a full disk, a name it cannot store).
void reportWriteFailure(QWidget* owner, const rt::Table& table) {
    rt::showMessage(owner, QStringLiteral("The layouts table was not changed."),
                    tableFailure(table), rt::MessageButtons::Ok, rt::MessageIcon::Stop);
}

// The layouts table opened for a change, before anything is asked: one that
// cannot be opened is told each time, with what frees it.
bool openForChange(QWidget* owner, data::LAYOUTS& layouts) {
    showNetPathWarning(layouts.folderWarning());
    if (layouts.isOpen()) return true;
    rt::showMessage(owner, QStringLiteral("The layouts table was not changed."),
                    tableProblem(QStringLiteral("The layouts table"), layouts),
                    rt::MessageButtons::Ok, rt::MessageIcon::Stop);
    return false;
}

// The design chosen was renamed or deleted elsewhere since the list was read.
void reportDesignGone(QWidget* owner, const QString& name) {
    rt::showMessage(owner, QStringLiteral("The layouts table was not changed."),
                    QStringLiteral("The design \"%1\" is no longer in the layouts table. It may "
                                   "have been renamed or deleted at another workstation.")
                        .arg(name.trimmed()),
                    rt::MessageButtons::Ok, rt::MessageIcon::Stop);
}

// The design `name` of `format` in `layouts`, read as it is now, the table
// standing on it; none, told, where it is gone or the table no longer reads.
data::ShownRecord findListed(QWidget* owner, data::LAYOUTS& layouts, const QString& format,
                             const QString& name) {
    data::ShownRecord found({QStringLiteral("FOID"), QStringLiteral("LODE")});
    layouts.goTop();
    if (layouts.locate([&](rt::Table&) {
            return layouts.FOID().toString().trimmed() == format &&
                   layouts.LODE().toString().trimmed() == name.trimmed();
        }))
        found.take(layouts);
    else if (!layouts.lastError().isEmpty())
        reportWriteFailure(owner, layouts);  // the table no longer reads
    else
        reportDesignGone(owner, name);
    return found;
}

// Locks the design `found` and reads it again: whether it still holds what
// was found. Where another workstation changed or deleted it meanwhile, that
// is told, ending with `notDone`, and nothing is to be done.
bool lockFound(QWidget* owner, data::LAYOUTS& layouts, const data::ShownRecord& found,
               const QString& lockText, const QString& notDone) {
    using Now = data::ShownRecord::Now;
    layouts.goTo(found.recNo());
    if (!lockWithRetry(layouts, lockText)) return false;
    const Now now = found.now(layouts);
    if (now == Now::AsShown) return true;
    rt::showMessage(owner, QStringLiteral("The layouts table was not changed."),
                    QStringLiteral("The design \"%1\" was %2 at another workstation meanwhile: "
                                   "%3.")
                        .arg(found.key().value(1).toString().trimmed(),
                             now == Now::Changed ? QStringLiteral("changed")
                                                 : QStringLiteral("renamed or deleted"),
                             notDone),
                    rt::MessageButtons::Ok, rt::MessageIcon::Stop);
    return false;
}

}  // namespace

bool lockWithRetry(rt::Table& table, const QString& text) {
    while (!table.rlock()) {
        if (rt::showMessage(nullptr, kLockCaption, text, rt::MessageButtons::RetryCancel,
                            rt::MessageIcon::Question) != rt::MessageAnswer::Retry)
            return false;
    }
    // Read the record again now that nobody else can change it.
    table.goTo(table.recNo());
    return true;
}

void tellDesignGone(QWidget* owner, const QString& name) {
    rt::showMessage(owner, QStringLiteral("Design not found."),
                    QStringLiteral("The design \"%1\" is no longer in the layouts table.\n"
                                   "It may have been renamed or deleted at another workstation.")
                        .arg(name),
                    rt::MessageButtons::Ok, rt::MessageIcon::Stop);
}

// ---------------------------------------------------------------------------

DLGSELECTLAYOUT::DLGSELECTLAYOUT(QWidget* owner, const QString& format, const QString& title,
                                 const QString& productKey, const QString& lastDesign)
    : QDialog(owner), CFOR(format), productKey_(productKey) {
    setObjectName(QStringLiteral("DlgSelectLayout"));
    setWindowTitle(QStringLiteral("Select a ticket layout"));
    setModal(true);
    const rt::DialogUnits du(font());
    setFixedSize(du.size(291, 191));
    makeLabel(this, "FIXEDTEXT1", QStringLiteral("Selected format:"), du.rect(22, 3, 53, 9));
    formats_ = list(this, "LISTBOX2", du.rect(21, 12, 168, 52));
    auto* newDesign =
        makeButton(this, "PUSHBUTTON5", QStringLiteral("&New"), du.rect(214, 17, 53, 12));
    makeLabel(this, "FIXEDTEXT2", QStringLiteral("Selected layout:"), du.rect(22, 67, 126, 11));
    designs_ = list(this, "LISTBOX1", du.rect(21, 78, 168, 107));
    open_ = makeButton(this, "PUSHBUTTON1", QStringLiteral("&Open"), du.rect(214, 85, 53, 12));
    rename_ = makeButton(this, "PUSHBUTTON2", QStringLiteral("&Rename"), du.rect(214, 110, 53, 13));
    delete_ = makeButton(this, "PUSHBUTTON3", QStringLiteral("&Delete"), du.rect(214, 135, 53, 12));
    auto* cancel =
        makeButton(this, "PUSHBUTTON4", QStringLiteral("&Cancel"), du.rect(214, 159, 53, 12));

    const QString prefix = left(productKey, 2);
    QString preselectDesign = lastDesign;
    QString preselectFormat = format;

    // Read and written: its Delete and Rename change the layouts, and a
    // chooser that could not do them opens no window.
    data::LAYOUTS layouts(true, false);
    showNetPathWarning(layouts.folderWarning());
    {
        data::FORMATS table;
        QList<ListEntry> entries;
        // A folder the open policy refuses is told as such (checkTable).
        if ((table.isOpen() && layouts.isOpen()) || table.guarded() || layouts.guarded() ||
            checkStepRights(
                {{QStringLiteral("The formats table"), table.path(), data::StepTable::Write},
                 {QStringLiteral("The layouts table"), layouts.path(), data::StepTable::Write}})) {
            if (!checkTable(QStringLiteral("The formats table"), table)) refused_ = true;
        } else {
            refused_ = true;
            table.close();
            layouts.close();
        }
        if (table.isOpen()) {
            table.setFilter([&](rt::Table&) {
                return prefix.isEmpty() || left(table.FOID().toString(), 2) == prefix;
            });
            for (table.goTop(); !table.eof(); table.skip())
                entries.append({table.FODE().toString(), table.FOID().toString()});
            table.close();
        }
        fill(formats_, entries);
    }

    // A list read from no table would pass for a product without designs.
    if (!refused_ && !checkTable(QStringLiteral("The layouts table"), layouts)) refused_ = true;
    if (preselectDesign.trimmed().isEmpty()) {
        // The product's most recently saved design and its format.
        layouts.setFilter([&](rt::Table&) {
            const QString id = layouts.FOID().toString();
            return prefix.isEmpty() ? left(id, 3) == QLatin1String("XXX") : left(id, 2) == prefix;
        });
        preselectDesign.clear();
        preselectFormat.clear();
        if (layouts.isOpen() &&
            layouts.createOrder(rt::resolvePath(QStringLiteral("dt.ntx")),
                                QStringLiteral("DSTAMP+TSTAMP")) &&
            layouts.goBottom() && !layouts.eof()) {
            preselectDesign = layouts.LODE().toString();
            preselectFormat = layouts.FOID().toString();
        } else if (layouts.isOpen() && !layouts.lastError().isEmpty()) {
            // An order refused (its name leads to a file the program holds as
            // another kind) is told with what frees it; nothing is chosen.
            rt::showMessage(nullptr, QStringLiteral("The last design saved cannot be found"),
                            tableFailure(layouts), rt::MessageButtons::Ok,
                            rt::MessageIcon::Warning);
        }
        layouts.clearIndex();
    }

    int row = 0;
    if (!preselectFormat.trimmed().isEmpty()) {
        for (int i = 0; i < formats_->count(); ++i) {
            if (formats_->item(i)->data(Qt::UserRole).toString().trimmed() ==
                preselectFormat.trimmed()) {
                row = i;
                break;
            }
        }
    }
    {
        const QSignalBlocker block(formats_);
        if (formats_->count() > 0) formats_->setCurrentRow(row);
    }
    if (formats_->count() > 0) FID = CFOR = selectedFormat();

    if (fillDesigns(layouts)) {
        const int found =
            preselectDesign.trimmed().isEmpty() ? 0 : FINDITEMCS(designs_, preselectDesign);
        designs_->setCurrentRow(found > 0 ? found - 1 : 0);
    }
    layouts.close();
    if (!title.isEmpty()) setWindowTitle(title);

    connect(formats_, &QListWidget::currentRowChanged, this, [this] { formatChanged(); });
    connect(formats_, &QListWidget::itemDoubleClicked, this, [this] {
        if (formats_->currentItem()) FID = selectedFormat();
    });
    // Read again once the list's own handling of the click or key is done:
    // refilling it under a click would leave the highlight where it was.
    connect(
        designs_, &QListWidget::currentItemChanged, this, [this] { readDesignsAgain(true); },
        Qt::QueuedConnection);
    // A click on the format or the design already chosen is a use too.
    onClickOnCurrentItem(formats_, [this] { readDesignsAgain(false); });
    onClickOnCurrentItem(designs_, [this] { readDesignsAgain(true); });
    connect(designs_, &QListWidget::itemDoubleClicked, this, [this] { openDesign(); });
    connect(open_, &QPushButton::clicked, this, [this] { openDesign(); });
    connect(newDesign, &QPushButton::clicked, this, [this] { this->newDesign(); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(0); });
    connect(rename_, &QPushButton::clicked, this, [this] { renameDesign(); });
    connect(delete_, &QPushButton::clicked, this, [this] { deleteDesign(); });
}

int DLGSELECTLAYOUT::SHOW() {
    if (refused_) return RESULT;
    exec();
    return RESULT;
}

void DLGSELECTLAYOUT::done(int result) {
    RESULT = result;
    QDialog::done(result);
}

QString DLGSELECTLAYOUT::selectedFormat() const {
    const QListWidgetItem* item = formats_->currentItem();
    return item ? item->data(Qt::UserRole).toString().trimmed() : QString();
}

QString DLGSELECTLAYOUT::selectedDesign() const {
    const QListWidgetItem* item = designs_->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void DLGSELECTLAYOUT::setDesignButtons(bool enabled) {
    open_->setEnabled(enabled);
    rename_->setEnabled(enabled);
    delete_->setEnabled(enabled);
}

bool DLGSELECTLAYOUT::fillDesigns(rt::Table& layouts) {
    QList<ListEntry> entries;
    if (layouts.isOpen()) {
        const int foid = layouts.fieldPos(QStringLiteral("FOID"));
        const int lode = layouts.fieldPos(QStringLiteral("LODE"));
        const QString format = CFOR;
        layouts.setFilter(
            [=](rt::Table& t) { return t.fieldGet(foid).toString().trimmed() == format; });
        for (layouts.goTop(); !layouts.eof(); layouts.skip()) {
            const QString name = layouts.fieldGet(lode).toString();
            entries.append({name, name});
        }
    }
    fill(designs_, entries);
    setDesignButtons(!entries.isEmpty());
    return !entries.isEmpty();
}

void DLGSELECTLAYOUT::formatChanged() {
    if (formats_->currentItem()) FID = selectedFormat();
    CFOR = selectedFormat();
    data::LAYOUTS layouts(true, true);
    showNetPathWarning(layouts.folderWarning());
    checkTable(QStringLiteral("The layouts table"), layouts);
    if (fillDesigns(layouts)) designs_->setCurrentRow(0);
    layouts.close();
}

bool DLGSELECTLAYOUT::readDesignsAgain(bool tellGone) {
    const QString chosen = designs_->currentItem() ? designs_->currentItem()->text() : QString();
    // A table that no longer opens or reads keeps the list: the step that
    // needs it tells why.
    data::LAYOUTS layouts(true, true);
    if (!layouts.isOpen()) return true;
    const bool listed = listDesigns(layouts, chosen) || chosen.isEmpty();
    const bool read = layouts.lastError().isEmpty();
    layouts.close();
    if (listed || !read) return true;
    if (tellGone) tellDesignGone(this, chosen.trimmed());
    return false;
}

void DLGSELECTLAYOUT::openDesign() {
    if (formats_->currentItem() && designs_->currentItem()) {
        // One renamed or deleted elsewhere since the list was read is told
        // here, and the chooser stays for another choice.
        if (!readDesignsAgain(true)) return;
        FID = selectedFormat();
        LDE = selectedDesign();
    }
    done(1);
}

void DLGSELECTLAYOUT::newDesign() {
    if (formats_->currentItem()) {
        FID = selectedFormat();
        LDE.clear();
    }
    done(1);
}

void DLGSELECTLAYOUT::deleteDesign() {
    if (!designs_->currentItem()) return;
    const QString format = CFOR;
    const QString name = designs_->currentItem()->text();
    // Asked only where the delete can be done, of a design that is there.
    data::LAYOUTS layouts(true, false);
    if (!openForChange(this, layouts)) return;
    const data::ShownRecord found = findListed(this, layouts, format, name);
    // Its lock is taken before the question, so that a design in use at
    // another workstation is told as such, with what frees it, before the
    // clerk is asked; it is held while the question waits.
    if (found.any() &&
        lockFound(
            this, layouts, found,
            QStringLiteral("Record can not be deleted at this time.\nThe design \"%1\" is "
                           "in use at another workstation. ")
                    .arg(name.trimmed()) +
                rt::remedyFor(rt::FailCause::InUse, name, QStringLiteral(", then choose Retry.")),
            QStringLiteral("nothing was deleted"))) {
        if (rt::showMessage(this, QStringLiteral("Delete selected card."),
                            QStringLiteral("The selected card will be permanently deleted."),
                            rt::MessageButtons::OkCancel,
                            rt::MessageIcon::Question) != rt::MessageAnswer::Ok)
            return;
        // No pack: it needs the table alone, and the editor that opened the
        // chooser keeps its own opening. The record stays in the file marked
        // deleted, which hides it from every list and every workstation.
        if (layouts.deleteRecord() && layouts.commit())
            LRNMDEL = true;
        else
            reportWriteFailure(this, layouts);
    }
    // The design stays chosen where it is still listed.
    listDesigns(layouts, name);
    layouts.close();
}

void DLGSELECTLAYOUT::renameDesign() {
    if (!designs_->currentItem()) return;
    const QString format = CFOR;
    const QString name = designs_->currentItem()->text();
    // Asked only where the rename can be done, of a design that is there.
    data::LAYOUTS layouts(true, false);
    if (!openForChange(this, layouts)) return;
    const data::ShownRecord found = findListed(this, layouts, format, name);
    QString newName = name;
    if (found.any()) {
        DLGRENAMELAYOUT dialog(this, name, format);
        if (dialog.SHOW() != 1) return;
        if (lockFound(this, layouts, found,
                      QStringLiteral("Record can not be renamed at this time."),
                      QStringLiteral("nothing was renamed"))) {
            if (layouts.setLODE(dialog.CNEWNAME) && layouts.commit()) {
                newName = dialog.CNEWNAME;
                LRNMDEL = true;
            } else {
                reportWriteFailure(this, layouts);
            }
        }
    }
    listDesigns(layouts, newName);
    layouts.close();
}

bool DLGSELECTLAYOUT::listDesigns(rt::Table& layouts, const QString& chosen) {
    const QSignalBlocker quiet(designs_);
    if (!fillDesigns(layouts)) return false;
    const int row = FINDITEMCS(designs_, chosen);
    designs_->setCurrentRow(row > 0 ? row - 1 : 0);
    return row > 0;
}

void DLGSELECTLAYOUT::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
    // The list was read when the chooser opened and after its own changes;
    // what other workstations saved, renamed or deleted since shows when the
    // clerk comes back to it. A table that no longer opens keeps the list,
    // and is told when the clerk acts on it.
    if (std::exchange(activated_, true) && formats_->currentItem()) readDesignsAgain(false);
}

// ---------------------------------------------------------------------------

DLGRENAMELAYOUT::DLGRENAMELAYOUT(QWidget* owner, const QString& currentName, const QString& format)
    : QDialog(owner), format_(format.trimmed()) {
    setObjectName(QStringLiteral("DlgRenameLayout"));
    setWindowTitle(QStringLiteral("Rename selected layout"));
    setModal(true);
    const rt::DialogUnits du(font());
    setFixedSize(du.size(225, 61));
    makeLabel(this, "FIXEDTEXT1", QStringLiteral("Enter new name"), du.rect(8, 6, 80, 12));
    name_ = new QLineEdit(currentName.trimmed(), this);
    name_->setObjectName(QStringLiteral("SINGLELINEEDIT1"));
    rt::limitLetters(*name_, kDesignNameLength);
    name_->setGeometry(du.rect(10, 19, 205, 13));
    auto* ok = makeButton(this, "PUSHBUTTON1", QStringLiteral("&OK"), du.rect(40, 41, 53, 12));
    auto* cancel =
        makeButton(this, "PUSHBUTTON2", QStringLiteral("&Cancel"), du.rect(132, 41, 54, 12));
    connect(ok, &QPushButton::clicked, this, [this] { this->ok(); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(0); });
}

int DLGRENAMELAYOUT::SHOW() {
    exec();
    return RESULT;
}

void DLGRENAMELAYOUT::done(int result) {
    RESULT = result;
    QDialog::done(result);
}

void DLGRENAMELAYOUT::ok() {
    CNEWNAME = name_->text().trimmed();
    if (refusedName(this, name_, CNEWNAME)) return;
    bool exists = CNEWNAME.isEmpty();
    if (!exists) {
        data::LAYOUTS layouts(true, true);
        showNetPathWarning(layouts.folderWarning());
        if (layouts.isOpen()) {
            layouts.goTop();
            exists = layouts.locate([&](rt::Table&) {
                return layouts.FOID().toString().trimmed() == format_ &&
                       layouts.LODE().toString().trimmed().compare(CNEWNAME, Qt::CaseInsensitive) ==
                           0;
            });
            layouts.close();
        }
    }
    if (!exists) {
        done(1);
        return;
    }
    rt::showMessage(this, QStringLiteral("Name already exists."),
                    QStringLiteral("Please enter a different name."), rt::MessageButtons::Ok,
                    rt::MessageIcon::Stop);
}

// ---------------------------------------------------------------------------

DLGSAVELAYOUT::DLGSAVELAYOUT(QWidget* owner, const QString& caption, const QString& name,
                             const QString& format, bool viewOnly)
    : QDialog(owner), CLAY(name), CFOR(format), openedName_(name.trimmed()), viewOnly_(viewOnly) {
    setObjectName(QStringLiteral("DlgSaveLayout"));
    setWindowTitle(QStringLiteral("Save this layout"));
    setModal(true);
    const rt::DialogUnits du(font());
    setFixedSize(du.size(274, 81));
    makeLabel(this, "FIXEDTEXT1", QStringLiteral("Enter name of layout"), du.rect(18, 10, 76, 12));
    // A template is never proposed as the name to save under.
    const bool isTemplate = name.trimmed().startsWith(QLatin1String("<TW>"));
    name_ = new QLineEdit(isTemplate ? QString() : name, this);
    name_->setObjectName(QStringLiteral("SINGLELINEEDIT1"));
    rt::limitLetters(*name_, kDesignNameLength);
    name_->setGeometry(du.rect(17, 27, 159, 13));
    auto* save = makeButton(this, "PUSHBUTTON1", QStringLiteral("&Save"), du.rect(200, 17, 54, 12));
    auto* cancel =
        makeButton(this, "PUSHBUTTON2", QStringLiteral("&Cancel"), du.rect(200, 47, 54, 12));
    name_->setFocus();
    if (!caption.isEmpty()) setWindowTitle(caption);
    connect(save, &QPushButton::clicked, this, [this] { this->save(); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(0); });
}

int DLGSAVELAYOUT::SHOW() {
    exec();
    return RESULT;
}

void DLGSAVELAYOUT::done(int result) {
    RESULT = result;
    QDialog::done(result);
}

void DLGSAVELAYOUT::save() {
    if (name_->text().trimmed().isEmpty()) {
        QApplication::beep();
        name_->setFocus();
        return;
    }
    CLAY = name_->text().trimmed();
    if (refusedName(this, name_, CLAY)) return;
    if (viewOnly_ && CLAY == openedName_) {
        rt::showMessage(this, QStringLiteral("Layout is view only."),
                        QStringLiteral("Save it under a new name."), rt::MessageButtons::Ok,
                        rt::MessageIcon::Stop);
        name_->setFocus();
        return;
    }
    QString found;
    {
        data::LAYOUTS layouts(true, true);
        showNetPathWarning(layouts.folderWarning());
        if (layouts.isOpen()) {
            layouts.goTop();
            const QString format = CFOR.trimmed();
            if (layouts.locate([&](rt::Table&) {
                    return layouts.FOID().toString().trimmed() == format &&
                           layouts.LODE().toString().trimmed() == CLAY;
                }))
                found = layouts.LODE().toString().trimmed();
            layouts.close();
        }
    }
    if (found.isEmpty()) {
        done(1);
        return;
    }
    if (beforeOverwrite && !beforeOverwrite(found)) {
        done(0);
        return;
    }
    if (confirmOverwrite(this, found)) {
        overwriteConfirmed = true;
        done(1);
    }
}

bool confirmOverwrite(QWidget* owner, const QString& found) {
    const bool isTemplate = found.startsWith(QLatin1String("<TW>"));
    const auto answer =
        rt::showMessage(owner,
                        isTemplate ? QStringLiteral("Existing Tenwick template.")
                                   : QStringLiteral("Name already exists."),
                        isTemplate ? QStringLiteral("Template will be overwritten.")
                                   : QStringLiteral("Existing layout will be overwritten."),
                        rt::MessageButtons::OkCancel, rt::MessageIcon::Question);
    return answer == rt::MessageAnswer::Ok;
}

}  // namespace qf
