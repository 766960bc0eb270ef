// The usual keys of the program's windows, pressed on the real X server: Return activates the
// button drawn as the default, Ctrl+W closes, Tab goes through every control in the order shown,
// the Menu key opens the selected row's menu, and the color bar, given the keyboard, is walked by
// the arrows and gives the keyboard back.

#include "X11TestSupport.h"

#include "colorbar/CategoryCellView.h"
#include "colorbar/CategoryEditWindowController.h"
#include "colorbar/ColorBarMetrics.h"
#include "colorbar/ColorBarScenes.h"
#include "colorbar/MainViewController.h"
#include "colorbar/MainWindowController.h"
#include "colorbar/PBScreenMonitor.h"
#include "controls/SceneRegistry.h"
#include "controls/ClickedCollectionView.h"
#include "controls/ContextMenuKey.h"
#include "core/Alert.h"
#include "core/TaviSettings.h"
#include "history/CategoryListViewController.h"
#include "history/CategoryWindowController.h"
#include "history/ItemSheets.h"
#include "history/ListWindowHarness.h"
#include "history/PBHUDWindowController.h"
#include "platform/NotificationCenter.h"
#include "shell/AppActivation.h"
#include "support/TestEnvironment.h"

#include <QLineEdit>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWindow>
#include <QScopeGuard>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace X11Test;

namespace {

bool click(QWidget *widget, const QPoint &at)
{
    const QPoint global = widget->mapToGlobal(at);
    return xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
}

} // namespace

TEST(X11WindowKeys, ReturnAfterClickingAColourSwatchSavesTheNewCategoryOnce)
{
    ShellHarness shell;
    QStringList alerts;
    setAlertResponder([&](const AlertRequest &request) {
        alerts.append(request.messageText + QLatin1Char(' ') + request.informativeText);
        return ModalResponse::alertFirstButtonReturn;
    });
    const auto noResponder = qScopeGuard([] { setAlertResponder({}); });
    CategoryEditWindowController window(*shell.categories);
    window.present();
    ASSERT_TRUE(activate(window));
    window.nameField()->setFocus();
    ASSERT_TRUE(
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("Work")}));
    ASSERT_TRUE(waitUntil([&] { return window.nameField()->text() == QStringLiteral("Work"); }, 5000));
    ClickedCollectionView *swatches = window.colorsCollectionView();
    const QRect third = swatches->visualRect(swatches->model()->index(2, 0));
    ASSERT_TRUE(click(swatches->viewport(), third.center()));
    ASSERT_TRUE(waitUntil([&] { return window.selectedSwatches() == QList<int>{2}; }, 5000));
    ASSERT_TRUE(keys({QStringLiteral("Return")}));
    const auto named = [&] {
        int count = 0;
        for (const PBCategory &category : shell.categories->categories())
            count += category.name() == QStringLiteral("Work");
        return count;
    };
    EXPECT_TRUE(waitUntil([&] { return named() == 1; }, 5000))
        << "Return after a swatch did not save: " << alerts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }, 5000));

    // In the name field Return saves too, once.
    window.present();
    ASSERT_TRUE(activate(window));
    window.selectSwatch(3);
    window.nameField()->setFocus();
    ASSERT_TRUE(
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("Home")}));
    ASSERT_TRUE(waitUntil([&] { return window.nameField()->text().endsWith(QStringLiteral("Home")); }, 5000));
    ASSERT_TRUE(keys({QStringLiteral("Return")}));
    EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }, 5000));
    int homes = 0;
    for (const PBCategory &category : shell.categories->categories())
        homes += category.name().endsWith(QStringLiteral("Home"));
    EXPECT_EQ(homes, 1);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(QLatin1Char('\n')).toStdString();
}

TEST(X11WindowKeys, ReturnInRecognizedTextCopiesTheText)
{
    ShellHarness shell;
    auto *sheet = new ImageOCRResultVC(shell.pasteboard, nullptr);
    const QPointer<ImageOCRResultVC> guard(sheet);
    sheet->setWindowModality(Qt::NonModal);
    sheet->show();
    ASSERT_TRUE(activate(*sheet));
    sheet->setResult(QStringLiteral("recognized words"));
    ASSERT_TRUE(keys({QStringLiteral("Return")}));
    EXPECT_TRUE(waitUntil([&] { return shell.clipboardText() == QStringLiteral("recognized words"); }, 5000))
        << "Return did not copy the text";
    EXPECT_TRUE(waitUntil([&] { return !guard || !guard->isVisible(); }, 5000));
    delete guard.data();
}

