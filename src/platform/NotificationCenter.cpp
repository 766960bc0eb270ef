/*
 * Stores observers as shared entries in a mutex-guarded list and hands out increasing tokens. A
 * post copies the matching entries under the lock and calls their handlers outside it, so a
 * handler may post again or add or remove observers without deadlocking.
 */
#include "platform/NotificationCenter.h"

#include <atomic>

struct NotificationCenter::Entry {
    Token token;
    QString name;
    const void *object;
    Handler handler;
    // removeObserver sets this under the mutex while post reads it without the mutex, hence
    // atomic.
    std::atomic<bool> removed{false};
};

NotificationCenter &NotificationCenter::defaultCenter()
{
    // Never destroyed: observers remove themselves when they go, whenever that is.
    static auto *center = new NotificationCenter;
    return *center;
}

NotificationCenter::Token NotificationCenter::addEntry(const QString &name, Handler handler, const void *object)
{
    auto entry = std::make_shared<Entry>();
    entry->name = name;
    entry->object = object;
    entry->handler = std::move(handler);
    std::lock_guard lock(m_mutex);
    // Tokens start at 1 and only grow, so a removed observer's token is never handed out again.
    entry->token = m_nextToken++;
    m_entries.push_back(entry);
    return entry->token;
}

void NotificationCenter::removeObserver(Token token)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if ((*it)->token == token) {
            // A delivery in progress holds its own reference and checks the flag before calling.
            (*it)->removed = true;
            m_entries.erase(it);
            return;
        }
    }
}

void NotificationCenter::post(const Notification &notification)
{
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &entry : m_entries) {
            // An empty name, as addObserverOfEveryName gives, matches every notification, and a
            // null object matches every poster.
            if ((entry->name.isEmpty() || entry->name == notification.name)
                && (!entry->object || entry->object == notification.object))
                targets.push_back(entry);
        }
    }
    // An observer added during this delivery is not among the targets and first hears the next
    // post.
    for (const auto &entry : targets) {
        if (!entry->removed)
            entry->handler(notification);
    }
}

void ObserverBag::clear()
{
    // A token already removed elsewhere is simply not found, so removing it again does nothing.
    for (auto token : m_tokens)
        NotificationCenter::defaultCenter().removeObserver(token);
    m_tokens.clear();
}
