#pragma once
// A word typed into a list's search field as a user types it, key by key (each key's rows and
// count awaited before the next) or fast (a key every few ms), timed from each key to the
// keyword's first rows painted and to its count. Main thread.

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include <cstdio>
#include <functional>

namespace Bench {

// What the benchmark watches of a list with a search field.
struct SearchTarget {
    QLineEdit *field = nullptr;
    // Whether the list shows the rows of `keyword` (its first rows read and painted, or none).
    std::function<bool(const QString &keyword)> rowsShown;
    // Whether the count of the keyword the list shows is in.
    std::function<bool()> counted;
    std::function<int()> rows;
    // Empties the search field as the user does (its clear button); by default the field is cleared.
    std::function<void()> clear;
};

struct KeyTimes {
    QString keyword;
    double rowsMs = -1; // from the key to its first rows; -1: not within the wait
    double countMs = -1;
    int rows = 0;
};

// One character as the keyboard sends it: a press and a release to the focused field.
inline void typeCharacter(QLineEdit *field, QChar character)
{
    const QChar upper = character.toUpper();
    const int key = upper >= QLatin1Char('A') && upper <= QLatin1Char('Z') ? Qt::Key_A + (upper.unicode() - 'A')
                                                                           : int(Qt::Key_unknown);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(character));
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(character));
    QApplication::sendEvent(field, &release);
}

// Events until `done`, at most `timeoutMs`; the ms since `clock` started then, or -1.
inline double serveUntil(const QElapsedTimer &clock, const std::function<bool()> &done, qint64 timeoutMs = 20000)
{
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return -1;
        QApplication::processEvents();
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

// Empties the field and waits until the list shows all its rows, counted.
inline bool clearSearch(SearchTarget &target)
{
    if (target.clear)
        target.clear();
    else
        target.field->clear();
    QElapsedTimer clock;
    clock.start();
    return serveUntil(clock, [&] { return target.rowsShown(QString()) && target.counted(); }) >= 0;
}

// Each key of `word`, its rows and its count awaited before the next key.
inline QList<KeyTimes> typeKeyByKey(SearchTarget &target, const QString &word)
{
    QList<KeyTimes> times;
    if (!clearSearch(target))
        return times;
    for (qsizetype i = 0; i < word.size(); ++i) {
        KeyTimes key;
        key.keyword = word.left(i + 1);
        QElapsedTimer clock;
        clock.start();
        typeCharacter(target.field, word.at(i));
        key.rowsMs = serveUntil(clock, [&] { return target.rowsShown(key.keyword); });
        if (key.rowsMs >= 0)
            key.countMs = serveUntil(clock, [&] { return target.rowsShown(key.keyword) && target.counted(); });
        key.rows = target.rows();
        times.append(key);
        if (key.countMs < 0)
            break;
    }
    return times;
}

// The keys of `word` every `intervalMs`, events served between them; the times are from the last
// key.
inline KeyTimes typeFast(SearchTarget &target, const QString &word, int intervalMs)
{
    KeyTimes last;
    last.keyword = word;
    if (!clearSearch(target))
        return last;
    QElapsedTimer typing;
    typing.start();
    for (qsizetype i = 0; i < word.size(); ++i) {
        while (typing.elapsed() < qint64(i) * intervalMs)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        typeCharacter(target.field, word.at(i));
    }
    QElapsedTimer clock;
    clock.start();
    last.rowsMs = serveUntil(clock, [&] { return target.rowsShown(word); });
    if (last.rowsMs >= 0)
        last.countMs = serveUntil(clock, [&] { return target.rowsShown(word) && target.counted(); });
    last.rows = target.rows();
    return last;
}

inline void printKeyTimes(const char *indent, const KeyTimes &key)
{
    std::printf("%s%-12s rows %8.1f ms%s  count %8.1f ms%s  (%d rows)\n", indent,
                qPrintable(QLatin1Char('"') + key.keyword + QLatin1Char('"')), key.rowsMs,
                key.rowsMs < 0 ? " (NOT shown)" : "", key.countMs, key.countMs < 0 ? " (NOT in)" : "", key.rows);
}

} // namespace Bench
