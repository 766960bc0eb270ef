// A quit the store cannot take, as a user meets it: another program (the sqlite3 shell) holds the
// history's write lock while the real program quits, by a signal or from its menu. The quit ends,
// its last log line is its outcome, and what it tells the user is what happens.

#include "EndToEndSupport.h"
#include "TaviSession.h"

#include "support/TestEnvironment.h"

#include <SQLiteCpp/Database.h>

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace EndToEnd;

namespace {
bool hasTools()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") && hasProgram("xclip") && hasProgram("xdotool")
           && hasProgram("sqlite3") && hasProgram("dbus-daemon");
}

QString storePath(const QProcessEnvironment &environment)
{
    return environment.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/TaviPaste/PBHistory.sqlite");
}

// How many items hold the text, read by a connection of the test's own; -1 when it cannot be read.
int storedCopies(const QString &path, const QByteArray &text)
{
    try {
        SQLite::Database database(path.toStdString(), SQLite::OPEN_READONLY, 2000);
        SQLite::Statement query(database, "SELECT count(*) FROM PBItemRecord WHERE text = ?");
        query.bind(1, text.toStdString());
        return query.executeStep() ? query.getColumn(0).getInt() : -1;
    } catch (const std::exception &) {
        return -1;
    }
}

// The sqlite3 shell holding the store's write lock until released.
class WriteLock {
public:
    explicit WriteLock(const QString &path)
    {
        m_shell.setProcessChannelMode(QProcess::MergedChannels);
        m_shell.start(QStringLiteral("sqlite3"), {path});
        m_shell.waitForStarted(5000);
        m_shell.write("BEGIN EXCLUSIVE;\n.print LOCKED\n");
        QByteArray output;
        waitUntil([&] { return (output += m_shell.readAll()).contains("LOCKED"); }, 10000);
        m_held = output.contains("LOCKED") && !output.contains("Error");
    }
    ~WriteLock() { release(); }
    bool isHeld() const { return m_held; }
    void release()
    {
        if (m_shell.state() == QProcess::NotRunning)
            return;
        m_shell.write("COMMIT;\n.quit\n");
        m_shell.closeWriteChannel();
        if (!waitUntil([&] { return m_shell.state() == QProcess::NotRunning; }, 10000))
            m_shell.kill();
        m_shell.waitForFinished(2000);
    }

private:
    QProcess m_shell;
    bool m_held = false;
};

// The program's shown windows with this very title.
QList<QByteArray> shownWindows(const QByteArray &title)
{
    QList<QByteArray> shown;
    const QByteArray windows = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--classname"), QStringLiteral("^tavipaste$")});
    for (const QByteArray &window : windows.split('\n')) {
        if (!window.isEmpty()
            && xdotoolOutput({QStringLiteral("getwindowname"), QString::fromLatin1(window)}).trimmed() == title)
            shown.append(window);
    }
    return shown;
}

QByteArray randomTag() { return QByteArray::number(QRandomGenerator::global()->generate64(), 36); }

const QByteArray kNotSaved = "History not saved: 1 items could not be written";
} // namespace

