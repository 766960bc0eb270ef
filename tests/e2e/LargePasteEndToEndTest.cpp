// Pasting a large item: its stored data are read off the GUI thread, so the program keeps
// answering while the paste reaches another program's text field.

#include "EndToEndSupport.h"

#include "WindowPing.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace EndToEnd;

// Well below the 900 ms the read of such an item on the GUI thread held it under load.
constexpr double kLongestAnswerMs = 500;

} // namespace

TEST(EndToEnd, ADigitKeyPastesA50MBItemWhileTheProgramKeepsAnswering)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !hasProgram("xdotool") || !hasProgram("xclip"))
        GTEST_SKIP() << "needs an X display with xdotool and xclip";

    TaviSession session;
    const QProcessEnvironment environment = isolatedEnvironment(session);
    writeDefaults(environment, {{QStringLiteral("quickPasteEnable"), true}});

    Child field(QStringLiteral(TAVI_X11_PEER), {QStringLiteral("field")}, xcbEnvironment());
    const std::optional<QByteArray> fieldWindow = field.waitForLine("READY:");
    ASSERT_TRUE(fieldWindow) << "the text field did not start";

    auto tavi = std::make_unique<Child>(QStringLiteral(TAVI_EXECUTABLE), QStringList(), environment);
    const QString stateHome = environment.value(QStringLiteral("XDG_STATE_HOME"));
    ASSERT_TRUE(waitUntil([&] { return logContains(stateHome, "TaviPaste is running"); }, 15000))
        << "TaviPaste did not start";

    // 50 MB of text whose start the field shows (a line edit keeps 32767 characters).
    QByteArray text("the start of a large copy ");
    text += QByteArray(50 * 1024 * 1024 - text.size(), 'x');
    const QString dataHome = environment.value(QStringLiteral("XDG_DATA_HOME"));
    auto large = copyWithXclip(text);
    ASSERT_TRUE(waitUntil([&] { return storedItems(dataHome) == 1; }, 60000)) << "the large copy was not stored";
    stop(*large); // the clipboard is empty again: only the paste can fill the field

    Bench::WindowPing ping;
    ASSERT_TRUE(ping.start(tavi->process().processId(), 15000));
    ASSERT_TRUE(activateOther(*fieldWindow));
    ping.reset();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+1")}));
    EXPECT_TRUE(field.waitForValue("TEXT:", text.left(32767), 60000)) << "the digit key did not paste";
    const std::optional<Bench::WindowPing::Report> answers = ping.report();
    ASSERT_TRUE(answers) << "the ping client did not answer";
    std::printf("longest answer during the paste: %.0f ms, %.0f ms less the waits for a processor (%lld pings)\n",
                answers->longestMs, answers->ownMs, answers->pings);
    EXPECT_GT(answers->pings, 0);
    // Judged less the time the program's GUI thread and the ping client waited for a processor,
    // which a loaded machine alone makes long (525 ms at load 35 in a plain build).
    EXPECT_LT(answers->ownMs, kLongestAnswerMs);

    tavi.reset();
    if (HasFailure())
        printLogs(stateHome);
}
