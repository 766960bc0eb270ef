// Dragging a large item out of the history list on the real X server: the item's stored data are
// read off the GUI thread before the drag starts, the list keeps answering meanwhile, and the drag
// carries the item as before.

#include "X11TestSupport.h"

#include "history/CategoryListModel.h"
#include "history/DragOut.h"
#include "history/PreviewPopover.h"
#include "history/ListWindowHarness.h"
#include "platform/x11/XcbConnection.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>

#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace X11Test;

namespace {

// Lets go of the button at the first event that reaches the program while a drag's items are
// read: from this process, at once, and not from a program that a loaded machine starts late.
class ReleaseWhileReading : public QObject {
public:
    ReleaseWhileReading() : m_connection(XcbConnection::open()) {}
    bool released = false;
    bool eventFilter(QObject *, QEvent *) override
    {
        if (!released && DragOut::isReading() && m_connection) {
            released = true;
            xcb_test_fake_input(m_connection->raw(), XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
            m_connection->flush();
        }
        return false;
    }

private:
    std::unique_ptr<XcbConnection> m_connection;
};

} // namespace

TEST(X11DragOut, A50MBItemDraggedOutOfTheListIsReadOffTheGuiThreadAndCarriedWhole)
{
    ShellHarness shell;
    QString large = QStringLiteral("the start of a large drag ");
    large += QString(50 * 1024 * 1024 - large.size(), QLatin1Char('x'));
    ListWindow list(shell, {large});
    list.window.move(40, 40);
    ASSERT_TRUE(exposed(list.window));
    list.activate();
    ASSERT_TRUE(waitUntil([&] { return list.view->numberOfRows() == 1 && list.view->model->cachedItem(0); }));
    const PBItem item = *list.view->model->cachedItem(0);
    const std::unique_ptr<QMimeData> expected = shell.manager->mimeDataForDrag({item}, PBCategory::all());
    ASSERT_TRUE(expected);
    // The row is selected and its preview shown first: a press on it then starts no preview.
    CategoryListTableView *table = list.view->itemsTableView;
    table->selectRowAlone(0);
    ASSERT_TRUE(
        waitUntil([&] { return list.view->contentPopover() && list.view->contentPopover()->isVisible(); }, 30000));

    const QPoint row = table->viewport()->mapToGlobal(table->visualRect(list.view->model->index(0)).center());
    // The longest the GUI thread stays away from its event loop from the press until the drag runs,
    // less its waits for a processor other programs hold.
    qint64 longest = 0;
    UnloadedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.lap()); });
    // What the drag carries, looked at from inside its own loop; then the button is let go.
    QStringList formats;
    QString text;
    qint64 longestBeforeTheDrag = -1;
    QTimer inside;
    QObject::connect(&inside, &QTimer::timeout, [&] {
        if (!DragOut::isDragging())
            return;
        inside.stop();
        longestBeforeTheDrag = std::max(longest, sinceTick.elapsed());
        if (const QDrag *drag = table->findChild<QDrag *>(); drag && drag->mimeData()) {
            formats = drag->mimeData()->formats();
            text = drag->mimeData()->text();
        }
        QProcess::startDetached(QStringLiteral("xdotool"), QStringList{QStringLiteral("mouseup"), QStringLiteral("1")});
    });
    inside.start(10);

    ASSERT_TRUE(xdotool(QStringList{QStringLiteral("mousemove")} + at(row)));
    ticker.start(1);
    sinceTick.restart();
    // A test that fails while the button is down leaves it up for the tests after it.
    const auto release = qScopeGuard([] { xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}); });
    ASSERT_TRUE(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    ASSERT_TRUE(xdotool(QStringList{QStringLiteral("mousemove")} + at(row + QPoint(30, 0))));
    ASSERT_TRUE(xdotool(QStringList{QStringLiteral("mousemove")} + at(row + QPoint(60, 0))));
    ASSERT_TRUE(waitUntil([&] { return longestBeforeTheDrag >= 0 && !DragOut::isDragging(); }, 60000));
    std::printf("longest turn of the event loop from the press until the drag of a 50 MB item runs: %lld ms\n",
                static_cast<long long>(longestBeforeTheDrag));
    EXPECT_EQ(formats, expected->formats());
    EXPECT_EQ(text.size(), large.size());
    EXPECT_TRUE(text == expected->text()) << "the drag does not carry the item whole";
    // Reading it on the GUI thread held it 860-890 ms.
    EXPECT_LT(longestBeforeTheDrag, 300);
}

TEST(X11DragOut, AButtonLetGoWhileTheItemIsReadStartsNoDrag)
{
    ShellHarness shell;
    QString large(50 * 1024 * 1024, QLatin1Char('y'));
    ListWindow list(shell, {large});
    list.window.move(40, 40);
    ASSERT_TRUE(exposed(list.window));
    list.activate();
    ASSERT_TRUE(waitUntil([&] { return list.view->numberOfRows() == 1 && list.view->model->cachedItem(0); }));
    // The row's preview is shown first: one opening under the pointer meanwhile would take the
    // gesture's moves.
    CategoryListTableView *table = list.view->itemsTableView;
    table->selectRowAlone(0);
    ASSERT_TRUE(
        waitUntil([&] { return list.view->contentPopover() && list.view->contentPopover()->isVisible(); }, 30000));
    const QPoint row = table->viewport()->mapToGlobal(table->visualRect(list.view->model->index(0)).center());
    bool dragged = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { dragged = dragged || DragOut::isDragging(); });
    watch.start(5);

    ReleaseWhileReading release;
    qApp->installEventFilter(&release);
    // A test that fails while the button is down leaves it up for the tests after it.
    const auto up = qScopeGuard([] { xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}); });

    ASSERT_TRUE(xdotool(QStringList{QStringLiteral("mousemove")} + at(row)));
    // A copy of the item read ahead of the drag's on the same queue: the button is let go well
    // before the drag's own read ends.
    shell.manager->copy({*list.view->model->cachedItem(0)}, PBCategory::all(), {});
    ASSERT_TRUE(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    // One move past the drag distance, as a busy GUI thread gets a quick flick: it alone begins
    // the drag.
    ASSERT_TRUE(xdotool(QStringList{QStringLiteral("mousemove")} + at(row + QPoint(60, 0))));
    ASSERT_TRUE(waitUntil([&] { return release.released; }, 10000)) << "the drag's read did not begin";
    EXPECT_TRUE(waitUntil([] { return !DragOut::isReading(); }, 60000));
    EXPECT_TRUE(waitPastTimersDueWithin(50));
    EXPECT_FALSE(dragged);
    EXPECT_FALSE(DragOut::isDragging());
    // The list takes the pointer again.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
