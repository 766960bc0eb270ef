/*
 * Exercises the category list window end to end. Each test builds a ShellHarness with a simulated
 * pasteboard and item manager, opens a ListWindow over copied texts, and drives keys, clicks and
 * notifications at its view. It then checks the resulting rows, selection, clipboard writes,
 * previews and window visibility. Rows are fetched asynchronously, so results are awaited with
 * settle() or waitUntil() rather than read at once. Several tests change TaviSettings::shared()
 * values, which every test in the process shares, and write a value back before returning.
 */
#include "controls/SceneRegistry.h"
#include "core/NotificationNames.h"
#include "core/PBCategoryManager.h"
#include "core/TaviSettings.h"
#include "history/CategoryListModel.h"
#include "history/CategoryListTableView.h"
#include "history/CategoryListViewController.h"
#include "history/CategoryWindowController.h"
#include "history/DragOut.h"
#include "history/LinkContentViewController.h"
#include "history/PasteItemRow.h"
#include "history/PreviewPopover.h"
#include "history/RowIcons.h"
#include "history/TextContentViewController.h"
#include "platform/Strings.h"
#include "platform/memory/FakeWorkspace.h"
#include "shell/ShellSeams.h"
#include "support/LoopbackHttpServer.h"
#include "support/ShellHarness.h"
#include "ListWindowHarness.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QMimeData>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Returns the sorted object names of the tool buttons in the right top panel that are not hidden.
// isHidden() looks only at each button's own hidden flag, so the result does not depend on whether
// the window is on screen yet.
QStringList visibleButtons(CategoryListViewController *view)
{
    QStringList names;
    for (QToolButton *button : view->rightTopPanel->findChildren<QToolButton *>()) {
        if (!button->isHidden())
            names.append(button->objectName());
    }
    // findChildren gives no useful order, so sorting lets tests compare against one fixed list.
    names.sort();
    return names;
}

} // namespace

TEST(HistoryListWindow, ButtonsFollowTheKindOfTheCategory)
{
    ShellHarness shell;
    // In the category the list opens with, only these four header buttons show, and the search
    // field is available.
    ListWindow list(shell, {"one"});
    EXPECT_EQ(visibleButtons(list.view), QStringList({"editBtn", "floatingBtn", "settingsBtn", "trashBtn"}));
    EXPECT_FALSE(list.view->itemSearchTextfield->isHidden());

    list.open(kindCategory(shell, PBDefaultCategory::note));
    EXPECT_FALSE(list.view->noteAddBtn->isHidden());
    // The order setting is written before the text category opens because orderBtn takes its
    // checked state when the category is shown.
    TaviSettings::shared().setTextOrderAscending(true);
    list.open(kindCategory(shell, PBDefaultCategory::text));
    EXPECT_TRUE(list.view->noteAddBtn->isHidden());
    EXPECT_FALSE(list.view->textStyleBtn->isHidden());
    EXPECT_FALSE(list.view->sortTypeBtn->isHidden());
    EXPECT_TRUE(list.view->orderBtn->isChecked());
    EXPECT_EQ(list.view->categoryNameLabel->text(), kindCategory(shell, PBDefaultCategory::text).name());
    // Restored because the setting is process-wide and later tests expect it off.
    TaviSettings::shared().setTextOrderAscending(false);
}

TEST(HistoryListWindow, ArrowKeysMoveOneSelectionWithoutWrappingAround)
{
    ShellHarness shell;
    // Three rows, so row 2 is the last and the test can check that Down stops there.
    ListWindow list(shell, {"c", "b", "a"});
    list.activate();
    QLineEdit *search = list.view->itemSearchTextfield;
    // With nothing selected, the first Down selects row 0 rather than row 1.
    list.key(search, Qt::Key_Down);
    EXPECT_EQ(list.selected(), QList<int>({0}));
    list.key(search, Qt::Key_Down);
    list.key(search, Qt::Key_Down);
    list.key(search, Qt::Key_Down);
    // From row 0, three Downs reach row 2 and the third is absorbed: the selection does not wrap
    // to row 0.
    EXPECT_EQ(list.selected(), QList<int>({2}));
    list.key(search, Qt::Key_Up);
    EXPECT_EQ(list.selected(), QList<int>({1}));

    // With two rows selected the arrows do nothing and the selection bar counts them.
    list.view->itemsTableView->selectionModel()->select(list.view->model->index(2), QItemSelectionModel::Select);
    list.key(search, Qt::Key_Down);
    EXPECT_EQ(list.selected(), QList<int>({1, 2}));
    // A multi-row selection swaps the header's button panel for the selection bar.
    EXPECT_TRUE(list.view->rightTopPanel->isHidden());
    EXPECT_FALSE(list.view->selectionStackView->isHidden());
    EXPECT_TRUE(list.view->selectedItemsLabel->text().startsWith(QStringLiteral("2")));
}

