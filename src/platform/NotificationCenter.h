#pragma once
// The program's internal bus: a name, an object and a user-info map (payload under "info").
// Every name is a NotificationTopic tied to the type of its payload, so that the compiler checks
// what a poster sends and what an observer reads. Delivery is synchronous on the posting thread.
// Observers are removed by token, also from inside a delivery. Thread-safe.

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <concepts>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

struct Notification {
    QString name;
    const void *object = nullptr; // identity of the poster, compared by address only
    QVariantMap userInfo;
};

// The payload of a notification that carries none.
struct NoPayload {};

// How a payload travels in the user info: by default the value under "info". A payload of
// another type, or none, reads as nothing.
template <typename T>
struct NotificationCodec {
    static QVariantMap encode(const T &value) { return {{QStringLiteral("info"), QVariant::fromValue(value)}}; }
    static std::optional<T> decode(const QVariantMap &userInfo)
    {
        const QVariant info = userInfo.value(QStringLiteral("info"));
        if (info.metaType() != QMetaType::fromType<T>())
            return std::nullopt;
        return info.value<T>();
    }
};

template <>
struct NotificationCodec<NoPayload> {
    static QVariantMap encode(NoPayload) { return {}; }
    static std::optional<NoPayload> decode(const QVariantMap &) { return NoPayload{}; }
};

// A value or none: none travels as a user info without "info".
template <typename T>
struct NotificationCodec<std::optional<T>> {
    static QVariantMap encode(const std::optional<T> &value)
    {
        return value ? NotificationCodec<T>::encode(*value) : QVariantMap();
    }
    static std::optional<std::optional<T>> decode(const QVariantMap &userInfo)
    {
        if (!userInfo.contains(QStringLiteral("info")))
            return std::optional<T>();
        if (std::optional<T> value = NotificationCodec<T>::decode(userInfo))
            return value;
        return std::nullopt;
    }
};

// A notification's name with the type of its payload.
template <typename Payload = NoPayload>
class NotificationTopic {
public:
    using PayloadType = Payload;

    explicit NotificationTopic(QString name) : m_name(std::move(name)) {}
    const QString &name() const { return m_name; }

    // A notification of this name, to post now or later (NotificationCenter::post).
    Notification make(const Payload &payload, const void *object = nullptr) const
    {
        return {m_name, object, NotificationCodec<Payload>::encode(payload)};
    }
    Notification make(const void *object = nullptr) const requires std::same_as<Payload, NoPayload>
    {
        return {m_name, object, {}};
    }
    // The payload of a notification of this name; nothing for another name.
    std::optional<Payload> payload(const Notification &notification) const
    {
        if (notification.name != m_name)
            return std::nullopt;
        return NotificationCodec<Payload>::decode(notification.userInfo);
    }

private:
    QString m_name;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification &)>;
    using Token = quint64;

    static NotificationCenter &defaultCenter();

    // The handler takes the payload (const Payload &), nothing, or the whole notification. A
    // non-null object observes only that poster's notifications.
    template <typename Payload, typename F>
    Token addObserver(const NotificationTopic<Payload> &topic, F handler, const void *object = nullptr)
    {
        return addEntry(topic.name(), adapt(topic, std::move(handler)), object);
    }
    // Every notification, whatever its name (for tests).
    Token addObserverOfEveryName(Handler handler) { return addEntry({}, std::move(handler), nullptr); }
    void removeObserver(Token token);

    template <typename Payload>
    void post(const NotificationTopic<Payload> &topic, const std::type_identity_t<Payload> &payload,
              const void *object = nullptr)
    {
        post(topic.make(payload, object));
    }
    void post(const NotificationTopic<NoPayload> &topic, const void *object = nullptr) { post(topic.make(object)); }
    // A notification made by NotificationTopic::make.
    void post(const Notification &notification);

    template <typename Payload, typename F>
    static Handler adapt(const NotificationTopic<Payload> &topic, F handler)
    {
        if constexpr (std::is_invocable_v<F &, const Payload &>) {
            return [topic, handler = std::move(handler)](const Notification &notification) mutable {
                if (const std::optional<Payload> payload = topic.payload(notification))
                    handler(*payload);
            };
        } else if constexpr (std::is_invocable_v<F &>) {
            return [handler = std::move(handler)](const Notification &) mutable { handler(); };
        } else {
            static_assert(std::is_invocable_v<F &, const Notification &>,
                          "a handler takes the topic's payload, nothing, or the notification");
            return Handler(std::move(handler));
        }
    }

private:
    struct Entry;
    Token addEntry(const QString &name, Handler handler, const void *object);

    std::mutex m_mutex;
    std::vector<std::shared_ptr<Entry>> m_entries;
    Token m_nextToken = 1;
};

// Removes its observers when destroyed; convenient for objects that observe for their lifetime.
class ObserverBag {
public:
    ObserverBag() = default;
    ObserverBag(const ObserverBag &) = delete;
    ObserverBag &operator=(const ObserverBag &) = delete;
    ~ObserverBag() { clear(); }

    template <typename Payload, typename F>
    void observe(const NotificationTopic<Payload> &topic, F handler, const void *object = nullptr)
    {
        m_tokens.push_back(NotificationCenter::defaultCenter().addObserver(topic, std::move(handler), object));
    }
    void clear();
    bool isEmpty() const { return m_tokens.empty(); }

private:
    std::vector<NotificationCenter::Token> m_tokens;
};
