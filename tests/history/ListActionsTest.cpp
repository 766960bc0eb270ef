/*
 * Drives the history list window through ShellHarness and ListWindow to check its row context
 * menu, its toolbar buttons, image text recognition, and where the sheets and note editor it opens
 * are placed. Each test builds a harness and fills a list with copied texts or images. It calls
 * prepareRowMenu for a row before triggering a menu action, and waits with settle or waitUntil for
 * work that finishes off the GUI thread. Several tests change the shared TaviSettings or rely on
 * Qt's image allocation limit being put back. Alerts are answered through Answering, which also
 * records what was asked.
 */
#include "controls/NoteTextView.h"
#include "core/Alert.h"
#include "core/NotificationNames.h"
#include "core/PBCategoryManager.h"
#include "core/PBNoteItemProvider.h"
#include "core/TaviSettings.h"
#include "core/store/CoreDataStack.h"
#include "history/CategoryListModel.h"
#include "history/CategoryNoteWindowController.h"
#include "history/ItemActions.h"
#include "history/ItemSheets.h"
#include "history/PreviewPopover.h"
#include "platform/DockWindow.h"
#include "platform/NotificationCenter.h"
#include "platform/Strings.h"
#include "shell/AppDelegate.h"
#include "ListWindowHarness.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPlainTextEdit>
#include <QThread>
#include <QToolButton>

#include <algorithm>

