/*
 * Drives the category settings pane through its table cells, toolbar buttons and edit window. Each
 * test checks what a click stores in the shell's category list, which announcements and analytics
 * events it sends, and how the pane and the colour bar redraw. Each test builds a
 * PreferencesFixture before the pane, and adds any custom categories before that, so the pane's
 * first load already lists them. The helpers find a row by its displayed name and fetch the widget
 * in one of its columns, so tests reach cells by name rather than by position. Item counts and
 * clears finish in the background and are awaited with waitUntil or fixture.shell.settle.
 */
#include "PreferencesTestSupport.h"

#include "capture/TaviPBManager.h"
#include "colorbar/CategoryEditWindowController.h"
#include "colorbar/ColorBarMetrics.h"
#include "colorbar/ColorBarScenes.h"
#include "colorbar/MainViewController.h"
#include "colorbar/MainWindowController.h"
#include "core/NotificationNames.h"
#include "core/PBCategoryManager.h"
#include "core/Alert.h"
#include "platform/Strings.h"
#include "history/TrashFilterView.h"
#include "platform/NotificationCenter.h"
#include "preferences/CategorySettingViewController.h"
#include "preferences/SettingCategoryCells.h"
#include "preferences/SettingCategoryLockCell.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Adds a category of the custom kind with no id given, fixed background and foreground colours and
// both trailing flags false. It returns the category value it built.
PBCategory addCustom(PreferencesFixture &fixture, const QString &name)
{
    PBCategory category(std::nullopt, name, QColor("#336699"), QColor("#ffffff"), PBDefaultCategory::custom, false,
                        false);
    fixture.shell.categories->add(category);
    return category;
}

// Linear search of the NameColumn text that returns the first matching row, or -1 when no row
// matches; tests use -1 to assert that a row is gone.
int rowNamed(CategorySettingViewController &pane, const QString &name)
{
    for (int row = 0; row < pane.listTableView->rowCount(); ++row)
        if (pane.listTableView->item(row, CategorySettingViewController::NameColumn)->text() == name)
            return row;
    return -1;
}

// Returns the widget placed in the given column of the named row, cast to Cell. It gives nullptr
// when the row is missing or when qobject_cast finds a widget of another type.
template <typename Cell>
Cell *cellOf(CategorySettingViewController &pane, const QString &name, int column)
{
    const int row = rowNamed(pane, name);
    return row < 0 ? nullptr : qobject_cast<Cell *>(pane.listTableView->cellWidget(row, column));
}

// Scans the top-level widgets for a visible CategoryEditWindowController. A hidden editor is
// skipped, so nullptr means no editor is on screen.
CategoryEditWindowController *shownEditor()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *editor = qobject_cast<CategoryEditWindowController *>(widget); editor && editor->isVisible())
            return editor;
    }
    return nullptr;
}

// Dereferences the lookup by the kind's id without checking it, so every built-in kind must exist
// in the fixture's list. Tests call this again after a click to read the stored state.
PBCategory builtIn(PreferencesFixture &fixture, PBDefaultCategory kind)
{
    return *fixture.shell.categories->categoryWithId(categoryId(kind));
}

} // namespace

TEST(CategoryPane, OnlyTheToggleThatMakesSenseForAKindIsEnabled)
{
    PreferencesFixture fixture;
    const PBCategory work = addCustom(fixture, "Work");
    CategorySettingViewController pane;
    // The pane was built after "Work" was added, so these nine rows include it.
    ASSERT_EQ(pane.listTableView->rowCount(), 9);
    const QString all = builtIn(fixture, PBDefaultCategory::all).name();
    const QString text = builtIn(fixture, PBDefaultCategory::text).name();
    const QString note = builtIn(fixture, PBDefaultCategory::note).name();
    // The text category's star can't be clicked and shows the disabled image, while a custom
    // category's star can be clicked.
    auto *textStar = cellOf<SettingCategoryActiveCell>(pane, text, CategorySettingViewController::ActiveColumn);
    ASSERT_NE(textStar, nullptr);
    EXPECT_FALSE(textStar->btnActive->isEnabled());
    EXPECT_EQ(textStar->imageName(), "active-disable");
    EXPECT_TRUE(cellOf<SettingCategoryActiveCell>(pane, "Work", CategorySettingViewController::ActiveColumn)
                    ->btnActive->isEnabled());
    // The all category's display toggle is disabled.
    EXPECT_FALSE(cellOf<SettingCategoryDisplayCell>(pane, all, CategorySettingViewController::DisplayColumn)
                     ->btnDisplay->isEnabled());
    // The lock toggle is disabled for all, note and the custom category; only text's is checked to
    // be enabled.
    for (const QString &name : {all, note, QStringLiteral("Work")})
        EXPECT_FALSE(cellOf<SettingCategoryLockCell>(pane, name, CategorySettingViewController::LockColumn)
                         ->btnDisplay->isEnabled());
    EXPECT_TRUE(cellOf<SettingCategoryLockCell>(pane, text, CategorySettingViewController::LockColumn)
                    ->btnDisplay->isEnabled());

    // The delete button follows the selection: it is off for a built-in row and on for a custom
    // one, and selecting a row also sets selectedCategory.
    pane.listTableView->selectRow(rowNamed(pane, text));
    EXPECT_FALSE(pane.btnDeleteCategory->isEnabled());
    pane.listTableView->selectRow(rowNamed(pane, "Work"));
    EXPECT_TRUE(pane.btnDeleteCategory->isEnabled());
    EXPECT_EQ(pane.selectedCategory->id(), work.id());
}

