#pragma once

#include <QFont>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace qf {

// The font part of the font dialogs: face, style and size lists, the
// strike-out and underline effects and a sample. Faces are listed as the
// program's other font lists show them, each once and without foundry tags.
class FontChooser : public QWidget {
    Q_OBJECT
public:
    explicit FontChooser(QWidget* parent = nullptr);

    // Selects the face, style, size and effects of `font`; a face the list
    // lacks leaves the first face selected.
    void setCurrentFont(const QFont& font);
    QFont currentFont() const;

signals:
    void currentFontChanged(const QFont& font);

private:
    void fillStyles();
    void fillSizes();
    void changed();

    QListWidget* families_;
    QListWidget* styles_;
    QListWidget* sizes_;
    QLineEdit* size_;
    QCheckBox* strikeOut_;
    QCheckBox* underline_;
    QLabel* sample_;
    bool updating_ = false;
};

}  // namespace qf
