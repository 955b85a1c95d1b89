#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QTextStream;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace qf::rt {
class RichEdit;
}

namespace qf {

// The program's font dialog "Font Selection" for rich text: face, style and
// size lists with a field above each, underline and strikeout boxes, a
// colour button and a live sample. The caller presets the values, sends
// SETVALUES, runs it and on RESULT 1 reads the values and the change flags,
// which tell what the user touched so that everything else in a mixed
// selection is left alone.
//
// A face is kept to kFaceNameLength characters; a cut name still finds its
// font by prefix. An empty face or a size outside 1 to 1638 points typed
// into a field is not taken: the field goes back to the value in force.
class NEWGETFONT : public QDialog {
    Q_OBJECT

public:
    static constexpr int kMinSize = 1;
    static constexpr int kMaxSize = 1638;  // the largest size rich text stores

    explicit NEWGETFONT(QWidget* owner);

    QString CFACE;
    int NSTYLE = 1;  // 1 Regular, 2 Italic, 3 Bold, 4 Bold Italic
    int NSIZE = 10;  // whole points
    bool LULIN = false;
    bool LSTKO = false;
    int NRED = 0;
    int NGREEN = 0;
    int NBLUE = 0;
    bool LCFACE = false;
    bool LCSTYLE = false;
    bool LCSIZE = false;
    bool LCULIN = false;
    bool LCSTKO = false;
    bool LCCOLOR = false;
    int RESULT = 0;  // 1 after OK

    // The 26 entries of the size list, in order.
    static const QStringList& sizes();

    // Brings lists, fields, boxes and sample into line with the values.
    Q_INVOKABLE void SETVALUES();
    // Formats the whole sample from the values.
    Q_INVOKABLE void SETSAMPLE();

    rt::RichEdit* sample() const { return sample_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void POSTINIT();
    void listSelected(QListWidget* list);
    void fieldEdited(QLineEdit* field);
    void takeFaceField();
    void takeSizeField();
    void chooseColor();
    void finish(int result);
    // Makes `text` the list's current item (programmatically, so it counts as
    // no selection by the user); none when no item matches.
    void setCurrent(QListWidget* list, const QString& text);

    QLineEdit* faceField_;
    QListWidget* faceList_;
    QLineEdit* styleField_;
    QListWidget* styleList_;
    QLineEdit* sizeField_;
    QListWidget* sizeList_;
    QCheckBox* underline_;
    QCheckBox* strikeOut_;
    rt::RichEdit* sample_;
    bool moving_ = false;  // the program is moving a list's current item
};

// The values of an older font command's choice: the character height in
// pixels (negative, as a font record keeps it), face, italic, weight,
// underline, strike-out and colour.
struct FontChoiceValues {
    int height = 0;
    QString face;
    bool italic = false;
    int weight = 400;
    bool underline = false;
    bool strikeOut = false;
    int red = 0;
    int green = 0;
    int blue = 0;
};

// The older font command: writes the values one a line to `out`, shows
// NEWGETFONT preset from them and takes nothing from it; always false.
bool NEWCHOOSEFONT(const FontChoiceValues& values, QWidget* owner, QTextStream& out);

}  // namespace qf
