/*
 * Persists typed values to one JSON file, with each value wrapped in a type tag by encode() and
 * unwrapped by decode(). m_mutex guards the in-memory map, and m_writeMutex serializes file
 * writes. A change increases m_changes, and writeLatest() writes only when m_written trails that
 * count. Changes made on the GUI thread go to a serial writer queue; other threads write before
 * returning. Before each write the file's device and inode are compared with the last known ones,
 * so a file that another program put at the path is merged first.
 */
#include "platform/Defaults.h"

#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <memory>

#include <sys/stat.h>

namespace {
const QString kType = QStringLiteral("t");
const QString kValue = QStringLiteral("v");

// Brings every integer to qint64 and every float to double, so reads compare one type.
QVariant normalized(const QVariant &value)
{
    // Example: a QVariantList holding int 1 and float 2.5f becomes qint64 1 and double 2.5, so a
    // later setValue() with qint64 1 compares equal to what is stored.
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::ULongLong: return QVariant::fromValue(value.toLongLong());
    case QMetaType::Float: return QVariant::fromValue(value.toDouble());
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant &item : value.toList())
            list.append(normalized(item));
        return list;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it)
            map.insert(it.key(), normalized(it.value()));
        return map;
    }
    default: return value;
    }
}

// The device and inode of the file at the path; empty when there is none.
QByteArray fileIdentity(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    // Example result: "2049:131075". Replacing a file by rename gives it a new inode, so the
    // identity changes even when the contents match.
    return QByteArray::number(quint64(info.st_dev)) + ':' + QByteArray::number(quint64(info.st_ino));
}

// Never destroyed: any object may read a setting while it stops; the program flushes the standard
// instance explicitly before it ends.
std::unique_ptr<Defaults> &standardInstance()
{
    // Allocated and never freed, so settings stay readable during static destruction.
    static auto *instance = new std::unique_ptr<Defaults>;
    return *instance;
}
QMutex g_standardMutex;

// Never destroyed, like the writer: instances write through it until the process ends.
std::function<void()> &writeHook()
{
    static auto *hook = new std::function<void()>;
    return *hook;
}

// Writes the changes made on the GUI thread. Never destroyed: instances flush through it until
// the process ends.
SerialQueue &writerQueue()
{
    // One serial queue is shared by every instance, so GUI-thread writes run one after another on
    // a single worker.
    static auto *queue = new SerialQueue(QStringLiteral("com.tavi.defaultsWriter"));
    return *queue;
}
} // namespace

// Loads synchronously, so values can be read as soon as the object exists.
Defaults::Defaults(QString filePath) : m_path(std::move(filePath)) { load(); }

Defaults::~Defaults()
{
    // A queued lambda captures this, so it must finish before the object goes away. The drain
    // happens only when the writer was ever used.
    if (m_usedWriter.load())
        writerQueue().drain(); // no queued write may outlive this
    flush();
}

Defaults &Defaults::standard()
{
    QMutexLocker lock(&g_standardMutex);
    auto &instance = standardInstance();
    if (!instance)
        instance = std::make_unique<Defaults>(Paths::configDirectory() + QStringLiteral("/defaults.json"));
    return *instance;
}

void Defaults::resetStandard(const QString &filePath)
{
    QMutexLocker lock(&g_standardMutex);
    const QString path = filePath.isEmpty() ? Paths::configDirectory() + QStringLiteral("/defaults.json") : filePath;
    // The old object is kept alive: AutoCache values and other threads may still point at it.
    static auto *retired = new std::vector<std::unique_ptr<Defaults>>;
    if (standardInstance()) {
        standardInstance()->flush();
        retired->push_back(std::move(standardInstance()));
    }
    standardInstance() = std::make_unique<Defaults>(path);
}