namespace {

// Counts only shown entries that are not separators, sorted by object name so the comparison
// ignores menu order.
QStringList visibleEntries(CategoryListViewController *view)
{
    QStringList names;
    for (QAction *entry : view->rightClickMenu->actions()) {
        if (entry->isVisible() && !entry->isSeparator())
            names.append(entry->objectName());
    }
    names.sort();
    return names;
}

// Puts one PNG item on the simulated pasteboard and has the manager read it at once, so the image
// becomes the list's newest row.
void copyImage(ShellHarness &shell, const QByteArray &data)
{
    PasteboardItem item;
    item.setData(PasteboardType::png, data);
    shell.pasteboard.simulateCopy({item});
    shell.manager->retreivePasteboardInfo();
    shell.settle();
}

QImage renderedText(const QStringList &lines)
{
    // Each line gets 90 pixels of height, plus 40 in all for margins; baselines sit at 70 + 90 *
    // i, so two lines need a 220-pixel-high image.
    QImage image(900, 90 * lines.size() + 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(30, 70 + 90 * i, lines.at(i));
    return image;
}

// Waits up to 20 seconds for a visible child of the list window of the given type. It returns
// whatever was last found, which may be hidden or null, so callers assert on the result.
template <typename Sheet>
Sheet *openSheet(ListWindow &list)
{
    Sheet *found = nullptr;
    waitUntil(
        [&] {
            found = list.window.findChild<Sheet *>();
            return found && found->isVisible();
        },
        20000);
    return found;
}

} // namespace

TEST(HistoryRowMenu, EntriesFollowTheKindOfTheItemAndTheSelection)
{
    ShellHarness shell;
    AppDelegate &delegate = shell.makeDelegate();
    // The copy-to-app entry's title is checked against this application's localized name.
    delegate.lastActiveApplication = ShellHarness::editor();
    ListWindow list(shell, {"plain", "https://example.com/page"});
    const int link = int(list.texts().indexOf(QStringLiteral("https://example.com/page")));
    const int text = int(list.texts().indexOf(QStringLiteral("plain")));
    // The link row must be classified as a link for the link-only entries to appear.
    ASSERT_EQ(ItemActions::kindOf(list.view->itemAt(link)), PBDefaultCategory::link);

    // -1 stands for no row, for which every entry is hidden.
    list.view->prepareRowMenu(-1);
    EXPECT_EQ(visibleEntries(list.view), QStringList());

    TaviSettings::shared().setAlwaysCopyPlainText(false);
    shell.manager->stickItem(list.view->itemAt(text), true);
    // Pinning can move the row, so the list is read again and the row's index is looked up anew.
    list.view->reloadItems();
    list.settle();
    const int sticky = int(list.texts().indexOf(QStringLiteral("plain")));
    list.view->prepareRowMenu(sticky);
    EXPECT_EQ(visibleEntries(list.view),
              QStringList({"addCommentMenuItem", "addToCategoryMenuItem", "cancelTopMenuItem", "copyToAppMenuItem",
                           "copyToPasteboardMenuItem", "deleteMenuItem"}))
        << "a pinned item offers Unpin alone";
    EXPECT_EQ(list.view->copyToAppMenuItem->text(),
              L("Category.List.Menu.CopyToApp").arg(ShellHarness::editor().localizedName));

    // The unpinned link offers editing, opening in the browser, and pinning rather than unpinning.
    list.view->prepareRowMenu(int(list.texts().indexOf(QStringLiteral("https://example.com/page"))));
    EXPECT_TRUE(list.view->editTextMenuItem->isVisible());
    EXPECT_TRUE(list.view->openViaBrowserMenuItem->isVisible());
    EXPECT_FALSE(list.view->cancelTopMenuItem->isVisible());
    EXPECT_TRUE(list.view->markTopMenuItem->isVisible());
    TaviSettings::shared().setAlwaysCopyPlainText(true);

    // Several rows: only the entries for many items, and no category submenu without categories.
    list.view->itemsTableView->selectAll();
    // With every row selected, the entries reduce to copy, copy to app and delete, with no
    // category entry while no custom category exists.
    list.view->prepareRowMenu(0);
    EXPECT_EQ(visibleEntries(list.view),
              QStringList({"copyToAppMenuItem", "copyToPasteboardMenuItem", "deleteMenuItem"}));
    // Once a custom category exists, the category entry shows and carries the submenu.
    addCustomCategory(shell, QStringLiteral("Work"));
    list.view->prepareRowMenu(0);
    EXPECT_TRUE(list.view->addToCategoryMenuItem->isVisible());
    EXPECT_EQ(list.view->addToCategoryMenuItem->menu(), list.view->addToCategorySubmenu);
}

TEST(HistoryRowMenu, ImagesOfferRecognitionAndNoFileManager)
{
    ShellHarness shell;
    ListWindow list(shell, {});
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    copyImage(shell, pngOf(image));
    list.settle();
    // The copied image is the only row.
    ASSERT_EQ(list.view->numberOfRows(), 1);
    list.view->prepareRowMenu(0);
    EXPECT_TRUE(list.view->imageOCRMenuItem->isVisible());
    // Image rows get recognition but neither the file-manager entry nor text editing.
    EXPECT_FALSE(list.view->openInFinderMenuItem->isVisible());
    EXPECT_FALSE(list.view->editTextMenuItem->isVisible());
}

TEST(HistoryRowMenu, ActsOnTheItemsTakenWhenItOpenedEvenAfterTheListWasReadAgain)
{
    ShellHarness shell;
    ListWindow list(shell, {"older", "clicked"});
    // The clicked row is 'clicked', the newest copy. The triggers below must act on this item even
    // after the rows move.
    list.view->prepareRowMenu(0);
    ASSERT_EQ(list.textAt(0), QStringLiteral("clicked"));
    // While the menu is open another copy arrives and the rows move down.
    shell.copyText(QStringLiteral("arrived"));
    list.settle();
    ASSERT_EQ(list.textAt(0), QStringLiteral("arrived"));
    // Row 0 is now 'arrived', yet the copy entry writes 'clicked', the item taken when the menu
    // was prepared.
    list.view->copyToPasteboardMenuItem->trigger();
    shell.settle();
    EXPECT_EQ(shell.clipboardText(), QStringLiteral("clicked"));
    list.view->deleteMenuItem->trigger();
    list.settle();
    // Delete removes that same item and leaves the other two; a null uuid marks an item as gone.
    EXPECT_TRUE(shell.item(QStringLiteral("clicked")).uuid().isNull());
    EXPECT_FALSE(shell.item(QStringLiteral("arrived")).uuid().isNull());
    EXPECT_FALSE(shell.item(QStringLiteral("older")).uuid().isNull());

    // An item deleted by another window meanwhile: the menu's actions do nothing with it.
    list.view->prepareRowMenu(0);
    // The item is deleted behind the open menu, leaving only 'older' in the store.
    shell.manager->deleteItem(shell.item(QStringLiteral("arrived")));
    list.settle();
    const int writes = shell.pasteboard.writeCount();
    list.view->markTopMenuItem->trigger();
    list.view->deleteMenuItem->trigger();
    list.settle();
    EXPECT_EQ(shell.manager->itemCount(), 1);
    // The count stays 1 and at most one pasteboard write happens, so pinning and deleting a gone
    // item leave the store unchanged.
    EXPECT_LE(shell.pasteboard.writeCount(), writes + 1);
}

TEST(HistoryRowMenu, CopyAndPasteOfSeveralRowsStartAtTheBottomMostRow)
{
    ShellHarness shell;
    shell.makeDelegate();
    ListWindow list(shell, {"c", "b", "a"});
    list.view->itemsTableView->selectAll();
    // The list shows the copies newest first, as a, b, c; all three are selected and the menu is
    // opened on row 1.
    list.view->prepareRowMenu(1);
    list.view->copyToPasteboardMenuItem->trigger();
    shell.settle();
    const QList<PasteboardItem> written = shell.pasteboard.contents();
    // The selection goes to the store bottom-up; the clipboard gets it in the list's order.
    ASSERT_EQ(written.size(), 3);
    EXPECT_EQ(written.first().string(PasteboardType::string), QStringLiteral("a"));
    EXPECT_EQ(written.last().string(PasteboardType::string), QStringLiteral("c"));
    // Copying to the clipboard sends no paste keystroke.
    EXPECT_EQ(shell.keys->pasteKeystrokeCount(), 0);

    // Paste into the previous program sends the keystroke whatever the quick-paste setting says.
    TaviSettings::shared().setQuickPasteEnable(false);
    // Row 2 alone is 'c', the oldest copy.
    list.view->itemsTableView->selectRowAlone(2);
    list.view->prepareRowMenu(2);
    list.view->copyToAppMenuItem->trigger();
    list.settle();
    EXPECT_EQ(shell.clipboardText(), QStringLiteral("c"));
    EXPECT_EQ(shell.keys->pasteKeystrokeCount(), 1);
}

TEST(HistoryRowMenu, DeletingSeveralRowsTakesThemOutInOneGo)
{
    ShellHarness shell;
    // Shown as a, b, c, d; rows 1 and 3 are b and d, which leaves a and c.
    ListWindow list(shell, {"d", "c", "b", "a"});
    QItemSelectionModel *selection = list.view->itemsTableView->selectionModel();
    selection->select(list.view->model->index(1), QItemSelectionModel::Select);
    selection->select(list.view->model->index(3), QItemSelectionModel::Select);
    int clears = 0;
    ObserverBag observers;
    // Counts clear announcements, to check the deletion is announced once rather than once per
    // item.
    observers.observe(NotificationName::historyItemsDidClear, [&clears](const Notification &) { ++clears; });
    list.view->prepareRowMenu(1);
    list.view->deleteMenuItem->trigger();
    // The rows go at once; the store follows off the GUI thread with one announcement.
    EXPECT_EQ(list.view->numberOfRows(), 2);
    // The store catches up with the rows: two items left and exactly one announcement.
    EXPECT_TRUE(waitUntil([&] { return shell.manager->itemCount() == 2 && clears == 1; }));
    list.settle();
    // After the reload, the remaining rows are a and c, in that order.
    EXPECT_TRUE(waitUntil([&] { return !list.view->isLoading() && list.texts() == QStringList({"a", "c"}); }));
}

TEST(HistoryRowMenu, DeletingASelectionBeyondThePagesReadTakesExactlyThoseItems)
{
    ShellHarness shell;
    const QStringList texts = numberedTexts(QStringLiteral("row"), 180);
    ListWindow list(shell, texts);
    // Newest first, as listed; read from what was copied, so no page is asked for.
    QStringList shown = texts;
    std::reverse(shown.begin(), shown.end());
    // The first page shows first, the count follows.
    ASSERT_TRUE(waitUntil([&] { return list.view->numberOfRows() == shown.size(); }));
    // One row near the top and a run far below it, whose pages were never read.
    QItemSelectionModel *selection = list.view->itemsTableView->selectionModel();
    // Row 2 and the 60 rows 110 to 169 are selected, 61 items in all.
    selection->select(list.view->model->index(2), QItemSelectionModel::Select);
    selection->select(QItemSelection(list.view->model->index(110), list.view->model->index(169)),
                      QItemSelectionModel::Select);
    QStringList expected = shown;
    // The run is removed before row 2, because removing row 2 first would shift the run's indices
    // down by one. 180 - 61 = 119 rows remain.
    expected.remove(110, 60);
    expected.removeAt(2);
    int clears = 0;
    ObserverBag observers;
    observers.observe(NotificationName::historyItemsDidClear, [&clears](const Notification &) { ++clears; });
    // Called directly, with no menu. The row count drops at once, and the store follows with one
    // announcement.
    list.view->deleteSelectedItems();
    EXPECT_EQ(list.view->numberOfRows(), expected.size());
    EXPECT_TRUE(waitUntil([&] { return clears == 1; }));
    // The store holds exactly the 119 expected items, so no row from the unread pages was missed
    // and no extra item was taken.
    EXPECT_EQ(shell.manager->itemCount(), expected.size());
    list.settle();
    EXPECT_TRUE(waitUntil([&] { return !list.view->isLoading() && list.texts() == expected; }));
}

TEST(HistoryRowMenu, TheCategorySubmenuCarriesIdsAndIgnoresACategoryRemovedMeanwhile)
{
    ShellHarness shell;
    ListWindow list(shell, {"b", "a"});
    const PBCategory work = addCustomCategory(shell, QStringLiteral("Work"));
    const PBCategory gone = addCustomCategory(shell, QStringLiteral("Gone"));
    list.view->itemsTableView->selectAll();
    list.view->prepareRowMenu(0);
    // One submenu entry per custom category, in the order they were added, each holding its
    // category's id as data.
    const QList<QAction *> entries = list.view->addToCategorySubmenu->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(1)->data().toString(), gone.id());