TEST(X11WindowKeys, TheListIsWalkedByTabItsRowMenuOpensByKeyAndCtrlWClosesIt)
{
    ShellHarness shell;
    const ContextMenuKey menuKey; // as the program installs it at start
    ListWindow list(shell, {QStringLiteral("one"), QStringLiteral("two")});
    CategoryListViewController *view = list.view;
    ASSERT_TRUE(activate(list.window));
    list.activate();
    view->itemSearchTextfield->setFocus();

    // Tab goes from the search field to the rows; back from the field to the header's buttons,
    // the close button last among them.
    ASSERT_TRUE(keys({QStringLiteral("Tab")}));
    ASSERT_TRUE(waitUntil([&] { return view->itemsTableView->hasFocus(); }, 5000));
    ASSERT_TRUE(keys({QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab")}));
    ASSERT_TRUE(waitUntil([&] { return view->closeBtn->hasFocus(); }, 5000));
    ASSERT_TRUE(keys({QStringLiteral("shift+Tab")}));
    ASSERT_TRUE(waitUntil([&] { return view->settingsBtn->hasFocus(); }, 5000));

    // The Menu key and Shift+F10 on the rows open the selected row's menu.
    view->itemsTableView->setFocus();
    view->itemsTableView->selectRowAlone(1);
    for (const QString &chord : {QStringLiteral("Menu"), QStringLiteral("shift+F10")}) {
        ASSERT_TRUE(keys({chord}));
        EXPECT_TRUE(waitUntil([&] { return view->rightClickMenu->isVisible(); }, 5000)) << qPrintable(chord);
        EXPECT_EQ(view->menuTarget().clickedRow, 1);
        ASSERT_TRUE(keys({QStringLiteral("Escape")}));
        ASSERT_TRUE(waitUntil([&] { return !view->rightClickMenu->isVisible(); }, 5000));
    }

    ASSERT_TRUE(keys({QStringLiteral("ctrl+w")}));
    EXPECT_TRUE(waitUntil([&] { return !list.window.isVisible(); }, 5000));
}

TEST(X11WindowKeys, TheColorBarTakesTheKeyboardWhenAskedAndGivesItBack)
{
    auto *shell = new ShellHarness; // kept: the shared list window is made on its history
    removeWhenTheTestsEnd(shell->home->root());
    const ContextMenuKey menuKey;
    SceneRegistry::shared().registerScene(QStringLiteral("Main"), QStringLiteral("CategoryWindowController"),
                                          [shell] { return new CategoryWindowController(*shell->manager); });
    ColorBarScenes::registerAll();
    TaviSettings::shared().setBarPosition(PBColorBarPosition::left);
    TaviSettings::shared().setBarSize(PBColorBarSize::medium);
    TaviSettings::shared().setNeedAutoHideColorBar(true);
    TaviSettings::shared().setHideColorBarDuration(0.3);
    QScreen *screen = QGuiApplication::primaryScreen();
    PBScreenMonitor::shared().setCurrentScreen(screen);
    // The pointer away from the bar, so that no row opens under it.
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(screen->geometry().center().x()),
                         QString::number(screen->geometry().center().y())}));
    QWidget user;
    user.setWindowTitle(QStringLiteral("The window the user works in"));
    user.setGeometry(600, 300, 300, 200);
    user.show();
    ASSERT_TRUE(activate(user));
    MainWindowController window(*shell->categories, *shell->manager, PBScreenMonitor::shared());
    window.showBar();
    ASSERT_TRUE(exposed(window));
    MainViewController *bar = window.contentViewController();
    const ColorBarMetrics metrics = ColorBarMetrics::current();
    // Shown, the bar took nothing; auto-hidden, it goes.
    EXPECT_TRUE(user.isActiveWindow());
    EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }, 5000));

    // Asked, it comes back with the keyboard on its first row, open, and stays while it has it.
    ASSERT_TRUE(bar->takeKeyboard());
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }, 5000)) << "the bar was not activated";
    CategoryCellView *all = bar->rowView(0);
    EXPECT_TRUE(waitUntil([&] { return all->hasFocus() && all->isContentVisible(); }, 3000));
    EXPECT_EQ(window.width(), metrics.expandedWidth);
    EXPECT_FALSE(bar->isHideTimerArmed());

    // The arrows, Home and End walk the rows and the add button.
    ASSERT_TRUE(keys({QStringLiteral("Down")}));
    CategoryCellView *text = bar->rowView(1);
    EXPECT_TRUE(
        waitUntil([&] { return text->hasFocus() && text->isContentVisible() && !all->isContentVisible(); }, 3000));
    ASSERT_TRUE(keys({QStringLiteral("End")}));
    EXPECT_TRUE(
        waitUntil([&] { return window.focusWidget() && window.focusWidget()->objectName() == "addImageView"; }, 3000));
    ASSERT_TRUE(keys({QStringLiteral("Home"), QStringLiteral("Up"), QStringLiteral("Down")}));
    EXPECT_TRUE(waitUntil([&] { return text->hasFocus() && text->isContentVisible(); }, 3000));

    // The Menu key and Shift+F10 open the row's menu beside it; the row stays open.
    for (const QString &chord : {QStringLiteral("Menu"), QStringLiteral("shift+F10")}) {
        ASSERT_TRUE(keys({chord}));
        QMenu *menu = bar->rowMenu(1);
        EXPECT_TRUE(waitUntil([&] { return menu->isVisible(); }, 3000)) << qPrintable(chord);
        EXPECT_GE(menu->geometry().left(), text->mapToGlobal(text->tabGeometry().topRight()).x());
        EXPECT_TRUE(text->isContentVisible());
        ASSERT_TRUE(keys({QStringLiteral("Escape")}));
        ASSERT_TRUE(waitUntil([&] { return !menu->isVisible() && text->hasFocus(); }, 3000));
    }

    // Escape gives the keyboard back; the rows close and take no focus until asked again.
    ASSERT_TRUE(keys({QStringLiteral("Escape")}));
    EXPECT_TRUE(waitUntil([&] { return user.isActiveWindow(); }, 5000)) << "the keyboard did not go back";
    EXPECT_TRUE(waitUntil([&] { return window.width() == metrics.barWidth && !text->isContentVisible(); }, 3000));
    EXPECT_EQ(text->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(waitUntil([&] { return bar->isHideTimerArmed() || !window.isVisible(); }, 3000));

    // Return on the add button opens the new-category window.
    ASSERT_TRUE(bar->takeKeyboard());
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }, 5000));
    ASSERT_TRUE(keys({QStringLiteral("End"), QStringLiteral("Return")}));
    CategoryEditWindowController *editor = bar->categoryColorPickWindowController();
    EXPECT_TRUE(waitUntil([&] { return editor->isVisible() && editor->isActiveWindow(); }, 5000));
    editor->close();

    // Return on a row opens its list, which takes the keyboard.
    ASSERT_TRUE(bar->takeKeyboard());
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }, 5000));
    ASSERT_TRUE(keys({QStringLiteral("Down"), QStringLiteral("Return")}));
    EXPECT_TRUE(waitUntil(
        [] {
            CategoryWindowController *list = existingCategoryWindowController();
            return list && list->isVisible() && list->isActiveWindow();
        },
        5000));
    CategoryWindowController *list = existingCategoryWindowController();
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->contentViewController()->category);
    EXPECT_EQ(list->contentViewController()->category->type(), PBDefaultCategory::text);
    list->close();
    TaviSettings::shared().setNeedAutoHideColorBar(false);
}

