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
        std::shared_ptr<const ObjectKind> kind = kinds.shared(slot.descriptor.type());
        if (!slot.control || !kind) continue;
        SnapshotObject object =
            kind->snapshot(slot.control, int(i) + 1, slot.descriptor, slot.text);
        object.kind = std::move(kind);
        snapshot.objects.push_back(std::move(object));
    }
    return snapshot;
}

}  // namespace qf
