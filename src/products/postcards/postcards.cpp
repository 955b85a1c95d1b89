#include "products/postcards/postcards.h"

#include "addresses/selectins.h"
#include "controls/richtextcontrols.h"
#include "editor/objectdescriptor.h"

namespace qf {

namespace {

constexpr int kBlockWidth = 300;
constexpr int kBlockHeight = 100;

}  // namespace

void POSTCARDS::ADDRADDRESSFIELD() {
    // Placed by its own rule: no lower bound, and the press point's Y as it is.
    const int allowance = LBSBAR ? 17 : 0;
    QPoint origin(0, NTOPY - kBlockHeight);
    if (const std::optional<QPoint>& at = OADPOINT) {
        origin.setX(at->x() + kBlockWidth > NENDX ? NENDX - kBlockWidth - 6 : at->x());
        origin.setY(at->y() + kBlockHeight > NTOPY - allowance
                        ? NTOPY - allowance - kBlockHeight - 6
                        : at->y());
    }
    ObjectDescriptor d(QStringLiteral(".RTF") + QString(38, u' ') + QStringLiteral("255255255") +
                       QString(20, u' ') + QStringLiteral("M0000000R"));
    d.setBox(QRect(origin, QSize(kBlockWidth, kBlockHeight)), ObjectDescriptor::Padding::Zeros);
    if (const int n = addObject(d, QString()))
        // Plain text in the new text's default character format.
        if (auto* rich = qobject_cast<MULTIRICH*>(ALAYOUT[n].control.data()))
            rich->replaceSelection(addressBlockText());
    LCHANGE = true;
}

void POSTCARDS::MERGEINSERT() {
    SELECTINS dialog(this);
    dialog.exec();
    if (dialog.RESULT != 1) return;
    if (auto* rich = qobject_cast<MULTIRICH*>(OSELEDIT.data()))
        rich->replaceSelection(dialog.CSELITM);
}

bool POSTCARDS::__ISMERGE() const {
    for (int n = 1; n <= ObjectSlots::kCount; ++n)
        if (_ISMERGEFIELD(ALAYOUT.at(n).control)) return true;
    return false;
}

rt::DesignPicture POSTCARDS::METAGET(const MergeRecord& record) const {
    RenderOptions options = pictureOptions();
    options.merge = [record](const SnapshotObject& object, QTextDocument& copy,
                             bool& drawEmptyBackground) {
        mergeCard(object, copy, drawEmptyBackground, record);
    };
    return designPicture(options);
}

}  // namespace qf
