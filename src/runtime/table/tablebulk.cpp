// Whole-table operations: DBCREATE, COPY TO, APPEND FROM, PACK and ZAP.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <QtEndian>
#include <cstring>
#include <optional>

#include "runtime/table/table.h"
#include "runtime/table/tablefiles.h"
#include "runtime/table/tablelocks.h"
#include "runtime/table/tablereplace.h"

namespace qf::rt {

namespace {

// A memo file written front to back, for tables built in one pass.
class MemoWriter {
public:
    explicit MemoWriter(tablereplace::WorkFile& file) : file_(file) {}
    bool start(QString* error) { return file_.append(MemoFile::emptyFile(), error); }
    // The block the text was written to; 0 for an empty text.
    std::optional<quint32> add(const QByteArray& text, QString* error) {
        if (text.isEmpty()) return 0u;
        const quint32 block = next_;
        QByteArray data = text;
        data.append("\x1a\x1a", 2);
        const qsizetype blocks = (data.size() + MemoFile::kBlockSize - 1) / MemoFile::kBlockSize;
        if (quint64(next_) + quint64(blocks) > 0xFFFFFFFFull) {
            *error = QStringLiteral("The memo file %1 would grow too large.").arg(file_.path());
            return std::nullopt;
        }
        data.resize(blocks * MemoFile::kBlockSize, '\0');
        if (!file_.append(data, error)) return std::nullopt;
        next_ += quint32(blocks);
        return block;
    }
    bool finish(QString* error) {
        uchar head[4];
        qToLittleEndian<quint32>(next_, head);
        return file_.finish(QByteArrayView(reinterpret_cast<const char*>(head), 4), 0, error);
    }

private:
    tablereplace::WorkFile& file_;
    quint32 next_ = 1;
};

// A pack stamp unlike the table's last one.
quint32 newPackStamp(quint32 old) {
    quint32 stamp = 0;
    while (stamp == 0 || stamp == old) stamp = QRandomGenerator::global()->generate();
    return stamp;
}

}  // namespace

bool Table::create(const QString& name, const QList<FieldDef>& structure, QString* error) {
    const QString file = tableFilePath(name);
    tablereplace::Unreached unreached;
    const std::optional<tablereplace::TableFiles> files =
        tablereplace::reach(file, memoFilePath(file), &unreached);
    if (!files) {
        if (error)
            *error = QStringLiteral("Cannot replace %1: %2").arg(unreached.name, unreached.why);
        errno = unreached.cause;
        return false;
    }
    return createAt(*files, structure, error);
}

bool Table::createAt(const tablereplace::TableFiles& files, const QList<FieldDef>& structure,
                     QString* error, Made* made) {
    auto header = DbfHeader::fromStructure(structure, error);
    if (!header) return false;
    // A stamp of its own, so that no index left by another table of this
    // name passes as the new table's index.
    header->packStamp = newPackStamp(0);
    QByteArray data = header->serialize();
    data.append(DbfHeader::kEndOfFile);
    // A table in place is replaced only while nobody uses it; what a stopped
    // replace left beside it is finished or cleared first.
    tablereplace::ExclusiveHold hold;
    if (files.table.folder.describe(files.table.name).kind != NameOnDisk::Nothing) {
        QString why;
        if (!hold.take(files, &why)) {
            if (error)
                *error = why.isEmpty()
                             ? QStringLiteral("The table %1 is in use.").arg(files.table.asked)
                             : why;
            return false;
        }
    }
    // Both files are written whole under their work names before either
    // takes its name; then they take them together by the replace protocol,
    // so that a full disk or a stop leaves the earlier pair or the new one,
    // never one of each.
    tablereplace::WorkFile dbf(files.table);
    std::optional<tablereplace::WorkFile> dbt;
    if (!dbf.create(error) || !dbf.append(data, error) || !dbf.finish({}, 0, error)) return false;
    if (header->hasMemo()) {
        dbt.emplace(files.memo);
        if (!dbt->create(error) || !dbt->append(MemoFile::emptyFile(), error) ||
            !dbt->finish({}, 0, error))
            return false;
    }
    QString why;
    if (!tablelock::tryLock(dbf.fd(), tablelock::openMode(), tablelock::Kind::Write, &why)) {
        if (error)
            *error = QStringLiteral("Cannot lock the new file of %1.").arg(files.table.asked);
        return false;
    }
    if (made) {
        struct stat st {};
        *made = {};
        if (::fstat(dbf.fd(), &st) == 0) made->table = {st.st_dev, st.st_ino};
        if (dbt && ::fstat(dbt->fd(), &st) == 0) made->memo = {st.st_dev, st.st_ino};
    }
    bool committed = false;
    const bool done = tablereplace::commit(files, &committed, error);
    if (committed) {
        dbf.keep(false);
        if (dbt) dbt->keep(false);
    }
    return done;
}

bool Table::copyTo(const QString& name) {
    const QString file = tableFilePath(name);
    tablereplace::Unreached unreached;
    return copyToFiles(tablereplace::reach(file, memoFilePath(file), &unreached), file, unreached);
}

bool Table::copyTo(const Folder& folder, const QString& name) {
    tablereplace::Unreached unreached;
    return copyToFiles(
        tablereplace::reach(folder, name, nameIn(folder, baseNameOf(name) + QStringLiteral(".dbt")),
                            &unreached),
        folder.pathOf(name), unreached);
}

bool Table::copyToFiles(const std::optional<tablereplace::TableFiles>& files, const QString& file,
                        const tablereplace::Unreached& unreached) {
    if (!isOpen()) return fail(QStringLiteral("No table is open."));
    clearError();
    if (!flush()) return false;
    if (file == path_)
        return fail(QStringLiteral("The table %1 cannot be copied onto itself.").arg(path_));
    if (!files)
        return fail(QStringLiteral("Cannot replace %1: %2").arg(unreached.name, unreached.why),
                    unreached.failCause(), unreached.at);
    QString why;
    Made made;
    if (!createAt(*files, structure(), &why, &made)) {
        // Refused by the folder, a link or the disk: the cause is told.
        const int error = errno;
        return fail(why, writeFailCauseOf(error), file);
    }
    Table target;
    // A copy that fails part way leaves no table: the files it made go where
    // the names led them, each only while its name still holds it, and a
    // link stays a link.
    const auto discard = [&](const Table& failed) {
        const QString why = failed.error_, at = failed.causeAt_;
        const FailCause cause = failed.cause_;
        for (const auto& [name, id] :
             {std::pair{&files->table, made.table}, {&files->memo, made.memo}}) {
            const NameOnDisk now = name->folder.describe(name->name);
            if (id.inode != 0 && now.kind == NameOnDisk::File && now.device == id.device &&
                now.inode == id.inode)
                name->folder.remove(name->name);
        }
        return fail(why, cause, at);
    };
    if (!target.openFiles(files->duplicate(), {false, false}, QString())) {
        if (target.refused())
            target.fail(QStringLiteral("The new table %1 is in use.").arg(file), FailCause::InUse);
        return discard(target);
    }
    if (!goTop()) return discard(*this);
    while (!eof_) {
        if (!target.append()) return discard(target);
        target.beginChange();
        std::memcpy(target.record_.data(), record_.constData(), size_t(record_.size()));
        for (int i = 0; i < header_.fields.size(); ++i) {
            const FieldLayout& f = header_.fields[i];
            if (f.type != 'M') continue;
            std::memset(target.record_.data() + f.offset, ' ', size_t(f.length));
            const auto text = memoText(f, record_);
            if (!text) return discard(*this);
            if (!text->isEmpty()) target.memoEdits_.insert(i, *text);
        }
        target.dirty_ = true;
        if (!target.flush()) return discard(target);
        if (!skip(1)) return discard(*this);
    }
    if (!target.close()) return discard(target);
    return true;
}

bool Table::appendFrom(const QString& name) {
    return appendWith([&](Table& source) { return source.open(name, {true, true}); });
}

bool Table::appendFrom(const Folder& folder, const QString& name) {
    return appendWith([&](Table& source) { return source.open(folder, name, {true, true}); });
}

bool Table::appendWith(const std::function<bool(Table& source)>& open) {
    clearError();
    if (!writable() || !flush()) return false;
    Table source;
    if (!open(source)) {
        return fail(
            source.refused()
                ? QStringLiteral("The table %1 is in exclusive use elsewhere.").arg(source.path())
                : source.lastError());
    }
    if (source.path() == path_)
        return fail(QStringLiteral("The table %1 cannot be appended to itself.").arg(path_));

    struct Pair {
        int target;
        const FieldLayout* from;
        const FieldLayout* to;
    };
    std::vector<Pair> pairs;
    for (int i = 0; i < header_.fields.size(); ++i) {
        const FieldLayout& to = header_.fields[i];
        const FieldLayout* from = source.field(QString::fromLatin1(to.name));
        if (from && from->type == to.type) pairs.push_back({i, from, &to});
    }
    const auto reformats = [](const Pair& p) {
        return (p.to->type == 'N' || p.to->type == 'F') &&
               (p.from->length != p.to->length || p.from->decimals != p.to->decimals);
    };
    const auto sourceFail = [&](const QString& fallback) {
        return fail(source.lastError().isEmpty() ? fallback : source.lastError());
    };

    // Every number must fit before the first record is added.
    if (!source.goTop()) return sourceFail(QString());
    for (; !source.eof(); source.skip(1)) {
        for (const Pair& p : pairs) {
            if (!reformats(p)) continue;
            const double v =
                fieldcodec::decode(
                    *p.from, QByteArrayView(source.record_).sliced(p.from->offset, p.from->length))
                    .toDouble();
            if (!fieldcodec::formatNumber(v, p.to->length, p.to->decimals))
                return fail(
                    QStringLiteral(
                        "Record %1 of %2: the number %3 of field %4 does not fit %5 (N %6.%7).")
                        .arg(source.recNo())
                        .arg(source.path())
                        .arg(v, 0, 'g', 17)
                        .arg(QString::fromLatin1(p.from->name), path_)
                        .arg(p.to->length)
                        .arg(p.to->decimals));
        }
    }
    if (!source.lastError().isEmpty()) return sourceFail(QString());

    if (!source.goTop()) return sourceFail(QString());
    for (; !source.eof(); source.skip(1)) {
        if (!append())
            return error_.isEmpty()
                       ? fail(QStringLiteral("The table %1 refused a new record.").arg(path_))
                       : false;
        beginChange();
        record_[0] = source.record_[0];
        for (const Pair& p : pairs) {
            const QByteArrayView raw =
                QByteArrayView(source.record_).sliced(p.from->offset, p.from->length);
            char* out = record_.data() + p.to->offset;
            if (p.to->type == 'M') {
                const auto text = source.memoText(*p.from, source.record_);
                if (!text) return sourceFail(QString());
                if (!text->isEmpty()) memoEdits_.insert(p.target, *text);
            } else if (reformats(p)) {
                const auto text = fieldcodec::formatNumber(
                    fieldcodec::decode(*p.from, raw).toDouble(), p.to->length, p.to->decimals);
                std::memcpy(out, text->constData(), size_t(p.to->length));
            } else {
                const qsizetype n = qMin<qsizetype>(raw.size(), p.to->length);
                std::memcpy(out, raw.data(), size_t(n));
                std::memset(out + n, ' ', size_t(p.to->length - n));
            }
        }
        dirty_ = true;
        if (!flush()) return false;
    }
    return source.lastError().isEmpty() ? true : sourceFail(QString());
}

bool Table::verify() {
    if (!isOpen()) return fail(QStringLiteral("No table is open."));
    clearError();
    if (!flush()) return false;
    const quint32 total = recCount();
    for (quint32 r = 1; r <= total; ++r) {
        if (!load(r, 1)) return false;
        for (const FieldLayout& f : header_.fields)
            if (f.type == 'M' && !memoText(f, record_)) return false;
    }
    return goTop();
}

bool Table::pack() {
    return rebuild(true);
}
bool Table::zap() {
    return rebuild(false);
}

// Writes the kept records (and their memo texts) into new files beside the
// table, then puts them in place of the table and its memo file (see the
// protocol in table.h).
bool Table::rebuild(bool keepRecords) {
    clearError();
    if (!writable()) return false;
    if (mode_.shared)
        return fail(
            QStringLiteral("The table %1 must be open for exclusive use to be packed or zapped.")
                .arg(path_));
    if (!flush()) return false;
    const bool withMemo = header_.hasMemo();
    QString why;
    // Beside the files this open reached, never through the paths again.
    tablereplace::WorkFile dbf(files_->table);
    std::optional<tablereplace::WorkFile> dbt;
    if (withMemo) dbt.emplace(files_->memo);
    std::optional<MemoWriter> memoOut;
    if (withMemo) memoOut.emplace(*dbt);
    if (!dbf.create(&why) || (withMemo && (!dbt->create(&why) || !memoOut->start(&why)))) {
        // Refused where a link leads, by the folder or at a work name: the
        // cause is told, and where it lies.
        const int error = errno;
        const tablereplace::WorkFile& refused = dbf.refusedAt().isEmpty() && dbt ? *dbt : dbf;
        return fail(
            why,
            refused.refusedAt() == refused.path() ? FailCause::NameTaken : writeFailCauseOf(error),
            refused.refusedAt());
    }

    // A write of the new files that fails is told with its own cause (a
    // full disk, a file's size limit, a failing disk), where the table lies.
    const auto writeFailed = [&] { return fail(why, writeFailCauseOf(errno)); };

    DbfHeader out = header_;
    out.version = withMemo ? 0x83 : 0x03;
    out.lastUpdate = QDate::currentDate();
    out.recordCount = 0;
    out.packStamp = newPackStamp(header_.packStamp);
    if (!dbf.append(out.serialize(), &why)) return writeFailed();

    const quint32 total = recCount();
    QByteArray rec(header_.recordLength, ' ');
    for (quint32 r = 1; keepRecords && r <= total; ++r) {
        if (!load(r, 1)) return false;
        if (record_.at(0) == '*') continue;
        rec = record_;
        for (const FieldLayout& f : header_.fields) {
            if (f.type != 'M') continue;
            const auto text = memoText(f, record_);
            if (!text) return false;
            const auto block = memoOut->add(*text, &why);
            if (!block) return writeFailed();
            fieldcodec::setMemoBlock(*block, rec.data() + f.offset);
        }
        if (!dbf.append(rec, &why)) return writeFailed();
        ++out.recordCount;
    }
    const char eofMark = DbfHeader::kEndOfFile;
    uchar countBytes[4];
    qToLittleEndian<quint32>(out.recordCount, countBytes);
    if (!dbf.append(QByteArrayView(&eofMark, 1), &why) ||
        !dbf.finish(QByteArrayView(reinterpret_cast<const char*>(countBytes), 4),
                    dbfprefix::kRecordCount, &why) ||
        (withMemo && !memoOut->finish(&why)))
        return writeFailed();

    // Exclusive use of the new table file before it takes the name.
    if (!tablelock::tryLock(dbf.fd(), tablelock::openMode(), tablelock::Kind::Write, &why))
        return fail(QStringLiteral("Cannot lock the new file of %1.").arg(path_));
    bool committed = false;
    const bool replaced = tablereplace::commit(*files_, &committed, &why);
    if (committed) {
        dbf.keep(false);
        if (dbt) dbt->keep(false);
    }
    if (!replaced) {
        // Told with its own cause: a failing disk is brought back, never
        // mended from a backup.
        const FailCause cause = writeFailCauseOf(errno);
        if (!committed)
            return fail(QStringLiteral("Cannot replace the files of %1: %2").arg(path_, why),
                        cause);
        // Half in place, or in place but not on disk: the table must not be
        // used before the next open finishes the replace.
        const bool inPlace = tablereplace::inPlaceUnflushed(*files_);
        const QString table = path_;
        close();
        if (inPlace) return fail(why, cause, table);
        return fail(QStringLiteral("The table %1 could not be put in place after packing; it is "
                                   "finished when the table is next opened. %2")
                        .arg(table, why),
                    cause, table);
    }

    ::close(fd_);
    fd_ = dbf.keep(true);
    locks_.clear();
    fileLocked_ = false;
    readAhead_ = ReadAhead{};
    if (withMemo && !memo_.open(files_->memo, true, &why)) {
        close();
        return fail(why);
    }
    header_ = out;
    count_ = out.recordCount;
    changed_ = false;
    return reindex();
}

}  // namespace qf::rt
