// The crash harness's writer and checker, one program so that both know the
// same records. The writer changes the table "crash" (with memo file and the
// index crash.ntx on NAME) in a folder and is killed by the file layer's
// fault hook (QF_TABLE_KILL_AT); the checker then opens what is left.
//
//   table_crashwriter setup <folder> <records>
//   table_crashwriter work <folder> <seed> <operations>   edits, appends, deletes
//   table_crashwriter pack <folder> [<point> <letter>] | zap <folder> [...]
//       with a point and a letter, a second member puts a link to the letter
//       under every free name of the replace (work files, marker) when the
//       run reaches that fault point
//   table_crashwriter check <folder> <tools folder>
//   table_crashwriter open <table> <index>   shared, for writing; locks record 1
//
// Every record's NAME is "<scramble>-<id>-<version>" and its memo text is made
// from the NAME, so a record that shows another record's memo, or an old
// record with a new text, is seen at once. The writer notes each operation in
// journal.txt: "begin ..." before it, "done" once it is committed. The checker
// expects every committed operation, and the one in flight either done or not.
//
// Prints the number of fault points a run reached, so the harness can aim
// kills at each of them; "check" prints what is wrong and answers 1.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTextStream>
#include <cstdio>

#include "runtime/fs/faultpoint.h"
#include "runtime/table/fileio.h"
#include "runtime/table/table.h"

using qf::rt::Table;

