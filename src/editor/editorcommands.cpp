#include "editor/editorcommands.h"

#include <QChildEvent>
#include <QDir>
#include <QFileDialog>

#include "controls/canvascoords.h"
#include "controls/editorprompts.h"
#include "controls/fonthelpers.h"
#include "controls/picturecontrols.h"
#include "controls/richtextcontrols.h"
#include "controls/rotatedtextcontrol.h"
#include "dialogs/fontdialog.h"
#include "dialogs/smalldialogs.h"
#include "prayers/prayerrecords.h"
#include "runtime/fs/nameondisk.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/resolve.h"
#include "runtime/gui/busycursor.h"
#include "runtime/gui/messagebox.h"
#include "shell/shelltoolbar.h"

namespace qf {

namespace {

using Shell = shell::STANDARDSHELLWINDOW;

bool isPicture(const QWidget* control) {
    return qobject_cast<const ACONTROL*>(control) || qobject_cast<const TCONTROL*>(control);
}

}  // namespace

EditorCommands::EditorCommands(const ProductProfile& profile, const QString& startKey,
                               shell::STANDARDSHELLWINDOW* shell, QWidget* parent)
    : EditorContent(profile, startKey, shell, parent) {
    // The commands act on the font state the tool bar shows, so every rich
    // text on the canvas reports its caret format there, however it was built.
    CANVAS()->installEventFilter(this);
}

bool EditorCommands::eventFilter(QObject* watched, QEvent* event) {
    if (watched == CANVAS() && event->type() == QEvent::ChildPolished)
        if (auto* rich = qobject_cast<MULTIRICH*>(static_cast<QChildEvent*>(event)->child()))
            connect(rich, &MULTIRICH::formatNotified, this, &EditorCommands::caretFormatChanged,
                    Qt::UniqueConnection);
    return EditorContent::eventFilter(watched, event);
}

void EditorCommands::caretFormatChanged(const CaretFormat& format) {
    if (SHELL()) SHELL()->takeCaretFormat(format);
}

int EditorCommands::slotOfSelected(QWidget* control) {
    return control ? __GETLAYOUTBYOBJECT(control) : 0;
}

void EditorCommands::repaintControl(const QWidget* control) {
    if (control) CANVAS()->update(control->geometry());
}

// Rich text: alignment.

void EditorCommands::alignText(int code, int button) {
    if (shell::MYTOOLBAR* bar = SHELL() ? SHELL()->TOOLBAR() : nullptr)
        for (int item : {LeftItem, CenterItem, RightItem, JustifyItem})
            item == button ? bar->CLICKITEM(item) : bar->UNCLICKITEM(item);
    auto* rich = qobject_cast<MULTIRICH*>(OSELEDIT.data());
    if (!rich) return;
    LCHANGE = true;
    rich->setParagraphAlignment(code);
    rich->setFocus();
}

void EditorCommands::TEXTLEFT() {
    alignText(rt::AlignLeft, LeftItem);
}

void EditorCommands::TEXTCENTER() {
    alignText(rt::AlignCenter, CenterItem);
}

void EditorCommands::TEXTRIGHT() {
    alignText(rt::AlignRight, RightItem);
}

void EditorCommands::TEXTJUSTIFY() {
    Shell* shell = SHELL();
    if (shell::MYTOOLBAR* bar = shell ? shell->TOOLBAR() : nullptr) {
        for (int item : {CenterItem, LeftItem, RightItem}) bar->UNCLICKITEM(item);
        bar->CLICKITEM(JustifyItem);
    }
    int alignment = rt::AlignNone;
    if (auto* rich = qobject_cast<RICHEDIT20*>(OSELEDIT.data())) {
        rich->setParagraphAlignment(rt::AlignJustify);
        alignment = rich->paragraphAlignment();
        LCHANGE = true;
    }
    if (!shell) return;
    shell->NALIGN = alignment;
    shell->SETALIGNMENT();
}

// Rich text: character format.

void EditorCommands::toggleFont(int button, bool Shell::*flag, int code) {
    Shell* shell = SHELL();
    if (!shell) return;
    shell::MYTOOLBAR* bar = shell->TOOLBAR();
    const bool pressed = bar && bar->ISCLICKED(button);
    if (bar) pressed ? bar->UNCLICKITEM(button) : bar->CLICKITEM(button);
    shell->*flag = !pressed;
    shell->CHECKFONT(code);
}

void EditorCommands::FONTBOLD() {
    toggleFont(BoldItem, &Shell::LBOLD, BoldCode);
}

void EditorCommands::FONTITALIC() {
    toggleFont(ItalicItem, &Shell::LITALIC, ItalicCode);
}

void EditorCommands::FONTUNDERLINE() {
    toggleFont(UnderlineItem, &Shell::LUNDERLINE, UnderlineCode);
}

void EditorCommands::FONTCOLOR() {
    Shell* shell = SHELL();
    if (!shell) return;
    shell::MYTOOLBAR* bar = shell->TOOLBAR();
    if (bar) bar->DISABLEITEM(ColorItem);
    if (const std::optional<QColor> color =
            PALETTEDIALOG(this, QColor(shell->NRED, shell->NGREEN, shell->NBLUE))) {
        shell->NRED = color->red();
        shell->NGREEN = color->green();
        shell->NBLUE = color->blue();
        shell->CHECKFONT(ColorCode);
    }
    if (bar) bar->ENABLEITEM(ColorItem);
}

void EditorCommands::RTFSETFONT(QObject* control, int code) {
    auto* rich = qobject_cast<RICHEDIT20*>(control);
    Shell* shell = SHELL();
    if (!rich || !shell) return;
    // Only the attribute that changed: strikeout, raised or lowered text and
    // everything else the selection holds stay as they are.
    rt::CharFormat format;
    switch (code) {
        case FaceCode:
            format.face = fontFamilyFor(shell->SFACE.left(kFaceNameLength));
            if (format.face.isEmpty()) return;
            format.mask = rt::CharFormat::Face;
            break;
        case SizeCode:
            if (shell->NPTS < NEWGETFONT::kMinSize || shell->NPTS > NEWGETFONT::kMaxSize) return;
            format.heightTwips = shell->NPTS * 20;
            format.mask = rt::CharFormat::Size;
            break;
        case ColorCode:
            format.color = QColor(shell->NRED, shell->NGREEN, shell->NBLUE);
            format.mask = rt::CharFormat::Color;
            break;
        case BoldCode:
            format.bold = shell->LBOLD;
            format.mask = rt::CharFormat::Bold;
            break;
        case ItalicCode:
            format.italic = shell->LITALIC;
            format.mask = rt::CharFormat::Italic;
            break;
        case UnderlineCode:
            format.underline = shell->LUNDERLINE;
            format.mask = rt::CharFormat::Underline;
            break;
        default:
            return;
    }
    rich->applyCharFormat(format);
    LCHANGE = true;
}

void EditorCommands::SELECTFONT() {
    if (auto* rich = qobject_cast<MULTIRICH*>(OSELEDIT.data())) RTFSELECTFONT(rich);
}

void EditorCommands::RTFSELECTFONT(QObject* control) {
    auto* rich = qobject_cast<RICHEDIT20*>(control);
    if (!rich) return;
    const rt::CharFormat current = rich->selectionCharFormat();
    NEWGETFONT dialog(this);
    dialog.CFACE = current.face.left(kFaceNameLength);
    dialog.NSIZE = current.points();
    dialog.NSTYLE = current.bold && current.italic ? 4 : current.bold ? 3 : current.italic ? 2 : 1;
    dialog.LULIN = current.underline;
    dialog.LSTKO = current.strikeOut;
    dialog.NRED = current.color.red();
    dialog.NGREEN = current.color.green();
    dialog.NBLUE = current.color.blue();
    dialog.SETVALUES();
    dialog.exec();
    if (dialog.RESULT != 1) return;

    // Only what the user touched, so that runs that differ keep the rest.
    rt::CharFormat format;
    if (dialog.LCSTYLE) format.mask |= rt::CharFormat::Bold | rt::CharFormat::Italic;
    if (dialog.LCFACE) format.mask |= rt::CharFormat::Face;
    if (dialog.LCSIZE) format.mask |= rt::CharFormat::Size;
    if (dialog.LCULIN) format.mask |= rt::CharFormat::Underline;
    if (dialog.LCSTKO) format.mask |= rt::CharFormat::StrikeOut;
    if (dialog.LCCOLOR) format.mask |= rt::CharFormat::Color;
    format.heightTwips = dialog.NSIZE * 20;
    format.bold = dialog.NSTYLE == 3 || dialog.NSTYLE == 4;
    format.italic = dialog.NSTYLE == 2 || dialog.NSTYLE == 4;
    format.strikeOut = dialog.LSTKO;
    format.underline = dialog.LULIN;
    format.color = QColor(dialog.NRED, dialog.NGREEN, dialog.NBLUE);
    format.face = fontFamilyFor(dialog.CFACE);

    if (Shell* shell = SHELL()) {
        shell->NPTS = dialog.NSIZE;
        shell->LBOLD = format.bold;
        shell->LITALIC = format.italic;
        shell->LUNDERLINE = format.underline;
        shell->SFACE = dialog.CFACE;
        shell->NRED = dialog.NRED;
        shell->NGREEN = dialog.NGREEN;
        shell->NBLUE = dialog.NBLUE;
        shell->SETFONTINFO();
    }
    if (format.mask == 0) return;
    rich->applyCharFormat(format);
    LCHANGE = true;
}

// Rich text: the box and its content.

void EditorCommands::BGCOLOR() {
    const std::optional<QColor> color = PALETTEDIALOG(this);
    auto* rich = qobject_cast<MULTIRICH*>(OSELEDIT.data());
    if (color && rich) {
        if (const int n = slotOfSelected(rich)) {
            LCHANGE = true;
            rich->setBackgroundColor(*color);
            ALAYOUT[n].descriptor.setBackground(*color);
        }
    }
    CANVAS()->update();
}

void EditorCommands::BGCOLORCLEAR() {
    auto* rich = qobject_cast<MULTIRICH*>(OSELEDIT.data());
    if (!rich) return;
    if (const int n = slotOfSelected(rich)) {
        LCHANGE = true;
        ALAYOUT[n].descriptor.setBackground(std::nullopt);
        // The field is transparent again, with its text and formats untouched.
        rich->setBackgroundColor(QColor());
        rich->setEnabled(true);
        rich->setFocus();
    }
    CANVAS()->update();
}

void EditorCommands::SELECTPRAYER() {
    // The picker runs whatever is selected (prayers may be edited in it);
    // only a rich-text field takes the chosen prayer.
    if (!PROFILE().prayers) return;
    if (prayers::SELECTPRAYER(this, qobject_cast<MULTIRICH*>(OSELEDIT.data()))) LCHANGE = true;
}

// Rotated text.

void EditorCommands::NUMFONT() {
    auto* rotated = qobject_cast<DECONTROL*>(OSELEDIT.data());
    if (!rotated) return;
    const int n = slotOfSelected(rotated);
    if (!n) return;
    LCHANGE = true;
    ObjectDescriptor& d = ALAYOUT[n].descriptor;
    const QString head = FONTSELECT(d.field(1, FontDescriptor::kLength), this);
    rotated->SETFONT(head, QString(d.turn()));
    d.setField(1, FontDescriptor::kLength, head);
    repaintControl(rotated);
}

void EditorCommands::alignNumber(QChar letter) {
    auto* rotated = qobject_cast<DECONTROL*>(OSELEDIT.data());
    if (!rotated) return;
    const int n = slotOfSelected(rotated);
    if (!n) return;
    LCHANGE = true;
    ALAYOUT[n].descriptor.setAlignment(letter);
    rotated->setCALIGN(QString(letter));
    repaintControl(rotated);
}

void EditorCommands::NUMBERLEFT() {
    alignNumber(u'L');
}

void EditorCommands::NUMBERCENTER() {
    alignNumber(u'C');
}

void EditorCommands::NUMBERRIGHT() {
    alignNumber(u'R');
}

// Pictures.

void EditorCommands::SELECTIMAGE() {
    QWidget* picture = OSELIMAGE;
    if (!isPicture(picture)) return;
    auto* frame = qobject_cast<TCONTROL*>(picture);
    auto* ordinary = qobject_cast<ACONTROL*>(picture);
    const int n = slotOfSelected(picture);
    const QString current =
        n ? (frame ? frame->FILENAME() : ordinary->FILENAME()).trimmed() : QString();

    QFileDialog dialog(this, QStringLiteral("Image files"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The filter list shows each description alone, not the patterns behind it.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // A design's pictures are all in the picture folder.
    dialog.setDirectory(rt::resolvePath(QStringLiteral("assets")));
    // Picture files are named in any letter case.
    dialog.setNameFilters(
        frame ? QStringList{QStringLiteral("*.BMP (*.bmp *.BMP)"), QStringLiteral("All files (*)")}
              : QStringList{QStringLiteral("*.BMP; *.PCX;*.JPG;*.TIF "
                                           "(*.bmp *.pcx *.jpg *.tif *.BMP "
                                           "*.PCX *.JPG *.TIF)"),
                            QStringLiteral("All files (*)")});
    if (!current.isEmpty()) dialog.selectFile(rt::fileNameOf(current));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString chosen = dialog.selectedFiles().constFirst().trimmed();
    // A pipe or a device chosen is refused below with the reader's reason.
    if (chosen.isEmpty() || !rt::nameTaken(chosen) || n == 0) return;
    // A design names its pictures by file name in the picture folder only.
    if (!isInPictureFolder(chosen)) {
        rt::showMessage(
            this, QStringLiteral("Invalid image file"),
            QStringLiteral("Pictures of a design are taken from the picture folder "
                           "%1 only; copy the file there first:\n%2")
                .arg(QDir::toNativeSeparators(rt::resolvePath(QStringLiteral("assets"))),
                     QDir::toNativeSeparators(chosen)),
            rt::MessageButtons::Ok, rt::MessageIcon::Warning);
        return;
    }

    ObjectDescriptor& d = ALAYOUT[n].descriptor;
    rt::BusyCursor busy;  // a large picture takes seconds to read
    if (frame) {
        // A frame picture that refuses the file says so itself and keeps its
        // old picture, shown unturned as now stored.
        d.setRotation(0);
        frame->FILENAME(chosen);
        frame->ROTATION(0);
    } else if (ordinary->FILENAME(chosen).isEmpty()) {
        busy.reset();
        // The old picture stays, turned as its descriptor says.
        rt::showMessage(this, QStringLiteral("Invalid image file"),
                        QStringLiteral("File chosen is not a picture that can be shown:\n%1\n\n%2")
                            .arg(QDir::toNativeSeparators(chosen), ordinary->refusal()),
                        rt::MessageButtons::Ok, rt::MessageIcon::Warning);
        return;
    } else {
        d.setRotation(0);
    }
    LCHANGE = true;
    repaintControl(picture);
}

void EditorCommands::IMAGESTRETCH() {
    QWidget* picture = OSELEDIT;
    if (!isPicture(picture)) return;
    const int n = slotOfSelected(picture);
    if (!n) return;
    ObjectDescriptor& d = ALAYOUT[n].descriptor;
    const bool fit = !d.keepsAspect();
    d.setKeepsAspect(fit);
    if (auto* frame = qobject_cast<TCONTROL*>(picture))
        frame->IMAGEFIT(fit);
    else
        qobject_cast<ACONTROL*>(picture)->IMAGEFIT(fit);
    LCHANGE = true;
    picture->update();
}

void EditorCommands::IMAGEROTATE() {
    QWidget* picture = OSELEDIT;
    if (!isPicture(picture)) return;
    const int n = slotOfSelected(picture);
    if (!n) return;
    ObjectDescriptor& d = ALAYOUT[n].descriptor;
    int angle = d.rotation() + 90;
    if (angle >= 360) angle = 0;
    d.setRotation(angle);
    if (auto* frame = qobject_cast<TCONTROL*>(picture)) {
        frame->ROTATION(angle);
    } else if (auto* ordinary = qobject_cast<ACONTROL*>(picture); ordinary->IMAGE()) {
        // As when the design is opened: short of memory nothing is shown.
        if (!ordinary->IMAGE()->ROTATEDEG(90, 0)) ordinary->IMAGE()->DESTROY();
        ordinary->INVALIDATE();
    }
    LCHANGE = true;
    picture->update();
}

}  // namespace qf