QJsonValue Defaults::encode(const QVariant &input)
{
    // Values are normalized first, so int, uint and short all reach the LongLong case.
    const QVariant value = normalized(input);
    QJsonObject tagged;
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        tagged[kType] = QStringLiteral("bool");
        tagged[kValue] = value.toBool();
        break;
    case QMetaType::LongLong:
        tagged[kType] = QStringLiteral("int");
        // Stored as a string because a JSON number is a double and would lose 64-bit precision.
        // For example, 9007199254740993 stays exact as "9007199254740993".
        tagged[kValue] = QString::number(value.toLongLong());
        break;
    case QMetaType::Double:
        tagged[kType] = QStringLiteral("double");
        tagged[kValue] = value.toDouble();
        break;
    case QMetaType::QString:
        tagged[kType] = QStringLiteral("string");
        tagged[kValue] = value.toString();
        break;
    case QMetaType::QStringList:
        tagged[kType] = QStringLiteral("stringList");
        tagged[kValue] = QJsonArray::fromStringList(value.toStringList());
        break;
    case QMetaType::QByteArray:
        tagged[kType] = QStringLiteral("data");
        tagged[kValue] = QString::fromLatin1(value.toByteArray().toBase64());
        break;
    case QMetaType::QDateTime:
        tagged[kType] = QStringLiteral("date");
        // Stored as milliseconds since the epoch, in a string for the same precision reason as
        // integers.
        tagged[kValue] = QString::number(value.toDateTime().toMSecsSinceEpoch());
        break;
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant &item : value.toList())
            array.append(encode(item));
        tagged[kType] = QStringLiteral("list");
        tagged[kValue] = array;
        break;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object[it.key()] = encode(it.value());
        tagged[kType] = QStringLiteral("map");
        tagged[kValue] = object;
        break;
    }
    // Unsupported types give Undefined; callers test for it and skip or refuse the value.
    default: return QJsonValue(QJsonValue::Undefined);
    }
    return tagged;
}

QVariant Defaults::decode(const QJsonValue &taggedValue, bool *ok)
{
    // The result stays false unless one branch fully succeeds, so any unmatched tag or JSON kind
    // reads as a failure.
    if (ok)
        *ok = false;
    const QJsonObject tagged = taggedValue.toObject();
    const QString type = tagged.value(kType).toString();
    const QJsonValue raw = tagged.value(kValue);
    auto success = [&](QVariant v) {
        if (ok)
            *ok = true;
        return v;
    };
    // Both the tag and the JSON kind must match. For example, {"t":"bool","v":"true"} fails
    // because the value is a string.
    if (type == QLatin1String("bool") && raw.isBool())
        return success(raw.toBool());
    if (type == QLatin1String("int") && raw.isString()) {
        bool parsed = false;
        const qint64 n = raw.toString().toLongLong(&parsed);
        return parsed ? success(QVariant::fromValue(n)) : QVariant();
    }
    if (type == QLatin1String("double") && raw.isDouble())
        return success(raw.toDouble());
    if (type == QLatin1String("string") && raw.isString())
        return success(raw.toString());
    if (type == QLatin1String("stringList") && raw.isArray()) {
        QStringList list;
        for (const QJsonValue &item : raw.toArray()) {
            // A single non-string item makes the whole list undecodable rather than shortened.
            if (!item.isString())
                return {};
            list.append(item.toString());
        }
        return success(list);
    }
    if (type == QLatin1String("data") && raw.isString()) {
        auto result =
            QByteArray::fromBase64Encoding(raw.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        return result ? success(*result) : QVariant();
    }
    if (type == QLatin1String("date") && raw.isString()) {
        bool parsed = false;
        const qint64 ms = raw.toString().toLongLong(&parsed);
        return parsed ? success(QDateTime::fromMSecsSinceEpoch(ms)) : QVariant();
    }
    if (type == QLatin1String("list") && raw.isArray()) {
        QVariantList list;
        for (const QJsonValue &item : raw.toArray()) {
            bool itemOk = false;
            QVariant decoded = decode(item, &itemOk);
            // Lists and maps fail as a whole when any nested item fails.
            if (!itemOk)
                return {};
            list.append(decoded);
        }
        return success(list);
    }
    if (type == QLatin1String("map") && raw.isObject()) {
        QVariantMap map;
        const QJsonObject object = raw.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            bool itemOk = false;
            QVariant decoded = decode(it.value(), &itemOk);
            if (!itemOk)
                return {};
            map.insert(it.key(), decoded);
        }
        return success(map);
    }
    return {};
}

Defaults::FileValues Defaults::read() const
{
    FileValues read;
    QFile file(m_path);
    // A missing file is not a problem: it gives no values and nothing is moved aside.
    if (!file.exists())
        return read;
    if (!file.open(QIODevice::ReadOnly)) {
        read.problem = file.errorString();
        return read;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        read.problem =
            error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a JSON object");
    } else if (!document.object().value(QStringLiteral("values")).isObject()) {
        // Another file's shape: keep it rather than overwrite it with the next write.
        read.problem = QStringLiteral("no values object");
    } else {
        const QJsonObject values = document.object().value(QStringLiteral("values")).toObject();
        for (auto it = values.begin(); it != values.end(); ++it) {
            bool ok = false;
            QVariant decoded = decode(it.value(), &ok);
            // Undecodable entries are kept as raw JSON, so the next write can put them back
            // unchanged.
            if (ok) {
                read.values.insert(it.key(), decoded);
            } else {
                read.unreadable.insert(it.key(), it.value());
                LOG_WARNING("Defaults::read()",
                            QStringLiteral("Ignoring unreadable value of \"%1\" in %2").arg(it.key(), m_path));
            }
        }
    }
    return read;
}

