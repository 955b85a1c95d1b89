// The post-card editor opened from the shell: its round trip, address
// blocks, merge fields and the merge-field command.
#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <functional>

#include "addresses/selectins.h"
#include "controls/canvascoords.h"
#include "editor/designrenderer.h"
#include "editor/editorlaunch.h"
#include "editor/pdfsheet.h"
#include "postcardsshell.h"
#include "products/prayercards/prayercardsprofile.h"
#include "runtime/richtext/richlayout.h"
#include "runtime/richtext/rtfreader.h"

namespace qf {
namespace {

using test::PostCardsTest;

const QString kAddressLines = QStringLiteral(
    "<|FIRSTNAME|> <|LASTNAME|>\n<|COMPANY|>\n<|ADDRESS1|>\n<|ADDRESS2|>\n"
    "<|CITY|>, <|STATE|>  <|ZIP|>");

TEST_F(PostCardsTest, DesignSavedAsSmithReopensFromTheRecentList) {
    roundTrip(QStringLiteral("Post Card - Smith"));
    EXPECT_NE(qobject_cast<POSTCARDS*>(current()), nullptr);
}

TEST_F(PostCardsTest, AddressBlockFromTheNewDesignsMenuLandsAtTheTopLeft) {
    // The menu that opens with the new design is the canvas menu with the
    // address item; the block is white, left-aligned and five paragraphs.
    ContextMenu* menu = nullptr;
    test::onNextModal([](QWidget* w) {
        auto* chooser = qobject_cast<DLGSELECTLAYOUT*>(w);
        ASSERT_NE(chooser, nullptr);
        chooser->findChild<QAbstractButton*>("PUSHBUTTON5")->click();
    });
    shell_->MENU()->item(28614)->trigger();
    auto* e = qobject_cast<POSTCARDS*>(current());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->CFORMAT, QStringLiteral("PO01"));
    EXPECT_EQ(e->windowTitle(), QStringLiteral("PostCard  -  "));
    menu = e->findChild<ContextMenu*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->menuClass(), QStringLiteral("PDMENU"));
    ASSERT_NE(menu->item(24693), nullptr);
    EXPECT_TRUE(menu->item(24693)->isEnabled());
    e->LCHANGE = false;
    menu->item(24693)->trigger();
    menu->close();

    ASSERT_EQ(e->ALAYOUT.filledCount(), 1);
    EXPECT_TRUE(e->LCHANGE);
    const ObjectDescriptor& d = e->ALAYOUT[1].descriptor;
    const QString y = QStringLiteral("%1").arg(e->NTOPY - 100, 5, 10, QChar(u'0'));
    EXPECT_EQ(d.text(), QStringLiteral(".RTF") + QString(38, u' ') +
                            QStringLiteral("25525525500000") + y +
                            QStringLiteral("0030000100M0000000R"));
    MULTIRICH* rich = richAt(*e, 1);
    ASSERT_NE(rich, nullptr);
    EXPECT_FALSE(rich->isEnabled());
    EXPECT_EQ(rich->plainText(), kAddressLines);
    EXPECT_EQ(rich->document()->blockCount(), 5);
    EXPECT_EQ(rich->toolTip(), QStringLiteral("Text field 1"));
    // The new text's default format as stored: Arial, 10 points, left.
    const QString stored = rich->VALUE();
    EXPECT_TRUE(stored.contains(QStringLiteral("Arial;"))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("\\f0\\fs20 <|FIRSTNAME|>")))
        << stored.toStdString();
    EXPECT_FALSE(rich->alignment() & (Qt::AlignHCenter | Qt::AlignRight));
    // Its top edge on the canvas's top edge.
    EXPECT_EQ(rich->geometry().top(), 0);
    EXPECT_EQ(rich->geometry().left(), 0);
}