namespace {

QString gFolder;

QString file(const QString& name) {
    return gFolder + QLatin1Char('/') + name;
}

QString nameOf(int id, int version) {
    const quint32 mix = (quint32(id) * 2654435761u) ^ (quint32(version) * 40503u);
    return QStringLiteral("%1-%2-%3")
        .arg(mix % 0xFFFF, 4, 16, QLatin1Char('0'))
        .arg(id, 5, 10, QLatin1Char('0'))
        .arg(version, 4, 10, QLatin1Char('0'));
}

QString memoOf(const QString& name) {
    const int repeat = int(qHash(name) % 60) + 1;
    return QStringLiteral("memo of %1. ").arg(name).repeated(repeat);
}

// id and version of a NAME; {0, 0} for a blank one.
std::pair<int, int> parseName(const QString& name) {
    const QStringList parts = name.trimmed().split(QLatin1Char('-'));
    if (parts.size() != 3) return {0, 0};
    return {parts[1].toInt(), parts[2].toInt()};
}

class Journal {
public:
    Journal() {
        fd_ = ::open(QFile::encodeName(file("journal.txt")).constData(),
                     O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    ~Journal() { ::close(fd_); }
    void line(const QString& text) {
        const QByteArray bytes = text.toLatin1() + '\n';
        if (::write(fd_, bytes.constData(), size_t(bytes.size())) != bytes.size()) std::abort();
    }

private:
    int fd_ = -1;
};

int failWith(const QString& what) {
    std::fprintf(stderr, "%s\n", qPrintable(what));
    return 2;
}

bool put(Table& t, const QString& name) {
    return t.fieldPut("NAME", name) && t.fieldPut("NOTE", memoOf(name));
}

int setup(int records) {
    QString error;
    if (!Table::create(file("crash"), {{"NAME", 'C', 20, 0}, {"NOTE", 'M', 10, 0}}, &error))
        return failWith(error);
    Table t;
    if (!t.open(file("crash"), {false, false})) return failWith(t.lastError());
    Journal journal;
    for (int id = 1; id <= records; ++id) {
        if (!t.append() || !put(t, nameOf(id, 1))) return failWith(t.lastError());
        journal.line(QStringLiteral("begin append %1").arg(id));
        journal.line(QStringLiteral("done"));
    }
    for (int id = 3; id <= records; id += 5) {
        t.goTo(quint32(id));
        if (!t.deleteRecord()) return failWith(t.lastError());
        journal.line(QStringLiteral("begin delete %1").arg(id));
        journal.line(QStringLiteral("done"));
    }
    if (!t.createIndex(file("crash.ntx"), QStringLiteral("NAME"))) return failWith(t.lastError());
    return t.close() ? 0 : failWith(t.lastError());
}

// Random edits (each a new key and memo text), appends and deletes.
int work(quint64 seed, int operations) {
    QRandomGenerator random(seed);
    Table t;
    if (!t.open(file("crash"), {true, false}) || !t.setIndex(file("crash.ntx")))
        return failWith(t.lastError());
    Journal journal;
    int nextId = int(t.recCount()) + 1000;
    for (int op = 0; op < operations; ++op) {
        const quint32 count = t.recCount();
        const int kind = random.bounded(10);
        if (kind < 3 || count == 0) {
            const int id = nextId++;
            journal.line(QStringLiteral("begin append %1").arg(id));
            if (!t.append() || !put(t, nameOf(id, 1)) || !t.commit())
                return failWith(t.lastError());
        } else {
            if (!t.goTo(1 + random.bounded(count)) || t.deleted() || !t.rlock()) continue;
            const auto [id, version] = parseName(t.fieldGet("NAME").toString());
            if (id == 0) continue;
            if (kind < 9) {
                journal.line(QStringLiteral("begin edit %1 %2").arg(id).arg(version + 1));
                if (!put(t, nameOf(id, version + 1)) || !t.commit()) return failWith(t.lastError());
            } else {
                journal.line(QStringLiteral("begin delete %1").arg(id));
                if (!t.deleteRecord() || !t.commit()) return failWith(t.lastError());
            }
        }
        journal.line(QStringLiteral("done"));
    }
    return t.close() ? 0 : failWith(t.lastError());
}

// The names the replace of "crash" makes, each linked to `letter` where it
// is free, as another member of the folder's group would (owned by nobody
// where the writer may give it away).
void linkFreeNames(const QString& letter) {
    QStringList linked;
    for (const char* name : {".crash.dbf.new", ".crash.dbt.new", ".crash.dbf.replace"}) {
        const QByteArray native = QFile::encodeName(file(QString::fromLatin1(name)));
        struct stat st {};
        if (::lstat(native.constData(), &st) == 0 ||
            ::symlink(QFile::encodeName(letter).constData(), native.constData()) != 0)
            continue;
        if (::geteuid() == 0) (void)!::lchown(native.constData(), 65534, 65534);
        linked << QString::fromLatin1(name);
    }
    std::printf("linked %s\n", qPrintable(linked.join(QLatin1Char(' '))));
    std::fflush(stdout);
}

int rebuild(bool keep, long linkAt, const QString& letter) {
    if (linkAt > 0)
        qf::rt::setFaultPointHook([linkAt, letter](long point) {
            if (point == linkAt) linkFreeNames(letter);
        });
    Table t;
    if (!t.open(file("crash"), {false, false}) || !t.setIndex(file("crash.ntx")))
        return failWith(t.lastError());
    Journal journal;
    journal.line(keep ? QStringLiteral("begin pack") : QStringLiteral("begin zap"));
    if (!(keep ? t.pack() : t.zap())) return failWith(t.lastError());
    journal.line(QStringLiteral("done"));
    return t.close() ? 0 : failWith(t.lastError());
}

// ---------------------------------------------------------------- checking

struct Expected {
    QMap<int, int> live;  // id -> version of the committed records
    QStringList inFlight;
};

Expected replay() {
    Expected e;
    QFile f(file("journal.txt"));
    if (!f.open(QIODevice::ReadOnly)) return e;
    QStringList pending;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QStringList words = QString::fromLatin1(raw).split(QLatin1Char(' '));
        if (words.first() == QLatin1String("begin")) {
            pending = words.mid(1);
        } else if (words.first() == QLatin1String("done")) {
            const QString& op = pending.value(0);
            const int id = pending.value(1).toInt();
            if (op == QLatin1String("append")) e.live[id] = 1;
            if (op == QLatin1String("edit")) e.live[id] = pending.value(2).toInt();
            if (op == QLatin1String("delete")) e.live.remove(id);
            if (op == QLatin1String("zap")) e.live.clear();
            pending.clear();
        }
    }
    e.inFlight = pending;
    return e;
}

// Whether the live records found, id -> version (0 for blank appends), are a
// state the journal allows.
QStringList compare(const Expected& e, const QMultiMap<int, int>& found, const QString& reader) {
    QStringList problems;
    const QString op = e.inFlight.value(0);
    const int flightId = e.inFlight.value(1).toInt();
    if (op == QLatin1String("zap") && found.isEmpty()) return problems;
    for (auto it = e.live.cbegin(); it != e.live.cend(); ++it) {
        const QList<int> versions = found.values(it.key());
        const bool inFlight = it.key() == flightId;
        if (versions.size() > 1)
            problems << QStringLiteral("%1: record %2 is there %3 times")
                            .arg(reader)
                            .arg(it.key())
                            .arg(versions.size());
        else if (versions.isEmpty() && !(inFlight && op == QLatin1String("delete")))
            problems
                << QStringLiteral("%1: committed record %2 is missing").arg(reader).arg(it.key());
        else if (!versions.isEmpty() && versions[0] != it.value() &&
                 !(inFlight && op == QLatin1String("edit") &&
                   versions[0] == e.inFlight.value(2).toInt()))
            problems << QStringLiteral("%1: record %2 has version %3, committed %4")
                            .arg(reader)
                            .arg(it.key())
                            .arg(versions[0])
                            .arg(it.value());
    }
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        if (e.live.contains(it.key())) continue;
        const bool appending = op == QLatin1String("append");
        // A blank record or the new one: an append cut short or not yet noted.
        if (appending && (it.key() == 0 || (it.key() == flightId && it.value() == 1))) continue;
        problems << QStringLiteral("%1: record %2 (version %3) should not be there")
                        .arg(reader)
                        .arg(it.key())
                        .arg(it.value());
    }
    if (found.count(0) > 1)
        problems << QStringLiteral("%1: more than one blank record").arg(reader);
    return problems;
}

QByteArray runTool(const QString& program, const QStringList& args, QStringList* problems) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *problems << QStringLiteral("%1 failed: %2")
                         .arg(program, QString::fromLocal8Bit(p.readAllStandardError()));
        return {};
    }
    return p.readAllStandardOutput();
}

