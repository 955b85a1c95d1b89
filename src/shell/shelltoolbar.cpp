/*
 * Draws the shell's 16 by 16 tool pictures and runs its tool bar with the font name and size
 * boxes. A button click travels from its action to commandChosen with the item's id, while a font
 * box turns a picked entry or a confirmed text into `chosen`, upon which the bar copies both boxes
 * into the shell's SFACE and NPTS and calls CHECKFONT. While a list is open, the shell's sample
 * follows the highlighted row without changing either value. Bands are registered by name, so a
 * sub-bar must be added before items are put into it.
 */
#include "shell/shelltoolbar.h"

#include <QAbstractItemView>
#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>
#include <utility>

#include "controls/fonthelpers.h"
#include "shell/standardshellwindow.h"

namespace qf::shell {

namespace {

// The size is in pixels, so the letter fits the 16 by 16 picture whatever the screen's resolution.
// The painter keeps this font afterwards; a caller that wants another must set it after this call.
void drawLetter(QPainter& p, const QString& letter, bool bold, bool italic, bool underline) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(13);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    p.setFont(f);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letter);
}

// Four text lines of alternating lengths, placed as the alignment places them.
void drawLines(QPainter& p, Qt::Alignment align) {
    // The bars lie at y = 3, 6, 9 and 12 with widths 12, 8, 12, 8, or all 12 when justified. A bar
    // of 8 starts at x = 2 on the left, 6 on the right and 4 in the centre; one of 12 starts at 2
    // in each case.
    for (int i = 0; i < 4; ++i) {
        const int w = (i % 2 == 0 || align == Qt::AlignJustify) ? 12 : 8;
        int x = 2;
        if (align == Qt::AlignRight) x = 14 - w;
        if (align == Qt::AlignHCenter) x = (16 - w) / 2;
        p.fillRect(x, 3 + i * 3, w, 1, Qt::black);
    }
}

}  // namespace

QIcon toolPicture(ToolPicture picture) {
    QPixmap pm(16, 16);
    // A new pixmap's contents are undefined until it is filled.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    switch (picture) {
        case ToolPicture::Save:  // a diskette
            p.setBrush(QColor(40, 70, 150));
            p.drawRect(1, 1, 14, 14);
            p.setBrush(Qt::white);
            p.drawRect(4, 1, 8, 5);
            p.setBrush(QColor(200, 200, 200));
            p.drawRect(3, 9, 10, 6);
            break;
        case ToolPicture::Print:  // a printer with a sheet
            p.setBrush(Qt::white);
            p.drawRect(4, 1, 8, 6);
            p.setBrush(QColor(170, 170, 170));
            p.drawRect(1, 6, 14, 6);
            p.setBrush(Qt::white);
            p.drawRect(4, 10, 8, 5);
            break;
        case ToolPicture::Arrow: {
            QPainterPath arrow;
            arrow.moveTo(4, 1);
            arrow.lineTo(4, 13);
            arrow.lineTo(7, 10);
            arrow.lineTo(10, 15);
            arrow.lineTo(12, 14);
            arrow.lineTo(9, 9);
            arrow.lineTo(13, 9);
            arrow.closeSubpath();
            p.setBrush(Qt::white);
            p.drawPath(arrow);
            break;
        }
        case ToolPicture::LetterT:
            drawLetter(p, QStringLiteral("T"), true, false, false);
            break;
        case ToolPicture::LetterB:
            drawLetter(p, QStringLiteral("B"), true, false, false);
            // Set after drawLetter, which leaves its own font on the painter; the small digit
            // needs this one.
            p.setFont(QFont(QStringLiteral("DejaVu Sans"), 5));
            p.drawText(QRect(10, 8, 6, 8), Qt::AlignCenter, QStringLiteral("9"));
            break;
        case ToolPicture::Magnifier:
            p.setBrush(QColor(210, 230, 250));
            p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
            // The thick pen is for the handle only, so it is set once the lens is drawn.
            p.setPen(QPen(Qt::black, 2.5));
            p.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 14.5));
            break;
        case ToolPicture::Book:
            p.setBrush(QColor(120, 30, 30));
            p.drawRect(2, 1, 11, 14);
            p.setBrush(Qt::white);
            p.drawRect(12, 2, 2, 12);
            p.setPen(QColor(230, 200, 80));
            p.drawLine(5, 5, 10, 5);
            break;
        case ToolPicture::HebrewDates:  // a calendar leaf
            p.setBrush(Qt::white);
            p.drawRect(1, 2, 14, 13);
            p.fillRect(2, 3, 13, 3, QColor(30, 60, 140));
            // Twelve day marks, at x = 3, 6, 9, 12 and y = 8, 10, 12, below the heading strip that
            // ends at y = 5.
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c) p.fillRect(3 + c * 3, 8 + r * 2, 2, 1, Qt::black);
            break;
        case ToolPicture::Colour:
            drawLetter(p, QStringLiteral("A"), true, false, false);
            p.fillRect(1, 13, 14, 3, Qt::red);
            break;
        case ToolPicture::Bold:
            drawLetter(p, QStringLiteral("B"), true, false, false);
            break;
        case ToolPicture::Italic:
            drawLetter(p, QStringLiteral("I"), false, true, false);
            break;
        case ToolPicture::Underline:
            drawLetter(p, QStringLiteral("U"), false, false, true);
            break;
        case ToolPicture::AlignLeft:
            drawLines(p, Qt::AlignLeft);
            break;
        case ToolPicture::AlignCentre:
            drawLines(p, Qt::AlignHCenter);
            break;
        case ToolPicture::AlignRight:
            drawLines(p, Qt::AlignRight);
            break;
        case ToolPicture::Justify:
            drawLines(p, Qt::AlignJustify);
            break;
        case ToolPicture::QuickHelp:
            p.setBrush(QColor(255, 240, 150));
            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
            drawLetter(p, QStringLiteral("?"), true, false, false);
            break;
    }
    // The painter has to let go of the pixmap before the icon shares it.
    p.end();
    return QIcon(pm);
}

