/*
 * Exercises the settings store Defaults and its typed accessor AutoCache: values written through
 * an AutoCache are saved to a JSON file and read back by a store reopened on the same path, as a
 * new process would read them. resetStandard(path) swaps in a fresh standard store, and AutoCache
 * objects made earlier read through it, as the gets after each reset show. Files of the wrong
 * shape or unreadable files are moved aside under defaults.json.corrupt-* and the initial values
 * apply, while single bad entries are kept. The writes tests hold the disk through a write hook to
 * show that reads and GUI-thread changes do not wait for a write in progress.
 */
#include "platform/AutoCache.h"
#include "platform/Defaults.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

namespace {
// Stored as its number, so edgeFromDouble's 1.0 reads back below as Right.
enum class Edge { Left = 0, Right = 1 };

QString settingsFile() { return Defaults::standard().filePath(); }
} // namespace

TEST(Defaults, ValuesKeepTheirTypeAcrossARestart)
{
    ScopedXdgHome home;
    AutoCache<bool> flag(QStringLiteral("flag"), true);
    AutoCache<QStringList> list(QStringLiteral("list"), {QStringLiteral("seed")});
    AutoCache<int> count(QStringLiteral("count"), 7);
    AutoCache<double> size(QStringLiteral("size"), 1.5);
    AutoCache<Edge> edge(QStringLiteral("edge"), Edge::Left);
    AutoCache<QByteArray> blob(QStringLiteral("blob"), {});
    flag = false;
    list = QStringList();
    count = -3;
    size = 2.25;
    edge = Edge::Right;
    blob = QByteArray("\0\x01\xff", 3);

    // Every AutoCache was assigned before this reset, so each get below must come from the file,
    // not from memory.
    Defaults::resetStandard(settingsFile()); // a new process reading the same file

    EXPECT_FALSE(flag.get());
    EXPECT_TRUE(flag.hasStoredValue());
    EXPECT_TRUE(list.get().isEmpty());
    EXPECT_EQ(count.get(), -3);
    EXPECT_DOUBLE_EQ(size.get(), 2.25);
    EXPECT_EQ(edge.get(), Edge::Right);
    EXPECT_EQ(blob.get(), QByteArray("\0\x01\xff", 3));
}

TEST(Defaults, AValueOfAnotherTypeReadsAsTheInitialValue)
{
    ScopedXdgHome home;
    Defaults::standard().setValue(QStringLiteral("enabled"), QStringLiteral("yes"));
    // 2^40 does not fit in an int, so the read falls back to the initial 4 rather than truncating.
    Defaults::standard().setValue(QStringLiteral("small"), qint64(1) << 40);
    AutoCache<bool> enabled(QStringLiteral("enabled"), true);
    AutoCache<int> small(QStringLiteral("small"), 4);
    EXPECT_TRUE(enabled.get());
    EXPECT_EQ(small.get(), 4); // out of int's range
}

TEST(Defaults, ASettingsFileRestoredWhileTheProgramRunsKeepsItsValuesButForLaterChanges)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    Defaults running(path);
    // Both stores on this path are flushed to the file; the running one keeps its values in
    // memory.
    running.setValues({{QStringLiteral("restored"), 1}, {QStringLiteral("changed later"), 1}});
    ASSERT_TRUE(running.flush());

    // A backup of the settings is restored over the file, as restore tools do: by a rename.
    const QString backup = dir.filePath(QStringLiteral("backup.json"));
    {
        Defaults restored(backup);
        restored.setValues({{QStringLiteral("restored"), 2}, {QStringLiteral("only restored"), 3}});
    }
    // The rename replaces the file in one step while running still holds the old values.
    ASSERT_EQ(std::rename(QFile::encodeName(backup).constData(), QFile::encodeName(path).constData()), 0);

    // The program's next write (at the latest the one at quit) keeps the restored values and its
    // own change made since.
    running.setValue(QStringLiteral("changed later"), 5);
    // The flush merges: keys the running store has not changed since take the file's values, while
    // the key it set after the restore keeps 5.
    ASSERT_TRUE(running.flush());
    Defaults next(path);
    // Integers come back as qint64 even though they were set as int, so the comparisons use
    // qint64.
    EXPECT_EQ(next.value(QStringLiteral("restored")), QVariant(qint64(2)));
    EXPECT_EQ(next.value(QStringLiteral("only restored")), QVariant(qint64(3)));
    EXPECT_EQ(next.value(QStringLiteral("changed later")), QVariant(qint64(5)));
    EXPECT_EQ(running.value(QStringLiteral("restored")), QVariant(qint64(2)));
}

