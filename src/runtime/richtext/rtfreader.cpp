/*
 * Fills a QTextDocument from RTF or plain text, replacing what it held. Both setDocumentText
 * overloads go through read, which looks at the opening characters and hands the text to Reader or
 * to setPlainText. Reader scans the source once: control words change the State on top of a group
 * stack, and text goes where that state's destination sends it. Document text passes through two
 * buffers, undecoded bytes and then a run of one format. Each must be flushed before a change that
 * would give its content another format, destination or paragraph. Fonts, colours and field
 * instructions live outside the stack, since they outlast the groups that define them.
 */
#include "runtime/richtext/rtfreader.h"

#include <QHash>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <optional>
#include <vector>

#include "runtime/richtext/charformat.h"
#include "runtime/richtext/codepage.h"
#include "runtime/text/cp1252.h"

namespace qf::rt {

namespace {

// In half points. Times ten, as currentFormat converts it, the limit is 32760 twips, which still
// fits a signed 16-bit number.
constexpr int kMaxHalfPoints = 1638 * 2;
constexpr int kMaxTwips = 31680;  // 22 inches, the largest page RTF describes
constexpr int kMaxDepth = 1000;   // deeper groups share the state of the deepest one kept

// Where the text of a group goes; addText switches on it. A nested group inherits it, so
// everything inside a skipped group is skipped too.
enum class Dest { Text, FontTable, ColorTable, FieldInstruction, Skip };

// clang-format off
enum class Word {
    // The result of a failed lookup. Such a word does nothing unless \* stands before it, in which
    // case it hides its group.
    Unknown,
    Rtf, Ansi, Mac, Pc, Pca, AnsiCpg, Deff, Uc, U, Bin,
    FontTable, ColorTable, Red, Green, Blue,
    FontNil, FontRoman, FontSwiss, FontModern, FontScript, FontDecor, FontCharset, FontPitch, Font,
    Plain, Bold, Italic, Underline, UnderlineNone, Strike, Color, FontSize, Up, Down, Super, Sub,
    NoSuperSub, Protect, Hidden,
    Pard, AlignLeft, AlignRight, AlignCenter, AlignJustify,
    LeftIndent, RightIndent, FirstIndent, SpaceBefore, SpaceAfter, LineSpacing, LineMultiple,
    Par, Line, Tab, Cell, Row,
    Field, FieldInstruction, FieldResult,
    Skipped,    // destinations whose content is never shown
    Character,  // named characters: \emdash, \bullet, ...
};
// clang-format on

struct WordInfo {
    Word word;
    char16_t ch = 0;  // for Word::Character
};

// Several spellings share one Word where the reader treats them alike: the underline styles all
// become a plain underline, and \sect and \page end a paragraph just as \par does.
struct WordName {
    const char* name;
    WordInfo info;
};

// clang-format off
constexpr WordName kWords[] = {
    {"rtf", {Word::Rtf}}, {"ansi", {Word::Ansi}}, {"mac", {Word::Mac}}, {"pc", {Word::Pc}},
    {"pca", {Word::Pca}}, {"ansicpg", {Word::AnsiCpg}}, {"deff", {Word::Deff}}, {"uc", {Word::Uc}},
    {"u", {Word::U}}, {"bin", {Word::Bin}}, {"fonttbl", {Word::FontTable}},
    {"colortbl", {Word::ColorTable}}, {"red", {Word::Red}}, {"green", {Word::Green}},
    {"blue", {Word::Blue}}, {"fnil", {Word::FontNil}}, {"froman", {Word::FontRoman}},
    {"fswiss", {Word::FontSwiss}}, {"fmodern", {Word::FontModern}}, {"fscript", {Word::FontScript}},
    {"fdecor", {Word::FontDecor}}, {"fcharset", {Word::FontCharset}}, {"fprq", {Word::FontPitch}},
    {"f", {Word::Font}}, {"plain", {Word::Plain}}, {"b", {Word::Bold}}, {"i", {Word::Italic}},
    {"ul", {Word::Underline}}, {"uld", {Word::Underline}}, {"uldb", {Word::Underline}},
    {"uldash", {Word::Underline}}, {"uldashd", {Word::Underline}}, {"uldashdd", {Word::Underline}},
    {"ulhwave", {Word::Underline}}, {"ulldash", {Word::Underline}}, {"ulth", {Word::Underline}},
    {"ulthd", {Word::Underline}}, {"ulthdash", {Word::Underline}}, {"ulthdashd", {Word::Underline}},
    {"ulthdashdd", {Word::Underline}}, {"ulthldash", {Word::Underline}},
    {"ululdbwave", {Word::Underline}}, {"ulw", {Word::Underline}}, {"ulwave", {Word::Underline}},
    {"ulnone", {Word::UnderlineNone}}, {"strike", {Word::Strike}}, {"striked", {Word::Strike}},
    {"cf", {Word::Color}}, {"fs", {Word::FontSize}}, {"up", {Word::Up}}, {"dn", {Word::Down}},
    {"super", {Word::Super}}, {"sub", {Word::Sub}}, {"nosupersub", {Word::NoSuperSub}},
    {"protect", {Word::Protect}}, {"v", {Word::Hidden}}, {"pard", {Word::Pard}},
    {"ql", {Word::AlignLeft}}, {"qr", {Word::AlignRight}}, {"qc", {Word::AlignCenter}},
    {"qj", {Word::AlignJustify}}, {"qd", {Word::AlignJustify}}, {"li", {Word::LeftIndent}},
    {"lin", {Word::LeftIndent}}, {"ri", {Word::RightIndent}}, {"rin", {Word::RightIndent}},
    {"fi", {Word::FirstIndent}}, {"sb", {Word::SpaceBefore}}, {"sa", {Word::SpaceAfter}},
    {"sl", {Word::LineSpacing}}, {"slmult", {Word::LineMultiple}}, {"par", {Word::Par}},
    {"sect", {Word::Par}}, {"page", {Word::Par}}, {"line", {Word::Line}}, {"tab", {Word::Tab}},
    {"cell", {Word::Cell}}, {"nestcell", {Word::Cell}}, {"row", {Word::Row}},
    {"nestrow", {Word::Row}}, {"field", {Word::Field}}, {"fldinst", {Word::FieldInstruction}},
    {"fldrslt", {Word::FieldResult}}, {"stylesheet", {Word::Skipped}}, {"info", {Word::Skipped}},
    {"pict", {Word::Skipped}}, {"object", {Word::Skipped}}, {"header", {Word::Skipped}},
    {"headerl", {Word::Skipped}}, {"headerr", {Word::Skipped}}, {"headerf", {Word::Skipped}},
    {"footer", {Word::Skipped}}, {"footerl", {Word::Skipped}}, {"footerr", {Word::Skipped}},
    {"footerf", {Word::Skipped}}, {"footnote", {Word::Skipped}}, {"annotation", {Word::Skipped}},
    {"xe", {Word::Skipped}}, {"tc", {Word::Skipped}}, {"txe", {Word::Skipped}},
    {"rxe", {Word::Skipped}}, {"shppict", {Word::Skipped}}, {"nonshppict", {Word::Skipped}},
    {"listtable", {Word::Skipped}}, {"listoverridetable", {Word::Skipped}},
    {"revtbl", {Word::Skipped}}, {"rsidtbl", {Word::Skipped}}, {"filetbl", {Word::Skipped}},
    {"pgdsctbl", {Word::Skipped}}, {"themedata", {Word::Skipped}},
    {"colorschememapping", {Word::Skipped}}, {"latentstyles", {Word::Skipped}},
    {"datastore", {Word::Skipped}}, {"xmlnstbl", {Word::Skipped}}, {"pn", {Word::Skipped}},
    {"generator", {Word::Skipped}}, {"bkmkstart", {Word::Skipped}}, {"bkmkend", {Word::Skipped}},
    {"private", {Word::Skipped}}, {"do", {Word::Skipped}}, {"sp", {Word::Skipped}},
    {"sv", {Word::Skipped}}, {"objdata", {Word::Skipped}}, {"result", {Word::Skipped}},
    {"emdash", {Word::Character, 0x2014}}, {"endash", {Word::Character, 0x2013}},
    {"emspace", {Word::Character, 0x2003}}, {"enspace", {Word::Character, 0x2002}},
    {"qmspace", {Word::Character, 0x2005}}, {"bullet", {Word::Character, 0x2022}},
    {"lquote", {Word::Character, 0x2018}}, {"rquote", {Word::Character, 0x2019}},
    {"ldblquote", {Word::Character, 0x201C}}, {"rdblquote", {Word::Character, 0x201D}},
    {"zwj", {Word::Character, 0x200D}}, {"zwnj", {Word::Character, 0x200C}},
};
// clang-format on

const QHash<QByteArray, WordInfo>& words() {
    // Built on the first call and shared by all readers. Keys match exactly, case included, so \b
    // is Bold but \B is Unknown.
    static const QHash<QByteArray, WordInfo> table = [] {
        QHash<QByteArray, WordInfo> t;
        for (const WordName& w : kWords) t.insert(w.name, w.info);
        return t;
    }();
    return table;
}

struct FontEntry {
    QString face;
    int charset = -1;  // -1: not given
    // The low four bits hold the pitch from \fprq and the high four the family, each set without
    // touching the other: \fswiss\fprq2 gives 0x22.
    int pitchFamily = 0;
};

// What a group can change. The whole struct is copied when a group opens and dropped when it
// closes, which is how formatting ends with its group.
struct State {
    Dest dest = Dest::Text;
    int font = -1;  // -1: the default font (\deff)
    // 24 half points are 12 points, the size that also applies after \plain and after \fs without
    // a positive number.
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool protect = false;
    bool hidden = false;
    // Index into colors_. 0 never sets a colour, whatever the table holds there.
    int color = 0;
    // Positive raises the text above the baseline, negative lowers it.
    int offsetHalfPoints = 0;
    int uc = 1;
    int align = AlignLeft;
    ParagraphSpacing spacing;
    int field = -1;  // the field whose instruction or result this group holds
    QString href;    // link target of the text in this group

