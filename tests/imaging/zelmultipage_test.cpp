/*
 * Edits a three-page TIFF through ZELMULTIPAGE and checks the written file with the gm tool, so
 * the result does not depend on the class reading its own output. Pages are locked, changed and
 * given back, then deleted, inserted and added; DESTROY closes the file with these changes in it.
 * The owner hears of opening and closing by name. The second test covers objects without a file,
 * unreadable input and switching to another file.
 */
#include "imaging/zelmultipage.h"

#include <gtest/gtest.h>

#include <QProcess>

#include "harness/startfolderfixture.h"
#include "imaging/zelpaintlib.h"

using qf::ZELMULTIPAGE;
using qf::ZELPAINTLIB;

namespace {

// The method is called by its name through Qt's meta-object system, hence Q_INVOKABLE and the moc
// include at the end.
class Owner : public QObject {
    Q_OBJECT
public:
    QStringList heard;
    Q_INVOKABLE void ONZELPAINTLIBMULTI(QObject*, const QString& operation) { heard << operation; }
};

class MultiPageTest : public qf::test::StartFolderTest {
protected:
    // A three-page TIFF made by GraphicsMagick's own tool: red, green, blue
    // pages of different sizes.
    void SetUp() override {
        StartFolderTest::SetUp();
        const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
        QStringList args{"convert"};
        for (int i = 0; i < 3; ++i) {
            // Widths of 10, 11 and 12 let a page be recognised by its size after reordering.
            QImage page(10 + i, 8, QImage::Format_RGB32);
            page.fill(colours[i]);
            const QString name = path(QStringLiteral("p%1.bmp").arg(i));
            ASSERT_TRUE(qf::rt::DibImage(page, 24).save(name, qf::rt::ImageFormat::Bmp));
            args << name;
        }
        args << path("multi.tif");
        ASSERT_EQ(QProcess::execute("gm", args), 0);
    }

    // Page sizes and the colour of their first pixel, as GraphicsMagick's
    // tool reads the file.
    QStringList identify(const QString& file) {
        QProcess gm;
        gm.start("gm", {"identify", "-format", "%wx%h %[pixel:p{0,0}]\n", file});
        EXPECT_TRUE(gm.waitForFinished());
        return QString::fromLatin1(gm.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    static QRgb firstPixel(const ZELPAINTLIB& image) {
        // The mask drops the alpha byte, so only red, green and blue are compared.
        return image.HANDLE()->image().pixel(0, 0) & 0xFFFFFF;
    }
};

TEST_F(MultiPageTest, PagesAreReadChangedAndWrittenBack) {
    Owner owner;
    {
        // The name differs in case from multi.tif on disk and must still find it.
        ZELMULTIPAGE multi("MULTI.TIF", &owner);
        ASSERT_TRUE(multi.ISVALID()) << multi.lastError().toStdString();
        EXPECT_EQ(multi.PAGECOUNT(), 3);
        auto green = multi.CLONEIMAGE(1);
        ASSERT_TRUE(green);
        EXPECT_EQ(green->WIDTH(), 11);
        EXPECT_EQ(firstPixel(*green), 0x00FF00u);
        EXPECT_FALSE(multi.CLONEIMAGE(3));

        // Page 0 turned a quarter and given back changed; page 2 given back
        // unchanged; a copy that was never locked is ignored.
        auto first = multi.LOCKPAGE(0);
        auto last = multi.LOCKPAGE(2);
        EXPECT_EQ(multi.lockedCount(), 2);
        EXPECT_TRUE(first->ROTATEDEG(90, 0));
        multi.UNLOCKPAGE(first.get(), true);
        // The first unlock ended the lock, so this repeat is ignored just like the copy that was
        // never locked.
        multi.UNLOCKPAGE(first.get(), true);
        multi.UNLOCKPAGE(green.get(), true);
        EXPECT_TRUE(last->ROTATEDEG(90, 0));
        multi.UNLOCKPAGE(last.get(), false);
        EXPECT_EQ(multi.lockedCount(), 0);

        // The pages are now turned red, green, blue. Deleting 1 leaves red and blue, inserting
        // green at 0 moves them to 1 and 2, and ADDPAGE puts green last.
        multi.DELETEPAGE(1);
        multi.INSERTPAGE(*green, 0);
        multi.ADDPAGE(*green);
        EXPECT_EQ(multi.PAGECOUNT(), 4);
        multi.DESTROY();
        EXPECT_FALSE(multi.ISVALID());
    }
    // DESTROY is heard once, although the object also goes out of scope after the explicit call.
    EXPECT_EQ(owner.heard, (QStringList{"CREATEFROMFILE", "DESTROY"}));
    const QStringList pages = identify(path("multi.tif"));
    ASSERT_EQ(pages.size(), 4);
    EXPECT_TRUE(pages[0].startsWith("11x8")) << pages[0].toStdString();
    EXPECT_TRUE(pages[1].startsWith("8x10")) << pages[1].toStdString();  // the turned page
    EXPECT_TRUE(pages[2].startsWith("12x8")) << pages[2].toStdString();
    EXPECT_TRUE(pages[3].startsWith("11x8")) << pages[3].toStdString();
}

TEST_F(MultiPageTest, InvalidObjectsDoNothingAndDestroyRunsOnce) {
    Owner owner;
    ZELMULTIPAGE none(&owner);
    EXPECT_FALSE(none.ISVALID());
    EXPECT_EQ(none.PAGECOUNT(), 0);
    EXPECT_FALSE(none.CLONEIMAGE(0));
    EXPECT_FALSE(none.LOCKPAGE(0));
    none.DELETEPAGE(0);
    none.DESTROY();
    EXPECT_TRUE(owner.heard.isEmpty());

    ZELMULTIPAGE broken(&owner);
    writeFile("broken.tif", "II*\0 not really");
    EXPECT_FALSE(broken.CREATEFROMFILE("broken.tif"));
    EXPECT_FALSE(broken.lastError().isEmpty());

    // Opening another file unlocks the pages of the first; nothing changed,
    // so nothing is written.
    const QByteArray before = [&] {
        QFile f(path("multi.tif"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    ZELMULTIPAGE multi("multi.tif", nullptr);
    auto a = multi.LOCKPAGE(0);
    auto b = multi.LOCKPAGE(1);
    ASSERT_TRUE(multi.CREATE("new.tif"));
    EXPECT_EQ(multi.lockedCount(), 0);
    EXPECT_EQ(multi.PAGECOUNT(), 0);
    QFile f(path("multi.tif"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // The page locked in the first file remains usable after that file was closed.
    multi.ADDPAGE(*a);
    multi.DESTROY();
    multi.DESTROY();
    EXPECT_EQ(identify(path("new.tif")).size(), 1);
}

}  // namespace

#include "zelmultipage_test.moc"
