#pragma once
// Keeps a mouse wheel rolled over a page from changing the settings it passes: a combo box, spin
// box or slider takes a wheel only while it has the keyboard focus (a wheel never gives it the
// focus); otherwise the wheel goes on to what holds it, and the page scrolls. One filter on the
// application covers every window, those made later too. GUI thread.

#include <QObject>

class QWidget;

class WheelGuard : public QObject {
public:
    // Installs the guard on the application for the guard's lifetime.
    WheelGuard();
    ~WheelGuard() override;

    // Whether the widget is a value control the guard keeps from unasked wheels.
    static bool isGuarded(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
