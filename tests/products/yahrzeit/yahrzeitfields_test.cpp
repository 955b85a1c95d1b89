// The yahrzeit editor's date fields: added from the canvas menu, dedicated
// and undedicated from the field menu, filled by the Hebrew-dates command,
// stored with the design, and printed as horizontal lists.
#include "products/yahrzeit/yahrzeitfields.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QMdiArea>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryFile>

#include "controls/datepicker.h"
#include "controls/editorprompts.h"
#include "controls/picturecontrols.h"
#include "controls/rotatedtextcontrol.h"
#include "products/yahrzeit/dlgyahr.h"
#include "products/yahrzeit/yahrdel.h"
#include "products/yahrzeit/yahrzeitshell.h"
#include "products/yahrzeit/yahrzeittextkind.h"
#include "runtime/richtext/richedit.h"

namespace qf {
namespace {

// The descriptor is one 80-character record: 71 blanks, the alignment at position 72, the
// orientation letter at 73, then seven more characters. R and L must come through as they are; C,
// a blank and the unknown X must all come out as C, both from orientation() and in the CROT() of
// the control that create() builds.
TEST(YahrzeitTextKind, HorizontalForEveryLetterButRightAndLeft) {
    const YahrzeitTextKind kind;
    QWidget canvas;
    canvas.resize(400, 400);
    for (const auto& [letter, orientation] : QList<QPair<QChar, QChar>>{
             {u'R', u'R'}, {u'L', u'L'}, {u'C', u'C'}, {u' ', u'C'}, {u'X', u'C'}}) {
        SCOPED_TRACE(QString(letter).toStdString());
        ObjectDescriptor d(QString(71, u' ') + u'L' + letter + QStringLiteral("D00000D"));
        d.setBox(QRect(10, 10, 100, 60), ObjectDescriptor::Padding::Zeros);
        EXPECT_EQ(kind.orientation(d), orientation);
        std::unique_ptr<QWidget> control(kind.create(&canvas, 1, d));
        auto* rotated = qobject_cast<DECONTROL*>(control.get());
        ASSERT_NE(rotated, nullptr);
        EXPECT_EQ(rotated->CROT(), QString(orientation));
    }
    EXPECT_EQ(kind.menuClass(SelectMode), QStringLiteral("YDMENU"));
    EXPECT_EQ(kind.menuClass(TextMode), QStringLiteral("DEMENU"));
}

// Menu items name the method they run as text, so a renamed or removed one would still compile.
// The lookup in the meta-object turns that into a test failure: indexOfMethod gives -1 when
// YAHRZEIT has no slot or invokable method of that name without arguments.
TEST(YahrzeitMenus, EveryItemIsAnsweredByTheYahrzeitEditor) {
    for (const char* menuClass : {"DYMENU", "YDMENU", "DMENU", "DEMENU"}) {
        ContextMenu menu(QString::fromLatin1(menuClass), nullptr);
        for (int id : menu.itemIds()) {
            const QByteArray method = menu.method(id).toLatin1();
            // An item without a method name has nothing to look up; with "()" added it would be
            // searched for as a method without a name and fail.
            if (method.isEmpty()) continue;
            EXPECT_GE(YAHRZEIT::staticMetaObject.indexOfMethod(
                          QMetaObject::normalizedSignature(method + "()")),
                      0)
                << menuClass << ' ' << method.constData();
        }
    }
    // Looked up by itself, so the command is required whether or not one of the four menus names
    // it.
    EXPECT_GE(YAHRZEIT::staticMetaObject.indexOfMethod("HEBREWDATES()"), 0);
}

// The values are compared as numbers, not as text: slot 3 matches both "3" and "00003", while
// "31", which only begins with a 3, stays. Slot 12 matches "   12" in spite of the leading blanks.
// A cleared value becomes five blanks, not an empty string.
TEST(YahrzeitFieldValues, ValuesNamingTheSlotAreCleared) {
    QObject owner;
    owner.setProperty("HDDFIELD", QStringLiteral("3"));
    owner.setProperty("AD10FIELD", QStringLiteral("   12"));
    owner.setProperty("AD01FIELD", QStringLiteral("00003"));
    owner.setProperty("AD20FIELD", QStringLiteral("31"));
    _YAHRDEL(&owner, 3);
    EXPECT_EQ(owner.property("HDDFIELD").toString(), QStringLiteral("     "));
    EXPECT_EQ(owner.property("AD10FIELD").toString(), QStringLiteral("   12"));
    EXPECT_EQ(owner.property("AD01FIELD").toString(), QStringLiteral("     "));
    EXPECT_EQ(owner.property("AD20FIELD").toString(), QStringLiteral("31"));
    _YAHRDEL(&owner, 12);
    EXPECT_EQ(owner.property("AD10FIELD").toString(), QStringLiteral("     "));
    // An owner without the values keeps without them; no owner, nothing.
    QObject bare;
    // Slot 0 is the telling number here: a missing property reads as empty text, and empty text
    // converts to 0, so a plain comparison would match. Writing the blanks would then create the
    // dynamic property, which the isValid check would notice.
    _YAHRDEL(&bare, 0);
    EXPECT_FALSE(bare.property("HDDFIELD").isValid());
    _YAHRDEL(nullptr, 1);
}

// Reads results back with outside tools, python3-dbfread for the table and pdftotext for the
// paper, so that an error made alike in the program's own writing and reading cannot hide. It also
// builds the field records that the tests store as ready-made designs.
class YahrzeitFieldsTest : public test::YahrzeitShellTest {
protected:
    // The design records' OB and OT columns as python3-dbfread reads them:
    // by trimmed LODE, [[OB1, OT1], [OB2, OT2], ...] of the filled slots.
    QJsonObject storedSlots() const {
        // Blank OB columns are left out, so entry n - 1 of a design is slot n only while the
        // filled slots run from 1 without a gap. An empty OT may arrive as None and is turned into
        // an empty string. json.dumps escapes letters outside ASCII, so the console encoding does
        // not matter.
        QProcess python;
        python.start(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import json, sys\n"
                            "from dbfread import DBF\n"
                            "out = {}\n"
                            "for r in DBF(sys.argv[1], encoding='cp1252'):\n"
                            "    out[r['LODE'].strip()] = [[r['OB%d' % n], r['OT%d' % n] or '']"
                            " for n in range(1, 43) if r['OB%d' % n].strip()]\n"
                            "print(json.dumps(out))\n"),
             path(QStringLiteral("layout.dbf"))});
        // A timeout gives an empty object, and so does a failed script, since its output is then
        // no JSON object. Callers must check the size of what they look up before they index into
        // it.
        if (!python.waitForFinished(30000)) return {};
        return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    }

