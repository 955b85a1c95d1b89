#pragma once

#include "editor/objectkind.h"

namespace qf {

// Calendar objects "Y": a CALENDAR1 window at the descriptor's place, its
// start month in 1-10 and its highlighted dates as the object text. Its
// window paints it in select and text mode; in preview, the design picture
// and print the renderer draws it by METACAL1 in the rotated-text pass, the
// same drawing. It moves but is never sized, and has no object menu.
// Enabled in text mode only, so that its own menu works there; hidden in
// background mode and preview.
class CalendarKind : public ObjectKind {
public:
    static constexpr QChar kLetter = u'Y';

    QChar letter() const override { return kLetter; }
    // After every other kind, slot 1 upward.
    int loadPass() const override { return 4; }
    bool loadDescending() const override { return false; }
    // A calendar window is made with no identifier.
    int windowId(int) const override { return 0; }
    QWidget* create(QWidget* canvas, int slot, const ObjectDescriptor& d) const override;
    void setText(QWidget* control, const ObjectDescriptor& d, const QString& text) const override;
    QString text(const QWidget* control) const override;
    // 52-71 from the window and 1-10 from its live start month, so that a
    // rebuild or a save keeps a month chosen since the last save.
    ObjectDescriptor descriptorFrom(const QWidget* control,
                                    const ObjectDescriptor& old) const override;
    bool shownIn(int mode, const ObjectDescriptor& d) const override;
    bool enabledIn(int mode, const ObjectDescriptor& d) const override;
    SnapshotObject snapshot(const QWidget* control, int slot, const ObjectDescriptor& d,
                            const QString& text) const override;
    RenderPass renderPass() const override { return RenderPass::RotatedTexts; }
    // METACAL1's frame ends below a box less than its rows high: 3 pixels
    // below a calendar as it is made (315 high).
    QMargins overhang(const SnapshotObject& object) const override;
    bool trimsText() const override { return true; }
    bool resizable() const override { return false; }
};

}  // namespace qf
