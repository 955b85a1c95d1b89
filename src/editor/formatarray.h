#pragma once

#include <QSize>
#include <QString>
#include <QVariant>
#include <array>
#include <optional>

namespace qf::data {
class FORMATS;
}

namespace qf {

// The editor's copy of one stock-format record: 32 entries in the fixed
// order that the editor, the print dialogs and the printer index by number.
//   1..20  item origins X1UP, Y1UP, ..., X10UP, Y10UP (inches)
//   21 FORI  22 FHIG  23 FWID  24 SUBH  25 SUBW  26 NSUB  27 SCAL
//   28 XDEV  29 YDEV  30 SDEV  31 FODE  32 FSCL
// It is a value: printing changes a copy, never the editor's array.
class FormatArray {
public:
    static constexpr int kEntries = 32;
    static constexpr int kItems = 10;
    enum Entry : int {
        kFORI = 21,
        kFHIG,
        kFWID,
        kSUBH,
        kSUBW,
        kNSUB,
        kSCAL,
        kXDEV,
        kYDEV,
        kSDEV,
        kFODE,
        kFSCL,
    };

    // 32 empty entries, as a new editor holds them.
    FormatArray() = default;

    // Entry n, 1-based; an invalid value for an empty entry or n out of range.
    QVariant at(int n) const;
    // Out of range does nothing.
    void set(int n, const QVariant& value);
    bool isEmpty() const;  // never filled

    // Item origin k (1..10) on the sheet, inches: entries 2k-1 and 2k.
    double itemX(int k) const { return at(2 * k - 1).toDouble(); }
    double itemY(int k) const { return at(2 * k).toDouble(); }
    QString FORI() const { return at(kFORI).toString(); }
    bool isLandscape() const { return FORI() == QLatin1String("L"); }
    double FHIG() const { return at(kFHIG).toDouble(); }
    double FWID() const { return at(kFWID).toDouble(); }
    double SUBH() const { return at(kSUBH).toDouble(); }
    double SUBW() const { return at(kSUBW).toDouble(); }
    int NSUB() const { return at(kNSUB).toInt(); }
    double SCAL() const { return at(kSCAL).toDouble(); }
    int XDEV() const { return at(kXDEV).toInt(); }
    int YDEV() const { return at(kYDEV).toInt(); }
    int SDEV() const { return at(kSDEV).toInt(); }
    QString FODE() const { return at(kFODE).toString(); }
    QVariant FSCL() const { return at(kFSCL); }
    void setXDEV(int v) { set(kXDEV, v); }
    void setYDEV(int v) { set(kYDEV, v); }
    void setSDEV(int v) { set(kSDEV, v); }

    // Moves `table` to the first record whose trimmed FOID equals the trimmed
    // `code`, letter case included; false at the end when there is none.
    static bool locate(data::FORMATS& table, const QString& code);
    // The record of `code`, or nullopt when the table holds none. FSCL is
    // read by name and stays invalid in a file without that column.
    static std::optional<FormatArray> read(data::FORMATS& table, const QString& code);
    // The canvas of `code`: SWID x SHIG pixels; nullopt when there is none.
    static std::optional<QSize> canvasSize(data::FORMATS& table, const QString& code);

    bool operator==(const FormatArray&) const = default;

private:
    std::array<QVariant, kEntries> entries_;
};

}  // namespace qf
