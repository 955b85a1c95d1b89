#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <functional>

namespace qf::test {

// The pointer the program shows over its windows: the override cursor's
// shape, or Qt::ArrowCursor without one.
Qt::CursorShape shownPointer();

// Records shownPointer() at each event that `watch` picks, as the program
// sends it, for as long as it lives: a look inside a wait that processes no
// events (a picture being read), through the events it sends meanwhile.
class PointerAtEvents : public QObject {
public:
    explicit PointerAtEvents(std::function<bool(QObject*, QEvent*)> watch);
    ~PointerAtEvents() override;

    const QList<Qt::CursorShape>& seen() const { return seen_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool(QObject*, QEvent*)> watch_;
    QList<Qt::CursorShape> seen_;
};

}  // namespace qf::test
