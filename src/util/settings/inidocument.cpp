/*
 * Keeps a settings file as a list of lines, each with its original bytes beside the kind, name and
 * value parsed from them. Lookups compare the parsed parts while bytes() joins the raw ones, so
 * untouched lines come back unchanged. fromBytes builds the list, setValue and the remove calls
 * alter it in memory, and nothing reaches the disk until write. Lines are addressed by index, so
 * an index behind an inserted or removed line must be looked up again.
 */
#include "util/settings/inidocument.h"

#include "runtime/fs/atomicfile.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/resolve.h"

namespace qf::util {

namespace {

// Cuts spaces and tabs only; other white space, such as a carriage return, stays part of the text.
QString trimBlanks(QStringView text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && (text[from] == u' ' || text[from] == u'\t')) ++from;
    while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t')) --to;
    return text.sliced(from, to - from).toString();
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool hasBreakOrNul(const QString& text) {
    return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0));
}

}  // namespace

// Sorts one line by its first character that is not a blank. "[ Main ] x" is a section named
// "Main", and what follows the bracket survives only in raw. A line that opens with '[' but has no
// ']' stays Other even when it contains '='.
IniDocument::Line IniDocument::parse(const QByteArray& raw) {
    Line line;
    line.raw = raw;
    const QString text = QString::fromUtf8(raw);
    const QString trimmed = trimBlanks(text);
    if (trimmed.startsWith(u'[')) {
        const qsizetype close = trimmed.indexOf(u']');
        if (close > 0) {
            line.kind = Line::Section;
            line.name = trimBlanks(QStringView(trimmed).sliced(1, close - 1));
        }
        return line;
    }
    if (trimmed.startsWith(u';')) return line;
    // The first '=' divides the line, so "a=b=c" is the entry "a" with the value "b=c". This is
    // why setValue refuses '=' in a name but allows it in a value.
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0) return line;
    line.kind = Line::Entry;
    line.name = trimBlanks(QStringView(text).first(eq));
    line.value = trimBlanks(QStringView(text).sliced(eq + 1));
    return line;
}

IniDocument IniDocument::read(const QString& path) {
    const std::optional<QByteArray> read =
        path.isEmpty() ? std::nullopt : rt::readRegularFile(path);
    return read ? fromBytes(*read) : IniDocument();
}

IniDocument IniDocument::fromBytes(const QByteArray& data) {
    IniDocument doc;
    if (data.isEmpty()) return doc;
    QList<QByteArray> raws = data.split('\n');
    doc.endsWithLineEnd_ = data.endsWith('\n');
    // Splitting "a\nb\n" gives a third, empty piece that is no line; endsWithLineEnd_ remembers
    // the final line end instead.
    if (doc.endsWithLineEnd_) raws.removeLast();
    // The first line alone decides the ending that new lines get.
    if (!raws.isEmpty() && raws.first().endsWith('\r')) doc.lineEnd_ = "\r\n";
    const QByteArray bom = "\xEF\xBB\xBF";
    bool inSection = false;
    for (QByteArray& raw : raws) {
        // A line keeps its own ending, so a file of mixed endings stays so;
        // a byte-order mark stays in the bytes but not in the names.
        const bool cr = raw.endsWith('\r');
        if (cr) raw.chop(1);
        const bool marked = doc.lines_.isEmpty() && raw.startsWith(bom);
        Line line = parse(marked ? raw.sliced(bom.size()) : raw);
        // parse saw the line without its mark and carriage return; raw gets both back here, so
        // bytes() has to add only '\n'.
        line.raw = raw;
        if (cr) line.raw += '\r';
        if (line.kind == Line::Section) inSection = true;
        // Entries before the first section belong to none and are kept as
        // text.
        if (line.kind == Line::Entry && !inSection) line.kind = Line::Other;
        doc.lines_.append(line);
    }
    return doc;
}

QByteArray IniDocument::bytes() const {
    QByteArray data;
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        data += lines_[i].raw;
        // The last line gets its '\n' only if the file had one, so a file without a final line end
        // is written back without it.
        if (i + 1 < lines_.size() || endsWithLineEnd_) data += '\n';
    }
    return data;
}

bool IniDocument::write(const QString& path, QString* error, rt::Meant meant) const {
    if (path.isEmpty()) {
        if (error) *error = QStringLiteral("The settings file has no name");
        return false;
    }
    // Its folder walked, and made where it is missing, once; the file
    // written through that handle.
    const QString file = rt::absolutePath(path);
    QString why, at;
    const rt::Folder folder = rt::makeFolders(rt::folderOf(file), &why, &at);
    if (!folder.isOpen()) {
        // Saved first, because building the message may change errno; it is put back for the
        // caller.
        const int cause = errno;
        if (error)
            *error = rt::withRemedy(QStringLiteral("Cannot write %1: %2").arg(path, why),
                                    rt::failCauseOf(cause, rt::FailCause::NotAFile), at);
        errno = cause;
        return false;
    }
    return rt::atomicWrite(folder, rt::fileNameOf(file), bytes(), error, meant);
}

qsizetype IniDocument::findSection(const QString& section) const {
    const QString name = trimBlanks(section);
    for (qsizetype i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == Line::Section && sameName(lines_[i].name, name)) return i;
    return -1;
}

