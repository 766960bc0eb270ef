/*
 * Tests the feedback given after copies and pastes: the sounds the harness records, the HUD panel
 * and its labels, and the status icon animation. It also tests showing and hiding the status item,
 * its saved position and its disabled icon. recordAnimation polls the icon's image name until the
 * delegate reports the animation has stopped, then lets the harness settle.
 */
#include "core/NotificationNames.h"
#include "core/TaviSettings.h"
#include "platform/Defaults.h"
#include "platform/Strings.h"
#include "shell/AppDelegate.h"
#include "shell/FeedbackPanel.h"
#include "support/ShellHarness.h"

#include <QLabel>
#include <QSystemTrayIcon>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Records the status icon's images while the animation runs to its end.
QStringList recordAnimation(ShellHarness &shell, AppDelegate &delegate)
{
    QStringList frames;
    waitUntil(
        [&] {
            // A name is added only when it differs from the last one, so the list holds each frame
            // once, in order. The wait stops after 3000 ms even if the animation is still running.
            if (frames.isEmpty() || frames.last() != delegate.statusItemImageName())
                frames.append(delegate.statusItemImageName());
            return !delegate.isStatusIconAnimating();
        },
        3000);
    shell.settle();
    return frames;
}

} // namespace

TEST(Feedback, ACapturedCopyPlaysTheCopySoundAndAnimatesWithoutPanel)
{
    ShellHarness shell;
    AppDelegate &delegate = shell.makeDelegate();
    delegate.applicationDidFinishLaunching();
    shell.sounds.clear();
    shell.copyText(QStringLiteral("copied"));
    EXPECT_EQ(shell.sounds, QStringList{QStringLiteral("copy")});
    // A captured copy plays the copy sound but must not show the HUD panel.
    EXPECT_FALSE(delegate.hud()->window()->isVisible());
    const QStringList frames = recordAnimation(shell, delegate);
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_EQ(frames.last(), QStringLiteral("statusBarIcon-0"));
    // After the run the image is back to statusBarIcon-0, while currentFrame reads 1.
    EXPECT_EQ(delegate.currentFrame, 1);
}

TEST(Feedback, APasteOfSeveralItemsShowsTheirCount)
{
    ShellHarness shell;
    AppDelegate &delegate = shell.makeDelegate();
    shell.sounds.clear();
    // A paste of three items shows the HUD with the Copied label and the count label filled with
    // 3.
    delegate.showFeedback(OperationType::paste, false, 3);
    shell.settle();
    EXPECT_EQ(shell.sounds, QStringList{QStringLiteral("paste")});
    ASSERT_TRUE(delegate.hud()->window()->isVisible());
    EXPECT_EQ(delegate.hud()->label()->text(), L("HUD.Copied.Label"));
    EXPECT_FALSE(delegate.hud()->itemsCountLabel()->isHidden());
    EXPECT_EQ(delegate.hud()->itemsCountLabel()->text(), L("HUD.ItemsCount.Label").arg(3));

    for (const int count : {1, 0}) {
        // For a quick paste of one or of zero items, the count label is hidden and the Pasted
        // label is shown.
        delegate.showFeedback(OperationType::quickPaste, false, count);
        shell.settle();
        EXPECT_TRUE(delegate.hud()->itemsCountLabel()->isHidden());
        EXPECT_EQ(delegate.hud()->label()->text(), L("HUD.Pasted.Label"));
    }
}

TEST(Feedback, WithPanelsAndSoundsOffOnlyTheIconMoves)
{
    ShellHarness shell;
    TaviSettings::shared().setNeedShowHUD(false);
    TaviSettings::shared().setNeedPlaySound(false);
    AppDelegate &delegate = shell.makeDelegate();
    // No launch runs here, so the status item is created directly before the feedback is shown.
    delegate.updateStatusItem();
    delegate.showFeedback(OperationType::paste, false, 1);
    shell.settle();
    EXPECT_TRUE(shell.sounds.isEmpty());
    EXPECT_FALSE(delegate.hud()->window()->isVisible());
    EXPECT_TRUE(delegate.isStatusIconAnimating());
}

TEST(Feedback, TwoFeedbacksCloseTogetherMakeOneAnimation)
{
    ShellHarness shell;
    AppDelegate &delegate = shell.makeDelegate();
    delegate.updateStatusItem();
    delegate.showFeedback(OperationType::copy, true, 1);
    shell.settle();
    // The second feedback arrives while the first animation is at frame 5 or later, or after 1000
    // ms if it never gets there.
    waitUntil([&] { return delegate.currentFrame >= 5; }, 1000);
    delegate.showFeedback(OperationType::copy, true, 1);
    const QStringList frames = recordAnimation(shell, delegate);
    // Frames only ever advance: no restart from frame 1.
    QStringList expected;
    // The first recorded frame's last digit sets the start. For example, statusBarIcon-6 gives 6,
    // 7, 8, 9 and then 0. This works only for single-digit frame numbers.
    for (int frame = frames.first().back().digitValue(); frame <= 9; ++frame)
        expected.append(QStringLiteral("statusBarIcon-%1").arg(frame));
    expected.append(QStringLiteral("statusBarIcon-0"));
    EXPECT_EQ(frames, expected);
}

TEST(StatusItem, SwitchingTheIconOffAndOnKeepsItsPosition)
{
    ShellHarness shell;
    AppDelegate &delegate = shell.makeDelegate();
    const QString key = QStringLiteral("NSStatusItem Preferred Position Item-0");
    delegate.updateStatusItem();
    ASSERT_NE(delegate.statusItem(), nullptr);
    EXPECT_EQ(delegate.statusItemImageName(), QStringLiteral("statusBarIcon-0"));
    TaviSettings::shared().setDisplayMenuBarButton(false);
    delegate.updateStatusItem();
    EXPECT_EQ(delegate.statusItem(), nullptr);
    // The saved position is removed while the icon is off. Showing the icon again must write 300
    // back and put the item at index 0.
    Defaults::standard().remove(key);
    TaviSettings::shared().setDisplayMenuBarButton(true);
    delegate.updateStatusItem();
    EXPECT_EQ(Defaults::standard().value(key).toLongLong(), 300);
    EXPECT_EQ(delegate.statusItemIndex, 0);
}

TEST(StatusItem, ThePausedCaptureShowsTheDisabledIcon)
{
    ShellHarness shell;
    AppDelegate &delegate = shell.makeDelegate();
    delegate.applicationDidFinishLaunching();
    shell.manager->setPaused(true);
    // Pausing is reported through a notification, while resuming is applied by calling
    // updatePasteEnableState directly; both paths must update the icon.
    NotificationCenter::defaultCenter().post(NotificationName::didChangedPasteEnableState);
    shell.settle();
    EXPECT_EQ(delegate.statusItemImageName(), QStringLiteral("statusBarIcon_disabled"));
    shell.manager->setPaused(false);
    delegate.updatePasteEnableState();
    shell.settle();
    EXPECT_EQ(delegate.statusItemImageName(), QStringLiteral("statusBarIcon-0"));
}
