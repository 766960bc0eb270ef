// The borderless panels the program centres itself, on the real X server under a window manager:
// each is mapped once, where it stays, never first where the window manager would put it and then
// moved.

#include "X11TestSupport.h"

#include "core/Alert.h"
#include "core/TaviSettings.h"
#include "history/CategoryListTableView.h"
#include "history/CategoryListViewController.h"
#include "history/CategoryWindowController.h"
#include "history/CopyEffectHUDWindowController.h"
#include "history/FilePreviewViewController.h"
#include "history/PBHUDViewController.h"
#include "history/PBHUDWindowController.h"
#include "history/PreviewPopover.h"
#include "history/TextContentViewController.h"
#include "shell/AccessibilityPermissionWindowController.h"
#include "shell/SearchHUDIntroWindowController.h"
#include "support/ShellHarness.h"
#include "support/TestEnvironment.h"
#include "support/WindowPlaces.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Shows a window the way the program does (`show` returns it) and returns every place the X
// server gave it until it settled where the program has it.
QList<QRect> placesWhenShown(const std::function<QWidget *()> &show)
{
    // Made before the window is shown, so that the places reported from its first mapping on are
    // among those returned.
    WindowPlaces places;
    QWidget *window = show();
    // With no window there is nothing to watch, and the empty list fails the caller's check for
    // exactly one place.
    if (!window)
        return {};
    // Places are looked up by the window's title, taken as UTF-8 bytes, so each panel is found by
    // the title it has once shown.
    const QByteArray title = window->windowTitle().toUtf8();
    // The wait's result is ignored: on a timeout, whatever places were seen are still returned,
    // and the caller's count check reports them with their description.
    waitUntil(
        [&] {
            const QList<QRect> seen = places.placesOf(title);
            // Settled means the last place the server told matches the frame the program holds, so
            // no later move is still on its way.
            return !seen.isEmpty() && seen.last() == window->frameGeometry();
        },
        5000);
    const QList<QRect> seen = places.placesOf(title);
    // Closed before returning, so each panel is shown and measured on its own.
    window->close();
    return seen;
}

} // namespace

TEST(X11WindowPlacement, TheProgramsOwnPanelsAreMappedOnceWhereTheyStay)
{
    ShellHarness shell;
    // Another program's window over the middle of the screen: a window manager placing a window
    // itself puts it beside that, away from the centre the program puts these panels at.
    QWidget other;
    other.setWindowTitle(QStringLiteral("Another program"));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Three quarters of the available area, centred; for a 1920×1080 area that is a 1440×810
    // rectangle from (240,135). A window manager placing a panel itself would avoid it, so a panel
    // first put by the window manager and then moved shows as two places.
    QRect middle(0, 0, area.width() * 3 / 4, area.height() * 3 / 4);
    middle.moveCenter(area.center());
    other.setGeometry(middle);
    other.show();
    ASSERT_TRUE(X11Test::exposed(other));

    // One place means mapped once where it stays; two or more mean it was moved after mapping;
    // none means it was never seen.
    const auto expectMappedOnce = [](const char *name, const QList<QRect> &places) {
        EXPECT_EQ(places.size(), 1) << name << ": " << WindowPlaces::describe(places);
    };
    CopyEffectHUDWindowController feedback;
    expectMappedOnce("feedback panel", placesWhenShown([&] {
                         feedback.showWindow();
                         return &feedback;
                     }));
    // Copies set to the minimum, so that showIfNeeded finds the tip due and shows it.
    TaviSettings::shared().setCopyTotalTimes(SearchHUDIntroWindowController::kMinimumCopies);
    SearchHUDIntroWindowController tip;
    expectMappedOnce("search tip", placesWhenShown([&] {
                         tip.showIfNeeded();
                         return &tip;
                     }));
    AccessibilityPermissionWindowController permission;
    expectMappedOnce("accessibility permission", placesWhenShown([&] {
                         permission.present();
                         return &permission;
                     }));
    PBHUDWindowController panel(*shell.manager);
    expectMappedOnce("quick-paste panel", placesWhenShown([&] {
                         panel.showAndActivate();
                         return &panel;
                     }));
}

