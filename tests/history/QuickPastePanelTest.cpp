/*
 * These tests drive the quick-paste panel's view controller through a ShellHarness. Items are
 * copied into the history, a Panel wrapper shows the view and calls its appearance hooks, and then
 * keys, typed text and synthetic mouse events are sent. Results are checked on the clipboard, the
 * history manager, posted notifications and recorded events. Panel::settle is the point where each
 * step waits until the view's last fetch has landed, so the rows checked next are the ones that
 * step asked for. Some tests change shared singletons such as the settings, the permission window
 * and the alert responder, and close or reset the last two before they end.
 */
#include "core/Alert.h"
#include "core/NotificationNames.h"
#include "core/TaviSettings.h"
#include "history/CategoryListModel.h"
#include "history/PBHUDCell.h"
#include "history/PBHUDTableView.h"
#include "history/PBHUDViewController.h"
#include "history/PBHUDWindowController.h"
#include "shell/AccessibilityPermissionWindowController.h"
#include "platform/Strings.h"
#include "shell/AppActivation.h"
#include "shell/AppDelegate.h"
#include "shell/TaviMenuBarController.h"
#include "support/ShellHarness.h"

#include <QAbstractItemModelTester>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A shown panel over a history of the texts, the last one newest.
struct Panel {
    // The history is filled before the view is built, so the fetch started when the panel opens
    // already sees every text.
    explicit Panel(ShellHarness &shell, const QStringList &texts) : shell(shell)
    {
        for (const QString &text : texts)
            shell.copyText(text);
        window.resize(640, 600);
        view = new PBHUDViewController(*shell.manager, &window);
        open();
    }
    // Appearing starts a fetch (the test of Return before the list is read depends on this), so
    // settle runs last to let that fetch land before anything is checked.
    void open()
    {
        window.show();
        view->viewWillAppear();
        view->viewDidAppear();
        settle();
    }
    // Events handled, and the rows asked for last are in.
    void settle()
    {
        // The wait is an EXPECT bounded at 5000 ms, so a fetch that never ends fails the test but
        // lets it continue.
        shell.settle();
        EXPECT_TRUE(waitUntil([&] { return !view->isFetching(); }, 5000));
    }
    void close()
    {
        // Only viewWillDisappear is called before hiding; the reopening test shows that after this
        // the view no longer answers a resign-active notification.
        view->viewWillDisappear();
        window.hide();
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Keys go to the search field, so Backspace and Ctrl+Backspace are the field's here;
        // listKey sends them to the table instead.
        QTest::keyClick(view->searchInput, key, modifiers);
        settle();
    }
    // A key pressed while the list has the focus.
    void listKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(view->historyTableView, key, modifiers);
        settle();
    }
    void type(const QString &text)
    {
        // keyClicks sends one event per character. The wait ends when shownKeyword equals the
        // field's whole text, which means the search for the complete text has run, and settle
        // then lets its rows arrive.
        QTest::keyClicks(view->searchInput, text);
        EXPECT_TRUE(waitUntil([&] { return view->shownKeyword() == view->searchInput->text(); }, 5000));
        settle();
    }
    // Gives -1 when no row is selected, as on a freshly opened list.
    int selected() const { return view->historyTableView->selectedRow(); }
    // Dereferences the optional data provider, so it is only for rows that exist; itemAt one past
    // the end has none.
    QString textAt(int row) const { return view->itemAt(row).dataProvider()->representedText(); }

    ShellHarness &shell;
    QWidget window;
    PBHUDViewController *view = nullptr;
};

