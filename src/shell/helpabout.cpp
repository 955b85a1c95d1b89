/*
 * Builds the modal About dialog at a fixed size. Positions are given in dialog units, which
 * DialogUnits converts using the dialog's font, so the layout scales with that font. The child
 * widgets belong to the dialog and go with it.
 */
#include "shell/helpabout.h"

#include <QLabel>
#include <QPushButton>

#include "runtime/gui/dialogunits.h"
#include "shell/programversion.h"
#include "shell/qflogo.h"

namespace qf::shell {

namespace {

// The version line's one fixed colour, a dark blue.
const QColor kVersionColour(0x00, 0x00, 0x80);

// Makes one line of text, centred across its box and aligned to the top. The position and size are
// in dialog units, and name becomes the object name.
QLabel* text(QWidget* parent, const rt::DialogUnits& du, const QString& s, int x, int y, int w,
             int h, const char* name) {
    auto* l = new QLabel(s, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    l->setGeometry(du.rect(x, y, w, h));
    return l;
}

}  // namespace

HELPABOUT::HELPABOUT(QWidget* owner) : QDialog(owner) {
    setModal(true);
    setWindowTitle(QStringLiteral("About Quillfern"));
    const rt::DialogUnits du(font());
    setFixedSize(du.size(261, 110));

    text(this, du, QStringLiteral("Quillfern\u2122"), 45, 4, 181, 12, "FIXEDTEXT1");
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("ICON"));
    icon->setPixmap(QFLOGO::picture());
    icon->setGeometry(du.rect(17, 12, 21, 20));
    text(this, du, QStringLiteral("(Linux: Debian 12 and later, with Qt 6)"), 56, 17, 173, 9,
         "FIXEDTEXT7");
    // This label is kept in a member because its colour is changed next and versionLine() hands it
    // out.
    versionLine_ = text(this, du, QStringLiteral("(Version %1)").arg(programVersion()), 70, 27, 132,
                        11, "FIXEDTEXT4");
    // Works on a copy of the label's palette, so only the text colour changes and the other
    // colours stay.
    QPalette pal = versionLine_->palette();
    pal.setColor(QPalette::WindowText, kVersionColour);
    versionLine_->setPalette(pal);
    text(this, du, QStringLiteral("Memorial stationery for funeral homes, on pre-cut stock"), 42,
         49, 192, 13, "FIXEDTEXT2");
    text(this, du, QStringLiteral("\u00A9 2026 The Quillfern developers"), 34, 62, 213, 12,
         "FIXEDTEXT3");
    text(this, du, QStringLiteral("Phone (555) 010-4477 or 010-4478"), 59, 75, 155, 12,
         "FIXEDTEXT5");

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("PUSHBUTTON1"));
    ok->setDefault(true);
    // The last text line ends at unit 87 (75 + 12) and the button starts at 88, so a taller line
    // there would overlap it. The button's right edge is at 253 of 261 units and its bottom at 103
    // of 110.
    ok->setGeometry(du.rect(200, 88, 53, 15));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace qf::shell