    // Serves \plain. Paragraph settings, the fallback count, the field and the link target stay,
    // so \plain inside a link's text does not end the link.
    void resetCharacter() {
        font = -1;
        halfPoints = 24;
        bold = italic = underline = strike = protect = hidden = false;
        color = 0;
        offsetHalfPoints = 0;
    }
};

class Reader {
public:
    // The source is only viewed, so it must outlive the Reader. With rawBytes each character of
    // src stands for one byte, and those from 0x80 to 0xFF still have to be decoded with a code
    // page.
    Reader(QTextDocument& doc, QStringView src, bool rawBytes, QString* problem)
        : src_(src), rawBytes_(rawBytes), problem_(problem), cursor_(&doc) {}

    void run();

private:
    // Input
    void controlWord();
    void controlSymbol(QChar c);
    void word(const QByteArray& name, bool hasParam, int param);
    void openGroup();
    void closeGroup();

    // Output
    void addByte(unsigned char b);
    void flushBytes();
    void addText(QStringView s);
    void addChar(QChar c) { addText(QStringView(&c, 1)); }
    void endParagraph();
    void breakParagraph();
    void flushRun();
    void applyParagraph();
    QTextCharFormat currentFormat() const;
    int currentCodePage() const;
    void commitFont();
    void commitColor();
    void report(const QString& sentence);

