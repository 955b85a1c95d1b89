#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QListWidget;

namespace qf::addresses {

// The nine merge fields of post-card text, in the order of a merge record.
const QStringList& mergeFieldNames();

// "Select insert field name": the user picks one merge field. Insert with a
// field chosen sets CSELITM and ends with RESULT 1; Insert with none chosen,
// Cancel and the title bar's close end with RESULT 0.
class SELECTINS : public QDialog {
    Q_OBJECT
public:
    explicit SELECTINS(QWidget* owner);

    QString CSELITM;
    int RESULT = 0;

    QListWidget* list() const { return list_; }

private:
    QListWidget* list_;
};

}  // namespace qf::addresses