// Qt reports the program inactive a while after its last window lost the keyboard (it waits for
// one of its windows to take it). The quick-paste panel, brought up by a hot key in that while and
// not yet given the keyboard by the window manager, stays up; left once it had the keyboard, it
// closes.
TEST(X11WindowKeys, TheQuickPastePanelClosesWhenLeftNotOnALeavingThatBeganBeforeItCameUp)
{
    ShellHarness shell;
    // As the program announces leaving.
    QObject announcer;
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &announcer, [](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            AppActivation::postWillResignActive();
    });
    Peer field({QStringLiteral("field")});
    const QByteArray fieldWindow = field.waitForLine("READY:");
    ASSERT_FALSE(fieldWindow.isEmpty());
    const auto leaveForTheField = [&] { return activateOther(fieldWindow); };

    QWidget ours;
    ours.resize(200, 100);
    ours.show();
    ASSERT_TRUE(activate(ours));
    ASSERT_TRUE(leaveForTheField());
    // The window manager has not focused it yet, as on a loaded machine.
    PBHUDWindowController panel(*shell.manager);
    panel.setAttribute(Qt::WA_ShowWithoutActivating);
    panel.show();
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }, 5000));
    EXPECT_TRUE(panel.isVisible()) << "closed on a leaving that began before it came up";

    ASSERT_TRUE(activate(panel));
    ASSERT_TRUE(leaveForTheField());
    EXPECT_TRUE(waitUntil([&] { return !panel.isVisible(); }, 5000)) << "left, it stayed up";
}