    // Needs an open group. The reference points into the vector, so it must not be kept across
    // openGroup or closeGroup.
    State& st() { return stack_.back(); }
    const State& st() const { return stack_.back(); }

    QStringView src_;
    qsizetype pos_ = 0;
    bool rawBytes_;
    QString* problem_;
    QTextCursor cursor_;

    // Empty only until the first brace: closeGroup leaves the last state in place, because run
    // still needs its paragraph settings at the end.
    std::vector<State> stack_;
    int extraDepth_ = 0;  // groups beyond kMaxDepth
    // Set by \* and used up by the next control word; a brace clears it.
    bool ignorableNext_ = false;
    int skipFallback_ = 0;
    bool done_ = false;

    // Used for bytes whose font gives no charset, or one without a code page of its own.
    int docCodePage_ = 1252;
    int defaultFont_ = 0;
    QHash<int, FontEntry> fonts_;
    int fontNumber_ = -1;  // entry being read in the font table
    FontEntry font_;
    std::vector<std::optional<QColor>> colors_;
    int red_ = 0, green_ = 0, blue_ = 0;
    // Tells an entry with explicit zeros, which is black, from an empty one, which is the
    // automatic colour.
    bool colorGiven_ = false;
    // One string for each \field, indexed by State::field. A nested field gets its own entry and
    // leaves the outer instruction intact.
    std::vector<QString> fieldInstructions_;

