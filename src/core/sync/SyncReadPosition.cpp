/*
 * Keeps where reading one other device's files stands. The cursor lives in the journal's cursor
 * table; the skipped, passed and applied lists are meta values keyed by a prefix plus the device
 * id. Skipped and applied are JSON objects from decimal-number strings to Latin-1 version strings,
 * and passed is an array of [from, to] string pairs. Numbers are written as strings, which keeps
 * 64-bit values exact in JSON. Every change reads the whole value, edits it in memory and writes
 * it back.
 */
#include "core/sync/SyncReadPosition.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
// Ranges kept of numbers passed while missing; the oldest go first (a file in transit arrives
// within hours, and one that a snapshot replaced never comes back).
constexpr int kMaxPassedRanges = 256;
} // namespace

SyncReadPosition::SyncReadPosition(SyncJournal &journal, QString device)
    : m_journal(journal),
      m_device(std::move(device))
{
}

quint64 SyncReadPosition::cursor() { return m_journal.cursor(m_device); }

void SyncReadPosition::setCursor(quint64 number) { m_journal.setCursor(m_device, number); }

// A missing value or invalid JSON gives an empty map. Keys that do not parse to a nonzero number
// are dropped, so number 0 is never returned.
QMap<quint64, QByteArray> SyncReadPosition::numbered(const QString &key)
{
    QMap<quint64, QByteArray> values;
    const QJsonObject stored =
        QJsonDocument::fromJson(m_journal.meta(key + m_device).value_or(QString()).toUtf8()).object();
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
        if (const quint64 number = it.key().toULongLong())
            values.insert(number, it.value().toString().toLatin1());
    return values;
}

// An empty map is written as an empty string, which numbered() reads back as an empty map.
void SyncReadPosition::setNumbered(const QString &key, const QMap<quint64, QByteArray> &values)
{
    QJsonObject stored;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        stored.insert(QString::number(it.key()), QString::fromLatin1(it.value()));
    m_journal.setMeta(key + m_device, stored.isEmpty()
                                          ? QString()
                                          : QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
}

QMap<quint64, QByteArray> SyncReadPosition::skipped() { return numbered(QStringLiteral("skipped:")); }

void SyncReadPosition::setSkipped(const QMap<quint64, QByteArray> &skipped)
{
    setNumbered(QStringLiteral("skipped:"), skipped);
}

// Skipping a number again replaces the version stored for it.
void SyncReadPosition::skip(quint64 number, const QByteArray &version)
{
    QMap<quint64, QByteArray> now = skipped();
    now.insert(number, version);
    setSkipped(now);
}

// The journal is written only when the number was actually there.
void SyncReadPosition::forgetSkipped(quint64 number)
{
    QMap<quint64, QByteArray> now = skipped();
    if (now.remove(number))
        setSkipped(now);
}

QList<QPair<quint64, quint64>> SyncReadPosition::passed()
{
    QList<QPair<quint64, quint64>> ranges;
    const QJsonArray stored =
        QJsonDocument::fromJson(m_journal.meta(QStringLiteral("passed:") + m_device).value_or(QString()).toUtf8())
            .array();
    // Pairs starting at 0, or with from above to, are dropped while reading.
    for (const QJsonValue &entry : stored) {
        const QJsonArray range = entry.toArray();
        const quint64 from = range.at(0).toString().toULongLong(), to = range.at(1).toString().toULongLong();
        if (from > 0 && from <= to)
            ranges.append({from, to});
    }
    return ranges;
}

void SyncReadPosition::setPassed(const QList<QPair<quint64, quint64>> &ranges)
{
    QJsonArray stored;
    for (const auto &[from, to] : ranges)
        stored.append(QJsonArray{QString::number(from), QString::number(to)});
    m_journal.setMeta(QStringLiteral("passed:") + m_device,
                      stored.isEmpty() ? QString()
                                       : QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
}

// After sorting, a range merges with the previous one when it overlaps it or directly follows it.
// For example, [3,5] plus [6,9] becomes [3,9], while [3,5] and [8,9] stay apart. When more than
// the limit remain, the lowest ranges are dropped first.
void SyncReadPosition::addPassed(quint64 from, quint64 to)
{
    QList<QPair<quint64, quint64>> ranges = passed();
    ranges.append({from, to});
    std::sort(ranges.begin(), ranges.end());
    QList<QPair<quint64, quint64>> merged;
    for (const auto &range : std::as_const(ranges)) {
        if (!merged.isEmpty() && range.first <= merged.last().second + 1)
            merged.last().second = std::max(merged.last().second, range.second);
        else
            merged.append(range);
    }
    while (merged.size() > kMaxPassedRanges)
        merged.removeFirst();
    setPassed(merged);
}

// The range holding `number` is split around it. For example, forgetting 5 in [3,9] leaves [3,4]
// and [6,9]; the upper half is inserted first, so ascending order holds. Forgetting 3 in [3,3]
// removes the range. A number in no range writes nothing.
void SyncReadPosition::forgetPassed(quint64 number)
{
    QList<QPair<quint64, quint64>> ranges = passed();
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        const auto [from, to] = ranges[i];
        if (number < from || number > to)
            continue;
        ranges.removeAt(i);
        if (number < to)
            ranges.insert(i, {number + 1, to});
        if (from < number)
            ranges.insert(i, {from, number - 1});
        setPassed(ranges);
        return;
    }
}

QMap<quint64, QByteArray> SyncReadPosition::applied() { return numbered(QStringLiteral("applied:")); }

void SyncReadPosition::setApplied(quint64 number, const QByteArray &version)
{
    QMap<quint64, QByteArray> now = applied();
    now.insert(number, version);
    setNumbered(QStringLiteral("applied:"), now);
}

// std::binary_search requires `present` to be sorted ascending. The journal is written only when
// some entry was removed.
void SyncReadPosition::keepApplied(const QList<quint64> &present)
{
    QMap<quint64, QByteArray> now = applied();
    const qsizetype before = now.size();
    now.removeIf([&](const auto &entry) { return !std::binary_search(present.cbegin(), present.cend(), entry.key()); });
    if (now.size() != before)
        setNumbered(QStringLiteral("applied:"), now);
}