// Mouse events on the panel's rows, at a point of the list.
void sendMouse(PBHUDTableView *table, const QList<QEvent::Type> &types, const QPoint &position)
{
    // Each event's button state is built from its type: press and double-click hold the left
    // button, release names it as the changed button with none held, and move has neither.
    // sendEvent delivers them at once, so a click's selection can be checked without settling.
    QWidget *viewport = table->viewport();
    for (const QEvent::Type type : types) {
        const bool down = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
        QMouseEvent event(type, position, viewport->mapToGlobal(position),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
}

// The texts are copied in order, so with count 12, "item 12" is newest and shows at row 0.
QStringList numbered(int count)
{
    QStringList texts;
    for (int i = 1; i <= count; ++i)
        texts.append(QStringLiteral("item %1").arg(i));
    return texts;
}

} // namespace

// Two harnesses keep the two histories apart. Twelve rows give a table of 540 = 9 × 60 pixels, so
// three rows are reached by scrolling.
TEST(QuickPastePanel, TheListGrowsToNineRowsThenScrolls)
{
    ShellHarness shell;
    Panel empty(shell, {});
    EXPECT_EQ(empty.view->tableHeight(), 0);
    ShellHarness other;
    Panel full(other, numbered(12));
    EXPECT_EQ(full.view->numberOfRows(), 12);
    EXPECT_EQ(full.view->tableHeight(), 540);
    EXPECT_EQ(full.textAt(0), QStringLiteral("item 12"));
}

TEST(QuickPastePanel, ArrowKeysWrapAroundFromAFreshList)
{
    ShellHarness shell;
    Panel panel(shell, numbered(4));
    // A fresh list has no selection while lastSelectedIndex is 0. Up from there wraps to the last
    // row (3 of 4), and Down from row 3 wraps to row 0.
    EXPECT_EQ(panel.selected(), -1);
    EXPECT_EQ(panel.view->lastSelectedIndex, 0);
    panel.key(Qt::Key_Up);
    EXPECT_EQ(panel.selected(), 3);
    panel.key(Qt::Key_Down);
    EXPECT_EQ(panel.selected(), 0);
    panel.key(Qt::Key_Down);
    EXPECT_EQ(panel.selected(), 1);

    panel.close();
    panel.open();
    // After reopening, the first Down selects row 1, which was the row selected before closing.
    panel.key(Qt::Key_Down);
    EXPECT_EQ(panel.selected(), 1);
}

TEST(QuickPastePanel, ReturnPastesTheFirstRowWhenNothingIsSelected)
{
    ShellHarness shell;
    Panel panel(shell, {"older", "newest"});
    // Quick paste is not enabled in this test; with nothing selected, Return puts row 0, the
    // newest item, on the clipboard and sends no paste keystroke.
    panel.key(Qt::Key_Return);
    EXPECT_EQ(shell.clipboardText(), QStringLiteral("newest"));
    EXPECT_EQ(shell.keys->pasteKeystrokeCount(), 0);
}

TEST(QuickPastePanel, WithoutTrustReturnCopiesTheItemAndShowsThePermissionWindow)
{
    ShellHarness shell;
    TaviSettings::shared().setQuickPasteEnable(true);
    shell.trust->setTrusted(false);
    Panel panel(shell, {"older", "newest"});
    // From a fresh list the first Down selects row 1, here "older". With quick paste on but trust
    // off, Return only copies it and opens the permission window.
    panel.key(Qt::Key_Down);
    panel.key(Qt::Key_Return);
    EXPECT_EQ(shell.clipboardText(), QStringLiteral("older"));
    EXPECT_EQ(shell.keys->pasteKeystrokeCount(), 0);
    EXPECT_TRUE(AccessibilityPermissionWindowController::shared().isVisible());
    // The permission window is shared, so it is closed here and later tests start with it hidden.
    AccessibilityPermissionWindowController::shared().close();
}

TEST(QuickPastePanel, ReturnAfterReopeningPastesWhatIsSelectedNow)
{
    ShellHarness shell;
    TaviSettings::shared().setQuickPasteEnable(true);
    Panel panel(shell, {"a", "b", "c"});
    panel.key(Qt::Key_Down);
    panel.key(Qt::Key_Down);
    // Two Downs from a fresh list of three reach row 2, "a".
    EXPECT_EQ(panel.selected(), 2);
    panel.close();
    shell.copyText(QStringLiteral("d"));
    panel.open();
    // After "d" is copied and the panel reopened, Return pastes row 0, "d", and not "a" from the
    // last opening; one paste keystroke is sent.
    panel.key(Qt::Key_Return);
    EXPECT_EQ(shell.clipboardText(), QStringLiteral("d"));
    EXPECT_EQ(shell.keys->pasteKeystrokeCount(), 1);
}

TEST(QuickPastePanel, ReturnBeforeTheReopenedListIsReadPastesNoRowOfTheLastOpening)
{
    ShellHarness shell;
    Panel panel(shell, {"a", "b"});
    panel.close();
    shell.copyText(QStringLiteral("c"));
    // The opening steps are done by hand with no settle, so Return reaches the field while the new
    // fetch is still pending. The clipboard must then hold "c", the new newest item, and not "b",
    // row 0 of the previous opening.
    panel.window.show();
    panel.view->viewWillAppear();
    panel.view->viewDidAppear();
    // The fetch of this opening has not landed yet.
    QTest::keyClick(panel.view->searchInput, Qt::Key_Return);
    shell.settle();
    EXPECT_EQ(shell.clipboardText(), QStringLiteral("c"));
}

TEST(QuickPastePanel, EscapeClosesAndIsNotTyped)
{
    ShellHarness shell;
    Panel panel(shell, {"a"});
    int closes = 0;
    // closeRequested is counted, and the field text stays "x", so Escape is handled before the
    // field can see it.
    QObject::connect(panel.view, &PBHUDViewController::closeRequested, [&] { ++closes; });
    panel.view->searchInput->setText(QStringLiteral("x"));
    panel.key(Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(panel.view->searchInput->text(), QStringLiteral("x"));
}

TEST(QuickPastePanel, TypingFiltersOnceAfterAPauseWithTheWholeText)
{
    ShellHarness shell;
    RecordedEvents events;
    Panel panel(shell, {"hello world", "Hello World!", "world hello", "other"});
    // "o w" matches "hello world" and, ignoring case, "Hello World!"; it is not in "world hello"
    // or "other", which gives 2 rows. PBHUD_UsingSearch is recorded once for three keystrokes.
    panel.type(QStringLiteral("o w"));
    EXPECT_EQ(events.named(QStringLiteral("PBHUD_UsingSearch")).size(), 1);
    ASSERT_EQ(panel.view->numberOfRows(), 2);
    EXPECT_TRUE(panel.view->isSearchMode);
    EXPECT_FALSE(panel.view->btnClearSearch->isHidden());
    panel.view->clearAction();
    panel.settle();
    EXPECT_EQ(panel.view->numberOfRows(), 4);
    EXPECT_TRUE(panel.view->btnClearSearch->isHidden());
}

TEST(QuickPastePanel, ASearchWithMoreThanAPageOfMatchesShowsThemAll)
{
    ShellHarness shell;
    QStringList texts;
    for (int i = 1; i <= 60; ++i)
        texts << QStringLiteral("match %1").arg(i) << (i % 12 ? QString() : QStringLiteral("other %1").arg(i));
    texts.removeAll(QString());
    Panel panel(shell, texts);
    panel.type(QStringLiteral("match"));
    // Sixty matches span more than a page, so the wait allows 10 s. Rows count down from the
    // newest match: row 0 is "match 60", and row 55 is "match 60 − 55 = 5".
    EXPECT_TRUE(waitUntil([&] { return panel.view->numberOfRows() == 60; }, 10000));
    EXPECT_EQ(panel.textAt(0), QStringLiteral("match 60"));
    EXPECT_EQ(panel.textAt(55), QStringLiteral("match 5"));
    EXPECT_FALSE(panel.view->itemAt(60).dataProvider().has_value());
}

TEST(QuickPastePanel, TheSearchIsNeverLeftOnTheSharedHistory)
{
    ShellHarness shell;
    Panel panel(shell, {"alpha", "beta"});
    panel.type(QStringLiteral("alp"));
    EXPECT_EQ(panel.view->numberOfRows(), 1);
    // The filter lives in the view, so the manager's filter stays empty both during the search and
    // after closing.
    EXPECT_FALSE(shell.manager->filter().has_value());
    panel.close();
    EXPECT_FALSE(shell.manager->filter().has_value());
}

TEST(QuickPastePanel, CtrlBackspaceInTheListDeletesTheSelectedRowAndSelectsTheNext)
{
    ShellHarness shell;
    RecordedEvents events;
    Panel panel(shell, {"a", "b", "c"});
    // A plain Backspace in the field deletes nothing, but it still records ListVC_CommandAndDelete
    // once.
    panel.key(Qt::Key_Backspace);
    EXPECT_EQ(shell.manager->itemCount(), 3);
    EXPECT_EQ(events.named(QStringLiteral("ListVC_CommandAndDelete")).size(), 1);

    panel.key(Qt::Key_Up); // the last row, "a"
    // In the search field the key is the field's.
    panel.key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(shell.manager->itemCount(), 3);
    QList<PBItem> fromPanel;
    ObserverBag observers;
    // The observer is added only after the field's key presses, so it records only the deletion
    // made from the list.
    observers.observe(NotificationName::historyItemDidDeleteFromHUD,
                      [&](const PBItem &item) { fromPanel.append(item); });
    panel.listKey(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(shell.manager->itemCount(), 2);
    ASSERT_EQ(fromPanel.size(), 1);
    EXPECT_EQ(fromPanel.first().dataProvider()->representedText(), QStringLiteral("a"));
    // The deleted row was the last one (index 2), so the selection moves to row 1, now the last
    // row.
    EXPECT_EQ(panel.selected(), 1);
}

TEST(QuickPastePanel, DeletingTheOnlyRowLeavesNoSelection)
{
    ShellHarness shell;
    Panel panel(shell, {"only"});
    panel.key(Qt::Key_Down);
    // Deleting the single row empties the list, and the selection falls to -1 instead of pointing
    // past the end.
    panel.listKey(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(panel.view->numberOfRows(), 0);
    EXPECT_EQ(panel.selected(), -1);
}

TEST(QuickPastePanel, ReopeningDoesNotObserveTwice)
{
    ShellHarness shell;
    Panel panel(shell, {"a"});
    // Three close-and-open cycles follow the first opening, yet one resign-active post must give
    // exactly one close request, so the observer is not added again on each appearance.
    for (int i = 0; i < 3; ++i) {
        panel.close();
        panel.open();
    }
    int closes = 0;
    QObject::connect(panel.view, &PBHUDViewController::closeRequested, [&] { ++closes; });
    NotificationCenter::defaultCenter().post(AppActivation::kWillResignActive);
    EXPECT_EQ(closes, 1);
    panel.close();
    // After close, the same post gives no further close request.
    NotificationCenter::defaultCenter().post(AppActivation::kWillResignActive);
    EXPECT_EQ(closes, 1);
}

TEST(QuickPastePanel, TheCloseTipIsShownOnlyTheFirstTime)
{
    ShellHarness shell;
    int alerts = 0;
    // The stub counts alerts and answers with the first button. It is cleared before the checks so
    // later tests get the default responder. The tip flag stays set in the shared settings.
    setAlertResponder([&](const AlertRequest &) {
        ++alerts;
        return ModalResponse::alertFirstButtonReturn;
    });
    Panel panel(shell, {"a"});
    panel.view->closeAction();
    panel.view->closeAction();
    setAlertResponder({});
    EXPECT_EQ(alerts, 1);
    EXPECT_TRUE(TaviSettings::shared().hasShownPBHUDCloseTip());
}

TEST(QuickPastePanel, ANewCopyShowsWhileThePanelIsOpen)
{
    ShellHarness shell;
    Panel panel(shell, {"a"});
    // A copy made while the panel is open shows at row 0 after settle, without reopening.
    shell.copyText(QStringLiteral("b"));
    panel.settle();
    EXPECT_EQ(panel.view->numberOfRows(), 2);
    EXPECT_EQ(panel.textAt(0), QStringLiteral("b"));
}

TEST(QuickPastePanel, ItsSearchFieldStaysWhereItOpenedWhileTheListGrowsAndShrinks)
{
    ShellHarness shell;
    for (const QString &text : numbered(12))
        shell.copyText(text);
    PBHUDWindowController window(*shell.manager);
    PBHUDViewController *view = window.contentViewController();
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    // The reference area is the available geometry of the screen under the pointer, or of the
    // primary screen when no screen is found there.
    const QRect area = (screen ? screen : QGuiApplication::primaryScreen())->availableGeometry();
    const auto searchField = [&] { return QRect(view->searchInput->mapToGlobal(QPoint()), view->searchInput->size()); };
    // The field is cleared with select-all and Backspace, then the text is typed. The wait lasts
    // until the table is rows × 60 pixels tall and the window has resized to the view's size hint.
    const auto typed = [&](const QString &text, int rows) {
        view->searchInput->selectAll();
        QTest::keyClick(view->searchInput, Qt::Key_Backspace);
        QTest::keyClicks(view->searchInput, text);
        return waitUntil(
            [&] { return view->tableHeight() == rows * 60 && window.height() == view->sizeHint().height(); });
    };
    window.showAndActivate();
    ASSERT_TRUE(waitUntil([&] { return view->tableHeight() == PBHUDViewController::kMaxVisibleRows * 60; }));
    // A full panel is centred on the pointer's screen.
    const QPoint offset = window.frameGeometry().center() - area.center();
    // A tolerance of one pixel allows for the rounding of the centres.
    EXPECT_LE(std::abs(offset.x()), 1);
    EXPECT_LE(std::abs(offset.y()), 1);
    const QRect opened = searchField();

    // "item 3" gives 1 row, while "item 1" gives 4 (1, 10, 11, 12). "none such" gives 0, and the
    // empty text gives all 12 rows capped at 9 visible.
    for (const auto &[text, rows] : {std::pair{QStringLiteral("item 3"), 1}, std::pair{QStringLiteral("item 1"), 4},
                                     std::pair{QStringLiteral("none such"), 0}, std::pair{QString(), 9}}) {
        ASSERT_TRUE(typed(text, rows)) << text.toStdString();
        EXPECT_EQ(searchField(), opened) << text.toStdString();
        EXPECT_TRUE(area.contains(window.frameGeometry())) << text.toStdString();
    }
    // Closed on a search with one row and opened again: the same place before and after the rows come.
    ASSERT_TRUE(typed(QStringLiteral("item 3"), 1));
    window.hide();
    window.showAndActivate();
    // The field must be in place both before the rows arrive and after the table has grown back to
    // nine rows.
    EXPECT_EQ(searchField(), opened);
    ASSERT_TRUE(waitUntil([&] { return view->tableHeight() == PBHUDViewController::kMaxVisibleRows * 60; }));
    EXPECT_EQ(searchField(), opened);
    window.close();
}

TEST(QuickPastePanel, TheSearchFieldHasOneClearButtonInsideIt)
{
    ShellHarness shell;
    Panel panel(shell, {"alpha", "beta"});
    EXPECT_TRUE(panel.view->btnClearSearch->isHidden());
    panel.type(QStringLiteral("al"));
    ASSERT_TRUE(panel.view->btnClearSearch->isVisible());
    // The field's own clear button is disabled, so the only clear button is btnClearSearch.
    EXPECT_FALSE(panel.view->searchInput->isClearButtonEnabled());
    const QRect button(panel.view->btnClearSearch->mapTo(panel.view->searchInput, QPoint(0, 0)),
                       panel.view->btnClearSearch->size());
    EXPECT_TRUE(panel.view->searchInput->rect().contains(button));
    // The typed text stops before the button.
    EXPECT_GE(panel.view->searchInput->textMargins().right(), panel.view->btnClearSearch->width());
    // Clicking the button clears the text, hides the button and brings back both rows.
    panel.view->btnClearSearch->click();
    panel.settle();
    EXPECT_TRUE(panel.view->searchInput->text().isEmpty());
    EXPECT_TRUE(panel.view->btnClearSearch->isHidden());
    EXPECT_EQ(panel.view->numberOfRows(), 2);
}

TEST(QuickPastePanel, AnEmptyHistoryAndASearchWithoutMatchesSaySo)
{
    ShellHarness shell;
    Panel panel(shell, {});
    EXPECT_FALSE(panel.view->emptyLabel->isHidden());
    // The sentence comes from the PBHUD.Empty string, and the no-match sentence is PBHUD.NoMatch
    // filled with the typed text.
    EXPECT_EQ(panel.view->emptyLabel->text(), L("PBHUD.Empty"));
    const int emptyHeight = panel.view->sizeHint().height();

    shell.copyText(QStringLiteral("apple"));
    // The panel is closed and opened again so the new fetch includes "apple" and hides the empty
    // label.
    panel.close();
    panel.open();
    EXPECT_TRUE(panel.view->emptyLabel->isHidden());
    panel.type(QStringLiteral("cherry"));
    EXPECT_FALSE(panel.view->emptyLabel->isHidden());
    EXPECT_EQ(panel.view->emptyLabel->text(), L("PBHUD.NoMatch").arg(QStringLiteral("cherry")));
    // The panel makes room for the sentence instead of shrinking to the search field.
    EXPECT_EQ(panel.view->sizeHint().height(), emptyHeight);
    panel.view->searchInput->selectAll();
    panel.key(Qt::Key_Backspace);
    EXPECT_TRUE(waitUntil([&] { return panel.view->emptyLabel->isHidden(); }));
}

TEST(QuickPastePanel, TheMenuButtonOpensTheProgramsMenuUnderIt)
{
    ShellHarness shell;
    // The launched program's history holds "one", so the tray menu's recent items number 1. The
    // Panel adds no texts of its own.
    AppDelegate &delegate = shell.launchWith({QStringLiteral("one")});
    Panel panel(shell, {});
    ASSERT_TRUE(panel.view->btnMenu->isVisible());
    panel.view->btnMenu->click();
    QMenu *menu = delegate.statusBarMenu;
    ASSERT_TRUE(menu);
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    // Opened like the tray's: the recent items are listed.
    EXPECT_EQ(delegate.menuBarController()->lastItems.size(), 1);
    const QPoint below = panel.view->btnMenu->mapToGlobal(QPoint(0, panel.view->btnMenu->height()));
    // The menu's top must be within 2 pixels of the button's bottom edge.
    EXPECT_LE(std::abs(menu->geometry().top() - below.y()), 2);
    menu->hide();
}

TEST(QuickPastePanel, ItsRowsComeFromAListModelThatFillsThemPageByPage)
{
    ShellHarness shell;
    Panel panel(shell, numbered(130));
    CategoryListModel *model = panel.view->model();
    // In Fatal mode the tester stops the test on any inconsistent signal or count that the model
    // reports while rows are fetched, deleted and filtered.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The count follows the first page, off the GUI thread.
    ASSERT_TRUE(waitUntil([&] { return panel.view->numberOfRows() == 130; }, 10000));
    EXPECT_EQ(panel.view->tableHeight(), 9 * 60);

    // Rows far from the first page are blank until their page arrives, then filled.
    panel.view->historyTableView->scrollRowToVisible(129);
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::optional<PBHUDCell> cell = panel.view->historyTableView->cellForRow(129);
            return cell && cell->text == QStringLiteral("item 1");
        },
        10000));
    // Scrolling to the oldest row loads its page, and the number of cached pages must stay within
    // the model's limit.
    EXPECT_LE(model->cachedPageCount(), CategoryListModel::kMaxCachedPages);

    panel.key(Qt::Key_Down);
    panel.listKey(Qt::Key_Backspace, Qt::ControlModifier);
    // Down selects row 1, "item 129". After it is deleted the selection stays at 1, where "item
    // 128" now sits.
    EXPECT_EQ(panel.selected(), 1);
    ASSERT_TRUE(waitUntil([&] { return panel.view->numberOfRows() == 129; }, 10000));
    EXPECT_EQ(panel.textAt(1), QStringLiteral("item 128"));

    panel.type(QStringLiteral("item 12"));
    // "item 129" was deleted before, so only "item 12" and "item 120" to "item 128" match, which
    // makes 10 rows, the newest first.
    EXPECT_EQ(panel.view->numberOfRows(), 10); // 12 and 120 to 128
    EXPECT_EQ(panel.textAt(0), QStringLiteral("item 128"));
    panel.view->clearAction();
    panel.settle();
    ASSERT_TRUE(waitUntil([&] { return panel.view->numberOfRows() == 129; }, 10000));
}

TEST(QuickPastePanel, RowsOfferTheirDigitKeyAndSearchResultsOnlyReturn)
{
    ShellHarness shell;
    Panel panel(shell, {"apple pie", "apple", "cherry"});
    const auto shown = [&](int row) {
        const std::optional<PBHUDCell> cell = panel.view->historyTableView->cellForRow(row);
        // A row scrolled out of view yields the text "not in view" instead of a cell.
        return cell ? cell->text + QStringLiteral(" | ") + cell->shortcutLabel : QStringLiteral("not in view");
    };
    // Row 0 is what Return pastes when nothing is selected, so it carries both its digit key and
    // Enter.
    EXPECT_EQ(shown(0), QStringLiteral("cherry | Super+1 or Enter"));
    EXPECT_EQ(shown(1), QStringLiteral("apple | Super+2"));
    panel.type(QStringLiteral("apple"));
    ASSERT_EQ(panel.view->numberOfRows(), 2);
    // Search results get no digit keys; only the Return target is labelled.
    EXPECT_EQ(shown(0), QStringLiteral("apple | Enter"));
    EXPECT_EQ(shown(1), QStringLiteral("apple pie | "));
    // Once a row is selected, Return pastes it and only it says so.
    panel.key(Qt::Key_Down);
    EXPECT_EQ(shown(0), QStringLiteral("apple | "));
    EXPECT_EQ(shown(1), QStringLiteral("apple pie | Enter"));
    panel.view->clearAction();
    panel.settle();
    ASSERT_EQ(panel.view->numberOfRows(), 3);
    // After clearing, row 1 is still the selection chosen during the search, so Enter stays on it
    // along with its digit key.
    EXPECT_EQ(shown(0), QStringLiteral("cherry | Super+1"));
    EXPECT_EQ(shown(1), QStringLiteral("apple | Super+2 or Enter"));
}

TEST(QuickPastePanel, ARowsDeleteButtonDeletesThatRow)
{
    ShellHarness shell;
    Panel panel(shell, {"a", "b", "c"});
    PBHUDTableView *table = panel.view->historyTableView;
    QList<PBItem> fromPanel;
    ObserverBag observers;
    observers.observe(NotificationName::historyItemDidDeleteFromHUD,
                      [&](const PBItem &item) { fromPanel.append(item); });
    const QPoint overRow = table->visualRect(panel.view->model()->index(1, 0)).center();
    sendMouse(table, {QEvent::MouseMove}, overRow);
    // The pointer is first moved over row 1, and that hover must register before its delete button
    // is clicked.
    ASSERT_EQ(table->hoveredRow(), 1);
    sendMouse(table, {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}, table->deleteButtonRect(1).center());
    panel.settle();
    EXPECT_EQ(shell.manager->itemCount(), 2);
    ASSERT_EQ(fromPanel.size(), 1);
    EXPECT_EQ(fromPanel.first().dataProvider()->representedText(), QStringLiteral("b"));
    ASSERT_TRUE(waitUntil([&] { return panel.view->numberOfRows() == 2; }));
    // With "b" gone, "a" moves up from row 2 to row 1.
    EXPECT_EQ(panel.textAt(1), QStringLiteral("a"));
}

TEST(QuickPastePanel, AClickSelectsARowAndADoubleClickPastesIt)
{
    ShellHarness shell;
    RecordedEvents events;
    Panel panel(shell, {"older", "newest"});
    PBHUDTableView *table = panel.view->historyTableView;
    // The click point lies 100 pixels left of the centre of row 1.
    const QPoint second = table->visualRect(panel.view->model()->index(1, 0)).center() - QPoint(100, 0);
    sendMouse(table, {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}, second);
    EXPECT_EQ(panel.selected(), 1);
    // A single click updates both the table's selection and the view's lastSelectedIndex.
    EXPECT_EQ(panel.view->lastSelectedIndex, 1);
    const std::optional<PBHUDCell> selected = table->cellForRow(1);
    ASSERT_TRUE(selected.has_value());
    EXPECT_TRUE(selected->isSelected);
    // The double-click copies row 1, "older", and records PBHUD_DoubleClickCopy once.
    sendMouse(table, {QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}, second);
    panel.settle();
    EXPECT_EQ(shell.clipboardText(), QStringLiteral("older"));
    EXPECT_EQ(events.named(QStringLiteral("PBHUD_DoubleClickCopy")).size(), 1);
}
