/*
 * Tests ProgressHUD: its layout inside a 400×500 container, the hide paths and their signals,
 * mouse handling under each mask type, and its drawing. Each test gets a new HUD from the HUD
 * fixture, which records the HUD's three signals in the order they fire. Most tests show the HUD
 * in text mode through showText and then read geometry or a rendered image. The number of emitted
 * signals and whether the container received a press tell how a hide or a click was handled.
 */
#include "controls/ProgressHUD.h"
#include "controls/SpinningProgressIndicatorLayer.h"

#include "support/TestEnvironment.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Counts the presses that reach the widget behind the HUD, to show whether a click passed through.
struct Container : QWidget {
    int presses = 0;
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

// The HUD is deleted in TearDown, before container is destroyed. Deleting a Qt child detaches it
// from its parent, so the container does not delete it again.
struct HUD : ::testing::Test {
    Container container;
    ProgressHUD *hud = nullptr;
    QStringList emitted;

    void SetUp() override
    {
        container.resize(400, 500);
        hud = new ProgressHUD;
        QObject::connect(hud, &ProgressHUD::willDisappear, [this] { emitted << QStringLiteral("willDisappear"); });
        QObject::connect(hud, &ProgressHUD::didDisappear, [this] { emitted << QStringLiteral("didDisappear"); });
        QObject::connect(hud, &ProgressHUD::didReceiveMouseDownEvent,
                         [this] { emitted << QStringLiteral("didReceiveMouseDownEvent"); });
    }
    void TearDown() override { delete hud; }

    void showText(const QString &text)
    {
        // Sets the mode before the status and shows the HUD last, so it is laid out once with both
        // in place.
        hud->setMode(ProgressHUDMode::of(ProgressHUDMode::Kind::text));
        hud->setStatus(text);
        hud->showIn(&container);
    }
    double textWidth(const QString &text) const
    {
        // Measures with the status label's own font, so the expected widths match what the HUD
        // lays out.
        return QFontMetricsF(hud->statusLabel()->font()).horizontalAdvance(text);
    }
    QImage render() const
    {
        // Starts from a transparent image, so any pixel the HUD leaves unpainted reads as alpha 0.
        QImage image(hud->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        hud->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    }
};

} // namespace

TEST_F(HUD, StartsHiddenAndTransparentWithItsOwnFloatingWindow)
{
    EXPECT_TRUE(hud->isHidden());
    EXPECT_DOUBLE_EQ(hud->alphaValue(), 0.0);
    ASSERT_NE(hud->hudWindow(), nullptr);
    EXPECT_TRUE(hud->hudWindow()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(hud->hudWindow()->windowFlags() & Qt::FramelessWindowHint);
}

TEST_F(HUD, AnEmptyHUDIsABoxOfTwiceTheMargin)
{
    showText(QString());
    // Shown in the container, the HUD covers the container's whole rect. The box inside it is only
    // the 36×36 of an empty HUD.
    EXPECT_EQ(hud->geometry(), container.rect());
    EXPECT_EQ(hud->boxSize(), QSizeF(36, 36));
    EXPECT_FALSE(hud->isHidden());
    EXPECT_DOUBLE_EQ(hud->alphaValue(), 1.0);
}

TEST_F(HUD, TheLabelIsTenWiderThanItsTextButNeverWiderThanTheRoomLeft)
{
    const QString text = QStringLiteral("Copied");
    showText(text);
    EXPECT_DOUBLE_EQ(hud->labelFrame().width(), textWidth(text) + 10);
    // The box adds the label's width to the empty box's 36. For text 50 wide, the label is 60 and
    // the box 96.
    EXPECT_DOUBLE_EQ(hud->boxSize().width(), 36 + textWidth(text) + 10);

    container.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&container));
    // The container is shown first so that its resize goes through the window system and the HUD
    // follows it to 120.
    container.resize(120, 500);
    ASSERT_TRUE(waitUntil([&] { return hud->width() == 120; }));
    hud->setStatus(QStringLiteral("A status text far too long to fit in a narrow container"));
    EXPECT_DOUBLE_EQ(hud->geometry().width(), 120);
    // The label is clamped to the room left in the box: 120 − 72 = 48, however long the text is.
    EXPECT_DOUBLE_EQ(hud->labelFrame().width(), 120 - 72);
}