    // The category is removed after the menu was built, so the entry names an id that no longer
    // exists.
    shell.categories->deleteCategory(gone);
    entries.at(1)->trigger();
    list.settle();
    // Each item is expected to keep exactly two categories, so none was filed under the removed
    // id.
    for (const PBItem &item : shell.manager->getAllItems())
        EXPECT_EQ(item.categories().size(), 2) << "an item was filed under a removed category";

    list.view->itemsTableView->selectAll();
    list.view->prepareRowMenu(0);
    // The first entry is Work; afterwards every item carries Work's id.
    list.view->addToCategorySubmenu->actions().at(0)->trigger();
    list.settle();
    for (const PBItem &item : shell.manager->getAllItems())
        EXPECT_TRUE(std::any_of(item.categories().cbegin(), item.categories().cend(),
                                [&](const PBCategory &c) { return c.id() == work.id(); }));
}

TEST(HistoryRowMenu, OpeningAnOpenNoteBringsItsEditorForward)
{
    ShellHarness shell;
    const PBItem note = shell.manager->addNote(QStringLiteral("Plan"), QStringLiteral("body"));
    ListWindow list(shell, {}, PBDefaultCategory::note);
    ASSERT_EQ(list.view->numberOfRows(), 1);
    list.view->prepareRowMenu(0);
    EXPECT_TRUE(list.view->openmenuItem->isVisible());
    // The open entry opens the editor, and opening the same note again brings that editor forward
    // instead of adding a second one.
    list.view->openmenuItem->trigger();
    list.view->openNoteWindow(note);
    ASSERT_EQ(list.view->noteWindows().size(), 1);
    CategoryNoteWindowController *editor = list.view->noteWindows().first();
    // The editor shows the note's body.
    EXPECT_EQ(editor->noteContentTextView->toPlainText(), QStringLiteral("body"));
    editor->close();
    list.settle();
    // Closing the editor takes it out of the list's note windows once events settle.
    EXPECT_TRUE(waitUntil([&] { return list.view->noteWindows().isEmpty(); }));
}

