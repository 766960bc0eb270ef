// Homes on one sync folder, each a real TaviPaste with a display of its own, where one home's
// profile is a copy of another's or comes back from a backup, or where someone with the
// passphrase drops a forged snapshot into a device's folder: every copy of every home reaches
// every other, and a home that joins later.

#include "EndToEndSupport.h"
#include "SyncEndToEndSupport.h"
#include "TaviSession.h"

#include "core/sync/SyncFolder.h"
#include "core/sync/SyncSegment.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace SyncEndToEnd;

namespace {
constexpr int kArrivalMs = 60000;

// One sync folder and the homes that use it, each with its display's clipboard.
class SyncedHomes {
public:
    SyncedHomes()
    {
        QDir().mkpath(folder());
        key = *SyncFolder(folder()).join(QStringLiteral("homes"), SyncKey::Cost::minimal()).key;
    }
    QString folder() const { return m_shared.filePath(QStringLiteral("sync")); }
    // A home on a display of its own (nothing there when it starts: it captures no one's copy).
    QProcessEnvironment home(TaviSession &session, const QString &display)
    {
        QProcessEnvironment environment = session.environment();
        if (!display.isEmpty())
            environment.insert(QStringLiteral("DISPLAY"), display);
        setUpSync(environment, folder(), key);
        return environment;
    }
    // The home's TaviPaste, once it runs.
    static std::unique_ptr<TaviProcess> start(const QProcessEnvironment &environment)
    {
        const QString stateHome = environment.value(QStringLiteral("XDG_STATE_HOME"));
        const int before = EndToEnd::logCount(stateHome, "TaviPaste is running");
        auto tavi = std::make_unique<TaviProcess>(environment);
        if (!waitUntil([&] { return EndToEnd::logCount(stateHome, "TaviPaste is running") > before; }, 30000)) {
            ADD_FAILURE() << "TaviPaste did not start";
            EndToEnd::printLogs(stateHome);
        }
        return tavi;
    }
    // Copied on the home's display, and in its history.
    ::testing::AssertionResult copy(const QProcessEnvironment &environment, const QByteArray &text)
    {
        m_copiers.push_back(copyOn(environment, text));
        if (!waitUntil([&] { return storedCopies(environment, text) == 1; }, 20000))
            return ::testing::AssertionFailure() << "not kept where it was copied: " << text.constData();
        return ::testing::AssertionSuccess();
    }
    // Every text in every home's history, once.
    static ::testing::AssertionResult everywhere(const QList<QProcessEnvironment> &homes,
                                                 const QList<QByteArray> &texts)
    {
        for (const QByteArray &text : texts)
            for (int i = 0; i < homes.size(); ++i)
                if (!waitUntil([&] { return storedCopies(homes[i], text) == 1; }, kArrivalMs))
                    return ::testing::AssertionFailure()
                           << "home " << i << " has " << storedCopies(homes[i], text) << " of " << text.constData();
        return ::testing::AssertionSuccess();
    }
    // Ends the copies held on the displays, so a home started there later captures nothing.
    void stopCopies()
    {
        for (auto &copier : m_copiers)
            EndToEnd::stop(*copier);
        m_copiers.clear();
    }
    ~SyncedHomes() { stopCopies(); }

    SyncKey key;

private:
    QTemporaryDir m_shared;
    std::vector<std::unique_ptr<QProcess>> m_copiers;
};

int movesLogged(const QProcessEnvironment &environment)
{
    return EndToEnd::logCount(environment.value(QStringLiteral("XDG_STATE_HOME")), "another installation writes");
}
} // namespace

TEST(SyncProfilesEndToEnd, AProfileCopiedToASecondMachineSyncsAsADeviceOfItsOwn)
{
    if (!hasTools())
        GTEST_SKIP() << "needs an X display, Xvfb, xclip and dbus-daemon";
    SecondDisplay display;
    ASSERT_FALSE(display.name.isEmpty()) << "no second X server";
    SyncedHomes homes;
    TaviSession firstSession, copiedSession, laterSession;
    const QProcessEnvironment first = homes.home(firstSession, {});
    {
        const auto original = SyncedHomes::start(first);
        ASSERT_TRUE(homes.copy(first, "before the copy"));
        ASSERT_TRUE(waitUntil([&] { return changesToExport(first) == 0; }, kArrivalMs)) << "nothing went out";
        ASSERT_TRUE(original->terminate());
    }
    const QProcessEnvironment copied = homes.home(copiedSession, display.name);
    copyProfile(first, copied);
    ASSERT_EQ(deviceOf(copied), deviceOf(first));

    const auto original = SyncedHomes::start(first);
    const auto copy = SyncedHomes::start(copied);
    ASSERT_TRUE(homes.copy(first, "on the original"));
    ASSERT_TRUE(homes.copy(copied, "on the copy"));
    const QList<QByteArray> texts{"before the copy", "on the original", "on the copy"};
    EXPECT_TRUE(homes.everywhere({first, copied}, texts));
    EXPECT_NE(deviceOf(first), deviceOf(copied));
    EXPECT_EQ(movesLogged(first) + movesLogged(copied), 1);

    // A home that joins later, in the copy's place on its display, gets every copy.
    homes.stopCopies();
    EXPECT_TRUE(copy->terminate());
    const QProcessEnvironment later = homes.home(laterSession, display.name);
    const auto joining = SyncedHomes::start(later);
    EXPECT_TRUE(homes.everywhere({later}, texts));
    EXPECT_TRUE(original->terminate());
    EXPECT_TRUE(joining->terminate());
    if (HasFailure()) {
        firstSession.printLogs();
        copiedSession.printLogs();
        laterSession.printLogs();
    }
}