// The live records of a JSON dump (dbfread or XBase), each memo checked.
QMultiMap<int, int> liveOfDump(const QByteArray& json, const QString& reader,
                               QStringList* problems) {
    QMultiMap<int, int> live;
    for (const QJsonValue& v : QJsonDocument::fromJson(json)["records"].toArray()) {
        const QJsonObject rec = v.toObject();
        if (rec["deleted"].toBool()) continue;
        const QJsonObject values = rec["values"].toObject();
        const QString name = values["NAME"].toString().trimmed();
        const QString note = values["NOTE"].toString();
        const auto [id, version] = parseName(name);
        if (note != (name.isEmpty() ? QString() : memoOf(name)))
            *problems << QStringLiteral("%1: record %2 shows another memo text").arg(reader, name);
        live.insert(id, version);
    }
    return live;
}

int check(const QString& tools) {
    QStringList problems;
    const Expected expected = replay();
    Table t;
    if (!t.open(file("crash"), {true, false})) return failWith(t.lastError());
    if (!t.setIndex(file("crash.ntx"))) return failWith(t.lastError());
    // The engine: in record order, every live record's memo and its seek.
    QMultiMap<int, int> live;
    QStringList seeks;
    QMap<QString, quint32> recnoOf;
    if (!t.setOrder(0)) return failWith(t.lastError());
    for (t.goTop(); !t.eof(); t.skip()) {
        const QString name = t.fieldGet("NAME").toString();
        const QString note = t.fieldGet("NOTE").toString();
        if (!t.lastError().isEmpty()) return failWith(t.lastError());
        const auto [id, version] = parseName(name);
        if (note != (id == 0 ? QString() : memoOf(name.trimmed())))
            problems << QStringLiteral("engine: record %1 (%2) shows another memo text")
                            .arg(t.recNo())
                            .arg(name.trimmed());
        live.insert(id, version);
        if (id != 0) {
            seeks << name.trimmed();
            recnoOf[name.trimmed()] = t.recNo();
        }
    }
    if (!t.lastError().isEmpty()) return failWith(t.lastError());
    problems << compare(expected, live, QStringLiteral("engine"));
    if (!t.setOrder(1)) return failWith(t.lastError());
    for (const QString& name : seeks) {
        if (!t.seek(name) || t.recNo() != recnoOf[name])
            problems << QStringLiteral("engine: a seek on %1 finds record %2, not %3")
                            .arg(name)
                            .arg(t.eof() ? 0 : t.recNo())
                            .arg(recnoOf[name]);
    }
    t.close();

    // The same through python3-dbfread and Perl's XBase.
    const QString dbf = file("crash.dbf");
    problems << compare(
        expected,
        liveOfDump(runTool(QStringLiteral("/usr/bin/python3"),
                           {tools + QStringLiteral("/dbfread_dump.py"), dbf}, &problems),
                   QStringLiteral("dbfread"), &problems),
        QStringLiteral("dbfread"));
    problems << compare(
        expected,
        liveOfDump(runTool(QStringLiteral("perl"), {tools + QStringLiteral("/xbase_dump.pl"), dbf},
                           &problems),
                   QStringLiteral("XBase"), &problems),
        QStringLiteral("XBase"));
    const QByteArray walk = runTool(
        QStringLiteral("perl"),
        QStringList{tools + QStringLiteral("/ntx_xbase_table.pl"), dbf, file("crash.ntx")} + seeks,
        &problems);
    const QList<QByteArray> lines = walk.split('\n');
    const qsizetype seekAt = lines.size() - 1 - seeks.size();
    if (seekAt < 0 || seekAt != live.size())
        problems << QStringLiteral("XBase: the index holds %1 live entries for %2 live records")
                        .arg(seekAt)
                        .arg(live.size());
    for (int i = 0; seekAt >= 0 && i < seeks.size(); ++i) {
        const quint32 recno = lines[seekAt + i].split('\t').first().toUInt();
        if (recno != recnoOf[seeks[i]])
            problems << QStringLiteral("XBase: a seek on %1 finds record %2, not %3")
                            .arg(seeks[i])
                            .arg(recno)
                            .arg(recnoOf[seeks[i]]);
    }
    problems.removeAll(QString());
    for (const QString& p : problems) std::printf("%s\n", qPrintable(p));
    std::printf("checked %lld records\n", static_cast<long long>(recnoOf.size()));
    return problems.isEmpty() ? 0 : 1;
}

int openForWriting(const QString& table, const QString& index) {
    Table t;
    if (!t.open(table, {true, false}) || !t.setIndex(index) ||
        (t.recCount() > 0 && (!t.goTo(1) || !t.rlock())))
        return failWith(t.lastError().isEmpty() ? QStringLiteral("refused") : t.lastError());
    std::printf("%u records\n", t.recCount());
    return t.close() ? 0 : failWith(t.lastError());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) return failWith(QStringLiteral("usage: see the source"));
    gFolder = args[1];
    const QString& command = args[0];
    int status = 2;
    if (command == QLatin1String("setup"))
        status = setup(args.value(2).toInt());
    else if (command == QLatin1String("work"))
        status = work(args.value(2).toULongLong(), args.value(3).toInt());
    else if (command == QLatin1String("pack") || command == QLatin1String("zap"))
        status = rebuild(command == QLatin1String("pack"), args.value(2).toLong(), args.value(3));
    else if (command == QLatin1String("check"))
        return check(args.value(2));
    else if (command == QLatin1String("open"))
        return openForWriting(args[1], args.value(2));
    if (status == 0) std::printf("fault points %ld\n", qf::rt::fileio::faultPoints());
    return status;
}
