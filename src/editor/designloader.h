#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace qf {

class EditorWindow;

// Brings a stock format and a stored design into `editor`: fills APRINTS,
// locates the design in the editor's OLSV (opened again first where it must
// be, EditorWindow::tableInUse) and takes its record lock (asking
// Retry/Cancel while another holds it; Cancel opens it view-only), rebuilds
// ALAYOUT and builds one control per object through the editor's kinds, in
// their load passes. Ends in preview mode for a stored design and in select
// mode for a new one (empty `name`). Answers `format`, or an empty string
// when the formats table has no such format, or when the design cannot be
// brought in: the layouts table cannot be opened, the design is no longer
// there, or its record cannot be read (each told here, with what frees it).
// The editor is then left as it was but for its slots, and ends. The design
// is read again once its lock loop ends, Retry or Cancel: one renamed or
// deleted at another workstation while the clerk waited is gone, as one not
// found at all, and no lock is kept on its record. `gone`, when given, is
// set to whether the design was found gone.
QString _LOADFORM(EditorWindow& editor, const QString& format, const QString& name,
                  bool* gone = nullptr);

// A picture file a design's object shows nothing of, and why, a sentence.
struct MissingPicture {
    QString name;
    QString why;
};

// The picture files the design's objects show nothing of (not found or
// unreadable when they were given), each once, as missingFile() of their
// kinds names them. They print as the screen shows them, without; any other
// picture that print cannot get stops the job.
QList<MissingPicture> missingPictures(const EditorWindow& editor);

// Names once, in one message, the picture files the design's objects show
// nothing of, each with why, so that a design is not printed with blanks
// unawares. Says nothing when every picture is shown.
void reportMissingPictures(EditorWindow& editor);

}  // namespace qf
