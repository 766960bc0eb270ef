// The keys every Linux text field knows, pressed on the real X server in the search fields of the
// history list and the quick-paste panel: they edit or copy the search and never act on history.

#include "X11TestSupport.h"

#include "core/TaviSettings.h"
#include "history/ListWindowHarness.h"
#include "history/PBHUDTableView.h"
#include "history/PBHUDViewController.h"
#include "support/TestEnvironment.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace X11Test;

namespace {

// Keys are delivered in order: once a later key shows in the field, the earlier ones were handled.
bool fieldShowsAfterTyping(const QLineEdit &field, const QString &marker)
{
    return typeText(marker) && waitUntil([&] { return field.text().endsWith(marker); }, 5000);
}

} // namespace

TEST(X11TextFieldKeys, InTheListsSearchFieldTheKeysEditAndCopyTheSearchAndNeverTheHistory)
{
    ShellHarness shell;
    TaviSettings::shared().setQuickPasteEnable(true);
    ListWindow list(shell, {QStringLiteral("Banana split"), QStringLiteral("Banana bread"), QStringLiteral("Cherry")});
    CategoryListViewController *view = list.view;
    QLineEdit *search = view->itemSearchTextfield;
    ASSERT_TRUE(activate(list.window));
    ASSERT_TRUE(waitUntil([&] { return list.window.isActiveWindow(); }, 5000));
    list.activate(); // as the program's activation watch does
    search->setFocus();

    ASSERT_TRUE(typeText(QStringLiteral("Banana")));
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading() && view->numberOfRows() == 2; }, 5000));
    ASSERT_TRUE(keys({QStringLiteral("Down")}));
    ASSERT_TRUE(waitUntil([&] { return list.selected() == QList<int>{0}; }, 5000));

    // Ctrl+Backspace deletes the word typed, not the selected item; pressed again in the empty
    // field (a held key) it deletes nothing either.
    ASSERT_TRUE(keys({QStringLiteral("ctrl+BackSpace")}));
    ASSERT_TRUE(waitUntil([&] { return search->text().isEmpty(); }, 5000));
    ASSERT_TRUE(keys({QStringLiteral("ctrl+BackSpace"), QStringLiteral("ctrl+Delete"), QStringLiteral("Delete")}));
    ASSERT_TRUE(fieldShowsAfterTyping(*search, QStringLiteral("Banana")));
    shell.settle();
    EXPECT_EQ(shell.manager->itemCount(), 3);

    // Ctrl+A and Ctrl+C copy the search text; the selected item is neither copied nor pasted.
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading() && view->numberOfRows() == 2; }, 5000));
    view->itemsTableView->selectRowAlone(0);
    const QString clipboardBefore = shell.clipboardText();
    ASSERT_TRUE(keys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")}));
    EXPECT_TRUE(waitUntil([] { return QGuiApplication::clipboard()->text() == QStringLiteral("Banana"); }, 5000));
    bool read = false;
    EXPECT_EQ(pasteWithXclip("UTF8_STRING", &read), QByteArray("Banana"));
    ASSERT_TRUE(keys({QStringLiteral("End")}));
    ASSERT_TRUE(fieldShowsAfterTyping(*search, QStringLiteral(" ")));
    EXPECT_EQ(shell.keys->pasteKeystrokeCount(), 0);
    EXPECT_EQ(shell.clipboardText(), clipboardBefore);

    // With the list focused, Ctrl+Backspace deletes the selected item.
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading() && view->numberOfRows() == 2; }, 5000));
    view->itemsTableView->selectRowAlone(0);
    view->itemsTableView->setFocus();
    ASSERT_TRUE(waitUntil([&] { return view->itemsTableView->hasFocus(); }, 5000));
    ASSERT_TRUE(keys({QStringLiteral("ctrl+BackSpace")}));
    EXPECT_TRUE(waitUntil(
        [&] {
            shell.settle();
            return shell.manager->itemCount() == 2;
        },
        5000));

    // Where the field has nothing to copy, Ctrl+C copies the selected item (and pastes it, with
    // quick paste on).
    search->setFocus();
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading() && view->numberOfRows() == 1; }, 5000));
    view->itemsTableView->selectRowAlone(0);
    ASSERT_TRUE(keys({QStringLiteral("ctrl+c")}));
    EXPECT_TRUE(waitUntil([&] { return shell.clipboardText() == QStringLiteral("Banana split"); }, 5000));
    EXPECT_EQ(shell.keys->pasteKeystrokeCount(), 1);
    TaviSettings::shared().setQuickPasteEnable(false);
}

TEST(X11TextFieldKeys, InThePanelsSearchFieldCtrlBackspaceDeletesAWordAndInItsListTheItem)
{
    ShellHarness shell;
    for (const char *text : {"Banana split", "Banana bread", "Cherry"})
        shell.copyText(QString::fromLatin1(text));
    QWidget window;
    window.resize(640, 500);
    auto *panel = new PBHUDViewController(*shell.manager, &window);
    panel->resize(window.size());
    window.show();
    panel->viewWillAppear();
    panel->viewDidAppear();
    ASSERT_TRUE(activate(window));
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow() && panel->numberOfRows() == 3; }, 5000));
    panel->searchInput->setFocus();

    ASSERT_TRUE(typeText(QStringLiteral("Banana")));
    ASSERT_TRUE(waitUntil([&] { return !panel->isFetching() && panel->numberOfRows() == 2; }, 5000));
    ASSERT_TRUE(keys({QStringLiteral("Down")}));
    ASSERT_TRUE(waitUntil([&] { return panel->historyTableView->selectedRow() >= 0; }, 5000));
    ASSERT_TRUE(keys({QStringLiteral("ctrl+BackSpace")}));
    ASSERT_TRUE(waitUntil([&] { return panel->searchInput->text().isEmpty(); }, 5000));
    ASSERT_TRUE(keys({QStringLiteral("ctrl+BackSpace")}));
    ASSERT_TRUE(fieldShowsAfterTyping(*panel->searchInput, QStringLiteral("Cherry")));
    shell.settle();
    EXPECT_EQ(shell.manager->itemCount(), 3);

    ASSERT_TRUE(waitUntil([&] { return !panel->isFetching() && panel->numberOfRows() == 1; }, 5000));
    panel->historyTableView->selectRow(0);
    panel->historyTableView->setFocus();
    ASSERT_TRUE(waitUntil([&] { return panel->historyTableView->hasFocus(); }, 5000));
    ASSERT_TRUE(keys({QStringLiteral("ctrl+BackSpace")}));
    EXPECT_TRUE(waitUntil(
        [&] {
            shell.settle();
            return shell.manager->itemCount() == 2;
        },
        5000));
    panel->viewWillDisappear();
}
