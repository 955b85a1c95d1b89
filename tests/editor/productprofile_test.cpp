// The prayer-card profile and its hooks, and what the object kinds answer
// per mode and for pictures whose file is missing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QRadioButton>
#include <QWidget>
#include <algorithm>

#include "controls/picturecontrols.h"
#include "dialogs/printdialog.h"
#include "editor/editormode.h"
#include "editor/formatarray.h"
#include "editor/objectkind.h"
#include "editor/productextension.h"
#include "harness/startfolderfixture.h"
#include "products/gravemarkers/gravemarkersprofile.h"
#include "products/hangers/hangersprofile.h"
#include "products/prayercards/prayercardsprofile.h"

namespace qf {
namespace {

// The manual names a product's form sizes in the order its print dialog
// shows them, from the top down, in the sentence that names the dialog.
TEST(ProductForms, TheManualNamesThemInTheOrderTheDialogShowsThem) {
    // The path is fixed at compile time from the source folder, so the test reads the manual in
    // the source tree whatever the working folder is.
    QFile file(QStringLiteral(QF_SOURCE_DIR_DEFAULT "/share/manual/manual.md"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString manual = QString::fromUtf8(file.readAll());
    const struct {
        const ProductProfile& profile;
        const char* format;
    } cases[] = {
        {prayerCardsProfile(), "PC01"},
        {graveMarkersProfile(), "GM01"},
        {hangersProfile(), "HA04"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const PrintDialogKind* kind = printDialogKind(c.profile.printDialogClass);
        ASSERT_NE(kind, nullptr);
        PrintDialogInput input;
        input.format = QString::fromLatin1(c.format);
        input.forms = c.profile.forms(input.format);
        QPrinter device;
        // The dialog is built but never run; its title, its buttons and their places are all the
        // test needs.
        PrintDialog dialog(*kind, nullptr, input, &device);
        QList<QRadioButton*> shown = dialog.findChildren<QRadioButton*>();
        ASSERT_GE(shown.size(), 3);
        // findChildren answers in the order of the object tree, which need not be the order on
        // screen, so the buttons are sorted by their top edge.
        std::sort(shown.begin(), shown.end(), [](const QRadioButton* a, const QRadioButton* b) {
            return a->geometry().top() < b->geometry().top();
        });
        // The paragraph that names the dialog and a form of it.
        QString sentence;
        const QString title = u'"' + dialog.windowTitle() + u'"';
        // The title may occur several times. Each occurrence is followed to the end of its line,
        // and the first one after which a form's name stands in quotes is taken.
        for (qsizetype at = manual.indexOf(title); at >= 0 && sentence.isEmpty();
             at = manual.indexOf(title, at + 1)) {
            const QString rest = manual.mid(at, manual.indexOf(u'\n', at) - at);
            for (const QRadioButton* r : shown)
                if (rest.contains(u'"' + r->text().simplified() + u'"')) sentence = rest;
        }
        ASSERT_FALSE(sentence.isEmpty()) << title.toStdString();
        // Each name is searched for behind the one before it, so a name out of order is not found
        // and gives -1, which is below any start. The start moves only forwards, so one miss does
        // not disturb the later checks.
        qsizetype from = 0;
        for (const QRadioButton* r : shown) {
            const QString name = u'"' + r->text().simplified() + u'"';
            const qsizetype at = sentence.indexOf(name, from);
            EXPECT_GE(at, from) << name.toStdString() << " in " << sentence.toStdString();
            from = qMax(from, at + 1);
        }
    }
}

TEST(PrayerCardsProfile, CountsCopiesAndForms) {
    const ProductProfile& p = prayerCardsProfile();
    struct Case {
        const char* format;
        int preset;
        int n, copies;
        int formPreset;
        bool formsTwoAndThree;
    };
    // Copies are the items divided by the number on a sheet, rounded up: 17 at 8 a sheet need 3,
    // exactly 8 need 1, 10 at 4 need 3 and 9 at 6 need 2. PC04 has only its first form enabled, so
    // its preset has to be 1.
    for (const Case& c : {Case{"PC01", 8, 17, 3, 2, true}, Case{"PC02", 8, 8, 1, 2, true},
                          Case{"PC03", 4, 10, 3, 2, true}, Case{"PC04", 6, 9, 2, 1, false}}) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(p.countPreset(c.format, 0), c.preset);
        EXPECT_EQ(p.copies(c.format, c.n, 0), c.copies);
        const PrintForms forms = p.forms(c.format);
        ASSERT_EQ(forms.forms.size(), 3);
        EXPECT_EQ(forms.preset, c.formPreset);
        EXPECT_TRUE(forms.forms[0].enabled);
        EXPECT_EQ(forms.forms[1].enabled, c.formsTwoAndThree);
        EXPECT_EQ(forms.forms[2].enabled, c.formsTwoAndThree);
    }
    EXPECT_EQ(p.forms("PC01").forms[2].name, QStringLiteral("8 1/2'' x 11'' (use reverse side)"));
    // No items need no sheet; the rounding must not turn zero into one.
    EXPECT_EQ(p.copies("PC01", 0, 0), 0);
}

TEST(PrayerCardsProfile, StartKeysAndCaptions) {
    const ProductProfile& p = prayerCardsProfile();
    // A key that starts with a prayer-card format gives that format, as PC032 gives PC03. The
    // foreign key and the empty one fall back to PC01.
    EXPECT_EQ(p.formatOfStartKey("FO010"), QStringLiteral("PC01"));
    EXPECT_EQ(p.formatOfStartKey("PC032"), QStringLiteral("PC03"));
    EXPECT_EQ(p.formatOfStartKey(""), QStringLiteral("PC01"));
    // Both the size and the name are trimmed before they are joined.
    EXPECT_EQ(p.savedCaption("PC01", " Wallet size  ", " Smith "),
              QStringLiteral("Prayer Card Wallet size  -  Smith"));
    // Compares addresses: the profile must point at the global itself, so that what is written
    // through it is seen by others who read the global.
    EXPECT_EQ(p.lastFormatGlobal, &GCLASTFORMATPC);
    EXPECT_EQ(p.shellOpenMethod, QByteArray("OPENPRAYERCARDS"));
}

TEST(ProductProfile, ItemsPerSheetRule) {
    struct Case {
        int nsub, preset, n, copies;
    };
    // Counts of 4 and 10 are taken as they are, so 9 items at 4 a sheet need 3 copies. For 0 and
    // 11 the preset becomes 1 and the copies follow the last argument instead: 9 items at 2 a
    // sheet need 5.
    for (const Case& c :
         {Case{4, 4, 9, 3}, Case{10, 10, 10, 1}, Case{0, 1, 9, 5}, Case{11, 1, 9, 5}}) {
        EXPECT_EQ(itemsPerSheetPreset(c.nsub), c.preset) << c.nsub;
        EXPECT_EQ(itemsPerSheetCopies(c.n, c.nsub, 2), c.copies) << c.nsub;
    }
}

TEST(PrayerCardsExtension, ReverseSidePlacement) {
    QObject editor;
    // Declared after the editor, so it is destroyed first, while the object it was made for still
    // exists.
    std::unique_ptr<ProductExtension> x(prayerCardsProfile().makeExtension(&editor));
    struct Case {
        const char* format;
        int form, dpi;
        int shift;
        bool turned;
    };
    // Only form 3 changes anything. PC01 moves right by a whole inch, 600 dots at 600 dpi, and
    // PC03 by five sixths of one, 300 dots at 360 dpi; both are turned. PC04 is turned without
    // moving, and PC02 stays as it was.
    for (const Case& c : {Case{"PC01", 3, 600, 600, true}, Case{"PC03", 3, 360, 300, true},
                          Case{"PC04", 3, 600, 0, true}, Case{"PC02", 3, 600, 0, false},
                          Case{"PC01", 1, 600, 0, false}, Case{"PC01", 2, 600, 0, false}}) {
        SCOPED_TRACE(std::string(c.format) + " form " + std::to_string(c.form));
        ItemPlacement item;
        item.format = c.format;
        item.form = c.form;
        item.dpiX = item.dpiY = c.dpi;
        item.rect = QRect(100, 200, 300, 400);
        x->placeItem(item);
        // Only the left edge may move; the top and the size are the same as before.
        EXPECT_EQ(item.rect, QRect(100 + c.shift, 200, 300, 400));
        EXPECT_EQ(item.halfTurn, c.turned);
    }
}

TEST(PrayerCardsExtension, ReverseSideShiftUsesTheHorizontalResolution) {
    // A printer of 1200 x 600 dots per inch: the shift along the sheet is
    // one inch of horizontal dots, not of vertical ones.
    QObject editor;
    std::unique_ptr<ProductExtension> x(prayerCardsProfile().makeExtension(&editor));
    ItemPlacement item;
    item.format = "PC01";
    item.form = 3;
    item.dpiX = 1200;
    item.dpiY = 600;
    item.rect = QRect(100, 200, 300, 400);
    x->placeItem(item);
    // Using the vertical resolution would give a left edge of 700 instead of 1300.
    EXPECT_EQ(item.rect, QRect(100 + 1200, 200, 300, 400));
}

TEST(PrayerCardsExtension, TenInchSheetOfFormTwoOnTheCopy) {
    QObject editor;
    std::unique_ptr<ProductExtension> x(prayerCardsProfile().makeExtension(&editor));
    FormatArray sheet;
    sheet.set(FormatArray::kFHIG, 11.0);
    sheet.set(FormatArray::kFWID, 8.5);
    // prepareSheet changes the array it is given, so it works on a copy and the original can be
    // compared at the end.
    FormatArray copy = sheet;
    x->prepareSheet(copy, "PC01", 1, false);
    EXPECT_EQ(copy.FHIG(), 11.0);
    // The last argument selects which measure becomes 10 inches: the height of 11 when false, the
    // width of 8.5 when true.
    x->prepareSheet(copy, "PC01", 2, false);
    EXPECT_EQ(copy.FHIG(), 10.0);
    EXPECT_EQ(copy.FWID(), 8.5);
    // Starts again from the untouched sheet, so the height changed above does not mix with the
    // next case.
    copy = sheet;
    x->prepareSheet(copy, "PC01", 2, true);
    EXPECT_EQ(copy.FWID(), 10.0);
    EXPECT_EQ(sheet.FHIG(), 11.0);
}

TEST(PrayerCardsExtension, CentreLineOnlyForPC03) {
    QObject editor;
    std::unique_ptr<ProductExtension> x(prayerCardsProfile().makeExtension(&editor));
    for (const char* format : {"PC01", "PC02", "PC03", "PC04"}) {
        for (int mode : {SelectMode, TextMode, BackgroundMode, PreviewMode}) {
            // An odd width has a true middle column: 100, with 100 columns on either side.
            QImage canvas(201, 100, QImage::Format_RGB32);
            canvas.fill(Qt::white);
            {
                QPainter painter(&canvas);
                x->paintUnder(painter, canvas.size(), mode, format);
            }
            const bool line = QString(format) == u"PC03";
            // Looking at the first and the last row shows that the line runs the full height, and
            // the loop that it does so in every mode. The white pixel at 50, 50 shows that nothing
            // else is filled there.
            EXPECT_EQ(canvas.pixel(100, 0) != 0xffffffff, line) << format << mode;
            EXPECT_EQ(canvas.pixel(100, 99) != 0xffffffff, line) << format << mode;
            EXPECT_EQ(canvas.pixel(50, 50), 0xffffffffu);
        }
    }
}

// --- object kinds ---------------------------------------------------------

ObjectDescriptor make(QChar type, QChar layer = u' ', bool frame = false) {
    // Builds a descriptor with just the fields the kinds decide by: the type letter, the layer and
    // the T in column 74 that makes a picture a frame.
    ObjectDescriptor d;
    d.setBox(QRect(10, 10, 50, 50), ObjectDescriptor::Padding::Zeros);
    d.setLayer(layer);
    d.setAt(74, frame ? u'T' : u' ');
    d.setType(type);
    return d;
}

TEST(ObjectKinds, ModesShowAndEnable) {
    const ObjectKinds& kinds = ObjectKinds::standard();
    struct Case {
        const char* what;
        ObjectDescriptor d;
        const char* shown;  // select, text, background, preview
        const char* enabled;
    };
    // Each string has one character per mode, in the order of the loop below; S means shown, E
    // enabled and a dot neither. Being shown and being enabled are separate answers: rich text is
    // enabled in preview although it is hidden there. The frame mark hides a background picture
    // even in background mode.
    const Case cases[] = {
        {"picture", make(u'I', u'O'), "SS..", "...."},
        {"background picture", make(u'I', u'B'), "..S.", "...."},
        {"background frame", make(u'I', u'B', true), "....", "...."},
        {"frame", make(u'I', u' ', true), "SS..", "...."},
        {"rich text", make(u'R'), "SS..", ".E.E"},
        {"rotated text", make(u'D'), "SS..", "...."},
    };
    for (const Case& c : cases) {
        const ObjectKind* kind = kinds.of(c.d);
        ASSERT_NE(kind, nullptr) << c.what;
        int i = 0;
        for (int mode : {SelectMode, TextMode, BackgroundMode, PreviewMode}) {
            EXPECT_EQ(kind->shownIn(mode, c.d), c.shown[i] == 'S') << c.what << " mode " << mode;
            EXPECT_EQ(kind->enabledIn(mode, c.d), c.enabled[i] == 'E')
                << c.what << " mode " << mode;
            ++i;
        }
    }
    EXPECT_EQ(kinds.of(make(u'Y')), nullptr);  // the calendar product brings its own
    QList<QChar> order;
    // The kinds come in a fixed loading order, rotated text, rich text, then pictures, and not in
    // the order of their letters.
    for (const ObjectKind* kind : kinds.inLoadOrder()) order.append(kind->letter());
    EXPECT_EQ(order, (QList<QChar>{u'D', u'R', u'I'}));
}

class PictureKindTest : public test::StartFolderTest {};

TEST_F(PictureKindTest, MissingFileKeepsItsStoredName) {
    QWidget canvas;
    canvas.resize(200, 200);
    const ObjectKind* kind = ObjectKinds::standard().find(ObjectDescriptor::kPicture);
    for (bool frame : {false, true}) {
        const ObjectDescriptor d = make(u'I', u'O', frame);
        QWidget* control = kind->create(&canvas, 3, d);
        ASSERT_NE(control, nullptr);
        // No such file exists here, yet the name must come back from the control, trimmed, or
        // saving the design would lose it.
        kind->setText(control, d, QStringLiteral("  C:\\PICS\\LILY.BMP  "));
        EXPECT_EQ(kind->text(control), QStringLiteral("C:\\PICS\\LILY.BMP"));
        // The id ends in the slot number 3 that was passed to create, and the part before it
        // differs between a frame and an ordinary picture.
        EXPECT_EQ(control->property(kWindowIdProperty).toInt(), frame ? 4703 : 4103);
    }
}

TEST_F(PictureKindTest, OrdinaryPictureTurnsOnlyBetweenZeroAnd360) {
    // Twice as wide as high, so a quarter turn shows in the width: 40 becomes 20.
    QImage wide(40, 20, QImage::Format_RGB32);
    wide.fill(Qt::red);
    ASSERT_TRUE(QDir().mkpath(path("assets")));
    ASSERT_TRUE(wide.save(path("assets/wide.bmp")));
    QWidget canvas;
    canvas.resize(200, 200);
    const ObjectKind* kind = ObjectKinds::standard().find(ObjectDescriptor::kPicture);
    // 90 and 270 degrees swap the sides, while 0 and 360 both leave the picture as it is. The
    // frame, in contrast, reports the stored angle for all four, 360 included.
    for (const auto& [degrees, width] : {std::pair{270, 20}, {360, 40}, {0, 40}, {90, 20}}) {
        ObjectDescriptor d = make(u'I', u'O');
        d.setRotation(degrees);
        // The same kind creates two classes of control, an ACONTROL for an ordinary picture and a
        // TCONTROL when the frame mark is set.
        auto* control = qobject_cast<ACONTROL*>(kind->create(&canvas, 1, d));
        kind->setText(control, d, path("assets/wide.bmp"));
        EXPECT_EQ(control->IMAGEWIDTH(), width) << degrees;
        ObjectDescriptor framed = make(u'I', u'O', true);
        framed.setRotation(degrees);
        auto* frame = qobject_cast<TCONTROL*>(kind->create(&canvas, 2, framed));
        kind->setText(frame, framed, path("assets/wide.bmp"));
        EXPECT_EQ(frame->ROTATION(), degrees);
    }
}

}  // namespace
}  // namespace qf
