#pragma once

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace qf::rt {
class RichEdit;
class Table;
}  // namespace qf::rt

namespace qf {

// Leading and trailing blanks removed; line breaks and other characters kept.
QString trimBlanks(const QString& text);

// "Edit a rotatable text field": the text of a rotated-text object. CTEXT
// holds the text as given until OK, which stores the field's text without
// surrounding blanks. Lines go in and out separated by CR LF. A letter the
// tables cannot store is refused at OK, saying which, and the dialog stays
// open.
class EDITDESC1 : public QDialog {
    Q_OBJECT
public:
    EDITDESC1(QWidget* owner, const QString& text);

    QString CTEXT;
    int RESULT = 0;

    QPlainTextEdit* field() const { return field_; }

private:
    QPlainTextEdit* field_;
};

// The quick-help window: a read-only rich text over the whole window,
// loaded from an RTF file. Without a name or with a missing file the pane
// stays empty and nothing is said; a file that cannot be read as rich text
// shows what could be read and says why. The opener sets the caption.
class QUICKHELP : public QDialog {
    Q_OBJECT
public:
    // `fileName` is found without regard to letter case ("qhfiles\QHBackup.rtf"
    // style names are taken as well).
    QUICKHELP(QWidget* owner, const QString& fileName = QString());

    rt::RichEdit* text() const { return text_; }

private:
    void POSTINIT(const QString& fileName);

    rt::RichEdit* text_;
};

// "Set left margin guide": a distance in inches (NMSET) for the register
// book's margin guide. The number at the start of the field is taken; none
// gives 0. A margin of 100 inches or more (at three decimals) is refused
// with a message and the dialog stays open: the design cannot keep it.
class MARGINSET : public QDialog {
    Q_OBJECT
public:
    explicit MARGINSET(QWidget* owner);

    double NMSET = 0;
    int RESULT = 0;

    QLineEdit* field() const { return field_; }

private:
    QLineEdit* field_;
};

// The one-line tip over the program editor's tab-ruler marks, 126 by 11
// dialog units or wider where the text needs it, so the whole text shows.
// It shows without taking the focus and closes itself after five seconds;
// the owner keeps it in a QPointer (OTABMSG), which then holds none.
class TABMSG : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLifeMs = 5000;

    TABMSG(QWidget* owner, const QString& text);

    // The timer's end: the tip goes.
    Q_INVOKABLE void TIMER();

    QLineEdit* field() const { return field_; }
    const QTimer& timer() const { return timer_; }

private:
    QLineEdit* field_;
    QTimer timer_;
};

// A one-field data dialog: a child window without caption, 265 by 45 dialog
// units, holding the edit SINGLELINEEDIT1. Its value SINGLELINEEDIT1 is the
// server's field of that name when a server is given and has one, else the
// edit's text; writing puts it into that field and shows it in the edit.
class DLGIHOLD : public QWidget {
    Q_OBJECT
public:
    DLGIHOLD(QWidget* owner, int id = 0, rt::Table* server = nullptr,
             const QVariant& extra = QVariant());

    rt::Table* server() const { return server_; }
    QLineEdit* field() const { return field_; }

    Q_INVOKABLE QVariant SINGLELINEEDIT1() const;
    Q_INVOKABLE void SINGLELINEEDIT1(const QVariant& value);

private:
    QLineEdit* field_;
    rt::Table* server_;
};

// The colour dialog, modal over `owner`, preset with `preset` when it is
// valid; the chosen colour, or none when the user cancelled.
std::optional<QColor> PALETTEDIALOG(QWidget* owner, const QColor& preset = QColor());

// The number at the start of `text` as the old runtime's VAL reads it:
// leading blanks, an optional sign, digits with at most one decimal point;
// 0 when there is none.
double readReal(const QString& text);

}  // namespace qf