// Four members carry the box's state between signals: `shown_` is the text to return to, `typed_`
// marks the coming text change as the clerk's, `reported_` says that the base class has announced
// a choice during the current key press, and `lastRow_` is the row last highlighted.
FontBox::FontBox(STANDARDSHELLWINDOW* shell, QWidget* parent, int id)
    : QComboBox(parent), shell_(shell), id_(id) {
    setEditable(true);  // a drop-down box: text may be typed, only a choice counts
    setInsertPolicy(QComboBox::NoInsert);
    // What is typed stays as typed: completing "1" to the list's "10" would
    // make Enter take a size nobody asked for.
    setCompleter(nullptr);
    // The same row reported again does not redraw the sample. A row highlighted while the list is
    // hidden is remembered but not shown.
    connect(this, &QComboBox::highlighted, this, [this](int row) {
        if (row != lastRow_ && view()->isVisible()) preview(row);
        lastRow_ = row;
    });
    // What the box is given to show (the shell's font, an entry) is what
    // it shows again when the focus leaves; what the clerk types is not.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { typed_ = true; });
    // For one edit the line sends textEdited before textChanged, so the mark is set in time, and
    // taking it clears it for the next change. With "10" shown, typing "12" leaves `shown_` at
    // "10"; a setEditText("12") by the program moves it to "12".
    connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!std::exchange(typed_, false)) shown_ = text;
    });
    // The list's entries are padded with blanks; the box shows the name.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int row) {
        // Row -1 means that no entry is current, so there is no name to trim.
        if (row >= 0) setEditText(itemText(row).trimmed());
    });
    // Sent also when the entry picked is already the current one, in which case
    // currentIndexChanged stays silent; hence the second trim. `shown_` is set explicitly because
    // an unchanged text sends no textChanged, and before `chosen`, because its receiver may move
    // the focus and focusOutEvent would then bring the old text back.
    connect(this, &QComboBox::activated, this, [this] {
        reported_ = true;
        setEditText(currentText().trimmed());
        shown_ = currentText();
        emit chosen();
    });
}