TEST(HistoryListToolbar, SortAndOrderChangeTheList)
{
    ShellHarness shell;
    TaviSettings &settings = TaviSettings::shared();
    // Default order, descending, lists the copies b, c, a as a, c, b, the newest first.
    settings.setTextSortType(TextSorter::defaultOrder);
    settings.setTextOrderAscending(false);
    ListWindow list(shell, {"b", "c", "a"}, PBDefaultCategory::text);
    EXPECT_EQ(list.texts(), QStringList({"a", "c", "b"}));
    // The sort menu index for title; it changes the setting and reloads the list.
    list.view->handleTextSortTypeMenuChange(int(TextSorter::title));
    list.settle();
    EXPECT_EQ(settings.textSortType(), TextSorter::title);
    // The order button flips descending to ascending, which gives a, b, c by title.
    list.view->orderBtn->click();
    list.settle();
    EXPECT_TRUE(settings.textOrderAscending());
    EXPECT_EQ(list.texts(), QStringList({"a", "b", "c"}));
    // 9 is outside the menu, so the sort stays title.
    list.view->handleTextSortTypeMenuChange(9);
    EXPECT_EQ(settings.textSortType(), TextSorter::title);

    // A stored value outside the menu checks its first entry.
    Defaults::standard().setValue(QStringLiteral("textSortType"), 7);
    // 7 is written to the raw defaults, bypassing TaviSettings, so updateSortMenus must cope with
    // a value no menu entry has.
    list.view->updateSortMenus();
    EXPECT_TRUE(list.view->textSortTypeMenu->actions().at(0)->isChecked());
    EXPECT_FALSE(list.view->textSortTypeMenu->actions().at(2)->isChecked());

    // A link list keeps no order of its own; the button still reads the rows again.
    list.open(kindCategory(shell, PBDefaultCategory::link));
    // Forced visible so the button can be clicked on the link list.
    list.view->orderBtn->setVisible(true);
    list.view->orderBtn->click();
    EXPECT_TRUE(list.view->isLoading());
    list.settle();
    // The click on the link list leaves the ascending setting as it was.
    EXPECT_TRUE(settings.textOrderAscending());
    // Put back to default order, descending, for later tests.
    settings.setTextSortType(TextSorter::defaultOrder);
    settings.setTextOrderAscending(false);
}

