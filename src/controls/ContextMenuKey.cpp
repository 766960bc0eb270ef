#include "controls/ContextMenuKey.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWidget>

ContextMenuKey::ContextMenuKey() { qApp->installEventFilter(this); }

ContextMenuKey::~ContextMenuKey()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool ContextMenuKey::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_F10 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::ShiftModifier)
        return false;
    // The key press reaches the focus widget first; it is the one whose menu opens.
    QWidget *target = static_cast<QWidget *>(watched);
    if (!target->isEnabled())
        return false;
    // A control that wants the key itself (a shortcut recorder) keeps it.
    QKeyEvent wanted(QEvent::ShortcutOverride, key->key(), key->modifiers());
    wanted.setAccepted(false);
    QApplication::sendEvent(target, &wanted);
    if (wanted.isAccepted())
        return false;
    // Where the toolkit puts a menu the Menu key opens: at the text cursor, else the corner.
    const QPoint at = target->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at), key->modifiers());
    QApplication::sendEvent(target, &menu);
    return true;
}