// Text typed but not confirmed is dropped: "14" typed over a shown "12" turns back into "12" when
// the clerk clicks elsewhere.
void FontBox::focusOutEvent(QFocusEvent* event) {
    // The list opening takes the focus for a while; the typing goes on.
    if (event->reason() != Qt::PopupFocusReason && currentText() != shown_) setEditText(shown_);
    QComboBox::focusOutEvent(event);
}

void FontBox::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Cleared before the base class handles the key, since the `activated` handler runs inside
    // that call and sets it.
    reported_ = false;
    QComboBox::keyPressEvent(event);
    // The box reports Enter only for a text of its list that is not its
    // current entry already; typed and confirmed, it is a choice all the same.
    if (!enter || reported_) return;
    // takeTyped decides whether the text stands as a choice. If so, `shown_` moves on before
    // `chosen`, as in the `activated` handler; if not, no choice is reported and the shell's
    // SETFONTINFO is called instead.
    if (takeTyped()) {
        shown_ = currentText();
        emit chosen();
    } else if (shell_) {
        shell_->SETFONTINFO();
    }
}

// Announced before the list opens, so the sample is requested first and the highlighted rows then
// update it.
void FontBox::showPopup() {
    emit droppedDown();
    QComboBox::showPopup();
}

void FontBox::hidePopup() {
    QComboBox::hidePopup();
    emit closedUp();
}

CBSPECIAL::CBSPECIAL(STANDARDSHELLWINDOW* shell, QWidget* parent, int id)
    : FontBox(shell, parent, id) {
    setObjectName(QStringLiteral("CBSPECIAL"));
    setMinimumContentsLength(20);
}

// Shows the highlighted face in the size now in force. SFACE and NPTS are not touched until a
// choice is made.
void CBSPECIAL::preview(int row) {
    if (shell_) shell_->FONTSHOW(shell_->fontSamplePoint(this), itemText(row), shell_->NPTS);
}

// Finds the typed name without regard to case or padding, so "courier" matches an entry "Courier
// ". The first match wins and the box takes the listed spelling.
bool CBSPECIAL::takeTyped() {
    const QString typed = currentText().trimmed();
    for (int row = 0; row < count(); ++row)
        if (itemText(row).trimmed().compare(typed, Qt::CaseInsensitive) == 0) {
            setCurrentIndex(row);
            // Needed when the row was current already: no index change is sent then, and the
            // clerk's own spelling would stay.
            setEditText(itemText(row).trimmed());
            return true;
        }
    // The program's own faces count even where a substitute draws them.
    for (const QString& face : programFaces())
        if (face.compare(typed, Qt::CaseInsensitive) == 0) {
            // Such a face may have no row, so only the text is set. That is enough, as endChoice
            // reads the text and not the index.
            setEditText(face);
            return true;
        }
    return false;
}

CBSPECIALSIZE::CBSPECIALSIZE(STANDARDSHELLWINDOW* shell, QWidget* parent, int id)
    : FontBox(shell, parent, id) {
    setObjectName(QStringLiteral("CBSPECIALSIZE"));
    setMinimumContentsLength(3);
}

// Kept as text for the list; preview and endChoice turn entries into numbers with toInt, so an
// entry must be plain digits.
const QStringList& CBSPECIALSIZE::sizes() {
    static const QStringList list = {"5",  "6",  "7",  "8",  "9",  "10", "11", "12", "13",
                                     "14", "15", "16", "17", "18", "20", "22", "24", "26",
                                     "28", "30", "32", "36", "40", "48", "60", "72"};
    return list;
}

// The counterpart of the name box: the face in force, in the highlighted size.
void CBSPECIALSIZE::preview(int row) {
    if (shell_)
        shell_->FONTSHOW(shell_->fontSamplePoint(this), shell_->SFACE,
                         itemText(row).trimmed().toInt());
}

MYTOOLBAR::MYTOOLBAR(STANDARDSHELLWINDOW* shell) : QToolBar(shell), shell_(shell) {
    setObjectName(QStringLiteral("MYTOOLBAR"));
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(16, 16));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

MYTOOLBAR::~MYTOOLBAR() {
    // The boxes close their lists as they go down with this bar's widgets;
    // what they report then must not reach a bar that is half gone.
    for (FontBox* box : {static_cast<FontBox*>(face_), static_cast<FontBox*>(size_)})
        if (box) box->disconnect(this);
}

