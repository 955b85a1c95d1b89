#include "editor/editorcontent.h"

#include <QDateTime>
#include <QPainter>
#include <QTextDocument>
#include <algorithm>
#include <new>

#include "common/fontdescriptor.h"
#include "controls/canvascoords.h"
#include "controls/editorprompts.h"
#include "data/tables.h"
#include "dialogs/designdialogs.h"
#include "dialogs/smalldialogs.h"
#include "editor/designloader.h"
#include "editor/editormode.h"
#include "editor/layoutrecord.h"
#include "editor/objectkind.h"
#include "editor/productextension.h"
#include "editor/productprofile.h"
#include "runtime/fs/remedies.h"
#include "runtime/gui/messagebox.h"
#include "shell/shelltoolbar.h"

namespace qf {

namespace {

constexpr int kNewSize = 50;  // every new object but the background

ObjectDescriptor newDescriptor(const QString& head, const QPoint& origin, const QString& tail) {
    ObjectDescriptor d(head.leftJustified(51, u' ') + QString(20, u' ') + tail);
    d.setBox(QRect(origin, QSize(kNewSize, kNewSize)), ObjectDescriptor::Padding::Zeros);
    return d;
}

}  // namespace

EditorContent::EditorContent(const ProductProfile& profile, const QString& startKey,
                             shell::STANDARDSHELLWINDOW* shell, QWidget* parent)
    : EditorInteraction(profile, startKey, shell, parent) {}

EditorContent::~EditorContent() = default;

// ------------------------------------------------------------ builders

QWidget* EditorContent::buildWith(QChar letter, const QString& descriptor, int slot) {
    const ObjectDescriptor d(descriptor);
    const ObjectKind* kind = KINDS().find(letter);
    if (d.isFree() || !kind) return nullptr;
    QWidget* control = kind->create(CANVAS(), slot, d);
    if (control) watchControl(control);
    return control;
}

QWidget* EditorContent::IMAGELOAD(const QString& descriptor, int slot, const QString& fileName) {
    QWidget* control = buildWith(ObjectDescriptor::kPicture, descriptor, slot);
    if (control && !fileName.trimmed().isEmpty())
        KINDS()
            .find(ObjectDescriptor::kPicture)
            ->setText(control, ObjectDescriptor(descriptor), fileName);
    return control;
}

QWidget* EditorContent::BLOCKRICH(const QString& descriptor, int slot) {
    return buildWith(ObjectDescriptor::kRichText, descriptor, slot);
}

QWidget* EditorContent::DESCLOAD(const QString& descriptor, int slot) {
    return buildWith(ObjectDescriptor::kRotatedText, descriptor, slot);
}

QWidget* EditorContent::build(const ObjectDescriptor& d, int slot) {
    return buildWith(d.type(), d.text(), slot);
}

// ------------------------------------------------------------ adding

QPoint EditorContent::addOrigin(int border, int leftMargin) const {
    // Until the first press there is no add point; a press sets it, a right
    // press to the point pressed.
    const std::optional<QPoint>& at = OADPOINT;
    const int reach = kNewSize + border;  // the object and its border
    const int allowance = LBSBAR ? 17 : 0;
    const bool textField = border > 2;
    const int low = textField ? 22 : NMARGIN;
    const int margin = textField ? 0 : NMARGIN;
    if (!at) return QPoint(0, NTOPY - reach - margin);
    QPoint origin;
    if (at->x() + reach + margin > NENDX)
        origin.setX(NENDX - reach - margin);
    else if (at->x() < leftMargin)
        origin.setX(low);
    else
        origin.setX(at->x());
    if (at->y() + reach + margin > NTOPY - allowance)
        origin.setY(NTOPY - allowance - reach - margin);
    else if (at->y() < low)
        origin.setY(low);
    else
        origin.setY(at->y() - allowance);
    return origin;
}

int EditorContent::addObject(const ObjectDescriptor& d, const QString& text) {
    const int n = __GETOPENLAYOUTNO();
    if (n == 0) return 0;
    Slot& slot = ALAYOUT[n];
    slot.descriptor = d;
    slot.text = text;
    QWidget* control = build(d, n);
    if (control) {
        KINDS().of(d)->setText(control, d, text);
        control->show();
        control->setEnabled(false);
    }
    slot.control = control;
    LCHANGE = true;
    // The new object is selected at once: its frame shows where it landed,
    // even for an empty transparent text field, and the status bar its place.
    if (control && LEDLAY) {
        SETRECT(control);
        if (ORECT) writePositionText();
    }
    return n;
}

void EditorContent::ADDRTEXTFIELD() {
    const QPoint origin = addOrigin(26, 22);
    addObject(newDescriptor(QStringLiteral(".RTF"), origin, QStringLiteral("C0000000R")),
              QString());
    LCHANGE = true;  // also when no slot was free
}

bool EditorContent::ADDIMAGE() {
    addObject(newDescriptor(QString(), addOrigin(2, NMARGIN), QStringLiteral("OB      I")),
              QString());
    return true;
}

bool EditorContent::ADDTIMAGE() {
    addObject(newDescriptor(QString(), addOrigin(2, NMARGIN), QStringLiteral("OST     I")),
              QString());
    return true;
}

void EditorContent::ADDDESC270() {
    ADDDESCFIELD(QStringLiteral("CRD"), true);
}

void EditorContent::ADDDESC90() {
    ADDDESCFIELD(QStringLiteral("CLD"), true);
}

void EditorContent::ADDDESCFIELD(const QString& letters, bool) {
    const QString head = newRotatedTextDescriptor();
    const QString tail = letters.trimmed().leftJustified(3, u' ', true) + QStringLiteral("00000D");
    addObject(newDescriptor(head, addOrigin(2, NMARGIN + 2), tail), QStringLiteral("TEXT"));
}

QWidget* EditorContent::ADDBACKGROUND() {
    const int allowance = LBSBAR ? 17 : 0;
    ObjectDescriptor d(QString(71, u' ') + QStringLiteral("B       I"));
    d.setBox(QRect(40, 40, NENDX - 80, NTOPY - 80 - allowance), ObjectDescriptor::Padding::Zeros);
    const int n = addObject(d, QString());
    return n ? ALAYOUT[n].control.data() : nullptr;
}

// ------------------------------------------------------------ rebuilding

void EditorContent::__COMPRESSLAYOUT() {
    ALAYOUT.compress();
}

void EditorContent::__RELOAD() {
    const ObjectKinds& kinds = KINDS();
    // The controls hold the live texts, file names and boxes, as SAVE reads them.
    for (int n = 1; n <= ObjectSlots::kCount; ++n) {
        Slot& slot = ALAYOUT[n];
        if (const ObjectKind* kind = kinds.of(slot.descriptor); kind && slot.control) {
            slot.text = kind->text(slot.control);
            slot.descriptor = kind->descriptorFrom(slot.control, slot.descriptor);
        }
    }
    destroyControls();
    for (int n = 1; n <= ObjectSlots::kCount; ++n) ALAYOUT[n].control = nullptr;
    // The loader's order, so controls stack as they did after loading.
    for (const ObjectKind* kind : kinds.inLoadOrder()) {
        for (int i = 0; i < ObjectSlots::kCount; ++i) {
            const int n = kind->loadDescending() ? ObjectSlots::kCount - i : i + 1;
            Slot& slot = ALAYOUT[n];
            if (slot.descriptor.type() != kind->letter()) continue;
            QWidget* control = build(slot.descriptor, n);
            if (!control) continue;
            kind->setText(control, slot.descriptor, slot.text);
            slot.control = control;
            control->show();
        }
    }
    LCHANGE = true;
    EDITLAYOUT();
    if (!CFORMAT.isEmpty()) setCaption(CaptionMoment::Rebuild);
}

// ------------------------------------------------------------ saving

void EditorContent::reportSaveFailure(const QString& why) {
    rt::showMessage(this, QStringLiteral("Design not saved"), why, rt::MessageButtons::Ok,
                    rt::MessageIcon::Stop);
}

namespace {

// Stands on a blank record that a save of a new design stopped half-way left
// and locks it, so that the next new design takes it instead of adding one.
// One another workstation is still writing is locked by it and passed by.
bool takeAbandoned(rt::Table& table) {
    const auto blank = [&] {
        const QByteArray& raw = table.rawRecord();
        return std::all_of(raw.begin(), raw.end(), [](char c) { return c == ' '; });
    };
    const quint32 count = table.recCount();
    for (quint32 n = 1; n <= count; ++n) {
        if (!table.goTo(n) || !blank() || !table.rlock(n)) continue;
        if (table.goTo(n) && blank()) return true;  // read again under the lock
        table.unlock(n);
    }
    return false;
}

}  // namespace

// Stands OLSV on the record to write and holds its lock: the design's own
// record, another existing one (locked now), or a new one. False, with the
// user told, when the lock is refused or no record can be added. A new record
// is looked for and added under the table's append lock, which stays held
// until SAVE has written it: another workstation saving the same name at the
// same moment then finds this one and is asked to overwrite it.
bool EditorContent::lockTarget(const QString& name, bool overwriteConfirmed, bool* isNew,
                               quint32* recno) {
    rt::Table& table = *OLSV;
    for (;;) {
        if (!table.holdAppends()) {
            reportSaveFailure(tableFailure(table));
            return false;
        }
        *isNew = !LayoutRecord::locate(table, CFORMAT, name);
        if (*isNew || overwriteConfirmed) break;
        // Saved at another workstation since the save dialog looked.
        table.releaseAppends();
        if (!confirmOverwrite(this, name)) return false;
        overwriteConfirmed = true;
    }
    if (*isNew) {
        if (!takeAbandoned(table) && !table.append()) {
            table.releaseAppends();
            reportSaveFailure(QStringLiteral("A new design could not be added to the layouts "
                                             "table.") +
                              (table.lastError().isEmpty()
                                   ? QString()
                                   : QStringLiteral("\n\n") + tableFailure(table)));
            return false;
        }
    } else {
        table.releaseAppends();
        if (!table.rlock(table.recNo())) {
            reportSaveFailure(QStringLiteral("The design \"%1\" is in use at another workstation "
                                             "and cannot be saved now. Try again later, or save "
                                             "under another name.")
                                  .arg(name));
            return false;
        }
    }
    *recno = table.recNo();
    return true;
}

bool EditorContent::openTableAgain() {
    if (tableInUse()) return true;
    reportSaveFailure(tableProblem(QStringLiteral("The layouts table"), *OLSV));
    return false;
}

bool EditorContent::SAVE() {
    if (CFORMAT.isEmpty()) return false;
    if (!OLSV) {
        reportSaveFailure(QStringLiteral("The layouts table is not open."));
        return false;
    }
    if (!openTableAgain()) return false;
    DLGSAVELAYOUT dialog(this, PROFILE().savePrompt, CLAYOUT, CFORMAT, LVIEWONLY);
    // A Save that did not save (a full disk, a lock refused) keeps the name
    // the clerk typed for the next one.
    const QString design = CFORMAT.trimmed() + u'|' + CLAYOUT.trimmed();
    if (unsavedName_.design == design) dialog.nameField()->setText(unsavedName_.name);
    // The design shown, changed at another workstation since it was read, is
    // told before the clerk is asked to overwrite it.
    dialog.beforeOverwrite = [this](const QString& found) {
        return found != CLAYOUT.trimmed() || !shownDesignChanged();
    };
    dialog.SHOW();
    if (dialog.RESULT != 1) return false;
    const QString name = dialog.CLAY.trimmed();
    unsavedName_ = {design, name};
    rt::Table& table = *OLSV;

    // Everything is put together and checked before a record is touched,
    // so a value the table cannot store adds no empty record.
    __COMPRESSLAYOUT();
    const ObjectKinds& kinds = KINDS();
    LayoutRecord record;
    record.FOID = CFORMAT.trimmed();
    record.LODE = name;
    std::array<bool, LayoutRecord::kSlots> keep{};  // a control of no kind: stored values stay
    for (int n = 1; n <= ObjectSlots::kCount; ++n) {
        Slot& slot = ALAYOUT[n];
        LayoutObject& object = record.objects[n - 1];
        const ObjectKind* kind = kinds.of(slot.descriptor);
        if (slot.control && kind) {
            slot.descriptor = kind->descriptorFrom(slot.control, slot.descriptor);
            object = {slot.descriptor, kind->text(slot.control)};
        } else if (slot.control) {
            keep[n - 1] = true;
        } else {
            object = {slot.descriptor, slot.text};
        }
    }
    if (ProductExtension* extension = EXTENSION()) extension->saveExtras(record);
    record.stamp(QDateTime::currentDateTime());
    QString error;
    if (!record.check(table, LayoutRecord::Identity::Write, &error)) {
        reportSaveFailure(error);
        return false;
    }

    if (shownDesignGone() && name == CLAYOUT.trimmed() &&
        !LayoutRecord::locate(table, CFORMAT, name)) {
        // Added only when the clerk saves again, told.
        forgetGoneDesign();
        tellDesignNotSaved(name, true);
        return false;
    }
    const quint32 held = !table.eof() && table.isLocked(table.recNo()) ? table.recNo() : 0;
    bool isNew = false;
    quint32 recno = 0;
    if (!lockTarget(name, dialog.overwriteConfirmed, &isNew, &recno)) return false;
    // Over the design shown: only while it holds what the window read.
    if (!isNew && recno == shownDesignRecord() && !shownDesignAsRead()) return false;
    if (!isNew) {
        // Slots whose control no kind knows keep what the record holds.
        const std::optional<LayoutRecord> stored = LayoutRecord::read(table, &error);
        for (int i = 0; stored && i < LayoutRecord::kSlots; ++i) {
            if (keep[size_t(i)]) record.objects[size_t(i)] = stored->objects[size_t(i)];
        }
    }
    const auto identity = isNew ? LayoutRecord::Identity::Write : LayoutRecord::Identity::Keep;
    const bool written = record.write(table, identity, &error) && table.commit();
    if (!written) {
        // What frees the cause follows the system's words.
        error = rt::withRemedy(error.isEmpty() ? table.lastError() : error, table.cause(),
                               table.causeAt());
        // A new record that could not be written (a full disk) goes again,
        // hidden as a deleted one, instead of staying as a blank design.
        if (isNew && table.revert()) {
            table.deleteRecord();
            table.commit();
        }
    }
    table.releaseAppends();
    if (!written) {
        reportSaveFailure(QStringLiteral("The design could not be written.") +
                          (error.isEmpty() ? QString() : QStringLiteral("\n\n") + error));
        if (recno != held) table.unlock(recno);
        return false;
    }
    // The saved record is the design now; its lock is the one to keep.
    if (held && held != recno) table.unlock(held);
    unsavedName_ = {};
    takeShownDesign();
    LCHANGE = false;
    LVIEWONLY = false;
    CLAYOUT = name;
    setCaption(CaptionMoment::Save);
    if (shell::STANDARDSHELLWINDOW* shell = SHELL()) {
        // Saved is what the clerk is told, whatever the recent designs' open meets.
        const TablesUntold saved;
        shell->GETLAST5(PROFILE().recentOffAfterSave);
        ACTIVATE();  // the rebuilt tool bar takes the mode's item states again
        if (shell->TOOLBAR()) shell->TOOLBAR()->show();
    }
    return true;
}

// ------------------------------------------------------------ drawing

DesignSnapshot EditorContent::snapshot() const {
    std::vector<LiveSlot> live;
    live.reserve(ObjectSlots::kCount);
    for (int n = 1; n <= ObjectSlots::kCount; ++n) {
        const Slot& slot = ALAYOUT.at(n);
        live.push_back({slot.descriptor, slot.control.data(), slot.text});
    }
    return takeSnapshot(CANVAS()->size(), live, KINDS());
}

void EditorContent::EXPOSE(QPainter& painter) {
    EditorInteraction::EXPOSE(painter);  // the product's guides
    DesignSnapshot design = snapshot();
    // A self-drawing object whose control is shown paints itself.
    std::erase_if(design.objects, [this](const SnapshotObject& object) {
        const QWidget* control = ALAYOUT.at(object.slot).control;
        return object.paint && control && control->isVisibleTo(CANVAS());
    });
    RenderOptions options = renderOptionsForMode(NMODE);
    // The preview shows the design as its printed picture draws it, with
    // the product's rendering of its texts (a post card's empty coloured box).
    if (NMODE == PreviewMode) options.merge = pictureOptions().merge;
    renderDesign(painter, design, options);
    if (NMODE == TextMode) outlineEmptyTexts(painter);
    if (ProductExtension* extension = EXTENSION())
        extension->paintOver(painter, CANVAS()->size(), NMODE, CFORMAT);
}

void EditorContent::outlineEmptyTexts(QPainter& painter) {
    // An empty text field shows nothing of itself: its outline shows where
    // a click types into it. The screen's alone; print never draws it.
    const ObjectKind* kind = KINDS().find(ObjectDescriptor::kRichText);
    if (!kind) return;
    painter.save();
    painter.setPen(QPen(Qt::gray, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    for (int n = 1; n <= ObjectSlots::kCount; ++n) {
        const Slot& s = ALAYOUT.at(n);
        if (!s.control || !s.control->isVisibleTo(CANVAS()) ||
            s.descriptor.type() != kind->letter())
            continue;
        const SnapshotObject object = kind->snapshot(s.control, n, s.descriptor, s.text);
        // Just outside the field: with the focus it covers its own box, to
        // its bottom edge, with the white it is typed on.
        if (object.document && object.document->isEmpty())
            painter.drawRect(s.control->geometry().adjusted(-1, -1, 0, 0));
    }
    painter.restore();
}

// The canvas is painted only from its paint event: these ask for the
// object's box to be painted again, and EXPOSE draws it there.
bool EditorContent::RICHSHOW(QWidget* control, int slot) {
    const ObjectKind* kind = KINDS().find(ObjectDescriptor::kRichText);
    const Slot& s = ALAYOUT.at(slot);
    if (!kind || !control || s.descriptor.type() != kind->letter()) return false;
    const SnapshotObject object = kind->snapshot(control, slot, s.descriptor, s.text);
    if (!object.document || object.document->isEmpty()) return false;
    CANVAS()->update(control->geometry());
    return true;
}

void EditorContent::DESCSHOW(QWidget* control, int slot) {
    const ObjectKind* kind = KINDS().find(ObjectDescriptor::kRotatedText);
    if (kind && control && ALAYOUT.at(slot).descriptor.type() == kind->letter())
        CANVAS()->update(control->geometry());
}

void EditorContent::DESCEDIT() {
    QWidget* control = OSELEDIT;
    const ObjectKind* kind = KINDS().find(ObjectDescriptor::kRotatedText);
    const int n = control ? __GETLAYOUTBYOBJECT(control) : 0;
    if (!kind || n == 0 || ALAYOUT[n].descriptor.type() != kind->letter()) return;
    EDITDESC1 dialog(this, kind->text(control));
    dialog.exec();
    LCHANGE = true;  // also after Cancel
    ALAYOUT[n].text = dialog.CTEXT;
    kind->setText(control, ALAYOUT[n].descriptor, dialog.CTEXT);
    control->update();
}

RenderOptions EditorContent::pictureOptions() const {
    RenderOptions options;
    if (QPointer<ProductExtension> extension = EXTENSION()) {
        options.merge = [extension](const SnapshotObject& object, QTextDocument& copy,
                                    bool& drawEmptyBackground) {
            if (extension) extension->mergeDocument(object, copy, drawEmptyBackground);
        };
    }
    return options;
}

void EditorContent::METASET(QPainter& painter) const {
    renderDesign(painter, snapshot(), pictureOptions());
}

rt::DesignPicture EditorContent::METAGET() const {
    return designPicture(pictureOptions());
}

rt::DesignPicture EditorContent::designPicture(const RenderOptions& options) const {
    // The design area in canvas pixels, origin bottom left; the snapshot
    // covers the whole canvas widget.
    QRect frame(QPoint(0, 0), canvasSize());
    if (ProductExtension* extension = EXTENSION()) extension->pictureFrame(frame);
    const QRect shown = canvasToWidget(frame, CANVAS()->height());
    const DesignSnapshot design = snapshot();
    // Pictures the screen shows nothing of (the clerk was told when the
    // design opened) print as shown, without them; any other picture left
    // out, such as a file deleted since, stops a print.
    QStringList known;
    for (const MissingPicture& missing : missingPictures(*this)) known.append(missing.name);
    return rt::DesignPicture(
        QRectF(shown),
        [design, options](QPainter& painter) {
            if (!renderDesign(painter, design, options)) throw std::bad_alloc();
        },
        [design, options, known](const QTransform& toDevice) {
            return undrawablePictures(design, options, toDevice, known);
        });
}

void EditorContent::METADESC(QWidget* control, int slot, QPainter& painter) const {
    const ObjectKind* kind = KINDS().find(ObjectDescriptor::kRotatedText);
    const Slot& s = ALAYOUT.at(slot);
    if (!kind || !control || s.descriptor.type() != kind->letter()) return;
    kind->render(painter, kind->snapshot(control, slot, s.descriptor, s.text),
                 DrawContext{NTOPY, {}});
}

bool EditorContent::METARICH(QWidget* control, int slot, QPainter& painter) const {
    const ObjectKind* kind = KINDS().find(ObjectDescriptor::kRichText);
    const Slot& s = ALAYOUT.at(slot);
    if (!kind || !control || s.descriptor.type() != kind->letter()) return false;
    return renderRichText(painter, kind->snapshot(control, slot, s.descriptor, s.text), NTOPY);
}

}  // namespace qf
