// The real program on a desktop without a tray, used with the keyboard alone: the quick-paste
// panel's hot key, Tab to its menu button, the menu by Space, the Menu key or Shift+F10,
// Preferences closed by Escape and by Ctrl+W, and Quit.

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

} // namespace

TEST(EndToEnd, WithoutATrayOrAMouseTheKeysReachTheMenuPreferencesAndQuit)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !hasProgram("xdotool"))
        GTEST_SKIP() << "needs an X display with xdotool";
    TaviSession session;
    const QProcessEnvironment environment = isolatedEnvironment(session);
    writeDefaults(environment, {{QStringLiteral("noAutoLaunchHint"), true}});
    const QString stateHome = environment.value(QStringLiteral("XDG_STATE_HOME"));
    auto tavi = std::make_unique<Child>(QStringLiteral(TAVI_EXECUTABLE), QStringList(), environment);
    ASSERT_TRUE(waitUntil([&] { return logContains(stateHome, "TaviPaste is running"); }, 15000))
        << "TaviPaste did not start";

    // The panel opens with its search field focused; Tab reaches the menu button, Space opens the
    // menu, Escape closes it.
    ASSERT_TRUE(key(QStringLiteral("super+j")));
    ASSERT_TRUE(waitUntil([] { return isShown(QStringLiteral("^TaviPaste$")); }, 10000)) << "no panel";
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
    ASSERT_TRUE(key(QStringLiteral("super+j")));
    ASSERT_TRUE(waitUntil([] { return isShown(QStringLiteral("^TaviPaste$")); }, 10000));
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
    ASSERT_TRUE(key(QStringLiteral("super+j")));
    ASSERT_TRUE(waitUntil([] { return isShown(QStringLiteral("^TaviPaste$")); }, 10000));
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(key(QStringLiteral("space")));
    ASSERT_TRUE(waitUntil([] { return isMenuShown(); }, 5000));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")}));
    ASSERT_TRUE(tavi->waitForExit(15000)) << "Quit did not quit";
    EXPECT_EQ(tavi->process().exitCode(), 0);
    const QList<QByteArray> last = lastLogLines(stateHome, 1);
    EXPECT_TRUE(!last.isEmpty() && last.last().contains("History saved"));
    if (HasFailure())
        printLogs(stateHome);
}