// An empty name means this bar itself. A name not registered, or one whose band holds a control
// instead of a sub-bar, gives null, and callers must test for it.
QToolBar* MYTOOLBAR::strip(const QString& bar) const {
    if (bar.isEmpty()) return const_cast<MYTOOLBAR*>(this);
    return qobject_cast<QToolBar*>(bands_.value(bar));
}

// Returns null and adds nothing when `bar` names no tool bar. The action belongs to the bar it is
// put in and goes with it. Without a `text` the tip serves as the action's text, but the button
// then shows its picture alone.
QAction* MYTOOLBAR::APPENDITEM(int id, const QIcon& picture, const QString& tip,
                               const QString& text, const QString& bar) {
    QToolBar* target = strip(bar);
    if (!target) return nullptr;
    auto* a = new QAction(picture, text.isEmpty() ? tip : text, target);
    a->setToolTip(tip);
    a->setData(id);
    target->addAction(a);
    // The button exists only once the action has been added, so its style cannot be set earlier.
    if (!text.isEmpty())
        if (auto* button = qobject_cast<QToolButton*>(target->widgetForAction(a)))
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    items_.insert(id, a);
    // Qt has flipped a checkable action by the time this runs, so it is flipped back before the
    // command is reported: an unpressed button is still unpressed when commandChosen arrives.
    // setChecked does not send `triggered`, so this does not call itself.
    connect(a, &QAction::triggered, this, [this, a, id] {
        // A pressed state is the command's to change, not the click's.
        if (a->isCheckable()) a->setChecked(!a->isChecked());
        emit commandChosen(id);
    });
    return a;
}

void MYTOOLBAR::APPENDSEPARATOR(const QString& bar) {
    if (QToolBar* target = strip(bar)) target->addSeparator();
}

// The control is moved into a new band widget, which belongs to this bar, so the bar ends up
// owning the control too. Registering the band lets it be found by name, though strip() will not
// accept it as a place for items.
void MYTOOLBAR::ADDBAND(const QString& name, QWidget* control, int minWidth, int minHeight,
                        const QString& caption) {
    auto* band = new QWidget(this);
    band->setObjectName(name);
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(4, 0, 4, 0);
    if (!caption.isEmpty()) {
        auto* label = new QLabel(caption, band);
        label->setBuddy(control);
        row->addWidget(label);
    }
    control->setParent(band);
    control->setMinimumSize(minWidth, minHeight);
    row->addWidget(control);
    addWidget(band);
    bands_.insert(name, band);
}

// The new bar is registered under `name`; passing that name as `bar` to APPENDITEM or
// APPENDSEPARATOR fills it.
QToolBar* MYTOOLBAR::ADDSUBTOOLBARBAND(const QString& name, int minWidth) {
    auto* bar = new QToolBar(this);
    bar->setObjectName(name);
    bar->setIconSize(iconSize());
    bar->setMinimumWidth(minWidth);
    bar->setMovable(false);
    addWidget(bar);
    bands_.insert(name, bar);
    return bar;
}

void MYTOOLBAR::ENABLEITEM(int id) {
    if (QAction* a = item(id)) a->setEnabled(true);
}

void MYTOOLBAR::DISABLEITEM(int id) {
    if (QAction* a = item(id)) a->setEnabled(false);
}

void MYTOOLBAR::CLICKITEM(int id) {
    if (QAction* a = item(id)) {
        // An action that is not checkable ignores setChecked, so this comes first. The item stays
        // checkable from then on, and its clicks pass through the flip back in APPENDITEM.
        a->setCheckable(true);
        a->setChecked(true);
    }
}

void MYTOOLBAR::UNCLICKITEM(int id) {
    if (QAction* a = item(id)) a->setChecked(false);
}

bool MYTOOLBAR::ISCLICKED(int id) const {
    const QAction* a = item(id);
    return a && a->isChecked();
}

