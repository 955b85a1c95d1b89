// Pictures made to hurt their reader, and picture names that point outside
// the picture folder, through the editor's ways in: opening a design,
// printing it, the picture manager's preview and dropping a file. A test
// program of its own, so that its peak memory is its own.

#include "harness/hostilepictures.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>

#include "common/settingsvalues.h"
#include "controls/picturecontrols.h"
#include "data/tables.h"
#include "dialogs/printdialog.h"
#include "editor/editorlaunch.h"
#include "editor/formatarray.h"
#include "editor/layouteditor.h"
#include "editor/objectdescriptor.h"
#include "editor/objectkind.h"
#include "editor/pdfsheet.h"
#include "editor/printingshell.h"
#include "editor/shippedfolder.h"
#include "harness/busypointer.h"
#include "harness/modal.h"
#include "harness/startfolderfixture.h"
#include "imaging/dlgimages.h"
#include "imaging/picturefolder.h"
#include "products/prayercards/prayercardsprofile.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/gui/messagebox.h"
#include "runtime/gui/paintingthreads.h"
#include "runtime/image/dibimage.h"
#include "runtime/image/picturecache.h"

namespace qf {
namespace {

const auto* const kTemp = ::testing::AddGlobalTestEnvironment(new test::TempFolderEnvironment);

constexpr qint64 kMB = qint64(1) << 20;
constexpr int kDpi = 50;

class HostilePicturesTest : public test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        ASSERT_TRUE(test::copyShippedData(dir_.path()));
        ASSERT_TRUE(QDir().mkpath(path("assets")));
        // No size dialog before a design opens.
        sizeAsked_ = GLPSETSIZ;
        GLPSETSIZ = false;
        registerProductEditor(prayerCardsProfile(), [](const ProductProfile& p, const QString& key,
                                                       shell::STANDARDSHELLWINDOW& shell) {
            return new LayoutEditor(p, key, &shell);
        });
        shell_ = test::shellPrintingTo(path("sheet.pdf"));
    }
    void TearDown() override {
        if (shell_) {
            shell_->LQUITING = true;
            shell_.reset();
        }
        GLPSETSIZ = sizeAsked_;
        StartFolderTest::TearDown();
    }

    // A stored prayer card `name` whose one picture, named `picture`, covers
    // the card.
    void addDesign(const QString& name, const QString& picture) {
        ObjectDescriptor d;
        d.setType(ObjectDescriptor::kPicture);
        d.setBox(QRect(0, 0, 240, 408), ObjectDescriptor::Padding::Zeros);
        ASSERT_NE(test::addDesign("PC01", name, "2026010110:00:00",
                                  {{"OB1", d.text()}, {"OT1", picture}}),
                  0u);
    }

    // The prayer card's format and its canvas, as shipped.
    static FormatArray card() {
        data::FORMATS table;
        return FormatArray::read(table, "PC01").value_or(FormatArray());
    }
    static QSize cardCanvas() {
        data::FORMATS table;
        return FormatArray::canvasSize(table, "PC01").value_or(QSize());
    }

    // Two boxes 0.6 inch square printed (58 canvas pixels), at the top left
    // and the bottom right corner of the card's canvas (origin bottom left).
    static QList<QRect> cornerBoxes() {
        const QSize canvas = cardCanvas();
        return {QRect(4, canvas.height() - 62, 58, 58), QRect(canvas.width() - 62, 4, 58, 58)};
    }

    // Twelve boxes of 50 canvas pixels, three across and four down.
    static QList<QRect> twelveBoxes() {
        QList<QRect> boxes;
        for (int down = 0; down < 4; ++down)
            for (int across = 0; across < 3; ++across)
                boxes.append(QRect(6 + across * 62, 6 + down * 88, 50, 50));
        return boxes;
    }

    // A stored prayer card `name` with picture i of `pictures` in box i of
    // `boxes`.
    void addPhotoDesign(const QString& name, const QList<QRect>& boxes,
                        const QStringList& pictures) {
        QList<QPair<QString, QString>> fields;
        for (int i = 0; i < boxes.size(); ++i) {
            ObjectDescriptor d;
            d.setType(ObjectDescriptor::kPicture);
            d.setBox(boxes[i], ObjectDescriptor::Padding::Zeros);
            fields.append({QStringLiteral("OB%1").arg(i + 1), d.text()});
            fields.append({QStringLiteral("OT%1").arg(i + 1), pictures[i]});
        }
        ASSERT_NE(test::addDesign("PC01", name, "2026010110:00:00", fields), 0u);
    }

    // A stored prayer card `name` with the picture `picture` in both corner
    // boxes.
    void addCornerDesign(const QString& name, const QString& picture) {
        addPhotoDesign(name, cornerBoxes(), {picture, picture});
    }

    // The colour of the small photos.
    static constexpr QRgb kPhotoColour = qRgb(40, 90, 160);

    // A 600 x 600 photo of one colour in the picture folder as `name`.
    void addSmallPhoto(const QString& name) {
        QImage photo(600, 600, QImage::Format_RGB32);
        photo.fill(kPhotoColour);
        ASSERT_TRUE(photo.save(path("assets/" + name), "JPEG", 90));
    }