TEST(SyncProfilesEndToEnd, AProfileRestoredFromABackupGetsBackItsLaterCopiesAndLosesNoOnesElse)
{
    if (!hasTools())
        GTEST_SKIP() << "needs an X display, Xvfb, xclip and dbus-daemon";
    SecondDisplay display;
    ASSERT_FALSE(display.name.isEmpty()) << "no second X server";
    SyncedHomes homes;
    QTemporaryDir backup;
    TaviSession firstSession, otherSession, laterSession;
    const QProcessEnvironment first = homes.home(firstSession, {});
    const QProcessEnvironment other = homes.home(otherSession, display.name);
    const auto peer = SyncedHomes::start(other);
    {
        const auto tavi = SyncedHomes::start(first);
        ASSERT_TRUE(homes.copy(first, "before the backup"));
        ASSERT_TRUE(homes.everywhere({other}, {"before the backup"}));
        ASSERT_TRUE(tavi->terminate());
    }
    saveProfile(first, backup.path());
    {
        const auto tavi = SyncedHomes::start(first);
        ASSERT_TRUE(homes.copy(first, "after the backup"));
        ASSERT_TRUE(homes.everywhere({other}, {"after the backup"}));
        ASSERT_TRUE(tavi->terminate());
    }
    // The disk is replaced; the profile comes back from the backup.
    restoreProfile(backup.path(), first);
    ASSERT_EQ(storedCopies(first, "after the backup"), 0);
    const auto restored = SyncedHomes::start(first);
    ASSERT_TRUE(homes.copy(first, "after the restore"));
    ASSERT_TRUE(homes.copy(other, "on the other"));
    const QList<QByteArray> texts{"before the backup", "after the backup", "after the restore", "on the other"};
    EXPECT_TRUE(homes.everywhere({first, other}, texts));
    EXPECT_EQ(movesLogged(first), 1);

    homes.stopCopies();
    EXPECT_TRUE(peer->terminate());
    const QProcessEnvironment later = homes.home(laterSession, display.name);
    const auto joining = SyncedHomes::start(later);
    EXPECT_TRUE(homes.everywhere({later}, texts));
    EXPECT_TRUE(restored->terminate());
    EXPECT_TRUE(joining->terminate());
    if (HasFailure()) {
        firstSession.printLogs();
        otherSession.printLogs();
        laterSession.printLogs();
    }
}

// The other home's read position never passes what the folder holds; the device whose
// folder it is finds a file numbered past its own there and goes on under an id of its own. Every
// copy of either home reaches the other, and a home that joins while the forgery is there.
TEST(SyncProfilesEndToEnd, AForgedSnapshotInADevicesFolderHoldsBackNoneOfItsCopies)
{
    if (!hasTools())
        GTEST_SKIP() << "needs an X display, Xvfb, xclip and dbus-daemon";
    SecondDisplay display;
    ASSERT_FALSE(display.name.isEmpty()) << "no second X server";
    SecondDisplay laterDisplay;
    ASSERT_FALSE(laterDisplay.name.isEmpty()) << "no third X server";
    SyncedHomes homes;
    TaviSession firstSession, otherSession, laterSession;
    const QProcessEnvironment first = homes.home(firstSession, {});
    const QProcessEnvironment other = homes.home(otherSession, display.name);
    const auto tavi = SyncedHomes::start(first);
    const auto peer = SyncedHomes::start(other);
    ASSERT_TRUE(homes.copy(first, "before the forgery"));
    ASSERT_TRUE(homes.everywhere({other}, {"before the forgery"}));

    // Sealed with the passphrase, under a number past anything the device will ever write.
    const QString device = deviceOf(first);
    const quint64 forged = 9999999999999999ULL;
    const SyncFolder folder(homes.folder());
    const auto forge = [&](const QString &name, const QJsonObject &content) {
        return folder.writeFile(device, name, SyncSegment::seal(homes.key, device, name, content));
    };
    ASSERT_FALSE(
        forge(SyncFolder::snapshotPartName(forged, 1),
              {{"format", 1}, {"device", device}, {"number", double(forged)}, {"part", 1}, {"records", QJsonArray()}}));
    ASSERT_FALSE(forge(SyncFolder::snapshotName(forged),
                       {{"format", 1}, {"device", device}, {"number", double(forged)}, {"parts", 1}, {"records", 0}}));
    ASSERT_TRUE(otherSession.waitForLog("9999999999999999 applied", kArrivalMs)) << "the forgery was not read";
    ASSERT_TRUE(homes.copy(first, "after the forgery"));
    ASSERT_TRUE(homes.copy(other, "on the other after the forgery"));
    QList<QByteArray> texts{"before the forgery", "after the forgery", "on the other after the forgery"};
    EXPECT_TRUE(homes.everywhere({first, other}, texts));

    // A home that joins while the forgery is there gets every copy.
    const QProcessEnvironment later = homes.home(laterSession, laterDisplay.name);
    const auto joining = SyncedHomes::start(later);
    EXPECT_TRUE(homes.everywhere({later}, texts));

    folder.removeFile(device, SyncFolder::snapshotName(forged));
    folder.removeFile(device, SyncFolder::snapshotPartName(forged, 1));
    ASSERT_TRUE(homes.copy(first, "after the removal"));
    ASSERT_TRUE(homes.copy(other, "on the other after the removal"));
    texts += {"after the removal", "on the other after the removal"};
    EXPECT_TRUE(homes.everywhere({first, other, later}, texts));
    EXPECT_TRUE(tavi->terminate());
    EXPECT_TRUE(peer->terminate());
    EXPECT_TRUE(joining->terminate());
    if (HasFailure()) {
        firstSession.printLogs();
        otherSession.printLogs();
        laterSession.printLogs();
    }
}