TEST_F(PostCardsTest, AddressBlockPlacesItselfByItsOwnRule) {
    POSTCARDS* e = openNew();
    ASSERT_NE(e, nullptr);
    const int right = e->NENDX, top = e->NTOPY;
    const struct {
        QPoint press;
        QPoint block;
    } cases[] = {
        {{right - 100, 120}, {right - 306, 120}},  // too far right
        {{40, top - 50}, {40, top - 106}},         // too high
        {{right - 100, top - 50}, {right - 306, top - 106}},
        {{5, 5}, {5, 5}},  // no lower bound
        {{60, 80}, {60, 80}},
    };
    int slot = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.press.x()).arg(c.press.y()).toStdString());
        e->OADPOINT = c.press;
        e->ADDRADDRESSFIELD();
        ++slot;
        ASSERT_EQ(e->ALAYOUT.filledCount(), slot);
        EXPECT_EQ(e->ALAYOUT[slot].descriptor.box(), QRect(c.block, QSize(300, 100)));
    }
    // A text field pressed at the same low corner keeps its border.
    e->OADPOINT = QPoint(5, 5);
    e->ADDRTEXTFIELD();
    EXPECT_EQ(e->ALAYOUT[slot + 1].descriptor.box().topLeft(), QPoint(22, 22));
}

