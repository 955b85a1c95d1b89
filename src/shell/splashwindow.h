#pragma once

#include <QImage>
#include <QWidget>

namespace qf::shell {

// A branded edition's splash: covers the shell's client area from start-up
// until the user first touches the menu or the shell's size changes. Its
// picture keeps its own size, centred; the rest shows the background.
class SplashWindow : public QWidget {
    Q_OBJECT
public:
    const QImage& picture() const { return picture_; }

protected:
    SplashWindow(QWidget* owner, const QImage& picture);
    void paintEvent(QPaintEvent* e) override;

private:
    QImage picture_;
};

// The Harwick edition's splash, 667 x 385 pixels.
class OPENSHOW : public SplashWindow {
    Q_OBJECT
public:
    explicit OPENSHOW(QWidget* owner);
    static QImage IDT_HARWICK();
};

// The Selbrook edition's splash, a band of 765 x 153 pixels.
class OPENSHOW_1 : public SplashWindow {
    Q_OBJECT
public:
    explicit OPENSHOW_1(QWidget* owner);
    static QImage IDT_SELBROOK();
};

}  // namespace qf::shell
