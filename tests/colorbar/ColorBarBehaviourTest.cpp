/*
 * Tests how the colour bar's MainViewController behaves when driven through its public calls,
 * posted notifications and fake monitors. They cover opening category lists from rows, keyboard
 * stepping, auto-hide and full-screen stepping aside, deferred remote reloads, the row menu, the
 * hide hint, the paused display and the add button's menu. Every test builds the bar with
 * makeBar() on the shared shell harness. Settings, NotificationCenter, ShellSeams and
 * FullScreenWindows are process-wide singletons, so tests that replace a seam or a shared fake put
 * it back before returning.
 */
#include "ColorBarTestSupport.h"

#include "colorbar/HideCategoryHintWindowController.h"
#include "core/NotificationNames.h"
#include "core/TaviSettings.h"
#include "history/CategoryListViewController.h"
#include "history/CategoryWindowController.h"
#include "history/PBHUDViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/Strings.h"
#include "platform/memory/FakeFullScreenWindows.h"
#include "platform/memory/FakeMouseUpMonitor.h"
#include "shell/AppDelegate.h"
#include "shell/ShellSeams.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCheckBox>
#include <QLabel>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTest>

namespace {

using ColorBarBehaviourTest = ColorBarTest;

// Collects the objectName of each visible action, in menu order, so a menu can be compared with an
// expected list of object names; hidden actions are skipped.
QStringList visibleActions(QMenu *menu)
{
    QStringList names;
    for (QAction *action : menu->actions()) {
        if (action->isVisible())
            names.append(action->objectName());
    }
    return names;
}

// Clicking a row opens its category window just right of the bar and marks the row selected;
// closing the window clears that selection.
TEST_F(ColorBarBehaviourTest, ClickingARowOpensItsListBesideTheBar)
{
    MainViewController &view = makeBar();
    const int row = rowOf(PBDefaultCategory::link);
    view.tableViewDidClickRow(row);
    CategoryWindowController *list = existingCategoryWindowController();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    // The list sits 18 px right of the visible frame's left edge, the narrow bar width seen in the
    // layout tests.
    EXPECT_EQ(list->x(), leftScreen()->availableGeometry().x() + 18);
    EXPECT_EQ(list->contentViewController()->category->id(), view.categoryAt(row)->id());
    EXPECT_EQ(view.selectedIndexCache(), row);
    EXPECT_TRUE(leftScreen()->availableGeometry().contains(list->geometry()));

    // The selection checks come after settle(), so the close has been handled first.
    list->close();
    sharedShell().settle();
    EXPECT_EQ(view.selectedIndexCache(), -1);
    EXPECT_EQ(view.selectedRow(), -1);
    // Rows that do not exist open nothing.
    view.tableViewDidClickRow(-1);
    view.tableViewDidClickRow(view.numberOfRows());
    EXPECT_FALSE(list->isVisible());
}

// A list opened for another category starts with an empty search; showing the same category again
// keeps the search.
TEST_F(ColorBarBehaviourTest, EachListOpensWithItsCategorysItemsWhateverTheLastSearch)
{
    ShellHarness &shell = sharedShell();
    // One plain-text and one link copy give the text and link categories at least one item each.
    shell.copyText(QStringLiteral("searched words"));
    shell.copyText(QStringLiteral("https://example.org/searched"));
    MainViewController &view = makeBar();
    // Waits for the current list to finish loading and returns its row count, or -1 if loading
    // never ends, so a hung load cannot pass as an empty list.
    const auto listed = [] {
        CategoryListViewController *content = existingCategoryWindowController()->contentViewController();
        return waitUntil([content] { return !content->isLoading(); }) ? content->numberOfRows() : -1;
    };
    view.tableViewDidClickRow(rowOf(PBDefaultCategory::text));
    // This one content controller is kept and checked across category switches, so it must be the
    // same object each list is shown in.
    CategoryListViewController *content = existingCategoryWindowController()->contentViewController();
    const int texts = listed();
    ASSERT_GE(texts, 1);
    QTest::keyClicks(content->itemSearchTextfield, QStringLiteral("nothing like it"));
    EXPECT_EQ(listed(), 0);

    view.tableViewDidClickRow(rowOf(PBDefaultCategory::link));
    EXPECT_TRUE(content->itemSearchTextfield->text().isEmpty());
    EXPECT_GE(listed(), 1);

    // The list shown again keeps its search; closed and opened again it starts afresh.
    QTest::keyClicks(content->itemSearchTextfield, QStringLiteral("nothing"));
    EXPECT_EQ(listed(), 0);
    // Clicking the link row again while its list is open leaves the typed "nothing" in place.
    view.tableViewDidClickRow(rowOf(PBDefaultCategory::link));
    EXPECT_EQ(content->itemSearchTextfield->text(), QStringLiteral("nothing"));
    existingCategoryWindowController()->close();
    shell.settle();
    view.tableViewDidClickRow(rowOf(PBDefaultCategory::text));
    EXPECT_TRUE(content->itemSearchTextfield->text().isEmpty());
    // After closing and reopening, the text list has its unfiltered count again.
    EXPECT_EQ(listed(), texts);
}

// A category removed without a word to the bar (another window, another machine): neither its
// stale row nor a hot key opens its list, and the bar is made again at its new height.
TEST_F(ColorBarBehaviourTest, TheRowOfACategoryRemovedElsewhereOpensNothing)
{
    // The custom category is added last, so its row is numberOfRows() - 1 once the bar is made.
    const PBCategory doomed = addCustom(QStringLiteral("Doomed"));
    MainViewController &view = makeBar();
    const int stale = view.numberOfRows() - 1;
    ASSERT_EQ(view.categoryAt(stale)->id(), doomed.id());
    const int height = barWindow().height();
    const auto showsDoomed = [&] {
        CategoryWindowController *list = existingCategoryWindowController();
        return list && list->isVisible() && list->contentViewController()->category
               && list->contentViewController()->category->id() == doomed.id();
    };

    // The category is removed through the manager, not the view, so the view still holds the stale
    // row when it is clicked.
    categories().deleteCategory(*categories().categoryWithId(doomed.id()));
    view.tableViewDidClickRow(stale);
    sharedShell().settle();
    EXPECT_FALSE(showsDoomed());
    EXPECT_EQ(view.numberOfRows(), stale);
    // 44 is the row height, so the bar loses exactly one row.
    EXPECT_EQ(barWindow().height(), height - 44);
    EXPECT_EQ(view.selectedIndexCache(), -1);

    // The next-category key onto a stale row.
    const PBCategory second = addCustom(QStringLiteral("Doomed too"));
    // After the reload, row stale is the second custom category and stale - 1 is the row before
    // it; the next key then steps onto the already deleted row.
    view.reloadData();
    view.tableViewDidClickRow(stale - 1);
    ASSERT_TRUE(existingCategoryWindowController()->isVisible());
    categories().deleteCategory(*categories().categoryWithId(second.id()));
    view.selectNextCategory();
    sharedShell().settle();
    CategoryWindowController *list = existingCategoryWindowController();
    EXPECT_NE(list->contentViewController()->category->id(), second.id());
    EXPECT_EQ(view.numberOfRows(), stale);
}

// Previous and next keys keep the selection inside 0 to numberOfRows() - 1.
TEST_F(ColorBarBehaviourTest, CategoryKeysStepThroughTheRowsWithinTheList)
{
    MainViewController &view = makeBar();
    // The selection starts at -1, and stepping back from there changes nothing.
    view.selectPreviousCategory();
    EXPECT_EQ(view.selectedIndexCache(), -1) << "nothing before the first row";
    view.selectNextCategory();
    EXPECT_EQ(view.selectedIndexCache(), 0);
    view.selectAllCategory();
    EXPECT_EQ(view.selectedRow(), rowOf(PBDefaultCategory::all));

    const PBCategory first = addCustom(QStringLiteral("First"));
    const PBCategory second = addCustom(QStringLiteral("Second"));
    view.reloadData();
    // 8 default rows plus 2 custom rows give indices 0 to 9, so the loop stops at 9.
    while (view.selectedIndexCache() < view.numberOfRows() - 1)
        view.selectNextCategory();
    view.selectNextCategory();
    EXPECT_EQ(view.selectedIndexCache(), 9) << "nothing after the last row";

    // The list shrinks under the remembered row: the previous key stays within it.
    categories().deleteCategory(first);
    categories().deleteCategory(second);
    view.reloadData();
    view.selectPreviousCategory();
    EXPECT_EQ(view.selectedIndexCache(), 7);
    EXPECT_EQ(view.selectedRow(), 7);
}

TEST_F(ColorBarBehaviourTest, AutoHideHidesAfterTheDelayAndThePointerBringsTheBarBack)
{
    TaviSettings::shared().setNeedAutoHideColorBar(true);
    TaviSettings::shared().setHideColorBarDuration(3.0);
    MainViewController &view = makeBar();
    EXPECT_TRUE(view.isHideTimerArmed());
    // The interval is the setting's seconds in milliseconds: 3.0 gives 3000.
    EXPECT_EQ(view.hideTimerInterval(), 3000);

    // The notification's payload is not used as the new delay; the timer rereads the setting when
    // notified, so the first post leaves 3000.
    NotificationCenter::defaultCenter().post(NotificationName::colorBarDelayChanged, 5.0);
    EXPECT_EQ(view.hideTimerInterval(), 3000) << "the pane writes the setting first";
    TaviSettings::shared().setHideColorBarDuration(5.0);
    NotificationCenter::defaultCenter().post(NotificationName::colorBarDelayChanged, 5.0);
    EXPECT_EQ(view.hideTimerInterval(), 5000);

    view.handlePanelHiddenAction();
    EXPECT_TRUE(view.panelIsHidden());
    EXPECT_FALSE(barWindow().isVisible());
    // Hidden but reachable: the pointer over the bar's place brings it back. It is told of the
    // pointer's moves and polls nothing.
    auto &mouse = static_cast<FakeMouseUpMonitor &>(MouseUpMonitor::shared());
    EXPECT_EQ(mouse.movedMonitorCount(), 1);
    EXPECT_FALSE(view.isPollingForPointer());
    // One bar height below the centre is outside the bar's frame, so the bar stays hidden.
    mouse.simulateMouseMoved(barWindow().geometry().center() + QPoint(0, barWindow().height()));
    EXPECT_TRUE(view.panelIsHidden()) << "below the bar";
    mouse.simulateMouseMoved(barWindow().geometry().center());
    EXPECT_FALSE(view.panelIsHidden());
    EXPECT_TRUE(barWindow().isVisible());
    EXPECT_EQ(mouse.movedMonitorCount(), 0) << "a shown bar watches no moves";
    EXPECT_FALSE(view.isHideTimerArmed()) << "the pointer is inside";
    // Leaving the bar arms the hide timer again.
    view.barMouseExited();
    EXPECT_TRUE(view.isHideTimerArmed());

    // With show-on-enter off, collapsing installs no pointer watch, and only toggleSideBarPanel
    // brings the bar back.
    TaviSettings::shared().setNeedShowWhenMouseEntered(false);
    view.collapsePanel();
    EXPECT_FALSE(view.isWatchingForPointer());
    view.barMouseEntered();
    EXPECT_TRUE(view.panelIsHidden()) << "only the hot key brings it back";
    view.toggleSideBarPanel();
    EXPECT_FALSE(view.panelIsHidden());
}

// While a row is being dragged, leaving the bar arms no collapse; once the drag ends it does, and
// entering disarms it.
TEST_F(ColorBarBehaviourTest, NoCollapseIsArmedWhileARowIsDragged)
{
    MainViewController &view = makeBar();
    view.setDragAndDropInProgress(true);
    NotificationCenter::defaultCenter().post(NotificationName::colorBarMouseExited);
    EXPECT_FALSE(view.isCollapseTimerArmed());
    view.setDragAndDropInProgress(false);
    NotificationCenter::defaultCenter().post(NotificationName::colorBarMouseExited);
    EXPECT_TRUE(view.isCollapseTimerArmed());
    NotificationCenter::defaultCenter().post(NotificationName::colorBarMouseEntered);
    EXPECT_FALSE(view.isCollapseTimerArmed());
}

// Only a full-screen window on the bar's own screen counts; the setting, changed in the Appearance
// pane, decides between stepping aside and staying shown, and an auto-hidden bar stays hidden.
TEST_F(ColorBarBehaviourTest, AFullScreenWindowHasTheBarStepAsideUnlessTheSettingShowsItOver)
{
    // The fake must be installed before makeBar(); the raw pointer is kept to drive it after
    // ownership moves into the shared slot.
    auto fake = std::make_unique<FakeFullScreenWindows>();
    FakeFullScreenWindows *windows = fake.get();
    FullScreenWindows::setShared(std::move(fake));
    MainViewController &view = makeBar();
    windows->setCovered(rightScreen(), true);
    EXPECT_TRUE(barWindow().isVisible()) << "another screen's full-screen window";
    windows->setCovered(leftScreen(), true);
    EXPECT_FALSE(barWindow().isVisible());
    EXPECT_TRUE(view.hasSteppedAsideForFullScreen());
    // A re-show while stepped aside leaves the bar hidden.
    view.showPanel(); // as a change of size or edge does
    EXPECT_FALSE(barWindow().isVisible());

    // Posts on the same notification name with a topic typed by the argument, so a QString payload
    // can be sent where a bool is read.
    const auto announce = [](auto info) {
        const NotificationTopic<decltype(info)> topic(NotificationName::colorBarShowWhenEnteredFullscreen.name());
        NotificationCenter::defaultCenter().post(topic, info);
    };
    TaviSettings::shared().setNeedShowWhenEnterFullscreen(true);
    announce(true);
    EXPECT_TRUE(barWindow().isVisible());
    TaviSettings::shared().setNeedShowWhenEnterFullscreen(false);
    announce(QStringLiteral("false")); // not a Bool: ignored
    EXPECT_TRUE(barWindow().isVisible());
    announce(false);
    EXPECT_FALSE(barWindow().isVisible());
    // Uncovering the bar's screen shows it again and clears the stepped-aside flag.
    windows->setCovered(leftScreen(), false);
    EXPECT_TRUE(barWindow().isVisible());
    EXPECT_FALSE(view.hasSteppedAsideForFullScreen());

    // A bar collapsed before the cover comes stays hidden once the cover goes.
    view.collapsePanel();
    windows->setCovered(leftScreen(), true);
    windows->setCovered(leftScreen(), false);
    EXPECT_FALSE(barWindow().isVisible()) << "auto-hidden before, hidden after";
    // The bar is destroyed while the fake it was made with still exists, and the shared slot is
    // then cleared so later tests do not get this fake.
    m_window.reset();
    FullScreenWindows::setShared(nullptr);
}

TEST_F(ColorBarBehaviourTest, RemoteChangesWhileThePointerIsInTheBarWaitUntilItLeaves)
{
    MainViewController &view = makeBar();
    view.barMouseEntered();
    addCustom(QStringLiteral("From another Mac"));
    NotificationCenter::defaultCenter().post(NotificationName::remoteDataChanged);
    sharedShell().settle();
    // Still the 8 default rows: the remote change is held while the pointer is inside the bar.
    EXPECT_EQ(view.numberOfRows(), 8);
    EXPECT_TRUE(view.hasPendingReload());
    view.barMouseExited();
    // Leaving the bar applies the held reload, and the new custom row makes 9.
    EXPECT_EQ(view.numberOfRows(), 9);
    EXPECT_FALSE(view.hasPendingReload());
}

TEST_F(ColorBarBehaviourTest, TheRowMenuOffersWhatTheCategoryAllows)
{
    const PBCategory custom = addCustom(QStringLiteral("Mine"));
    MainViewController &view = makeBar();
    const QString hide = QStringLiteral("categoryHideMenuItem");
    const QString remove = QStringLiteral("categoryRemoveMenuItem");
    const QString edit = QStringLiteral("editCategoryMenuItem");
    // The All row offers only editing, a default category also offers hiding, and a custom
    // category also offers removal.
    EXPECT_EQ(visibleActions(view.rowMenu(rowOf(PBDefaultCategory::all))), QStringList{edit});
    EXPECT_EQ(visibleActions(view.rowMenu(rowOf(PBDefaultCategory::text))), (QStringList{edit, hide}));
    // Row 8 is the first custom row, after the 8 defaults.
    EXPECT_EQ(visibleActions(view.rowMenu(8)), (QStringList{edit, hide, remove}));
    // A row past the end gets no menu.
    EXPECT_EQ(view.rowMenu(42), nullptr);

    // Opening the menu picks the row that confirmRemoveCategory then acts on, so it must come
    // first.
    view.rowMenu(8);
    view.confirmRemoveCategory();
    EXPECT_FALSE(categories().categoryWithId(custom.id()).has_value());
    EXPECT_EQ(view.numberOfRows(), 8);
}

TEST_F(ColorBarBehaviourTest, HidingARowShortensTheBarAndShowsTheHintOnce)
{
    // Records analytics events raised during the test, to check the Category_Hide event and its
    // source.
    RecordedEvents events;
    MainViewController &view = makeBar();
    const int height = barWindow().height();
    view.rowMenu(rowOf(PBDefaultCategory::image));
    view.hideCategoryFromMenu();
    EXPECT_EQ(barWindow().height(), height - 44);
    EXPECT_TRUE(categories().categoryAt(rowOf(PBDefaultCategory::image))->isHidden());
    ASSERT_NE(view.hideCategoryHint(), nullptr);
    EXPECT_TRUE(view.hideCategoryHint()->isVisible());
    ASSERT_EQ(events.named(QStringLiteral("Category_Hide")).size(), 1);
    EXPECT_EQ(events.named(QStringLiteral("Category_Hide")).first().properties.value(QStringLiteral("source")),
              QStringLiteral("RightClickMenu"));

    // The don't-prompt checkbox writes the inverse setting as soon as it is toggled.
    QCheckBox *notPrompt = view.hideCategoryHint()->notPromptButton();
    notPrompt->setChecked(true);
    EXPECT_FALSE(TaviSettings::shared().needShowHideCategoryTips());
    notPrompt->setChecked(false);
    EXPECT_TRUE(TaviSettings::shared().needShowHideCategoryTips());
    // Confirming closes the hint, and after settle() the view no longer holds it.
    view.hideCategoryHint()->confirmBtnAction();
    sharedShell().settle();
    EXPECT_EQ(view.hideCategoryHint(), nullptr);

    // "Open Preferences" opens them on the categories and leaves no hint above them.
    QList<int> tabs;
    // The seams are replaced with recorders: -1 marks the preferences window being shown, followed
    // by the selected tab.
    ShellSeams::shared().showPreferencesWindow = [&tabs] { tabs.append(-1); };
    ShellSeams::shared().selectPreferencesTab = [&tabs](int tab) {
        tabs.append(tab);
        return true;
    };
    view.rowMenu(rowOf(PBDefaultCategory::text));
    view.hideCategoryFromMenu();
    ASSERT_NE(view.hideCategoryHint(), nullptr);
    view.hideCategoryHint()->findChild<QPushButton *>(QStringLiteral("preferencesBtn"))->click();
    sharedShell().settle();
    // The window must be shown before its category tab is selected.
    EXPECT_EQ(tabs, (QList<int>{-1, HideCategoryHintWindowController::kCategoryTab}));
    EXPECT_EQ(view.hideCategoryHint(), nullptr);
    // Restores the real seams for later tests.
    ShellSeams::shared().reset();
}

TEST_F(ColorBarBehaviourTest, PausedCaptureShowsOnTheBarAndInThePanelWithoutATray)
{
    ShellHarness &shell = sharedShell();
    MainViewController &view = makeBar();
    // The panel shares the shell's manager, so pausing that manager reaches both the bar and the
    // panel.
    PBHUDViewController panel(*shell.manager);
    panel.resize(640, 400);
    panel.show();
    // The test calls the appear and disappear hooks itself, in pairs.
    panel.viewWillAppear();
    panel.viewDidAppear();
    EXPECT_FALSE(panel.pausedLabel->isVisible());
    CategoryCellView *row = view.rowView(rowOf(PBDefaultCategory::text));
    EXPECT_FALSE(row->countLine().contains(L("ColorBar.Row.Paused")));

    // As the menu's Pause does.
    const auto pause = [&](bool paused) {
        shell.manager->setPaused(paused);
        NotificationCenter::defaultCenter().post(NotificationName::didChangedPasteEnableState);
    };
    pause(true);
    EXPECT_TRUE(panel.pausedLabel->isVisible());
    EXPECT_TRUE(row->countLine().contains(L("ColorBar.Row.Paused")));
    // Striped: the closed tab is no longer one plain colour.
    const QImage tab = row->grab(row->tabGeometry()).toImage();
    QSet<QRgb> colours;
    for (int y = 2; y < tab.height() - 2; ++y)
        colours.insert(tab.pixel(tab.width() / 2, y));
    EXPECT_GT(colours.size(), 1);
    pause(false);
    EXPECT_FALSE(panel.pausedLabel->isVisible());
    EXPECT_FALSE(row->countLine().contains(L("ColorBar.Row.Paused")));
    panel.viewWillDisappear();
}

TEST_F(ColorBarBehaviourTest, TheAddRowsMenuIsTheProgramsMenu)
{
    // Reuses an existing AppDelegate or makes one, so the status bar menu exists.
    AppDelegate *delegate = AppDelegate::shared() ? AppDelegate::shared() : &sharedShell().makeDelegate();
    MainViewController &view = makeBar();
    auto *add = view.findChild<QWidget *>(QStringLiteral("addImageView"));
    ASSERT_TRUE(add);
    const QPoint at = add->mapToGlobal(add->rect().center());
    // A mouse context-menu request at the centre of the add button, with its global position.
    QContextMenuEvent request(QContextMenuEvent::Mouse, add->rect().center(), at);
    QApplication::sendEvent(add, &request);
    QMenu *menu = delegate->statusBarMenu;
    ASSERT_TRUE(menu);
    // Waits for the menu to be shown.
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    EXPECT_TRUE(visibleActions(menu).contains(QStringLiteral("StatusBarMenu.Quit.title")));
    // The menu must open at the pointer: covering that point or starting there.
    EXPECT_TRUE(menu->geometry().contains(at) || menu->geometry().topLeft() == at) << "opened away from the row";
    menu->hide();
}

} // namespace
