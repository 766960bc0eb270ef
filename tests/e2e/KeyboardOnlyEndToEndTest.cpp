// The real program on a desktop without a tray, used with the keyboard alone: the quick-paste
// panel's hot key, Tab to its menu button, the menu by Space, the Menu key or Shift+F10,
// Preferences closed by Escape and by Ctrl+W, and Quit; the color bar reached from the menu, a
// category's list opened from it and an item copied back, and Escape giving the keys back.

#include "EndToEndSupport.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace EndToEnd;

namespace {

bool isShown(const QString &titlePattern)
{
    return !xdotoolOutput(
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), titlePattern})
                .isEmpty();
}

bool key(const QString &chord) { return xdotool({QStringLiteral("key"), chord}); }

QByteArray clipboardText()
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    if (!xclip.waitForFinished(5000))
        return {};
    return xclip.readAllStandardOutput();
}

// The panel, its menu by keys, and the menu's "Go to the Color Bar" by its underlined letter.
// Empty once the bar has the keyboard; else the step that did not happen.
std::string goToTheColorBar()
{
    if (const std::string panel = showPanelByHotKey(); !panel.empty())
        return panel;
    if (!key(QStringLiteral("Tab")) || !key(QStringLiteral("Menu")) || !waitUntil([] { return isMenuShown(); }, 5000))
        return "the panel's menu did not open; the keys go to " + activeWindowName().toStdString();
    if (!key(QStringLiteral("b")) || !waitUntil([] { return activeWindowName() == "TaviPaste Color Bar"; }, 10000))
        return "the bar did not take the keyboard; it went to " + activeWindowName().toStdString();
    return {};
}

} // namespace

TEST(EndToEnd, WithoutATrayOrAMouseTheKeysReachTheMenuPreferencesAndQuit)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !hasProgram("xdotool"))
        GTEST_SKIP() << "needs an X display with xdotool";
    TaviSession session;
    const QProcessEnvironment environment = isolatedEnvironment(session);
    writeDefaults(environment, {{QStringLiteral("noAutoLaunchHint"), true}});
    const QString stateHome = environment.value(QStringLiteral("XDG_STATE_HOME"));
    const LogsOnFailure logs(stateHome);
    auto tavi = std::make_unique<Child>(QStringLiteral(TAVI_EXECUTABLE), QStringList(), environment);
    ASSERT_TRUE(waitUntil([&] { return logContains(stateHome, "TaviPaste is running"); }, 15000))
        << "TaviPaste did not start";

    // The panel opens with its search field focused; Tab reaches the menu button, Space opens the
    // menu, Escape closes it.
    ASSERT_EQ(showPanelByHotKey(), "");
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(key(QStringLiteral("space")));
    ASSERT_TRUE(waitUntil([] { return isMenuShown(); }, 5000)) << "Tab and Space did not open the menu";
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(waitUntil([] { return !isMenuShown(); }, 5000));

    // The Menu key and Shift+F10 open it too; its fourth entry from the end is Preferences.
    for (const QString &chord : {QStringLiteral("Menu"), QStringLiteral("shift+F10")}) {
        ASSERT_TRUE(key(chord));
        ASSERT_TRUE(waitUntil([] { return isMenuShown(); }, 5000)) << qPrintable(chord) << " did not open the menu";
        ASSERT_TRUE(key(QStringLiteral("Escape")));
        ASSERT_TRUE(waitUntil([] { return !isMenuShown(); }, 5000));
    }
    ASSERT_TRUE(key(QStringLiteral("Menu")));
    ASSERT_TRUE(waitUntil([] { return isMenuShown(); }, 5000));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"),
                         QStringLiteral("Up"), QStringLiteral("Return")}));
    ASSERT_TRUE(waitUntil([] { return isShown(QStringLiteral("^TaviPaste Preferences$")); }, 10000))
        << "Preferences did not open from the menu";

    // Escape closes Preferences; so does Ctrl+W.
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    EXPECT_TRUE(waitUntil([] { return !isShown(QStringLiteral("^TaviPaste Preferences$")); }, 5000))
        << "Escape did not close Preferences";
    ASSERT_EQ(showPanelByHotKey(), "");
    // (In the search field the key opens the field's own menu.)
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(key(QStringLiteral("shift+F10")));
    ASSERT_TRUE(waitUntil([] { return isMenuShown(); }, 5000));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"),
                         QStringLiteral("Up"), QStringLiteral("Return")}));
    ASSERT_TRUE(waitUntil([] { return isShown(QStringLiteral("^TaviPaste Preferences$")); }, 10000));
    ASSERT_TRUE(key(QStringLiteral("ctrl+w")));
    EXPECT_TRUE(waitUntil([] { return !isShown(QStringLiteral("^TaviPaste Preferences$")); }, 5000))
        << "Ctrl+W did not close Preferences";

    // Quit, the menu's last entry.
    ASSERT_EQ(showPanelByHotKey(), "");
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(key(QStringLiteral("space")));
    ASSERT_TRUE(waitUntil([] { return isMenuShown(); }, 5000));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")}));
    ASSERT_TRUE(tavi->waitForExit(30000)) << "Quit did not quit";
    EXPECT_EQ(tavi->process().exitCode(), 0);
    const QList<QByteArray> last = lastLogLines(stateHome, 1);
    EXPECT_TRUE(!last.isEmpty() && last.last().contains("History saved"));
}

