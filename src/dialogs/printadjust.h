#pragma once

#include <QDialog>
#include <QSize>
#include <QString>

class QCheckBox;
class QLineEdit;
class QScrollBar;

namespace qf {

// "Print adjustments": offsets in 1/32 inch and a scale in percent for one
// print, with a box that keeps them for the format. OK ends with RESULT 1
// and NADJH, NADJV, NADJS, LUPDT; Cancel changes nothing.
class PRINTADJUST : public QDialog {
    Q_OBJECT
public:
    PRINTADJUST(QWidget* opener, int hadj, int vadj, int sadj, const QString& formatDescription);

    int NADJH = 0;
    int NADJV = 0;
    int NADJS = 0;
    bool LUPDT = false;
    int RESULT = 0;

    QScrollBar* horizontal() const { return spin_[0]; }
    QScrollBar* vertical() const { return spin_[1]; }
    QScrollBar* scale() const { return spin_[2]; }
    // The text boxes beside the three spin buttons.
    QString horizontalText() const;
    QString verticalText() const;
    QString scaleText() const;
    // The preview frames in pixels: normal size, and as scaled now.
    static QSize normalFrame() { return {40, 60}; }
    QSize scaledFrame() const { return scaled_; }

    static QString horizontalTextFor(int p);
    static QString verticalTextFor(int p);
    static QString scaleTextFor(int p);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void verticalSpin();

    QScrollBar* spin_[3] = {};
    QLineEdit* text_[3] = {};
    QWidget* preview_;
    QCheckBox* save_;
    QSize scaled_;
};

}  // namespace qf
