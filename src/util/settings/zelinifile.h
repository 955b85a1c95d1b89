#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "util/settings/zelconfigfile.h"

namespace qf::util {

// A settings store over one INI file (see IniDocument). Nothing stays open:
// each operation reads the file, and each change replaces it atomically. A
// file that does not exist reads as empty and is made by the first write.
// A read of an absent entry creates it holding the text it answers. A value
// reads as at most kValueLimit characters; a list of names holds what fits in
// kNameListLimit bytes, its last name perhaps cut short. A write of a name or
// value with a line break, or of a name that would read back as another line
// (see IniDocument::setValue), and a write the file system refuses, leave the
// file as it was; the write answers the store all the same.
class ZELINIFILE : public ZELCONFIGFILE {
public:
    static constexpr int kValueLimit = 2047;
    static constexpr int kNameListLimit = 2048;

    // `fileName` relative to the start folder unless absolute, found without
    // regard to case. Without a name the store reads as empty and writes
    // nothing.
    explicit ZELINIFILE(const QString& fileName = QString()) : fullPath_(fileName) {}

    QString FULLPATH() const { return fullPath_; }
    // The file's name with its extension.
    QString FILENAME() const;

    QString GETSTRING(const QString& section, const QString& entry,
                      const QString& defaultText = QStringLiteral(" ")) override;
    // The entry's number (a value without one reads as 0, an empty value as
    // the default), as a signed 32-bit number.
    virtual qint64 GETINT(const QString& section, const QString& entry, qint64 defaultValue = 0);
    QStringList GETENTRIES(const QString& section) const;
    QStringList GETSECTIONS() const;
    // {entry name, its value as GETSTRING reads it} for each name of
    // GETENTRIES, in order. Writes nothing.
    QList<std::pair<QString, QString>> GETSECTION(const QString& section) const;

    ZELINIFILE& WRITESTRING(const QString& section, const QString& entry,
                            const QString& text) override;
    ZELINIFILE& WRITEINT(const QString& section, const QString& entry, qint64 number);
    ZELINIFILE& SETINT(const QString& section, const QString& entry, qint64 number) {
        return WRITEINT(section, entry, number);
    }
    ZELINIFILE& DELETEENTRY(const QString& section, const QString& entry);
    ZELINIFILE& DELETESECTION(const QString& section);

protected:
    // The entry's value cut to kValueLimit characters; nothing when absent.
    std::optional<QString> profileString(const QString& section, const QString& entry) const;
    // A value read as a 32-bit number pattern the way the profile functions
    // read one (a sign, decimal digits or "0x" and hexadecimal ones, up to
    // the first other character): `defaultValue` when absent or empty.
    static quint32 profileInt(const std::optional<QString>& value, qint64 defaultValue);
    // A text as a read answers it: cut to kValueLimit characters, without
    // trailing blanks.
    static QString cutText(const QString& text);

private:
    // The file on disk; empty without a name.
    QString filePath() const;

    QString fullPath_;
};

}  // namespace qf::util
