#include "X11TestSupport.h"

#include "platform/DockWindow.h"
#include "platform/x11/X11Workspace.h"
#include "platform/x11/XcbConnection.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <atomic>

#include <gtest/gtest.h>

using namespace X11Test;

namespace {
void writeDesktopFile(const QString &id, const QByteArray &body)
{
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + id + QStringLiteral(".desktop"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(body);
}
} // namespace

TEST(X11Workspace, TheActiveWindowsApplicationIsNamedAfterItsDesktopFile)
{
    writeDesktopFile(QStringLiteral("org.tavi.Probe"),
                     "[Desktop Entry]\nType=Application\nName=Tavi Probe\nExec=/opt/probe/bin/probe %U\n"
                     "Icon=probe-icon\nStartupWMClass=TaviProbe\n");
    auto workspace = X11Workspace::create();
    ASSERT_NE(workspace, nullptr);
    Peer probe({QStringLiteral("window"), QStringLiteral("TaviProbe"), QStringLiteral("Probe window")});
    const QByteArray window = probe.waitForLine("WINDOW:");
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(activateOther(window));

    // A copy made while the probe is frontmost.
    ASSERT_TRUE(copyWithXclip("UTF8_STRING", "copied in the probe"));
    const auto front = workspace->frontmostApplication();
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->localizedName, QStringLiteral("Tavi Probe"));
    EXPECT_EQ(front->bundleIdentifier, QStringLiteral("org.tavi.Probe"));
    EXPECT_EQ(front->processIdentifier, probe.processId());
    EXPECT_TRUE(front->bundlePath.endsWith(QStringLiteral("/applications/org.tavi.Probe.desktop")));
    EXPECT_EQ(front->iconName, QStringLiteral("probe-icon"));

    bool listed = false;
    for (const RunningApplication &app : workspace->runningApplications())
        listed =
            listed
            || (app.bundleIdentifier == QStringLiteral("org.tavi.Probe") && app.processIdentifier == probe.processId());
    EXPECT_TRUE(listed);
}

TEST(X11Workspace, AWindowWithoutDesktopFileIsKnownByItsClass)
{
    auto workspace = X11Workspace::create();
    ASSERT_NE(workspace, nullptr);
    const QString windowClass = QStringLiteral("Unlisted%1").arg(QRandomGenerator::global()->bounded(100000));
    Peer probe({QStringLiteral("window"), windowClass, QStringLiteral("Unlisted window")});
    const QByteArray window = probe.waitForLine("WINDOW:");
    ASSERT_TRUE(activateOther(window));
    const auto front = workspace->frontmostApplication();
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->localizedName, windowClass);
    EXPECT_EQ(front->bundleIdentifier, windowClass);
    EXPECT_EQ(front->processIdentifier, probe.processId());
    EXPECT_TRUE(front->executablePath.endsWith(QStringLiteral("tavi_x11_peer")));
}

TEST(X11Workspace, WithoutAnActiveWindowTheClipboardsOwnerStandsIn)
{
    auto workspace = X11Workspace::create();
    ASSERT_NE(workspace, nullptr);
    Peer owner({QStringLiteral("secret"), QStringLiteral("owned by the peer")});
    ASSERT_EQ(owner.waitForLine("COPIED:"), QByteArray("1"));
    // As on a display without a window manager: nobody keeps the active window.
    auto connection = XcbConnection::open();
    xcb_delete_property(connection->raw(), connection->root(), connection->atom("_NET_ACTIVE_WINDOW"));
    xcb_flush(connection->raw());
    ASSERT_FALSE(connection->windowProperty(connection->root(), connection->atom("_NET_ACTIVE_WINDOW")));
    const auto front = workspace->frontmostApplication();
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->processIdentifier, owner.processId());
    EXPECT_FALSE(front->bundleIdentifier.isEmpty());
}

