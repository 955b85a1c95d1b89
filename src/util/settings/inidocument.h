#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "runtime/fs/heldnames.h"

namespace qf::util {

// An INI file in memory: "[section]" lines and "name=value" lines, in file
// order, with every other line (comments, blank lines, anything before the
// first section) kept as it was. Names match without regard to case and to
// blanks around them; a value reads without the blanks around it. The first
// of two sections or entries with one name is the one read and written.
// Changes touch only the lines they concern, so a file read and written back
// keeps its bytes; new lines take the file's line ending ("\n" for a new
// file). The file is UTF-8.
class IniDocument {
public:
    // The file at `path`; a file that is missing or cannot be read is empty.
    static IniDocument read(const QString& path);
    // The file whose bytes are `data`.
    static IniDocument fromBytes(const QByteArray& data);
    // Replaces the file atomically, making its folder when missing. False
    // with `error` set when it cannot be written; the file is then as it was.
    bool write(const QString& path, QString* error = nullptr, rt::Meant meant = std::nullopt) const;

    QByteArray bytes() const;

    // The value of the entry; nothing when the section or entry is absent.
    std::optional<QString> value(const QString& section, const QString& entry) const;
    // The value of an entry among the lines before the first section, which
    // belong to no section and are never written; a file made by hand may
    // keep a setting there. Nothing when there is none.
    std::optional<QString> valueBeforeSections(const QString& entry) const;
    QStringList sections() const;
    QStringList entries(const QString& section) const;

    // Sets the entry, adding it after the section's last entry, or adding the
    // section at the end of the file. False, nothing changed, for a name or
    // value that would not read back as itself: a line break or NUL anywhere,
    // ']' in a section name, '=' in an entry name or one that starts with
    // '[' or ';'.
    bool setValue(const QString& section, const QString& entry, const QString& value);
    // Remove every entry of that name from the section, or every section of
    // that name with all its lines. False when there was none.
    bool removeEntry(const QString& section, const QString& entry);
    bool removeSection(const QString& section);

private:
    struct Line {
        enum Kind { Other, Section, Entry };
        QByteArray raw;  // without its line ending
        Kind kind = Other;
        QString name;   // section or entry name, trimmed
        QString value;  // entry value, trimmed
    };
    static Line parse(const QByteArray& raw);
    // Index of the first section line of that name, -1 when none.
    qsizetype findSection(const QString& section) const;
    // End (exclusive) of the lines of the section whose header is at `at`.
    qsizetype sectionEnd(qsizetype at) const;
    qsizetype findEntry(qsizetype sectionAt, const QString& entry) const;
    // Inserts the line `text` before line `at` (at the end when `at` is the
    // number of lines), with the file's line ending.
    void insertLine(qsizetype at, const QString& text);
    void removeLines(qsizetype at, qsizetype count);

    QList<Line> lines_;
    QByteArray lineEnd_ = "\n";
    bool endsWithLineEnd_ = true;
};

}  // namespace qf::util
