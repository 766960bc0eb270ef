/*
 * Helpers that let end-to-end tests drive outside tools (xdotool, xwininfo, xclip, trayer) as
 * child processes and read back what they print. runFor is the core: it starts a program, feeds
 * and closes its input, polls until it exits or kills it at the timeout, and reports the exit
 * status; run, xdotool and xdotoolOutput wrap it, and the window queries build on xdotoolOutput,
 * where empty output stands for both failure and nothing found. Child keeps a long-running
 * program's standard output in a growing buffer and answers queries over its complete lines. The
 * log helpers walk the state folder, and Tray starts trayer and finds the panel window that
 * geometry, waitForIcon and clickIcon then use.
 */
#include "EndToEndSupport.h"

#include "platform/Defaults.h"
#include "platform/x11/XcbConnection.h"
#include "support/TestEnvironment.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>

namespace EndToEnd {

// Used to skip a test when a tool it needs is not on the PATH.
bool hasProgram(const char *name) { return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty(); }

namespace {
// Returns false when the program does not start within five seconds or is still running at
// timeoutMs; in that case it is killed and given one more second. When output is asked for, it
// gets the trimmed standard output.
bool runFor(const QString &program, const QStringList &arguments, const QByteArray &input, QByteArray *output,
            int timeoutMs = 5000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return false;
    if (!input.isEmpty())
        process.write(input);
    // Closing standard input lets a program that reads it to the end, such as xclip -i, see the
    // end of its input; otherwise it would wait until the timeout killed it.
    process.closeWriteChannel();
    // xclip stays behind as the clipboard's owner: its exit is not waited for beyond a moment.
    const bool finished = waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    if (!finished) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput().trimmed();
    // A non-zero exit prints the command line and its standard error, so the test log shows why a
    // step failed.
    if (process.exitCode() != 0)
        std::fprintf(stderr, "%s %s: %s\n", qPrintable(program), qPrintable(arguments.join(QLatin1Char(' '))),
                     process.readAllStandardError().constData());
    return process.exitCode() == 0;
}
} // namespace

bool run(const QString &program, const QStringList &arguments, const QByteArray &input, int timeoutMs)
{
    return runFor(program, arguments, input, nullptr, timeoutMs);
}

bool xdotool(const QStringList &arguments) { return run(QStringLiteral("xdotool"), arguments); }

QByteArray xdotoolOutput(const QStringList &arguments)
{
    QByteArray output;
    // On failure the output is dropped, so callers cannot tell a failed call from a search that
    // matched nothing.
    return runFor(QStringLiteral("xdotool"), arguments, {}, &output) ? output : QByteArray();
}

QByteArray activeWindowName()
{
    const QByteArray active = xdotoolOutput({QStringLiteral("getactivewindow")});
    // The name is fetched before the focus is checked, so the message can name the window the
    // focus is heading to.
    const QByteArray name =
        active.isEmpty() ? QByteArray() : xdotoolOutput({QStringLiteral("getwindowname"), QString::fromLatin1(active)});
    // While the input focus and the active window differ, a note in parentheses is returned
    // instead of the bare name, so comparing the result with a title fails.
    if (active.isEmpty() || xdotoolOutput({QStringLiteral("getwindowfocus")}) != active)
        return "(the focus is still moving to " + name + ")";
    return name;
}

std::string heldKeys()
{
    const std::unique_ptr<XcbConnection> connection = XcbConnection::open();
    if (!connection)
        return "(no X server)";
    xcb_connection_t *c = connection->raw();
    XcbReply<xcb_query_keymap_reply_t> keymap(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    std::string held;
    // One bit per keycode, eight to a byte: keycode 50 is byte 6, bit 2. A null reply ends the
    // loop at once and gives "none". A result looks like "keycode 37, keycode 50".
    for (int code = 0; keymap && code < 256; ++code) {
        if (keymap->keys[code / 8] & (1 << (code % 8)))
            held += (held.empty() ? "keycode " : ", ") + std::to_string(code);
    }
    return held.empty() ? "none" : held;
}

bool holdsTheKeyboard(const QByteArray &window)
{
    // Trimmed so an id with a trailing newline compares equal to xdotoolOutput's trimmed answers.
    const QByteArray id = window.trimmed();
    return !id.isEmpty() && xdotoolOutput({QStringLiteral("getwindowfocus")}) == id
           && xdotoolOutput({QStringLiteral("getactivewindow")}) == id;
}

::testing::AssertionResult activateOther(const QByteArray &window)
{
    const QByteArray id = window.trimmed();
    if (id.isEmpty())
        return ::testing::AssertionFailure() << "no window to activate";
    const auto holdsKeyboard = [&] { return holdsTheKeyboard(id); };
    QElapsedTimer asked;
    asked.start();
    // windowactivate is sent again after each three-second wait, for up to about thirty seconds in
    // all, which is about ten tries when each wait runs out.
    while (asked.elapsed() < 30000) {
        xdotool({QStringLiteral("windowactivate"), QString::fromLatin1(id)});
        if (waitUntil(holdsKeyboard, 3000))
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "window " << id.constData()
                                         << " did not take the keyboard; the focus is on "
                                         << xdotoolOutput({QStringLiteral("getwindowfocus")}).constData()
                                         << ", the active window is " << activeWindowName().constData();
}

QList<QByteArray> taviPasteWindows()
{
    QList<QByteArray> windows = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                               QStringLiteral("--name"), QStringLiteral("^TaviPaste$")})
                                    .split('\n');
    // Splitting empty output gives one empty element; removing empty elements turns that into an
    // empty list.
    windows.removeAll(QByteArray());
    return windows;
}

std::string showPanelByHotKey()
{
    // The panel is the window that was not there before the key press; this leaves out the list
    // window, which has the same title. When several new windows turn up, the last one found is
    // taken.
    const QList<QByteArray> before = taviPasteWindows();
    if (!xdotool({QStringLiteral("key"), QStringLiteral("super+j")}))
        return "xdotool did not press the hot key";
    QByteArray panel;
    const bool shown = waitUntil(
        [&] {
            for (const QByteArray &window : taviPasteWindows()) {
                if (!before.contains(window))
                    panel = window;
            }
            return !panel.isEmpty();
        },
        10000);
    if (!shown)
        return "the hot key showed no panel; the keyboard is with " + activeWindowName().toStdString()
               + ", keys held: " + heldKeys();
    // The keyboard is waited for separately, so the two failures give different messages; an empty
    // string means both succeeded.
    if (!waitUntil([&] { return holdsTheKeyboard(panel); }, 10000))
        return "the panel did not take the keyboard; it is with " + activeWindowName().toStdString();
    return {};
}

std::unique_ptr<QProcess> copyWithXclip(const QByteArray &text)
{
    // The caller owns the process and stops it. A failed start is not checked, so the text is
    // written to a process that may not be running.
    auto xclip = std::make_unique<QProcess>();
    xclip->start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                           QStringLiteral("clipboard"), QStringLiteral("-i")});
    xclip->waitForStarted(5000);
    xclip->write(text);
    xclip->closeWriteChannel();
    return xclip;
}