    // The text of a PDF with each word's box (pdftotext -bbox), as
    // (word, left, top) in points, in reading order.
    struct Word {
        QString text;
        double left = 0, top = 0;
    };
    // Takes each word as it stands in the HTML that pdftotext writes, so a character such as an
    // ampersand stays an entity. The words the tests look for consist of letters and digits only,
    // which need no decoding.
    static QList<Word> pdfWords(const QString& pdf) {
        QProcess tool;
        tool.start(QStringLiteral("pdftotext"),
                   {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        // A timeout or a failing exit code gives an empty list, so callers assert how many words
        // they found before using positions.
        if (!tool.waitForFinished(60000) || tool.exitCode() != 0) return {};
        const QString html = QString::fromUtf8(tool.readAllStandardOutput());
        static const QRegularExpression word(
            QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>([^<]*)</word>)re"));
        QList<Word> words;
        for (auto m = word.globalMatch(html); m.hasNext();) {
            const auto match = m.next();
            words.append(
                {match.captured(3), match.captured(1).toDouble(), match.captured(2).toDouble()});
        }
        return words;
    }

    using Columns = QList<QPair<QString, QString>>;
    // Slots 1-4 of a stored design: a field of each dedication (all 20
    // anniversaries, the Hebrew date, 1-10, 11-20) showing its placeholder.
    static Columns dedicatedFields() {
        // The pairs alternate OB and OT, slot by slot, so the text of slot n is at index 2n - 1:
        // slot 3 has "Date\r\n1-10" at index 5. A test below reads the placeholders by that rule,
        // so the order matters. Note that slot 1 holds code 2 and slot 2 code 1.
        return {{"OB1", field({100, 100, 300, 400}, u'L', u'2', "Courier New")},
                {"OT1", "Date\r\n1-20"},
                {"OB2", field({100, 900, 300, 60}, u'C', u'1', "Courier New")},
                {"OT2", "Date"},
                {"OB3", field({450, 100, 300, 200}, u'L', u'3', "Courier New")},
                {"OT3", "Date\r\n1-10"},
                {"OB4", field({450, 400, 300, 200}, u'L', u'4', "Courier New")},
                {"OT4", "Date\r\n11-20"}};
    }

    // A text field of the yahrzeit editor for a stored design.
    static QString field(const QRect& box, QChar align, QChar code, const QString& face) {
        // Builds the 80 characters in order: 10 + 32 + 9 make the font head (1-51), 20 blanks hold
        // the place of the box (52-71), then the alignment (72), the orientation C (73), the
        // dedication code (79) and the closing D (80). leftJustified pads but does not cut, so a
        // face longer than 32 characters would shift all that follows.
        ObjectDescriptor d(QStringLiteral("10-1370000") + face.leftJustified(32) +
                           QStringLiteral("000000000") + QString(20, u' ') + align +
                           QStringLiteral("CD0000") + code + u'D');
        // Writes x, y, width and height into the 20 blanks as four zero-filled numbers of five
        // digits: the box (100, 100, 300, 400) becomes 00100001000030000400.
        d.setBox(box, ObjectDescriptor::Padding::Zeros);
        return d.text();
    }
};

// Follows six new fields through each form they take: the descriptor in the slot, the control on
// the canvas, and the OB and OT columns of the saved table. It ends with the case where no slot is
// left.
TEST_F(YahrzeitFieldsTest, DateFieldsAddedFromTheCanvasMenuAreStoredAsBuilt) {
    YAHRZEIT* e = openYahr(QStringLiteral("YZ01"));
    ASSERT_NE(e, nullptr);
    // One menu item and what it must build. The point clicked becomes the x and y of the new
    // field's box, and head and tail are the record on either side of that box.
    struct Add {
        int item;
        QPoint at;
        QString head;  // font head, positions 1-51
        QString tail;  // positions 72-80
        QString text;
    };
    const QString courier = QStringLiteral("10-1370000Courier New                     000000000");
    const QString arial = QStringLiteral("10-1370000Arial                           000000000");
    // The four date items differ in the code, the next to last character of the tail, and in the
    // placeholder. The two TEXT items have code 0, so they are not dedicated, and differ in the
    // orientation, the second character of the tail. The order here is also the order of the
    // slots, since each item takes the next free one.
    const QList<Add> adds = {
        {9902, {100, 900}, courier, "CCD00001D", "Date"},
        {9903, {300, 900}, courier, "CCD00002D", "Date\r\n1-20"},
        {9904, {100, 700}, courier, "CCD00003D", "Date\r\n1-10"},
        {9905, {300, 700}, courier, "CCD00004D", "Date\r\n11-20"},
        {9907, {100, 500}, arial, "CRD00000D", "TEXT"},
        {9908, {300, 500}, arial, "CLD00000D", "TEXT"},
    };
    for (const Add& a : adds) {
        SCOPED_TRACE(a.item);
        ContextMenu* menu = rightClick(*e, a.at);
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->menuClass(), QStringLiteral("DYMENU"));
        ASSERT_TRUE(menu->item(a.item)->isEnabled());
        // Cleared before each item, so that each one is shown to mark the design as changed and
        // does not profit from the one before.
        e->LCHANGE = false;
        menu->item(a.item)->trigger();
        EXPECT_TRUE(e->LCHANGE);
    }
    ASSERT_EQ(e->ALAYOUT.filledCount(), adds.size());
    for (int n = 1; n <= adds.size(); ++n) {
        const Add& a = adds[n - 1];
        SCOPED_TRACE(n);
        // New objects write their numbers zero-filled.
        const QString geometry = QStringLiteral("%1%2%3")
                                     .arg(a.at.x(), 5, 10, QChar(u'0'))
                                     .arg(a.at.y(), 5, 10, QChar(u'0'))
                                     .arg(QStringLiteral("0005000050"));
        // New fields are 50 by 50. For the first entry the middle part is 00100, 00900, 00050,
        // 00050, which puts 20 characters between the 51 of the head and the 9 of the tail.
        EXPECT_EQ(e->ALAYOUT[n].descriptor.text(), a.head + geometry + a.tail);
        auto* control = qobject_cast<DECONTROL*>(e->ALAYOUT[n].control.data());
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->CTEXT(), a.text);
        EXPECT_EQ(e->ALAYOUT[n].text, a.text);
        // The orientation is the second character of the tail, position 73 of the record.
        EXPECT_EQ(control->CROT(), a.tail.mid(1, 1));
        EXPECT_TRUE(control->isVisible());
        EXPECT_FALSE(control->isEnabled());
    }

