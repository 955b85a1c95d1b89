#pragma once

#include "editor/productextension.h"

namespace qf {

// The post card's addition to the shared editor's design picture: each rich
// text as it prints, with the record of the card a merge job is printing.
class PostCardsExtension : public ProductExtension {
    Q_OBJECT

public:
    using ProductExtension::ProductExtension;

    void mergeDocument(const SnapshotObject& object, QTextDocument& copy,
                       bool& drawEmptyBackground) override;
};

}  // namespace qf