TEST(EndToEnd, WithoutAMouseTheColorBarOpensACategoryAndGivesTheKeysBack)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !hasProgram("xdotool") || !hasProgram("xclip")
        || !hasProgram("xmessage"))
        GTEST_SKIP() << "needs an X display with xdotool, xclip and xmessage";
    TaviSession session;
    const QProcessEnvironment environment = isolatedEnvironment(session);
    writeDefaults(environment, {{QStringLiteral("noAutoLaunchHint"), true}});
    const QString stateHome = environment.value(QStringLiteral("XDG_STATE_HOME"));
    const LogsOnFailure logs(stateHome);
    const QString dataHome = environment.value(QStringLiteral("XDG_DATA_HOME"));
    Child tavi(QStringLiteral(TAVI_EXECUTABLE), QStringList(), environment);
    ASSERT_TRUE(waitUntil([&] { return logContains(stateHome, "TaviPaste is running"); }, 15000))
        << "TaviPaste did not start";
    auto first = copyWithXclip("first text");
    ASSERT_TRUE(waitUntil([&] { return storedItems(dataHome) == 1; }, 10000));
    auto second = copyWithXclip("second text");
    ASSERT_TRUE(waitUntil([&] { return storedItems(dataHome) == 2; }, 10000));
    // The program the user works in.
    Child user(QStringLiteral("xmessage"),
               {QStringLiteral("-title"), QStringLiteral("The user's program"), QStringLiteral("typing here")},
               xcbEnvironment());
    QByteArray userWindow;
    ASSERT_TRUE(waitUntil(
        [&] {
            userWindow = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--name"), QStringLiteral("^The user's program$")});
            return !userWindow.isEmpty();
        },
        10000));
    userWindow = userWindow.split('\n').first();
    ASSERT_TRUE(activateOther(userWindow));

    // The menu's entry gives the bar the keyboard; Escape gives it back to the user's program.
    ASSERT_EQ(goToTheColorBar(), "");
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    EXPECT_TRUE(waitUntil([&] { return xdotoolOutput({QStringLiteral("getactivewindow")}) == userWindow; }, 10000))
        << "the keys went to " << activeWindowName().constData();

    // Down to the Text row, Return opens its list, whose second row Return copies back.
    ASSERT_EQ(goToTheColorBar(), "");
    ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(waitUntil([] { return activeWindowName() == "TaviPaste"; }, 10000))
        << "no list took the keyboard: " << activeWindowName().constData();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100"),
                         QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}));
    EXPECT_TRUE(waitUntil([] { return clipboardText() == "first text"; }, 10000))
        << "the clipboard holds " << clipboardText().constData();
    stop(*first);
    stop(*second);
}
