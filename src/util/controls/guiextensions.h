#pragma once

#include <QBrush>
#include <QFont>
#include <QPen>
#include <QRect>
#include <QString>

class QWidget;

namespace qf::util {

// A control's client area, at 0, 0 whatever the control's place in its window.
QRect CANVASAREA(const QWidget& control);

// The description a font handle stands for, field by field as the platform
// keeps it. Heights count pixels (negative: character height without the
// internal leading); escapement and orientation count tenths of a degree;
// weight runs 0 (default) to 1000.
struct LogicalFont {
    int height = 0;
    int width = 0;
    int escapement = 0;
    int orientation = 0;
    int weight = 0;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    quint8 charSet = 0;
    quint8 outPrecision = 0;
    quint8 clipPrecision = 0;
    quint8 quality = 0;
    quint8 pitchAndFamily = 0;
    QString faceName;

    bool operator==(const LogicalFont&) const = default;
};

// The description of a realised Qt font.
LogicalFont describeFont(const QFont& font);

// The two stock fonts a text control falls back to when it holds none.
enum class StockFont { AnsiVariable, DefaultGui };
QFont stockFont(StockFont which);

// A font object: a description that CREATE realises as a Qt font. A copy is
// a separate font, so changing one never changes a font another holder has.
class FONT {
public:
    FONT() = default;
    explicit FONT(const QFont& font) { FROMHANDLE(describeFont(font)); }

    // Takes over the whole description of an existing font, signed values
    // included; the font that was given stays its holder's.
    FONT& FROMHANDLE(const LogicalFont& handle);
    const LogicalFont& description() const { return description_; }

    // True after the description changed and before the next CREATE.
    bool changed() const { return changed_; }
    void CREATE() { changed_ = false; }
    // The Qt font the description stands for.
    QFont HANDLE() const;

    bool UNDERLINE() const { return description_.underline; }
    void setUNDERLINE(bool on);

    bool operator==(const FONT& other) const { return description_ == other.description_; }

private:
    LogicalFont description_;
    bool changed_ = true;
};

// A brush or pen object that stands for one that already exists.
class BRUSH {
public:
    BRUSH() = default;
    BRUSH& FROMHANDLE(const QBrush& handle) {
        handle_ = handle;
        return *this;
    }
    const QBrush& HANDLE() const { return handle_; }

private:
    QBrush handle_;
};

class PEN {
public:
    PEN() = default;
    PEN& FROMHANDLE(const QPen& handle) {
        handle_ = handle;
        return *this;
    }
    const QPen& HANDLE() const { return handle_; }

private:
    QPen handle_;
};

}  // namespace qf::util