TEST(CategoryPane, ATogglePreservesAnEditMadeElsewhere)
{
    PreferencesFixture fixture;
    CategorySettingViewController pane;
    // The cells below are fetched before the rename, so they belong to the row that still shows
    // the old name.
    PBCategory link = builtIn(fixture, PBDefaultCategory::link);
    auto *lock = cellOf<SettingCategoryLockCell>(pane, link.name(), CategorySettingViewController::LockColumn);
    auto *display = cellOf<SettingCategoryDisplayCell>(pane, link.name(), CategorySettingViewController::DisplayColumn);
    ASSERT_TRUE(lock && display);

    // The colour bar's edit window renames and recolours it while the pane shows the old row.
    link.setName("Web links");
    link.setBackgroundColor(QColor("#aa0000"));
    fixture.shell.categories->update(link);

    QList<PBCategory> updates;
    // Observing starts after the update, so only announcements caused by the two clicks are
    // recorded.
    ObserverBag bag;
    bag.observe(NotificationName::categorySettingsUpdated,
                [&](const PBCategory &category) { updates.append(category); });
    // Both toggles act on the stored category rather than on the row's stale copy, so the new name
    // and colour survive and both flags end up set.
    lock->btnDisplay->click();
    display->btnDisplay->click();
    const PBCategory stored = builtIn(fixture, PBDefaultCategory::link);
    EXPECT_EQ(stored.name(), "Web links");
    EXPECT_EQ(stored.backgroundColor(), QColor("#aa0000"));
    EXPECT_TRUE(stored.isLocked());
    EXPECT_TRUE(stored.isHidden());
    // Only one categorySettingsUpdated arrives across the two clicks, and it carries the new name.
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates.first().name(), "Web links");
    // Settling delivers the queued announcements, on which the pane reloads and shows the new
    // name.
    fixture.shell.settle();
    EXPECT_GE(rowNamed(pane, "Web links"), 0); // reloaded on the announcements
}

TEST(CategoryPane, HidingSendsItsEventAndShowingAgainSendsNothing)
{
    PreferencesFixture fixture;
    CategorySettingViewController pane;
    // Created after the pane, so only events from the clicks below are recorded.
    RecordedEvents events;
    const QString image = builtIn(fixture, PBDefaultCategory::image).name();
    // The first click hides image, and the second click on a freshly fetched cell shows it again.
    cellOf<SettingCategoryDisplayCell>(pane, image, CategorySettingViewController::DisplayColumn)->btnDisplay->click();
    fixture.shell.settle();
    EXPECT_TRUE(builtIn(fixture, PBDefaultCategory::image).isHidden());
    cellOf<SettingCategoryDisplayCell>(pane, image, CategorySettingViewController::DisplayColumn)->btnDisplay->click();
    fixture.shell.settle();
    EXPECT_FALSE(builtIn(fixture, PBDefaultCategory::image).isHidden());
    // Only the hide produced an event, with category "image" and source "Settings".
    const auto hides = events.named("Category_Hide");
    ASSERT_EQ(hides.size(), 1);
    EXPECT_EQ(hides.first().properties.value("category"), "image");
    EXPECT_EQ(hides.first().properties.value("source"), "Settings");
}

