#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <list>
#include <map>

#include "runtime/image/picturefile.h"

namespace qf::rt {

// Decoded pictures kept for the screen and for print alike, so that a repaint
// or the next item of a print job does not read the file again. A file's
// pictures are known by its path, its identity on disk (device, inode, size,
// modification time, asked of the file opened) and the turn; replacing or
// touching the file gives it a new identity and drops what was kept of the
// old one. Every read of a file goes through the one descriptor it was
// opened with (PictureFile), never by its name. Pictures are decoded only as
// large as asked for. Bounded: the least recently used entries go once the
// kept pixels exceed the limit. Used from the UI thread.
class PictureCache {
public:
    explicit PictureCache(qint64 limitBytes);

    // The one cache of the program.
    static PictureCache& shared();

    // The picture in the file `file` turned clockwise by `degrees`
    // (uncovered corners black), decoded at the smallest size that, once
    // turned, still covers `cover` pixels both ways, and never larger than
    // the file holds; an empty `cover` asks for the whole picture. The same
    // QImage (same cacheKey) while the file is unchanged; null when the file
    // was not opened (with its refusal, when nothing of its path is kept any
    // more) or holds no readable picture, or its reading, its header's or its
    // turn finds no memory, with the reason, a sentence, in `why`; a file
    // whose content cannot be decoded at that size is not tried again while
    // it is unchanged (one that could not be read, or short of memory, is).
    // With `shape` Qt::IgnoreAspectRatio the caller draws the picture
    // stretched to `cover`: turned by quarters, it is decoded no larger than
    // that each way, its proportions not kept; turned by another angle, in no
    // more pixels than `cover`, its proportions kept.
    QImage picture(const PictureFile& file, int degrees, const QSize& cover = QSize(),
                   QString* why = nullptr, Qt::AspectRatioMode shape = Qt::KeepAspectRatio);
    // The same of the file `path` names (PictureFile::open).
    QImage picture(const QString& path, int degrees, const QSize& cover = QSize(),
                   QString* why = nullptr, Qt::AspectRatioMode shape = Qt::KeepAspectRatio);
    // Whether picture() with these arguments answers without reading the
    // file: its picture is kept, the file was not opened, or its content is
    // known to hold no readable picture.
    bool holds(const PictureFile& file, int degrees, const QSize& cover = QSize(),
               Qt::AspectRatioMode shape = Qt::KeepAspectRatio) const;
    bool holds(const QString& path, int degrees, const QSize& cover = QSize(),
               Qt::AspectRatioMode shape = Qt::KeepAspectRatio) const;

    // An image derived from kept pictures (a composite of a design's
    // pictures), known by `key`: made by `make` the first time, kept under
    // the same limit. The key must name everything the image depends on.
    QImage derived(const QByteArray& key, const std::function<QImage()>& make);

    void clear();

    qint64 bytes() const { return bytes_; }
    qint64 limit() const { return limit_; }
    // How many files were decoded since the cache was made.
    int decodes() const { return decodes_; }

private:
    struct Entry {
        QByteArray key;
        QString path;  // empty for derived images
        QImage image;
    };
    struct FileState {
        QByteArray identity;
        QSize size;   // the whole picture's size, from its header
        QString why;  // why there is none
        // Why the picture could not be decoded, by key: the same file is
        // not decoded again at that size.
        std::map<QByteArray, QString> unread;
    };

    // Drops everything kept of the file `path`.
    void forget(const QString& path);
    QImage find(const QByteArray& key);
    void keep(const QByteArray& key, const QString& path, const QImage& image);
    void trim();

    qint64 limit_;
    qint64 bytes_ = 0;
    int decodes_ = 0;
    std::list<Entry> entries_;  // most recently used first
    std::map<QByteArray, std::list<Entry>::iterator> index_;
    std::map<QString, FileState> files_;
};

}  // namespace qf::rt