TEST(HistoryListToolbar, LockStarAndTextStyle)
{
    ShellHarness shell;
    RecordedEvents events;
    const PBCategory work = addCustomCategory(shell, QStringLiteral("Work"));
    ListWindow list(shell, {"one"}, PBDefaultCategory::text);
    // Locking disables clearing and marks the stored category as locked.
    list.view->lockBtn->click();
    EXPECT_FALSE(list.view->trashBtn->isEnabled());
    EXPECT_TRUE(shell.categories->categoryWithId(list.view->category->id())->isLocked());
    // Unlocking clears the active category, whichever it was.
    shell.categories->setActiveCategory(work);
    list.view->lockBtn->click();
    // Once unlocked, the trash button works again.
    EXPECT_TRUE(list.view->trashBtn->isEnabled());
    EXPECT_FALSE(shell.categories->activeCategory().has_value());

    // Unchecked and then clicked, the style button turns plain-text copying off and records a
    // Text_Style event with UsingPlainText set to false.
    list.view->textStyleBtn->setChecked(false);
    list.view->textStyleBtn->click();
    EXPECT_FALSE(TaviSettings::shared().alwaysCopyPlainText());
    EXPECT_EQ(events.named(QStringLiteral("Text_Style")).last().properties.value(QStringLiteral("UsingPlainText")),
              QStringLiteral("false"));
    // A second click turns plain text back on for later tests.
    list.view->textStyleBtn->click();
    EXPECT_TRUE(TaviSettings::shared().alwaysCopyPlainText());

    list.open(work);
    // On a user category the active button toggles: first active, then no active category.
    list.view->activeBtn->click();
    EXPECT_EQ(shell.categories->activeCategory()->id(), work.id());
    list.view->activeBtn->click();
    EXPECT_FALSE(shell.categories->activeCategory().has_value());
}