    ASSERT_TRUE(saveAs(*e, QStringLiteral("Rosen")));
    const QJsonArray stored = storedSlots().value(QStringLiteral("Rosen")).toArray();
    ASSERT_EQ(stored.size(), adds.size());
    for (int n = 1; n <= adds.size(); ++n) {
        const Add& a = adds[n - 1];
        SCOPED_TRACE(n);
        const QString ob = stored[n - 1].toArray()[0].toString();
        // The length is asserted before the cuts below, as they count on fixed positions; at()
        // beyond the end of a QString is not allowed.
        ASSERT_EQ(ob.size(), 80);
        EXPECT_EQ(ob.left(51), a.head);
        // Read as numbers, so this holds for zero-filled as well as blank-padded digits. Offsets
        // 51 and 56 count from zero and are positions 52 and 57 of the record.
        EXPECT_EQ(ob.mid(51, 5).trimmed().toInt(), a.at.x());
        EXPECT_EQ(ob.mid(56, 5).trimmed().toInt(), a.at.y());
        EXPECT_EQ(ob.mid(71), a.tail);
        EXPECT_EQ(ob.at(78), a.tail.at(7)) << "the dedication code";
        EXPECT_EQ(stored[n - 1].toArray()[1].toString(), a.text) << "CR LF kept";
    }

    // All slots taken: the date items add nothing.
    e->OUTOFOBJECTS = false;
    while (e->ALAYOUT.firstFree() > 0) e->ADDDESC();
    // The loop above ends when firstFree() no longer gives a positive slot number, so it relies on
    // each ADDDESC() taking a slot. The copy is made after that, with all slots filled, so that
    // any slot overwritten by the next call shows up.
    const ObjectSlots before = e->ALAYOUT;
    e->ADDDESCA20();
    EXPECT_TRUE(e->OUTOFOBJECTS);
    for (int n = 1; n <= ObjectSlots::kCount; ++n)
        EXPECT_EQ(e->ALAYOUT[n].descriptor, before.at(n).descriptor) << n;
}

// Choosing the code a field already has takes it back to 0; choosing another one replaces it at
// once, with no need to undedicate first. The three slots stand for the kinds treated differently:
// a rotated text, a picture and a rich text.
TEST_F(YahrzeitFieldsTest, DedicationTogglesAndReplaces) {
    const QString picture = blackPicture(QSize(10, 10));
    ObjectDescriptor image;
    image.setType(ObjectDescriptor::kPicture);
    image.setBox(QRect(500, 100, 100, 100), ObjectDescriptor::Padding::Zeros);
    ObjectDescriptor rich(QString(71, u' ') + QStringLiteral("C0000000R"));
    rich.setBox(QRect(100, 500, 300, 100), ObjectDescriptor::Padding::Zeros);
    ASSERT_NE(test::addDesign("YZ01", "Katz", "2026010110:00:00",
                              {{"OB1", field({100, 100, 200, 80}, u'C', u'0', "Arial")},
                               {"OT1", "In memory"},
                               {"OB2", image.text()},
                               {"OT2", picture},
                               {"OB3", rich.text()},
                               {"OT3", "Beloved father"}}),
              0u);
    YAHRZEIT* e = openYahr(QStringLiteral("YZ01"), QStringLiteral("Katz"));
    ASSERT_NE(e, nullptr);
    e->EDITLAYOUT();
    QWidget* text = e->ALAYOUT[1].control;
    auto* rotated = qobject_cast<DECONTROL*>(text);
    ASSERT_NE(rotated, nullptr);

    // "Dedicate field to first 10 aniversaries" twice, from the field menu.
    click(*e, {150, 140}, Qt::LeftButton);
    // The point (150, 140) lies inside the first field's box, which starts at (100, 100) and is
    // 200 by 80. The commands of the field menu work on OSELEDIT, so the steps below need this
    // selection.
    ASSERT_EQ(e->OSELEDIT, text);
    struct Step {
        int item;
        QChar code;
        const char* text;
    };
    // The code runs 0, 3, 0, 1, 4. The second 28168 clears the code but leaves the placeholder
    // "Date\r\n1-10" in the field; the last step goes from 1 straight to 4 and replaces the text
    // as well.
    for (const Step& s : {Step{28168, u'3', "Date\r\n1-10"}, Step{28168, u'0', "Date\r\n1-10"},
                          Step{28166, u'1', "Date"}, Step{28169, u'4', "Date\r\n11-20"}}) {
        SCOPED_TRACE(s.item);
        ContextMenu* menu = rightClick(*e, {150, 140});
        ASSERT_NE(menu, nullptr);
        e->LCHANGE = false;
        menu->item(s.item)->trigger();
        EXPECT_TRUE(e->LCHANGE);
        // The code, the control's text and the slot's text are three separate places that must
        // change together.
        EXPECT_EQ(dedicationCode(e->ALAYOUT[1].descriptor), s.code);
        EXPECT_EQ(rotated->CTEXT(), QString::fromLatin1(s.text));
        EXPECT_EQ(e->ALAYOUT[1].text, QString::fromLatin1(s.text));
    }
    // Nothing else changes (a click rewrites the box blank-padded).
    const ObjectDescriptor stored(field({100, 100, 200, 80}, u'C', u'0', "Arial"));
    // The record is compared in parts because the digits of the box may be padded differently
    // after a click: the head as text, the box as numbers.
    EXPECT_EQ(e->ALAYOUT[1].descriptor.field(1, 51).toStdString(),
              stored.field(1, 51).toStdString());
    EXPECT_EQ(e->ALAYOUT[1].descriptor.box(), stored.box());
    // Seven characters from position 72 end at 78, just before the dedication code at 79, the one
    // part that is meant to differ.
    EXPECT_EQ(e->ALAYOUT[1].descriptor.field(72, 7).toStdString(),
              stored.field(72, 7).toStdString());

    // A rich text takes the code and keeps what it shows.
    auto* note = qobject_cast<RICHEDIT20*>(e->ALAYOUT[3].control.data());
    ASSERT_NE(note, nullptr);
    // Selected by assignment instead of a click, as the command reads only which control is
    // selected.
    e->OSELEDIT = note;
    e->SETAD20();
    EXPECT_EQ(dedicationCode(e->ALAYOUT[3].descriptor), u'2');
    // The two texts of a rich control part ways here: CTEXT() takes the placeholder, while
    // plainText(), what the user sees, keeps the words.
    EXPECT_EQ(note->CTEXT(), QStringLiteral("Date\r\n1-20"));
    EXPECT_EQ(note->plainText(), QStringLiteral("Beloved father"));

    // A picture, nothing selected, or a field the design does not hold:
    // nothing changes.
    DECONTROL stray(e->CANVAS());
    // The stray control is a child of the canvas like a real field, but no slot refers to it, so
    // the command finds no descriptor to change. The null entry stands for nothing being selected.
    for (QWidget* selected : {e->ALAYOUT[2].control.data(), static_cast<QWidget*>(nullptr),
                              static_cast<QWidget*>(&stray)}) {
        e->OSELEDIT = selected;
        e->LCHANGE = false;
        const ObjectSlots before = e->ALAYOUT;
        e->SETHDD();
        EXPECT_FALSE(e->LCHANGE);
        // Slots 1 to 3 are the ones this design fills, so a code written to the wrong field would
        // be caught too.
        for (int n = 1; n <= 3; ++n) EXPECT_EQ(e->ALAYOUT[n].descriptor, before.at(n).descriptor);
    }
    EXPECT_EQ(stray.CTEXT(), QString());
}

