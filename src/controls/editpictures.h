#pragma once

#include <QDate>
#include <QString>
#include <QValidator>
#include <functional>

namespace qf {

// `digits` laid into the "9" places of `picture` in order, the picture's
// other characters standing between digits; after the last digit too when
// `open` and a group of the picture is full there.
QString layDigits(QStringView digits, QStringView picture, bool open = false);

// A picture of digits such as "999-999-9999": the digits typed or pasted
// anywhere go into its places in order, so none is ever left with a blank
// before it; anything else is dropped, and a digit beyond its places is
// refused. Acceptable when empty or full.
class DigitPicture : public QValidator {
    Q_OBJECT

public:
    DigitPicture(QString picture, QObject* parent);

    State validate(QString& input, int& pos) const override;
    // `text` as the picture shows it.
    QString shown(const QString& text) const;

private:
    QString picture_;
};

// The date picture "@D": digits typed alone fill "99/99/9999" (month, day,
// year) as they come; a year typed first, or separators of the user's own
// ("/", "-", "."), keep the text as typed for `read` to read. Blanks and
// line ends around a pasted date are dropped. Acceptable when `read` gives
// a date.
class DatePicture : public QValidator {
    Q_OBJECT

public:
    DatePicture(std::function<QDate(const QString&)> read, QObject* parent);

    State validate(QString& input, int& pos) const override;

private:
    std::function<QDate(const QString&)> read_;
};

}  // namespace qf