// The next section line or the end of the list ends a section, so comments and blank lines ahead
// of the next header belong to the section before it.
qsizetype IniDocument::sectionEnd(qsizetype at) const {
    qsizetype i = at + 1;
    while (i < lines_.size() && lines_[i].kind != Line::Section) ++i;
    return i;
}

qsizetype IniDocument::findEntry(qsizetype sectionAt, const QString& entry) const {
    const QString name = trimBlanks(entry);
    const qsizetype end = sectionEnd(sectionAt);
    for (qsizetype i = sectionAt + 1; i < end; ++i)
        if (lines_[i].kind == Line::Entry && sameName(lines_[i].name, name)) return i;
    return -1;
}

// An entry with nothing after '=' gives an empty text, which differs from the nullopt of an absent
// one.
std::optional<QString> IniDocument::value(const QString& section, const QString& entry) const {
    const qsizetype s = findSection(section);
    if (s < 0) return std::nullopt;
    const qsizetype e = findEntry(s, entry);
    if (e < 0) return std::nullopt;
    return lines_[e].value;
}

std::optional<QString> IniDocument::valueBeforeSections(const QString& entry) const {
    // Such lines were parsed as entries when read and keep their names.
    const QString name = trimBlanks(entry);
    for (const Line& line : lines_) {
        if (line.kind == Line::Section) break;
        // Comments and blank lines have an empty name, so without the first test a blank `entry`
        // would match one of them.
        if (!line.name.isEmpty() && sameName(line.name, name)) return line.value;
    }
    return std::nullopt;
}

QStringList IniDocument::sections() const {
    QStringList names;
    for (const Line& line : lines_)
        if (line.kind == Line::Section) names.append(line.name);
    return names;
}

QStringList IniDocument::entries(const QString& section) const {
    QStringList names;
    const qsizetype s = findSection(section);
    if (s < 0) return names;
    const qsizetype end = sectionEnd(s);
    for (qsizetype i = s + 1; i < end; ++i)
        if (lines_[i].kind == Line::Entry) names.append(lines_[i].name);
    return names;
}

bool IniDocument::setValue(const QString& section, const QString& entry, const QString& value) {
    const QString sectionName = trimBlanks(section);
    const QString entryName = trimBlanks(entry);
    // All checks run before the first change, and on trimmed names, so a blank in front cannot
    // hide a '[' or ';' that parse would see.
    if (hasBreakOrNul(sectionName) || sectionName.contains(u']')) return false;
    if (hasBreakOrNul(entryName) || entryName.contains(u'=') || entryName.startsWith(u'[') ||
        entryName.startsWith(u';'))
        return false;
    if (hasBreakOrNul(value)) return false;

    qsizetype s = findSection(sectionName);
    if (s >= 0) {
        const qsizetype e = findEntry(s, entryName);
        if (e >= 0) {
            // The stored spelling of the name stays, and so does the ending.
            const bool cr = lines_[e].raw.endsWith('\r');
            // The whole line is rebuilt, so blanks around the '=' go: setting "x" on "Name = old"
            // leaves "Name=x". The new value keeps its outer blanks in raw, while value() gives it
            // trimmed.
            lines_[e] = parse((lines_[e].name + u'=' + value).toUtf8());
            if (cr) lines_[e].raw += '\r';
            return true;
        }
        // Starts right behind the header, for a section without entries. With [A], x=1, a blank
        // line and [B], the entry at 1 moves this to 2, so the new line lands ahead of the blank
        // one.
        qsizetype at = s + 1;
        const qsizetype end = sectionEnd(s);
        for (qsizetype i = s + 1; i < end; ++i)
            if (lines_[i].kind == Line::Entry) at = i + 1;
        insertLine(at, entryName + u'=' + value);
        return true;
    }
    insertLine(lines_.size(), u'[' + sectionName + u']');
    insertLine(lines_.size(), entryName + u'=' + value);
    return true;
}

void IniDocument::insertLine(qsizetype at, const QString& text) {
    // endsWithLineEnd_ is false only while there is at least one line, because fromBytes clears it
    // for non-empty data alone and removeLines sets it when the last line goes. last() therefore
    // has a line to return.
    if (at == lines_.size() && !endsWithLineEnd_) {
        // The old last line gets its line ending.
        if (lineEnd_ == "\r\n") lines_.last().raw += '\r';
        endsWithLineEnd_ = true;
    }
    Line line = parse(text.toUtf8());
    if (lineEnd_ == "\r\n") line.raw += '\r';
    lines_.insert(at, line);
}

void IniDocument::removeLines(qsizetype at, qsizetype count) {
    // A file whose last line goes ends with a line ending again.
    if (at + count == lines_.size()) endsWithLineEnd_ = true;
    lines_.remove(at, count);
}

bool IniDocument::removeEntry(const QString& section, const QString& entry) {
    const qsizetype s = findSection(section);
    if (s < 0) return false;
    bool removed = false;
    // Each removal shifts the lines behind it, so the search starts afresh. The header at s lies
    // before them and keeps its index. Only the first section of that name is searched.
    for (qsizetype e = findEntry(s, entry); e >= 0; e = findEntry(s, entry)) {
        removeLines(e, 1);
        removed = true;
    }
    return removed;
}

bool IniDocument::removeSection(const QString& section) {
    bool removed = false;
    for (qsizetype s = findSection(section); s >= 0; s = findSection(section)) {
        removeLines(s, sectionEnd(s) - s);
        removed = true;
    }
    return removed;
}

}  // namespace qf::util
