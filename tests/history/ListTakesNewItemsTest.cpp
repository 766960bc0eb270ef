// The history list and the quick-paste panel take the items a copy announces as they are given:
// rows appear where the store would list them, the user's selection stays on its item, and an item
// the list does not show stays out.

#include "ListWindowHarness.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QSignalSpy>

namespace {

QStringList storeOrder(ShellHarness &shell, const TaviPBManager::ListQuery &query)
{
    QStringList texts;
    for (const PBItem &item : shell.manager->getItemsPage(query, 0, 1000))
        texts.append(item.dataProvider() ? item.dataProvider()->representedText() : QString());
    return texts;
}

PasteboardItem textItem(const QString &text)
{
    PasteboardItem item;
    item.setString(PasteboardType::string, text);
    return item;
}

// Another program's copy of the items, then one poll and the announcements it makes.
void copyItems(ShellHarness &shell, const QList<PasteboardItem> &items)
{
    shell.pasteboard.simulateCopy(items);
    shell.manager->retreivePasteboardInfo();
    shell.settle();
}

const TaviPBManager::ListQuery kEveryItem{PBCategory::all(), std::nullopt, TaviPBManager::ListQuery{}.order};

} // namespace

TEST(ListTakesNewItems, ACopyComesInUnderThePinnedRowsAndTheSelectionStaysOnItsItem)
{
    ShellHarness shell;
    ListWindow list(shell, {"a", "b", "c"});
    shell.manager->stickItem(shell.item(QStringLiteral("a")), true);
    list.view->reloadItems();
    list.settle();
    ASSERT_EQ(list.texts(), QStringList({"a", "c", "b"}));
    QAbstractItemModelTester tester(list.view->itemsTableView->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy resets(list.view->itemsTableView->model(), &QAbstractItemModel::modelReset);
    list.view->itemsTableView->selectRowAlone(2);

    waitForTheClockToMove();
    shell.copyText(QStringLiteral("d"));
    EXPECT_EQ(list.texts(), QStringList({"a", "d", "c", "b"}));
    EXPECT_EQ(list.selected(), QList<int>{3});

    // A repeat moves its row up, the selection with it.
    waitForTheClockToMove();
    shell.copyText(QStringLiteral("b"));
    EXPECT_EQ(list.texts(), QStringList({"a", "b", "d", "c"}));
    EXPECT_EQ(list.selected(), QList<int>{1});
    // The rows were never read again.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(list.texts(), storeOrder(shell, kEveryItem));
}

TEST(ListTakesNewItems, ACopyTheListsCategoryOrSearchDoesNotTakeStaysOut)
{
    ShellHarness shell;
    ListWindow list(shell, {"apple", "banana"}, PBDefaultCategory::text);
    // A link is not a text.
    shell.copyText(QStringLiteral("https://example.org/banana"));
    EXPECT_EQ(list.texts(), QStringList({"banana", "apple"}));

    QTest::keyClicks(list.view->itemSearchTextfield, QStringLiteral("an"));
    ASSERT_TRUE(waitUntil([&] { return list.texts() == QStringList({"banana"}); }));
    list.settle();
    shell.copyText(QStringLiteral("cherry"));
    list.settle();
    EXPECT_EQ(list.texts(), QStringList({"banana"}));
    shell.copyText(QStringLiteral("mango"));
    list.settle();
    EXPECT_EQ(list.texts(), QStringList({"mango", "banana"}));
}

// Copies, repeats and a large copy that took smaller ones in between its items: the list shows
// what the store lists, in the same order.
TEST(ListTakesNewItems, TheRowsTakenInMatchTheStoresOrder)
{
    ShellHarness shell;
    ListWindow list(shell, numberedTexts(QStringLiteral("item"), 5));
    QSignalSpy resets(list.view->itemsTableView->model(), &QAbstractItemModel::modelReset);
    shell.pasteboard.setAnnouncesChanges(false);
    QList<PasteboardItem> large;
    for (int i = 0; i < TaviPBManager::kInterleaveEveryItems + 10; ++i)
        large.append(textItem(QStringLiteral("line %1").arg(i)));
    large[TaviPBManager::kInterleaveEveryItems + 5] = textItem(QStringLiteral("item 1"));
    shell.pasteboard.simulateCopy(large);
    waitForTheClockToMove();
    copyItems(shell, {textItem(QStringLiteral("item 3"))});
    list.settle();
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(list.view->numberOfRows(), large.size() + 4);
    EXPECT_EQ(list.texts(), storeOrder(shell, kEveryItem));
    EXPECT_EQ(list.texts().first(), QStringLiteral("item 3"));
}
