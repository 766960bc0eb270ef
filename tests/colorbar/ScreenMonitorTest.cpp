/*
 * Tests how PBScreenMonitor picks the current screen. The tests feed it mouse releases through the
 * fake MouseUpMonitor and watch activeScreenDidChange through PostedScreens. They cover the
 * specific-screen setting, replacement of a screen that is removed through the replaceable
 * barScreen function, and the bar window following a change of screen. The tests assume two
 * offscreen screens, a left one and a right one, and the shared monitor and settings carry over
 * between tests, so each test puts back what it replaces.
 */
#include "ColorBarTestSupport.h"

#include "colorbar/PBScreenMonitor.h"
#include "core/NotificationNames.h"
#include "core/ScreenExtensions.h"
#include "core/TaviSettings.h"
#include "platform/NotificationCenter.h"
#include "platform/memory/FakeMouseUpMonitor.h"

namespace {

// The screens posted in "activeScreenDidChange" while it lives.
struct PostedScreens {
    // Subscribes through the bag in the constructor, so only posts made while this object lives
    // are recorded, in the order they are posted.
    PostedScreens()
    {
        bag.observe(NotificationName::activeScreenDidChange, [this](QScreen *screen) { screens.append(screen); });
    }
    ObserverBag bag;
    QList<QScreen *> screens;
};

// The downcast is unchecked, so it holds only where MouseUpMonitor::shared() is a
// FakeMouseUpMonitor, as these tests assume.
FakeMouseUpMonitor &fakeMouse() { return static_cast<FakeMouseUpMonitor &>(MouseUpMonitor::shared()); }

using ScreenMonitorTest = ColorBarTest;

TEST_F(ScreenMonitorTest, ReleasesPickTheScreenUnderThePointerAndPostOnlyChanges)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the colour bar tests run with two offscreen screens";
    PBScreenMonitor &monitor = PBScreenMonitor::shared();
    monitor.startMonitoring();
    monitor.startMonitoring();
    EXPECT_EQ(fakeMouse().monitorCount(), 2);

    PostedScreens posted;
    // Both releases fall on the right screen, one global and one local. Only the first changes the
    // screen, so only one post is expected.
    fakeMouse().simulateGlobalMouseUp(QPoint(1500, 400));
    fakeMouse().simulateLocalMouseUp(QPoint(1600, 10));
    EXPECT_EQ(posted.screens, QList<QScreen *>{rightScreen()});
    // The very top row of a screen is on that screen.
    fakeMouse().simulateGlobalMouseUp(QPoint(5, 0));
    EXPECT_EQ(monitor.currentScreen(), leftScreen());
    // A release over no screen keeps the current one, and says nothing.
    fakeMouse().simulateGlobalMouseUp(QPoint(-500, -500));
    EXPECT_EQ(monitor.currentScreen(), leftScreen());
    // The two posts are the right screen and then the left one; the release over no screen added
    // nothing.
    EXPECT_EQ(posted.screens.size(), 2);

    monitor.stopMonitoring();
    monitor.stopMonitoring();
    EXPECT_EQ(fakeMouse().monitorCount(), 0);
}

TEST_F(ScreenMonitorTest, TheSpecificOptionFollowsTheSelectedScreenOrTheFirst)
{
    TaviSettings &settings = TaviSettings::shared();
    settings.setBarScreenOption(PBColorBarDisplayScreenOption::specific);
    settings.setSelectedScreenID(screenNumber(rightScreen()));
    EXPECT_EQ(PBScreenMonitor::shared().currentScreen(), rightScreen());
    // An ID that matches no attached screen falls back to the first screen, here the left one.
    settings.setSelectedScreenID(12345); // a screen that is not attached
    EXPECT_EQ(PBScreenMonitor::shared().currentScreen(), leftScreen());
    // Resets the shared setting so that later tests do not start with a selected screen.
    settings.setSelectedScreenID(0);
}

TEST_F(ScreenMonitorTest, ADetachedScreenIsReplacedByTheBarsScreenElseThePrimary)
{
    PBScreenMonitor &monitor = PBScreenMonitor::shared();
    monitor.setCurrentScreen(rightScreen());
    PostedScreens posted;
    const auto saved = monitor.barScreen;
    monitor.barScreen = [] { return leftScreen(); };
    // The removed screen was the current one, so it is replaced by the screen barScreen reports,
    // and the change is posted once.
    monitor.screenRemoved(rightScreen());
    EXPECT_EQ(monitor.currentScreen(), leftScreen());
    EXPECT_EQ(posted.screens, QList<QScreen *>{leftScreen()});

    monitor.setCurrentScreen(rightScreen());
    monitor.barScreen = [] { return rightScreen(); }; // the bar sits on the screen that goes
    // The bar's own screen is the one removed, so the monitor falls back to the primary screen.
    monitor.screenRemoved(rightScreen());
    EXPECT_EQ(monitor.currentScreen(), QGuiApplication::primaryScreen());
    monitor.barScreen = saved;
}

TEST_F(ScreenMonitorTest, AScreenChangeMovesTheBarToTheNewScreen)
{
    makeBar();
    EXPECT_TRUE(leftScreen()->geometry().contains(barWindow().geometry().topLeft()));
    PBScreenMonitor::shared().setCurrentScreen(rightScreen());
    // The bar moves to the new screen's available area, starting at its left edge, and fits inside
    // that screen.
    EXPECT_EQ(barWindow().x(), rightScreen()->availableGeometry().x());
    EXPECT_TRUE(rightScreen()->geometry().contains(barWindow().geometry()));
}

} // namespace