TEST(HistoryListWindow, ReturnInTheSearchFieldAndCtrlCPasteTheSelectedRowOnce)
{
    ShellHarness shell;
    // Rows are listed newest first, so row 0 is "newest" and row 1 is "older".
    ListWindow list(shell, {"older", "newest"});
    list.activate();
    QLineEdit *search = list.view->itemSearchTextfield;
    // The first Down selects row 0 and the second moves to row 1, which is "older".
    list.key(search, Qt::Key_Down);
    list.key(search, Qt::Key_Down);
    // The count is taken here so that the check below proves exactly one write, not merely at
    // least one.
    const int writes = shell.pasteboard.writeCount();
    list.key(search, Qt::Key_Return);
    EXPECT_EQ(shell.pasteboard.writeCount(), writes + 1);
    EXPECT_EQ(shell.clipboardText(), QStringLiteral("older"));

    // The paste stepped aside for the previous program; the user copies there and comes back.
    shell.copyText(QStringLiteral("elsewhere"));
    // settle() waits for the list to take in the new row before it is activated again.
    list.settle();
    list.activate();
    // The row is looked up by text because the new copy may have moved "newest" to a different
    // index.
    list.view->itemsTableView->selectRowAlone(int(list.texts().indexOf(QStringLiteral("newest"))));
    ASSERT_EQ(list.textAt(list.selected().value(0)), QStringLiteral("newest"));
    // C without a modifier must not paste, so the clipboard still holds "elsewhere".
    list.key(list.view->itemsTableView, Qt::Key_C);
    EXPECT_EQ(shell.clipboardText(), QStringLiteral("elsewhere"));
    list.key(list.view->itemsTableView, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(shell.clipboardText(), QStringLiteral("newest"));
}

TEST(HistoryListWindow, KeysTypedInTheListsOwnSheetNeverActOnItsRows)
{
    ShellHarness shell;
    ListWindow list(shell, {"keep", "me"});
    list.activate();
    list.key(list.view->itemSearchTextfield, Qt::Key_Down);
    ASSERT_EQ(list.selected(), QList<int>({0}));

    // A modal sheet owned by the list window stands in for any dialog the list opens over itself.
    QDialog sheet(&list.window);
    auto *field = new QLineEdit(&sheet);
    (new QVBoxLayout(&sheet))->addWidget(field);
    sheet.setModal(true);
    sheet.show();
    QApplication::setActiveWindow(&sheet);
    // The list is told its main status moved to its own sheet, so it keeps its window open.
    list.window.windowDidResignMain(&sheet);
    // Taken after the sheet is up, so any write caused by the keys below would show as a
    // difference.
    const int writes = shell.pasteboard.writeCount();
    list.key(field, Qt::Key_Return);
    list.key(field, Qt::Key_C, Qt::ControlModifier);
    list.key(field, Qt::Key_Delete);
    // Even a stray key reaching the list while its sheet is open does nothing.
    list.view->addKeyEventMonitor();
    list.key(list.view->itemsTableView, Qt::Key_Delete);
    // No paste, no deleted row and no closed window: none of the keys acted on the list's selected
    // row.
    EXPECT_EQ(shell.pasteboard.writeCount(), writes);
    EXPECT_EQ(shell.manager->itemCount(), 2);
    EXPECT_TRUE(list.window.isVisible());
    sheet.close();
}

TEST(HistoryListWindow, AutoHideClosesOnlyWhenActivationLeavesTheListsWindows)
{
    ShellHarness shell;
    // Auto-hide is set before the list is built, so the window is created with it on.
    TaviSettings::shared().setNeedAutoHideWindow(true);
    ListWindow list(shell, {"x"});
    list.activate();
    QDialog dialog(&list.window);
    // Losing main status to a dialog the list owns keeps the window.
    list.window.windowDidResignMain(&dialog);
    EXPECT_TRUE(list.window.isVisible());
    // The same holds for the list's own preview popover.
    list.window.windowDidResignMain(list.view->contentPopover());
    EXPECT_TRUE(list.window.isVisible());

    // A checked floating button pins the window, so even activation leaving the app (nullptr)
    // keeps it.
    list.view->floatingBtn->setChecked(true);
    list.window.windowDidResignMain(nullptr);
    EXPECT_TRUE(list.window.isVisible());
    list.view->floatingBtn->setChecked(false);
    // Unpinned, losing activation to nothing of the list's closes the window.
    list.window.windowDidResignMain(nullptr);
    EXPECT_FALSE(list.window.isVisible());
    // Auto-hide is switched off again for the tests that follow.
    TaviSettings::shared().setNeedAutoHideWindow(false);
}

TEST(HistoryListWindow, ALateResultNeverReplacesTheLatestRequest)
{
    ShellHarness shell;
    ListWindow list(shell, {"apple", "banana", "cherry"});
    bool staleRan = false;
    bool latestRan = false;
    // listQuery() gives the view's current query, which is copied and changed twice below.
    auto query = list.view->listQuery();
    query.search = PBSearchFilter{{QStringLiteral("an")}};
    // "an" would match only "banana"; this fetch is superseded by the next call before its answer
    // is used.
    list.view->model->fetch(query, [&] { staleRan = true; });
    query.search = PBSearchFilter{{QStringLiteral("che")}};
    // "che" matches only "cherry"; this is the request whose result must win.
    list.view->model->fetch(query, [&] { latestRan = true; });
    // The fetches are answered in the order they were asked: a stale answer would have come first.
    ASSERT_TRUE(waitUntil([&] { return latestRan; }));
    // The stale callback never ran even though its answer arrived first, so its rows never
    // replaced the latest ones.
    EXPECT_FALSE(staleRan);
    EXPECT_EQ(list.texts(), QStringList({"cherry"}));
}

TEST(HistoryListWindow, TheSearchIsTheListsOwnAndTypingShowsTheLastText)
{
    ShellHarness shell;
    ListWindow list(shell, {"red apple", "green apple", "pear"});
    // The manager's own filter is set to "pear" to show that the list does not take its rows from
    // it.
    shell.manager->setFilter(PBSearchFilter{{QStringLiteral("pear")}});
    QTest::keyClicks(list.view->itemSearchTextfield, QStringLiteral("green"));
    list.settle();
    // The list follows only its own search field: "green" leaves one row although the manager
    // filters on "pear".
    EXPECT_EQ(list.texts(), QStringList({"green apple"}));
    // Typing in the list leaves the manager's filter unchanged.
    EXPECT_EQ(shell.manager->filter()->keywords, QStringList({"pear"}));
    list.view->itemSearchTextfield->clear();
    list.settle();
    // Clearing the field brings back all three rows, not just the manager's "pear".
    EXPECT_EQ(list.texts().size(), 3);
}

TEST(HistoryListWindow, DeletesFromThePanelOrARowButtonRemoveTheRowWithoutARefetch)
{
    ShellHarness shell;
    ListWindow list(shell, {"one", "two", "three"});
    const PBItem two = shell.item(QStringLiteral("two"));
    // The item is deleted in the manager first, and the notification then tells the list as the
    // panel would.
    shell.manager->deleteItem(two);
    NotificationCenter::defaultCenter().post(NotificationName::historyItemDidDeleteFromHUD, two);
    // isLoading() being false shows the row was dropped in place rather than by a new fetch.
    EXPECT_FALSE(list.view->isLoading());
    // Newest first, the rows were three, two, one; removing "two" leaves three, one.
    EXPECT_EQ(list.texts(), QStringList({"three", "one"}));

    // The row's delete button at row 0 removes "three", both from the list and from the manager.
    Q_EMIT list.view->itemsTableView->deleteClicked(0);
    EXPECT_EQ(list.texts(), QStringList({"one"}));
    EXPECT_EQ(shell.manager->itemCount(), 1);
}

TEST(HistoryListWindow, ATagChangeThatTakesAnItemOutReadsTheRowsAgain)
{
    ShellHarness shell;
    // A custom category, not a built-in kind, so its membership comes only from the tags added
    // below.
    PBCategory mine(std::nullopt, QStringLiteral("Mine"), Qt::darkGreen, Qt::white, PBDefaultCategory::custom, false,
                    false);
    shell.categories->add(mine);
    ListWindow list(shell, {"first", "second"});
    // Both items are tagged before the list opens on the category, so its first read shows both.
    shell.manager->addItem(shell.item(QStringLiteral("first")), mine);
    shell.manager->addItem(shell.item(QStringLiteral("second")), mine);
    list.open(mine);
    ASSERT_EQ(list.texts(), QStringList({"second", "first"}));
    // Untagging cannot be handled by dropping a row in place as a delete is; the list reads its
    // rows again, which settle() waits for.
    shell.manager->removeItem(shell.item(QStringLiteral("second")), mine);
    list.settle();
    EXPECT_EQ(list.texts(), QStringList({"first"}));
}

TEST(HistoryListWindow, LiteModeSwitchesRowHeight)
{
    ShellHarness shell;
    ListWindow list(shell, {"a"});
    // Rows are 92 pixels high in the normal layout.
    EXPECT_EQ(list.view->itemsTableView->sizeHintForRow(0), 92);
    TaviSettings::shared().setEnableLiteMode(true);
    // The notification is what makes the view reread the setting, so the row height changes to 50
    // only after it.
    NotificationCenter::defaultCenter().post(NotificationName::categoryListLiteModeChanged);
    EXPECT_EQ(list.view->itemsTableView->sizeHintForRow(0), 50);
    // Lite mode is switched off again for later tests.
    TaviSettings::shared().setEnableLiteMode(false);
}

TEST(HistoryListWindow, TheHideListSeamClosesTheSharedWindowAndTellsItsDelegate)
{
    ShellHarness shell;
    shell.copyText(QStringLiteral("x"));
    // The factory lets sharedCategoryWindowController() build the window; it captures shell by
    // reference, so the window must be deleted before the harness goes out of scope.
    SceneRegistry::shared().registerScene(QStringLiteral("Main"), QStringLiteral("CategoryWindowController"),
                                          [&shell] { return new CategoryWindowController(*shell.manager); });
    // Records the id of each category the window reports closing, in call order.
    struct Delegate : CategoryListWindowDelegate {
        void categoryListWindowWillClose(const PBCategory &category) override { closed.append(category.id()); }
        QStringList closed;
    } delegate;
    CategoryWindowController *window = sharedCategoryWindowController();
    ASSERT_TRUE(window);
    // The window holds a raw pointer to this local delegate.
    window->delegate = &delegate;
    window->showCategory(PBCategory::all());
    ASSERT_TRUE(window->isVisible());
    // The seam closes the shared window as other parts of the shell would, and the delegate is
    // told which category closed.
    ShellSeams::shared().closeCategoryList();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(delegate.closed, QStringList({PBCategory::all().id()}));
    // The pointer to the stack-local delegate is cleared before the window is destroyed.
    window->delegate = nullptr;
    delete window;
}

TEST(HistoryListWindow, APreviewShowsOnceForTheRowTheSelectionRestsOn)
{
    ShellHarness shell;
    ListWindow list(shell, {"first text", "second text", "third text"});
    list.activate();
    QLineEdit *search = list.view->itemSearchTextfield;
    // The first Down selects row 0 and the next two reach row 2; newest first, row 2 holds "first
    // text".
    list.key(search, Qt::Key_Down);
    list.key(search, Qt::Key_Down);
    list.key(search, Qt::Key_Down);
    PreviewPopover *popover = list.view->contentPopover();
    // The preview appears only after the selection comes to rest, so the test waits up to 2000 ms.
    ASSERT_TRUE(waitUntil([&] { return popover->isVisible(); }, 2000));
    EXPECT_EQ(list.view->textContentViewController()->contentTextView->toPlainText(), QStringLiteral("first text"));
    // The popover shows without activating, so keyboard focus stays with the list.
    EXPECT_TRUE(popover->testAttribute(Qt::WA_ShowWithoutActivating));
    // A press in the list closes it.
    QTest::mouseClick(list.view->itemsTableView->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(popover->isVisible());
}

TEST(HistoryListWindow, SelectingALinkToThisComputerAsksNothingOfIt)
{
    // A local HTTP server that counts connections, so the test can tell whether anything asked it
    // for the link.
    LoopbackHttpServer server;
    const QString link = server.baseURL() + QStringLiteral("/cgi-bin/reboot");
    ShellHarness shell;
    ListWindow list(shell, {link});
    list.activate();
    list.key(list.view->itemSearchTextfield, Qt::Key_Down);
    PreviewPopover *popover = list.view->contentPopover();
    ASSERT_TRUE(waitUntil([&] { return popover->isVisible(); }, 2000));
    LinkContentViewController *preview = list.view->linkContentViewController();
    // The preview recognises the link as an address on this computer and shows a card for it
    // instead of loading it.
    EXPECT_EQ(preview->showing(), LinkContentViewController::Showing::localAddress);
    EXPECT_TRUE(preview->cardText().contains(link));
    // The row's icon, the card's or the page would be asked of the server within moments.
    EXPECT_FALSE(waitUntil([&] { return server.connectionCount() > 0; }, 1500));
    // Asked by the user, the browser opens it.
    Workspace::setShared(std::make_unique<FakeWorkspace>());
    QTest::mouseClick(preview->openButton, Qt::LeftButton);
    // The cast holds because the shared workspace was replaced by a FakeWorkspace just above.
    EXPECT_EQ(static_cast<FakeWorkspace &>(Workspace::shared()).openedUrls(), QList<QUrl>{QUrl(link)});
}

TEST(HistoryListWindow, DraggedTextCarriesPlainTextOrEveryStoredType)
{
    ShellHarness shell;
    // One pasteboard item carrying the same text both as plain text and as HTML.
    PasteboardItem rich;
    rich.setString(PasteboardType::string, QStringLiteral("bold"));
    rich.setString(PasteboardType::html, QStringLiteral("<b>bold</b>"));
    shell.pasteboard.simulateCopy({rich});
    // Reads the simulated copy into history; settle() waits for the item to be stored.
    shell.manager->retreivePasteboardInfo();
    shell.settle();
    // The full item is loaded so the drag has every stored type available, not only what a row
    // keeps.
    const PBItem item = shell.manager->loadFullItem(shell.item(QStringLiteral("bold")));
    // With "always copy plain text" on, a drag from the text list carries only the plain string.
    TaviSettings::shared().setAlwaysCopyPlainText(true);
    const PBCategory textList = *PBCategoryManager::shared().categoryWithId(categoryId(PBDefaultCategory::text));
    const PBCategory allList = *PBCategoryManager::shared().categoryWithId(categoryId(PBDefaultCategory::all));
    auto mime = shell.manager->mimeDataForDrag({item}, textList);
    EXPECT_EQ(mime->text(), QStringLiteral("bold"));
    EXPECT_FALSE(mime->hasHtml());
    // With the setting off and the drag taken from the all list, the HTML travels alongside the
    // text.
    TaviSettings::shared().setAlwaysCopyPlainText(false);
    mime = shell.manager->mimeDataForDrag({item}, allList);
    EXPECT_EQ(mime->text(), QStringLiteral("bold"));
    EXPECT_TRUE(mime->html().contains(QStringLiteral("<b>bold</b>")));
    // Set back to on before returning.
    TaviSettings::shared().setAlwaysCopyPlainText(true);
}

TEST(HistoryListWindow, EscapeClearsTheSearchThenClosesTheWindowAsTheCloseButtonDoesAndTellsItsDelegate)
{
    ShellHarness shell;
    ListWindow list(shell, {"one", "two"});
    struct Delegate : CategoryListWindowDelegate {
        void categoryListWindowWillClose(const PBCategory &category) override { closed.append(category.id()); }
        QStringList closed;
    } delegate;
    // The delegate is attached before any close so each close can be counted.
    list.window.delegate = &delegate;
    list.activate();
    EXPECT_FALSE(list.view->closeBtn->isHidden());
    EXPECT_FALSE(list.view->closeBtn->icon().isNull());
    // Clear says what it does, with its own icon; nothing in the header is a bare "×".
    EXPECT_EQ(list.view->trashBtn->text(), L("Category.List.Clear"));
    EXPECT_FALSE(list.view->trashBtn->icon().isNull());
    // Each header button is checked by object name so a failure names the button.
    for (QToolButton *button : list.view->naviView->findChildren<QToolButton *>())
        EXPECT_NE(button->text(), QStringLiteral("\u2715")) << button->objectName().toStdString();

    // A first Escape takes the search away, the next closes the list.
    list.view->itemSearchTextfield->setText(QStringLiteral("tw"));
    list.key(list.view->itemSearchTextfield, Qt::Key_Escape);
    EXPECT_TRUE(list.view->itemSearchTextfield->text().isEmpty());
    EXPECT_TRUE(list.window.isVisible());
    // The second Escape, now with an empty field, closes the window and tells the delegate once.
    list.key(list.view->itemSearchTextfield, Qt::Key_Escape);
    EXPECT_FALSE(list.window.isVisible());
    EXPECT_EQ(delegate.closed.size(), 1);

    // The window is shown again so the close button can be checked the same way.
    list.window.show();
    list.open(kindCategory(shell, PBDefaultCategory::all));
    list.view->closeBtn->click();
    EXPECT_FALSE(list.window.isVisible());
    // The close button closes the window and notifies the delegate exactly as Escape did, bringing
    // the count to 2.
    EXPECT_EQ(delegate.closed.size(), 2);
    // Cleared because the delegate is local to this test.
    list.window.delegate = nullptr;
}

TEST(HistoryListWindow, PageKeysHomeAndEndMoveTheSelectionAsInAnyList)
{
    ShellHarness shell;
    // 120 rows, more than the first pages a list reads.
    ListWindow list(shell, numberedTexts(QStringLiteral("item"), 120));
    ASSERT_TRUE(waitUntil([&] { return list.view->numberOfRows() == 120; }));
    list.activate();
    CategoryListTableView *table = list.view->itemsTableView;
    QLineEdit *search = list.view->itemSearchTextfield;
    // The page size comes from the table's visible height and must exceed 1 for Page Down to
    // differ from Down.
    const int page = table->rowsPerPage();
    ASSERT_GT(page, 1);
    // A row counts as shown when its visual rectangle overlaps the viewport at all.
    const auto shown = [table](int row) {
        return table->viewport()->rect().intersects(table->visualRect(table->model()->index(row, 0)));
    };

    // Without a selection Page Down takes the first row, as the arrows do.
    list.key(search, Qt::Key_PageDown);
    EXPECT_EQ(list.selected(), QList<int>({0}));
    // From row 0 a second Page Down moves by one page, to row `page`, and scrolls it into view.
    list.key(search, Qt::Key_PageDown);
    EXPECT_EQ(list.selected(), QList<int>({page}));
    EXPECT_TRUE(shown(page));
    // The first Page Up returns from `page` to 0; the second stays at 0 without wrapping.
    list.key(table, Qt::Key_PageUp);
    list.key(table, Qt::Key_PageUp);
    EXPECT_EQ(list.selected(), QList<int>({0}));
    // The last row is beyond the pages read so far: it is read and shown.
    list.key(search, Qt::Key_End);
    EXPECT_EQ(list.selected(), QList<int>({119}));
    EXPECT_TRUE(shown(119));
    // Newest first, row 119 holds the oldest copy, "item 0", once its page arrives.
    EXPECT_TRUE(waitUntil([&] { return list.textAt(119) == QStringLiteral("item 0"); }));
    // Page Down on the last row stays on the last row.
    list.key(table, Qt::Key_PageDown);
    EXPECT_EQ(list.selected(), QList<int>({119}));
    list.key(table, Qt::Key_Home);
    EXPECT_EQ(list.selected(), QList<int>({0}));
    EXPECT_TRUE(shown(0));

    // In a search field with text Home and End move its cursor and leave the rows alone.
    list.key(search, Qt::Key_End);
    // Every row matches "item", so all rows stay and the field now holds text.
    QTest::keyClicks(search, QStringLiteral("item"));
    list.settle();
    list.view->itemsTableView->selectRowAlone(3);
    // With text in the field, Home moves its cursor to 0 and leaves row 3 selected.
    list.key(search, Qt::Key_Home);
    EXPECT_EQ(search->cursorPosition(), 0);
    EXPECT_EQ(list.selected(), QList<int>({3}));
}

TEST(HistoryListWindow, ALargeSixteenBitImageShowsItsThumbnailInTheImagesList)
{
    ShellHarness shell;
    // Noise does not compress: a 16-bit PNG of 2.5 MB, far larger than a list reads with its rows.
    QImage picture(800, 400, QImage::Format_RGBA64);
    // A fixed seed makes the noise, and so the PNG size, the same on every run.
    QRandomGenerator noise(43);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixelColor(x, y,
                                  QColor::fromRgba64(quint16(noise.generate()), quint16(noise.generate()),
                                                     quint16(noise.generate()), 65535));
    PasteboardItem copied;
    copied.setData(PasteboardType::png, pngOf(picture));
    // The test is meaningful only if the PNG exceeds 2 MiB.
    ASSERT_GT(copied.data(PasteboardType::png)->size(), 2 * 1024 * 1024);
    shell.pasteboard.simulateCopy({copied});
    // The simulated copy is read into history, and settle() waits until it is stored.
    shell.manager->retreivePasteboardInfo();
    shell.settle();

    // An empty text list, opened on the image category, which holds only the copy above.
    ListWindow list(shell, {}, PBDefaultCategory::image);
    ASSERT_EQ(list.view->numberOfRows(), 1);
    const PasteItemRow row = PasteItemRow::describe(list.view->itemAt(0), false);
    // The row says it needs the stored image, so its thumbnail comes from the image data rather
    // than a named icon.
    ASSERT_TRUE(row.needsStoredImage);
    // Painting the viewport is what asks RowIcons for the row's thumbnail.
    list.view->itemsTableView->viewport()->grab();
    // Decoding the large PNG runs off the main thread, so the test allows up to 10 s.
    ASSERT_TRUE(waitUntil([&] { return !RowIcons::shared().cached(row).isNull(); }, 10000));
    // The picture's own proportions, not the generic image's.
    EXPECT_EQ(RowIcons::shared().cached(row).size(), QSize(RowIcons::kThumbnailSize, RowIcons::kThumbnailSize / 2));
}

TEST(HistoryListWindow, AnEmptyCategoryAndASearchWithoutMatchesSaySo)
{
    ShellHarness shell;
    ListWindow list(shell, {"apple", "banana"});
    // Compares every other pixel with the one at (2, 2), taken as the background, and returns true
    // once one differs.
    const auto painted = [&list] {
        // Something besides the background is drawn in the rows' place.
        const QImage image = list.view->itemsTableView->viewport()->grab().toImage();
        const QRgb background = image.pixel(2, 2);
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                if (image.pixel(x, y) != background)
                    return true;
        return false;
    };
    // Nothing has been copied as a note, so this category has no rows.
    list.open(kindCategory(shell, PBDefaultCategory::note));
    ASSERT_EQ(list.view->numberOfRows(), 0);
    EXPECT_EQ(list.view->itemsTableView->emptyText(), L("Category.List.Empty"));
    EXPECT_TRUE(painted());

    list.open(kindCategory(shell, PBDefaultCategory::all));
    // No copied text contains "cherry", so the search leaves nothing.
    QTest::keyClicks(list.view->itemSearchTextfield, QStringLiteral("cherry"));
    list.settle();
    ASSERT_EQ(list.view->numberOfRows(), 0);
    // The empty-list text repeats the search text inside the no-match message.
    EXPECT_EQ(list.view->itemsTableView->emptyText(), L("Category.List.NoMatch").arg(QStringLiteral("cherry")));
    EXPECT_TRUE(painted());
    // A long search is repeated by its start.
    EXPECT_EQ(CategoryListViewController::emptyListText(QString(100, QLatin1Char('x'))),
              L("Category.List.NoMatch").arg(QString(40, QLatin1Char('x')) + QStringLiteral("\u2026")));

    // Clearing the search brings the two rows back.
    list.view->itemSearchTextfield->clear();
    list.settle();
    ASSERT_EQ(list.view->numberOfRows(), 2);
}
