/*
 * Keeps clipboard contents as items, each an ordered list of (type, bytes) pairs, and queues the
 * changes a pasteboard records until a consumer takes them. The queue is guarded by m_changesMutex
 * and capped both by a count and by the total bytes of its items, with the oldest entries dropped
 * first. A consumer drains it with takeChanges() and reads how many foreign copies were lost with
 * takeDroppedChangeCount(). recordChange() calls the change handler after it has released the
 * queue's lock. general() returns one process-wide pasteboard, made lazily as a MemoryPasteboard
 * and replaceable through setGeneral().
 */
#include "platform/Pasteboard.h"

#include "platform/Log.h"
#include "platform/memory/MemoryPasteboard.h"
#include "platform/x11/ClipboardFormats.h"

#include <QMimeData>
#include <QStringDecoder>

#include <mutex>

// Types come back in the order they were first set.
QStringList PasteboardItem::types() const
{
    QStringList result;
    result.reserve(m_entries.size());
    for (const auto &entry : m_entries)
        result.append(entry.first);
    return result;
}

bool PasteboardItem::hasType(const QString &type) const
{
    for (const auto &entry : m_entries) {
        if (entry.first == type)
            return true;
    }
    return false;
}

std::optional<QByteArray> PasteboardItem::data(const QString &type) const
{
    for (const auto &entry : m_entries) {
        if (entry.first == type)
            return entry.second;
    }
    return std::nullopt;
}

// Bytes starting with FF FE decode as UTF-16LE, FE FF as UTF-16BE, and anything else as UTF-8, so
// a type holding an image or other binary data yields nullopt rather than garbled text.
std::optional<QString> PasteboardItem::string(const QString &type) const
{
    const std::optional<QByteArray> bytes = data(type);
    if (!bytes)
        return std::nullopt;
    QStringDecoder::Encoding encoding = QStringDecoder::Utf8;
    if (bytes->startsWith("\xff\xfe"))
        encoding = QStringDecoder::Utf16LE;
    else if (bytes->startsWith("\xfe\xff"))
        encoding = QStringDecoder::Utf16BE;
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    // Binary data rarely decodes; what does and holds NULs is not text either.
    if (text.contains(QChar(u'\0')))
        return std::nullopt;
    return text;
}

// An existing type keeps its position and only gets new bytes, so types() keeps its order after an
// overwrite.
void PasteboardItem::setData(const QString &type, const QByteArray &data)
{
    for (auto &entry : m_entries) {
        if (entry.first == type) {
            entry.second = data;
            return;
        }
    }
    m_entries.append({type, data});
}

namespace {
// A change without an item list counts as zero bytes toward the cap.
qint64 sizeOf(const PasteboardChange &change) { return change.items ? PasteboardItem::byteSize(*change.items) : 0; }
} // namespace

// Only payload sizes are summed; type names are not counted.
qint64 PasteboardItem::byteSize(const QList<PasteboardItem> &items)
{
    qint64 bytes = 0;
    for (const PasteboardItem &item : items)
        for (const auto &entry : item.entries())
            bytes += entry.second.size();
    return bytes;
}

QList<PasteboardChange> Pasteboard::takeChanges()
{
    std::lock_guard lock(m_changesMutex);
    // m_keptBytes is reset together with the queue, because it must always equal the byte size of
    // what is still queued.
    QList<PasteboardChange> taken(std::make_move_iterator(m_changes.begin()), std::make_move_iterator(m_changes.end()));
    m_changes.clear();
    m_keptBytes = 0;
    return taken;
}

qint64 Pasteboard::takeDroppedChangeCount()
{
    std::lock_guard lock(m_changesMutex);
    // Reads the count and zeroes it under the same lock, so a drop recorded at the same moment is
    // neither lost nor counted twice.
    return std::exchange(m_droppedChanges, 0);
}

void Pasteboard::setChangeHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_handlerMutex);
    m_changeHandler = std::move(handler);
}

void Pasteboard::recordChange(PasteboardChange change)
{
    if (!change.time.isValid())
        change.time = QDateTime::currentDateTime();
    {
        std::lock_guard lock(m_changesMutex);
        m_keptBytes += sizeOf(change);
        m_changes.push_back(std::move(change));
        qsizetype dropped = 0;
        // The size() > 1 guard always keeps the newest change, even when it alone exceeds
        // kMaxKeptBytes. Once the queue already holds kMaxKeptChanges entries, each push evicts
        // exactly one of the oldest.
        while (m_changes.size() > 1 && (qsizetype(m_changes.size()) > kMaxKeptChanges || m_keptBytes > kMaxKeptBytes)) {
            const PasteboardChange &oldest = m_changes.front();
            // Only another program's copy is lost: our own writes and an emptied clipboard are not.
            if (!oldest.isOwn && !(oldest.items && oldest.items->isEmpty()))
                ++dropped;
            m_keptBytes -= sizeOf(oldest);
            m_changes.pop_front();
        }
        m_droppedChanges += dropped;
        if (dropped > 0)
            LOG_WARNING("Pasteboard::recordChange()",
                        QStringLiteral("%1 clipboard copies were not taken in time and are dropped").arg(dropped));
    }
    // The handler runs outside m_changesMutex, so it may call takeChanges() without waiting on the
    // lock held above. When announcesChanges() is false, nothing is called.
    if (!announcesChanges())
        return;
    // Holding m_handlerMutex while calling means setChangeHandler() waits until a running handler
    // returns.
    std::lock_guard lock(m_handlerMutex);
    if (m_changeHandler)
        m_changeHandler();
}

namespace {
std::mutex g_generalMutex;
std::unique_ptr<Pasteboard> g_general;
} // namespace

Pasteboard &Pasteboard::general()
{
    std::lock_guard lock(g_generalMutex);
    if (!g_general)
        g_general = std::make_unique<MemoryPasteboard>();
    return *g_general;
}

// Builds the QMimeData through ClipboardFormats' conversion.
std::unique_ptr<QMimeData> Pasteboard::mimeDataForItems(const QList<PasteboardItem> &items)
{
    return ClipboardFormats::mimeDataForItems(items);
}

void Pasteboard::setGeneral(std::unique_ptr<Pasteboard> pasteboard)
{
    std::lock_guard lock(g_generalMutex);
    g_general = std::move(pasteboard);
}