// A signal (the session ending) quits while the store is locked: nothing asks, the quit ends with
// its outcome last, and the next start says what was lost.
TEST(QuitEndToEnd, ASignalQuitTheStoreCannotTakeEndsWithItsOutcomeAndTheNextStartTellsIt)
{
    if (!hasTools())
        GTEST_SKIP() << "needs an X display, xclip, xdotool, sqlite3 and dbus-daemon";
    TaviSession session;
    const QProcessEnvironment environment = isolatedEnvironment(session);
    const QString stateHome = environment.value(QStringLiteral("XDG_STATE_HOME"));
    const QByteArray saved = "saved " + randomTag(), unsaved = "not saved " + randomTag();
    {
        TaviProcess tavi(environment);
        ASSERT_TRUE(session.waitForLog("TaviPaste is running")) << "TaviPaste did not start";
        auto first = copyWithXclip(saved);
        ASSERT_TRUE(waitUntil([&] { return storedCopies(storePath(environment), saved) == 1; }, 15000));
        WriteLock lock(storePath(environment));
        ASSERT_TRUE(lock.isHeld());
        auto second = copyWithXclip(unsaved);
        ASSERT_TRUE(waitUntil([&] { return logCount(stateHome, "items: 1 new") == 2; }, 15000));

        tavi.process().terminate();
        EXPECT_TRUE(waitUntil([&] { return !tavi.isRunning(); }, 40000)) << "the quit did not end";
        EXPECT_EQ(tavi.process().exitCode(), 1);
        lock.release();
        EXPECT_EQ(lastLogLines(stateHome, 1).value(0).right(kNotSaved.size()), kNotSaved);
        EXPECT_EQ(storedCopies(storePath(environment), unsaved), 0);
        stop(*first);
        stop(*second);
    }

    TaviProcess again(environment);
    ASSERT_TRUE(waitUntil([&] { return session.logLinesContaining("TaviPaste is running") == 2; }, 15000));
    QList<QByteArray> told;
    EXPECT_TRUE(waitUntil([&] { return !(told = shownWindows("TaviPaste")).isEmpty(); }, 15000))
        << "the loss was not told at the next start";
    for (const QByteArray &window : told)
        xdotool({QStringLiteral("windowclose"), QString::fromLatin1(window)});
    EXPECT_TRUE(again.terminate());
    EXPECT_TRUE(lastLogLines(stateHome, 1).value(0).contains("History saved"));
    if (HasFailure())
        session.printLogs();
}

// The user quits from the menu while the store is locked: the dialog says the item is lost, and so
// it is, though the lock goes while the dialog shows; a signal ends the dialog and the quit.
TEST(QuitEndToEnd, AQuitFromTheMenuTheStoreCannotTakeSaysWhatHappensAndASignalEndsIt)
{
    if (!hasTools() || !hasProgram("trayer"))
        GTEST_SKIP() << "needs an X display, xclip, xdotool, trayer, sqlite3 and dbus-daemon";
    Tray tray;
    ASSERT_TRUE(tray.isUp()) << "trayer did not start";
    TaviSession session;
    const QProcessEnvironment environment = isolatedEnvironment(session);
    writeDefaults(environment, {{QStringLiteral("noAutoLaunchHint"), true}});
    const QString stateHome = environment.value(QStringLiteral("XDG_STATE_HOME"));
    const QByteArray unsaved = "not saved " + randomTag();

    TaviProcess tavi(environment);
    ASSERT_TRUE(session.waitForLog("TaviPaste is running")) << "TaviPaste did not start";
    ASSERT_TRUE(tray.waitForIcon()) << "the status icon did not dock";
    WriteLock lock(storePath(environment));
    ASSERT_TRUE(lock.isHeld());
    auto copied = copyWithXclip(unsaved);
    ASSERT_TRUE(waitUntil([&] { return logCount(stateHome, "items: 1 new") == 1; }, 15000));

    ASSERT_TRUE(openMenu(tray)) << "the tray menu did not open";
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("q")}));
    EXPECT_TRUE(waitUntil([&] { return logContains(stateHome, kNotSaved); }, 40000)) << "the quit did not fail";
    QList<QByteArray> told;
    EXPECT_TRUE(waitUntil([&] { return !(told = shownWindows("TaviPaste")).isEmpty(); }, 15000))
        << "the loss was not told";

    // The lock goes while the dialog shows: nothing is saved behind its back, nor logged after the
    // outcome, for longer than a retry of a failed save would wait.
    lock.release();
    EXPECT_FALSE(
        waitUntil([&] { return lastLogLines(stateHome, 1).value(0).right(kNotSaved.size()) != kNotSaved; }, 8000))
        << "logged after the outcome: " << lastLogLines(stateHome, 1).value(0).constData();
    EXPECT_TRUE(tavi.isRunning()) << "the dialog did not wait for the user";

    tavi.process().terminate();
    EXPECT_TRUE(waitUntil([&] { return !tavi.isRunning(); }, 5000)) << "a signal did not end the dialog";
    EXPECT_EQ(tavi.process().exitCode(), 1);
    EXPECT_EQ(lastLogLines(stateHome, 1).value(0).right(kNotSaved.size()), kNotSaved);
    EXPECT_EQ(storedCopies(storePath(environment), unsaved), 0) << "saved after the user was told it was lost";
    stop(*copied);
    if (HasFailure())
        session.printLogs();
}
