// Preferences' tables by keys on the real X server: Tab leaves a table instead of walking its
// cells, reaches the controls of the category table row by row and the buttons under it, Space
// toggles a row's box and the keys stay on that box when the rows are made again, and Return opens
// a row as a double-click does.

#include "X11TestSupport.h"

#include "colorbar/CategoryEditWindowController.h"
#include "colorbar/ColorBarScenes.h"
#include "core/PBCategoryManager.h"
#include "core/TaviSettings.h"
#include "history/ListWindowHarness.h"
#include "platform/Strings.h"
#include "preferences/BlacklistViewController.h"
#include "preferences/CategorySettingViewController.h"
#include "preferences/PreferencesScenes.h"
#include "shell/ShellSeams.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace X11Test;

namespace {

QWidget *preferencesWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->findChild<CategorySettingViewController *>())
            return widget;
    return nullptr;
}

// Presses Tab until `reached` holds, at most `limit` times; the widgets passed on the way.
QStringList tabUntil(const std::function<bool()> &reached, int limit)
{
    QStringList passed;
    for (int i = 0; i < limit && !reached(); ++i) {
        QWidget *focused = QApplication::focusWidget();
        passed.append(focused ? focused->accessibleName() + QLatin1Char('/') + focused->objectName()
                              : QStringLiteral("nothing"));
        const QWidget *before = focused;
        if (!keys({QStringLiteral("Tab")}))
            break;
        waitUntil([&] { return QApplication::focusWidget() != before; }, 2000);
    }
    return passed;
}

void showPane(QTabWidget *tabs, QWidget *pane)
{
    for (int index = 0; index < tabs->count(); ++index)
        if (tabs->widget(index) == pane || tabs->widget(index)->isAncestorOf(pane))
            tabs->setCurrentIndex(index);
}

CategoryEditWindowController *shownEditor()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *editor = qobject_cast<CategoryEditWindowController *>(widget); editor && editor->isVisible())
            return editor;
    return nullptr;
}

bool isHidden(ShellHarness &shell, const QString &name)
{
    for (const PBCategory &category : shell.manager->categoryManager().categories())
        if (category.name() == name)
            return category.isHidden();
    return false;
}

} // namespace

TEST(X11PreferencesKeys, TabLeavesTheTablesAndReachesEveryControlOfTheCategoryRows)
{
    ShellHarness shell;
    TaviSettings::shared().setNeedShowHideCategoryTips(false); // no hint window takes the keys
    TaviSettings::shared().setBlackList({QStringLiteral("org.example.Editor")});
    TaviSettings::shared().setAlreadyShowTutorial(true); // nor the tour
    PreferencesScenes::registerAll(*shell.manager, TaviSettings::shared());
    ColorBarScenes::registerAll(); // the category window
    shell.launchWith({QStringLiteral("one")});
    ShellSeams::shared().showPreferencesWindow();
    QWidget *window = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (window = preferencesWindow()) != nullptr; }, 5000));
    ASSERT_TRUE(activate(*window));
    auto *tabs = window->findChild<QTabWidget *>();
    auto *pane = window->findChild<CategorySettingViewController *>();
    showPane(tabs, pane);
    ASSERT_TRUE(waitUntil([&] { return pane->isVisible(); }, 5000));
    pane->listTableView->setFocus();

    // The row of Text: its box says what it does, and Space hides the category; the keys stay on
    // the box of the row made again.
    const QString showText = L("Settings.Category.Display.name").arg(QStringLiteral("Text"));
    const auto onShowText = [&] {
        QWidget *focused = QApplication::focusWidget();
        return focused && focused->accessibleName() == showText;
    };
    QStringList passed = tabUntil(onShowText, 12);
    ASSERT_TRUE(onShowText()) << passed.join(QStringLiteral(", ")).toStdString();
    auto *box = qobject_cast<QCheckBox *>(QApplication::focusWidget());
    ASSERT_TRUE(box && box->isChecked());
    ASSERT_TRUE(keys({QStringLiteral("space")}));
    EXPECT_TRUE(waitUntil([&] { return isHidden(shell, QStringLiteral("Text")); }, 5000));
    EXPECT_TRUE(waitUntil(
        [&] {
            auto *now = qobject_cast<QCheckBox *>(QApplication::focusWidget());
            return now && now != box && now->accessibleName() == showText && !now->isChecked();
        },
        5000))
        << "the keys did not stay on the row's box";
    ASSERT_TRUE(keys({QStringLiteral("space")}));
    EXPECT_TRUE(waitUntil([&] { return !isHidden(shell, QStringLiteral("Text")); }, 5000));

    // Return on a row opens it, as a double-click does.
    pane->listTableView->setFocus();
    ASSERT_TRUE(keys({QStringLiteral("Home"), QStringLiteral("Down"), QStringLiteral("Return")}));
    CategoryEditWindowController *editor = nullptr;
    EXPECT_TRUE(waitUntil([&] { return (editor = shownEditor()) != nullptr; }, 5000)) << "Return opened no row";
    if (editor) {
        EXPECT_EQ(editor->category() ? editor->category()->name() : QString(), QStringLiteral("Text"));
        editor->close();
    }
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }, 5000));
    box = pane->findChild<QCheckBox *>();
    pane->listTableView->setFocus();
    passed = tabUntil(onShowText, 12);
    ASSERT_TRUE(onShowText()) << passed.join(QStringLiteral(", ")).toStdString();

    // On through the rows to the buttons under the table, and out of the pane.
    passed = tabUntil([&] { return pane->btnClearAll->hasFocus(); }, 60);
    ASSERT_TRUE(pane->btnClearAll->hasFocus()) << passed.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(passed.contains(L("Settings.Category.Lock.name").arg(QStringLiteral("Text")) + QLatin1Char('/')))
        << passed.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(passed.contains(pane->btnAddCategory->accessibleName() + QStringLiteral("/btnAddCategory")));
    ASSERT_TRUE(keys({QStringLiteral("Tab")}));
    EXPECT_TRUE(waitUntil([&] { return !pane->isAncestorOf(QApplication::focusWidget()); }, 2000))
        << "Tab stayed in the category pane";

    // The ignored applications: a row is read by its application's name, and Tab goes on to the
    // buttons.
    auto *blacklist = window->findChild<BlacklistViewController *>();
    showPane(tabs, blacklist);
    ASSERT_TRUE(waitUntil([&] { return blacklist->isVisible(); }, 5000));
    QTableWidget *applications = blacklist->listTableView;
    ASSERT_EQ(applications->rowCount(), 1);
    EXPECT_EQ(applications->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("org.example.Editor"));
    applications->setFocus();
    ASSERT_TRUE(keys({QStringLiteral("Down"), QStringLiteral("Tab")}));
    EXPECT_TRUE(waitUntil([&] { return qobject_cast<QPushButton *>(QApplication::focusWidget()); }, 2000))
        << "Tab stayed in the applications' table";
    TaviSettings::shared().setBlackList({});
    TaviSettings::shared().setNeedShowHideCategoryTips(true);
}