TEST(X11Workspace, ChangesOfTheActiveWindowAreReportedWithoutBeingAskedFor)
{
    auto workspace = X11Workspace::create();
    ASSERT_NE(workspace, nullptr);
    std::atomic<int> reported = 0;
    ASSERT_TRUE(workspace->setFrontmostApplicationObserver([&] { ++reported; }));
    const QString windowClass = QStringLiteral("Watched%1").arg(QRandomGenerator::global()->bounded(100000));
    Peer first({QStringLiteral("window"), QStringLiteral("WatchedFirst"), QStringLiteral("First window")});
    Peer probe({QStringLiteral("window"), windowClass, QStringLiteral("Watched window")});
    const QByteArray window = probe.waitForLine("WINDOW:");
    // The probe may have been activated when it was mapped: another window comes first. Its
    // reports may come in several steps (the window manager clears the active window between two
    // on a loaded machine): the probe is activated once the first window is frontmost and reported.
    const auto frontmostIs = [&](const QString &name) {
        const auto front = workspace->frontmostApplication();
        return front && front->localizedName == name;
    };
    ASSERT_TRUE(activateOther(first.waitForLine("WINDOW:")));
    ASSERT_TRUE(waitUntil([&] { return reported > 0 && frontmostIs(QStringLiteral("WatchedFirst")); }, 5000));
    const int before = reported;
    ASSERT_TRUE(activateOther(window));
    EXPECT_TRUE(waitUntil([&] { return reported > before && frontmostIs(windowClass); }, 5000))
        << "reports: " << reported - before;
    workspace->setFrontmostApplicationObserver(nullptr);
}

// A window out of the window manager's hands (kept above full-screen windows) that a hot key
// activates takes the keyboard from a window focused after Qt's last event: Qt asks for the focus
// at that event's time, older than the focus change, and the server ignores an older request.
TEST(X11Workspace, AWindowKeptAboveFullScreenWindowsTakesTheKeyboardFromAWindowFocusedSince)
{
    const std::unique_ptr<XcbConnection> connection = XcbConnection::open();
    ASSERT_NE(connection, nullptr);
    const auto focus = [&] {
        xcb_connection_t *c = connection->raw();
        XcbReply<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        return reply ? reply->focus : xcb_window_t(XCB_WINDOW_NONE);
    };
    // Waits without letting Qt handle an event.
    const auto waitFor = [](const std::function<bool()> &condition) {
        QElapsedTimer waited;
        waited.start();
        while (!condition() && waited.elapsed() < 15000)
            QThread::msleep(2);
        return condition();
    };

    QWidget above;
    above.setWindowFlags(Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint | Qt::Tool);
    above.setGeometry(0, 0, 200, 40);
    above.show();
    ASSERT_TRUE(waitUntil([&] { return above.windowHandle() && above.windowHandle()->isExposed(); }, 15000));
    const auto aboveWindow = xcb_window_t(above.winId());

    // Another program's window, which never asks for the keyboard itself: the test asks the window
    // manager for it, as a pager does, and goes on once the manager has handled that request and
    // every one before it. A request handled later would take the keyboard back from ours (a Qt
    // program asks again once its window is mapped, at a time of its own).
    QProcess peer;
    peer.start(QStringLiteral(TAVI_X11_PEER),
               {QStringLiteral("window"), QStringLiteral("TaviFocused"), QStringLiteral("Focused window")});
    QByteArray output;
    const auto peerWindow = [&] {
        const qsizetype at = output.indexOf("WINDOW:");
        const qsizetype end = output.indexOf('\n', at);
        return at < 0 || end < 0 ? xcb_window_t(XCB_WINDOW_NONE)
                                 : xcb_window_t(output.mid(at + 7, end - at - 7).toULong());
    };
    ASSERT_TRUE(waitFor([&] {
        peer.waitForReadyRead(10);
        output += peer.readAllStandardOutput();
        return peerWindow() != XCB_WINDOW_NONE;
    })) << "the other window was not mapped";
    xcb_connection_t *c = connection->raw();
    const auto askWindowManager = [&](xcb_window_t window, const char *type, uint32_t first) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = connection->atom(type);
        message.data.data32[0] = first;
        xcb_send_event(c, 0, connection->root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
        xcb_flush(c);
    };
    askWindowManager(peerWindow(), "_NET_ACTIVE_WINDOW", 2);
    ASSERT_TRUE(waitFor([&] { return focus() == peerWindow(); })) << "the other window did not take the keyboard";
    // The manager handles requests in their order: once it has answered one asked after the
    // activation (the frame extents of a window never shown), it has handled the activation.
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, connection->root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    askWindowManager(probe, "_NET_REQUEST_FRAME_EXTENTS", 0);
    const bool caughtUp =
        waitFor([&] { return !connection->property(probe, connection->atom("_NET_FRAME_EXTENTS")).isEmpty(); });
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    ASSERT_TRUE(caughtUp) << "the window manager did not answer";
    ASSERT_EQ(focus(), peerWindow());

    DockWindow::activate(&above);
    EXPECT_TRUE(waitUntil([&] { return focus() == aboveWindow; }, 15000))
        << "the focus is on window " << focus() << "; ours is " << aboveWindow << ", the other's " << peerWindow();
    peer.kill();
    peer.waitForFinished(5000);
}