// An empty text field with a colour of its own prints as a box of that
// colour; the preview shows it so, in the same colour.
TEST_F(PostCardsTest, EmptyColouredFieldShowsInPreviewAsItPrints) {
    POSTCARDS* e = openNew();
    ASSERT_NE(e, nullptr);
    MULTIRICH* rich = addText(*e, QPoint(40, 40), QString());
    ASSERT_NE(rich, nullptr);
    const QColor maroon(128, 0, 0);
    rich->setBackgroundColor(maroon);
    e->ALAYOUT[1].descriptor.setBackground(maroon);
    const QPoint centre =
        canvasToWidget(e->ALAYOUT[1].descriptor.box(), e->CANVAS()->height()).center();

    e->FORMVIEW();
    EXPECT_EQ(QColor(test::canvasImage(*e).pixel(centre)), maroon);
    const rt::DesignPicture picture = e->METAGET();
    QImage paper((picture.frame().size() * 6).toSize(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    {
        QPainter painter(&paper);
        picture.play(painter, QRectF(paper.rect()));
    }
    EXPECT_EQ(QColor(paper.pixel(centre * 6)), maroon);
}

// The lines of a picture of "l l l ..." lines, from the top: how many
// glyphs each holds.
QList<int> glyphsPerLine(const QImage& picture) {
    QList<int> counts;
    int bottom = -1;
    // Top to bottom, then left to right.
    for (const QRect& g : test::darkAreas(picture.convertToFormat(QImage::Format_Grayscale8))) {
        if (g.center().y() > bottom) {
            counts << 0;
            bottom = g.bottom();
        }
        ++counts.last();
    }
    return counts;
}

// Typed past its box, a text shows the lines at the caret while it is
// edited; outside text mode the box shows its first lines, as many as fit
// whole, as the preview and the paper do, and leaving text mode scrolls it
// back there.
TEST_F(PostCardsTest, OverflowingTextShowsItsFirstLinesOutsideTextMode) {
    // A box three and a half lines of 20-point text high.
    const QString firstLine =
        QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs40 l\\par}");
    QTextDocument probe;
    rt::setDocumentText(probe, firstLine);
    const qreal lineHeight = rt::RichLayout(probe, 200).lineRect(0).height();
    const QMargins margins = kRichTextMargins;
    ObjectDescriptor d(QStringLiteral(".RTF") + QString(47, u' ') + QString(20, u' ') +
                       QStringLiteral("L0000000R"));
    d.setBox(QRect(40, 150, 200 + margins.left() + margins.right(),
                   int(3.5 * lineHeight) + margins.top() + margins.bottom()),
             ObjectDescriptor::Padding::Zeros);
    ASSERT_NE(test::addDesign("PO01", "Overflow", "2026010111:00:00",
                              {{"OB1", d.text()}, {"OT1", firstLine}}),
              0u);
    LayoutEditor* e = openFromMenu(QStringLiteral("PO01"), QStringLiteral("Overflow"));
    ASSERT_NE(e, nullptr);
    auto* rich = qobject_cast<MULTIRICH*>(e->ALAYOUT[1].control.data());
    ASSERT_NE(rich, nullptr);

    e->EDITFORM();
    rich->setFocus();
    rich->setCursorWidth(0);  // the caret would count as a glyph
    QTest::keyClick(rich, Qt::Key_End, Qt::ControlModifier);
    for (int n = 2; n <= 6; ++n) {
        QTest::keyClick(rich, Qt::Key_Return);
        QTest::keyClicks(rich, QStringList(n, QStringLiteral("l")).join(u' '));
    }
    ASSERT_EQ(rich->document()->blockCount(), 6);
    const auto shown = [&] {
        // The canvas with the controls on it, over white paper.
        QImage canvas(e->CANVAS()->size(), QImage::Format_RGB32);
        canvas.fill(Qt::white);
        e->CANVAS()->render(&canvas);
        return glyphsPerLine(canvas.copy(rich->geometry()));
    };
    EXPECT_EQ(shown(), (QList<int>{4, 5, 6})) << "the lines at the caret while editing";

    e->EDITLAYOUT();
    EXPECT_EQ(shown(), (QList<int>{1, 2, 3})) << "select mode";
    e->FORMVIEW();
    const QRect box = canvasToWidget(e->ALAYOUT[1].descriptor.box(), e->CANVAS()->height());
    EXPECT_EQ(glyphsPerLine(test::canvasImage(*e).copy(box)), (QList<int>{1, 2, 3})) << "preview";
    e->EDITFORM();
    EXPECT_EQ(shown(), (QList<int>{1, 2, 3})) << "text mode again, before the caret moves";
    QTest::keyClicks(rich, QStringLiteral(" l"));
    EXPECT_EQ(shown(), (QList<int>{4, 5, 7})) << "typing goes back to the caret";
    e->EDITLAYOUT();
    EXPECT_EQ(shown(), (QList<int>{1, 2, 3})) << "select mode again";

    // On paper: the first card of the sheet, at the top left.
    printToPdf(*e, 4);
    const QImage page = test::rasterisePdf(path(QStringLiteral("sheet.pdf")), 100);
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(glyphsPerLine(page.copy(0, 0, page.width() / 2, page.height() / 2)),
              (QList<int>{1, 2, 3}));
}

TEST_F(PostCardsTest, FullDesignGreysEveryAddItemOfTheCanvasMenu) {
    POSTCARDS* e = openNew();
    ASSERT_NE(e, nullptr);
    e->OADPOINT = QPoint(5, 5);
    for (int n = 1; n <= ObjectSlots::kCount; ++n) e->ADDRTEXTFIELD();
    ASSERT_EQ(e->ALAYOUT.filledCount(), ObjectSlots::kCount);
    e->LCHANGE = false;
    e->ADDRADDRESSFIELD();
    EXPECT_EQ(e->ALAYOUT.filledCount(), ObjectSlots::kCount);
    EXPECT_TRUE(e->OUTOFOBJECTS);
    EXPECT_TRUE(e->LCHANGE);  // marked changed all the same
    e->EDITLAYOUT();
    // A right press on the empty canvas in select mode.
    const QPoint empty(e->NENDX - 40, 40);
    const QPoint at(empty.x(), e->CANVAS()->height() - 1 - empty.y());
    QTest::mousePress(e->CANVAS(), Qt::RightButton, {}, at);
    QTest::mouseRelease(e->CANVAS(), Qt::RightButton, {}, at);
    ContextMenu* menu = e->shownMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->menuClass(), QStringLiteral("PDMENU"));
    for (int id : {24687, 24688, 24690, 24691, 24692, 24693}) {
        ASSERT_NE(menu->item(id), nullptr) << id;
        EXPECT_FALSE(menu->item(id)->isEnabled()) << id;
    }
    EXPECT_TRUE(menu->item(24689)->isEnabled());  // the rotatable pop-up still opens
    menu->hide();
}

