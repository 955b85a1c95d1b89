#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "runtime/image/dibimage.h"

namespace qf {

class ZELPAINTLIB;

// A picture file of several pages (a multi-page TIFF): pages counted from 0
// can be added, inserted, deleted and handed out as image objects. Pages
// handed out by LOCKPAGE come back through UNLOCKPAGE, when changed in
// place of the page. Changes are written to the file when the object is
// destroyed. An owner that has ONZELPAINTLIBMULTI(QObject* multi, QString
// operation) hears of every opening and of the destroy.
class ZELMULTIPAGE : public QObject {
    Q_OBJECT
public:
    explicit ZELMULTIPAGE(QObject* owner = nullptr);
    // Opens `fileName` with CREATEFROMFILE.
    ZELMULTIPAGE(const QString& fileName, QObject* owner);
    // Writes changes and closes, as DESTROY, without telling the owner.
    ~ZELMULTIPAGE() override;

    virtual bool ISVALID() const { return valid_; }
    virtual int PAGECOUNT() const { return valid_ ? int(pages_.size()) : 0; }
    // Opens an existing file; false (and invalid) when it cannot be read.
    virtual bool CREATEFROMFILE(const QString& fileName);
    // Starts a new file of that name, written when destroyed.
    virtual bool CREATE(const QString& fileName);
    // Unlocks every locked page unchanged, writes the pages when they
    // changed (whole, by the one write of a file: rt::atomicWrite), and
    // closes. A failed write is kept in lastError().
    virtual void DESTROY();

    virtual void ADDPAGE(const ZELPAINTLIB& image);
    virtual void INSERTPAGE(const ZELPAINTLIB& image, int page);
    virtual void DELETEPAGE(int page);
    // A copy of the page; null for an invalid object or page.
    virtual std::unique_ptr<ZELPAINTLIB> CLONEIMAGE(int page);
    // As CLONEIMAGE, remembered as locked until UNLOCKPAGE.
    virtual std::unique_ptr<ZELPAINTLIB> LOCKPAGE(int page);
    // Only for an image this object locked and has not unlocked yet.
    virtual void UNLOCKPAGE(ZELPAINTLIB* image, bool changed);

    int lockedCount() const { return int(locked_.size()); }
    const QString& lastError() const { return error_; }

protected:
    virtual void __NOTIFYOWNER(const char* operation);

private:
    // Writes the pages to the file; false with lastError() set.
    bool save();

    QPointer<QObject> owner_;
    QString file_;
    QList<rt::DibImage> pages_;
    struct Locked {
        QPointer<ZELPAINTLIB> image;
        int page;
    };
    QList<Locked> locked_;
    bool valid_ = false;
    bool changed_ = false;
    QString error_;
};

}  // namespace qf