TEST(Defaults, ACorruptFileIsKeptAsideAndDefaultsApply)
{
    ScopedXdgHome home;
    const QString path = settingsFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ this is not json");
    file.close();

    Defaults::resetStandard(path);
    AutoCache<int> count(QStringLiteral("count"), 9);
    EXPECT_EQ(count.get(), 9);

    // The bad file is renamed, not deleted: exactly one copy with its bytes unchanged.
    const QStringList aside =
        QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral("defaults.json.corrupt-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QFileInfo(path).absolutePath() + QLatin1Char('/') + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{ this is not json"));

    count = 10; // the store works again and writes a fresh file
    Defaults::resetStandard(path);
    EXPECT_EQ(count.get(), 10);
}

TEST(Defaults, NestedMapsAndListsRoundTrip)
{
    ScopedXdgHome home;
    // A map holding bytes and a list of bool, qint64 and string has to come back equal, which
    // needs every nested type stored in the file.
    const QVariantMap bookmarks{{QStringLiteral("/home/u/a"), QByteArray("x")},
                                {QStringLiteral("/home/u/b"), QVariantList{true, qint64(2), QStringLiteral("s")}}};
    Defaults::standard().setValue(QStringLiteral("kTPBookMarks"), bookmarks);
    Defaults::resetStandard(settingsFile());
    EXPECT_EQ(Defaults::standard().value(QStringLiteral("kTPBookMarks")).toMap(), bookmarks);
}

namespace {
// The ASSERT inside this void helper only returns from the helper, not from the calling test.
void writeSettingsFile(const QByteArray &content)
{
    const QString path = settingsFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QStringList keptAside()
{
    // AllEntries, not only files, so a directory moved aside, as in the unopenable-file test, is
    // counted too.
    return QDir(QFileInfo(settingsFile()).absolutePath())
        .entryList({QStringLiteral("defaults.json.corrupt-*")}, QDir::AllEntries | QDir::NoDotAndDotDot);
}
} // namespace

TEST(Defaults, OneUnreadableValueLeavesTheOthers)
{
    ScopedXdgHome home;
    // Files hold {"values": {key: {"t": type, "v": value}}}. The int stored as the text 12
    // converts exactly, while the bool stored as yes is unreadable and falls back to the initial
    // true; bad values do not move the file aside.
    writeSettingsFile(R"({"values": {"count": {"t": "int", "v": "12"}, "flag": {"t": "bool", "v": "yes"},
                                     "name": {"t": "string", "v": "x"}}})");
    Defaults::resetStandard(settingsFile());
    EXPECT_EQ(AutoCache<int>(QStringLiteral("count"), 0).get(), 12);
    EXPECT_TRUE(AutoCache<bool>(QStringLiteral("flag"), true).get());
    EXPECT_EQ(AutoCache<QString>(QStringLiteral("name"), {}).get(), QStringLiteral("x"));
    EXPECT_TRUE(keptAside().isEmpty());
}

TEST(Defaults, AFileOfAnotherShapeIsKeptAsideNotOverwritten)
{
    ScopedXdgHome home;
    // Four shapes that parse or fail but are not a values object: a top-level array, values as an
    // array, no values key and an empty file. Each is kept aside under its own name, giving four
    // copies.
    for (const QByteArray &content : {QByteArray("[1, 2]"), QByteArray(R"({"values": [true]})"),
                                      QByteArray(R"({"something": "else"})"), QByteArray()}) {
        writeSettingsFile(content);
        Defaults::resetStandard(settingsFile());
        AutoCache<int> count(QStringLiteral("count"), 3);
        EXPECT_EQ(count.get(), 3);
        count = 4;
        Defaults::standard().flush(); // before the next file is put in its place
    }
    EXPECT_EQ(keptAside().size(), 4);
}

TEST(Defaults, AnUnopenableFileIsKeptAsideAndANewOneWritten)
{
    ScopedXdgHome home;
    // A directory at the file's path cannot be opened as a file, so it is moved aside as the one
    // kept entry and a new file is written after it.
    ASSERT_TRUE(QDir().mkpath(settingsFile())); // a folder where the file should be
    Defaults::resetStandard(settingsFile());
    AutoCache<bool> flag(QStringLiteral("flag"), false);
    EXPECT_FALSE(flag.get());
    flag = true;
    Defaults::resetStandard(settingsFile());
    EXPECT_TRUE(flag.get());
    EXPECT_EQ(keptAside().size(), 1);
}

