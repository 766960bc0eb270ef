/*
 * Drives the real X server from tests. External programs (xclip, xdotool and the peer) run through
 * run(), which waits with waitUntil so this process keeps answering the server meanwhile.
 * askToActivate asks for a window to be activated, then polls the input focus and
 * _NET_ACTIVE_WINDOW over its own xcb connection until that window truly holds the keyboard. A
 * gtest listener, registered as the binary loads, gathers the program's log lines for each test
 * and prints them with each failure. Peer reads a long-running peer's output line by line and
 * notes the windows it reports in "OWNED:" lines, so its destructor can wait until none of them
 * owns the clipboard.
 */
#include "X11TestSupport.h"

#include "platform/Log.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMutex>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>

namespace {

// The program's code runs in the test process and logs nowhere there: what it logged during a
// test (its last lines) is printed with each failure, those since the last print.
class LogOnFailure : public ::testing::EmptyTestEventListener {
public:
    // Each test starts with an empty buffer and its own observer, and OnTestEnd removes the
    // observer, so nothing logged between tests is kept.
    void OnTestStart(const ::testing::TestInfo &) override
    {
        {
            QMutexLocker lock(&m_mutex);
            m_lines.clear();
            m_dropped = 0;
            m_printed = false;
        }
        // The line is formatted before the lock is taken, so the lock is held only while the deque
        // changes.
        Log::setObserver([this](LogLevel level, const QString &message, const char *, const char *function, int) {
            static constexpr const char *levels[] = {"debug", "info", "warning", "error"};
            const QString line = QStringLiteral("%1 %2 %3: %4")
                                     .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")),
                                          QLatin1String(levels[int(level)]), QLatin1String(function), message);
            QMutexLocker lock(&m_mutex);
            m_lines.push_back(line.toUtf8());
            // At most kKept lines stay: pushing the 201st drops the oldest and counts it, so the
            // print can say that only the last lines are shown.
            if (m_lines.size() > kKept) {
                m_lines.pop_front();
                ++m_dropped;
            }
        });
    }

    void OnTestPartResult(const ::testing::TestPartResult &result) override
    {
        // Only failures print. Each failing assertion prints what was logged since the previous
        // print and then clears it, so a test with two failures shows two separate slices.
        if (!result.failed())
            return;
        QMutexLocker lock(&m_mutex);
        const char *since = m_printed ? "since the failure before" : "during the test";
        if (m_lines.empty())
            std::printf("The program logged nothing %s.\n", since);
        else
            std::printf("The program logged %s%s:\n", since, m_dropped > 0 ? " (its last lines)" : "");
        for (const QByteArray &line : m_lines)
            std::printf("  %s\n", line.constData());
        std::fflush(stdout);
        m_lines.clear();
        m_dropped = 0;
        m_printed = true;
    }

    void OnTestEnd(const ::testing::TestInfo &) override { Log::setObserver({}); }

private:
    static constexpr size_t kKept = 200;
    QMutex m_mutex;
    std::deque<QByteArray> m_lines;
    int m_dropped = 0;
    bool m_printed = false;
};

// Appended once as the test binary loads, before any test runs; gtest's listener list owns the
// new'd object from then on.
[[maybe_unused]] const bool g_logOnFailure = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new LogOnFailure);
    return true;
}();

} // namespace

namespace X11Test {

// The wait polls the state through waitUntil instead of blocking in waitForFinished, so events
// keep being processed, which a child reading a selection this process owns needs.
QByteArray run(const QString &program, const QStringList &arguments, const QByteArray &input, bool *ok, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    bool started = process.waitForStarted(5000);
    if (started) {
        if (!input.isEmpty())
            process.write(input);
        // The channel is closed even when there is no input, so a child that reads standard input
        // (xclip -i) sees end-of-file instead of waiting.
        process.closeWriteChannel();
    }
    const bool finished = started && waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    // A child that failed to start or ran past timeoutMs is killed and given 1 s to be reaped;
    // whatever it printed is still returned.
    if (!finished) {
        process.kill();
        process.waitForFinished(1000);
    }
    if (ok)
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return process.readAllStandardOutput();
}

bool copyWithXclip(const QByteArray &target, const QByteArray &data)
{
    bool ok = false;
    // xclip reads its input, forks an owner that stays, and its first process exits.
    run(QStringLiteral("xclip"),
        {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"), QString::fromLatin1(target),
         QStringLiteral("-i")},
        data, &ok);
    return ok;
}

QByteArray pasteWithXclip(const QByteArray &target, bool *ok)
{
    return run(QStringLiteral("xclip"),
               {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                QString::fromLatin1(target), QStringLiteral("-o")},
               {}, ok);
}

bool xdotool(const QStringList &arguments)
{
    bool ok = false;
    run(QStringLiteral("xdotool"), arguments, {}, &ok);
    return ok;
}

bool keys(const QStringList &chords)
{
    // --delay 30 puts 30 ms between key presses; {"ctrl+a", "ctrl+c"} becomes "key --delay 30
    // ctrl+a ctrl+c".
    return xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")} + chords);
}

bool typeText(const QString &text)
{
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

// QPoint(10, 20) gives {"10", "20"}.
QStringList at(QPoint point) { return {QString::number(point.x()), QString::number(point.y())}; }

namespace {
// Asks the window manager to activate the window until the window has the input focus, is the
// active window and `alsoWhen` holds; again every 3 s for up to 30 s: xdotool's --sync gives up
// quietly, and the window manager can drop a request.
bool askToActivate(xcb_window_t id, const std::function<bool()> &alsoWhen)
{
    // A connection of its own, used only for these queries and closed on both return paths.
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    static constexpr char name[] = "_NET_ACTIVE_WINDOW";
    // sizeof name - 1 leaves out the terminating NUL. If interning fails, the atom is NONE, the
    // active-window check cannot hold, and the loop runs until the 30 s limit.
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    const xcb_atom_t activeAtom = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atom);
    // The root window of the first screen, where the window manager keeps _NET_ACTIVE_WINDOW.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto holdsKeyboard = [&] {
        xcb_get_input_focus_reply_t *focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const bool focused = focus && focus->focus == id;
        std::free(focus);
        xcb_get_property_reply_t *active =
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, activeAtom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        // The property must hold exactly one 32-bit window id (4 bytes), and that id must be the
        // window's.
        const bool isActive = active && xcb_get_property_value_length(active) == 4
                              && *static_cast<xcb_window_t *>(xcb_get_property_value(active)) == id;
        std::free(active);
        return focused && isActive;
    };
    QElapsedTimer timer;
    timer.start();
    bool done = false;
    // At most about ten rounds: each sends the request again and waits up to 3 s; the first round
    // that succeeds ends the loop.
    while (!done && timer.elapsed() < 30000) {
        xdotool({QStringLiteral("windowactivate"), QString::number(id)});
        // An empty alsoWhen leaves only the server's view to decide.
        done = waitUntil([&] { return holdsKeyboard() && (!alsoWhen || alsoWhen()); }, 3000);
    }
    xcb_disconnect(c);
    return done;
}
} // namespace

