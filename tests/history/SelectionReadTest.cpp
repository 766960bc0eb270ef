// A paste or a row menu on a selection whose rows are partly not in memory: the rows are read off
// the GUI thread, and the action follows once they are in, with the same items in the same order.

#include "history/CategoryListModel.h"
#include "shell/AppDelegate.h"
#include "ListWindowHarness.h"

#include <QMenu>

#include <algorithm>

namespace {

// 180 rows: the list holds the first pages; the rows far below are read when acted on.
struct LongList {
    explicit LongList(ShellHarness &shell) : texts(numberedTexts(QStringLiteral("row"), 180)), list(shell, texts)
    {
        EXPECT_TRUE(waitUntil([&] { return list.view->numberOfRows() == int(texts.size()); }));
        list.activate();
    }
    CategoryListTableView *table() const { return list.view->itemsTableView; }
    void selectAll() const { table()->selectAll(); }

    QStringList texts;
    ListWindow list;
};

QStringList clipboardTexts(ShellHarness &shell)
{
    QStringList texts;
    for (const PasteboardItem &item : shell.pasteboard.contents())
        texts.append(item.string(PasteboardType::string).value_or(QString()));
    return texts;
}

} // namespace

TEST(HistorySelection, CtrlCOnEveryRowCopiesRowsNeverReadWithoutHoldingTheList)
{
    ShellHarness shell;
    shell.makeDelegate();
    LongList rows(shell);
    rows.selectAll();
    ASSERT_EQ(rows.list.selected().size(), rows.texts.size());
    ASSERT_LT(rows.list.view->model->cachedPageCount() * CategoryListModel::kPageSize, int(rows.texts.size()));

    const int writes = shell.pasteboard.writeCount();
    QTest::keyClick(rows.table(), Qt::Key_C, Qt::ControlModifier);
    // The key is handled; the rows not in memory are still being read.
    EXPECT_TRUE(rows.list.view->model->isReadingItems());
    EXPECT_EQ(shell.pasteboard.writeCount(), writes);
    ASSERT_TRUE(waitUntil([&] { return shell.pasteboard.contents().size() == rows.texts.size(); }));
    // Taken bottom-up, the clipboard has them in the list's order: the newest first.
    QStringList newestFirst = rows.texts;
    std::reverse(newestFirst.begin(), newestFirst.end());
    EXPECT_EQ(clipboardTexts(shell), newestFirst);
}

TEST(HistorySelection, TheRowMenuOnSuchASelectionOpensOnceItsRowsAreRead)
{
    ShellHarness shell;
    shell.makeDelegate();
    LongList rows(shell);
    rows.selectAll();

    int shown = 0;
    rows.list.view->prepareRowMenu(3, [&] { ++shown; });
    EXPECT_EQ(shown, 0);
    ASSERT_TRUE(waitUntil([&] { return shown == 1; }));
    EXPECT_EQ(rows.list.view->menuTarget().selectedBottomUp.size(), rows.texts.size());
    rows.list.view->copyToPasteboardMenuItem->trigger();
    ASSERT_TRUE(waitUntil([&] { return shell.pasteboard.contents().size() == rows.texts.size(); }));

    // A second menu asked for before the first one's rows are in is the one that opens.
    rows.list.view->prepareRowMenu(3, [&] { ++shown; });
    rows.list.view->itemsTableView->selectRowAlone(5);
    rows.list.view->prepareRowMenu(5, [&] { shown += 10; });
    EXPECT_EQ(shown, 11);
    EXPECT_FALSE(rows.list.view->menuTarget().several);
    EXPECT_TRUE(waitPastTimersDueWithin(50));
    EXPECT_TRUE(waitUntil([&] { return !rows.list.view->model->isReadingItems(); }));
    EXPECT_EQ(shown, 11);
}
