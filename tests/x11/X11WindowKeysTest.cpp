// The usual keys of the program's windows, pressed on the real X server: Return activates the
// button drawn as the default, Ctrl+W closes, Tab goes through every control in the order shown,
// and the Menu key opens the selected row's menu.

#include "X11TestSupport.h"

#include "colorbar/CategoryEditWindowController.h"
#include "controls/ClickedCollectionView.h"
#include "controls/ContextMenuKey.h"
#include "core/Alert.h"
#include "history/ItemSheets.h"
#include "history/ListWindowHarness.h"
#include "support/TestEnvironment.h"

#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace X11Test;

namespace {

bool xdotool(const QStringList &arguments)
{
    bool ok = false;
    run(QStringLiteral("xdotool"), arguments, {}, &ok);
    return ok;
}

bool keys(const QStringList &chords)
{
    return xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")} + chords);
}

bool activate(QWidget &window)
{
    return xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window.winId())})
           && waitUntil([&] { return window.isActiveWindow(); }, 5000);
}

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
