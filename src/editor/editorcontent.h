#pragma once

#include <QString>

#include "editor/designrenderer.h"
#include "editor/designsnapshot.h"
#include "editor/editorinteraction.h"
#include "runtime/gui/designpicture.h"

class QPainter;

namespace qf {

// The third layer of the layout editor: building object controls through
// the object kinds, the add commands, rebuilding and compacting the slots,
// saving, and drawing the design on the canvas and into the design picture.
class EditorContent : public EditorInteraction {
    Q_OBJECT
public:
    EditorContent(const ProductProfile& profile, const QString& startKey,
                  shell::STANDARDSHELLWINDOW* shell, QWidget* parent = nullptr);
    ~EditorContent() override;

    // The builders: a control for slot `slot` from a descriptor, null for a
    // blank one. IMAGELOAD loads `fileName` when it is given.
    Q_INVOKABLE QWidget* IMAGELOAD(const QString& descriptor, int slot,
                                   const QString& fileName = QString());
    Q_INVOKABLE QWidget* BLOCKRICH(const QString& descriptor, int slot);
    Q_INVOKABLE QWidget* DESCLOAD(const QString& descriptor, int slot);

    // Adding objects at the add point (OADPOINT), kept inside the canvas.
    Q_INVOKABLE bool ADDIMAGE();
    Q_INVOKABLE bool ADDTIMAGE();
    Q_INVOKABLE QWidget* ADDBACKGROUND() override;
    Q_INVOKABLE void ADDRTEXTFIELD();
    Q_INVOKABLE void ADDDESC270();
    Q_INVOKABLE void ADDDESC90();
    Q_INVOKABLE void ADDDESCFIELD(const QString& letters, bool flag = false);

    // Rebuilds every control from its slot; ends in select mode.
    Q_INVOKABLE void __RELOAD() override;
    // Empty slots to the end, the others in their order.
    Q_INVOKABLE void __COMPRESSLAYOUT() override;

    // Saves the design under a name the user confirms. False when nothing
    // was saved: no format, cancelled, or the record could not be locked,
    // added or written (the user is told; the design stays unsaved, and the
    // next Save of it proposes the name the user gave).
    Q_INVOKABLE bool SAVE() override;

    // The canvas under the controls: guides, then what the mode draws.
    void EXPOSE(QPainter& painter) override;
    // One rich text or rotated text drawn on the canvas (preview): its box
    // is painted again. RICHSHOW is false when the text is empty.
    Q_INVOKABLE bool RICHSHOW(QWidget* control, int slot);
    Q_INVOKABLE void DESCSHOW(QWidget* control, int slot);
    // Edits the selected rotated text's text.
    Q_INVOKABLE void DESCEDIT();

    // The design as it is now, for the renderer.
    DesignSnapshot snapshot() const;
    // What the design picture draws: every pass, through the product's
    // merge hook.
    RenderOptions pictureOptions() const;
    // A picture of the whole design in canvas pixels, to be played into any
    // rectangle; it draws the design as it was when it was taken.
    rt::DesignPicture METAGET() const;
    // The same picture drawn with `options` in place of pictureOptions():
    // a product's METAGET with values of its own (the post card's merge
    // record), carried by the picture.
    rt::DesignPicture designPicture(const RenderOptions& options) const;
    // Every object into `painter` (canvas pixels, top-left origin).
    void METASET(QPainter& painter) const;
    void METADESC(QWidget* control, int slot, QPainter& painter) const;
    bool METARICH(QWidget* control, int slot, QPainter& painter) const;

    // For the add commands, the base's and a product's: the origin of a new
    // 50 x 50 object near the add point, kept inside the design area
    // (`border` is 26 for a text field, 2 for the others; `leftMargin` the
    // smallest X), and the new object put into the first free slot with its
    // control built and, in select and background mode, selected; the slot
    // number, 0 when none was free (OUTOFOBJECTS).
    QPoint addOrigin(int border, int leftMargin) const;
    int addObject(const ObjectDescriptor& d, const QString& text);

private:
    // Builds slot n's control through its kind and fills it with `text`.
    QWidget* build(const ObjectDescriptor& d, int slot);
    QWidget* buildWith(QChar letter, const QString& descriptor, int slot);
    // Text mode's dotted outline of each empty text field.
    void outlineEmptyTexts(QPainter& painter);
    // Save steps.
    bool lockTarget(const QString& name, bool overwriteConfirmed, bool* isNew, quint32* recno);
    // OLSV ready for the save (tableInUse). False, the cause of now told,
    // when it cannot be.
    bool openTableAgain();
    void reportSaveFailure(const QString& why);

    // The name given to a Save that did not save, and the design it was
    // given for (format and name as shown then).
    struct UnsavedName {
        QString design;
        QString name;
    } unsavedName_;
};

}  // namespace qf