TEST_F(PostCardsTest, AddressFlagSurvivesMoveSizeSaveAndLoad) {
    POSTCARDS* e = openNew();
    ASSERT_NE(e, nullptr);
    e->OADPOINT = QPoint(20, 30);
    e->ADDRADDRESSFIELD();
    MULTIRICH* rich = richAt(*e, 1);
    ASSERT_NE(rich, nullptr);
    // Moved and sized with the mouse: the frame drags the control.
    e->EDITLAYOUT();
    const QPoint inside = rich->geometry().center();
    QWidget* canvas = e->CANVAS();
    QTest::mousePress(canvas, Qt::LeftButton, {}, inside);
    QTest::mouseMove(canvas, inside + QPoint(15, 10));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, inside + QPoint(15, 10));
    const QRect moved = e->ALAYOUT[1].descriptor.box();
    EXPECT_EQ(moved.topLeft(), QPoint(35, 20));
    rich->resize(320, 90);
    e->ALAYOUT[1].descriptor =
        e->KINDS().of(e->ALAYOUT[1].descriptor)->descriptorFrom(rich, e->ALAYOUT[1].descriptor);
    EXPECT_EQ(e->ALAYOUT[1].descriptor.at(72), u'M');
    ASSERT_TRUE(saveAs(*e, QStringLiteral("Addressed")));

    // python3-dbfread reads the stored descriptor.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys\nfrom dbfread import DBF\n"
                                 "for r in DBF(sys.argv[1], encoding='cp1252'):\n"
                                 "    if r['LODE'].strip() == 'Addressed': print(r['OB1'])\n"),
                  path(QStringLiteral("layout.dbf"))});
    ASSERT_TRUE(python.waitForFinished(30000));
    const QString stored = QString::fromUtf8(python.readAllStandardOutput()).chopped(1);
    ASSERT_EQ(stored.size(), 80) << stored.toStdString();
    EXPECT_EQ(stored.mid(42, 9), QStringLiteral("255255255"));
    EXPECT_EQ(stored.at(71), u'M');
    EXPECT_EQ(stored.right(8), QStringLiteral("0000000R"));
    EXPECT_EQ(ObjectDescriptor(stored).box().size(), QSize(320, 90));

    ASSERT_TRUE(closeUnsaved(*e));
    auto* again = qobject_cast<POSTCARDS*>(openFromMenu(QStringLiteral("PO01"), "Addressed"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->ALAYOUT[1].descriptor.at(72), u'M');
    ASSERT_NE(richAt(*again, 1), nullptr);
    EXPECT_EQ(richAt(*again, 1)->plainText(), kAddressLines);
    EXPECT_TRUE(again->__ISMERGE());
}