    // Bytes waiting to be decoded, all in bytesCodePage_. They are gathered so that the bytes of
    // one character reach the decoder together even when each comes as its own \'xx escape.
    QByteArray bytes_;
    int bytesCodePage_ = 1252;
    QString run_;
    QTextCharFormat runFormat_;
    // Spares building a format for every piece of text. Any change to a State member that
    // currentFormat reads must set it, or the following text keeps the old look.
    bool formatDirty_ = true;
    QTextCharFormat format_;
    // A paragraph has ended but the block for the next one does not exist yet; breakParagraph
    // creates it when it is needed.
    bool paragraphPending_ = false;
};

// Keeps the first problem only, and reading goes on after it.
void Reader::report(const QString& sentence) {
    if (problem_ && problem_->isEmpty()) *problem_ = sentence;
}

void Reader::run() {
    // The document's own group opens with the first brace.
    while (pos_ < src_.size() && src_[pos_] != u'{') ++pos_;
    const qsizetype n = src_.size();
    while (pos_ < n && !done_) {
        const QChar c = src_[pos_];
        if (c == u'{') {
            ++pos_;
            openGroup();
        } else if (c == u'}') {
            ++pos_;
            closeGroup();
        } else if (c == u'\\') {
            ++pos_;
            if (pos_ >= n) break;
            const QChar d = src_[pos_];
            if ((d >= u'a' && d <= u'z') || (d >= u'A' && d <= u'Z')) {
                controlWord();
            } else {
                ++pos_;
                controlSymbol(d);
            }
        } else {
            ++pos_;
            // Line breaks in the source are not text. They also leave bytes_ alone, so a character
            // whose bytes are split over two source lines stays whole.
            if (c == u'\r' || c == u'\n' || stack_.empty()) continue;
            if (skipFallback_ > 0) {
                --skipFallback_;
                continue;
            }
            if (rawBytes_ && c.unicode() >= 0x80 && c.unicode() <= 0xFF)
                addByte(static_cast<unsigned char>(c.unicode()));
            else {
                // Bytes that came before this character must enter the run before it.
                flushBytes();
                addChar(c);
            }
        }
    }
    if (!done_) report(QStringLiteral("The rich text ends before all of its groups are closed."));
    // Bytes feed the run and the run feeds the document, so the order matters. This also saves
    // what was read of a text that breaks off early.
    flushBytes();
    flushRun();
    // After a closing \par the paragraph already has its format. Applying it again would overwrite
    // it with later settings, such as those of a \pard that follows.
    if (!paragraphPending_) applyParagraph();
}

void Reader::openGroup() {
    flushBytes();
    skipFallback_ = 0;
    ignorableNext_ = false;
    if (stack_.empty()) {
        stack_.push_back(State{});
    } else if (int(stack_.size()) >= kMaxDepth) {
        // Only counted, so that the matching closing brace takes the count down again instead of
        // popping a state that belongs to an outer group.
        ++extraDepth_;
    } else {
        stack_.push_back(st());
    }
}

void Reader::closeGroup() {
    // Must come before the pop, so that the bytes still get this group's format and destination.
    flushBytes();
    skipFallback_ = 0;
    ignorableNext_ = false;
    if (extraDepth_ > 0) {
        --extraDepth_;
        return;
    }
    if (stack_.empty()) return;
    // Saves a last entry that has no closing semicolon.
    if (st().dest == Dest::FontTable) commitFont();
    if (stack_.size() == 1) {
        done_ = true;  // the document's group is closed; anything after it is not part of it
        return;
    }
    stack_.pop_back();
    // The outer group's format is in force again, and it may differ from the one last built.
    formatDirty_ = true;
}

// Expects pos_ on the first letter and leaves it behind the word, its number and its delimiter.
void Reader::controlWord() {
    const qsizetype n = src_.size();
    const qsizetype start = pos_;
    while (pos_ < n && ((src_[pos_] >= u'a' && src_[pos_] <= u'z') ||
                        (src_[pos_] >= u'A' && src_[pos_] <= u'Z')))
        ++pos_;
    // The name is cut to 32 letters, but all of its letters are consumed, so the rest does not
    // turn up as text.
    const QByteArray name = src_.mid(start, std::min<qsizetype>(pos_ - start, 32)).toLatin1();
    bool hasParam = false;
    bool negative = false;
    long long value = 0;
    // A minus sign belongs to the word only when a digit follows; otherwise it stays in the source
    // as text.
    if (pos_ < n && src_[pos_] == u'-' && pos_ + 1 < n && src_[pos_ + 1].isDigit()) {
        negative = true;
        ++pos_;
    }
    while (pos_ < n && src_[pos_] >= u'0' && src_[pos_] <= u'9') {
        hasParam = true;
        // Further digits are read but no longer added, so the value stays below 10^12 and cannot
        // overflow.
        if (value < 100000000000LL) value = value * 10 + (src_[pos_].unicode() - u'0');
        ++pos_;
    }
    // One space ends the word and belongs to it; a second one is text.
    if (pos_ < n && src_[pos_] == u' ') ++pos_;
    // The limits are symmetric and leave out the lowest int, so a parameter can be negated without
    // overflow.
    value = std::clamp(negative ? -value : value, -2147483647LL, 2147483647LL);
    word(name, hasParam, int(value));
}

// Called with pos_ already behind c. \* and \' return before the flush below, so neighbouring \'xx
// escapes collect in bytes_.
void Reader::controlSymbol(QChar c) {
    if (stack_.empty()) return;
    if (c == u'*') {
        ignorableNext_ = true;
        return;
    }
    if (c == u'\'') {
        // Two hex digits; a broken escape is dropped.
        int value = 0;
        int digits = 0;
        while (digits < 2 && pos_ < src_.size()) {
            const char16_t h = src_[pos_].toLower().unicode();
            const int d = (h >= u'0' && h <= u'9')   ? h - u'0'
                          : (h >= u'a' && h <= u'f') ? h - u'a' + 10
                                                     : -1;
            // The character that broke the escape is not consumed: in \'4x the 4 is dropped and
            // the x is read as text.
            if (d < 0) break;
            value = value * 16 + d;
            ++digits;
            ++pos_;
        }
        if (skipFallback_ > 0) {
            --skipFallback_;
            return;
        }
        if (digits == 2) addByte(static_cast<unsigned char>(value));
        return;
    }
    flushBytes();
    if (skipFallback_ > 0) {
        --skipFallback_;
        return;
    }
    switch (c.unicode()) {
        case u'\\':
        case u'{':
        case u'}':
            addChar(c);
            break;
        case u'~':
            addChar(QChar(0x00A0));
            break;
        case u'_':
            addChar(QChar(0x2011));
            break;
        case u'\r':
        case u'\n':
            // A backslash before a line break means \par. With CR LF the CR ends the paragraph,
            // and run then ignores the LF.
            endParagraph();
            break;
        default:  // \- optional hyphen, \: index entry, \| formula: nothing to show
            break;
    }
}

void Reader::word(const QByteArray& name, bool hasParam, int param) {
    if (stack_.empty()) return;
    const auto it = words().constFind(name);
    const WordInfo info = it == words().cend() ? WordInfo{Word::Unknown} : *it;
    // The mark holds for this one word, so it is cleared even when the word is dropped below.
    const bool ignorable = std::exchange(ignorableNext_, false);

    // Handled ahead of the fallback and Skip checks, because the data must be jumped over there
    // too: a brace byte inside it would otherwise open or close a group.
    if (info.word == Word::Bin) {
        // Binary data of the given length follows; it is never text.
        flushBytes();
        const qsizetype len = hasParam ? std::max(param, 0) : 0;
        if (len > src_.size() - pos_)
            report(QStringLiteral("A binary block of the rich text runs past its end."));
        // Stops at the end of the source when the length given is too large.
        pos_ += std::min(len, src_.size() - pos_);
        // The word and its data together count as one fallback item.
        if (skipFallback_ > 0) --skipFallback_;
        return;
    }
    // The word may change the format or destination, and earlier bytes belong to the old one.
    flushBytes();
    if (skipFallback_ > 0) {
        --skipFallback_;
        return;
    }
    State& s = st();
    if (s.dest == Dest::Skip) return;

    // Destinations first: an unknown one marked ignorable hides its group.
    switch (info.word) {
        case Word::FontTable:
            s.dest = Dest::FontTable;
            return;
        case Word::ColorTable:
            s.dest = Dest::ColorTable;
            colors_.clear();
            red_ = green_ = blue_ = 0;
            colorGiven_ = false;
            return;
        case Word::Field:
            fieldInstructions_.emplace_back();
            // Set in the \field group and inherited by the groups inside it, which is how the
            // instruction and the result find each other.
            s.field = int(fieldInstructions_.size()) - 1;
            // Keeps a field inside another link's text from taking over the outer target.
            s.href.clear();
            return;
        case Word::FieldInstruction:
            // Returns before the check for \* further down, so an instruction written as
            // \*\fldinst is still read.
            s.dest = s.field >= 0 ? Dest::FieldInstruction : Dest::Skip;
            return;
        case Word::FieldResult: {
            s.dest = Dest::Text;
            if (s.field < 0) return;
            // Matches an instruction that begins with HYPERLINK and captures a quoted target in
            // group 1 or a bare one in group 2. HYPERLINK "a b" gives a b. The instruction has to
            // come before the result in the source.
            static const QRegularExpression link(
                QStringLiteral(R"re(^\s*HYPERLINK\s+(?:"([^"]*)"|([^\s"\\]+)))re"));
            const auto m = link.match(fieldInstructions_[size_t(s.field)]);
            if (m.hasMatch()) s.href = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
            formatDirty_ = true;
            return;
        }
        case Word::Skipped:
            s.dest = Dest::Skip;
            return;
        case Word::Unknown:
            // Without the mark only the word is ignored, and the text of its group is still shown.
            if (ignorable) s.dest = Dest::Skip;
            return;
        default:
            // Inside the font table a known word keeps its meaning even behind \*.
            if (ignorable && s.dest != Dest::FontTable) {
                // A known word behind \* is still a destination we do not show.
                s.dest = Dest::Skip;
                return;
            }
            break;
    }

    // A switch without a number turns on: \b and \b1 are on, \b0 is off.
    const bool on = !hasParam || param != 0;
    if (s.dest == Dest::FontTable) {
        switch (info.word) {
            case Word::Font:
                // A new number also closes the entry before it, in case that one lacked its
                // semicolon.
                commitFont();
                fontNumber_ = param;
                font_ = FontEntry{};
                break;
            case Word::FontNil:
                font_.pitchFamily = (font_.pitchFamily & 0x0F);
                break;
            case Word::FontRoman:
                font_.pitchFamily = (font_.pitchFamily & 0x0F) | 0x10;
                break;
            case Word::FontSwiss:
                font_.pitchFamily = (font_.pitchFamily & 0x0F) | 0x20;
                break;
            case Word::FontModern:
                font_.pitchFamily = (font_.pitchFamily & 0x0F) | 0x30;
                break;
            case Word::FontScript:
                font_.pitchFamily = (font_.pitchFamily & 0x0F) | 0x40;
                break;
            case Word::FontDecor:
                font_.pitchFamily = (font_.pitchFamily & 0x0F) | 0x50;
                break;
            case Word::FontCharset:
                font_.charset = std::clamp(param, 0, 255);
                break;
            case Word::FontPitch:
                font_.pitchFamily = (font_.pitchFamily & 0xF0) | std::clamp(param, 0, 2);
                break;
            case Word::Uc:
                s.uc = std::clamp(param, 0, 255);
                break;
            case Word::U:
                // The conversion wraps negative numbers: -3913 becomes 61623, which is U+F0B7.
                addChar(QChar(char16_t(param)));
                skipFallback_ = s.uc;
                break;
            case Word::Character:
                addChar(QChar(info.ch));
                break;
            default:
                break;
        }
        return;
    }
    if (s.dest == Dest::ColorTable) {
        switch (info.word) {
            case Word::Red:
                red_ = std::clamp(param, 0, 255), colorGiven_ = true;
                break;
            case Word::Green:
                green_ = std::clamp(param, 0, 255), colorGiven_ = true;
                break;
            case Word::Blue:
                blue_ = std::clamp(param, 0, 255), colorGiven_ = true;
                break;
            default:
                break;
        }
        return;
    }

    switch (info.word) {
        case Word::Ansi:
            docCodePage_ = 1252;
            break;
        case Word::Mac:
            docCodePage_ = 10000;
            break;
        case Word::Pc:
            docCodePage_ = 437;
            break;
        case Word::Pca:
            docCodePage_ = 850;
            break;
        case Word::AnsiCpg:
            if (codepage::isKnown(param)) {
                docCodePage_ = param;
            } else {
                docCodePage_ = 1252;
                report(QStringLiteral("The rich text uses the unknown code page %1; it is read "
                                      "as Windows-1252.")
                           .arg(param));
            }
            break;
        case Word::Deff:
            // Fonts are looked up only when a format or code page is needed, so \deff may stand
            // before the font table.
            defaultFont_ = param;
            break;
        case Word::Uc:
            s.uc = std::clamp(param, 0, 255);
            break;
        case Word::U:
            // A signed 16-bit unit; then the fallback characters are dropped.
            addChar(QChar(char16_t(param)));
            skipFallback_ = s.uc;
            break;
        case Word::Character:
            addChar(QChar(info.ch));
            break;
        case Word::Plain:
            s.resetCharacter();
            formatDirty_ = true;
            break;
        case Word::Font:
            s.font = param, formatDirty_ = true;
            break;
        case Word::Bold:
            s.bold = on, formatDirty_ = true;
            break;
        case Word::Italic:
            s.italic = on, formatDirty_ = true;
            break;
        case Word::Underline:
            s.underline = on, formatDirty_ = true;
            break;
        case Word::UnderlineNone:
            s.underline = false, formatDirty_ = true;
            break;
        case Word::Strike:
            s.strike = on, formatDirty_ = true;
            break;
        case Word::Protect:
            s.protect = on, formatDirty_ = true;
            break;
        case Word::Hidden:
            s.hidden = on, formatDirty_ = true;
            break;
        case Word::Color:
            s.color = std::max(param, 0), formatDirty_ = true;
            break;
        case Word::FontSize:
            s.halfPoints = param > 0 ? std::min(param, kMaxHalfPoints) : 24;
            formatDirty_ = true;
            break;
        case Word::Up:
        case Word::Down: {
            // Without a number the shift is 6 half points, or 3 points. A negative number turns
            // the direction round.
            const int v = std::clamp(hasParam ? param : 6, -kMaxHalfPoints, kMaxHalfPoints);
            s.offsetHalfPoints = info.word == Word::Up ? v : -v;
            formatDirty_ = true;
            break;
        }
        case Word::Super:
            s.offsetHalfPoints = 6, formatDirty_ = true;
            break;
        case Word::Sub:
            s.offsetHalfPoints = -6, formatDirty_ = true;
            break;
        case Word::NoSuperSub:
            s.offsetHalfPoints = 0, formatDirty_ = true;
            break;
        case Word::Pard:
            // Paragraph settings need no formatDirty_, since only applyParagraph reads them, when
            // the paragraph ends.
            s.align = AlignLeft;
            s.spacing = ParagraphSpacing{};
            break;
        case Word::LeftIndent:
            s.spacing.leftTwips = std::clamp(param, -kMaxTwips, kMaxTwips);
            break;
        case Word::RightIndent:
            s.spacing.rightTwips = std::clamp(param, -kMaxTwips, kMaxTwips);
            break;
        case Word::FirstIndent:
            s.spacing.firstLineTwips = std::clamp(param, -kMaxTwips, kMaxTwips);
            break;
        case Word::SpaceBefore:
            s.spacing.beforeTwips = std::clamp(param, 0, kMaxTwips);
            break;
        case Word::SpaceAfter:
            s.spacing.afterTwips = std::clamp(param, 0, kMaxTwips);
            break;
        case Word::LineSpacing:
            // Unlike the space before and after, this keeps its sign, because RTF gives an exact
            // line height as a negative number.
            s.spacing.lineTwips = std::clamp(param, -kMaxTwips, kMaxTwips);
            break;
        case Word::LineMultiple:
            s.spacing.lineMultiple = on;
            break;
        case Word::AlignLeft:
            s.align = AlignLeft;
            break;
        case Word::AlignRight:
            s.align = AlignRight;
            break;
        case Word::AlignCenter:
            s.align = AlignCenter;
            break;
        case Word::AlignJustify:
            s.align = AlignJustify;
            break;
        case Word::Par:
        // Tables become plain paragraphs: a row with the cells A and B reads as A, tab, B, tab.
        case Word::Row:
            endParagraph();
            break;
        case Word::Line:
            // A line break within the paragraph, so the text after it stays in the same block.
            addChar(QChar(QChar::LineSeparator));
            break;
        case Word::Tab:
        case Word::Cell:
            addChar(u'\t');
            break;
        default:
            break;
    }
}

int Reader::currentCodePage() const {
    const State& s = st();
    int charset = -1;
    if (s.dest == Dest::FontTable) {
        // A face name is decoded with the charset of its own entry, so \fcharset has to come
        // before the name.
        charset = font_.charset;
    } else {
        const auto it = fonts_.constFind(s.font < 0 ? defaultFont_ : s.font);
        if (it != fonts_.cend()) charset = it->charset;
    }
    const int cp = charset >= 0 ? codepage::ofCharset(charset) : 0;
    return cp ? cp : docCodePage_;
}

void Reader::addByte(unsigned char b) {
    if (stack_.empty()) return;
    const int cp = currentCodePage();
    // The buffer holds a single code page, so a change of page decodes what is there first.
    if (!bytes_.isEmpty() && cp != bytesCodePage_) flushBytes();
    bytesCodePage_ = cp;
    bytes_.append(char(b));
}

void Reader::flushBytes() {
    if (bytes_.isEmpty()) return;
    const QString text = codepage::decode(bytesCodePage_, bytes_);
    bytes_.clear();
    addText(text);
}

// The one way for text into the document or the tables. It needs an open group.
void Reader::addText(QStringView text) {
    State& s = st();
    switch (s.dest) {
        case Dest::Text:
            break;
        case Dest::FontTable:
            for (QChar c : text) {
                // A semicolon ends the entry. Text between entries, when no font number is open,
                // is dropped.
                if (c == u';')
                    commitFont();
                else if (fontNumber_ >= 0)
                    font_.face += c;
            }
            return;
        case Dest::ColorTable:
            for (QChar c : text)
                if (c == u';') commitColor();
            return;
        case Dest::FieldInstruction:
            if (s.field >= 0) fieldInstructions_[size_t(s.field)] += text;
            return;
        case Dest::Skip:
            return;
    }
    // Checked before the pending paragraph, so hidden text does not open a new one.
    if (s.hidden) return;
    if (paragraphPending_) breakParagraph();
    if (formatDirty_) {
        format_ = currentFormat();
        formatDirty_ = false;
    }
    // Compares formats rather than groups, so text from different groups with equal formats goes
    // in as one run.
    if (format_ != runFormat_) {
        flushRun();
        runFormat_ = format_;
    }
    run_ += text;
}

QTextCharFormat Reader::currentFormat() const {
    const State& s = st();
    CharFormat c;
    // The mask says which attributes are given. Face, charset and colour are added below only when
    // the tables supply them.
    c.mask = CharFormat::All & ~(CharFormat::Face | CharFormat::Charset | CharFormat::Color);
    const auto font = fonts_.constFind(s.font < 0 ? defaultFont_ : s.font);
    if (font != fonts_.cend() && !font->face.isEmpty()) {
        c.mask |= CharFormat::Face;
        c.face = font->face;
        c.pitchAndFamily = font->pitchFamily;
        if (font->charset >= 0) {
            c.mask |= CharFormat::Charset;
            c.charset = font->charset;
        }
    }
    // A half point is 10 twips, so 24 half points give 240.
    c.heightTwips = s.halfPoints * 10;
    c.bold = s.bold;
    c.italic = s.italic;
    c.underline = s.underline;
    c.strikeOut = s.strike;
    c.protect = s.protect;
    c.offsetTwips = s.offsetHalfPoints * 10;
    // An index past the table and an automatic entry both leave the colour unset.
    if (s.color > 0 && size_t(s.color) < colors_.size() && colors_[size_t(s.color)]) {
        c.mask |= CharFormat::Color;
        c.color = *colors_[size_t(s.color)];
    }
    QTextCharFormat f = textFormatOf(c);
    if (!s.href.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(s.href);
    }
    return f;
}

void Reader::flushRun() {
    if (run_.isEmpty()) return;
    cursor_.insertText(run_, runFormat_);
    run_.clear();
}

void Reader::applyParagraph() {
    if (stack_.empty()) return;
    // Starts from the block's present format, so properties not set here are kept.
    QTextBlockFormat block = cursor_.blockFormat();
    block.setAlignment(toQtAlignment(st().align));
    setParagraphSpacing(block, st().spacing);
    cursor_.setBlockFormat(block);
}

void Reader::endParagraph() {
    // A \par inside a table or a field instruction is not a paragraph of the text.
    if (st().dest != Dest::Text) return;
    // A second \par opens the block the first left pending, which gives an empty paragraph:
    // A\par\par B makes three blocks.
    if (paragraphPending_) breakParagraph();
    flushRun();
    applyParagraph();
    // An empty paragraph keeps the format of its mark, which sets its height.
    if (cursor_.block().length() <= 1) cursor_.setBlockCharFormat(currentFormat());
    paragraphPending_ = true;
}

void Reader::breakParagraph() {
    // The last \par of a text closes its last paragraph; only text after it
    // opens a new one.
    flushRun();
    // Empty formats are passed because a plain insertBlock would carry over those of the paragraph
    // before.
    cursor_.insertBlock(QTextBlockFormat(), QTextCharFormat());
    paragraphPending_ = false;
}

void Reader::commitFont() {
    // An entry can be closed by its semicolon, by the next \f and by the end of the group. Only
    // the first counts, as the number is reset below.
    if (fontNumber_ < 0) return;
    font_.face = font_.face.trimmed();
    // An entry without a name is dropped, and a later one with the same number replaces the
    // earlier.
    if (!font_.face.isEmpty()) fonts_.insert(fontNumber_, font_);
    fontNumber_ = -1;
    font_ = FontEntry{};
}

// Called at each semicolon, so an entry's position is its \cf number: a table of ; and then
// \red255; puts the automatic colour at 0 and red at 1.
void Reader::commitColor() {
    if (colorGiven_)
        colors_.emplace_back(QColor(red_, green_, blue_));
    else
        colors_.emplace_back(std::nullopt);  // the automatic colour
    red_ = green_ = blue_ = 0;
    colorGiven_ = false;
}

void setPlainText(QTextDocument& doc, QString text) {
    // Pairs go first; otherwise each CR LF would become two line feeds and leave an empty
    // paragraph between lines.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QTextCursor(&doc).insertText(text);
}

void read(QTextDocument& doc, QStringView text, bool rawBytes, QString* problem) {
    if (problem) problem->clear();
    const bool undo = doc.isUndoRedoEnabled();
    // Stays off until the text is in, so loading is not an undo step. Turning it off also clears
    // the steps recorded before.
    doc.setUndoRedoEnabled(false);
    doc.clear();
    // One edit block: a layout attached to the document lays the text out
    // once at the end, not again after every run of the paragraph.
    QTextCursor edit(&doc);
    edit.beginEditBlock();
    if (isRtf(text)) {
        Reader(doc, text, rawBytes, problem).run();
    } else if (rawBytes) {
        // toLatin1 gives back the exact bytes, since setDocumentText made one character of each.
        setPlainText(doc, cp1252::decode(text.toLatin1()));
    } else {
        setPlainText(doc, text.toString());
    }
    edit.endEditBlock();
    doc.setUndoRedoEnabled(undo);
    // Filling the document marks it as modified, but a freshly loaded text counts as unchanged.
    doc.setModified(false);
}

}  // namespace

// Leading white space is allowed and the match is case-sensitive. Only the start is checked, so a
// damaged text with this opening still goes to Reader.
bool isRtf(QStringView text) {
    return text.trimmed().startsWith(u"{\\rtf");
}

// The characters are already Unicode here, so only \'xx escapes go through a code page.
void setDocumentText(QTextDocument& doc, QStringView text, QString* problem) {
    read(doc, text, false, problem);
}

void setDocumentText(QTextDocument& doc, QByteArrayView bytes, QString* problem) {
    // Latin-1 maps each byte to the character of the same value, so no byte is lost before the
    // code page is known.
    read(doc, QString::fromLatin1(bytes), true, problem);
}

}  // namespace qf::rt
