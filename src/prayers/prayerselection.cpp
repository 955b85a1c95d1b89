/*
 * Builds an MDI child window for editing prayers and leaves the library work to a PrayerBook,
 * which is given the list, title and text widgets and reports the read-only state through a
 * callback. Buttons and list signals lead to the book. The font methods change format state kept
 * in the shell, such as LBOLD or NRED, and then call its CHECKFONT(); RTFSETFONT() puts that same
 * state on a text control. The book's LCHANGED marks unsaved edits, and both Return and closing
 * can be stopped by its offerSave().
 */
#include "prayers/prayerselection.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QStatusBar>

#include "common/netpath.h"
#include "controls/editorprompts.h"
#include "controls/richtextcontrols.h"
#include "dialogs/contextmenus.h"
#include "dialogs/dialogcontrols.h"
#include "dialogs/smalldialogs.h"
#include "prayers/prayerbook.h"
#include "prayers/prayerrecords.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/dispatch.h"
#include "shell/shelltoolbar.h"
#include "shell/standardshellmenu.h"
#include "shell/standardshellwindow.h"

namespace qf::prayers {

namespace {

// Shell menu and tool-bar items the window works with.
constexpr int kPrayerMenu = 28628;
constexpr int kMergeField = 28338;  // only post cards have merge fields

}  // namespace

// The order matters: the widgets come first, then the book that works on them, then the
// connections, and only then is the table opened. A failed open still leaves a fully built window,
// which the caller finds out through opened() and deletes.
PRAYERSELECTION::PRAYERSELECTION(shell::STANDARDSHELLWINDOW* owner) : shell_(owner) {
    setObjectName(QStringLiteral("PRAYERSELECTION"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("View/Edit prayers"));
    auto* body = new QWidget;
    // Positions are in dialog units taken from the body's own font, so the whole layout scales
    // with that font.
    const rt::DialogUnits du(body->font());
    body->setFixedSize(du.size(360, 329));

    text_ = new MULTIRICH(body);
    text_->setObjectName(QStringLiteral("RICHEDIT1"));
    text_->setGeometry(du.rect(132, 19, 222, 298));
    text_->installEventFilter(this);
    auto* menu = new ContextMenu(QStringLiteral("BBTMENU"), this, this);
    menu->DELETEITEM(kMergeField);
    text_->CONTEXTMENU(menu);
    auto* title = new QLabel(QStringLiteral("Selected prayer title:"), body);
    title->setGeometry(du.rect(6, 10, 101, 9));
    const struct {
        const char* name;
        const char* text;
        QRect at;
    } buttons[] = {
        {"PUSHBUTTON1", "&Save", du.rect(34, 251, 60, 13)},
        {"PUSHBUTTON2", "&New", du.rect(34, 214, 60, 13)},
        {"PUSHBUTTON3", "&Delete", du.rect(34, 270, 60, 12)},
        {"PUSHBUTTON4", "&Cancel changes", du.rect(34, 288, 60, 12)},
        {"PUSHBUTTON5", "&Edit", du.rect(34, 233, 60, 12)},
        {"PUSHBUTTON6", "&Return", du.rect(34, 307, 60, 12)},
    };
    // buttons_[i] is PUSHBUTTON(i+1). button(), updateDisable() and the connections below rely on
    // this order, so a button put in between shifts them all.
    for (int i = 0; i < 6; ++i) {
        buttons_[i] =
            makeButton(body, buttons[i].name, QString::fromLatin1(buttons[i].text), buttons[i].at);
    }
    list_ = new QListWidget(body);
    list_->setObjectName(QStringLiteral("LISTBOX1"));
    list_->setGeometry(du.rect(4, 32, 124, 169));
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    name_ = new QLineEdit(body);
    name_->setObjectName(QStringLiteral("SINGLELINEEDIT1"));
    name_->setGeometry(du.rect(4, 20, 124, 13));
    setWidget(body);
    // Tab from the title goes on into the prayer's text, where Tab then
    // types a tab, and Shift+Tab comes back: typing after it is never lost
    // on a button. The list and the buttons follow, top to bottom.
    QWidget::setTabOrder(name_, text_);
    QWidget::setTabOrder(text_, list_);
    QWidget* previous = list_;
    // These numbers follow the buttons' vertical positions, from New at 214 to Return at 307, and
    // not their order in the array.
    for (int n : {2, 5, 1, 3, 4, 6}) {
        QWidget::setTabOrder(previous, buttons_[n - 1]);
        previous = buttons_[n - 1];
    }

    // The callback reaches into buttons_, so the book is made only after all six exist.
    book_ = new PrayerBook(body, list_, name_, text_,
                           [this](bool readOnly) { updateDisable(readOnly); });
    connect(buttons_[0], &QPushButton::clicked, this, &PRAYERSELECTION::SAVE);
    connect(buttons_[1], &QPushButton::clicked, book_, &PrayerBook::newPrayer);
    connect(buttons_[2], &QPushButton::clicked, this, [this] {
        book_->deletePrayer(QStringLiteral("Network lock unattainable"),
                            [] { QApplication::beep(); });
    });
    connect(buttons_[3], &QPushButton::clicked, book_, &PrayerBook::cancelChanges);
    connect(buttons_[4], &QPushButton::clicked, this, &PRAYERSELECTION::editClicked);
    connect(buttons_[5], &QPushButton::clicked, this, &PRAYERSELECTION::returnClicked);
    connect(list_, &QListWidget::currentItemChanged, this, [this] { book_->choose(true); });
    // A click on the item that is already current does not emit currentItemChanged, so it has a
    // handler of its own, which reads the list again instead of choosing.
    onClickOnCurrentItem(list_, [this] { book_->readListAgain(); });
    connect(text_, &MULTIRICH::formatNotified, this, [this](const CaretFormat& format) {
        if (shell_) shell_->takeCaretFormat(format);
    });
    connect(this, &QMdiSubWindow::aboutToActivate, this, &PRAYERSELECTION::ACTIVATE);

    // Opened after the list is connected, so that a change of the current item during open()
    // already reaches choose().
    opened_ = book_->open(true);
    if (shell_) {
        // Disabled while this window exists, also when the open failed; closeEvent() or the
        // destructor enables it again.
        if (auto* menu = shell_->MENU()) menu->DISABLEITEM(kPrayerMenu);
        if (auto* bar = shell_->TOOLBAR()) bar->show();
        if (shell_->O_FACECB) shell_->O_FACECB->setEnabled(true);
        if (shell_->O_SIZECB) shell_->O_SIZECB->setEnabled(true);
    }
    book_->clearFlags();
}

PRAYERSELECTION::~PRAYERSELECTION() {
    // After a normal close, closeEvent() has already done these steps, so each has to bear a
    // second run. A window deleted because it did not open was never shown or closed and gets them
    // only here.
    book_->close();
    // shell_ is a QPointer and turns null if the shell is destroyed first, hence the test here and
    // in the other methods.
    if (shell_) {
        if (auto* menu = shell_->MENU()) menu->ENABLEITEM(kPrayerMenu);
        shell_->REMOVECHILD(this);
    }
}

QPushButton* PRAYERSELECTION::button(int n) const {
    // Counts from 1: button(1) is buttons_[0], Save, while 0 and 7 give null.
    return n >= 1 && n <= 6 ? buttons_[n - 1] : nullptr;
}

QObject* PRAYERSELECTION::OSELEDIT() const {
    return text_;
}

QString PRAYERSELECTION::tablesFolder() const {
    return book_ && book_->table() ? tablesFolderPath(book_->table()->CDBFPATH) : QString();
}

void PRAYERSELECTION::place() {
    QMdiArea* area = mdiArea();
    if (!area) return;
    const QSize room = area->viewport()->size();
    const QSize own = size();
    // Each direction is worked out by itself: a window 600 wide in an area of 1000 goes to x =
    // 200, and one that does not fit goes to 0, so its top left corner stays in view.
    move(own.width() < room.width() ? (room.width() - own.width()) / 2 : 0,
         own.height() < room.height() ? (room.height() - own.height()) / 2 : 0);
}

void PRAYERSELECTION::updateDisable(bool readOnly) {
    // Indexes 0, 2 and 4 are Save, Delete and Edit. New, Cancel changes and Return stay usable on
    // a read-only prayer.
    for (int i : {0, 2, 4}) buttons_[i]->setEnabled(!readOnly);
}

bool PRAYERSELECTION::SAVE() {
    return book_->SAVE();
}

void PRAYERSELECTION::editClicked() {
    text_->setSelection(1, 0);
    // Taking the focus runs eventFilter(), so with an empty title the focus ends in the title
    // field after a beep.
    text_->setFocus();
    text_->FORMATNOTIFY();
}

void PRAYERSELECTION::returnClicked() {
    // A false result keeps the window open. Otherwise close() goes on through closeEvent(), which
    // asks again only if LCHANGED is still set.
    if (!book_->offerSave([this] { book_->clearFlags(); })) return;
    LSELECT = true;
    close();
}

void PRAYERSELECTION::closeEvent(QCloseEvent* event) {
    if (book_->LCHANGED) {
        // A save that fails keeps the window open with the changes.
        if (!book_->offerSave([this] {
                // The table is sought by the padded key, the form in which names are stored;
                // without a current name or an open table there is nothing to seek.
                if (!book_->CPNAME.isEmpty() && book_->table() && book_->table()->isOpen())
                    book_->table()->seek(paddedPrayerName(book_->CPNAME));
            })) {
            event->ignore();
            return;
        }
        // Cleared so that another close event, before the window is deleted, does not ask again.
        book_->LCHANGED = false;
    }
    book_->close();
    if (shell_) {
        if (auto* menu = shell_->MENU()) menu->ENABLEITEM(kPrayerMenu);
        // Only the active child blanks the status texts; when another window is active, its
        // message stays.
        if (shell_->OACTIVE == this) {
            shell_->setPermanentText(QStringLiteral(" "));
            shell_->statusBar()->showMessage(QStringLiteral(" "));
        }
        shell_->REMOVECHILD(this);
    }
    QMdiSubWindow::closeEvent(event);
}

bool PRAYERSELECTION::eventFilter(QObject* watched, QEvent* event) {
    if (watched == text_ && event->type() == QEvent::FocusIn) {
        if (shell_) {
            if (auto* bar = shell_->TOOLBAR()) bar->show();
            if (shell_->O_FACECB) shell_->O_FACECB->setEnabled(true);
            if (shell_->O_SIZECB) shell_->O_SIZECB->setEnabled(true);
        }
        // A prayer needs its name first.
        if (name_->text().isEmpty()) {
            QApplication::beep();
            name_->setFocus();
        }
    }
    // QMdiSubWindow filters events for its own use too, so everything is handed on to it,
    // including the focus events handled above.
    return QMdiSubWindow::eventFilter(watched, event);
}

void PRAYERSELECTION::ACTIVATE() {
    // What other workstations added or deleted shows when the clerk comes back.
    if (book_->table()) book_->readListAgain();
    if (!shell_) return;
    // closeEvent() compares against this to decide whether the status texts are this window's to
    // blank.
    shell_->OACTIVE = this;
    shell::MYTOOLBAR* bar = shell_->TOOLBAR();
    if (!bar) return;
    bar->show();
    // The text mode's message: a prayer is only ever edited as text. The
    // status bar tells this window's state, not the mode an editor left.
    bar->ENABLEITEM(PreviewModeButton);
    bar->DISABLEITEM(TextModeButton);
    // WINSTATUS() is handed the bar, so it is called after the two mode items are set and before
    // the loop below, which may switch them again.
    shell_->setPermanentText(WINSTATUS(bar));
    shell_->statusBar()->showMessage(WINSTATUS(bar));
    // Only what acts here is offered: the items whose command this window
    // or the shell answers (not the editors' modes, print, prayer picker or
    // Hebrew dates). Each editor sets its items again when it is activated.
    const shell::STANDARDSHELLMENU* menu = shell_->MENU();
    for (int id : bar->itemIds()) {
        const QByteArray name = menu ? menu->hyperLabel(id).name : QByteArray();
        // One answering place is enough. An item without a name is disabled, and so is every item
        // when the shell has no menu to look names up in.
        const bool answered = !name.isEmpty() && (rt::hasMethod(this, name.constData()) ||
                                                  rt::hasMethod(shell_.data(), name.constData()) ||
                                                  shell::STANDARDSHELLWINDOW::hasCommand(name));
        if (answered)
            bar->ENABLEITEM(id);
        else
            bar->DISABLEITEM(id);
    }
}

// The codes passed are 1 left, 2 right, 3 centre and 4 justify, which is not the order of the
// buttons. The four items act as one group: the other three are released before the chosen one is
// pressed, and the focus returns to the text for further typing.
void PRAYERSELECTION::align(int code, int button) {
    if (shell_)
        if (auto* bar = shell_->TOOLBAR()) {
            for (int id : {LeftItem, CenterItem, RightItem, JustifyItem})
                if (id != button) bar->UNCLICKITEM(id);
            bar->CLICKITEM(button);
        }
    book_->LCHANGED = true;
    book_->align(code);
    text_->setFocus();
}

void PRAYERSELECTION::TEXTLEFT() {
    align(1, LeftItem);
}
void PRAYERSELECTION::TEXTCENTER() {
    align(3, CenterItem);
}
void PRAYERSELECTION::TEXTRIGHT() {
    align(2, RightItem);
}

void PRAYERSELECTION::TEXTJUSTIFY() {
    book_->align(4);
    if (!shell_) return;
    if (auto* bar = shell_->TOOLBAR()) {
        for (int id : {LeftItem, CenterItem, RightItem}) bar->UNCLICKITEM(id);
        bar->CLICKITEM(JustifyItem);
    }
    // SETALIGNMENT() takes no argument, so the code is stored in the shell before the call.
    shell_->NALIGN = 4;
    shell_->SETALIGNMENT();
}

// flag refers to a member of the shell, so callers must have checked shell_. With a tool bar the
// button's state decides, not the flag: a released Bold button gives true and is pressed, even if
// LBOLD was already true. Without one the flag just flips. CHECKFONT() comes last, when the new
// state is stored.
void PRAYERSELECTION::toggle(int button, bool& flag) {
    auto* bar = shell_->TOOLBAR();
    flag = bar ? !bar->ISCLICKED(button) : !flag;
    if (bar) flag ? bar->CLICKITEM(button) : bar->UNCLICKITEM(button);
    shell_->CHECKFONT();
}

void PRAYERSELECTION::FONTBOLD() {
    if (shell_) toggle(BoldItem, shell_->LBOLD);
}
void PRAYERSELECTION::FONTITALIC() {
    if (shell_) toggle(ItalicItem, shell_->LITALIC);
}
void PRAYERSELECTION::FONTUNDERLINE() {
    if (shell_) toggle(UnderlineItem, shell_->LUNDERLINE);
}

void PRAYERSELECTION::FONTCOLOR() {
    if (!shell_) return;
    auto* bar = shell_->TOOLBAR();
    // The item stays disabled while the colour dialog is open, so the bar cannot start a second
    // one, and is enabled again whether or not a colour was chosen. Cancel gives an invalid colour
    // and leaves the shell's values alone.
    if (bar) bar->DISABLEITEM(ColorItem);
    const QColor chosen =
        QColorDialog::getColor(QColor(shell_->NRED, shell_->NGREEN, shell_->NBLUE), this);
    if (chosen.isValid()) {
        shell_->NRED = chosen.red();
        shell_->NGREEN = chosen.green();
        shell_->NBLUE = chosen.blue();
        shell_->CHECKFONT();
    }
    if (bar) bar->ENABLEITEM(ColorItem);
}

void PRAYERSELECTION::RTFSETFONT(QObject* control) {
    auto* rich = qobject_cast<RICHEDIT20*>(control);
    if (!rich || !shell_) return;
    // The value is read before applyCharFormat(), so what is passed on does not have the new
    // format yet.
    rich->setCTEXT(rich->value());
    rt::CharFormat format;
    format.mask = rt::CharFormat::All;
    format.face = shell_->SFACE;
    // A point is 20 twips: 12 points give 240. A size of 0 stays 0 and is taken out of the mask
    // below.
    format.heightTwips = shell_->NPTS * 20;
    format.bold = shell_->LBOLD;
    format.italic = shell_->LITALIC;
    format.underline = shell_->LUNDERLINE;
    format.color = QColor(shell_->NRED, shell_->NGREEN, shell_->NBLUE);
    // A state the tool bar has not filled yet leaves face and size alone.
    if (format.face.trimmed().isEmpty()) format.mask &= ~quint32(rt::CharFormat::Face);
    if (format.heightTwips <= 0) format.mask &= ~quint32(rt::CharFormat::Size);
    rich->applyCharFormat(format);
}

void PRAYERSELECTION::RTFSETFONT(QObject* control, int) {
    RTFSETFONT(control);
}

void PRAYERSELECTION::SELECTFONT() {
    book_->RTFCHANGEFONT(shell_);
}

void PRAYERSELECTION::ALLSELECT() {
    text_->setSelection(1, -1);
}

void PRAYERSELECTION::QUICKHELP() {
    qf::QUICKHELP help(this, QStringLiteral("qhfiles/QHPrayers.rtf"));
    help.setWindowTitle(QStringLiteral("Quick help for Prayers"));
    help.exec();
}

}  // namespace qf::prayers
