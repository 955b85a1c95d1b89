#include "addresses/selectins.h"

#include <QListWidget>
#include <QPushButton>

#include "dialogs/dialogcontrols.h"
#include "runtime/gui/dialogunits.h"

namespace qf::addresses {

const QStringList& mergeFieldNames() {
    static const QStringList names = {
        QStringLiteral("<|LASTNAME|>"), QStringLiteral("<|FIRSTNAME|>"),
        QStringLiteral("<|COMPANY|>"),  QStringLiteral("<|ADDRESS1|>"),
        QStringLiteral("<|ADDRESS2|>"), QStringLiteral("<|CITY|>"),
        QStringLiteral("<|STATE|>"),    QStringLiteral("<|ZIP|>"),
        QStringLiteral("<|PHONE|>")};
    return names;
}

SELECTINS::SELECTINS(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("SelectIns"));
    setModal(true);
    setWindowTitle(QStringLiteral("Select insert field name"));
    const rt::DialogUnits du(font());
    setFixedSize(du.size(223, 115));
    auto* insert =
        makeButton(this, "PUSHBUTTON1", QStringLiteral("&Insert"), du.rect(138, 31, 53, 12));
    auto* cancel =
        makeButton(this, "PUSHBUTTON2", QStringLiteral("&Cancel"), du.rect(138, 64, 53, 12));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("LISTBOX1"));
    list_->setGeometry(du.rect(6, 3, 105, 109));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setSortingEnabled(true);
    list_->addItems(mergeFieldNames());
    list_->setCurrentRow(-1);
    list_->clearSelection();
    connect(insert, &QPushButton::clicked, this, [this] {
        const QList<QListWidgetItem*> chosen = list_->selectedItems();
        if (chosen.isEmpty()) {
            RESULT = 0;
            reject();
            return;
        }
        CSELITM = chosen.first()->text().trimmed();
        RESULT = 1;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        RESULT = 0;
        reject();
    });
}

}  // namespace qf::addresses
