/*
 * Lays out the picker and hands its list, title and text to a PrayerBook, which works on the
 * prayers table; the dialog decides when to save, when to reread and when it may end. LCHANGED on
 * the book is the shared mark of unsaved changes. Selecting and cancelling both leave through
 * done(), which settles that mark and closes the book. The book is opened in the constructor, so
 * SHOW can refuse before a window appears.
 */
#include "prayers/dlgprayerselection.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <utility>

#include "controls/richtextcontrols.h"
#include "dialogs/contextmenus.h"
#include "dialogs/dialogcontrols.h"
#include "prayers/prayerbook.h"
#include "prayers/prayerrecords.h"
#include "runtime/gui/dialogunits.h"

namespace qf::prayers {

DLGPRAYERSELECTION::DLGPRAYERSELECTION(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("DLGPRAYERSELECTION"));
    setWindowTitle(QStringLiteral("Prayers"));
    const rt::DialogUnits du(font());
    resize(du.size(360, 329));

    auto* title = new QLabel(QStringLiteral("Selected prayer title:"), this);
    title->setGeometry(du.rect(6, 10, 101, 9));
    const struct {
        const char* name;
        const char* text;
        QRect at;
    } buttons[] = {
        {"PUSHBUTTON1", "&Select and Return", du.rect(34, 230, 67, 13)},
        {"PUSHBUTTON2", "&New", du.rect(34, 250, 66, 13)},
        {"PUSHBUTTON3", "&Delete", du.rect(34, 270, 66, 12)},
        {"PUSHBUTTON4", "&Cancel", du.rect(34, 288, 66, 12)},
    };
    // The connections below find the buttons by this order: 0 selects, 1 is New, 2 Delete, 3
    // Cancel. Moving a row of the table above changes what a button does.
    for (int i = 0; i < 4; ++i) {
        buttons_[i] =
            makeButton(this, buttons[i].name, QString::fromLatin1(buttons[i].text), buttons[i].at);
    }
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("LISTBOX1"));
    list_->setGeometry(du.rect(8, 38, 124, 169));
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_ = new MULTIRICH(this);
    text_->setObjectName(QStringLiteral("RICHEDIT1"));
    text_->setGeometry(du.rect(136, 22, 222, 299));
    text_->setTabChangesFocus(true);
    text_->installEventFilter(this);
    // The picker has no background and no merge fields.
    auto* menu = new ContextMenu(QStringLiteral("BBTMENU"), this, this);
    for (int id : {28329, 28330}) menu->DISABLEITEM(id);
    menu->DELETEITEM(28338);
    text_->CONTEXTMENU(menu);
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("SINGLELINEEDIT1"));
    name_->setGeometry(du.rect(8, 24, 124, 12));
    // Tab from the title goes on into the prayer's text, so that what is
    // typed after it is the prayer's; the list and the buttons follow, top
    // to bottom.
    QWidget::setTabOrder(name_, text_);
    QWidget::setTabOrder(text_, list_);
    QWidget* previous = list_;
    for (QPushButton* button : buttons_) {
        QWidget::setTabOrder(previous, button);
        previous = button;
    }

    // Made after the widgets it is given and after the buttons, because its callback reaches
    // buttons_[2]: Delete is off while the book reports read-only.
    book_ = new PrayerBook(this, list_, name_, text_,
                           [this](bool readOnly) { buttons_[2]->setEnabled(!readOnly); });
    connect(buttons_[0], &QPushButton::clicked, this, &DLGPRAYERSELECTION::selectAndReturn);
    connect(buttons_[1], &QPushButton::clicked, book_, &PrayerBook::newPrayer);
    connect(buttons_[2], &QPushButton::clicked, this, [this] {
        book_->deletePrayer(QStringLiteral("Network lock unatainable"),
                            [] { QApplication::beep(); });
    });
    connect(buttons_[3], &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QListWidget::currentItemChanged, this, [this] { book_->choose(false); });
    // Clicking the row that is already current emits no currentItemChanged, so that click needs a
    // hook of its own.
    onClickOnCurrentItem(list_, [this] { book_->readListAgain(); });

    opened_ = book_->open(false);
}