TEST(HistoryListToolbar, ClearingAUserCategoryRemovesItsItemsAndAnnouncesOnTheMainThread)
{
    ShellHarness shell;
    const PBCategory work = addCustomCategory(shell, QStringLiteral("Work"));
    ListWindow list(shell, {"keep", "filed one", "filed two"});
    // Two of the three items are filed under Work, so its list has two rows.
    shell.manager->addItems({shell.item(QStringLiteral("filed one")), shell.item(QStringLiteral("filed two"))}, work);
    list.open(work);
    ASSERT_EQ(list.view->numberOfRows(), 2);
    QThread *announcedOn = nullptr;
    ObserverBag observers;
    observers.observe(NotificationName::historyItemsDidClear,
                      [&announcedOn](const Notification &) { announcedOn = QThread::currentThread(); });
    {
        // The second button declines the destructive alert; with no search active, its message is
        // the plain clear message.
        Answering no(ModalResponse::alertSecondButtonReturn);
        list.view->trashBtn->click();
        EXPECT_EQ(no.askedDestructively, QStringList{L("Category.Alert.CategoryItemsClear.message")});
    }
    list.settle();
    // Declining keeps all three items.
    EXPECT_EQ(shell.manager->itemCount(), 3);
    Answering yes(ModalResponse::alertFirstButtonReturn);
    list.view->trashBtn->click();
    EXPECT_TRUE(waitUntil([&] { return announcedOn != nullptr; }));
    // The clear runs off the GUI thread, but the announcement arrives on the application's main
    // thread.
    EXPECT_EQ(announcedOn, QApplication::instance()->thread());
    EXPECT_EQ(shell.manager->itemCount(), 1);
    // Only the item outside Work remains.
    EXPECT_FALSE(shell.item(QStringLiteral("keep")).uuid().isNull());
}

TEST(HistoryListToolbar, ClearingDuringASearchDeletesExactlyItsMatches)
{
    ShellHarness shell;
    ListWindow list(shell, {"apple pie", "banana", "apple tart", "cherry", "apple juice", "kiwi"});
    // Typing filters the list down to the three apple items.
    QTest::keyClicks(list.view->itemSearchTextfield, QStringLiteral("apple"));
    list.settle();
    ASSERT_EQ(list.view->numberOfRows(), 3);
    Answering yes(ModalResponse::alertFirstButtonReturn);
    list.view->trashBtn->click();
    // With a search active, the alert's message is the filtered-clear one.
    EXPECT_EQ(yes.askedDestructively, QStringList{L("Category.Alert.CategoryFilterItemsClear.message")});
    // Only the three matches are deleted; items that do not match, such as kiwi, stay.
    EXPECT_TRUE(waitUntil([&] { return shell.manager->itemCount() == 3; }));
    EXPECT_TRUE(shell.item(QStringLiteral("apple tart")).uuid().isNull());
    EXPECT_FALSE(shell.item(QStringLiteral("kiwi")).uuid().isNull());
}

TEST(TextRecognition, RecognisesRenderedTextIntoTheResultSheet)
{
    ShellHarness shell;
    TaviSettings::setSelectedOCRLanguage(QStringLiteral("en-US"));
    ListWindow list(shell, {});
    // Two lines rendered at 40 pixels, which recognition should return as two lines.
    copyImage(shell, pngOf(renderedText({QStringLiteral("Hello Clipboard"), QStringLiteral("Second Line 42")})));
    list.settle();
    list.view->prepareRowMenu(0);
    list.view->imageOCRMenuItem->trigger();
    auto *sheet = openSheet<ImageOCRResultVC>(list);
    ASSERT_TRUE(sheet);
    // Recognition runs asynchronously; up to 30 seconds are allowed before the sheet must stop
    // waiting.
    EXPECT_TRUE(waitUntil([&] { return !sheet->isWaiting(); }, 30000));
    EXPECT_EQ(sheet->resultTextView->toPlainText(), QStringLiteral("Hello Clipboard\nSecond Line 42"));
    sheet->close();
}