void stop(QProcess &process)
{
    process.terminate();
    // Two seconds after SIGTERM, then SIGKILL, then one more second for the exit to be reaped.
    if (!process.waitForFinished(2000))
        process.kill();
    process.waitForFinished(1000);
}

void pause(int ms)
{
    // The condition never holds, so the wait always lasts the full ms.
    waitUntil([] { return false; }, ms);
}

QProcessEnvironment xcbEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

void writeDefaults(const QProcessEnvironment &environment, const QVariantMap &values)
{
    const QString configDir = environment.value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/TaviPaste");
    // The folder is created first so that Defaults has somewhere to write defaults.json.
    QDir().mkpath(configDir);
    Defaults defaults(configDir + QStringLiteral("/defaults.json"));
    defaults.setValues(values);
}

QProcessEnvironment isolatedEnvironment(const TaviSession &session)
{
    const QProcessEnvironment environment = session.environment();
    // A user who has seen the welcome window: open, it would be the active window, and copies
    // made meanwhile by windowless programs (xclip) would count as TaviPaste's own.
    // Nor the note on where the menu is without a tray, for the same reason.
    writeDefaults(environment,
                  {{QStringLiteral("alreadyShowTutorial"), true}, {QStringLiteral("noTrayMenuPlacesTold"), true}});
    return environment;
}

