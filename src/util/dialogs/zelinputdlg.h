#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qf::util {

// Asks for one line of text: a prompt, an edit box, OK and Cancel, each
// text set by the caller. The end code (result()) is 1 after OK and 2 after
// Cancel or Escape; INPUT holds the text entered after OK and keeps its
// old text otherwise.
class ZELINPUTDLG : public QDialog {
    Q_OBJECT
public:
    explicit ZELINPUTDLG(QWidget* owner = nullptr);

    QString PROMPT() const;
    QString PROMPT(const QString& text);
    void OK(const QString& caption);
    void CANCEL(const QString& caption);

    ZELINPUTDLG& SHOW();

    Q_INVOKABLE void OKPB();
    Q_INVOKABLE void CANCELPB();

    QLineEdit* EDITCONTROL() const { return edit_; }
    QPushButton* OKBUTTON() const { return ok_; }
    QPushButton* CANCELBUTTON() const { return cancel_; }
    QLabel* PROMPTCONTROL() const { return prompt_; }

    QString INPUT;

protected:
    void reject() override;

private:
    QLineEdit* edit_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QLabel* prompt_;
};

}  // namespace qf::util