// Six slots: one for each of the four codes, an ordinary text with code 0 that must keep its
// words, and a rich text with code 1 that must take the Hebrew date like the rotated text in slot
// 2.
TEST_F(YahrzeitFieldsTest, HebrewDatesFillEveryDedicatedField) {
    ObjectDescriptor rich(QString(71, u' ') + QStringLiteral("C0000001R"));
    rich.setBox(QRect(450, 900, 300, 60), ObjectDescriptor::Padding::Zeros);
    ASSERT_NE(test::addDesign("YZ01", "Gold", "2026010110:00:00",
                              dedicatedFields() +
                                  Columns{{"OB5", field({100, 600, 300, 60}, u'C', u'0', "Arial")},
                                          {"OT5", "Sarah Gold"},
                                          {"OB6", rich.text()},
                                          {"OT6", "placeholder"}}),
              0u);
    YAHRZEIT* e = openYahr(QStringLiteral("YZ01"), QStringLiteral("Gold"));
    ASSERT_NE(e, nullptr);
    // Makes this editor the active window before the toolbar is used; the button is then expected
    // to be enabled.
    shell_->CANVASAREA()->setActiveSubWindow(e);
    QAction* button = shell_->TOOLBAR()->item(HebrewDatesItem);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());

    // Cancel changes nothing.
    test::onNextModal([](QWidget* w) {
        // The callback is set before the button is triggered, because the dialog is modal and
        // trigger() does not come back until it closes. An ASSERT in here leaves only the
        // callback, not the test.
        auto* d = qobject_cast<DLGYAHR*>(w);
        ASSERT_NE(d, nullptr);
        d->findChild<QPushButton*>("PUSHBUTTON3")->click();
    });
    button->trigger();
    EXPECT_FALSE(e->LCHANGE);
    EXPECT_EQ(e->ALAYOUT[2].text, QStringLiteral("Date"));

    // A death on 15 January 2025, the calendar from 2026; the dialog's
    // texts go into the fields of their codes.
    DLGYAHR* seen = nullptr;
    // Copied while the dialog is open, since it need not exist once trigger() has returned. For
    // the same reason seen is only compared with null afterwards and not used to reach the dialog.
    QString hebrew, all, first, second;
    test::onNextModal([&](QWidget* w) {
        auto* d = qobject_cast<DLGYAHR*>(w);
        ASSERT_NE(d, nullptr);
        seen = d;
        d->dateField()->setText(QStringLiteral("01/15/2025"));
        d->startYearField()->setText(QStringLiteral("2026"));
        // PUSHBUTTON1 calculates and PUSHBUTTON2 returns the dates. The order matters, as Return
        // hands over what Calculate has put into the dialog, and the texts are read after both.
        d->findChild<QPushButton*>("PUSHBUTTON1")->click();
        d->findChild<QPushButton*>("PUSHBUTTON2")->click();
        hebrew = d->CHDDTEXT;
        all = d->CAD20TEXT;
        first = d->CAD01TEXT;
        second = d->CAD10TEXT;
    });
    button->trigger();
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(hebrew, QStringLiteral("Tevet 15, 5785"));
    const QStringList lines = all.split(QStringLiteral("\r\n"));
    // Exactly 20 parts also shows that the full list has no line break at its end; with one, split
    // would give an empty 21st part.
    ASSERT_EQ(lines.size(), 20);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("2026"))) << lines[0].toStdString();
    EXPECT_EQ(first, lines.mid(0, 10).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    EXPECT_EQ(second, lines.mid(10).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));

    // Valid for slots with a rotated text only: for the rich text in slot 6 the cast gives null,
    // so that one is read by itself below.
    const auto shown = [e](int n) {
        return qobject_cast<DECONTROL*>(e->ALAYOUT[n].control.data())->CTEXT();
    };
    EXPECT_EQ(shown(1), all);
    EXPECT_EQ(shown(2), hebrew);
    EXPECT_EQ(shown(3), first);
    EXPECT_EQ(shown(4), second);
    EXPECT_EQ(shown(5), QStringLiteral("Sarah Gold"));
    // The slot keeps its own copy of the text next to the control's, and both must hold the dates.
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(e->ALAYOUT[n].text, shown(n)) << n;
    auto* note = qobject_cast<RICHEDIT20*>(e->ALAYOUT[6].control.data());
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->plainText(), hebrew);
    EXPECT_TRUE(e->LCHANGE);

    // Closing asks to save.
    rt::MessageScript ask;
    ask.answer(rt::MessageAnswer::Cancel);
    // Cancel is the scripted answer, so the editor refuses to close. It stays open and changed,
    // which the save below relies on.
    EXPECT_FALSE(e->QUERYCLOSE());
    ASSERT_EQ(ask.shown().size(), 1);
    EXPECT_EQ(ask.shown()[0].caption, QStringLiteral("Changes to Yahrzeit Calendars"));

    // Saved and opened again, the codes and the dates are there.
    ASSERT_TRUE(saveAs(*e, QStringLiteral("Gold Dates")));
    YAHRZEIT* again = openYahr(QStringLiteral("YZ01"), QStringLiteral("Gold Dates"));
    ASSERT_NE(again, nullptr);
    // The first window is still open, so this makes sure that a second editor was read from the
    // table; comparing a window with itself would prove nothing.
    ASSERT_NE(again, e);
    // Stops at slot 5, because slot 6 is a rich text and the cast to DECONTROL would fail.
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(dedicationCode(again->ALAYOUT[n].descriptor),
                  dedicationCode(e->ALAYOUT[n].descriptor));
        auto* control = qobject_cast<DECONTROL*>(again->ALAYOUT[n].control.data());
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->CTEXT(), shown(n));
        EXPECT_EQ(control->CROT(), QStringLiteral("C"));
    }
}