    // What is amiss with the cards of the sheet `pdf` (the prayer card's):
    // each must show a small photo in each of `boxes` (canvas pixels), at
    // the box's size and place on the card, in the photo's colour, and
    // nothing else; empty when every card does.
    QString cardsAmiss(const QString& pdf, const QList<QRect>& boxes) {
        const QImage grey = test::rasterisePdf(pdf, kDpi);
        const QImage sheet = test::rasterisePdfInColour(pdf, kDpi);
        if (grey.isNull() || sheet.isNull()) return QStringLiteral("no sheet");
        // The design is printed into the card less its half-inch inset.
        const FormatArray f = card();
        const QSize canvas = cardCanvas();
        const double across = (f.SUBW() - 0.5) * kDpi / canvas.width();
        const double down = (f.SUBH() - 0.5) * kDpi / canvas.height();
        const auto printed = [&](const QRect& box) {
            return QRectF(box.x() * across, (canvas.height() - box.y() - box.height()) * down,
                          box.width() * across, box.height() * down);
        };
        const auto near = [](const QRect& found, const QRectF& wanted) {
            return qAbs(found.x() - wanted.x()) <= 2 && qAbs(found.y() - wanted.y()) <= 2 &&
                   qAbs(found.width() - wanted.width()) <= 2 &&
                   qAbs(found.height() - wanted.height()) <= 2;
        };
        const QList<QRect> areas = test::darkAreas(grey);
        QList<QRect> left = areas;
        int cards = 0;
        // Each area is tried as the first box's picture of a card.
        for (const QRect& first : areas) {
            const QPointF origin = QPointF(first.topLeft()) - printed(boxes[0]).topLeft();
            QList<QRect> pictures;
            for (const QRect& box : boxes) {
                const QRectF wanted = printed(box).translated(origin);
                for (const QRect& area : left)
                    if (near(area, wanted)) {
                        pictures.append(area);
                        break;
                    }
            }
            if (pictures.size() != boxes.size()) continue;
            for (const QRect& picture : pictures) {
                left.removeOne(picture);
                const QRgb c = sheet.pixel(picture.center());
                if (qAbs(qRed(c) - qRed(kPhotoColour)) > 24 ||
                    qAbs(qGreen(c) - qGreen(kPhotoColour)) > 24 ||
                    qAbs(qBlue(c) - qBlue(kPhotoColour)) > 24)
                    return QStringLiteral("a picture not in its colour");
            }
            ++cards;
        }
        if (cards != f.NSUB())
            return QStringLiteral("%1 of %2 cards with every picture").arg(cards).arg(f.NSUB());
        if (!left.isEmpty())
            return QStringLiteral("%1 dark areas besides the cards' pictures").arg(left.size());
        return {};
    }

    // Opens the stored design `name`; answers the messages shown meanwhile.
    LayoutEditor* open(const QString& name, QList<rt::ShownMessage>* shown) {
        rt::MessageScript messages;
        auto* editor =
            qobject_cast<LayoutEditor*>(test::openFromChooser(*shell_, "OPENPRAYERCARDS", name));
        *shown = messages.shown();
        return editor;
    }

    // Prints one card of `editor` into sheet.pdf; answers the messages shown.
    QList<rt::ShownMessage> print(LayoutEditor& editor, int count = 1) {
        QFile::remove(path("sheet.pdf"));
        rt::MessageScript messages;
        test::onNextModal([count](QWidget* w) {
            auto* d = qobject_cast<PrintDialog*>(w);
            ASSERT_TRUE(d);
            d->countField()->setText(QString::number(count));
            d->findChild<QRadioButton*>(QStringLiteral("RADIOBUTTON1"))->click();
            d->findChild<QPushButton*>("PUSHBUTTON1")->click();
        });
        editor.PRINTIT();
        return messages.shown();
    }

    // The messages of a print of `count` items of `editor` on one line, its
    // sheets kept as `kept`.
    QByteArray printKept(LayoutEditor& editor, const QString& kept, int count = 1) {
        QStringList texts;
        for (const rt::ShownMessage& m : print(editor, count)) texts.append(m.text.simplified());
        QFile::rename(path("sheet.pdf"), path(kept));
        return texts.join(' ').toUtf8();
    }

    // What became of the picture `name` of the stored design `design`
    // opened, printed and previewed in a process of its own: whether each
    // showed it, the process's peak memory and, when it is not shown, why.
    struct Outcome {
        bool opened = false;
        bool printed = false;
        bool previewed = false;
        qint64 peak = 0;
        QString why;
    };
    Outcome throughEveryWayIn(const QString& design, const QString& name) {
        const QList<QByteArray> said =
            test::inChild([&] {
                QList<rt::ShownMessage> shown;
                LayoutEditor* editor = open(design, &shown);
                if (!editor) return QByteArray("no editor");
                const bool opened = !namesMissing(shown, name);
                const bool printed = !namesMissing(print(*editor), name);
                DLGIMAGES d(nullptr, name);
                const bool previewed = d.TWAINIMG->ISVALID() && d.unreadableNote()->isHidden();
                const qint64 peak = test::peakMemoryBytes();
                QString why;
                if (!opened)
                    rt::PictureCache::shared().picture(path("assets/" + name), 0, {}, &why);
                return QByteArray::number(opened) + ' ' + QByteArray::number(printed) + ' ' +
                       QByteArray::number(previewed) + ' ' + QByteArray::number(peak) + ' ' +
                       why.toUtf8();
            }).split(' ');
        EXPECT_GE(said.size(), 5) << said.join(' ').toStdString();
        if (said.size() < 5) return {};
        return {said[0] == "1", said[1] == "1", said[2] == "1", said[3].toLongLong(),
                QString::fromUtf8(said.mid(4).join(' '))};
    }

    // The peak memory of a process that opens, prints and previews a design
    // with a small picture: what the ways in take of themselves, in this
    // build (a sanitizer's shadow memory included).
    qint64 baselinePeak() {
        QImage small(24, 40, QImage::Format_RGB32);
        small.fill(Qt::black);
        EXPECT_TRUE(small.save(path("assets/small.bmp")));
        addDesign("Small", "small.bmp");
        const Outcome o = throughEveryWayIn("Small", "small.bmp");
        EXPECT_TRUE(o.opened && o.printed && o.previewed);
        return o.peak;
    }