namespace {

// The top-level client windows bottom to top, as the window manager stacks them.
QList<quint32> stacking()
{
    // xprop prints the list after a '#' as hexadecimal ids separated by commas, bottom of the
    // stack first.
    const QByteArray answer = X11Test::run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-notype"),
                                                                     QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    QList<quint32> windows;
    const qsizetype at = answer.indexOf('#');
    // Without a '#', indexOf gives -1 and the whole answer is split; any part that does not parse
    // as a hexadecimal number is dropped.
    for (const QByteArray &part : answer.mid(at + 1).split(',')) {
        bool ok = false;
        const quint32 window = part.trimmed().toUInt(&ok, 16);
        if (ok)
            windows.append(window);
    }
    return windows;
}

// False while either window is missing from the stacking list, so a wait on it keeps polling until
// both are managed.
bool isAbove(quint32 upper, quint32 lower)
{
    const QList<quint32> order = stacking();
    // The list runs bottom to top, so a later index means higher in the stack.
    return order.contains(upper) && order.contains(lower) && order.indexOf(upper) > order.indexOf(lower);
}

} // namespace

TEST(X11WindowPlacement, TheSearchTipStaysAboveItsOwnProgramsWindowsOnlyAndNeverOverAnAlert)
{
    ShellHarness shell;
    // Set as in the first test, so the tip is due as soon as it is asked for.
    TaviSettings::shared().setCopyTotalTimes(SearchHUDIntroWindowController::kMinimumCopies);
    QWidget own;
    own.setWindowTitle(QStringLiteral("A window of the program"));
    own.resize(500, 400);
    own.show();
    ASSERT_TRUE(X11Test::exposed(own));

    // Due while an alert is open: it waits for the alert to close.
    QMessageBox alert(QMessageBox::Warning, QStringLiteral("An alert"), QStringLiteral("Something to answer"));
    alert.setWindowModality(Qt::ApplicationModal);
    alert.show();
    ASSERT_TRUE(X11Test::exposed(alert));
    SearchHUDIntroWindowController tip;
    tip.showIfNeeded();
    // Events are run so that a tip that would show has had the chance; it is expected to be
    // waiting and hidden instead.
    shell.settle();
    EXPECT_TRUE(tip.isWaiting());
    EXPECT_FALSE(tip.isVisible());
    alert.close();
    // Closing the alert is what lets the waiting tip come up.
    ASSERT_TRUE(X11Test::exposed(tip));
    const quint32 tipWindow = quint32(tip.winId());
    // The window manager restacks windows on its own time, so the order is polled rather than read
    // once.
    EXPECT_TRUE(waitUntil([&] { return isAbove(tipWindow, quint32(own.winId())); }, 5000));

    // The program's own window, activated, stays below it; another program's window covers it.
    ASSERT_TRUE(X11Test::activate(own));
    EXPECT_TRUE(waitUntil([&] { return isAbove(tipWindow, quint32(own.winId())); }, 5000));
    X11Test::Peer other({QStringLiteral("window"), QStringLiteral("OtherProgram"), QStringLiteral("Another program")});
    // The peer prints its window id in decimal after "WINDOW:"; toUInt gives 0 when that fails,
    // which the next assertion catches.
    const quint32 otherWindow = other.waitForLine("WINDOW:").toUInt();
    ASSERT_NE(otherWindow, 0u);
    ASSERT_TRUE(X11Test::activateOther(QByteArray::number(otherWindow)));
    EXPECT_TRUE(waitUntil([&] { return isAbove(otherWindow, tipWindow); }, 5000));

    // An alert asked while the tip shows comes above it.
    ASSERT_TRUE(X11Test::activate(own));
    bool alertAbove = false;
    // Queued before showAlert, which is called only after: the check has to run while the alert is
    // open, and alertAbove is read once showAlert returns.
    QTimer::singleShot(0, &own, [&] {
        QWidget *asking = nullptr;
        // The assignment inside the condition keeps the modal widget found; if none shows within
        // five seconds, asking stays null and alertAbove stays false.
        waitUntil([&] { return (asking = QApplication::activeModalWidget()) && asking->windowHandle()->isExposed(); },
                  5000);
        if (!asking)
            return;
        alertAbove = waitUntil([&] { return isAbove(quint32(asking->winId()), tipWindow); }, 5000);
        // Closing the asking alert ends it, so that showAlert returns.
        asking->close();
    });
    showAlert(QStringLiteral("A question"), QStringLiteral("To answer now"), QStringLiteral("OK"));
    EXPECT_TRUE(alertAbove);
    tip.close();
}

