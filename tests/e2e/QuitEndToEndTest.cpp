// Quits as a user meets them, by a signal or from the menu. One the store cannot take: another
// program (the sqlite3 shell) holds the history's write lock while the real program quits; the quit
// ends, its last log line is its outcome, and what it tells the user is what happens. One with a
// note's unsaved text open: the user's quit asks about it, a signal never waits for an answer.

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
    ASSERT_TRUE(tray.waitForIcon(tavi.process().processId())) << "the status icon did not dock";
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
    EXPECT_TRUE(waitUntil([&] { return !tavi.isRunning(); }, 30000)) << "a signal did not end the dialog";
    EXPECT_EQ(tavi.process().exitCode(), 1);
    EXPECT_EQ(lastLogLines(stateHome, 1).value(0).right(kNotSaved.size()), kNotSaved);
    EXPECT_EQ(storedCopies(storePath(environment), unsaved), 0) << "saved after the user was told it was lost";
    stop(*copied);
    if (HasFailure())
        session.printLogs();
}

// A note with text not saved is open. The user's Quit asks about it before any window closes, and
// keeping the note keeps the program as it was, its color bar too; the next Quit asks again. A
// signal ends the program even while that question is open, and nothing is lost of the history.
TEST(QuitEndToEnd, ANoteWithUnsavedTextAsksAtEveryQuitButNeverHoldsASignal)
{
    if (!hasTools())
        GTEST_SKIP() << "needs an X display, xclip, xdotool, sqlite3 and dbus-daemon";
    TaviSession session;
    const QProcessEnvironment environment = isolatedEnvironment(session);
    writeDefaults(environment, {{QStringLiteral("noAutoLaunchHint"), true}});
    const QString stateHome = environment.value(QStringLiteral("XDG_STATE_HOME"));
    const QByteArray copied = "copied " + randomTag();
    const auto key = [](const char *keys) {
        return xdotool(
            {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100"), QString::fromLatin1(keys)});
    };
    const auto active = [] { return activeWindowName(); };
    // The quick-paste panel's menu, by keys.
    const auto panelMenu = [&]() -> ::testing::AssertionResult {
        if (const std::string panel = showPanelByHotKey(); !panel.empty())
            return ::testing::AssertionFailure() << panel;
        if (!key("Tab") || !key("Menu") || !waitUntil([] { return isMenuShown(); }, 5000))
            return ::testing::AssertionFailure()
                   << "the panel's menu did not open; the keys go to " << activeWindowName().constData();
        return ::testing::AssertionSuccess();
    };

    TaviProcess tavi(environment);
    ASSERT_TRUE(session.waitForLog("TaviPaste is running")) << "TaviPaste did not start";
    auto copy = copyWithXclip(copied);
    ASSERT_TRUE(waitUntil([&] { return storedCopies(storePath(environment), copied) == 1; }, 15000));

    // The Notes list from the color bar, its new-note button by Shift+Tab from the search field,
    // and a title typed into the new note.
    ASSERT_TRUE(panelMenu() && key("b") && waitUntil([&] { return active() == "TaviPaste Color Bar"; }, 10000))
        << "the bar did not take the keyboard";
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100"),
                         QStringLiteral("Home"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                         QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}));
    ASSERT_TRUE(waitUntil([&] { return active() == "TaviPaste"; }, 10000)) << "no list: " << active().constData();
    for (int press = 0; press < 8; ++press)
        ASSERT_TRUE(key("shift+Tab"));
    ASSERT_TRUE(key("space"));
    ASSERT_TRUE(waitUntil([&] { return active() == "Note"; }, 10000)) << "no note editor: " << active().constData();
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("A note not saved")}));

    // Quit, and the note kept: Cancel is the question's default.
    for (int quit = 1; quit <= 2; ++quit) {
        ASSERT_TRUE(panelMenu()) << "quit " << quit;
        ASSERT_TRUE(key("q"));
        EXPECT_TRUE(waitUntil([&] { return logCount(stateHome, "Quitting") == quit; }, 10000))
            << "quit " << quit << " did nothing";
        ASSERT_TRUE(waitUntil([&] { return active() == "TaviPaste" && shownWindows("Note").size() == 1; }, 10000))
            << "no question at quit " << quit << ": " << active().constData();
        if (quit == 2)
            break;
        ASSERT_TRUE(key("Return"));
        EXPECT_TRUE(waitUntil([&] { return logCount(stateHome, "Quit cancelled") == 1; }, 10000));
        EXPECT_EQ(shownWindows("TaviPaste Color Bar").size(), 1) << "the quit closed the color bar";
        EXPECT_TRUE(tavi.isRunning());
    }

    // The session ends while the question is open.
    tavi.process().terminate();
    EXPECT_TRUE(waitUntil([&] { return !tavi.isRunning(); }, 10000)) << "a signal did not end the program";
    EXPECT_EQ(tavi.process().exitCode(), 0);
    EXPECT_TRUE(lastLogLines(stateHome, 1).value(0).contains("History saved"));
    EXPECT_EQ(storedCopies(storePath(environment), copied), 1);
    stop(*copy);
    if (HasFailure())
        session.printLogs();
}