    // The overrun pictures whose names end in `format`, each through every
    // way in (see the test below).
    void overrunsThroughEveryWayIn(const QString& format) {
        const QList<test::OverrunPicture> pictures = test::overrunPictures();
        const qint64 base = baselinePeak();
        int n = 0;
        for (const test::OverrunPicture& o : pictures) {
            const QString name = o.picture.name;
            // Each picture is of one of the formats tested.
            EXPECT_TRUE(std::any_of(std::begin(test::kOverrunFormats),
                                    std::end(test::kOverrunFormats),
                                    [&](const char* f) { return name.endsWith(QLatin1String(f)); }))
                << name.toStdString();
            if (!name.endsWith(format)) continue;
            SCOPED_TRACE(name.toStdString());
            test::writeHostilePicture(path("assets"), o.picture);
            const QString design = QStringLiteral("Overrun %1").arg(++n);
            addDesign(design, name);
            QFile::remove(path("sheet.pdf"));
            const Outcome out = throughEveryWayIn(design, name);
            const bool shown = o.reason.isEmpty();
            EXPECT_EQ(out.opened, shown) << "opening";
            EXPECT_EQ(out.printed, shown) << "printing";
            EXPECT_EQ(out.previewed, shown) << "the preview";
            EXPECT_TRUE(out.why.contains(o.reason)) << out.why.toStdString();
            // A progressive JPEG holds all its coefficients, at most 256 MB.
            const bool progressive = name.startsWith("progressive");
#if defined(__SANITIZE_ADDRESS__)
            // The address sanitizer keeps the coefficients' freed buffers in
            // its quarantine, besides their shadow, and the peak counts them:
            // that bound is measured by the build without it.
            if (!progressive)
#endif
                EXPECT_LT(out.peak - base, (progressive ? 320 : 100) * kMB);
            if (shown) {
                const QImage sheet = test::rasterisePdfInColour(path("sheet.pdf"), kDpi);
                ASSERT_FALSE(sheet.isNull());
                // The picture covers each card: 2.5 x 4.25 inches.
                EXPECT_GT(pixelsOf(sheet, o.colour), 2 * kDpi * 4 * kDpi)
                    << "not printed in its colour";
            }
            QFile::remove(path("assets/" + name));
        }
    }

    // The pixels of `sheet` within 24 of `colour` in each sample.
    static int pixelsOf(const QImage& sheet, QRgb colour) {
        int count = 0;
        for (int y = 0; y < sheet.height(); ++y)
            for (int x = 0; x < sheet.width(); ++x) {
                const QRgb p = sheet.pixel(x, y);
                count += qAbs(qRed(p) - qRed(colour)) <= 24 &&
                         qAbs(qGreen(p) - qGreen(colour)) <= 24 &&
                         qAbs(qBlue(p) - qBlue(colour)) <= 24;
            }
        return count;
    }

    // True when one of `shown` is the missing-picture note naming `name`
    // (whole, control characters escaped).
    static bool namesMissing(const QList<rt::ShownMessage>& shown, const QString& name) {
        for (const rt::ShownMessage& m : shown)
            if (m.caption == "Missing pictures" && m.text.contains(shownPictureName(name)))
                return true;
        return false;
    }

    std::unique_ptr<shell::STANDARDSHELLWINDOW> shell_;
    bool sizeAsked_ = false;
};

// Each hostile file in the picture folder: the design that names it opens
// and prints with the file named as missing or unreadable, the same before
// the print; nothing is written to the temp folder, and each takes little
// more memory than a small picture does (each in a process of its own).
TEST_F(HostilePicturesTest, OpeningAndPrintingNameEachFile) {
    const QString temp = test::testTempFolder();
    const QList<test::HostilePicture> pictures = test::hostilePictures();
    const qint64 base = baselinePeak();
    int n = 0;
    for (const test::HostilePicture& picture : pictures) {
        SCOPED_TRACE(picture.name.toStdString());
        test::writeHostilePicture(path("assets"), picture);
        const QString design = QStringLiteral("Hostile %1").arg(++n);
        addDesign(design, picture.name);
        const qint64 before = test::diskUsage(temp);
        QFile::remove(path("sheet.pdf"));
        const Outcome o = throughEveryWayIn(design, picture.name);
        EXPECT_FALSE(o.opened) << "opening";
        EXPECT_FALSE(o.printed) << "printing";
        EXPECT_FALSE(o.previewed) << "the preview";
        EXPECT_TRUE(QFile::exists(path("sheet.pdf")));
        EXPECT_LE(test::diskUsage(temp) - before, kMB);
        EXPECT_LT(o.peak - base, 50 * kMB);
        QFile::remove(path("assets/" + picture.name));
    }
}

class OverrunsOfAFormatTest : public HostilePicturesTest,
                              public ::testing::WithParamInterface<const char*> {};

