#include "common/printsetup.h"

#include <QPagedPaintDevice>
#include <algorithm>

#include "runtime/table/table.h"

namespace qf {

QPageSize paperSizeFor(int length, int width) {
    if (length <= 0 || width <= 0) return QPageSize();
    if ((length == 3556 && width == 2159) || (length == 2159 && width == 3556))
        return QPageSize(QPageSize::Legal);
    return QPageSize(QSizeF(width / 10.0, length / 10.0), QPageSize::Millimeter, QString(),
                     QPageSize::ExactMatch);
}

QSizeF fileSheetFor(const QSizeF& sheet) {
    return QSizeF(std::max(8.5, sheet.width()), std::max(11.0, sheet.height()));
}

bool _SETPAPERSIZE(QPagedPaintDevice& device, int length, int width) {
    const QPageSize paper = paperSizeFor(length, width);
    return paper.isValid() && device.setPageSize(paper);
}

bool _UPDATEADJ(const QVariantList& formatArray, const QString& formatCode, QString* error) {
    auto fail = [&](const QString& text) {
        if (error) *error = text;
        return false;
    };
    if (formatArray.size() < 30) return fail(QStringLiteral("The format array is incomplete."));
    rt::Table formats;
    if (!formats.open(QStringLiteral("formats.dbf"), rt::Table::Mode{}))
        return fail(formats.lastError());
    const QString code = formatCode.trimmed();
    formats.goTop();
    if (!formats.locate([&](rt::Table& t) {
            return t.fieldGet(QStringLiteral("FOID")).toString().trimmed() == code;
        }))
        return fail(QString());
    if (!formats.rlock())
        return fail(
            formats.lastError().isEmpty()
                ? QStringLiteral("The format \"%1\" is in use on another workstation.").arg(code)
                : formats.lastError());
    // All three or none: a value that does not fit puts the earlier ones back.
    const char* const fields[] = {"SDEV", "XDEV", "YDEV"};
    const QVariant values[] = {formatArray.at(29), formatArray.at(27), formatArray.at(28)};
    QVariant before[3];
    for (int i = 0; i < 3; ++i) before[i] = formats.fieldGet(QString::fromLatin1(fields[i]));
    bool written = true;
    for (int i = 0; i < 3 && written; ++i)
        written = formats.fieldPut(QString::fromLatin1(fields[i]), values[i]);
    QString problem = formats.lastError();
    if (written) {
        written = formats.commit();
        problem = formats.lastError();
    } else {
        for (int i = 0; i < 3; ++i) formats.fieldPut(QString::fromLatin1(fields[i]), before[i]);
    }
    formats.unlock();
    formats.close();
    return written ? true : fail(problem);
}

}  // namespace qf