// The boxes are filled and blanked before their signals are connected, so filling them reaches
// neither the shell nor its sample.
void MYTOOLBAR::addFontBands() {
    face_ = new CBSPECIAL(shell_, this);
    face_->setToolTip(QStringLiteral("Font name"));
    // Fills GAFONTS, so it has to run before the list is copied into the box.
    _FILLAFONTS();
    face_->addItems(GAFONTS);
    // Adding entries to an empty box makes the first one current; -1 undoes that, and no font is
    // shown before one is set.
    face_->setCurrentIndex(-1);

    size_ = new CBSPECIALSIZE(shell_, this);
    size_->setToolTip(QStringLiteral("Font size"));
    size_->addItems(CBSPECIALSIZE::sizes());
    size_->setCurrentIndex(-1);

    ADDBAND(QStringLiteral("FNAME"), face_, 160, 22, QStringLiteral("Font:"));
    ADDBAND(QStringLiteral("FSIZE"), size_, 40, 22, QStringLiteral("size:"));
    for (FontBox* box : {static_cast<FontBox*>(face_), static_cast<FontBox*>(size_)}) {
        connect(box, &FontBox::droppedDown, this, [this, box] { openSample(box); });
        // Deleting a null sample does nothing, so a list that closes with no sample open does no
        // harm.
        connect(box, &FontBox::closedUp, this, [this] {
            if (shell_) {
                delete shell_->OFONTSHOW.data();
                shell_->OFONTSHOW = nullptr;
            }
        });
        connect(box, &FontBox::chosen, this, [this, box] { endChoice(box); });
    }
}

// The first sample shows the font in force; preview replaces it as rows are highlighted.
void MYTOOLBAR::openSample(FontBox* box) {
    if (shell_) shell_->FONTSHOW(shell_->fontSamplePoint(box), shell_->SFACE, shell_->NPTS);
}

// Text that is no number gives a size of 0. CHECKFONT is told which box ended the choice, 1 for
// the name and 2 for the size, after both values are set. Last, the focus returns to OACTIVE where
// there is one.
void MYTOOLBAR::endChoice(FontBox* box) {
    if (!shell_ || !face_ || !size_) return;
    // Both boxes are read, whichever ended the choice.
    shell_->NPTS = size_->currentText().trimmed().toInt();
    shell_->SFACE = face_->currentText().trimmed();
    shell_->CHECKFONT(box == face_ ? 1 : 2);
    if (shell_->OACTIVE) shell_->OACTIVE->setFocus();
}

// Button 0 is a separator, for which command, state and style are not used. Other numbers count
// the pictures from 1, so button 1 shows ToolPicture(0). False means that the bar or the picture
// does not exist, and nothing has been inserted.
bool MYOLDTOOLBAR::INSERTITEM(int buttonId, int commandId, int before, int state, int style,
                              const QString& bar) {
    QToolBar* target = bar.isEmpty() ? this : qobject_cast<QToolBar*>(band(bar));
    if (!target) return false;
    const QList<QAction*> present = target->actions();
    // `before` counts from 1 and separators take a place too: 3 inserts ahead of the third action.
    // Zero, a negative number or one past the end gives null, which means the end of the bar.
    QAction* next = before >= 1 && before <= present.size() ? present[before - 1] : nullptr;
    if (buttonId == 0) {
        target->insertSeparator(next);
        return true;
    }
    // Holds only while QuickHelp is the last of the ToolPicture values; a picture added after it
    // would be refused.
    constexpr int kPictures = int(ToolPicture::QuickHelp) + 1;
    if (buttonId < 1 || buttonId > kPictures) return false;
    QAction* a = APPENDITEM(commandId, toolPicture(ToolPicture(buttonId - 1)), {}, {}, bar);
    if (!a) return false;
    // APPENDITEM puts the action at the end, so it is moved to its place here. It remains the same
    // action, and its id and click connection stay valid.
    if (next) {
        target->removeAction(a);
        target->insertAction(next, a);
    }
    a->setEnabled(state & kEnabled);
    // Must precede setChecked, which has no effect on an action that is not checkable. A pressed
    // state without the check style is therefore dropped.
    a->setCheckable(style & kCheckStyle);
    a->setChecked(a->isCheckable() && (state & kPressed));
    return true;
}

}  // namespace qf::shell
