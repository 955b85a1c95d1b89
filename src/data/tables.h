#pragma once

#include "data/tableclass.h"

namespace qf::data {

// The read and write property of a column: LODE() and setLODE(value).
#define QF_COLUMN(NAME)                            \
    QVariant NAME() {                              \
        return fieldGet(QStringLiteral(#NAME));    \
    }                                              \
    bool set##NAME(const QVariant& v) {            \
        return fieldPut(QStringLiteral(#NAME), v); \
    }

// Saved designs: layout.dbf with layout.dbt in the data folder. Shared and
// read-write unless told otherwise; no index. The slot columns OB1..OB42 and
// OT1..OT42 are reached by name through get() and put().
class LAYOUTS : public DataTable {
public:
    explicit LAYOUTS(std::optional<bool> shared = {}, std::optional<bool> readOnly = {});
    // The declared columns, in order.
    static QList<Column> columns();
    QF_COLUMN(LODE)
    QF_COLUMN(FOID)
    QF_COLUMN(XTRA)
    QF_COLUMN(XSIZ)
    QF_COLUMN(YSIZ)
    QF_COLUMN(MSIZ)
    QF_COLUMN(DSTAMP)
    QF_COLUMN(TSTAMP)

protected:
    void PREINIT() override;
};

// Stock formats: Formats.dbf, always in the start folder; no index.
class FORMATS : public DataTable {
public:
    explicit FORMATS(std::optional<bool> shared = {}, std::optional<bool> readOnly = {});
    // The declared columns, in order.
    static QList<Column> columns();
    QF_COLUMN(FOID)
    QF_COLUMN(FODE)
    QF_COLUMN(FORI)
    QF_COLUMN(FSID)
    QF_COLUMN(FHIG)
    QF_COLUMN(FWID)
    QF_COLUMN(SUBH)
    QF_COLUMN(SUBW)
    QF_COLUMN(NSUB)
    QF_COLUMN(SCAL)
    QF_COLUMN(XDEV)
    QF_COLUMN(YDEV)
    QF_COLUMN(SDEV)
    QF_COLUMN(SHIG)
    QF_COLUMN(SWID)
    // Item origins X1UP..X10UP and Y1UP..Y10UP by item number 1..10.
    QVariant XUP(int item) { return fieldGet(QStringLiteral("X%1UP").arg(item)); }
    QVariant YUP(int item) { return fieldGet(QStringLiteral("Y%1UP").arg(item)); }
    // Not declared: read by name; an invalid value when the file lacks it.
    QVariant FSCL() { return fieldGet(QStringLiteral("FSCL")); }
};

// The prayer library: prayers.dbf with prayers.dbt and the name index
// prname.ntx, in the data folder. Opens the index when it is there and makes
// the name order current.
class CPPRAYERS : public DataTable {
public:
    explicit CPPRAYERS(std::optional<bool> shared = {}, std::optional<bool> readOnly = {});
    // The declared columns, in order.
    static QList<Column> columns();
    QList<IndexEntry> INDEXLIST() const override;
    QF_COLUMN(PRNAME)
    QF_COLUMN(PRTYP)
    QF_COLUMN(PRTEXT)
    QF_COLUMN(TXCTR)
    QF_COLUMN(TXORI)
    QF_COLUMN(P_FONT)

    static constexpr int kNameLength = 30;

protected:
    void PREINIT() override;
};

// The address book: maildata.dbf in the data folder; no memo, no index.
class MAILDATA : public DataTable {
public:
    explicit MAILDATA(std::optional<bool> shared = {}, std::optional<bool> readOnly = {});
    // The declared columns, in order.
    static QList<Column> columns();
    QF_COLUMN(TYPE)
    QF_COLUMN(FIRSTNAME)
    QF_COLUMN(LASTNAME)
    QF_COLUMN(COMPANY)
    QF_COLUMN(ADDRESS1)
    QF_COLUMN(ADDRESS2)
    QF_COLUMN(CITY)
    QF_COLUMN(STATE)
    QF_COLUMN(ZIP)
    QF_COLUMN(PHONE)
    QF_COLUMN(EMAIL)
    QF_COLUMN(LIST)

protected:
    void PREINIT() override;
};

#undef QF_COLUMN

}  // namespace qf::data
