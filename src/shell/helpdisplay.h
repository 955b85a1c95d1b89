#pragma once

#include <QString>

class QWidget;

namespace qf::shell {

// The shell's help display over the help file of the start folder. The
// desktop opens the file in its help viewer; it has no way to be told a
// topic, so every topic opens the help file at its start.
class HelpDisplay {
public:
    HelpDisplay(QWidget* owner, const QString& fileName) : owner_(owner), fileName_(fileName) {}

    const QString& fileName() const { return fileName_; }
    void SHOW(const QString& topic) const;

private:
    QWidget* owner_;
    QString fileName_;
};

}  // namespace qf::shell
