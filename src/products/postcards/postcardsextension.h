#pragma once

#include "editor/productextension.h"

namespace qf {

// The post card's addition to the shared editor's design picture: each rich
// text as it prints without an addressee (the merge printing passes its
// record through POSTCARDS::METAGET).
class PostCardsExtension : public ProductExtension {
    Q_OBJECT

public:
    using ProductExtension::ProductExtension;

    void mergeDocument(const SnapshotObject& object, QTextDocument& copy,
                       bool& drawEmptyBackground) override;
};

}  // namespace qf