TEST_F(HUD, TopAndBottomMoveTheBoxByAFifthOfTheHeight)
{
    showText(QStringLiteral("Saved"));
    hud->setPosition(ProgressHUDPosition::center);
    const QRectF centred = hud->boxRect();
    hud->setPosition(ProgressHUDPosition::top);
    // The box moves by a fifth of the container's 500 height, that is 100 up for top and 100 down
    // for bottom.
    EXPECT_DOUBLE_EQ(hud->boxRect().top(), centred.top() - 100);
    // The label moves with the box and stays centred on it vertically.
    EXPECT_DOUBLE_EQ(hud->labelFrame().center().y(), hud->boxRect().center().y());
    hud->setPosition(ProgressHUDPosition::bottom);
    EXPECT_DOUBLE_EQ(hud->boxRect().top(), centred.top() + 100);
}

TEST_F(HUD, HideDelayedWithZeroHidesAtOnce)
{
    bool completed = false;
    hud->setCompletionHandler([&] { completed = true; });
    showText(QStringLiteral("Done"));
    hud->hideDelayed(0);
    // With zero delay, both signals fire before hideDelayed returns, the completion handler runs,
    // and the HUD is detached and reset.
    EXPECT_EQ(emitted, (QStringList{QStringLiteral("willDisappear"), QStringLiteral("didDisappear")}));
    EXPECT_TRUE(completed);
    EXPECT_TRUE(hud->isHidden());
    EXPECT_EQ(hud->parentWidget(), nullptr);
    EXPECT_EQ(hud->status(), QString());
    EXPECT_FALSE(hud->useAnimation());
}

TEST_F(HUD, HideDelayedWithoutArgumentFadesOutFirst)
{
    showText(QStringLiteral("Done"));
    hud->hideDelayed();
    // The default delay fades first: only willDisappear has fired so far, and didDisappear follows
    // within two seconds, exactly once.
    EXPECT_EQ(emitted, QStringList{QStringLiteral("willDisappear")});
    EXPECT_FALSE(hud->isHidden());
    ASSERT_TRUE(waitUntil([&] { return emitted.contains(QStringLiteral("didDisappear")); }, 2000));
    EXPECT_TRUE(hud->isHidden());
    EXPECT_EQ(emitted.count(QStringLiteral("didDisappear")), 1);
}

TEST_F(HUD, AStartingHideCancelsScheduledOnes)
{
    showText(QStringLiteral("Busy"));
    hud->scheduleHideDelayed(30, 0);
    // Scheduling only queues the hide; hide(false) must clear the queue along with hiding.
    EXPECT_TRUE(hud->hasPendingRequests());
    hud->hide(false);
    EXPECT_FALSE(hud->hasPendingRequests());
    ASSERT_TRUE(waitPastTimersDueWithin(80)); // the cancelled one was due at 30 ms
    EXPECT_EQ(emitted.count(QStringLiteral("didDisappear")), 1);

    // Shown again, a newly scheduled hide still fires, so cancelling does not stop later
    // schedules.
    showText(QStringLiteral("Again"));
    hud->scheduleHideDelayed(20, 0);
    ASSERT_TRUE(waitUntil([&] { return emitted.count(QStringLiteral("didDisappear")) == 2; }, 1000));
}

TEST_F(HUD, WithoutAMaskAClickAlsoReachesWhatLiesBehind)
{
    showText(QStringLiteral("Hello"));
    container.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&container));
    // With no mask set, one click reaches both the container and the HUD's mouse-down signal.
    QTest::mouseClick(container.windowHandle(), Qt::LeftButton, {}, QPoint(200, 250));
    EXPECT_EQ(container.presses, 1);
    EXPECT_EQ(emitted, QStringList{QStringLiteral("didReceiveMouseDownEvent")});

    // A clear mask still reports the click but keeps it from the container, so the container's
    // count stays at 1.
    hud->setMaskType(ProgressHUDMaskType::clear());
    QTest::mouseClick(container.windowHandle(), Qt::LeftButton, {}, QPoint(200, 250));
    EXPECT_EQ(container.presses, 1);
    EXPECT_EQ(emitted.count(QStringLiteral("didReceiveMouseDownEvent")), 2);
}