Child::Child(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    m_process.setProcessEnvironment(environment);
    // Standard error is kept apart so it never mixes into the lines that the wait helpers parse.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(program, arguments);
    // A failed start is not reported here; later waits on the output simply run out.
    m_process.waitForStarted(5000);
}

Child::~Child()
{
    // A program that has already exited is left alone; otherwise it gets five seconds after
    // SIGTERM, then SIGKILL and two seconds more.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

// The buffer only grows, so every query rescans all output since the start.
void Child::readOutput() { m_buffer += m_process.readAllStandardOutput(); }

// Output arrives in pieces: only lines that have ended count.
QList<QByteArray> Child::completeLines() const
{
    QList<QByteArray> lines = m_buffer.split('\n');
    // This drops whatever follows the last newline: "a\nb" gives ["a"], "a\n" gives ["a"], and an
    // empty buffer gives no lines.
    lines.removeLast();
    return lines;
}

// Each poll scans every complete line and keeps the last match, so a line that arrived before the
// call satisfies it at once; with lines "n=1" and "n=2" and prefix "n=", it gives "2".
std::optional<QByteArray> Child::waitForLine(const QByteArray &prefix, int timeoutMs)
{
    std::optional<QByteArray> found;
    waitUntil(
        [&] {
            readOutput();
            for (const QByteArray &line : completeLines()) {
                if (line.startsWith(prefix))
                    found = line.mid(prefix.size());
            }
            return found.has_value();
        },
        timeoutMs);
    return found;
}

bool Child::waitForValue(const QByteArray &prefix, const QByteArray &value, int timeoutMs)
{
    // lastValue gives an empty array when no line matches, so waiting for an empty value succeeds
    // immediately.
    return waitUntil([&] { return lastValue(prefix) == value; }, timeoutMs);
}

QByteArray Child::lastValue(const QByteArray &prefix)
{
    readOutput();
    QByteArray last;
    for (const QByteArray &line : completeLines()) {
        if (line.startsWith(prefix))
            last = line.mid(prefix.size());
    }
    return last;
}

bool Child::waitForExit(int timeoutMs)
{
    return waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
}

qint64 storedItems(const QString &dataHome)
{
    const QString path = dataHome + QStringLiteral("/TaviPaste/PBHistory.sqlite");
    // A history file that does not exist yet counts as no items.
    if (!QFile::exists(path))
        return 0;
    try {
        SQLite::Database database(path.toStdString(), SQLite::OPEN_READONLY);
        // Lets a read wait up to one second while the running program holds the database locked.
        database.setBusyTimeout(1000);
        SQLite::Statement count(database, "SELECT count(*) FROM PBItemRecord");
        return count.executeStep() ? count.getColumn(0).getInt64() : 0;
    } catch (const std::exception &) {
        return 0; // not created yet
    }
}

int logCount(const QString &stateHome, const QByteArray &text)
{
    int count = 0;
    // Files of any name under the folder, subfolders included, are searched; a file that cannot be
    // opened is skipped.
    QDirIterator files(stateHome, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            count += int(file.readAll().count(text));
    }
    return count;
}

bool logContains(const QString &stateHome, const QByteArray &text) { return logCount(stateHome, text) > 0; }

LogsOnFailure::~LogsOnFailure()
{
    // This checks the current test's failure state when the object is destroyed, so it must go out
    // of scope inside the test body.
    if (::testing::Test::HasFailure())
        printLogs(m_stateHome);
}

void printLogs(const QString &stateHome)
{
    // With the program's crash reports: its own handler, not the sanitizer, reports a fault.
    QDirIterator files(stateHome, {QStringLiteral("*.log"), QStringLiteral("crash-*.txt*")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            std::fprintf(stderr, "--- %s\n%s\n", qPrintable(file.fileName()), file.readAll().constData());
    }
}

QList<QByteArray> lastLogLines(const QString &stateHome, int count)
{
    QString newest;
    QDateTime newestTime;
    QDirIterator files(stateHome, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QDateTime modified = QFileInfo(path).lastModified();
        // The newest file is chosen by modification time; on a tie, the first one found stays.
        if (newest.isEmpty() || modified > newestTime) {
            newest = path;
            newestTime = modified;
        }
    }
    QFile file(newest);
    if (newest.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    lines.removeAll(QByteArray());
    return lines.mid(std::max<qsizetype>(0, lines.size() - count));
}

QByteArray faultReport(const QByteArray &standardError)
{
    // The first sign in this list that occurs wins, not the earliest one in the text. The excerpt
    // starts up to 200 bytes before it and runs for at most 4000 bytes.
    for (const char *sign : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "double free",
                             "corrupted", "free(): invalid", "Aborted", "terminate called"}) {
        const qsizetype at = standardError.indexOf(sign);
        if (at >= 0)
            return standardError.mid(std::max<qsizetype>(0, at - 200), 4000);
    }
    return {};
}

Tray::Tray()
{
    m_process.start(QStringLiteral("trayer"),
                    {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                     QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                     QStringLiteral("--height"), QStringLiteral("28"), QStringLiteral("--SetDockType"),
                     QStringLiteral("true")});
    if (!m_process.waitForStarted(5000))
        return;
    // m_window stays empty when trayer does not start or no panel shows within five seconds; isUp
    // reports this.
    waitUntil(
        [&] {
            // trayer's bar is its window of class "panel"; its other windows are hidden helpers.
            m_window =
                xdotoolOutput({QStringLiteral("search"), QStringLiteral("--classname"), QStringLiteral("^panel$")})
                    .split('\n')
                    .value(0);
            return !m_window.isEmpty();
        },
        5000);
}

Tray::~Tray() { stop(m_process); }

QRect Tray::geometry() const
{
    QRect rect;
    // --shell prints KEY=value lines. X and Y move the rectangle while keeping its size, and WIDTH
    // and HEIGHT keep its corner, so the order of the lines does not matter; other keys are
    // ignored.
    for (const QByteArray &line :
         xdotoolOutput({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::fromLatin1(m_window)})
             .split('\n')) {
        const QList<QByteArray> pair = line.split('=');
        if (pair.size() != 2)
            continue;
        const int value = pair[1].toInt();
        if (pair[0] == "X")
            rect.moveLeft(value);
        else if (pair[0] == "Y")
            rect.moveTop(value);
        else if (pair[0] == "WIDTH")
            rect.setWidth(value);
        else if (pair[0] == "HEIGHT")
            rect.setHeight(value);
    }
    return rect;
}

bool Tray::waitForIcon(qint64 pid, int timeoutMs) const
{
    // The bar keeps its width when an icon leaves it, so a restarted program's icon is looked for
    // among the bar's windows by its process.
    return waitUntil(
        [&] {
            QByteArray tree;
            // The tree is read again on every poll, because icons dock and leave while the test
            // waits.
            if (!runFor(QStringLiteral("xwininfo"),
                        {QStringLiteral("-tree"), QStringLiteral("-id"), QString::fromLatin1(m_window)}, {}, &tree))
                return false;
            const QList<QByteArray> windows =
                xdotoolOutput({QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid)}).split('\n');
            return std::any_of(windows.begin(), windows.end(), [&](const QByteArray &window) {
                bool ok = false;
                const qulonglong id = window.trimmed().toULongLong(&ok);
                // xdotool gives decimal ids and xwininfo gives hex ones followed by a space: 123
                // becomes "0x7b ". The space keeps 0x7b from matching 0x7b2.
                return ok && tree.contains(QByteArray("0x" + QByteArray::number(id, 16) + ' '));
            });
        },
        timeoutMs);
}

bool Tray::clickIcon(int button) const
{
    // This clicks the centre of the whole tray, not of a particular icon, so it hits the program's
    // icon only when that icon covers the centre.
    const QRect rect = geometry();
    return xdotool({QStringLiteral("mousemove"), QString::number(rect.center().x()), QString::number(rect.center().y()),
                    QStringLiteral("click"), QString::number(button)});
}

bool isMenuShown()
{
    return !xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                           QStringLiteral("^TaviPaste Menu$")})
                .isEmpty();
}

::testing::AssertionResult openMenu(const Tray &tray)
{
    if (!tray.clickIcon())
        return ::testing::AssertionFailure() << "xdotool did not click the icon";
    // Fifteen seconds for the menu; the failure message names the keyboard holder and the held
    // keys.
    if (!waitUntil([] { return isMenuShown(); }, 15000))
        return ::testing::AssertionFailure()
               << "no menu; the keyboard is with " << activeWindowName().constData() << ", keys held: " << heldKeys();
    return ::testing::AssertionSuccess();
}

} // namespace EndToEnd