TEST(Defaults, NumbersOfAnotherTypeAreReadWhenTheyConvertExactly)
{
    ScopedXdgHome home;
    Defaults &store = Defaults::standard();
    // Only exact conversions read: 500.0, the trimmed " 500 " and "7.0" give ints, while 500.5,
    // words and 1e30 do not. The text "2.5" and qint64 3 read as doubles.
    store.setValues({{QStringLiteral("fromDouble"), 500.0},
                     {QStringLiteral("fromText"), QStringLiteral(" 500 ")},
                     {QStringLiteral("fromDecimalText"), QStringLiteral("7.0")},
                     {QStringLiteral("fraction"), 500.5},
                     {QStringLiteral("words"), QStringLiteral("five hundred")},
                     {QStringLiteral("huge"), 1e30},
                     {QStringLiteral("doubleFromText"), QStringLiteral("2.5")},
                     {QStringLiteral("doubleFromInt"), qint64(3)},
                     {QStringLiteral("edgeFromDouble"), 1.0}});
    // A fresh accessor for each read with the initial value -1, so a failed conversion shows as
    // -1.
    const auto readInt = [](const char *key) { return AutoCache<int>(QString::fromLatin1(key), -1); };
    EXPECT_EQ(readInt("fromDouble").get(), 500);
    EXPECT_EQ(readInt("fromText").get(), 500);
    EXPECT_EQ(readInt("fromDecimalText").get(), 7);
    EXPECT_FALSE(readInt("fromDouble").hasUnreadableValue());
    for (const char *key : {"fraction", "words", "huge"}) {
        EXPECT_EQ(readInt(key).get(), -1) << key;
        EXPECT_TRUE(readInt(key).hasUnreadableValue()) << key;
    }
    EXPECT_DOUBLE_EQ(AutoCache<double>(QStringLiteral("doubleFromText"), 0).get(), 2.5);
    EXPECT_DOUBLE_EQ(AutoCache<double>(QStringLiteral("doubleFromInt"), 0).get(), 3.0);
    EXPECT_EQ(AutoCache<Edge>(QStringLiteral("edgeFromDouble"), Edge::Left).get(), Edge::Right);
    // Absent is not unreadable.
    EXPECT_FALSE(readInt("absent").hasUnreadableValue());
    // The stored value itself is left as it was.
    EXPECT_EQ(store.value(QStringLiteral("fromText")).toString(), QStringLiteral(" 500 "));
}

TEST(Defaults, AnUnreadableEntryStaysInTheFileUntilANewValueReplacesIt)
{
    ScopedXdgHome home;
    // The int's value 12x does not convert, so the accessor reports the initial 1 and flags the
    // entry.
    writeSettingsFile(R"({"values": {"count": {"t": "int", "v": "12x"}, "flag": {"t": "bool", "v": true}}})");
    Defaults::resetStandard(settingsFile());
    AutoCache<int> count(QStringLiteral("count"), 1);
    EXPECT_EQ(count.get(), 1);
    EXPECT_TRUE(count.hasUnreadableValue());

    // Writing another key saves the whole file, and the entry that could not be read is kept in it
    // verbatim.
    AutoCache<bool>(QStringLiteral("flag"), false).set(false); // any write saves the whole file
    Defaults::resetStandard(settingsFile());
    EXPECT_TRUE(count.hasUnreadableValue());
    QFile file(settingsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("12x"));
    file.close();

    // Only a new value for the same key replaces the unreadable entry.
    count = 4;
    Defaults::resetStandard(settingsFile());
    EXPECT_EQ(count.get(), 4);
    EXPECT_FALSE(count.hasUnreadableValue());
}

TEST(Defaults, TheFileKeptAsideIsRecordedForTheUser)
{
    ScopedXdgHome home;
    writeSettingsFile(R"({"values": {"count": {"t": "int", "v": "3"}}})");
    Defaults::resetStandard(settingsFile());
    // A valid file leaves no kept-aside path; after the broken file is moved aside the path ends
    // with its new name.
    EXPECT_TRUE(Defaults::standard().keptAsidePath().isEmpty());
    writeSettingsFile("{ broken");
    Defaults::resetStandard(settingsFile());
    ASSERT_EQ(keptAside().size(), 1);
    EXPECT_TRUE(Defaults::standard().keptAsidePath().endsWith(keptAside().first()));
}