TEST_F(HUD, ADismissibleHUDHidesOnClickAfterTheEventIsHandled)
{
    showText(QStringLiteral("Tap to close"));
    hud->setDismissible(true);
    hud->setUseAnimation(false);
    container.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&container));
    // The click lands at (10, 10) in the container; the HUD hides after the event, so the test
    // waits for didDisappear.
    QTest::mouseClick(container.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(waitUntil([&] { return emitted.contains(QStringLiteral("didDisappear")); }, 1000));
}

TEST_F(HUD, OnlyTheBlackAndCustomMasksAreDrawn)
{
    showText(QStringLiteral("Mask"));
    hud->setMaskType(ProgressHUDMaskType::clear());
    // The pixel at (2, 2) lies in the container's corner, outside the box, so it shows the mask
    // alone.
    EXPECT_EQ(qAlpha(render().pixel(2, 2)), 0);
    hud->setMaskType(ProgressHUDMaskType::black());
    EXPECT_NEAR(qAlpha(render().pixel(2, 2)), 153, 1);
    hud->setMaskType(ProgressHUDMaskType::custom(QColor(255, 0, 0)));
    EXPECT_EQ(render().pixelColor(2, 2), QColor(255, 0, 0));
    // The box is the style's colour at the HUD's opacity.
    hud->setMaskType(ProgressHUDMaskType::none());
    const QColor box = render().pixelColor(hud->boxRect().center().toPoint() + QPoint(0, 12));
    EXPECT_NEAR(box.alphaF(), 0.9, 0.01);
}

TEST_F(HUD, TheIndeterminateModeSpinsUntilHidden)
{
    // No mode is set, so the HUD is in its default mode; this test expects that mode to show a
    // running spinner.
    hud->setStatus(QStringLiteral("Loading"));
    hud->showIn(&container);
    SpinningProgressIndicatorLayer *spinner = hud->progressIndicator();
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(hud->indicator(), spinner);
    EXPECT_TRUE(spinner->isRunning());
    EXPECT_EQ(spinner->numFins(), 12);
    // Spinner above the text, both inside the box.
    EXPECT_LT(hud->indicatorFrame().bottom(), hud->labelFrame().bottom());
    EXPECT_TRUE(hud->boxRect().contains(hud->indicatorFrame()));
    hud->hide(false);
    // Hiding stops the spinner and drops it from the HUD.
    EXPECT_FALSE(spinner->isRunning());
    EXPECT_EQ(hud->indicator(), nullptr);
}

TEST_F(HUD, AnIconModeBoxHoldsItsIcon)
{
    // An icon mode with no status text, so the box is sized by the icon alone.
    hud->setMode(ProgressHUDMode::of(ProgressHUDMode::Kind::success));
    hud->showIn(&container);
    EXPECT_GE(hud->boxSize().width(), 60 + 36);
    EXPECT_DOUBLE_EQ(hud->boxSize().height(), 60 + 4 + 36);
    EXPECT_TRUE(hud->boxRect().contains(hud->iconRect()));
    // The check is drawn in the foreground colour of the light style.
    const QImage image = render();
    // Counts dark, nearly opaque pixels inside the icon's rect; more than 50 shows the check was
    // drawn there.
    int dark = 0;
    const QRect icon = hud->iconRect().toRect();
    for (int y = icon.top(); y <= icon.bottom(); ++y)
        for (int x = icon.left(); x <= icon.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 64 && qAlpha(image.pixel(x, y)) > 200;
    EXPECT_GT(dark, 50);
}

TEST_F(HUD, ShownWithoutAContainerItUsesItsOwnWindow)
{
    showText(QString());
    hud->hide(false);
    hud->setStatus(QStringLiteral("Everywhere"));
    // With no container given, the HUD is placed into its own hudWindow and shows that window;
    // hiding hides the window too.
    hud->showIn();
    EXPECT_EQ(hud->parentWidget(), hud->hudWindow());
    EXPECT_TRUE(hud->hudWindow()->isVisible());
    hud->hide(false);
    EXPECT_FALSE(hud->hudWindow()->isVisible());
}
