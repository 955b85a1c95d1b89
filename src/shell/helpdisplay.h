#pragma once

#include <QString>

class QWidget;

namespace qf::shell {

// The shell's help display over the help file of the start folder. A topic
// is shown by its name: the help file opens at the topic's page where the
// desktop's viewer can be told a page, and at its start otherwise.
class HelpDisplay {
public:
    HelpDisplay(QWidget* owner, const QString& fileName) : owner_(owner), fileName_(fileName) {}

    const QString& fileName() const { return fileName_; }
    void SHOW(const QString& topic) const;

    // The page of the help file that `topic` names; empty for a name the
    // help file has no page for.
    static QString page(const QString& topic);
    // Every topic name the program shows.
    static QStringList topics();

private:
    QWidget* owner_;
    QString fileName_;
};

}  // namespace qf::shell