TEST(TextRecognition, APageScannedAt600DpiIsRecognisedAndQtsImageLimitIsPutBack)
{
    ShellHarness shell;
    TaviSettings::setSelectedOCRLanguage(QStringLiteral("en-US"));
    ListWindow list(shell, {});
    // 7000 x 7000 pixels: 196 MB decoded, over the 128 MB Qt allows an image by default.
    QImage page(7000, 7000, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(100);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(600, 900, QStringLiteral("Quarterly Report"));
        painter.drawText(600, 1100, QStringLiteral("Scanned Page 42"));
    }
    // Qt's allocation limit is in megabytes.
    const int limit = QImageReader::allocationLimit();
    // Shifted by 20 into bytes, the limit must be below 7000 x 7000 x 4 = 196,000,000 bytes, so
    // that the page really exceeds it.
    ASSERT_LT(qint64(limit) << 20, qint64(page.sizeInBytes()));
    copyImage(shell, pngOf(page));
    list.settle();
    list.view->prepareRowMenu(0);
    // Any alert is answered and recorded; none is expected.
    Answering ok(ModalResponse::alertFirstButtonReturn);
    list.view->imageOCRMenuItem->trigger();
    auto *sheet = openSheet<ImageOCRResultVC>(list);
    ASSERT_TRUE(sheet);
    const QPointer<ImageOCRResultVC> shown(sheet);
    // Ends on an alert or a finished sheet, whichever comes first, within 90 seconds.
    EXPECT_TRUE(waitUntil([&] { return !ok.asked.isEmpty() || (shown && !shown->isWaiting()); }, 90000));
    EXPECT_EQ(ok.asked, QStringList());
    ASSERT_TRUE(shown);
    EXPECT_EQ(sheet->resultTextView->toPlainText(), QStringLiteral("Quarterly Report\nScanned Page 42"));
    sheet->close();
    // Raised only while the recognition read the image.
    EXPECT_EQ(QImageReader::allocationLimit(), limit);
    QBuffer buffer;
    const QByteArray png = pngOf(page);
    buffer.setData(png);
    // With the limit put back, a plain QImageReader refuses the same PNG, which shows the limit is
    // in force again.
    EXPECT_TRUE(QImageReader(&buffer).read().isNull());
}

TEST(TextRecognition, UnreadableTinyAndBlankImagesTellTheUser)
{
    ShellHarness shell;
    TaviSettings::setSelectedOCRLanguage(QStringLiteral("en-US"));
    ListWindow list(shell, {});
    Answering ok(ModalResponse::alertFirstButtonReturn);
    QImage dot(1, 1, QImage::Format_RGB32);
    dot.fill(Qt::white);
    // A 1 x 1 white image decodes but holds no text, which gives the not-found message.
    copyImage(shell, pngOf(dot));
    list.settle();
    list.view->prepareRowMenu(0);
    list.view->imageOCRMenuItem->trigger();
    EXPECT_TRUE(waitUntil([&] { return !ok.asked.isEmpty(); }, 30000));
    EXPECT_EQ(ok.asked.value(0), L("Alert.OCR.Msg.NotFound"));

    // 20 bytes that do not decode as an image give the unreadable message, and no result sheet
    // stays visible.
    copyImage(shell, QByteArray("\x89PNG\r\n\x1a\n not really", 20));
    list.settle();
    list.view->prepareRowMenu(0);
    list.view->imageOCRMenuItem->trigger();
    EXPECT_TRUE(waitUntil([&] { return ok.asked.size() == 2; }, 30000));
    EXPECT_EQ(ok.asked.value(1), L("Alert.OCR.Msg.Unreadable"));
    EXPECT_FALSE(list.window.findChild<ImageOCRResultVC *>()
                 && list.window.findChild<ImageOCRResultVC *>()->isVisible());
}

