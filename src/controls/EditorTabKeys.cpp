#include "controls/EditorTabKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// Whether the editor types a tab for Tab (editable, and Tab does not move the focus).
bool keepsTab(QObject *watched)
{
    if (auto *text = qobject_cast<QTextEdit *>(watched))
        return !text->isReadOnly() && !text->tabChangesFocus();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(watched))
        return !plain->isReadOnly() && !plain->tabChangesFocus();
    return false;
}

} // namespace

EditorTabKeys::EditorTabKeys() { qApp->installEventFilter(this); }

EditorTabKeys::~EditorTabKeys()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool EditorTabKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !keepsTab(watched))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const bool forward = key->key() == Qt::Key_Tab && modifiers == Qt::ControlModifier;
    const bool backward = (key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Tab)
                          && modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
    if (!forward && !backward)
        return false;
    // The editor's window moves the focus on from it, as it does for Tab elsewhere.
    QKeyEvent tab(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                  forward ? Qt::NoModifier : Qt::ShiftModifier);
    QApplication::sendEvent(static_cast<QWidget *>(watched)->window(), &tab);
    return true;
}