namespace {
// Holds every write of the settings file until released, as a slow disk would.
class SlowDisk {
public:
    // Installs a hook that every settings write runs: it counts the write, wakes waitForWrite,
    // then blocks until release.
    SlowDisk()
    {
        Defaults::setWriteHookForTesting([this] {
            std::unique_lock lock(m_mutex);
            ++m_writing;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_released; });
        });
    }
    // Releases before flushing, or the flush would wait forever on a held write, and removes the
    // hook only after that flush.
    ~SlowDisk()
    {
        release();
        Defaults::standard().flush(); // no write runs the hook after this
        Defaults::setWriteHookForTesting(nullptr);
    }
    // Waits until a write is held.
    bool waitForWrite()
    {
        std::unique_lock lock(m_mutex);
        // Returns false if no write reached the hook within 30 seconds, so a test stops instead of
        // hanging.
        return m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_writing > 0; });
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Counts writes that reached the hook and is never lowered.
    int m_writing = 0;
    // Once set it stays set, so every later write passes the hook at once.
    bool m_released = false;
};

// An empty array stands for a file that cannot be opened.
QByteArray fileContents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

TEST(DefaultsWrites, NeitherAReadNorAGuiThreadChangeWaitsForAWriteInProgress)
{
    ScopedXdgHome home;
    Defaults &defaults = Defaults::standard();
    SlowDisk disk;
    // Off the GUI thread a change is on disk when the call returns: this one is held there.
    auto writer = std::async(std::launch::async, [&] { defaults.setValue(QStringLiteral("first"), 1); });
    ASSERT_TRUE(disk.waitForWrite());

    // A read on a third thread returns the new value while the write is still held.
    auto reader = std::async(std::launch::async, [&] { return defaults.value(QStringLiteral("first")); });
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(reader.get().toLongLong(), 1);
    defaults.setValue(QStringLiteral("second"), 2); // the test's thread is the GUI thread
    // The writer thread is still blocked: the GUI-thread change above went through without ending
    // the held write.
    EXPECT_EQ(writer.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

    disk.release();
    writer.get();
    // Flushing waits for the queued writes, and a separate store on the same path proves they
    // reached the file.
    ASSERT_TRUE(defaults.flush());
    Defaults reread(defaults.filePath());
    EXPECT_EQ(reread.value(QStringLiteral("first")).toLongLong(), 1);
    EXPECT_EQ(reread.value(QStringLiteral("second")).toLongLong(), 2);
}

TEST(DefaultsWrites, AChangeOnTheGuiThreadReturnsBeforeTheDiskAndReachesTheFile)
{
    ScopedXdgHome home;
    Defaults &defaults = Defaults::standard();
    {
        SlowDisk disk;
        // Returns at once; the two later changes queue behind the held write.
        defaults.setValue(QStringLiteral("quickPasteEnable"), true); // returns with the write held
        ASSERT_TRUE(disk.waitForWrite());
        EXPECT_TRUE(defaults.value(QStringLiteral("quickPasteEnable")).toBool());
        defaults.setValue(QStringLiteral("copyTotalTimes"), 41);
        defaults.setValue(QStringLiteral("copyTotalTimes"), 42);
    }
    // The disk was released when the SlowDisk went out of scope; the last of the two queued
    // changes, 42, is the one on file.
    EXPECT_TRUE(defaults.flush());
    Defaults reread(defaults.filePath());
    EXPECT_TRUE(reread.value(QStringLiteral("quickPasteEnable")).toBool());
    EXPECT_EQ(reread.value(QStringLiteral("copyTotalTimes")).toLongLong(), 42);
}

TEST(DefaultsWrites, ChangesFromManyThreadsAllReachTheFile)
{
    ScopedXdgHome home;
    Defaults &defaults = Defaults::standard();
    std::vector<std::future<void>> writers;
    // Four threads write 25 values each to their own key while the GUI thread does the same, so
    // each key ends at 24.
    for (int thread = 0; thread < 4; ++thread) {
        writers.push_back(std::async(std::launch::async, [&, thread] {
            for (int i = 0; i < 25; ++i)
                defaults.setValue(QStringLiteral("key%1").arg(thread), i);
        }));
    }
    for (int i = 0; i < 25; ++i)
        defaults.setValue(QStringLiteral("gui"), i); // the GUI thread's go through the writer
    for (auto &writer : writers)
        writer.get();
    // Removing a key after all writers finish must also reach the file.
    defaults.remove(QStringLiteral("key1"));
    ASSERT_TRUE(defaults.flush());
    Defaults reread(defaults.filePath());
    EXPECT_EQ(reread.value(QStringLiteral("gui")).toLongLong(), 24);
    EXPECT_FALSE(reread.contains(QStringLiteral("key1")));
    EXPECT_EQ(reread.value(QStringLiteral("key2")).toLongLong(), 24);
    EXPECT_EQ(reread.value(QStringLiteral("key3")).toLongLong(), 24);
    EXPECT_FALSE(fileContents(defaults.filePath()).isEmpty());
}