TEST(HistoryListToolbar, ANewNoteWrittenInTheEditorIsListedAndSurvivesARestart)
{
    ShellHarness shell;
    {
        ListWindow list(shell, {}, PBDefaultCategory::note);
        list.view->noteAddBtn->click();
        ASSERT_EQ(list.view->noteWindows().size(), 1);
        CategoryNoteWindowController *editor = list.view->noteWindows().first();
        // The editor is made active so the typed keys and Ctrl+S reach it.
        QApplication::setActiveWindow(editor);
        QTest::keyClicks(editor->noteTitleTextfield, QStringLiteral("Groceries"));
        QTest::keyClicks(editor->noteContentTextView, QStringLiteral("milk, bread"));
        // Ctrl+S saves the note and closes the editor, after which the note is listed by its
        // title.
        QTest::keyClick(editor->noteContentTextView, Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(waitUntil([&] { return list.view->noteWindows().isEmpty(); }));
        list.settle();
        EXPECT_EQ(list.texts(), QStringList{QStringLiteral("Groceries")});
    }

    // The note is saved to disk, then the manager, categories and shared store are dropped and
    // rebuilt as at a restart, so the note must come back from the file.
    ASSERT_TRUE(shell.manager->saveNow());
    shell.manager.reset();
    shell.categories.reset();
    CoreDataStack::resetShared();
    shell.categories = std::make_unique<PBCategoryManager>(CoreDataStack::shared().managedContext());
    shell.manager = std::make_unique<TaviPBManager>(shell.pasteboard, shell.workspace, *shell.categories);
    const QList<PBItem> items = shell.manager->getAllItems();
    ASSERT_EQ(items.size(), 1);
    // The single item is a note, and its body is what was typed.
    ASSERT_TRUE(items.first().dataProvider() && items.first().dataProvider()->is<PBNoteItemProvider>());
    EXPECT_EQ(items.first().dataProvider()->as<PBNoteItemProvider>()->body(), QStringLiteral("milk, bread"));
}

TEST(HistoryListWindows, SheetsAndTheNoteEditorOpenBesideTheListClearOfTheBar)
{
    ShellHarness shell;
    TaviSettings::setSelectedOCRLanguage(QStringLiteral("en-US"));
    ListWindow list(shell, {});
    // Row 0 is the text copied last, and row 1 is the image.
    copyImage(shell, pngOf(renderedText({QStringLiteral("Hello")})));
    shell.copyText(QStringLiteral("some text"));
    list.settle();
    ASSERT_EQ(list.view->numberOfRows(), 2);
    const QRect screen = list.window.screen()->availableGeometry();
    QWidget bar;
    bar.show();
    // Runs once with the bar at the left edge and once at the right.
    for (const bool right : {false, true}) {
        // A 60-pixel strip along the screen edge is reserved for the bar.
        const QRect strip = right ? QRect(screen.right() - 59, screen.top(), 60, screen.height())
                                  : QRect(screen.left(), screen.top(), 60, screen.height());
        DockWindow::setReservedArea(&bar, strip);
        list.window.resize(300, 400);
        // The 300-wide list is placed against the strip's inner edge.
        list.window.move(right ? strip.left() - 300 : strip.right() + 1, screen.top() + 40);
        const QRect listFrame = list.window.frameGeometry();
        const auto expectBeside = [&](QWidget *opened, const char *what) {
            ASSERT_TRUE(opened) << what;
            const QRect frame = opened->frameGeometry();
            EXPECT_FALSE(frame.intersects(strip)) << what;
            EXPECT_TRUE(screen.contains(frame)) << what;
            // Beside the list where there is room for it, else as far to that side as the screen allows
            // (less what the window manager's frame may take).
            const int room = right ? listFrame.left() - screen.left() : screen.right() - listFrame.right();
            if (frame.width() < room)
                EXPECT_TRUE(right ? frame.right() < listFrame.left() : frame.left() > listFrame.right()) << what;
            else
                EXPECT_NEAR(right ? frame.left() : frame.right(), right ? screen.left() : screen.right(), 8) << what;
            // The preview that would stand in its place is closed.
            EXPECT_FALSE(list.view->contentPopover()->isVisible()) << what;
            opened->close();
            list.settle();
        };
        list.view->itemsTableView->selectRowAlone(0);
        list.view->prepareRowMenu(0);
        // The edit sheet on the text row, the recognition sheet on the image row and a new note
        // editor are each checked against the same rules.
        list.view->editTextMenuItem->trigger();
        expectBeside(openSheet<TextEditViewController>(list), "edit");
        list.view->prepareRowMenu(1);
        list.view->imageOCRMenuItem->trigger();
        ImageOCRResultVC *recognised = openSheet<ImageOCRResultVC>(list);
        ASSERT_TRUE(recognised);
        // Recognition must finish before its sheet is checked and closed.
        EXPECT_TRUE(waitUntil([&] { return !recognised->isWaiting(); }, 30000));
        expectBeside(recognised, "recognised text");
        list.view->addNoteAction();
        ASSERT_EQ(list.view->noteWindows().size(), 1);
        expectBeside(list.view->noteWindows().first(), "note");
        // The note editor must be gone before the run for the other side starts.
        EXPECT_TRUE(waitUntil([&] { return list.view->noteWindows().isEmpty(); }));
    }
    // Clears the reserved area so later tests have the whole screen.
    DockWindow::setReservedArea(&bar, {});
}
