#pragma once

// What the post-card tests share: the shell with the post-card editor
// registered as the program registers it, and a new design open.

#include "products/postcards/postcards.h"
#include "products/postcards/postcardsprofile.h"
#include "products/productshell.h"

namespace qf::test {

class PostCardsTest : public ProductShellTest {
protected:
    void SetUp() override {
        ProductShellTest::SetUp();
        openProduct(postCardsProfile());
        registerPostCards();
    }

    // A new design of `format` (PO01 when empty) with its canvas menu closed.
    POSTCARDS* openNew(const QString& format = {}) {
        return qobject_cast<POSTCARDS*>(openFromMenu(format));
    }

    static MULTIRICH* richAt(POSTCARDS& e, int slot) {
        return qobject_cast<MULTIRICH*>(e.ALAYOUT[slot].control.data());
    }

    // An ordinary rich text at `at` holding `rtf` (RTF or plain text).
    static MULTIRICH* addText(POSTCARDS& e, const QPoint& at, const QString& rtf) {
        e.OADPOINT = at;
        const int before = e.ALAYOUT.filledCount();
        e.ADDRTEXTFIELD();
        if (e.ALAYOUT.filledCount() != before + 1) return nullptr;
        MULTIRICH* rich = richAt(e, before + 1);
        if (rich) rich->VALUE(rtf);
        return rich;
    }
};

}  // namespace qf::test
