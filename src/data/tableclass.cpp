#include "data/tableclass.h"

#include "common/netpath.h"
#include "runtime/table/tablefiles.h"

namespace qf::data {

QString columnCaption(const QString& column) {
    QStringList words = column.split(QLatin1Char('_'));
    for (QString& w : words) w = w.left(1).toUpper() + w.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}

DataTable::DataTable(QString className, QString caption, QString fileName,
                     std::optional<bool> sharedDefault, int order)
    : CNAME(std::move(fileName)),
      LSHAREDMODE(sharedDefault),
      NORDER(order),
      className_(std::move(className)),
      caption_(std::move(caption)) {}

QList<ColumnEntry> DataTable::FIELDDESC() const {
    QList<ColumnEntry> list;
    for (const Column& c : columns_) {
        const QString name = QString::fromLatin1(c.name);
        auto spec = std::make_shared<FieldSpec>();
        spec->className = className_ + QLatin1Char('_') + name;
        spec->label = {name, columnCaption(name), QString(), caption_ + QLatin1Char('_') + name};
        spec->type = c.type;
        spec->length = c.length;
        spec->decimals = c.decimals;
        list.append({name, name, spec});
    }
    return list;
}

QString columnProblem(const rt::Table& table, const QList<Column>& columns) {
    // Columns are bound by name when read or written, so their order in the
    // file is free; a listed column that the file lacks reads as empty. One
    // that is a memo in the file and not in the class, or the reverse, is
    // damage: block numbers would be read as texts, or texts as blocks.
    for (const Column& c : columns) {
        const int pos = table.fieldPos(QString::fromLatin1(c.name));
        if (pos == 0 || (table.layout().at(pos - 1).type == 'M') == (c.type == 'M')) continue;
        return QStringLiteral("The table file %1 is damaged: its column %2 is %3 memo.")
            .arg(table.path(), QString::fromLatin1(c.name),
                 c.type == 'M' ? QStringLiteral("no") : QStringLiteral("a"));
    }
    return {};
}

QString kindProblem(const rt::Table& table, const QList<Column>& columns, const QString& what) {
    for (const Column& c : columns) {
        const QString name = QString::fromLatin1(c.name);
        const int pos = table.fieldPos(name);
        const QString problem =
            QStringLiteral("The table file %1 is not %2: ").arg(table.path(), what);
        if (pos == 0) return problem + QStringLiteral("it has no column %1.").arg(name);
        const rt::FieldLayout& f = table.layout().at(pos - 1);
        if (f.type != c.type || f.length != c.length || (c.type == 'N' && f.decimals != c.decimals))
            return problem + QStringLiteral("its column %1 is %2 %3.%4 where %5 %6.%7 belongs.")
                                 .arg(name, QChar::fromLatin1(f.type))
                                 .arg(f.length)
                                 .arg(f.decimals)
                                 .arg(QChar::fromLatin1(c.type))
                                 .arg(c.length)
                                 .arg(c.decimals);
    }
    return {};
}

QList<rt::FieldDef> toStructure(const QList<Column>& columns) {
    QList<rt::FieldDef> defs;
    for (const Column& c : columns)
        defs.append({QString::fromLatin1(c.name), c.type, c.length, c.decimals});
    return defs;
}

void DataTable::useSharedFolder() {
    NetPath net = _GETNETPATH();
    CDBFPATH = std::move(net.folder);
    folderWarning_ = std::move(net.warning);
}

QStringList DataTable::indexFiles() const {
    QStringList files;
    for (const IndexEntry& entry : INDEXLIST())
        files.append(rt::indexFilePath(CDBFPATH + entry.file));
    return files;
}

void DataTable::INIT(std::optional<bool> shared, std::optional<bool> readOnly) {
    if (shared)
        LSHAREDMODE = *shared;
    else if (!LSHAREDMODE)
        LSHAREDMODE = !exclusiveDefault();
    if (readOnly) LREADONLYMODE = *readOnly;
    PREINIT();

    const bool opened = open(CDBFPATH + CNAME, Mode{*LSHAREDMODE, LREADONLYMODE});
    HYPERLABEL = {className_, caption_, QString(), caption_};
    if (!opened) {
        status_ = lastError().isEmpty() ? QStringLiteral("refused") : lastError();
        return;
    }
    status_ = columnProblem(*this, columns_);
    if (!status_.isEmpty()) {
        closeWithError(status_);
        return;
    }
    // Index files that exist are opened; a missing one is skipped silently.
    // One that cannot be used (damaged, or out of step with the table and not
    // rebuilt) closes the table: seeks through it would find wrong records.
    QStringList files;
    for (const IndexEntry& entry : INDEXLIST()) files.append(CDBFPATH + entry.file);
    const bool indexed = !files.isEmpty() && setIndexes(files);
    if (!indexed && !lastError().isEmpty()) {
        status_ = lastError();
        closeWithError(status_);
        return;
    }
    if (indexed && NORDER > 0) setOrder(NORDER);
    goTop();
}

}  // namespace qf::data
