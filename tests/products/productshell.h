#pragma once

// What the product editors' tests share: a shell with the product's editor,
// its menu item and chooser, saving under a name, fixture formats, the
// canvas painted to an image, and sheets printed to a PDF.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>

#include "common/settingsvalues.h"
#include "controls/richtextcontrols.h"
#include "data/tables.h"
#include "dialogs/contextmenus.h"
#include "dialogs/designdialogs.h"
#include "dialogs/printdialog.h"
#include "editor/editormode.h"
#include "editor/editorshell.h"
#include "editor/layouteditor.h"
#include "editor/objectdescriptor.h"
#include "editor/objectkind.h"
#include "harness/modal.h"
#include "runtime/gui/messagebox.h"
#include "shell/standardshellmenu.h"

namespace qf::test {

// A stock format of the test's own: code, orientation ("L" or blank), sheet
// and item sizes in inches, items per sheet, canvas in pixels and the item
// origins in inches.
struct FixtureFormat {
    QString code;
    QString orientation;
    double sheetHigh = 11, sheetWide = 8.5, itemHigh = 0, itemWide = 0;
    int itemsPerSheet = 1;
    int canvasHigh = 0, canvasWide = 0;
    QList<QPointF> origins;
};

inline bool addFormat(const FixtureFormat& f) {
    data::FORMATS t(true, false);
    if (!t.isOpen() || !t.append()) return false;
    t.setFOID(f.code);
    t.setFODE(QStringLiteral("Fixture ") + f.code);
    t.setFORI(f.orientation);
    t.setFHIG(f.sheetHigh);
    t.setFWID(f.sheetWide);
    t.setSUBH(f.itemHigh);
    t.setSUBW(f.itemWide);
    t.setNSUB(f.itemsPerSheet);
    t.setSCAL(1.8);
    t.setSHIG(f.canvasHigh);
    t.setSWID(f.canvasWide);
    for (int i = 0; i < f.origins.size(); ++i) {
        t.put(QStringLiteral("X%1UP").arg(i + 1), f.origins[i].x());
        t.put(QStringLiteral("Y%1UP").arg(i + 1), f.origins[i].y());
    }
    return t.commit();
}

// A black picture filling a canvas of `canvas` pixels, as the first object.
inline QList<QPair<QString, QString>> blackCanvas(const QString& picture, const QSize& canvas) {
    ObjectDescriptor d;
    d.setType(ObjectDescriptor::kPicture);
    d.setBox(QRect(QPoint(0, 0), canvas), ObjectDescriptor::Padding::Zeros);
    return {{QStringLiteral("OB1"), d.text()}, {QStringLiteral("OT1"), picture}};
}

// The canvas as its own paint event draws it (guides and design), without
// the object controls on it.
inline QImage canvasImage(EditorWindow& editor) {
    QWidget* canvas = editor.CANVAS();
    QImage image(canvas->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    canvas->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

inline bool isDark(const QImage& image, int x, int y) {
    return qGray(image.pixel(x, y)) < 128;
}

class ProductShellTest : public EditorShellTest {
protected:
    void openProduct(const ProductProfile& profile) {
        profile_ = &profile;
        settings_ = {GLPSETSIZ, GLPMFEDGE, GLRITEDGE};
        GLPSETSIZ = false;
        GLPMFEDGE = GLRITEDGE = true;
        openShell(profile);
    }
    void TearDown() override {
        GLPSETSIZ = settings_.value(0);
        GLPMFEDGE = settings_.value(1, true);
        GLRITEDGE = settings_.value(2, true);
        EditorShellTest::TearDown();
    }

    LayoutEditor* current() const {
        return shell_->ACHILDWINDOWS.isEmpty()
                   ? nullptr
                   : qobject_cast<LayoutEditor*>(shell_->ACHILDWINDOWS.last().data());
    }

    // The product's menu item with the chooser answered: a new design of
    // `format` (the chooser's first format when empty), or the stored
    // design `name`. The new design's canvas menu is closed.
    LayoutEditor* openFromMenu(const QString& format = {}, const QString& name = {}) {
        const QString title = profile_->chooserTitle;
        onNextModal([=](QWidget* w) {
            auto* chooser = qobject_cast<DLGSELECTLAYOUT*>(w);
            ASSERT_NE(chooser, nullptr);
            EXPECT_EQ(chooser->windowTitle(), title);
            selectFormat(chooser->formatList(), format);
            if (name.isEmpty()) {
                chooser->findChild<QAbstractButton*>("PUSHBUTTON5")->click();
                return;
            }
            QListWidget* designs = chooser->designList();
            for (int i = 0; i < designs->count(); ++i)
                if (designs->item(i)->text().trimmed() == name) designs->setCurrentRow(i);
            chooser->findChild<QAbstractButton*>("PUSHBUTTON1")->click();
        });
        QAction* item = shell_->MENU()->item(profile_->menuItem);
        EXPECT_NE(item, nullptr);
        if (item) item->trigger();
        LayoutEditor* e = current();
        if (e)
            if (auto* menu = e->findChild<ContextMenu*>()) menu->close();
        return e;
    }

    // SAVE answered with `name` in the save dialog, whose title is checked.
    bool saveAs(LayoutEditor& e, const QString& name) {
        const QString prompt = profile_->savePrompt;
        onNextModal([=](QWidget* w) {
            auto* dialog = qobject_cast<DLGSAVELAYOUT*>(w);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), prompt);
            dialog->nameField()->setText(name);
            dialog->findChild<QAbstractButton*>("PUSHBUTTON1")->click();
        });
        return e.SAVE();
    }

    // Closes `e` without saving its changes and cancels the chooser that
    // comes back; true when no editor is left open.
    bool closeUnsaved(LayoutEditor& e) {
        e.LCHANGE = false;
        onNextModal([](QWidget* w) {
            if (auto* chooser = qobject_cast<QDialog*>(w)) chooser->reject();
        });
        e.close();
        settle();
        return shell_->ACHILDWINDOWS.isEmpty();
    }

    // The design records of the layouts table as python3-dbfread reads
    // them: FOID by trimmed LODE.
    QJsonObject storedFormats() const {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import json, sys\n"
                                     "from dbfread import DBF\n"
                                     "print(json.dumps({r['LODE'].strip(): r['FOID'].strip()"
                                     " for r in DBF(sys.argv[1], encoding='cp1252')}))\n"),
                      path(QStringLiteral("layout.dbf"))});
        if (!python.waitForFinished(30000)) return {};
        return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    }

    // Prints to sheet.pdf through the product's print dialog with `count`;
    // the preset count the dialog offered goes to `preset`.
    void printToPdf(LayoutEditor& e, int count, QString* preset = nullptr) {
        shell_->PRINTER()->setOutputFormat(QPrinter::PdfFormat);
        shell_->PRINTER()->setOutputFileName(path(QStringLiteral("sheet.pdf")));
        const PrintDialogKind* kind = printDialogKind(profile_->printDialogClass);
        ASSERT_NE(kind, nullptr);
        const QString caption = kind->caption;
        bool seen = false;
        onNextModal([=, &seen](QWidget* w) {
            auto* d = qobject_cast<PrintDialog*>(w);
            ASSERT_NE(d, nullptr);
            seen = true;
            EXPECT_EQ(d->windowTitle(), caption);
            if (preset) *preset = d->countField()->text().trimmed();
            d->countField()->setText(QString::number(count));
            d->findChild<QPushButton*>("PUSHBUTTON1")->click();
        });
        e.PRINTIT();
        EXPECT_TRUE(seen);
        EXPECT_TRUE(e.OPRNTR.isNull());
        // The job carries the product's name.
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {path(QStringLiteral("sheet.pdf"))});
        ASSERT_TRUE(info.waitForFinished(30000));
        const QString title = QString::fromUtf8(info.readAllStandardOutput())
                                  .section(QStringLiteral("Title:"), 1)
                                  .section(u'\n', 0, 0)
                                  .trimmed();
        EXPECT_EQ(title, profile_->printJobName);
    }

    // Where the PDF device puts the printable page of `paper`, in pixels at
    // `dpi`.
    static QRect printableArea(bool landscape, int dpi,
                               QPageSize::PageSizeId paper = QPageSize::Letter) {
        QPrinter p(QPrinter::HighResolution);
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setPageSize(QPageSize(paper));
        p.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        const QRectF r = p.pageLayout().paintRect(QPageLayout::Inch);
        return QRect(int(r.left() * dpi), int(r.top() * dpi), int(r.width() * dpi),
                     int(r.height() * dpi));
    }

    // A black picture file of `size` pixels in assets/.
    QString blackPicture(const QSize& size) {
        QImage black(size, QImage::Format_RGB32);
        black.fill(Qt::black);
        QDir().mkpath(path(QStringLiteral("assets")));
        const QString file = path(QStringLiteral("assets/black.bmp"));
        black.save(file);
        return file;
    }

    // A person's round trip: a new design from the menu item gets a rich
    // text and a rotated text, is saved as "Smith" (python3-dbfread finds
    // it), closed (the chooser comes back and is cancelled), and reopened
    // from the recent list under `recentCaption` with the same objects.
    void roundTrip(const QString& recentCaption) {
        const ProductProfile& p = *profile_;
        ASSERT_TRUE(shell_->MENU()->item(p.menuItem)->isEnabled());
        LayoutEditor* e = openFromMenu();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->objectName(), p.editorClass);
        EXPECT_EQ(e->CFORMAT, p.defaultFormat);
        EXPECT_EQ(e->windowTitle(), p.loadCaptionPrefix);
        EXPECT_FALSE(shell_->MENU()->item(p.menuItem)->isEnabled());
        e->OADPOINT = QPoint(30, 60);
        e->ADDRTEXTFIELD();
        auto* rich = qobject_cast<MULTIRICH*>(e->ALAYOUT[1].control.data());
        ASSERT_NE(rich, nullptr);
        rich->setPlainText(QStringLiteral("In loving memory"));
        e->OADPOINT = QPoint(150, 40);
        e->ADDDESC90();
        ASSERT_EQ(e->ALAYOUT.filledCount(), 2);
        {
            // Closing with changes asks first; Cancel keeps the window.
            rt::MessageScript ask;
            ask.answer(rt::MessageAnswer::Cancel);
            EXPECT_FALSE(e->QUERYCLOSE());
            ASSERT_EQ(ask.shown().size(), 1);
            EXPECT_EQ(ask.shown()[0].caption, p.closeCaption);
        }
        ASSERT_TRUE(saveAs(*e, QStringLiteral("Smith")));
        EXPECT_FALSE(e->LCHANGE);
        const QString saved = e->windowTitle();
        EXPECT_EQ(saved,
                  p.captionWord + e->APRINTS.FODE().trimmed() + QStringLiteral("  -  Smith"));
        EXPECT_EQ(*p.lastFormatGlobal, p.defaultFormat);
        const ObjectKinds& kinds = e->KINDS();
        QList<QPair<ObjectDescriptor, QString>> before;
        for (int n = 1; n <= 2; ++n)
            before.append({e->ALAYOUT[n].descriptor,
                           kinds.of(e->ALAYOUT[n].descriptor)->text(e->ALAYOUT[n].control)});

        QString chooserTitle;
        onNextModal([&chooserTitle](QWidget* w) {
            chooserTitle = w->windowTitle();
            if (auto* chooser = qobject_cast<QDialog*>(w)) chooser->reject();
        });
        e->close();
        settle();
        EXPECT_EQ(chooserTitle, p.chooserTitle);
        ASSERT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
        EXPECT_TRUE(shell_->MENU()->item(p.menuItem)->isEnabled());

        QAction* recent = shell_->MENU()->item(13001);
        ASSERT_NE(recent, nullptr);
        EXPECT_EQ(recent->iconText(), recentCaption);
        recent->trigger();
        LayoutEditor* again = current();
        ASSERT_NE(again, nullptr);
        // Opened again, it reads as it did after the save.
        EXPECT_EQ(again->windowTitle(), saved);
        EXPECT_EQ(again->CFORMAT, p.defaultFormat);
        for (int n = 1; n <= 2; ++n) {
            const Slot& s = again->ALAYOUT[n];
            ASSERT_NE(s.control, nullptr) << n;
            EXPECT_EQ(s.descriptor, before[n - 1].first) << n;
            EXPECT_EQ(kinds.of(s.descriptor)->text(s.control), before[n - 1].second) << n;
        }
        EXPECT_TRUE(again->ALAYOUT[3].isEmpty());
        EXPECT_EQ(storedFormats().value(QStringLiteral("Smith")).toString(), p.defaultFormat);
    }

    // The canvas in select, text, preview and background mode (the last
    // adds a background picture, as the user is asked to).
    QList<QImage> canvasInEveryMode(LayoutEditor& e) {
        QList<QImage> images;
        e.EDITLAYOUT();
        images.append(canvasImage(e));
        e.EDITFORM();
        images.append(canvasImage(e));
        e.FORMVIEW();
        images.append(canvasImage(e));
        rt::MessageScript yes;
        yes.answer(rt::MessageAnswer::Yes);
        EXPECT_TRUE(e.EDITBACK());
        EXPECT_EQ(e.NMODE, BackgroundMode);
        images.append(canvasImage(e));
        return images;
    }

    const ProductProfile* profile_ = nullptr;
    QList<bool> settings_;
};

}  // namespace qf::test