void Defaults::load()
{
    // The write mutex is taken before m_mutex, the same order writeLatest() uses. This keeps a
    // write from running during the reload and avoids a lock-order deadlock.
    QMutexLocker writing(&m_writeMutex);
    QMutexLocker lock(&m_mutex);
    m_fileIdentity = fileIdentity(m_path);
    FileValues found = read();
    m_values = std::move(found.values);
    m_unreadable = std::move(found.unreadable);
    // Changes that were not yet written are forgotten; the file's values win.
    m_changedKeys.clear();
    if (found.problem.isEmpty())
        return;
    // After the move no file stands at the path. The identity is therefore cleared, and a file
    // that appears there later counts as a replacement.
    const QString aside = Paths::moveAside(m_path, QStringLiteral("corrupt"));
    if (!aside.isEmpty())
        m_keptAsidePath = aside;
    m_fileIdentity.clear();
    LOG_ERROR("Defaults::load()",
              QStringLiteral("Settings file %1 is unreadable (%2); kept as %3, defaults apply")
                  .arg(m_path, found.problem, aside.isEmpty() ? QStringLiteral("(could not rename)") : aside));
}

void Defaults::takeInReplacedFile()
{
    // Runs with m_writeMutex held by writeLatest(). Right after our own commit the identity
    // matches the one stored then, so nothing is read.
    const QByteArray identity = fileIdentity(m_path);
    if (identity.isEmpty() || identity == m_fileIdentity)
        return; // the file written last, or none: the next write puts it there
    FileValues found = read();
    // An unreadable replacement is moved aside, and the values in memory stay as they are. The
    // next identity check finds no file, so the next write creates a new one.
    if (!found.problem.isEmpty()) {
        const QString aside = Paths::moveAside(m_path, QStringLiteral("corrupt"));
        LOG_ERROR("Defaults::takeInReplacedFile()",
                  QStringLiteral("Settings file %1 put there by another program is unreadable (%2); kept as %3")
                      .arg(m_path, found.problem, aside.isEmpty() ? QStringLiteral("(could not rename)") : aside));
        return;
    }
    QMutexLocker lock(&m_mutex);
    // Keys from memory and from the file are visited; a key seen twice is handled the same both
    // times. Example: with "a" changed here and a file holding a=2 and b=3, "a" keeps the local
    // value, "b" becomes 3, and an unchanged key that is missing from the file is dropped.
    for (const QString &key : m_values.keys() + found.values.keys() + found.unreadable.keys()) {
        if (m_changedKeys.contains(key))
            continue;
        if (found.values.contains(key))
            m_values.insert(key, found.values.value(key));
        else
            m_values.remove(key);
        if (found.unreadable.contains(key))
            m_unreadable.insert(key, found.unreadable.value(key));
        else
            m_unreadable.remove(key);
    }
    // The identity is recorded so the same file is not merged again on the next write.
    m_fileIdentity = identity;
    LOG_WARNING("Defaults::takeInReplacedFile()",
                QStringLiteral("Another program replaced %1; its values apply, but for the %2 changed since")
                    .arg(m_path)
                    .arg(m_changedKeys.size()));
}

bool Defaults::noteChange()
{
    // The caller holds m_mutex, so the count and the m_changedKeys entry made just before it
    // agree.
    ++m_changes;
    if (!MainQueue::isCurrent())
        return true;
    // The GUI thread never waits for the disk (a write syncs it): the writer takes the change,
    // with any made before it got to it.
    m_usedWriter.store(true);
    // exchange() lets only one write wait in the queue at a time. A change made before it runs is
    // covered because writeLatest() writes all current values, and the flag is cleared before
    // writing, so a change made during the write queues another.
    if (!m_writeQueued.exchange(true)) {
        writerQueue().async([this] {
            m_writeQueued.store(false);
            writeLatest();
        });
    }
    return false;
}

