#pragma once

#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "editor/objectdescriptor.h"

class QPainter;
class QTextDocument;
class QWidget;

namespace qf {

class ObjectKind;
class ObjectKinds;

// One object as the renderer needs it, copied from its live control. The
// descriptor is the slot's; the box comes from the control.
struct SnapshotObject {
    int slot = 0;
    ObjectDescriptor descriptor;
    QRect box;  // canvas pixels, origin bottom left

    // Pictures: the file (trimmed), read again through the picture cache at
    // the size drawn, and the drawn size when the picture keeps its aspect
    // ratio.
    QString fileName;
    QSize fitSize;

    // Rich texts: a copy of the control's document and its background.
    std::shared_ptr<const QTextDocument> document;
    std::optional<QColor> background;

    // Rotated texts: the plain text.
    QString text;

    // Self-drawing kinds: a draw copied from the control, in canvas pixels
    // with a top-left origin, over the object's box given the same way.
    std::function<void(QPainter& painter, const QRect& box)> paint;

    // The kind that took the snapshot and draws it.
    std::shared_ptr<const ObjectKind> kind;

    QChar type() const { return descriptor.type(); }
};

// A design as one moment of the live editor: the canvas size and every
// filled slot whose kind is known, by ascending slot. Rendering reads only
// this, so it never touches the live design.
struct DesignSnapshot {
    QSize canvas;  // NENDX x NTOPY
    std::vector<SnapshotObject> objects;

    // The object of `slot`, or null.
    const SnapshotObject* at(int slot) const;
};

// One slot of the live design as the snapshot reads it.
struct LiveSlot {
    ObjectDescriptor descriptor;
    const QWidget* control = nullptr;
    QString text;
};

// Copies the slots (slot n at index n - 1) through their kinds; slots
// without a control or a known kind are left out.
DesignSnapshot takeSnapshot(const QSize& canvas, const std::vector<LiveSlot>& live,
                            const ObjectKinds& kinds);

}  // namespace qf