// done() has closed the book already when the dialog ran; this call serves a picker that was never
// shown, so close() may run twice.
DLGPRAYERSELECTION::~DLGPRAYERSELECTION() {
    book_->close();
}

int DLGPRAYERSELECTION::SHOW() {
    if (!opened_) return Rejected;
    return exec();
}

QPushButton* DLGPRAYERSELECTION::button(int n) const {
    return n >= 1 && n <= 4 ? buttons_[n - 1] : nullptr;
}

QObject* DLGPRAYERSELECTION::OSELEDIT() const {
    return text_;
}

// A false answer from offerSave(), or a text that cannot be read, returns early: the picker stays
// open and LSELECT stays false.
void DLGPRAYERSELECTION::selectAndReturn() {
    if (book_->LCHANGED && !book_->offerSave({})) return;
    book_->openAgain();
    // With no current record after the reopening, the prayer is sought again by the name the book
    // still holds, padded to the form the table is searched with.
    if (!book_->current() && !book_->CPNAME.isEmpty() && book_->table()->isOpen())
        book_->table()->seek(paddedPrayerName(book_->CPNAME));
    // A text that cannot be read is not handed to the design.
    if (!book_->textReadable()) return;
    // Cleared so that done() does not offer the same save again. CPNAME must be filled before
    // done(), which closes the book it is read from.
    book_->LCHANGED = false;
    // The prayer on screen is the one handed back.
    CPNAME = book_->current() ? book_->table()->PRNAME().toString() : QString();
    while (CPNAME.endsWith(u' ')) CPNAME.chop(1);
    LSELECT = true;
    done(Accepted);
}

// QDialog::reject() comes through here as well, so Cancel, Escape and closing the window also
// offer the save; a false answer keeps the dialog open.
void DLGPRAYERSELECTION::done(int result) {
    if (book_->LCHANGED) {
        if (!book_->offerSave({})) return;
        book_->LCHANGED = false;
    }
    book_->close();
    QDialog::done(result);
}

// Qt sends ActivationChange on losing the focus too, hence the isActiveWindow() test. The first
// activation just sets activated_; rereading starts with the second.
void DLGPRAYERSELECTION::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
    // What other workstations added or deleted shows when the clerk comes
    // back to the picker (from the font dialog, another program).
    if (std::exchange(activated_, true) && book_->table()) book_->readListAgain();
}

bool DLGPRAYERSELECTION::eventFilter(QObject* watched, QEvent* event) {
    // A prayer needs its name first.
    if (watched == text_ && event->type() == QEvent::FocusIn && name_->text().isEmpty()) {
        QApplication::beep();
        // Sends the focus back to the title, while the event still goes on to the base class. The
        // test is on the untrimmed text, so a title of blanks lets the focus in.
        name_->setFocus();
    }
    return QDialog::eventFilter(watched, event);
}

void DLGPRAYERSELECTION::SELECTFONT() {
    book_->RTFCHANGEFONT(parentWidget());
}

// Serves left, centre and right. The mark is what makes done() and selectAndReturn() offer to save
// the new alignment.
void DLGPRAYERSELECTION::alignChanged(int code) {
    book_->LCHANGED = true;
    book_->align(code);
}

void DLGPRAYERSELECTION::TEXTLEFT() {
    alignChanged(1);
}
void DLGPRAYERSELECTION::TEXTCENTER() {
    alignChanged(3);
}
void DLGPRAYERSELECTION::TEXTRIGHT() {
    alignChanged(2);
}
void DLGPRAYERSELECTION::TEXTJUSTIFY() {
    book_->align(4);
}
void DLGPRAYERSELECTION::ALLSELECT() {
    text_->setSelection(1, -1);
}

}  // namespace qf::prayers