bool exposed(QWidget &window, int timeoutMs)
{
    // All three are needed: a visible widget may not have a native window yet, and a native window
    // may not yet be exposed.
    return waitUntil([&] { return window.isVisible() && window.windowHandle() && window.windowHandle()->isExposed(); },
                     timeoutMs);
}

bool activateOther(const QByteArray &window)
{
    bool isNumber = false;
    // The peer prints the id in decimal followed by a newline, which trimmed() removes; anything
    // that is not a number returns false without asking.
    const xcb_window_t id = window.trimmed().toUInt(&isNumber);
    return isNumber && askToActivate(id, {});
}

bool activate(QWidget &window)
{
    // Qt still calls a window active for a while after the focus has left it: the server is asked.
    return exposed(window) && askToActivate(xcb_window_t(window.winId()), [&] { return window.isActiveWindow(); });
}

Peer::Peer(const QStringList &arguments)
{
    // Separate channels keep standard error out of the output that waitForLine parses.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral(TAVI_X11_PEER), arguments);
    // A failed start is not reported here; waitForLine then times out and returns an empty value.
    m_process.waitForStarted(5000);
}

namespace {

// The window that owns the clipboard now, as the X server sees it.
xcb_window_t clipboardOwner(xcb_connection_t *connection)
{
    static constexpr char name[] = "CLIPBOARD";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    // Both atom and owner replies are freed; a failed intern returns NONE before any owner query
    // is made.
    if (!atom)
        return XCB_WINDOW_NONE;
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    const xcb_window_t window = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(owner);
    std::free(atom);
    return window;
}

} // namespace

Peer::~Peer()
{
    // The peer is killed first, so its output is complete before the remaining lines are scanned.
    m_process.kill();
    m_process.waitForFinished(2000);
    // The server notices a killed client in its own time. Until it has, a clipboard the peer owned
    // changes hands later, under the next test's feet: wait until the peer no longer owns it.
    m_buffer += m_process.readAllStandardOutput();
    // Lines still buffered were never parsed by waitForLine, which stops at its match, so their
    // "OWNED:" ids are collected here.
    for (const QByteArray &line : m_buffer.split('\n')) {
        if (line.startsWith("OWNED:"))
            m_ownedWindows.append(line.mid(6).toUInt());
    }
    // toUInt gives 0 for an unreadable id. Left in the list, it would equal XCB_WINDOW_NONE, the
    // owner when nobody holds the clipboard, and the wait would run its full 5 s.
    m_ownedWindows.removeAll(0u);
    if (m_ownedWindows.isEmpty())
        return;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(connection))
        waitUntil([&] { return !m_ownedWindows.contains(clipboardOwner(connection)); }, 5000);
    xcb_disconnect(connection);
}

void Peer::writeLine(const QByteArray &line)
{
    m_process.write(line + '\n');
    // Waits up to 1 s for the line to reach the peer.
    m_process.waitForBytesWritten(1000);
}

QByteArray Peer::waitForLine(const QByteArray &prefix, int timeoutMs)
{
    QByteArray found;
    waitUntil(
        [&] {
            m_buffer += m_process.readAllStandardOutput();
            qsizetype start = 0;
            while (true) {
                const qsizetype end = m_buffer.indexOf('\n', start);
                if (end < 0)
                    break;
                const QByteArray line = m_buffer.mid(start, end - start);
                start = end + 1;
                // "OWNED:" lines are recorded whatever prefix is sought, since every scanned line
                // is removed from the buffer.
                if (line.startsWith("OWNED:"))
                    m_ownedWindows.append(line.mid(6).toUInt());
                // Only the first matching line is returned; any lines after it stay buffered for
                // the next call.
                if (line.startsWith(prefix)) {
                    found = line.mid(prefix.size());
                    m_buffer.remove(0, start);
                    return true;
                }
            }
            // Complete lines already scanned are dropped, and a partial last line stays until
            // later output completes it.
            m_buffer.remove(0, start);
            return false;
        },
        timeoutMs);
    // Empty on timeout, the same as for a matching line with nothing after the prefix.
    return found;
}

} // namespace X11Test