// Pictures whose counters run past their limits, each opened, printed and
// previewed in a process of its own: shown in their colour on the printed
// sheet, or named as unreadable everywhere with the reason that is true;
// either way in little more memory than a small picture takes, or what the
// README allows a progressive JPEG.
TEST_P(OverrunsOfAFormatTest, ShownOrRefusedWithTheirReason) {
    overrunsThroughEveryWayIn(QLatin1Char('.') + QLatin1String(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Formats, OverrunsOfAFormatTest, ::testing::ValuesIn(test::kOverrunFormats),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

TEST_F(HostilePicturesTest, ThePreviewNamesEachFile) {
    const QString temp = test::testTempFolder();
    for (const test::HostilePicture& picture : test::hostilePictures()) {
        SCOPED_TRACE(picture.name.toStdString());
        test::writeHostilePicture(path("assets"), picture);
        const qint64 before = test::diskUsage(temp);
        DLGIMAGES d(nullptr, picture.name);
        EXPECT_EQ(d.previewFile(), path("assets/" + picture.name));
        EXPECT_FALSE(d.TWAINIMG->ISVALID());
        EXPECT_FALSE(d.unreadableNote()->isHidden());
        EXPECT_TRUE(d.unreadableNote()->text().contains(picture.name));
        EXPECT_LE(test::diskUsage(temp) - before, kMB);
        QFile::remove(path("assets/" + picture.name));
    }
    EXPECT_LT(test::peakMemoryBytes(), 300 * kMB);
}

// The large pictures, shown, and the hostile ones of their kinds beyond
// the ceiling, named as unreadable.
struct LargeCase {
    const char* name;
    bool shown;
};
const LargeCase kLargeCases[] = {
    {"large.tif", true},  {"bilevel.tif", true},   {"large.bmp", true}, {"large.pcx", true},
    {"padded.jpg", true}, {"deflated.tif", false}, {"rle.bmp", false},  {"rle.pcx", false},
};

void PrintTo(const LargeCase& c, std::ostream* out) {
    *out << c.name;
}

class LargePicturesTest : public HostilePicturesTest,
                          public ::testing::WithParamInterface<LargeCase> {};

// Pictures within the ceiling that take gigabytes decoded whole are shown
// when a design opens, printed and previewed, and those beyond it are named
// as unreadable, each in a process of its own whose peak memory stays low:
// every way in decodes no larger than it draws.
TEST_P(LargePicturesTest, ShownOrNamedInLittleMemory) {
    const QString name = QLatin1String(GetParam().name);
    const bool shown = GetParam().shown;
    // Every large picture is one of the cases.
    QList<test::HostilePicture> pictures = test::largePictures();
    for (const test::HostilePicture& picture : pictures)
        EXPECT_TRUE(std::any_of(std::begin(kLargeCases), std::end(kLargeCases),
                                [&](const LargeCase& c) { return picture.name == c.name; }))
            << picture.name.toStdString();
    if (!shown) pictures = test::hostilePictures();
    const auto picture =
        std::find_if(pictures.cbegin(), pictures.cend(),
                     [&](const test::HostilePicture& p) { return p.name == name; });
    ASSERT_NE(picture, pictures.cend());
    test::writeHostilePicture(path("assets"), *picture);
    addDesign("Large", name);
    QFile::remove(path("sheet.pdf"));
    const Outcome o = throughEveryWayIn("Large", name);
    EXPECT_EQ(o.opened, shown) << "opening";
    EXPECT_EQ(o.printed, shown) << "printing";
    EXPECT_EQ(o.previewed, shown) << "the preview";
    EXPECT_LT(o.peak, 400 * kMB);
    // The black picture covers the card on the sheet.
    const QImage sheet = test::rasterisePdf(path("sheet.pdf"), kDpi);
    ASSERT_FALSE(sheet.isNull());
    int black = 0;
    for (int y = 0; y < sheet.height(); ++y)
        for (int x = 0; x < sheet.width(); ++x) black += qGray(sheet.pixel(x, y)) < 40;
    EXPECT_EQ(black > 2 * kDpi * kDpi, shown) << black << " black pixels";
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, LargePicturesTest, ::testing::ValuesIn(kLargeCases),
    [](const ::testing::TestParamInfo<LargeCase>& info) {
        return QString::fromLatin1(info.param.name).replace('.', '_').toStdString();
    });

// Each picture a design cannot show is named at opening with the reason its
// reading gives, as the print's own message names a picture, and again
// before the print dialog; its controls are made under the busy pointer,
// which is gone once the design is open.
TEST_F(HostilePicturesTest, OpeningNamesEachPictureWithWhy) {
    QImage red(24, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    ASSERT_TRUE(red.save(elsewhere.filePath("secret.bmp")));
    ASSERT_TRUE(QFile::link(elsewhere.filePath("secret.bmp"), path("assets/link.bmp")));
    const auto write = [this](const QString& name, const QByteArray& bytes) {
        QFile f(path("assets/" + name));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(write("wide.bmp", test::rleBmp(rt::kMaxPictureSide + 1, 8)));
    ASSERT_TRUE(write("text.jpg", "only words, no picture"));
    ASSERT_TRUE(write("cut.bmp", test::rleBmp(64, 64).left(20)));
    // The reason a reader of its own gives for each file.
    const auto readerSays = [this](const QString& name) {
        rt::PictureCache own(kMB);
        QString why;
        EXPECT_TRUE(own.picture(path("assets/" + name), 0, QSize(), &why).isNull());
        return why;
    };
    QString linkWhy;
    EXPECT_TRUE(picturePath("link.bmp", &linkWhy).isEmpty());
    const struct {
        QString name;
        QString why;
    } cases[] = {
        {"nowhere.bmp", "The file cannot be found."}, {"link.bmp", linkWhy},
        {"wide.bmp", readerSays("wide.bmp")},         {"text.jpg", readerSays("text.jpg")},
        {"cut.bmp", readerSays("cut.bmp")},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ASSERT_FALSE(c.why.isEmpty());
        const QString design = QStringLiteral("Why %1").arg(++n);
        addDesign(design, c.name);
        // The picture's control is given its tip as it is built.
        test::PointerAtEvents pointer([](QObject* o, QEvent* e) {
            return e->type() == QEvent::ToolTipChange && qobject_cast<ACONTROL*>(o);
        });
        QList<rt::ShownMessage> shown;
        LayoutEditor* editor = open(design, &shown);
        ASSERT_TRUE(editor);
        ASSERT_FALSE(pointer.seen().isEmpty());
        EXPECT_EQ(pointer.seen().count(Qt::WaitCursor), pointer.seen().size());
        EXPECT_EQ(test::shownPointer(), Qt::ArrowCursor);
        const QString told =
            "These picture files could not be found or read:\n\n" + c.name + ": " + c.why;
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].caption, "Missing pictures");
        EXPECT_EQ(shown[0].text, told);
        const QList<rt::ShownMessage> printed = print(*editor);
        ASSERT_EQ(printed.size(), 1);
        EXPECT_EQ(printed[0].text, told);
        EXPECT_TRUE(QFile::exists(path("sheet.pdf")));
    }
}

// The picture manager reads the picture it previews under the busy pointer,
// readable or not, which goes once the preview shows.
TEST_F(HostilePicturesTest, ThePreviewReadsUnderTheBusyPointer) {
    QImage black(24, 40, QImage::Format_RGB32);
    black.fill(Qt::black);
    ASSERT_TRUE(black.save(path("assets/a.bmp")));
    for (const test::HostilePicture& picture : test::largePictures())
        if (picture.name.endsWith(".bmp")) test::writeHostilePicture(path("assets"), picture);
    QFile text(path("assets/b.jpg"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    ASSERT_GT(text.write("no picture"), 0);
    text.close();
    DLGIMAGES d(nullptr, "a.bmp");
    ASSERT_TRUE(d.unreadableNote()->isHidden());
    // The note under the preview is shown or hidden inside the read.
    test::PointerAtEvents pointer([](QObject* o, QEvent* e) {
        return o->objectName() == "UNREADABLE" &&
               (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent);
    });
    for (int row = d.LISTBOX1->count() - 1; row >= 0; --row) d.LISTBOX1->setCurrentRow(row);
    EXPECT_GE(pointer.seen().size(), 2);
    EXPECT_EQ(pointer.seen().count(Qt::WaitCursor), pointer.seen().size());
    EXPECT_EQ(test::shownPointer(), Qt::ArrowCursor);
}

// The preview of a file it cannot show says why under its own words: no
// picture, damaged, or a progressive JPEG beyond what is read of one, with
// what to do.
TEST_F(HostilePicturesTest, ThePreviewSaysTheReadersReason) {
    QImage black(24, 40, QImage::Format_RGB32);
    black.fill(Qt::black);
    ASSERT_TRUE(black.save(path("assets/a.bmp")));
    writeFile("assets/b.jpg", "no picture");
    writeFile("assets/c.jpg", test::flatProgressiveJpeg(12000, 12000, 3));
    writeFile("assets/d.bmp", "BM");
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"b.jpg", "The file is no BMP, JPEG, PCX or TIFF picture."},
        {"c.jpg", "Save it as a standard (baseline) JPEG."},
        {"d.bmp", "The file is damaged: its picture header cannot be read."},
    };
    DLGIMAGES d(nullptr, "a.bmp");
    ASSERT_TRUE(d.unreadableNote()->isHidden());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QListWidgetItem*> item = d.LISTBOX1->findItems(c.name, Qt::MatchFixedString);
        ASSERT_EQ(item.size(), 1);
        d.LISTBOX1->setCurrentItem(item[0]);
        EXPECT_FALSE(d.unreadableNote()->isHidden());
        QString why;
        EXPECT_TRUE(rt::DibImage::fromFile(path("assets/") + c.name, QSize(10, 10), &why).isNull());
        EXPECT_TRUE(why.contains(QLatin1String(c.reason))) << why.toStdString();
        EXPECT_EQ(d.unreadableNote()->text(),
                  QStringLiteral("This file cannot be shown as a picture:\n%1\n\n%2")
                      .arg(QLatin1String(c.name), why));
    }
}

// Dropped on a picture, a hostile file is refused as a file that is no
// picture is: the picture keeps its file.
TEST_F(HostilePicturesTest, DroppingEachFileIsRefused) {
    QImage good(24, 40, QImage::Format_RGB32);
    good.fill(Qt::black);
    ASSERT_TRUE(good.save(path("assets/good.bmp")));
    addDesign("Good", "good.bmp");
    QList<rt::ShownMessage> shown;
    LayoutEditor* editor = open("Good", &shown);
    ASSERT_TRUE(editor);
    auto* control = qobject_cast<ACONTROL*>(editor->ALAYOUT[1].control.data());
    ASSERT_TRUE(control);
    ASSERT_EQ(control->FILENAME(), path("assets/good.bmp"));
    editor->EDITLAYOUT();
    const QPoint on = control->geometry().center();
    for (const test::HostilePicture& picture : test::hostilePictures()) {
        SCOPED_TRACE(picture.name.toStdString());
        const QString file = test::writeHostilePicture(path("assets"), picture);
        EXPECT_FALSE(editor->DRAGOVER(on, {file}));
        editor->DROP(on, {file});
        EXPECT_EQ(control->FILENAME(), path("assets/good.bmp"));
        QFile::remove(file);
    }
    EXPECT_LT(test::peakMemoryBytes(), 300 * kMB);
}

// A design names pictures in the picture folder only: whatever folder a
// stored name gives is dropped, so a file outside is never read, while a
// stored path of another workstation finds its file in the picture folder.
// A link in the folder is followed only to a file of the folder, and a
// stored name with a NUL byte is no name cut there: it is named whole.
TEST_F(HostilePicturesTest, PictureNamesReachOnlyThePictureFolder) {
    // Inside: black; outside, where the names point: red.
    QImage black(24, 40, QImage::Format_RGB32);
    black.fill(Qt::black);
    ASSERT_TRUE(black.save(path("assets/inside.bmp")));
    QImage red(24, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    for (const QString& outside :
         {path("secret.bmp"), elsewhere.filePath("secret.bmp"), path("assets/sub/secret.bmp")}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(outside).absolutePath()));
        ASSERT_TRUE(red.save(outside));
    }
    // Links in the picture folder: to a file outside it, to one inside.
    ASSERT_TRUE(QFile::link(elsewhere.filePath("secret.bmp"), path("assets/link.bmp")));
    ASSERT_TRUE(QFile::link(path("assets/sub/secret.bmp"), path("assets/sublink.bmp")));
    ASSERT_TRUE(QFile::link(path("assets/inside.bmp"), path("assets/alias.bmp")));
    const struct {
        QString name;
        bool found;
    } cases[] = {
        {elsewhere.filePath("secret.bmp"), false},
        {"../secret.bmp", false},
        {"..\\secret.bmp", false},
        {"assets/../secret.bmp", false},
        {"sub/secret.bmp", false},
        {"assets\\sub\\secret.bmp", false},
        {"..", false},
        {"/", false},
        {"C:\\Cards\\inside.bmp", true},
        {"\\\\server\\share\\INSIDE.BMP", true},
        {"assets\\inside.bmp", true},
        {path("assets/inside.bmp"), true},
        {"/elsewhere/inside.bmp", true},
        {"inside.bmp", true},
        {"link.bmp", false},
        {"sublink.bmp", false},
        {"alias.bmp", true},
        {QStringLiteral("inside.bmp") + QChar(0) + QStringLiteral("secret.bmp"), false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString design = QStringLiteral("Names %1").arg(++n);
        addDesign(design, c.name);
        EXPECT_EQ(openPictureFile(c.name).isOpen(), c.found);
        QList<rt::ShownMessage> shown;
        LayoutEditor* editor = open(design, &shown);
        ASSERT_TRUE(editor);
        EXPECT_EQ(namesMissing(shown, c.name.trimmed()), !c.found);
        EXPECT_EQ(namesMissing(print(*editor), c.name.trimmed()), !c.found);
        const QImage sheet = test::rasterisePdf(path("sheet.pdf"), kDpi);
        ASSERT_FALSE(sheet.isNull());
        int black = 0;
        int red = 0;
        for (int y = 0; y < sheet.height(); ++y)
            for (int x = 0; x < sheet.width(); ++x) {
                const QRgb p = sheet.pixel(x, y);
                black += qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) < 60;
                red += qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
            }
        EXPECT_EQ(red, 0) << "a file outside the picture folder was drawn";
        EXPECT_EQ(black > 0, c.found);
    }
}

// A design's picture whose name is swapped for a link to a photo outside the
// picture folder between its judgement and its open, as the design opens or
// as it prints: the photo outside is never drawn, and the picture is told
// as missing (in print: as one that cannot be printed) in the words that
// refuse such a link.
TEST_F(HostilePicturesTest, APictureSwappedForALinkAfterItsJudgementIsNeverDrawn) {
    QImage black(24, 40, QImage::Format_RGB32);
    black.fill(Qt::black);
    QImage red(24, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(path("secret.bmp")));
    const QByteArray name = QFile::encodeName(path("assets/inside.bmp"));
    const QByteArray aside = QFile::encodeName(path("assets/inside.old"));
    const QByteArray secret = QFile::encodeName(path("secret.bmp"));
    // Told on opening as a missing picture, in print as one that cannot be
    // printed.
    const auto missing = [](const QList<rt::ShownMessage>& shown) {
        return std::any_of(shown.begin(), shown.end(), [](const rt::ShownMessage& m) {
            return m.text.contains(
                "\"inside.bmp\" is a link to a file outside the picture "
                "folder; copy the picture into the folder instead.");
        });
    };
    for (const bool asItPrints : {false, true}) {
        const QString design = asItPrints ? "Swapped as it prints" : "Swapped as it opens";
        SCOPED_TRACE(design.toStdString());
        addDesign(design, "inside.bmp");
        ::unlink(name.constData());
        ASSERT_TRUE(black.save(path("assets/inside.bmp")));
        std::atomic<bool> met = false;
        const auto swapOnce = [&](const QString& step, const QString& at) {
            if (step != "picture judged" || at != path("assets/inside.bmp") || met.exchange(true))
                return;
            ASSERT_EQ(::rename(name.constData(), aside.constData()), 0);
            ASSERT_EQ(::symlink(secret.constData(), name.constData()), 0);
        };
        if (!asItPrints) rt::setStepHook(swapOnce);
        QList<rt::ShownMessage> shown;
        LayoutEditor* editor = open(design, &shown);
        ASSERT_TRUE(editor);
        EXPECT_EQ(missing(shown), !asItPrints);
        if (asItPrints) rt::setStepHook(swapOnce);
        EXPECT_TRUE(missing(print(*editor)));
        rt::setStepHook({});
        EXPECT_TRUE(met);
        // Printed without it, or not at all.
        if (QFile::exists(path("sheet.pdf"))) {
            EXPECT_EQ(pixelsOf(test::rasterisePdf(path("sheet.pdf"), kDpi), qRgb(255, 0, 0)), 0)
                << "the photo outside was drawn";
        }
    }
}

// Small pictures in opposite corners of a card print as images of their
// own size: the PDF holds two images no larger than the pictures print,
// not one spanning the card between them.
TEST_F(HostilePicturesTest, CornerPicturesPrintAsImagesOfTheirSize) {
    addSmallPhoto("corner.jpg");
    addCornerDesign("Corners", "corner.jpg");
    QList<rt::ShownMessage> shown;
    LayoutEditor* editor = open("Corners", &shown);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(shown.isEmpty()) << shown.value(0).text.toStdString();
    ASSERT_TRUE(print(*editor).isEmpty());
    QProcess list;
    list.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path("sheet.pdf")});
    ASSERT_TRUE(list.waitForFinished(20000));
    // "page num type width height color comp bpc enc interp object id x-ppi
    // y-ppi size ratio", after two heading lines; each image with its mask.
    const QList<QByteArray> lines = list.readAllStandardOutput().trimmed().split('\n').mid(2);
    int images = 0;
    for (const QByteArray& line : lines) {
        SCOPED_TRACE(line.toStdString());
        const QList<QByteArray> columns = line.simplified().split(' ');
        ASSERT_GE(columns.size(), 14);
        if (columns[2] != "image") continue;
        ++images;
        // No larger than a picture, 0.6 inch each way, at the PDF's own
        // resolution; the card is 2.5 x 4.25 inches.
        EXPECT_LE(columns[3].toDouble() / columns[12].toDouble(), 0.62);
        EXPECT_LE(columns[4].toDouble() / columns[13].toDouble(), 0.62);
    }
    // Two for each card of the sheet.
    EXPECT_TRUE(images >= 2 && images % 2 == 0) << images;
    // Both on every card, in their place and colour.
    EXPECT_EQ(cardsAmiss(path("sheet.pdf"), cornerBoxes()).toStdString(), "");
}