// A design with no field dedicated to the dates: Return says they would go
// nowhere and how to make a place for them, and keeps the dialog open with
// the dates, rather than closing on them unseen; the design is unchanged.
TEST_F(YahrzeitFieldsTest, ReturnWithoutADedicatedFieldSaysSoAndKeepsTheDates) {
    // The only field has code 0, so none of the dates has a place to go.
    ASSERT_NE(test::addDesign("YZ01", "Plain", "2026010110:00:00",
                              {{"OB1", field({100, 600, 300, 60}, u'C', u'0', "Arial")},
                               {"OT1", "Sarah Gold"}}),
              0u);
    YAHRZEIT* e = openYahr(QStringLiteral("YZ01"), QStringLiteral("Plain"));
    ASSERT_NE(e, nullptr);
    shell_->CANVASAREA()->setActiveSubWindow(e);
    rt::MessageScript script;
    bool stayed = false;
    QString kept;
    test::onNextModal([&](QWidget* w) {
        auto* d = qobject_cast<DLGYAHR*>(w);
        ASSERT_NE(d, nullptr);
        d->dateField()->setText(QStringLiteral("01/15/2025"));
        d->findChild<QPushButton*>("PUSHBUTTON1")->click();
        d->findChild<QPushButton*>("PUSHBUTTON2")->click();
        // Has to be read between Return and Cancel. A RESULT of 0 together with a visible dialog
        // means that Return did not end it.
        stayed = d->isVisible() && d->RESULT == 0;
        kept = d->hebrewDateField()->text();
        // Cancel ends the modal dialog; without it HEBREWDATES() below would not come back.
        d->findChild<QPushButton*>("PUSHBUTTON3")->click();
    });
    e->HEBREWDATES();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(kept, QStringLiteral("Tevet 15, 5785"));
    // One message in all: Return gives it, and neither Calculate nor Cancel adds another.
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_TRUE(script.shown()[0].text.startsWith(
        "No field of this design is dedicated to the Hebrew dates, so the dates have nowhere "
        "to go."))
        << script.shown()[0].text.toStdString();
    EXPECT_FALSE(e->LCHANGE);
    EXPECT_EQ(qobject_cast<DECONTROL*>(e->ALAYOUT[1].control.data())->CTEXT(), "Sarah Gold");
}

// A rotated text keeps the dates as they are, in the design's table; a rich
// text stores any letter. So Return refuses a letter the table cannot store
// only in a text that goes into a rotated text, and keeps the dialog open.
TEST_F(YahrzeitFieldsTest, HebrewLettersGoIntoRichTextsOnly) {
    // The two codes are split by kind of field: the Hebrew date (code 1) goes into this rich text,
    // the full list (code 2) into a rotated text. The same letters can therefore be tried on
    // either side.
    ObjectDescriptor rich(QString(71, u' ') + QStringLiteral("C0000001R"));
    rich.setBox(QRect(450, 900, 300, 60), ObjectDescriptor::Padding::Zeros);
    ASSERT_NE(test::addDesign("YZ01", "Levi", "2026010110:00:00",
                              {{"OB1", rich.text()},
                               {"OT1", "placeholder"},
                               {"OB2", field({100, 100, 300, 400}, u'L', u'2', "Courier New")},
                               {"OT2", "Date\r\n1-20"}}),
              0u);
    YAHRZEIT* e = openYahr(QStringLiteral("YZ01"), QStringLiteral("Levi"));
    ASSERT_NE(e, nullptr);
    shell_->CANVASAREA()->setActiveSubWindow(e);
    const QString hebrew = QStringLiteral(u"\u05d8\u05f4\u05d5 \u05d8\u05d1\u05ea");
    rt::MessageScript script;
    // Started at -1, so that a callback that did not run cannot be taken for a RESULT of 0, which
    // means the dialog is still open.
    int results[2] = {-1, -1};
    test::onNextModal([&](QWidget* w) {
        auto* d = qobject_cast<DLGYAHR*>(w);
        ASSERT_NE(d, nullptr);
        d->dateField()->setText(QStringLiteral("01/15/2025"));
        d->startYearField()->setText(QStringLiteral("2026"));
        d->findChild<QPushButton*>("PUSHBUTTON1")->click();
        // The list goes into the rotated text: refused.
        const QString list = d->anniversaryList()->toPlainText();
        // One text with Hebrew letters at its end is enough for a refusal, though the rest of the
        // list could be stored.
        d->anniversaryList()->setPlainText(list + hebrew);
        d->findChild<QPushButton*>("PUSHBUTTON2")->click();
        results[0] = d->RESULT;
        EXPECT_TRUE(d->isVisible());
        // The Hebrew date goes into the rich text: taken.
        d->anniversaryList()->setPlainText(list);
        // The list has been put back to its plain form first; otherwise the second Return would be
        // refused for the list again and say nothing about this entry.
        d->hebrewDateField()->setText(hebrew);
        d->findChild<QPushButton*>("PUSHBUTTON2")->click();
        results[1] = d->RESULT;
    });
    e->HEBREWDATES();
    EXPECT_EQ(results[0], 0);
    // 2 is the RESULT after a Return that was accepted, against 0 while the dialog stays open.
    EXPECT_EQ(results[1], 2);
    // A single message means that only the list was objected to; the second Return passed without
    // one.
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_TRUE(script.shown()[0].text.startsWith("The list of anniversary dates holds"))
        << script.shown()[0].text.toStdString();
    auto* note = qobject_cast<RICHEDIT20*>(e->ALAYOUT[1].control.data());
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->plainText(), hebrew);
    // Saved with the Hebrew letters, and read back so.
    ASSERT_TRUE(saveAs(*e, QStringLiteral("Levi Dates")));
    YAHRZEIT* again = openYahr(QStringLiteral("YZ01"), QStringLiteral("Levi Dates"));
    ASSERT_NE(again, nullptr);
    auto* stored = qobject_cast<RICHEDIT20*>(again->ALAYOUT[1].control.data());
    ASSERT_NE(stored, nullptr);
    // The letters must survive the table as well as the screen, so they are read from a second
    // editor opened on the saved design.
    EXPECT_EQ(stored->plainText(), hebrew);
}

