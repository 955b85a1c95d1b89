#pragma once

#include <QList>
#include <QString>

namespace qf::rt {
class Table;
}

namespace qf::shell {

// One entry of the recent-designs list: format code and design name exactly
// as the layouts table holds them (blank-padded); an empty entry holds a
// single blank in each place.
struct RecentDesign {
    QString formatCode;
    QString name;
    bool operator==(const RecentDesign&) const = default;
};

// The five designs saved last, newest first; replaced by every GETLAST5.
inline QList<RecentDesign> GALAST5;

// The five entries read from the open layouts table `layouts` through a
// fresh order `indexPath` on the save date and time (kept in memory where
// this user may not write that file): newest first, the list ends at the
// first record without a save time. Five empty entries when no order can be
// made (the layouts cannot be read).
QList<RecentDesign> readRecentDesigns(rt::Table& layouts, const QString& indexPath);

// The menu caption of a recent design: the product's caption word and the
// trimmed name.
QString recentCaption(const RecentDesign& entry);

}  // namespace qf::shell