TEST(X11WindowPlacement, TheQuickPastePanelKeepsItsPlaceWhileItsRowsComeAndGo)
{
    ShellHarness shell;
    // Twelve items, so that the panel's table can reach its full height of kMaxVisibleRows rows of
    // 60 px each.
    for (int i = 1; i <= 12; ++i)
        shell.copyText(QStringLiteral("item %1").arg(i));
    // Watches the panel's places from before it is shown.
    WindowPlaces places;
    PBHUDWindowController panel(*shell.manager);
    PBHUDViewController *view = panel.contentViewController();
    panel.showAndActivate();
    ASSERT_TRUE(waitUntil([&] { return view->tableHeight() == PBHUDViewController::kMaxVisibleRows * 60; }, 5000));
    const QByteArray title = panel.windowTitle().toUtf8();
    // Its place once the server has told all of it (a loaded machine tells it late).
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<QRect> seen = places.placesOf(title);
            // Only the top-left is compared, since the panel's height changes as its rows change.
            return !seen.isEmpty() && seen.last().topLeft() == panel.frameGeometry().topLeft();
        },
        5000))
        << WindowPlaces::describe(places.placesOf(title));
    // The top the server placed the panel at; each search below must leave it there.
    const int top = places.placesOf(title).last().top();
    // The searches change how many rows are shown, the middle one to no match, so the panel
    // shrinks and grows.
    for (const char *search : {"item 3", "nothing like it", "item 1"}) {
        view->searchInput->selectAll();
        // Selecting all, then Backspace, empties the field before the next search is typed.
        QTest::keyClick(view->searchInput, Qt::Key_Backspace);
        QTest::keyClicks(view->searchInput, QString::fromLatin1(search));
        ASSERT_TRUE(waitUntil([&] { return view->shownKeyword() == QString::fromLatin1(search); }, 5000));
        // Waits for the server's last place to have the new height, so the top compared is that of
        // the resized panel.
        ASSERT_TRUE(
            waitUntil([&] { return places.placesOf(title).last().height() == panel.frameGeometry().height(); }, 5000));
        EXPECT_EQ(places.placesOf(title).last().top(), top) << search;
    }
    panel.close();
}

TEST(X11WindowPlacement, AFilesPreviewSitsBesideARightDockedListAndNeverOverItsRows)
{
    ShellHarness shell;
    QTemporaryDir folder;
    // A long text file: its preview grows to show its start, once the file was read.
    const QString path = folder.filePath(QStringLiteral("notes.txt"));
    QFile notes(path);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    for (int line = 0; line < 60; ++line)
        notes.write(QByteArray(100, 'w') + "\n");
    notes.close();
    PasteboardItem copied;
    copied.setData(PasteboardType::fileURL, QUrl::fromLocalFile(path).toEncoded());
    shell.pasteboard.simulateCopy({copied});
    shell.manager->retreivePasteboardInfo();
    shell.settle();

    CategoryWindowController window(*shell.manager);
    CategoryListViewController *list = window.contentViewController();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The list's right edge is put 18 px inside the available area; for an area ending at x 1919
    // and a 400 px wide window, x is 1920 − 400 − 18 = 1502.
    window.move(area.right() + 1 - window.width() - 18, area.top() + 100);
    window.showCategory(PBCategory::all());
    ASSERT_TRUE(waitUntil([&] { return !list->isLoading() && list->numberOfRows() == 1; }, 5000));
    ASSERT_TRUE(X11Test::exposed(window));
    list->itemsTableView->selectRowAlone(0);
    PreviewPopover *popover = list->contentPopover();
    // Waits until the file is read and the preview is wider than kBox, so what is measured is the
    // grown preview.
    ASSERT_TRUE(waitUntil(
        [&] {
            return popover->isVisible() && !list->filePreviewViewController()->isLoading()
                   && popover->width() > FilePreviewViewController::kBox;
        },
        10000));
    // Lets any last move of the preview take effect before frames are compared.
    shell.settle();
    const QRect listFrame = window.frameGeometry();
    // With the list docked at the right, the preview must sit beside it and not cover any of it.
    EXPECT_FALSE(popover->frameGeometry().intersects(listFrame))
        << "preview " << popover->frameGeometry().x() << "+" << popover->width() << ", list from " << listFrame.x();
    EXPECT_TRUE(area.contains(popover->frameGeometry()));
    popover->close();
    window.close();
}