class ControlTurnShortOfMemoryTest : public HostilePicturesTest,
                                     public ::testing::WithParamInterface<test::TurnShortOfMemory> {
};

// A picture control whose photo is read, but whose turn finds no memory
// (turnsShortOfMemory): it shows no picture, never the picture unturned,
// and with memory back it shows it turned, also after many refusals at
// rising rooms.
TEST_P(ControlTurnShortOfMemoryTest, ShowsNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address space cannot be limited under the address sanitizer";
#endif
    const test::TurnShortOfMemory& c = GetParam();
    // Read whole for a canvas as large.
    QImage photo(test::kTurnedPhoto, QImage::Format_RGB32);
    photo.fill(kPhotoColour);
    ASSERT_TRUE(photo.save(path("assets/photo.jpg"), "JPEG", 90));
    const QByteArray said = test::inChild([&] {
        ::alarm(60);
        QWidget canvas;
        canvas.resize(test::kTurnedPhoto);
        const PictureKind kind;
        ObjectDescriptor d;
        d.setType(ObjectDescriptor::kPicture);
        d.setBox(QRect(0, 0, 300, 200), ObjectDescriptor::Padding::Zeros);
        d.setRotation(c.degrees);
        auto* control = qobject_cast<ACONTROL*>(kind.create(&canvas, 1, d));
        if (!control) return QByteArray("no control");
        const auto shown = [&] {
            kind.setText(control, d, QStringLiteral("photo.jpg"));
            return control->ISVALID() ? QByteArray::number(control->IMAGEWIDTH()) + 'x' +
                                            QByteArray::number(control->IMAGEHEIGHT())
                                      : QByteArray("nothing");
        };
        QByteArrayList tries;
        for (qint64 room = c.step ? 0 : c.room; room <= c.room; room += c.step ? c.step : 1) {
            if (!test::limitAddressSpace(room)) return QByteArray("no limit");
            tries << shown();
        }
        if (!test::limitAddressSpace(-1)) return QByteArray("no lifting");
        return tries.join(", ") + ", then " + shown();
    });
    const QByteArray turned =
        QByteArray::number(c.turned.width()) + 'x' + QByteArray::number(c.turned.height());
    // The first try finds no room; a later one of rising rooms may find it,
    // and then shows the picture turned, never another way.
    const QList<QByteArray> tries = said.split(',');
    ASSERT_GE(tries.size(), 2) << said.toStdString();
    EXPECT_EQ(tries.front(), "nothing") << said.toStdString();
    for (qsizetype i = 1; i + 1 < tries.size(); ++i)
        EXPECT_TRUE(tries[i].trimmed() == "nothing" || tries[i].trimmed() == turned)
            << said.toStdString();
    EXPECT_EQ(tries.back().trimmed(), "then " + turned) << said.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Turns, ControlTurnShortOfMemoryTest,
                         ::testing::ValuesIn(test::turnsShortOfMemory()),
                         [](const ::testing::TestParamInfo<test::TurnShortOfMemory>& info) {
                             return std::to_string(info.param.degrees) + "degreesIn" +
                                    (info.param.step ? "RisingRoomsTo" : "") +
                                    std::to_string(info.param.room) + "MB";
                         });