// What reaches the design are the dates of the entries the dialog shows:
// after an unreadable entry Return refuses and the placeholders stay; with
// After sunset ticked since Calculate it refuses until Calculate is pressed
// again, and the fields then hold what a fresh calculation gives.
TEST_F(YahrzeitFieldsTest, ReturnFillsTheFieldsWithTheDatesOfWhatIsShown) {
    ASSERT_NE(test::addDesign("YZ01", "Stern", "2026010110:00:00", dedicatedFields()), 0u);
    YAHRZEIT* e = openYahr(QStringLiteral("YZ01"), QStringLiteral("Stern"));
    ASSERT_NE(e, nullptr);
    shell_->CANVASAREA()->setActiveSubWindow(e);
    QAction* hebrewDates = shell_->TOOLBAR()->item(HebrewDatesItem);
    ASSERT_NE(hebrewDates, nullptr);
    const auto shown = [e](int n) {
        return qobject_cast<DECONTROL*>(e->ALAYOUT[n].control.data())->CTEXT();
    };
    // Finds a button by its object name. A name the dialog does not have gives null, so the names
    // must match those of the dialog.
    const auto press = [](DLGYAHR& d, const char* name) {
        d.findChild<QPushButton*>(QLatin1String(name))->click();
    };

    // One script covers both dialogs, so its count adds up: 2 messages after the first, 3 after
    // the second.
    rt::MessageScript script;
    bool stayed = false;
    test::onNextModal([&](QWidget* w) {
        auto* d = qobject_cast<DLGYAHR*>(w);
        ASSERT_NE(d, nullptr);
        // There is no month 13 and no day 45, so the entry cannot be read as a date. Calculate and
        // Return each answer with a message, which makes the two counted below.
        d->dateField()->setText(QStringLiteral("13/45/2024"));
        press(*d, "PUSHBUTTON1");
        press(*d, "PUSHBUTTON2");
        stayed = d->isVisible();
        press(*d, "PUSHBUTTON3");
    });
    hebrewDates->trigger();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(script.shown().size(), 2);
    EXPECT_FALSE(e->LCHANGE);
    // Index 2n - 1 is the OT text of slot n in dedicatedFields(), so each field must still show
    // its own placeholder.
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(shown(n), dedicatedFields()[2 * n - 1].second) << n;

    // Reset, as the first dialog has left it true.
    stayed = false;
    test::onNextModal([&](QWidget* w) {
        auto* d = qobject_cast<DLGYAHR*>(w);
        ASSERT_NE(d, nullptr);
        d->dateField()->setText(QStringLiteral("10/17/2024"));
        d->startYearField()->setText(QStringLiteral("2024"));
        press(*d, "PUSHBUTTON1");
        // Ticked after Calculate, so the dates in the dialog no longer belong to its entries. The
        // Return that follows is refused with the third message; the second Calculate brings them
        // into line and the second Return is accepted.
        d->afterSunsetBox()->setChecked(true);
        press(*d, "PUSHBUTTON2");
        stayed = d->isVisible();
        press(*d, "PUSHBUTTON1");
        press(*d, "PUSHBUTTON2");
    });
    hebrewDates->trigger();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(script.shown().size(), 3);
    EXPECT_TRUE(e->LCHANGE);

    // A dialog that is not shown, worked through its methods instead of its buttons. It gives the
    // expected texts on its own, so the fields are compared with a calculation that had the box
    // ticked from the start.
    DLGYAHR fresh;
    fresh.dateField()->setText(QStringLiteral("10/17/2024"));
    fresh.startYearField()->setText(QStringLiteral("2024"));
    fresh.afterSunsetBox()->setChecked(true);
    fresh.calculate();
    fresh.returnDates();
    // 17 October 2024 is Tishri 15, 5785; after sunset the next Hebrew day has begun, hence Tishri
    // 16.
    EXPECT_EQ(fresh.CHDDTEXT, QStringLiteral("Tishri 16, 5785"));
    // The list is asked for from 2024 but begins in 2025: the death itself falls in October 2024,
    // and Tishri 16 comes round again on 8 October 2025.
    EXPECT_TRUE(fresh.CAD20TEXT.startsWith(QStringLiteral("2025  Wednesday  Oct  8\r\n")))
        << fresh.CAD20TEXT.left(30).toStdString();
    EXPECT_EQ(shown(1), fresh.CAD20TEXT);
    EXPECT_EQ(shown(2), fresh.CHDDTEXT);
    EXPECT_EQ(shown(3), fresh.CAD01TEXT);
    EXPECT_EQ(shown(4), fresh.CAD10TEXT);
}

// Checks the paper by the positions of the words: the order and left edge of a long list, and the
// height of a line that holds only blanks.
TEST_F(YahrzeitFieldsTest, HorizontalListsPrintLineByLine) {
    // Twenty dated lines left-aligned, and a field with an empty middle line.
    QStringList dates;
    // Gives Year2026 to Year2045. None of them holds a blank, so pdftotext reports each line as
    // one word with one box.
    for (int i = 1; i <= 20; ++i) dates << QStringLiteral("Year%1").arg(2025 + i);
    ASSERT_NE(test::addDesign("YZ01", "List", "2026010110:00:00",
                              {{"OB1", field({100, 200, 400, 700}, u'L', u'2', "Courier New")},
                               {"OT1", dates.join(QStringLiteral("\r\n"))},
                               {"OB2", field({600, 600, 200, 200}, u'R', u'0', "Arial")},
                               {"OT2", "Upper\r\n  \r\nLower"},
                               {"OB3", field({600, 300, 200, 200}, u'R', u'0', "Arial")},
                               {"OT3", "Upper\r\nLower"}}),
              0u);
    YAHRZEIT* e = openYahr(QStringLiteral("YZ01"), QStringLiteral("List"));
    ASSERT_NE(e, nullptr);
    printToPdf(*e, 1);

    const QList<Word> words = pdfWords(path("sheet.pdf"));
    QStringList printed;
    QList<Word> years;
    for (const Word& w : words)
        if (w.text.startsWith(QStringLiteral("Year"))) {
            printed << w.text;
            years << w;
        }
    // Comparing the whole list shows at once that no line is missing, printed twice or out of
    // order.
    EXPECT_EQ(printed, dates);
    ASSERT_EQ(years.size(), 20);
    // The item is 100 canvas pixels an inch and lies a quarter inch past
    // the printable area's left edge; each line starts 3 pixels inside the
    // field's left edge.
    const double printableLeft = printableArea(false, 7200).left() / 100.0;
    // The field starts at pixel 100 and the text 3 pixels further in, which is 1.03 inches at 100
    // pixels an inch. Less the quarter inch, 0.78 inch or 56.16 points remain past the printable
    // edge.
    const double expectedLeft = printableLeft + (1.03 - 0.25) * 72;
    for (int i = 0; i < 20; ++i) {
        EXPECT_NEAR(years[i].left, expectedLeft, 0.5) << i;
        if (i > 0) {
            // Tops grow down the page, so each line must lie below the one before.
            EXPECT_GT(years[i].top, years[i - 1].top) << i;
        }
    }
    // The empty line keeps its height: twice the step of the plain pair.
    QList<double> upper, lower;
    for (const Word& w : words) {
        if (w.text == u"Upper") upper << w.top;
        if (w.text == u"Lower") lower << w.top;
    }
    ASSERT_EQ(upper.size(), 2);
    ASSERT_EQ(lower.size(), 2);
    // The field higher on the page first.
    std::sort(upper.begin(), upper.end());
    // Sorting puts the pair nearer the top of the page first. That is the gapped field with y 600,
    // ahead of the plain one with y 300: y in a field's box grows upward, while the tops of the
    // words grow downward.
    std::sort(lower.begin(), lower.end());
    const double gapped = lower[0] - upper[0];
    const double plain = lower[1] - upper[1];
    // Makes sure that the two plain lines are really apart. If both steps were zero, the
    // comparison below would hold without meaning anything.
    EXPECT_GT(plain, 5);
    EXPECT_NEAR(gapped, 2 * plain, 0.5);
}

