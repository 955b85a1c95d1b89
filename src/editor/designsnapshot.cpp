#include "editor/designsnapshot.h"

#include <QTextDocument>

#include "editor/objectkind.h"

namespace qf {

const SnapshotObject* DesignSnapshot::at(int slot) const {
    for (const SnapshotObject& object : objects) {
        if (object.slot == slot) return &object;
    }
    return nullptr;
}

DesignSnapshot takeSnapshot(const QSize& canvas, const std::vector<LiveSlot>& live,
                            const ObjectKinds& kinds) {
    DesignSnapshot snapshot;
    snapshot.canvas = canvas;
    for (size_t i = 0; i < live.size(); ++i) {
        const LiveSlot& slot = live[i];
        const ObjectKind* kind = kinds.of(slot.descriptor);
        if (!slot.control || !kind) continue;
        snapshot.objects.push_back(
            kind->snapshot(slot.control, int(i) + 1, slot.descriptor, slot.text));
    }
    return snapshot;
}

}  // namespace qf
