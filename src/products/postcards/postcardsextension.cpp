#include "products/postcards/postcardsextension.h"

#include "products/postcards/mergefields.h"

namespace qf {

void PostCardsExtension::mergeDocument(const SnapshotObject& object, QTextDocument& copy,
                                       bool& drawEmptyBackground) {
    mergeCard(object, copy, drawEmptyBackground, MergeRecord());
}

}  // namespace qf
