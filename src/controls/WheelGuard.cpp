#include "controls/WheelGuard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>

namespace {

bool hasFocusWithin(const QWidget *widget)
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

} // namespace

WheelGuard::WheelGuard() { qApp->installEventFilter(this); }

WheelGuard::~WheelGuard()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool WheelGuard::isGuarded(const QWidget *widget)
{
    if (qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget))
        return true;
    return qobject_cast<const QAbstractSlider *>(widget) && !qobject_cast<const QScrollBar *>(widget);
}

bool WheelGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (event->type() == QEvent::Polish) {
        // Before it is first shown: a wheel that gave it the focus would then change it.
        if (isGuarded(widget) && widget->focusPolicy() == Qt::WheelFocus)
            widget->setFocusPolicy(Qt::StrongFocus);
        return false;
    }
    if (event->type() != QEvent::Wheel || !isGuarded(widget) || hasFocusWithin(widget))
        return false;
    // Taken from the control but left unaccepted: the toolkit offers it to the control's
    // ancestors, as it does a wheel a widget has no use for.
    event->ignore();
    return true;
}