TEST(X11WindowPlacement, ATextsPreviewTakesItsContentsSizeOnOneSurface)
{
    ShellHarness shell;
    // Rich text is kept so that the HTML part of the page is shown; the setting is put back to
    // true at the end.
    TaviSettings::shared().setAlwaysCopyPlainText(false);
    // A page copied in rich mode: a heading, paragraphs and a list, far taller than 100 px as shown.
    PasteboardItem page;
    page.setData(PasteboardType::string, QByteArray("Quarterly notes"));
    page.setData(PasteboardType::html, QByteArray("<h2>Quarterly notes</h2><p>The <b>first</b> paragraph of a copied "
                                                  "page, long enough to wrap over two lines.</p><ul><li>One "
                                                  "point</li><li>Another point</li><li>A third point</li></ul><p>A "
                                                  "closing paragraph.</p>"));
    shell.pasteboard.simulateCopy({page});
    shell.manager->retreivePasteboardInfo();
    shell.settle();
    // Copied last, "Hello" is row 0 and the page row 1, as the selections below use them.
    shell.copyText(QStringLiteral("Hello"));

    CategoryWindowController window(*shell.manager);
    CategoryListViewController *list = window.contentViewController();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    window.move(area.right() + 1 - window.width() - 18, area.top() + 100);
    window.showCategory(PBCategory::all());
    ASSERT_TRUE(waitUntil([&] { return !list->isLoading() && list->numberOfRows() == 2; }, 5000));
    ASSERT_TRUE(X11Test::exposed(window));
    PreviewPopover *popover = list->contentPopover();
    QTextBrowser *browser = list->textContentViewController()->contentTextView;

    // The page: shown whole, beside the list.
    list->itemsTableView->selectRowAlone(1);
    ASSERT_TRUE(
        waitUntil([&] { return popover->isVisible() && browser->toPlainText().contains("third point"); }, 5000));
    shell.settle();
    EXPECT_GT(popover->height(), 150);
    // A scroll bar maximum of 0 means the whole document fits its view.
    EXPECT_EQ(browser->verticalScrollBar()->maximum(), 0) << "the page is cut: " << browser->document()->size().height()
                                                          << " px in a view of " << browser->viewport()->height();
    EXPECT_FALSE(popover->frameGeometry().intersects(window.frameGeometry()));
    EXPECT_TRUE(area.contains(popover->frameGeometry()));

    // One word: a small preview of one surface, the text's, up to the popover's border.
    list->itemsTableView->selectRowAlone(0);
    ASSERT_TRUE(
        waitUntil([&] { return popover->isVisible() && browser->toPlainText() == QStringLiteral("Hello"); }, 5000));
    shell.settle();
    EXPECT_LT(popover->width(), 150);
    // The grab is checked at 1 and 3 px in from each edge: every pixel there must be the text
    // view's Base colour, so no other surface lies between the text and the popover's border.
    const QImage shown = popover->grab().toImage();
    const QRgb surface = browser->palette().color(QPalette::Base).rgb();
    for (int x = 1; x < shown.width() - 1; ++x) {
        for (int y : {1, 3, shown.height() - 4, shown.height() - 2})
            ASSERT_EQ(shown.pixel(x, y) | 0xFF000000u, surface | 0xFF000000u) << "at " << x << "," << y;
    }
    // Columns are checked like the rows above; the outermost pixels, at 0 and the last index, are
    // left out of both.
    for (int y = 1; y < shown.height() - 1; ++y) {
        for (int x : {1, 3, shown.width() - 4, shown.width() - 2})
            ASSERT_EQ(shown.pixel(x, y) | 0xFF000000u, surface | 0xFF000000u) << "at " << x << "," << y;
    }
    popover->close();
    window.close();
    // Puts back the plain-text setting changed at the start of this test.
    TaviSettings::shared().setAlwaysCopyPlainText(true);
}
