#include "products/programs/programtabs.h"

#include <array>

namespace qf::tabs {

namespace {

constexpr std::array<double, 7> kWidths = {1.0, 2.0, 2.5, 3.0, 3.5, 3.67, 4.67};
const QString kLeftCodes = QStringLiteral("1234567");
const QString kRightCodes = QStringLiteral("ABCDEFG");
constexpr int kBoxSide = 5;
constexpr int kBoxBefore = 3;  // pixels left of the line it marks
constexpr int kBoxBelowTop = 8;

bool isRightCode(const QString& code) {
    return code.size() == 1 && kRightCodes.contains(code[0]);
}

// The code's width as the part of the sheet it takes, for a code of the
// side the ruler is on.
std::optional<double> tabShare(const QString& format, const TabState& state) {
    const QString& code = state.CTABSIZE;
    if (state.LSETTABSLEFT ? !isLeftCode(code) : !isRightCode(code)) return std::nullopt;
    return widthInches(widthBoxOf(code)) / sheetInches(format);
}

}  // namespace

bool isTabbed(const QString& format) {
    return format == u"PG04" || format == u"PG05";
}

bool isLeftCode(const QString& code) {
    return code.size() == 1 && kLeftCodes.contains(code[0]);
}

double sheetInches(const QString& format) {
    return format.trimmed() == u"PG05" ? 14.0 : 11.0;
}

int widthBoxOf(const QString& code) {
    if (code.size() != 1) return 0;  // the empty code is part of every string
    if (const auto i = kLeftCodes.indexOf(code[0]); i >= 0) return int(i) + 1;
    if (const auto i = kRightCodes.indexOf(code[0]); i >= 0) return int(i) + 1;
    return 0;
}

double widthInches(int box) {
    return box >= 1 && box <= int(kWidths.size()) ? kWidths[box - 1] : 0.0;
}

int tabPixels(double inches, const QString& format, int nendx) {
    return static_cast<int>(inches / sheetInches(format) * nendx);
}

int foldX(const QString& format, int nendx, const TabState& state) {
    const int half = nendx / 2;
    const std::optional<double> share = tabShare(format, state);
    if (!share) return half;
    const double tab = nendx * *share;
    // The left case adds the whole half, so an odd width loses its half
    // pixel before the sum.
    return static_cast<int>(state.LSETTABSLEFT ? half + tab / 2 : (nendx - tab) / 2);
}

std::optional<int> tabLineX(const QString& format, int nendx, const TabState& state) {
    if (!tabShare(format, state)) return std::nullopt;
    const int tab = tabPixels(widthInches(widthBoxOf(state.CTABSIZE)), format, nendx);
    return state.LSETTABSLEFT ? tab : nendx - tab;
}

QRect rulerBox(int box, const QString& format, int nendx, int ntopy, const TabState& state) {
    int x = 0;
    if (box == kNoTabBox) {
        x = state.LSETTABSLEFT ? 0 : nendx - kBoxBelowTop;
    } else if (box == kFoldLineBox) {
        x = foldX(format, nendx, state) - kBoxBefore;
    } else {
        const int tab = tabPixels(widthInches(box), format, nendx);
        x = state.LSETTABSLEFT ? tab - kBoxBefore : nendx - kBoxBefore - tab;
    }
    return QRect(x, ntopy - kBoxBelowTop, kBoxSide, kBoxSide);
}

int rulerBoxAt(const QPoint& point, const QString& format, int nendx, int ntopy,
               const TabState& state) {
    for (int box = 0; box < kRulerBoxes; ++box)
        if (rulerBox(box, format, nendx, ntopy, state).contains(point)) return box;
    return -1;
}

QString codeOf(int widthBox, bool left) {
    if (widthBox < 1 || widthBox > int(kWidths.size())) return QString();
    return (left ? kLeftCodes : kRightCodes).mid(widthBox - 1, 1);
}

void pressBox(TabState& state, int box) {
    if (box == kFoldLineBox)
        state.LNOLINE = !state.LNOLINE;
    else if (box == kNoTabBox)
        state.CTABSIZE.clear();
    else if (box > 0 && box < kFoldLineBox)
        state.CTABSIZE = codeOf(box, state.LSETTABSLEFT);
}

void switchSide(TabState& state) {
    state.LSETTABSLEFT = !state.LSETTABSLEFT;
    state.CTABSIZE = codeOf(4, state.LSETTABSLEFT);
}

QString tipText(int box) {
    static const std::array<const char*, kRulerBoxes> texts = {
        "Left click to set tab to 0 (no tab)",       "Left click to set tab size to 1 inch",
        "Left click to set tab size to 2 inches",    "Left click to set tab size to 2.5 inches",
        "Left click to set tab size to 3 inches",    "Left click to set tab size to 3.5 inches",
        "Left click to set tab size to 3.67 inches", "Left click to set tab size to 4.67 inches",
        "Left click to Hide/Show center line.",
    };
    return box >= 0 && box < kRulerBoxes ? QString::fromLatin1(texts[box]) : QString();
}

QString storedCode(const QString& code) {
    return code.isEmpty() ? QStringLiteral("0") : code;
}

void loadStored(TabState& state, const QString& xtra, double msiz) {
    const QString code = xtra.trimmed();
    if (!code.isEmpty()) state.CTABSIZE = code == u"0" ? QString() : code;
    if (msiz != 0) state.LNOLINE = true;
    state.LSETTABSLEFT = isLeftCode(state.CTABSIZE);
}

}  // namespace qf::tabs
