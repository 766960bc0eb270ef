/*
 * Tests how each row of the colour bar opens and closes under the pointer. The tests drive the
 * rows either by calling pointerEntered/pointerExited directly or by moving the real cursor with
 * QCursor::setPos, and then wait for the row animations to finish. They check that the bar
 * window's width follows the widest open tab and that it returns to the bar width only once
 * collapseExpandedBar runs, because leaving a row only arms the collapse timer. Further tests
 * cover the count badge's text and contrast, the new-item flash, the star and rounded-corner
 * choices, and how rows react to changes of the bar's position and size posted through
 * NotificationCenter.
 */
#include "ColorBarTestSupport.h"

#include "colorbar/CategoryCellView.h"
#include "colorbar/ColorBarMetrics.h"
#include "controls/Contrast.h"
#include "core/NotificationNames.h"
#include "core/TaviSettings.h"
#include "platform/NotificationCenter.h"

#include <QCursor>

namespace {

using ColorBarRowTest = ColorBarTest;

// Polls until no row reports isAnimating. It returns whatever waitUntil returns, so a false result
// means some row was still animating when the wait ran out. The rows are counted again on each
// poll, so rows added or removed during the wait are still covered.
bool animationsEnd(MainViewController &view)
{
    return waitUntil([&] {
        for (int i = 0; i < view.numberOfRows(); ++i) {
            if (view.rowView(i)->isAnimating())
                return false;
        }
        return true;
    });
}

TEST_F(ColorBarRowTest, AnOpenRowShowsItsWholeNameAndACountThatReads)
{
    const QString long_ = QStringLiteral("Work projects of the spring");
    addCustom(long_);
    MainViewController &view = makeBar();
    const ColorBarMetrics metrics = ColorBarMetrics::current();
    CategoryCellView *cell = view.rowView(view.numberOfRows() - 1);
    ASSERT_EQ(cell->category()->name(), long_);
    cell->pointerEntered();
    ASSERT_TRUE(animationsEnd(view));
    EXPECT_EQ(cell->shownName(), long_);
    QFont bold = cell->font();
    bold.setPointSize(metrics.nameFontSize);
    bold.setBold(true);
    EXPECT_GT(cell->tabWidth(), metrics.expandedWidth);
    // The tab must be at least the bold name's advance plus 12. For example, a name 200 wide needs
    // a tab of at least 212.
    EXPECT_GE(cell->tabWidth(), QFontMetrics(bold).horizontalAdvance(long_) + 12);
    // The window is exactly as wide as the widest open tab, not just the expanded width.
    EXPECT_EQ(barWindow().width(), cell->tabWidth());
    cell->pointerExited();
    ASSERT_TRUE(animationsEnd(view));
    // Leaving the row does not shrink the window by itself, so the test collapses it explicitly
    // before checking the width.
    view.collapseExpandedBar();
    EXPECT_EQ(barWindow().width(), metrics.barWidth);

    // A short name keeps the widened width; every row's count reads at 4.5:1 on its badge.
    EXPECT_EQ(view.rowView(rowOf(PBDefaultCategory::text))->openWidth(), metrics.expandedWidth);
    for (int row = 0; row < view.numberOfRows(); ++row) {
        // The category is copied out so its name can still be printed on failure.
        const PBCategory category = *view.rowView(row)->category();
        EXPECT_GE(Contrast::ratio(category.foregroundColor(), view.rowView(row)->countBadgeColor()), 4.5)
            << category.name().toStdString();
    }
}

TEST_F(ColorBarRowTest, HoverWidensTheBarAndShowsTheCountUntilThePointerLeaves)
{
    // Two copies before the bar is built, so the text row's count should read "2" once it loads.
    sharedShell().copyText(QStringLiteral("one"));
    sharedShell().copyText(QStringLiteral("two"));
    MainViewController &view = makeBar();
    const int row = rowOf(PBDefaultCategory::text);
    CategoryCellView *cell = view.rowView(row);
    const ColorBarMetrics metrics = ColorBarMetrics::current();

    cell->pointerEntered();
    EXPECT_EQ(barWindow().width(), metrics.expandedWidth);
    ASSERT_TRUE(animationsEnd(view));
    EXPECT_EQ(cell->tabWidth(), metrics.expandedWidth);
    EXPECT_TRUE(cell->isContentVisible());
    // Waits for the count to match the manager's own count, because the count may be filled in
    // after the tab opens.
    EXPECT_TRUE(waitUntil(
        [&] { return cell->countText() == QString::number(sharedShell().manager->itemCount(*cell->category())); }));
    EXPECT_EQ(cell->countText(), QStringLiteral("2"));
    // An open row shows a new item's count as it is announced.
    sharedShell().copyText(QStringLiteral("three"));
    // Checked without waiting, so the open row has to update its count within the copyText call.
    EXPECT_EQ(cell->countText(), QStringLiteral("3"));

    cell->pointerExited();
    EXPECT_TRUE(view.isCollapseTimerArmed());
    ASSERT_TRUE(animationsEnd(view));
    EXPECT_EQ(cell->tabWidth(), metrics.barWidth);
    view.collapseExpandedBar();
    EXPECT_EQ(barWindow().width(), metrics.barWidth);
}

TEST_F(ColorBarRowTest, LeavingBeforeTheTabOpensLeavesItsContentHidden)
{
    MainViewController &view = makeBar();
    CategoryCellView *cell = view.rowView(0);
    // Exit follows enter at once, before the opening animation can show the content, so neither
    // the content nor the count appears.
    cell->pointerEntered();
    cell->pointerExited();
    ASSERT_TRUE(animationsEnd(view));
    EXPECT_FALSE(cell->isContentVisible());
    EXPECT_TRUE(cell->countText().isEmpty());
}

TEST_F(ColorBarRowTest, DockedRightAWidenedBarGrowsAwayFromTheEdgeAndReturnsToIt)
{
    // The position is set before makeBar so the bar is built docked to the right.
    TaviSettings::shared().setBarPosition(PBColorBarPosition::right);
    MainViewController &view = makeBar();
    const int right = barWindow().geometry().right();
    view.rowView(0)->pointerEntered();
    EXPECT_EQ(barWindow().geometry().right(), right);
    EXPECT_EQ(barWindow().width(), 120);
    view.rowView(0)->pointerExited();
    ASSERT_TRUE(animationsEnd(view));
    view.collapseExpandedBar();
    // QRect::right() is left + width − 1, so a width of 18 with its left at right − 17 ends on the
    // recorded right edge.
    EXPECT_EQ(barWindow().geometry(), QRect(right - 17, barWindow().y(), 18, barWindow().height()));
    // Docked right, rows round their left edge, facing away from the screen edge.
    EXPECT_EQ(view.rowView(0)->roundedSide(), Qt::LeftEdge);
}

TEST_F(ColorBarRowTest, ANewEdgeLeavesNoRowOpenForAPointerThatIsNoLongerOnIt)
{
    MainViewController &view = makeBar();
    const ColorBarMetrics metrics = ColorBarMetrics::current();
    CategoryCellView *cell = view.rowView(1);
    // The window system told of the pointer on the row and never of its leaving (the move of the
    // bar from under it is told late, against the bar's old place).
    cell->pointerEntered();
    ASSERT_TRUE(animationsEnd(view));
    ASSERT_TRUE(cell->isContentVisible());
    // Moves the real cursor away from the bar, so after the move no row can truthfully be under
    // it.
    QCursor::setPos(QPoint(700, 450));

    TaviSettings::shared().setBarPosition(PBColorBarPosition::right);
    // Both the setting and the notification are changed here, in the same order the test uses
    // elsewhere for position changes.
    NotificationCenter::defaultCenter().post(NotificationName::colorBarPositionChanged, PBColorBarPosition::right);
    ASSERT_TRUE(animationsEnd(view));
    for (int row = 0; row < view.numberOfRows(); ++row) {
        EXPECT_FALSE(view.rowView(row)->isMouseIn()) << row;
        EXPECT_EQ(view.rowView(row)->tabWidth(), metrics.barWidth) << row;
    }
    // The window width is waited for rather than read at once, since it may settle only after the
    // row animations.
    EXPECT_TRUE(waitUntil([&] { return barWindow().width() == metrics.barWidth; }));
    EXPECT_FALSE(view.isPointerInside());

    // A pointer that is on a row at the bar's new place opens it there.
    CategoryCellView *under = view.rowView(2);
    // The cursor is placed on row 2's tab before the size change, so the relayout puts a tab under
    // a resting pointer.
    QCursor::setPos(under->mapToGlobal(under->tabGeometry().center()));
    TaviSettings::shared().setBarSize(PBColorBarSize::large);
    NotificationCenter::defaultCenter().post(NotificationName::colorBarSizeChanged, PBColorBarSize::large);
    // After the size change the rows may move, so the check looks for whichever tab now holds the
    // cursor and requires that row to report the pointer. If no tab holds it, the check fails.
    EXPECT_TRUE(waitUntil([&] {
        for (int row = 0; row < view.numberOfRows(); ++row) {
            const CategoryCellView *cell = view.rowView(row);
            // The tab is mapped to global coordinates by its top-left corner only, since mapping
            // keeps the size.
            const QRect tab(cell->mapToGlobal(cell->tabGeometry().topLeft()), cell->tabGeometry().size());
            if (tab.contains(QCursor::pos()))
                return cell->isMouseIn();
        }
        return false;
    }));
}

TEST_F(ColorBarRowTest, ARowStaysOpenUnderAPointerThatRestsOnItAndClosesWhenItLeaves)
{
    // Docked right, the widened window grows away from the edge: its left side moves while the
    // window system still reports the pointer's arrival against the old place.
    TaviSettings::shared().setBarPosition(PBColorBarPosition::right);
    MainViewController &view = makeBar();
    const ColorBarMetrics metrics = ColorBarMetrics::current();
    CategoryCellView *cell = view.rowView(1);
    // The row is driven by the real cursor here, not by a pointerEntered call, so the row has to
    // notice the pointer by itself.
    QCursor::setPos(cell->mapToGlobal(cell->tabGeometry().center()));
    EXPECT_TRUE(waitUntil([&] { return cell->isContentVisible(); })) << "tab " << cell->tabWidth();
    EXPECT_TRUE(cell->isMouseIn());
    EXPECT_EQ(cell->tabWidth(), metrics.expandedWidth);
    EXPECT_EQ(barWindow().width(), metrics.expandedWidth);
    // A resting pointer leaves no collapse timer armed.
    EXPECT_FALSE(view.isCollapseTimerArmed());
    EXPECT_TRUE(view.isPointerInside());
    // Only row 1 may claim the pointer.
    for (int i = 0; i < view.numberOfRows(); ++i)
        EXPECT_EQ(view.rowView(i)->isMouseIn(), i == 1) << "row " << i;

    // Onto the next row's tab, then off the bar.
    CategoryCellView *next = view.rowView(2);
    QCursor::setPos(next->mapToGlobal(next->tabGeometry().center()));
    EXPECT_TRUE(waitUntil([&] { return next->isContentVisible() && !cell->isAnimating(); }));
    EXPECT_FALSE(cell->isMouseIn());
    EXPECT_EQ(cell->tabWidth(), metrics.barWidth);
    // Moves the cursor 200 to the left of the bar's top-left corner; with the bar docked right,
    // that is off the bar.
    QCursor::setPos(barWindow().geometry().topLeft() - QPoint(200, 0));
    EXPECT_TRUE(waitUntil([&] { return barWindow().width() == metrics.barWidth; }));
    EXPECT_FALSE(next->isMouseIn());
    EXPECT_FALSE(view.isPointerInside());
}

TEST_F(ColorBarRowTest, AFlashReturnsTheWindowToTheBarWidthWhenNoRowIsOpen)
{
    MainViewController &view = makeBar();
    CategoryCellView *cell = view.rowView(rowOf(PBDefaultCategory::link));
    cell->showNewItemFlash();
    EXPECT_EQ(barWindow().width(), 120);
    ASSERT_TRUE(animationsEnd(view));
    EXPECT_EQ(cell->tabWidth(), 18);
    EXPECT_EQ(barWindow().width(), 18) << "no invisible strip is left beside the bar";

    // An open row keeps the bar wide; a flash on it only refreshes its count.
    CategoryCellView *open = view.rowView(0);
    open->pointerEntered();
    ASSERT_TRUE(animationsEnd(view));
    // A flash on another row while row 0 is open must not shrink the window under the open row.
    cell->showNewItemFlash();
    ASSERT_TRUE(animationsEnd(view));
    EXPECT_EQ(barWindow().width(), 120);
    open->showNewItemFlash();
    // On the open row the flash starts no animation; it only refreshes the count.
    EXPECT_FALSE(open->isAnimating());
    EXPECT_EQ(open->tabWidth(), 120);
}

TEST_F(ColorBarRowTest, StarsAndCornersFollowTheCategoryAndTheSettings)
{
    const PBCategory custom = addCustom(QStringLiteral("Work"));
    // The custom category is made active before the bar is built, so its row starts with the
    // active star.
    TaviSettings::shared().setActiveCategoryID(custom.id());
    MainViewController &view = makeBar();
    CategoryCellView *customRow = view.rowView(view.numberOfRows() - 1);
    EXPECT_TRUE(customRow->isActiveStarVisible());
    EXPECT_EQ(customRow->starImageName(), QStringLiteral("active_star"));
    EXPECT_EQ(customRow->roundedSide(), Qt::RightEdge);
    EXPECT_FALSE(view.rowView(0)->isActiveStarVisible());
    EXPECT_TRUE(view.rowView(0)->starImageName().isEmpty()) << "built-in categories show no star";

    TaviSettings::shared().setActiveCategoryID(QString());
    TaviSettings::shared().setBarAppearance(PBColorBarAppearance::right);
    // The settings are changed underneath the view, so the rows are reloaded before their star and
    // corner are read again.
    view.reloadData();
    EXPECT_EQ(customRow->starImageName(), QStringLiteral("inactive_star"));
    // With the right appearance, no side is rounded, and roundedSide is empty rather than holding
    // an edge.
    EXPECT_FALSE(customRow->roundedSide().has_value());
}

TEST_F(ColorBarRowTest, NewItemsFlashTheirRowUnlessTheBarIsHiddenOrFlashesAreOff)
{
    MainViewController &view = makeBar();
    CategoryCellView *textRow = view.rowView(rowOf(PBDefaultCategory::text));
    // Settles after each copy so the new-item notification has reached the row before its
    // animation state is read.
    const auto copyAndSettle = [&](const QString &text) {
        sharedShell().copyText(text);
        sharedShell().settle();
    };
    copyAndSettle(QStringLiteral("flash me"));
    EXPECT_TRUE(textRow->isAnimating());
    ASSERT_TRUE(animationsEnd(view));

    TaviSettings::shared().setAnimateWhenAddItem(false);
    copyAndSettle(QStringLiteral("quiet"));
    EXPECT_FALSE(textRow->isAnimating());
    // The flag is switched back on so that the hidden-panel check below fails only because the
    // panel is collapsed.
    TaviSettings::shared().setAnimateWhenAddItem(true);

    view.collapsePanel();
    copyAndSettle(QStringLiteral("hidden"));
    EXPECT_FALSE(textRow->isAnimating());
    // A payload without items does nothing.
    NotificationCenter::defaultCenter().post(NotificationName::historyDidAddNewItem, {});
}

} // namespace
