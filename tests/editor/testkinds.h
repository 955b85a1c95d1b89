#pragma once

// Object kinds that only the tests register: the shared editor must load,
// draw and print them without a line of its own about them.

#include <QColor>
#include <QPainter>
#include <QVariant>
#include <QWidget>

#include "controls/canvascontrol.h"
#include "editor/editormode.h"
#include "editor/objectkind.h"

namespace qf::test {

// Letter "Q": a fixed-size object that draws itself as a square filled with
// the colour its text names ("#000080"). Its control paints nothing, so on
// screen the canvas shows whatever the renderer drew there.
class SquareKind : public ObjectKind {
public:
    static constexpr QChar kLetter = u'Q';

    explicit SquareKind(bool shownInPreview = false) : shownInPreview_(shownInPreview) {}

    QChar letter() const override { return kLetter; }
    int loadPass() const override { return 4; }
    bool loadDescending() const override { return false; }
    int windowId(int slot) const override { return 5000 + slot; }
    QWidget* create(QWidget* canvas, int slot, const ObjectDescriptor& d) const override {
        if (d.isFree()) return nullptr;
        auto* control = new QWidget(canvas);
        placeOnCanvas(control, d.box().topLeft(), d.box().size());
        control->setProperty(kWindowIdProperty, windowId(slot));
        control->setEnabled(false);
        passMouseWhileDisabled(control);
        return control;
    }
    void setText(QWidget* control, const ObjectDescriptor&, const QString& text) const override {
        control->setProperty("colour", text);
    }
    QString text(const QWidget* control) const override {
        return control->property("colour").toString();
    }
    bool shownIn(int mode, const ObjectDescriptor&) const override {
        return mode == SelectMode || mode == TextMode || (shownInPreview_ && mode == PreviewMode);
    }
    bool enabledIn(int, const ObjectDescriptor&) const override { return false; }
    SnapshotObject snapshot(const QWidget* control, int slot, const ObjectDescriptor& d,
                            const QString& text) const override {
        SnapshotObject object = ObjectKind::snapshot(control, slot, d, text);
        const QColor colour(this->text(control));
        object.paint = [colour](QPainter& painter, const QRect& box) {
            painter.fillRect(box, colour);
        };
        return object;
    }
    RenderPass renderPass() const override { return RenderPass::RotatedTexts; }
    bool trimsText() const override { return true; }
    bool resizable() const override { return false; }

private:
    bool shownInPreview_;
};

// Rotated texts whose "C" in 73 keeps the lines horizontal.
class HorizontalTextKind : public RotatedTextKind {
public:
    QChar orientation(const ObjectDescriptor& d) const override {
        return d.turn() == u'C' ? u'C' : RotatedTextKind::orientation(d);
    }
};

}  // namespace qf::test