// The base editor's object commands rebuild controls from the descriptors:
// an address block stays one, with its text, through each of them.
TEST_F(PostCardsTest, AddressBlockSurvivesTheObjectCommands) {
    POSTCARDS* e = openNew();
    ASSERT_NE(e, nullptr);
    ASSERT_NE(addText(*e, QPoint(200, 40), QStringLiteral("Thank you")), nullptr);
    e->OADPOINT = QPoint(20, 30);
    e->ADDRADDRESSFIELD();
    ASSERT_EQ(e->ALAYOUT.filledCount(), 2);
    const auto block = [e]() -> int {
        for (int n = 1; n <= ObjectSlots::kCount; ++n)
            if (e->ALAYOUT[n].descriptor.at(72) == u'M') return n;
        return 0;
    };
    const struct {
        const char* name;
        std::function<void()> command;
    } commands[] = {
        {"to front",
         [e, block] {
             e->OSELEDIT = e->ALAYOUT[block()].control;
             e->MOVETOFRONT();
         }},
        {"to back",
         [e, block] {
             e->OSELEDIT = e->ALAYOUT[block()].control;
             e->MOVETOBACK();
         }},
        {"background cleared",
         [e, block] {
             e->OSELEDIT = e->ALAYOUT[block()].control;
             e->BGCOLORCLEAR();
         }},
        {"the other deleted",
         [e, block] {
             e->OSELEDIT = e->ALAYOUT[block() == 1 ? 2 : 1].control;
             e->DELETEOBJECT();
         }},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        c.command();
        const int n = block();
        ASSERT_GT(n, 0);
        MULTIRICH* rich = richAt(*e, n);
        ASSERT_NE(rich, nullptr);
        EXPECT_EQ(rich->plainText(), kAddressLines);
        EXPECT_FALSE(rich->alignment() & (Qt::AlignHCenter | Qt::AlignRight));
        EXPECT_EQ(e->ALAYOUT[n].descriptor.box().size(), QSize(300, 100));
        EXPECT_TRUE(e->__ISMERGE());
    }
    EXPECT_EQ(e->ALAYOUT.filledCount(), 1);
}

TEST_F(PostCardsTest, MergeFieldIsAnExactTokenInOneFormatOfALiveRichText) {
    POSTCARDS* e = openNew();
    ASSERT_NE(e, nullptr);
    const struct {
        const char* rtf;
        bool merge;
    } cases[] = {
        {"Dear <|lastname|>", false},
        {"Dear <|LASTNAME|", false},
        {R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0\fs20 Dear <|{\b LASTNAME}|>\par})", false},
        {R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0\fs20 Dear {\b <|LASTNAME|>}\par})", true},
        {"<|PHONE|>", true},
        {"<|CITY|>, <|STATE|>", true},
        {"<| CITY |>", false},
    };
    MULTIRICH* rich = addText(*e, QPoint(40, 40), QString());
    ASSERT_NE(rich, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rtf);
        rich->VALUE(QString::fromLatin1(c.rtf));
        EXPECT_EQ(_ISMERGEFIELD(rich), c.merge);
        EXPECT_EQ(e->__ISMERGE(), c.merge);
    }
    // Only rich texts count: a token in a rotated text makes no merge design.
    rich->VALUE(QStringLiteral("Plain"));
    e->OADPOINT = QPoint(200, 100);
    e->ADDDESC90();
    ASSERT_EQ(e->ALAYOUT[2].descriptor.type(), ObjectDescriptor::kRotatedText);
    e->KINDS()
        .of(e->ALAYOUT[2].descriptor)
        ->setText(e->ALAYOUT[2].control, e->ALAYOUT[2].descriptor, "<|LASTNAME|>");
    EXPECT_FALSE(_ISMERGEFIELD(e->ALAYOUT[2].control));
    EXPECT_FALSE(e->__ISMERGE());
    // A second rich text holding one makes it a merge design; the live text
    // counts, not the stored one.
    MULTIRICH* second = addText(*e, QPoint(40, 200), QStringLiteral("To <|FIRSTNAME|>"));
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(e->__ISMERGE());
    second->VALUE(QStringLiteral("To you"));
    EXPECT_FALSE(e->__ISMERGE());
}

