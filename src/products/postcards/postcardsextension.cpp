#include "products/postcards/postcardsextension.h"

#include "products/postcards/postcards.h"

namespace qf {

void PostCardsExtension::mergeDocument(const SnapshotObject& object, QTextDocument& copy,
                                       bool& drawEmptyBackground) {
    // The record of the card a merge job is printing; none otherwise.
    const auto* card = qobject_cast<const POSTCARDS*>(editor());
    mergeCard(object, copy, drawEmptyBackground, card ? card->currentRecord() : MergeRecord());
}

}  // namespace qf