// A design printed under an address-space limit: its name, its boxes
// (a small photo in each) and the room left, in kilobytes.
struct PrintRoom {
    const char* design;
    int room;
};
constexpr int MB = 1024;

class PrintShortOfAddressSpaceTest : public HostilePicturesTest,
                                     public ::testing::WithParamInterface<PrintRoom> {};

// Qt's word that a device was destroyed while a painter still painted it
// (its engine left open), and the PDF writer's that it dropped a part it
// found no memory to compress, counted without taking memory; every message
// goes on to the handler before.
int destroyedWhilePainted = 0;
int writerDrops = 0;
QtMessageHandler beforeCounting = nullptr;
void countPrintMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QLatin1String("being painted"))) ++destroyedWhilePainted;
    if (text.startsWith(QLatin1String("qCompress")) ||
        text.startsWith(QLatin1String("QPdfStream::writeCompressed")))
        ++writerDrops;
    if (beforeCounting) beforeCounting(type, context, text);
}

// The PDF files this process holds open, deleted ones too.
int pdfsOpen() {
    const QDir fds(QStringLiteral("/proc/self/fd"));
    int open = 0;
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        open += QFile::symLinkTarget(fds.filePath(fd)).contains(QLatin1String(".pdf"));
    return open;
}

// A design of small photos, in opposite corners or twelve of them, printed
// in a process whose address space leaves `room` megabytes: it prints
// every card with its pictures, or stops saying there is not enough
// memory, and the program goes on: it keeps no print engine nor the print's
// file, and with its memory back the same editor prints the card.
TEST_P(PrintShortOfAddressSpaceTest, PrintsOrStopsSayingSo) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address space cannot be limited under the address sanitizer";
#endif
    const bool corners = QLatin1String(GetParam().design) == QLatin1String("Corners");
    const QList<QRect> boxes = corners ? cornerBoxes() : twelveBoxes();
    QStringList photos;
    for (int i = 1; i <= boxes.size(); ++i) {
        photos.append(corners ? QStringLiteral("corner.jpg")
                              : QStringLiteral("photo%1.jpg").arg(i));
        if (!QFile::exists(path("assets/" + photos.last()))) addSmallPhoto(photos.last());
    }
    addPhotoDesign(GetParam().design, boxes, photos);
    // Two prints in a process of their own, the first under the limit.
    const auto printTwice = [&] {
        ::alarm(60);
        // As the program does at its start.
        rt::keepPaintingThreadsStartable(0);
        QList<rt::ShownMessage> shown;
        LayoutEditor* editor = open(GetParam().design, &shown);
        if (!editor) return QByteArray("no editor");
        beforeCounting = qInstallMessageHandler(countPrintMessages);
        if (!test::limitAddressSpaceKB(GetParam().room)) return QByteArray("no limit");
        const QByteArray first = printKept(*editor, "first.pdf");
        if (!test::limitAddressSpace(-1)) return QByteArray("no lifting");
        const int open = pdfsOpen();
        return first + '\n' + printKept(*editor, "second.pdf") + '\n' + QByteArray::number(open) +
               " open, " + QByteArray::number(destroyedWhilePainted) + " painted";
    };
    const QList<QByteArray> said = test::inChild(printTwice).split('\n');
    ASSERT_EQ(said.size(), 3) << said.join('\n').toStdString();
    const QByteArray memory = rt::DibImage::notEnoughMemory().toUtf8();
    const QByteArray toPrint = "Printing stopped. There is not enough memory to print.";
    if (said[0].isEmpty())
        EXPECT_EQ(cardsAmiss(path("first.pdf"), boxes).toStdString(), "");
    else if (GetParam().room < 36 * MB)  // no room for the engine to end a job in
        EXPECT_EQ(said[0].toStdString(),
                  (toPrint + " Nothing was written to the file " + path("sheet.pdf").toUtf8() + ".")
                      .toStdString());
    else
        EXPECT_TRUE(said[0].contains(memory) || said[0].startsWith(toPrint))
            << said[0].toStdString();
    EXPECT_EQ(said[1].toStdString(), "");
    EXPECT_EQ(cardsAmiss(path("second.pdf"), boxes).toStdString(), "");
    EXPECT_EQ(said[2].toStdString(), "0 open, 0 painted");
}

