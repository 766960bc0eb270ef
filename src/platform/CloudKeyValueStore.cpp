/*
 * Keeps one shared key-value store whose values live in a Defaults file and hands each local write
 * to an optional publisher callback. shared() creates the store lazily under a mutex, and
 * resetShared() flushes the current store before opening a new one on the same path. Values merged
 * from elsewhere go into the same Defaults and are announced with a notification.
 */
#include "platform/CloudKeyValueStore.h"

#include "platform/NotificationCenter.h"
#include "platform/Paths.h"

namespace {
QString defaultPath() { return Paths::dataDirectory() + QStringLiteral("/cloud-kvs.json"); }
// Never destroyed: objects that stop late (a sync engine) still reach it; its file is flushed
// explicitly before the program ends.
std::unique_ptr<CloudKeyValueStore> &instance()
{
    // Allocated on the heap and never freed, so the pointer outlives static destruction.
    static auto *store = new std::unique_ptr<CloudKeyValueStore>;
    return *store;
}
QMutex g_instanceMutex;
} // namespace

CloudKeyValueStore &CloudKeyValueStore::shared()
{
    QMutexLocker lock(&g_instanceMutex);
    if (!instance())
        instance() = std::make_unique<CloudKeyValueStore>(defaultPath());
    return *instance();
}

void CloudKeyValueStore::resetShared()
{
    QMutexLocker lock(&g_instanceMutex);
    // Replaced stores are kept alive here, so references returned by earlier shared() calls stay
    // valid.
    static auto *retired = new std::vector<std::unique_ptr<CloudKeyValueStore>>;
    if (instance()) {
        instance()->m_values.flush(); // the new one reads the file
        retired->push_back(std::move(instance()));
    }
    instance() = std::make_unique<CloudKeyValueStore>(defaultPath());
}

CloudKeyValueStore::CloudKeyValueStore(QString filePath) : m_values(std::move(filePath)) {}

QVariant CloudKeyValueStore::value(const QString &key) const { return m_values.value(key); }

void CloudKeyValueStore::setValue(const QString &key, const QVariant &value)
{
    m_values.setValue(key, value);
    // The callback is copied under the lock and called outside it, so a publisher that calls
    // setPublisher() does not block on the same mutex.
    Publisher publisher;
    {
        QMutexLocker lock(&m_publisherMutex);
        publisher = m_publisher;
    }
    if (publisher)
        publisher({{key, value}});
}

// Removals reach only the local file; the publisher is not called.
void CloudKeyValueStore::remove(const QString &key) { m_values.remove(key); }

bool CloudKeyValueStore::synchronize()
{
    return true; // every write is already on disk
}

void CloudKeyValueStore::setPublisher(Publisher publisher)
{
    QMutexLocker lock(&m_publisherMutex);
    m_publisher = std::move(publisher);
}

void CloudKeyValueStore::applyExternalChange(const QVariantMap &values, ChangeReason reason)
{
    // These values bypass setValue(), so the publisher is not called and the merged change does
    // not go back out as a local write.
    m_values.setValues(values);
    NotificationCenter::defaultCenter().post(kDidChangeExternally, {QStringList(values.keys()), reason}, this);
}