TEST_F(PostCardsTest, InsertMergeFieldReplacesTheSelectionOfTheEditedText) {
    POSTCARDS* e = openNew();
    ASSERT_NE(e, nullptr);
    MULTIRICH* rich = addText(*e, QPoint(40, 40), QStringLiteral("Dear friend,"));
    ASSERT_NE(rich, nullptr);
    e->OADPOINT = QPoint(200, 100);
    e->ADDDESC90();
    QWidget* rotated = e->ALAYOUT[2].control;
    ASSERT_NE(rotated, nullptr);
    e->EDITFORM();

    const auto choose = [](const char* field) {
        test::onNextModal([field](QWidget* w) {
            auto* d = qobject_cast<addresses::SELECTINS*>(w);
            ASSERT_NE(d, nullptr);
            if (field)
                d->list()->setCurrentItem(
                    d->list()->findItems(QLatin1String(field), Qt::MatchExactly).value(0));
            d->findChild<QPushButton*>(field ? "PUSHBUTTON1" : "PUSHBUTTON2")->click();
        });
    };
    // "friend" selected: replaced by the token, in the text's format.
    e->OSELEDIT = rich;
    rich->setSelection(6, 6);
    e->LCHANGE = false;
    choose("<|FIRSTNAME|>");
    e->MERGEINSERT();
    EXPECT_EQ(rich->plainText(), QStringLiteral("Dear <|FIRSTNAME|>,"));
    EXPECT_TRUE(e->LCHANGE);
    EXPECT_TRUE(_ISMERGEFIELD(rich));
    // Undo does not bring the old text back.
    rich->UNDO();
    EXPECT_EQ(rich->plainText(), QStringLiteral("Dear <|FIRSTNAME|>,"));
    // At the caret when nothing is selected.
    rich->setSelection(1, 0);
    choose("<|CITY|>");
    e->MERGEINSERT();
    EXPECT_EQ(rich->plainText(), QStringLiteral("<|CITY|>Dear <|FIRSTNAME|>,"));
    // Cancel, a rotated text, or nothing edited: nothing changes.
    choose(nullptr);
    e->MERGEINSERT();
    for (QWidget* edited : {rotated, static_cast<QWidget*>(nullptr)}) {
        e->OSELEDIT = edited;
        choose("<|ZIP|>");
        e->MERGEINSERT();
    }
    EXPECT_EQ(rich->plainText(), QStringLiteral("<|CITY|>Dear <|FIRSTNAME|>,"));
    EXPECT_EQ(e->KINDS().of(e->ALAYOUT[2].descriptor)->text(rotated), QStringLiteral("TEXT"));
}

TEST_F(PostCardsTest, OnlyPostCardTextMenusOfferTheMergeField) {
    POSTCARDS* e = openNew();
    ASSERT_NE(e, nullptr);
    MULTIRICH* rich = addText(*e, QPoint(40, 40), QString());
    ASSERT_NE(rich, nullptr);
    auto* menu = qobject_cast<ContextMenu*>(rich->CONTEXTMENU());
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->item(28338), nullptr);
    EXPECT_TRUE(menu->item(28338)->isEnabled());
    e->LCHANGE = false;
    test::onNextModal([](QWidget* w) { w->close(); });
    e->close();
    settle();

    registerProductEditor(prayerCardsProfile());
    test::onNextModal([](QWidget* w) {
        qobject_cast<DLGSELECTLAYOUT*>(w)->findChild<QAbstractButton*>("PUSHBUTTON5")->click();
    });
    EditorWindow* prayer = openProductEditor(*shell_, prayerCardsProfile());
    auto* card = qobject_cast<LayoutEditor*>(prayer);
    ASSERT_NE(card, nullptr);
    if (auto* open = card->findChild<ContextMenu*>()) open->close();
    card->OADPOINT = QPoint(40, 40);
    card->ADDRTEXTFIELD();
    auto* cardText = qobject_cast<MULTIRICH*>(card->ALAYOUT[1].control.data());
    ASSERT_NE(cardText, nullptr);
    auto* cardMenu = qobject_cast<ContextMenu*>(cardText->CONTEXTMENU());
    ASSERT_NE(cardMenu, nullptr);
    EXPECT_NE(cardMenu->item(28337), nullptr);
    EXPECT_EQ(cardMenu->item(28338), nullptr);
}

}  // namespace
}  // namespace qf