// Qt's PDF writer that finds no memory to compress a page writes its stream
// empty and only warns. The corner design printed on three sheets once with
// all the memory it wants, then in the same process at rooms just over the
// one a job holds back for its ending, where the writer's compression at a
// page break finds no memory (the heap trimmed before each, so that what an
// earlier job freed is no room of this one): each job stops for want of
// memory and says so, or every stream of its file, its pages' and its
// pictures', holds what was drawn. The rooms (every 64 KB) must span the
// edge, some jobs stopped and some whole, else the test tried nothing; where
// the writer drops a part there, that part is looked for as any other.
TEST_F(HostilePicturesTest, PrintJustOverTheEndingRoomLosesNoPicture) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address space cannot be limited under the address sanitizer";
#endif
    addSmallPhoto("corner.jpg");
    addCornerDesign("Corners", "corner.jpg");
    // Every 64 KB: where a job first finds room moves with what the earlier
    // jobs left in the heap.
    int roomsKB[36];
    for (size_t i = 0; i < std::size(roomsKB); ++i) roomsKB[i] = 64 * int(i);
    const QList<QByteArray> said =
        test::inChild([&] {
            ::alarm(60);
            rt::keepPaintingThreadsStartable(0);
            QList<rt::ShownMessage> shown;
            LayoutEditor* editor = open("Corners", &shown);
            if (!editor) return QByteArray("no editor");
            QByteArrayList told = {printKept(*editor, "whole.pdf", 24)};
            beforeCounting = qInstallMessageHandler(countPrintMessages);
            for (const int kb : roomsKB) {
                ::malloc_trim(0);
                if (!test::limitAddressSpaceKB(68 * MB + kb)) return QByteArray("no limit");
                told << printKept(*editor, QStringLiteral("room%1.pdf").arg(kb), 24);
                if (!test::limitAddressSpace(-1)) return QByteArray("no lifting");
            }
            told << QByteArray::number(writerDrops) + " drops";
            return told.join('\n');
        }).split('\n');
    ASSERT_EQ(said.size(), 2 + qsizetype(std::size(roomsKB))) << said.join('\n').toStdString();
    EXPECT_EQ(said[0].toStdString(), "");
    EXPECT_EQ(cardsAmiss(path("whole.pdf"), cornerBoxes()).toStdString(), "");
    // The streams of the print made with all the memory it wants.
    const qsizetype wholeStreams = test::streamLengths(path("whole.pdf")).size();
    EXPECT_GT(wholeStreams, 0);
    for (const qsizetype length : test::streamLengths(path("whole.pdf"))) EXPECT_GT(length, 0);
    int stopped = 0;
    for (size_t i = 0; i < std::size(roomsKB); ++i) {
        const QString kept = QStringLiteral("room%1.pdf").arg(roomsKB[i]);
        SCOPED_TRACE(kept.toStdString());
        const QByteArray& told = said[qsizetype(i) + 1];
        if (!told.isEmpty()) {
            ++stopped;
            EXPECT_TRUE(told.startsWith("Printing stopped. There is not enough memory"))
                << told.toStdString();
            EXPECT_FALSE(QFile::exists(path(kept)));
            continue;
        }
        // A part the writer dropped is an empty stream, a page's or a
        // picture's.
        const QList<qsizetype> lengths = test::streamLengths(path(kept));
        EXPECT_EQ(lengths.size(), wholeStreams);
        for (const qsizetype length : lengths) EXPECT_GT(length, 0);
    }
    EXPECT_GT(stopped, 0) << "no job stopped at these rooms:\n" << said.join('\n').toStdString();
    EXPECT_LT(stopped, int(std::size(roomsKB))) << "every job stopped at these rooms:\n"
                                                << said.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, PrintShortOfAddressSpaceTest,
    ::testing::Values(
        PrintRoom{"Corners", 2 * MB}, PrintRoom{"Corners", 4 * MB}, PrintRoom{"Corners", 8 * MB},
        PrintRoom{"Corners", 12 * MB}, PrintRoom{"Corners", 20 * MB},
        // Just over 32 MB and 36 MB: a job that begins with little more room
        // than its engine takes to end, and stops there, still ends it.
        PrintRoom{"Corners", 32 * MB + 512}, PrintRoom{"Corners", 32 * MB + 640},
        PrintRoom{"Corners", 34 * MB}, PrintRoom{"Corners", 36 * MB},
        PrintRoom{"Corners", 36 * MB + 256}, PrintRoom{"Corners", 36 * MB + 512},
        PrintRoom{"Corners", 36 * MB + 640}, PrintRoom{"Corners", 36 * MB + 768},
        PrintRoom{"Corners", 38 * MB}, PrintRoom{"Corners", 40 * MB}, PrintRoom{"Corners", 44 * MB},
        PrintRoom{"Corners", 48 * MB}, PrintRoom{"Corners", 56 * MB},
        PrintRoom{"Corners", 100 * MB}, PrintRoom{"Twelve", 4 * MB}, PrintRoom{"Twelve", 16 * MB},
        PrintRoom{"Twelve", 36 * MB}, PrintRoom{"Twelve", 36 * MB + 512},
        PrintRoom{"Twelve", 40 * MB}, PrintRoom{"Twelve", 48 * MB}, PrintRoom{"Twelve", 56 * MB}),
    [](const ::testing::TestParamInfo<PrintRoom>& info) {
        const int room = info.param.room;
        return std::string(info.param.design) +
               (room % MB == 0 ? std::to_string(room / MB) + "MB" : std::to_string(room) + "KB");
    });

}  // namespace
}  // namespace qf