bool Defaults::writeLatest()
{
    QMutexLocker writing(&m_writeMutex);
    {
        QMutexLocker lock(&m_mutex);
        // Nothing new means the disk is untouched and the previous outcome is reported. For
        // example, a flush after a successful queued write returns true at once.
        if (m_changes == m_written)
            return !m_lastWriteFailed;
    }
    // The merge happens before the snapshot, so the values taken in from a replaced file go into
    // this write.
    takeInReplacedFile();
    QVariantMap current;
    QJsonObject values;
    quint64 changes = 0;
    {
        QMutexLocker lock(&m_mutex);
        current = m_values;
        // Undecodable entries form the base of the written object. setValues() and remove() delete
        // a key from them, so they never overlap a decoded value.
        values = m_unreadable;
        // Only changes up to this count are in this write; later ones leave m_written behind and
        // cause another write.
        changes = m_changes;
    }
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        const QJsonValue encoded = encode(it.value());
        if (!encoded.isUndefined())
            values[it.key()] = encoded;
    }
    QJsonObject root;
    root[QStringLiteral("format")] = QStringLiteral("TaviPaste.defaults");
    root[QStringLiteral("version")] = 1;
    root[QStringLiteral("values")] = values;

    Paths::makePrivateDirectory(QFileInfo(m_path).absolutePath());
    // QSaveFile writes to a temporary file and renames it on commit, so a reader never sees a
    // partly written file.
    QSaveFile file(m_path);
    // The new file replaces the old one: it gets the user's permissions alone before anything is in it.
    const bool written = file.open(QIODevice::WriteOnly)
                         && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                         && file.write(QJsonDocument(root).toJson(QJsonDocument::Indented)) >= 0;
    if (written && writeHook())
        writeHook()();
    // On failure m_written stays where it was, so the next call tries again with the newest
    // values.
    if (!written || !file.commit()) {
        LOG_ERROR("Defaults::writeLatest()", QStringLiteral("Could not write %1: %2").arg(m_path, file.errorString()));
        m_lastWriteFailed = true;
        return false;
    }
    m_written = changes;
    m_lastWriteFailed = false;
    m_fileIdentity = fileIdentity(m_path);
    QMutexLocker lock(&m_mutex);
    // Only keys whose change is in this write stop being protected from a replaced file. Example:
    // with changes 5, a key marked 4 is removed and one marked 6 stays.
    m_changedKeys.removeIf([changes](const auto &changed) { return changed.value() <= changes; });
    return true;
}

void Defaults::setWriteHookForTesting(std::function<void()> hook) { writeHook() = std::move(hook); }

// writeLatest() waits on m_writeMutex for a write in progress and then writes any change still
// queued, so the queue's own run finds nothing left to do.
bool Defaults::flush()
{
    // Changes of the GUI thread still queued are written here, or already were.
    return writeLatest();
}

QVariant Defaults::value(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.value(key);
}

bool Defaults::contains(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

void Defaults::setValue(const QString &key, const QVariant &value) { setValues({{key, value}}); }

void Defaults::setValues(const QVariantMap &values)
{
    QMutexLocker lock(&m_mutex);
    bool changed = false;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QVariant value = normalized(it.value());
        // Encoding is tried only to reject unsupported types before anything is stored.
        if (encode(value).isUndefined()) {
            LOG_ERROR("Defaults::setValues()",
                      QStringLiteral("Value of \"%1\" has a type that cannot be stored").arg(it.key()));
            continue;
        }
        auto existing = m_values.constFind(it.key());
        // The type is compared as well as the value, so a value of another type that compares
        // equal still counts as a change.
        if (existing != m_values.cend() && existing->metaType() == value.metaType() && *existing == value)
            continue;
        m_values.insert(it.key(), value);
        m_unreadable.remove(it.key());
        // m_changes + 1 is the number that noteChange() is about to assign to this change.
        m_changedKeys.insert(it.key(), m_changes + 1);
        changed = true;
    }
    // On the GUI thread the queued writer handles the write. Elsewhere m_mutex is released first,
    // because writeLatest() takes m_writeMutex before m_mutex.
    if (!changed || !noteChange())
        return;
    lock.unlock();
    writeLatest();
}

void Defaults::remove(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    // Removing an entry that exists only as undecodable also counts as a change, so it disappears
    // from the file.
    const bool removed = m_values.remove(key) > 0;
    const bool unreadable = m_unreadable.contains(key);
    m_unreadable.remove(key);
    if (removed || unreadable)
        m_changedKeys.insert(key, m_changes + 1);
    if ((!removed && !unreadable) || !noteChange())
        return;
    lock.unlock();
    writeLatest();
}

bool Defaults::hasUnreadableEntry(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_unreadable.contains(key);
}

QString Defaults::keptAsidePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_keptAsidePath;
}

QStringList Defaults::keys() const
{
    QMutexLocker lock(&m_mutex);
    return m_values.keys();
}

QVariantMap Defaults::snapshot() const
{
    QMutexLocker lock(&m_mutex);
    return m_values;
}

// Same as construction: values not yet written are dropped in favour of the file.
void Defaults::reload() { load(); }