// The rows of `image` that hold ink, as runs: each line of text is one.
QList<QPair<int, int>> inkBands(const QImage& image) {
    // Works down the rows and either lengthens the last run or starts a new one. Ink in rows 4, 5,
    // 6, 12 and 13 gives (4, 3) and (12, 2). Lines of text whose ink touches would count as one
    // run, and a blank image gives an empty list.
    QList<QPair<int, int>> bands;  // first row, rows
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        // A pixel counts as ink when its gray value is below 128, so the pale edges of smoothed
        // letters are left out. The scan of a row stops at the first such pixel.
        for (int x = 0; x < image.width() && !ink; ++x) ink = qGray(image.pixel(x, y)) < 128;
        if (!ink) continue;
        // The first row plus the number of rows is the row just after the run; if that is y, the
        // ink goes on without a gap.
        if (!bands.isEmpty() && bands.last().first + bands.last().second == y)
            ++bands.last().second;
        else
            bands.append({y, 1});
    }
    return bands;
}

// A list of twenty dates in a field too short for it: the screen (the
// field's control in select mode) and the paper (the design picture the
// printer plays) show the same lines at the same places, each whole, for a
// field that cuts a line, one that holds ten lines exactly and one between.
TEST_F(YahrzeitFieldsTest, DateListShowsOnScreenTheLinesItPrints) {
    QStringList dates;
    // Runs from 11/6/2026 to 11/25/2045. All lines are made of digits and slashes only, so whole
    // lines have ink of the same height and a line cut off at the edge would stand out as shorter.
    for (int i = 1; i <= 20; ++i) dates << QStringLiteral("11/%1/20%2").arg(i + 5).arg(25 + i);
    const QString list = dates.join(QStringLiteral("\r\n"));
    for (const int high : {140, 146, 152, 155}) {
        SCOPED_TRACE(high);
        const QString name = QStringLiteral("List %1").arg(high);
        ASSERT_NE(test::addDesign("YZ01", name, "2026010110:00:00",
                                  {{"OB1", field({100, 300, 300, high}, u'L', u'2', "Courier New")},
                                   {"OT1", list}}),
                  0u);
        YAHRZEIT* e = openYahr(QStringLiteral("YZ01"), name);
        ASSERT_NE(e, nullptr);
        e->EDITLAYOUT();
        QWidget* control = e->ALAYOUT.at(1).control;
        ASSERT_TRUE(control && control->isVisible());
        // Taken from the control itself, so row 0 is the top edge of the field.
        const QList<QPair<int, int>> screen = inkBands(control->grab().toImage());
        QImage sheet(e->CANVAS()->size(), QImage::Format_RGB32);
        // A new QImage has undefined contents, so it is filled first; leftover dark pixels would
        // count as ink.
        sheet.fill(Qt::white);
        {
            // The braces end the painter before the sheet is read below.
            QPainter p(&sheet);
            // Played into a rectangle as large as the canvas, so one unit of the picture is one
            // pixel and the rows can be compared with the screen without scaling.
            e->METAGET().play(p, QRectF(QPointF(0, 0), QSizeF(sheet.size())));
        }
        // The control is placed on the canvas, so its geometry cuts the same field out of the
        // sheet, and both lists of runs count from the field's top edge.
        const QList<QPair<int, int>> paper = inkBands(sheet.copy(control->geometry()));
        EXPECT_EQ(screen, paper);
        // Two blank images would also be equal, so at least nine lines are required. Fewer than 20
        // shows that the field really is too short for the list.
        ASSERT_GE(paper.size(), 9);
        EXPECT_LT(paper.size(), 20);
        // A line cut through by the field's edge would have fewer rows of ink than the first one.
        for (const auto& [top, rows] : paper) EXPECT_EQ(rows, paper.first().second) << top;
    }
}