TEST(CategoryPane, TheStarMovesFromOneCustomCategoryToAnother)
{
    PreferencesFixture fixture;
    const PBCategory work = addCustom(fixture, "Work");
    const PBCategory home = addCustom(fixture, "Home");
    CategorySettingViewController pane;
    // Clicking a custom category's star makes it the active category; clicking another's moves the
    // active one there.
    cellOf<SettingCategoryActiveCell>(pane, "Work", CategorySettingViewController::ActiveColumn)->btnActive->click();
    fixture.shell.settle();
    EXPECT_EQ(fixture.shell.categories->activeCategory()->id(), work.id());
    cellOf<SettingCategoryActiveCell>(pane, "Home", CategorySettingViewController::ActiveColumn)->btnActive->click();
    fixture.shell.settle();
    EXPECT_EQ(fixture.shell.categories->activeCategory()->id(), home.id());
    // The star that lost the active state goes back to the "inactive" image.
    EXPECT_EQ(cellOf<SettingCategoryActiveCell>(pane, "Work", CategorySettingViewController::ActiveColumn)->imageName(),
              "inactive");
    EXPECT_EQ(cellOf<SettingCategoryActiveCell>(pane, "Home", CategorySettingViewController::ActiveColumn)->imageName(),
              "active");
    // Gold is the active star's alone.
    const auto drawnInGold = [&](const char *name) {
        const QImage drawn = cellOf<SettingCategoryActiveCell>(pane, name, CategorySettingViewController::ActiveColumn)
                                 ->grab()
                                 .toImage();
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor colour = drawn.pixelColor(x, y);
                // QColor::hue() returns -1 for achromatic pixels, so white, black and grey always
                // fail the hue range.
                if (colour.hsvSaturation() > 150 && colour.hue() >= 35 && colour.hue() <= 55)
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(drawnInGold("Home"));
    EXPECT_FALSE(drawnInGold("Work"));
}

TEST(CategoryPane, ClearingACustomCategoryRemovesItsItems)
{
    // Three items, two of which are tagged Work below, so clearing Work should leave one item in
    // the history.
    PreferencesFixture fixture({"kept", "tagged one", "tagged two"});
    const PBCategory work = addCustom(fixture, "Work");
    fixture.shell.manager->addItem(fixture.shell.item("tagged one"), work);
    fixture.shell.manager->addItem(fixture.shell.item("tagged two"), work);
    CategorySettingViewController pane;
    // Counted off the GUI thread.
    EXPECT_TRUE(waitUntil([&] {
        return pane.listTableView->item(rowNamed(pane, "Work"), CategorySettingViewController::ItemsColumn)->text()
               == "2";
    }));
    // Rows made again show the counts known until the next are in.
    pane.reloadData();
    EXPECT_EQ(pane.listTableView->item(rowNamed(pane, "Work"), CategorySettingViewController::ItemsColumn)->text(),
              "2");

    // Records each alert request and answers with the helper's default response; the row's delete
    // button asks exactly once.
    AnsweredAlerts alerts;
    cellOf<SettingCategoryManageCell>(pane, "Work", CategorySettingViewController::ManageColumn)->deleteBtn->click();
    // The clear runs in the background; only "kept" remains afterwards.
    ASSERT_TRUE(waitUntil([&] { return fixture.shell.manager->itemCount() == 1; }));
    EXPECT_EQ(alerts.requests.size(), 1);
    // The row itself stays, since clearing removes the category's items, not the category; its
    // count cell refreshes to "0".
    ASSERT_TRUE(waitUntil([&] {
        return pane.listTableView->item(rowNamed(pane, "Work"), CategorySettingViewController::ItemsColumn)->text()
               == "0";
    }));
}

// The row's clear asks with the list toolbar's filter: a pinned text goes only when its box is
// ticked, and clearing the notes category removes its notes.
TEST(CategoryPane, ARowsClearAsksWhichProtectedItemsGoToo)
{
    // "pinned" is stuck before the pane is made, and the note is added as a separate item in the
    // notes category.
    PreferencesFixture fixture({"plain", "pinned"});
    fixture.shell.manager->stickItem(fixture.shell.item("pinned"), true);
    fixture.shell.manager->addNote(QStringLiteral("A note"), QStringLiteral("its body"));
    fixture.shell.settle();
    CategorySettingViewController pane;
    const PBCategory text = builtIn(fixture, PBDefaultCategory::text);
    // Installs a responder that sets the pinned box in the alert's TrashFilterView to
    // includePinned and confirms with the first button. It then clicks the row's delete and
    // removes the responder. Because the responder is removed right after the click, the alert
    // must be raised during the click.
    const auto clearRow = [&](const PBCategory &category, bool includePinned) {
        setAlertResponder([&](const AlertRequest &request) {
            auto *filter = qobject_cast<TrashFilterView *>(request.accessoryView);
            EXPECT_TRUE(filter);
            if (filter)
                filter->stickyBtn->setChecked(includePinned);
            return ModalResponse::alertFirstButtonReturn;
        });
        cellOf<SettingCategoryManageCell>(pane, category.name(), CategorySettingViewController::ManageColumn)
            ->deleteBtn->click();
        setAlertResponder({});
    };

    // Without the pinned box, one text item survives, and the first item of the whole history is
    // the pinned one.
    clearRow(text, false);
    ASSERT_TRUE(waitUntil([&] { return fixture.shell.manager->itemCount(text) == 1; }));
    EXPECT_EQ(fixture.shell.manager->getItemsPage(0, 1).value(0).dataProvider()->representedText(), "pinned");
    // With the box ticked, the pinned text goes as well.
    clearRow(text, true);
    ASSERT_TRUE(waitUntil([&] { return fixture.shell.manager->itemCount(text) == 0; }));

    // The notes category holds the one note; clearing it with the pinned box unticked still
    // empties it.
    const PBCategory notes = builtIn(fixture, PBDefaultCategory::note);
    ASSERT_EQ(fixture.shell.manager->itemCount(notes), 1);
    clearRow(notes, false);
    EXPECT_TRUE(waitUntil([&] { return fixture.shell.manager->itemCount(notes) == 0; }));
}

// "+" opens the real edit window; the table learns of the category it saves from the window's own
// announcement, and a delete from the table takes the row off the bar, which shortens.
TEST(CategoryPane, NewAndDeletedCategoriesShowAtOnceInTheTableAndOnTheBar)
{
    PreferencesFixture fixture;
    ColorBarScenes::registerAll();
    // The bar is owned here so it is destroyed when the test ends. Settling lets it lay out before
    // its row count and height are taken as the baseline.
    const std::unique_ptr<MainWindowController> bar(
        ColorBarScenes::showColorBar(*fixture.shell.categories, *fixture.shell.manager));
    fixture.shell.settle();
    const int rows = bar->contentViewController()->numberOfRows();
    const int height = bar->height();
    // Each row added to the bar should grow it by one rowHeight. For example, a bar of rows R and
    // height H becomes R + 1 and H + rowHeight after the save.
    const int rowHeight = ColorBarMetrics::current().rowHeight;
    CategorySettingViewController pane;

    // The add button shows the editor with no category, which means a new one.
    pane.clickAddCategory();
    CategoryEditWindowController *editor = shownEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->category().has_value());
    // Types the name, picks swatch index 3 and saves; saving hides the editor.
    QTest::keyClicks(editor->nameField(), QStringLiteral("Work"));
    editor->selectSwatch(3);
    editor->saveButton()->click();
    EXPECT_FALSE(editor->isVisible());
    // The table learns of the new category only when the editor's announcement is delivered, so
    // the row is waited for.
    ASSERT_TRUE(waitUntil([&] { return rowNamed(pane, "Work") >= 0; }));
    const std::optional<PBCategory> work = fixture.shell.categories->categoryWithName(QStringLiteral("Work"));
    ASSERT_TRUE(work.has_value());
    EXPECT_EQ(bar->contentViewController()->numberOfRows(), rows + 1);
    EXPECT_EQ(bar->height(), height + rowHeight);

    // A double-click opens the same window on the row's category.
    pane.listItemDoubleClickAction(rowNamed(pane, "Work"));
    // The double-click reuses the same editor instance rather than opening a second window.
    ASSERT_EQ(shownEditor(), editor);
    EXPECT_EQ(editor->category()->id(), work->id());
    editor->close();

    // Waits, for up to 5000 ms, for any pending save from the add to finish, so the save count
    // read next is from before the delete.
    SaveScheduler &saves = fixture.shell.manager->saveScheduler();
    ASSERT_TRUE(waitUntil([&] { return !saves.isPending(); }, 5000));
    const int savesBefore = saves.saveCount();
    pane.listTableView->selectRow(rowNamed(pane, "Work"));
    AnsweredAlerts alerts;
    // Deletes the selected row after the alert, which AnsweredAlerts answers with its default
    // response.
    pane.clickDeleteCategory();
    fixture.shell.settle();
    // Asked as a deletion, with Cancel the default.
    ASSERT_EQ(alerts.requests.size(), 1);
    EXPECT_TRUE(alerts.requests.first().destructive);
    EXPECT_EQ(alerts.requests.first().firstButtonTitle, L("Category.Alert.Delete"));
    // After settling, the row, the enabled delete button, the stored category and the bar's extra
    // row are all gone, and the bar is back to its baseline height.
    EXPECT_EQ(rowNamed(pane, "Work"), -1);
    EXPECT_FALSE(pane.btnDeleteCategory->isEnabled());
    EXPECT_FALSE(fixture.shell.categories->categoryWithId(work->id()).has_value());
    EXPECT_EQ(bar->contentViewController()->numberOfRows(), rows);
    EXPECT_EQ(bar->height(), height);
    // The write to disk happens later through the save scheduler, so only a rise in saveCount
    // within 5000 ms is expected.
    EXPECT_TRUE(waitUntil([&] { return saves.saveCount() > savesBefore; }, 5000)) << "the deletion is written soon";
}
