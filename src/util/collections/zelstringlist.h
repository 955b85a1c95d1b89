#pragma once

#include <QString>
#include <QStringList>

#include "util/collections/zelarray.h"

namespace qf::util {

// Cuts `text` at each `separator`. The part before a separator is kept even
// when empty; the part after the last one is kept only when it is not blank
// (spaces, tabs, carriage returns and line feeds). An empty text gives an
// empty list; an empty separator never matches.
QStringList STRINGSPLIT(const QString& text, const QString& separator);

// A cursor array of text lines that converts to and from one text whose lines
// each end with a carriage return and line feed. Text stored into one element
// (CURRENT, PUT, REPLACE, INS) loses its carriage-return-and-line-feed pairs;
// with TABSTOSPACES, CURRENT and TEXTVALUE assignment also turn each tab into
// a space. ADDVALUE, APPEND and CONTENTS store what they are given, in its
// text form for ADDVALUE.
class ZELSTRINGLIST : public ZELARRAY {
public:
    explicit ZELSTRINGLIST(const QString& text = QString(), bool tabsToSpaces = false);

    using ZELARRAY::CURRENT;
    using ZELARRAY::FILLUSING;

    bool TABSTOSPACES() const { return tabsToSpaces_; }

    // Every element followed by a line break; the cursor ends on the last
    // element with past-bottom FALSE (an empty list leaves both).
    QString TEXTVALUE();
    // Replaces the elements by the lines of `text` in a new array and answers
    // the list's text. A text of more than kMaxElements lines changes nothing.
    QString TEXTVALUE(const QString& text);
    // TEXTVALUE assignment; answers the list's text from before.
    QString FILLUSING(const QString& text);
    // Only a text fills a string list: an array changes no element, though
    // the cursor ends as after reading TEXTVALUE. Answers the array held.
    SharedArray FILLUSING(const SharedArray& array) override;

    bool ADDVALUE(const QVariant& value) override;
    bool APPEND() override;
    bool INS(const QVariant& value, std::optional<qint64> position = std::nullopt) override;
    QVariant CURRENT(const QVariant& value) override;

    int COUNT() const { return ELEMENTCOUNT(); }
    // The first element equal to `text` without regard to case, 0 when none;
    // the cursor does not move.
    int SCANLOWER(const QString& text) const;

private:
    bool tabsToSpaces_ = false;
};

}  // namespace qf::util