// A yahrzeit calendar made from the menus: a name, the Hebrew date and the
// twenty anniversaries filled by the dialog, saved, closed, opened again
// from the recent list as it was, and printed.
TEST_F(YahrzeitFieldsTest, FilledCalendarIsReopenedFromTheRecentListAndPrinted) {
    // Starts from a new calendar instead of a stored design, so the fields, the dates, the saving
    // and the printing all depend on what the steps before them produced.
    YAHRZEIT* e = openYahr(QStringLiteral("YZ01"));
    ASSERT_NE(e, nullptr);
    shell_->CANVASAREA()->setActiveSubWindow(e);
    // The items are triggered in this order, so the Hebrew date (9902) takes slot 1 and the twenty
    // anniversaries (9903) slot 2; the checks after reopening rely on it.
    for (const auto& [item, at] : {std::pair{9902, QPoint(100, 900)}, {9903, QPoint(100, 300)}}) {
        ContextMenu* menu = rightClick(*e, at);
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->menuClass(), QStringLiteral("DYMENU"));
        menu->item(item)->trigger();
    }
    // Sets the place for the new field directly, where the other two got theirs from a right
    // click. The rich text then lands in slot 3.
    e->OADPOINT = QPoint(450, 900);
    e->ADDRTEXTFIELD();
    auto* name = qobject_cast<MULTIRICH*>(e->ALAYOUT[3].control.data());
    ASSERT_NE(name, nullptr);
    name->setPlainText(QStringLiteral("Sarah Gold"));
    // The twenty lines need room: the field's corner handle is dragged out.
    e->EDITLAYOUT();
    click(*e, {125, 325}, Qt::LeftButton);
    // The field is still 50 by 50 from (100, 300), so its far corner is at about (150, 350), where
    // the press takes hold of the handle. The click before this one selects the field.
    QTest::mousePress(e->CANVAS(), Qt::LeftButton, {}, widgetPoint(*e, {151, 351}));
    QMouseEvent move(QEvent::MouseMove, widgetPoint(*e, {451, 801}),
                     e->CANVAS()->mapToGlobal(widgetPoint(*e, {451, 801})), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    // The move is built by hand so that it carries the left button as held down, which tells a
    // drag from mere hovering. A move has no button of its own, hence NoButton.
    QApplication::sendEvent(e->CANVAS(), &move);
    QTest::mouseRelease(e->CANVAS(), Qt::LeftButton, {}, widgetPoint(*e, {451, 801}));
    // The drag covers 300 by 450 pixels, so the box of 50 by 50 grows to 350 by 500 while its
    // origin stays.
    ASSERT_EQ(e->ALAYOUT[2].descriptor.box(), QRect(100, 300, 350, 500));
    ASSERT_EQ(e->ALAYOUT.filledCount(), 3);

    QString hebrew, all;
    test::onNextModal([&](QWidget* w) {
        auto* d = qobject_cast<DLGYAHR*>(w);
        ASSERT_NE(d, nullptr);
        d->dateField()->setText(QStringLiteral("01/15/2025"));
        d->startYearField()->setText(QStringLiteral("2026"));
        d->findChild<QPushButton*>("PUSHBUTTON1")->click();
        d->findChild<QPushButton*>("PUSHBUTTON2")->click();
        hebrew = d->CHDDTEXT;
        all = d->CAD20TEXT;
    });
    shell_->TOOLBAR()->item(HebrewDatesItem)->trigger();
    ASSERT_EQ(hebrew, QStringLiteral("Tevet 15, 5785"));
    ASSERT_TRUE(saveAs(*e, QStringLiteral("Gold")));

    QString chooserTitle;
    // Closing the last calendar brings up the chooser, which is modal, so the callback has to be
    // set before close(). Rejecting it leaves the shell without an open window.
    test::onNextModal([&chooserTitle](QWidget* w) {
        chooserTitle = w->windowTitle();
        if (auto* chooser = qobject_cast<QDialog*>(w)) chooser->reject();
    });
    e->close();
    settle();
    EXPECT_EQ(chooserTitle, QStringLiteral("Select a Yahrzeit Calendar"));
    // The count of one window after the recent item is used only means something when none was
    // left here.
    ASSERT_TRUE(shell_->ACHILDWINDOWS.isEmpty());

    QAction* recent = shell_->MENU()->item(13001);
    ASSERT_NE(recent, nullptr);
    // iconText() is the action's text without the mnemonic ampersand, so the check does not depend
    // on which letter is underlined.
    EXPECT_EQ(recent->iconText(), QStringLiteral("Yahrzeit - Gold"));
    recent->trigger();
    ASSERT_EQ(shell_->ACHILDWINDOWS.size(), 1);
    auto* again = qobject_cast<YAHRZEIT*>(shell_->ACHILDWINDOWS.last().data());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->windowTitle(),
              QStringLiteral("Yahrzeit Calendar ") + again->APRINTS.FODE().trimmed() + "  -  Gold");
    ASSERT_EQ(again->ALAYOUT.filledCount(), 3);
    const QStringList texts = {hebrew, all};
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        // The codes follow the slots here: '0' + 1 for the Hebrew date and '0' + 2 for the full
        // list.
        EXPECT_EQ(dedicationCode(again->ALAYOUT[n].descriptor), QChar(u'0' + n));
        auto* control = qobject_cast<DECONTROL*>(again->ALAYOUT[n].control.data());
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->CTEXT(), texts[n - 1]);
    }
    auto* reopened = qobject_cast<MULTIRICH*>(again->ALAYOUT[3].control.data());
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->plainText().trimmed(), QStringLiteral("Sarah Gold"));
    EXPECT_FALSE(again->LCHANGE);
    {
        // Its own script in its own block: an unchanged design must close without asking, so no
        // answer is prepared and none may be needed.
        rt::MessageScript none;
        EXPECT_TRUE(again->QUERYCLOSE());
        EXPECT_TRUE(none.shown().isEmpty());
    }

    printToPdf(*again, 1);
    QProcess tool;
    // The -layout option keeps what stands side by side on the paper on one line of text, so the
    // lines can be compared as printed.
    tool.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-layout"), path(QStringLiteral("sheet.pdf")), QStringLiteral("-")});
    ASSERT_TRUE(tool.waitForFinished(60000));
    const QString printed = QString::fromUtf8(tool.readAllStandardOutput());
    // Each anniversary on a printed line of its own, in order, and the
    // Hebrew date and the name (wrapped in its narrow box) beside them.
    QStringList lines;
    // Runs of blanks are reduced to one on both sides of the comparison, because -layout widens
    // them to show distances.
    for (const QString& line : printed.split(u'\n')) lines.append(line.simplified());
    qsizetype from = 0;
    for (const QString& line : all.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        // indexOf on the list looks for a whole line equal to the date, not for a part of one, so
        // an anniversary that shares its printed line with other text is not found.
        const qsizetype at = lines.indexOf(line.simplified(), from);
        EXPECT_GE(at, 0) << line.toStdString() << "\n" << printed.toStdString();
        // The search goes on after the line just found, which enforces the order. After a miss it
        // stays where it was, so the remaining dates are still checked.
        if (at >= 0) from = at + 1;
    }
    // All line breaks become blanks. The two parts of the name are looked for separately because
    // the narrow box may put them on different lines.
    const QString words = printed.simplified();
    for (const QString& expected : {hebrew, QStringLiteral("Sarah"), QStringLiteral("Gold")})
        EXPECT_TRUE(words.contains(expected)) << expected.toStdString();
}

}  // namespace
}  // namespace qf
