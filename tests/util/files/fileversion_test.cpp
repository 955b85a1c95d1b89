/*
 * Checks how version texts are read out of executables. _GETFILEVERSION takes a path and gives a
 * record with the path and eight texts; the tests run it on prepared images, on paths that cannot
 * be read and on the running test program. Below it, readVersionTexts and versionBlockOf work on
 * bytes in memory, which lets one good image be cut and altered many times. A block made by
 * buildVersionBlock is read back through VersionInfo to show that writer and reader agree.
 */
#include "util/files/fileversion.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include "util/files/executableimage.h"
#include "util/files/versioninfo.h"
#include "util/files/versionstamp.h"

using qf::util::_GETFILEVERSION;
using qf::util::ZELFILEVERSION;

namespace {

QString image(const char* name) {
    return QStringLiteral(QF_IMAGES_DIR "/%1.exe").arg(name);
}

// Leaves out FILESPEC, which the tests check by itself because it tells a readable file without
// version data from one that could not be read.
QStringList texts(const ZELFILEVERSION& v) {
    return {v.COMPANYNAME,    v.FILEDESCRIPTION,  v.FILEVERSION, v.INTERNALNAME,
            v.LEGALCOPYRIGHT, v.ORIGINALFILENAME, v.PRODUCTNAME, v.PRODUCTVERSION};
}

// Eight empty strings, one for each text field.
const QStringList kEmpty(8);

}  // namespace

TEST(FileVersion, ReadsTheFirstTranslationOfPeImages) {
    struct Case {
        const char* file;
        QStringList expected;  // the eight fields in declaration order
    } cases[] = {
        // ProductName exists only under the second translation; an empty
        // value reads as empty; "OriginalFileName" finds "OriginalFilename".
        {"two_translations",
         {"Harwick Stationers", "", "1.20.0022", "quillapp", "(C) 2009", "quillapp.exe", "",
          "1.20.0022"}},
        {"all_keys_pe32",
         {"Maker", "Designer", "2.1.0.7", "quill", "Copyright", "quillapp.exe", "Quillfern",
          "2.1.0007"}},
        {"no_product_version", {"", "", "", "", "", "", "Quillfern", ""}},
        {"no_version", kEmpty},
        {"no_resources", kEmpty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A missing image would also give eight empty texts, and the rows that expect kEmpty would
        // then pass for the wrong reason.
        ASSERT_TRUE(QFile::exists(image(c.file)));
        const ZELFILEVERSION v = _GETFILEVERSION(image(c.file));
        // The path is filled in even when the image has no version data.
        EXPECT_EQ(v.FILESPEC, image(c.file));
        EXPECT_EQ(texts(v), c.expected);
    }
}

TEST(FileVersion, MissingFileAndNoFileGiveTheSameEmptyRecord) {
    for (const QString& file :
         {QString(), QStringLiteral("/nonexistent/quillapp.exe"), QStringLiteral(QF_IMAGES_DIR)}) {
        const ZELFILEVERSION v = _GETFILEVERSION(file);
        EXPECT_TRUE(v.FILESPEC.isEmpty()) << file.toStdString();
        EXPECT_EQ(texts(v), kEmpty);
    }
}

// Every truncation and a few corruptions of a good image: no crash, no read
// outside the file, and at worst empty fields.
TEST(FileVersion, DamagedImagesGiveEmptyFieldsAndNeverCrash) {
    QFile f(image("two_translations"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    // Without a block in the intact image, the loops below would pass without testing anything.
    ASSERT_FALSE(qf::util::versionBlockOf(good).isEmpty());
    // Lengths 0, 5, 10 and so on. A cut may lose the product version but must not return part of
    // it.
    for (qsizetype n = 0; n < good.size(); n += 5) {
        ZELFILEVERSION v;
        qf::util::readVersionTexts(good.left(n), &v);
        EXPECT_TRUE(v.PRODUCTVERSION.isEmpty() || v.PRODUCTVERSION == "1.20.0022");
    }
    // One byte in three is overwritten in turn, each time in a fresh copy. The texts are not
    // checked, since a changed byte may lie inside one of them; getting through the call is the
    // test.
    for (qsizetype at = 0; at < good.size(); at += 3) {
        QByteArray bad = good;
        bad[at] = char(0xFF);
        ZELFILEVERSION v;
        qf::util::readVersionTexts(bad, &v);
    }
    EXPECT_TRUE(qf::util::versionBlockOf(QByteArrayLiteral("MZ")).isEmpty());
    // The literal is split because `E` is a hexadecimal digit and would otherwise be taken into
    // the `\x7f` escape.
    EXPECT_TRUE(qf::util::versionBlockOf(QByteArrayLiteral("\x7f"
                                                           "ELF\x02\x01"))
                    .isEmpty());
}

TEST(FileVersion, StampedBlockReadsBackByPath) {
    qf::util::VersionBlock b = qf::util::buildVersionBlock(
        {{1, 2, 3, 0}, u"C", u"D", u"1.2.3", u"I", u"L", u"O", u"P", u"1.2.3"});
    const QByteArray block(reinterpret_cast<const char*>(b.bytes.data()), qsizetype(b.size));
    const qf::util::VersionInfo info(block);
    EXPECT_EQ(info.text(u"\\StringFileInfo\\040904B0\\ProductVersion"), QStringLiteral("1.2.3"));
    // Names in the path match without regard to case.
    EXPECT_EQ(info.text(u"\\stringfileinfo\\040904b0\\productversion"), QStringLiteral("1.2.3"));
    // The translation is two little-endian words, 0x0409 and 0x04B0, the same digits that name the
    // 040904B0 table. The explicit length gives the expected value exactly four bytes.
    EXPECT_EQ(info.value(u"\\VarFileInfo\\Translation"), QByteArray("\x09\x04\xB0\x04", 4));
    // An unknown key, or a known key under an absent table, gives no value at all rather than an
    // empty text.
    EXPECT_FALSE(info.text(u"\\StringFileInfo\\040904B0\\Comments"));
    EXPECT_FALSE(info.text(u"\\StringFileInfo\\040704B0\\ProductVersion"));
}

// Our own program carries its version in an ELF section built from the
// project version; this test program carries the same block.
TEST(FileVersion, ReadsTheBlockEmbeddedInOurProgram) {
    const ZELFILEVERSION v = _GETFILEVERSION(QCoreApplication::applicationFilePath());
    EXPECT_EQ(v.PRODUCTVERSION, QStringLiteral(QF_PROJECT_VERSION));
    EXPECT_EQ(v.FILEVERSION, QStringLiteral(QF_PROJECT_VERSION));
    EXPECT_EQ(v.PRODUCTNAME, QStringLiteral("Quillfern"));
    EXPECT_EQ(v.ORIGINALFILENAME, QStringLiteral("quillfern"));
}
