/*
 * Two key filters, each a child of the window it watches, so each is deleted along with that
 * window. ReturnKey turns Return or Enter into a click on the focused push button, or else on this
 * window's first visible, enabled default button. CloseKeys turns plain Escape or the Close key
 * sequence into the given function, or into closing the window. Each filter consumes the key only
 * when it acts on it.
 */
#include "controls/WindowKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

namespace {

class ReturnKey : public QObject {
public:
    explicit ReturnKey(QWidget *window) : QObject(window), m_window(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only the keypad modifier is masked out, so keypad Enter counts. Return with Shift or any
        // other modifier passes through untouched.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // Only keys that reached the window itself: a control that took Return never passes it on.
        if (auto *focused = qobject_cast<QPushButton *>(m_window->focusWidget());
            focused && focused->isVisible() && focused->isEnabled()) {
            focused->click();
            return true;
        }
        // findChildren also reaches buttons inside child windows, which is why the window() check
        // keeps only this window's own buttons. Among several default buttons, the first one found
        // wins.
        const QList<QPushButton *> buttons = m_window->findChildren<QPushButton *>();
        for (QPushButton *button : buttons) {
            if (button->isDefault() && button->isVisible() && button->isEnabled() && button->window() == m_window) {
                button->click();
                return true;
            }
        }
        // Without a button to press, the key goes on to the window as usual.
        return false;
    }

private:
    QWidget *m_window;
};

class CloseKeys : public QObject {
public:
    CloseKeys(QWidget *window, std::function<void()> close)
        : QObject(window),
          m_window(window),
          m_close(std::move(close))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Escape with any modifier held is not treated as a close key.
        const bool escape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
        if (!escape && !key->matches(QKeySequence::Close))
            return false;
        // An empty function falls back to closing the window.
        if (m_close)
            m_close();
        else
            m_window->close();
        return true;
    }

private:
    QWidget *m_window;
    std::function<void()> m_close;
};

} // namespace

namespace WindowKeys {

// There is no delete: the window owns the filter as its parent.
void pressDefaultButtonOnReturn(QWidget *window) { new ReturnKey(window); }

void closeOnEscape(QWidget *window, std::function<void()> close) { new CloseKeys(window, std::move(close)); }

} // namespace WindowKeys
