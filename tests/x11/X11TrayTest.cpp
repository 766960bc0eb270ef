// The tray icon in a real tray host (trayer) on the test display.

#include "X11TestSupport.h"

#include "core/TaviSettings.h"
#include "shell/AppActivation.h"
#include "shell/StatusIcon.h"
#include "support/ShellHarness.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QWidget>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// Counts the hides of a window.
class HideCounter : public QObject {
public:
    // Every event passes on, since false is returned; hides are only counted.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            ++hides;
        return false;
    }
    int hides = 0;
};

// Qt's tray icon is a top-level widget matched by class name or object name; null until it exists.
QWidget *trayIconWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->inherits("QSystemTrayIconSys") || window->objectName() == QLatin1String("QSystemTrayIconSys"))
            return window;
    }
    return nullptr;
}

// The keyboard focus put straight on a window, as a window manager does, at once.
bool focusWindow(const QByteArray &window)
{
    // The focus is set straight through the server, without asking the window manager, so it moves
    // at once. toUInt gives 0 for an unreadable id.
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const bool connected = !xcb_connection_has_error(c);
    if (connected) {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window.toUInt(), XCB_CURRENT_TIME);
        // The focus query is a round trip, so the set-focus request has been processed before this
        // returns.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    xcb_disconnect(c);
    return connected;
}

bool startTrayer(QProcess &trayer)
{
    // trayer docks at the top right, 120 pixels wide.
    trayer.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                            QStringLiteral("right"), QStringLiteral("--widthtype"),
                                            QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("120")});
    // A started trayer is not enough: Qt must also see a tray manager before an icon can dock, and
    // that gets up to 10 s.
    return trayer.waitForStarted(5000) && waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000);
}

} // namespace

TEST(TrayIcon, StaysInTheTrayWhenThePasteHidesTheWindows)
{
    // Skipped, not failed, where the tray host is not installed.
    if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
        GTEST_SKIP() << "needs the trayer tray host";
    QProcess trayer;
    ASSERT_TRUE(startTrayer(trayer)) << "no tray appeared";

    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::blue);
    QSystemTrayIcon icon{QIcon(pixmap)};
    icon.show();
    QWidget *window = nullptr;
    // The assignment inside the condition keeps the found window for the lines below.
    ASSERT_TRUE(waitUntil([&] { return (window = trayIconWindow()) && window->isVisible(); }, 10000));
    HideCounter counter;
    window->installEventFilter(&counter);
    QWidget other;
    other.show();

    AppActivation::hide();
    EXPECT_FALSE(other.isVisible());
    AppActivation::unhideWithoutActivation();

    // The counter shows that the tray window was never hidden at all, not only that it is visible
    // again at the end.
    EXPECT_EQ(counter.hides, 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(other.isVisible());
    window->removeEventFilter(&counter);
    icon.hide();
    trayer.terminate();
    trayer.waitForFinished(3000);
}

// The window manager moving the focus a moment after the menu opened (still finishing the step
// aside of a paste) makes the program inactive, and Qt closes the menu: it opens once more.
TEST(TrayIcon, TheMenuOpensAgainWhenTheFocusMovesAsItOpens)
{
    if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
        GTEST_SKIP() << "needs the trayer tray host";
    QProcess trayer;
    ASSERT_TRUE(startTrayer(trayer)) << "no tray appeared";
    ShellHarness shell;
    QMenu menu;
    menu.addAction(QStringLiteral("Pause"));
    QPointer<QMenu> menuPointer(&menu);
    int index = 0;
    int frame = 0;
    StatusIcon icon(*shell.manager, TaviSettings::shared(), menuPointer, index, frame);
    icon.update();
    ASSERT_TRUE(icon.item());
    ASSERT_TRUE(waitUntil([] { return trayIconWindow() && trayIconWindow()->isVisible(); }, 10000));

    // Our window holds the keyboard; the field is where the focus goes.
    X11Test::Peer field({QStringLiteral("field")});
    // The READY line carries the field's window id in decimal.
    const QByteArray fieldWindow = field.waitForLine("READY:").trimmed();
    ASSERT_FALSE(fieldWindow.isEmpty()) << "the text field did not start";
    QWidget own;
    own.resize(200, 100);
    own.show();
    // Our own window holds the keyboard first, so moving the focus to the field makes the program
    // inactive.
    ASSERT_TRUE(X11Test::activate(own));

    QElapsedTimer shown;
    qint64 closedAfter = -1;
    QObject::connect(&menu, &QMenu::aboutToShow, [&] { shown.start(); });
    QObject::connect(&menu, &QMenu::aboutToHide, [&] {
        // Only the first close is timed; the reopened menu closing later must not overwrite it.
        if (closedAfter < 0)
            closedAfter = shown.elapsed();
    });
    // Emitted directly, as a click on the icon would emit it.
    Q_EMIT icon.item()->activated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); }, 10000)) << "the menu did not open";
    ASSERT_TRUE(focusWindow(fieldWindow));
    ASSERT_TRUE(waitUntil([&] { return closedAfter >= 0; }, 10000)) << "the focus change did not close the menu";
    // Only a close within 400 ms of opening counts as the focus moving as the menu opened; a later
    // close cannot be told apart, so the test skips.
    if (closedAfter > 400)
        GTEST_SKIP() << "the focus moved " << closedAfter << " ms after the menu opened: too late to tell";
    EXPECT_TRUE(waitUntil([&] { return menu.isVisible(); }, 5000)) << "the menu did not open again";
    menu.close();
    icon.item()->hide();
    trayer.terminate();
    trayer.waitForFinished(3000);
}
