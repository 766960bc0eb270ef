/*
 * Runs end-to-end capture tests against a live X server, driving copies through xclip or a helper
 * peer process and checking what the history keeps. Each test gets a fresh XDG home and reset
 * store, then SetUp builds the pasteboard, the workspace that names applications, the category
 * manager and the history manager on top of them. Page 0 of getItemsPage holds the newest item.
 * Some tests poll retreivePasteboardInfo themselves through waitForItems or waitUntil, while
 * others let startMonitoring read in the background.
 */
#include "X11TestSupport.h"

#include "capture/TaviPBManager.h"
#include "core/PBCategoryManager.h"
#include "core/StringExtensions.h"
#include "core/TaviSettings.h"
#include "core/store/CoreDataStack.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/Strings.h"
#include "platform/x11/X11Workspace.h"
#include "preferences/BlacklistViewController.h"
#include "support/TestEnvironment.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QSet>
#include <QWidget>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <future>

using namespace X11Test;

namespace {

// The history store on the real clipboard and the real frontmost application.
class X11CaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Created first, because writeProbeDesktopFile builds its folder from XDG_DATA_HOME.
        home = std::make_unique<ScopedXdgHome>();
        CoreDataStack::resetShared();
        pasteboard = X11Pasteboard::create();
        // A null pasteboard stops SetUp here, which is why TearDown checks pasteboard before
        // touching it.
        ASSERT_NE(pasteboard, nullptr) << "needs the xcb platform on an X server with XFixes";
        // The entry maps window class TaviWriter to the name Tavi Writer and the id
        // org.tavi.Writer, which later tests expect as the source application.
        writeProbeDesktopFile();
        workspace = X11Workspace::create();
        ASSERT_NE(workspace, nullptr);
        // The resolver holds a raw workspace pointer. The workspace member is destroyed before the
        // pasteboard, so TearDown clears the resolver first to leave nothing dangling.
        pasteboard->setApplicationResolver([named = workspace.get()](xcb_window_t owner, xcb_window_t active) {
            return std::optional(named->applicationForClipboardOwner(owner, active));
        });
        // Must follow resetShared above, so the categories bind to the fresh store's context and
        // not the previous test's.
        categories = std::make_unique<PBCategoryManager>(CoreDataStack::shared().managedContext());
        // The manager keeps references to the three objects built before it, so it has to be
        // created last and released first.
        manager = std::make_unique<TaviPBManager>(*pasteboard, *workspace, *categories);
    }
    void TearDown() override
    {
        // Guards the case where SetUp failed at the pasteboard assertion and left it null.
        if (pasteboard)
            pasteboard->setApplicationResolver(nullptr);
        // The manager goes before the categories it refers to, and the store is reset last so the
        // next test starts empty.
        manager.reset();
        categories.reset();
        CoreDataStack::resetShared();
    }

    static void writeProbeDesktopFile()
    {
        // mkpath creates every missing level, so an XDG data home without an applications folder
        // still works.
        const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/org.tavi.Writer.desktop"));
        // gtest's ASSERT only returns from this helper, so SetUp carries on after a failure here,
        // but the test is already marked failed.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Tavi Writer\nExec=/opt/writer/bin/writer\n"
                   "StartupWMClass=TaviWriter\n");
    }

    // Polls as the capture timer does until the history holds `count` items.
    bool waitForItems(qsizetype count, int timeoutMs = 10000)
    {
        // Each poll runs one capture pass, so tests that never call startMonitoring still record
        // copies. The >= check also passes at once if more items than asked for already exist.
        return waitUntil(
            [&] {
                manager->retreivePasteboardInfo();
                return manager->itemCount() >= count;
            },
            timeoutMs);
    }

    // TearDown releases the manager and categories explicitly; the remaining members are destroyed
    // in reverse order of these declarations.
    std::unique_ptr<ScopedXdgHome> home;
    std::unique_ptr<X11Pasteboard> pasteboard;
    std::unique_ptr<X11Workspace> workspace;
    std::unique_ptr<PBCategoryManager> categories;
    std::unique_ptr<TaviPBManager> manager;
};

// Loads the full item, because the types are read from its data provider. With no provider the
// list is empty, so a contains check fails instead of dereferencing null.
QStringList storedTypes(TaviPBManager &manager, const PBItem &item)
{
    const PBItem full = manager.loadFullItem(item);
    return full.dataProvider() ? QStringList(full.dataProvider()->pasteboardData().keys()) : QStringList();
}

} // namespace

TEST_F(X11CaptureTest, CopiesInAnotherProgramAreStoredWithTheirKindTypesAndApplication)
{
    Peer writer({QStringLiteral("window"), QStringLiteral("TaviWriter"), QStringLiteral("Writer window")});
    // activateOther takes the window id the peer prints after WINDOW:, making the writer the
    // active program when xclip copies.
    ASSERT_TRUE(activateOther(writer.waitForLine("WINDOW:")));

    // A random suffix makes this run's text distinct from any earlier copy.
    const QByteArray text = "notes from the writer " + QByteArray::number(QRandomGenerator::global()->generate());
    ASSERT_TRUE(copyWithXclip("UTF8_STRING", text));
    ASSERT_TRUE(waitForItems(1));
    PBItem item = manager->getItemsPage(0, 1).value(0);
    ASSERT_TRUE(item.dataProvider());
    EXPECT_EQ(item.dataProvider()->representedText(), QString::fromUtf8(text));
    ASSERT_TRUE(item.primaryCategory());
    EXPECT_EQ(item.primaryCategory()->type(), PBDefaultCategory::text);
    ASSERT_TRUE(item.sourceApp());
    EXPECT_EQ(item.sourceApp()->name, QStringLiteral("Tavi Writer"));
    EXPECT_EQ(item.sourceApp()->bundleId, QStringLiteral("org.tavi.Writer"));
    // UTF8_STRING text has to be stored under the plain string pasteboard type.
    EXPECT_TRUE(storedTypes(*manager, item).contains(PasteboardType::string));

    // Once captured, the HTML copy becomes the newest item, so page 0 now returns it instead of
    // the text.
    ASSERT_TRUE(copyWithXclip("text/html", "<p>Some <b>bold</b> words</p>"));
    ASSERT_TRUE(waitForItems(2));
    item = manager->getItemsPage(0, 1).value(0);
    ASSERT_TRUE(item.dataProvider());
    EXPECT_TRUE(item.dataProvider()->representedText().contains(QStringLiteral("bold")));
    EXPECT_TRUE(storedTypes(*manager, item).contains(PasteboardType::html));

    // Two files copied in a file manager: two file items.
    QTemporaryDir folder;
    // One URI per line, each ended by CRLF as text/uri-list requires; each file yields its own
    // item.
    QByteArray uris;
    for (const char *name : {"one.txt", "two.txt"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name);
        uris += QUrl::fromLocalFile(file.fileName()).toEncoded() + "\r\n";
    }
    ASSERT_TRUE(copyWithXclip("text/uri-list", uris));
    // Four items: the text, the HTML and two files.
    ASSERT_TRUE(waitForItems(4));
    QStringList files;
    // The two newest items are the files. They are sorted before the check because their relative
    // order is not asserted.
    for (const PBItem &file : manager->getItemsPage(0, 2)) {
        ASSERT_TRUE(file.primaryCategory());
        EXPECT_EQ(file.primaryCategory()->type(), PBDefaultCategory::file);
        files << file.dataProvider()->representedText();
    }
    files.sort();
    ASSERT_EQ(files.size(), 2);
    EXPECT_TRUE(files[0].endsWith(QStringLiteral("one.txt"))) << qPrintable(files[0]);
    EXPECT_TRUE(files[1].endsWith(QStringLiteral("two.txt"))) << qPrintable(files[1]);
}

TEST_F(X11CaptureTest, APasswordManagersCopyIsNeverStoredAndTheNextCopyIs)
{
    Peer writer({QStringLiteral("window"), QStringLiteral("TaviWriter"), QStringLiteral("Writer window")});
    ASSERT_TRUE(activateOther(writer.waitForLine("WINDOW:")));
    const QByteArray secret = "hunter2-" + QByteArray::number(QRandomGenerator::global()->generate());
    {
        // Scoped so this peer exists only for the secret copy.
        Peer passwords({QStringLiteral("secret"), QString::fromLatin1(secret)});
        ASSERT_EQ(passwords.waitForLine("COPIED:"), QByteArray("1"));
        // Recorded after the peer reports COPIED, so a change in the count shows the manager has
        // read the secret copy while keeping zero items.
        const qint64 seen = manager->lastChangeCount();
        ASSERT_TRUE(waitUntil(
            [&] {
                manager->retreivePasteboardInfo();
                return manager->lastChangeCount() != seen;
            },
            10000));
        EXPECT_EQ(manager->itemCount(), 0);
    }
    ASSERT_TRUE(copyWithXclip("UTF8_STRING", "an ordinary copy"));
    ASSERT_TRUE(waitForItems(1));
    EXPECT_EQ(manager->itemCount(), 1);
    EXPECT_EQ(manager->getItemsPage(0, 1).value(0).dataProvider()->representedText(),
              QStringLiteral("an ordinary copy"));
    // Looks the secret up by the md5 of its text, the key findItem takes, so neither the item list
    // nor the lookup holds it.
    EXPECT_TRUE(manager->findItem(md5(QString::fromUtf8(secret))) == std::nullopt);
}

TEST_F(X11CaptureTest, ABurstOfTwentyCopiesASecondLosesNothing)
{
    manager->startMonitoring();
    // Forty copies at the 50 ms pace below take about two seconds.
    constexpr int kCopies = 40;
    const QByteArray tag = QByteArray::number(QRandomGenerator::global()->generate());
    for (int i = 0; i < kCopies; ++i) {
        // Read before each copy, so the wait below sees this copy's change and not an earlier one.
        const qint64 before = pasteboard->changeCount();
        ASSERT_TRUE(copyWithXclip("UTF8_STRING", "burst " + tag + " #" + QByteArray::number(i)));
        // xclip may take the clipboard just after it returned: the next one waits for that.
        ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() != before; }, 5000));
        // Twenty a second: the next copy comes 50 ms after this one took the clipboard (never sooner
        // to catch up on a late one), and not before this one was read. A copy replaced before it
        // could be read is gone from its owner whatever the program does, and a loaded machine can
        // hold the reader back for longer than the interval; a fast one reads it in a few ms.
        QElapsedTimer sinceCopy;
        sinceCopy.start();
        // Reads the clipboard on another thread while the monitor also reads it. The loop moves on
        // only after this read finishes.
        auto read = std::async(std::launch::async, [this] { return pasteboard->items(); });
        ASSERT_TRUE(waitUntil(
            [&] {
                return sinceCopy.elapsed() >= 50 && read.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            },
            15000));
    }
    // Only evaluated when the assertion below fails, since gtest builds a failure message only
    // then. It lists the indices whose text is absent.
    const auto missing = [&] {
        QSet<QString> kept;
        for (const PBItem &item : manager->getItemsPage(0, kCopies))
            kept.insert(item.dataProvider() ? item.dataProvider()->representedText() : QString());
        QStringList absent;
        for (int i = 0; i < kCopies; ++i) {
            if (!kept.contains(QStringLiteral("burst %1 #%2").arg(QString::fromLatin1(tag)).arg(i)))
                absent.append(QString::number(i));
        }
        return absent.join(QLatin1Char(' ')).toStdString();
    };
    ASSERT_TRUE(waitUntil([&] { return manager->itemCount() >= kCopies; }, 60000))
        << manager->itemCount() << " kept, lost copies: " << manager->lostCopyCount() << "; missing: " << missing();
    QSet<QString> texts;
    for (const PBItem &item : manager->getItemsPage(0, kCopies)) {
        texts.insert(item.dataProvider()->representedText());
        ASSERT_TRUE(item.sourceApp());
        EXPECT_FALSE(item.sourceApp()->name.isEmpty());
    }
    // Forty distinct texts mean no copy was stored twice and none was dropped.
    EXPECT_EQ(texts.size(), kCopies);
    manager->stopMonitoring();
}

TEST_F(X11CaptureTest, EveryCopyOfABurstIsStoredOrCountedOnceAsLost)
{
    QList<qint64> told;
    QObject listener;
    // Each signal carries a running total of lost copies, so the last value received should equal
    // lostCopyCount.
    QObject::connect(&manager->problems(), &HistoryProblems::copiesLost, &listener,
                     [&](qint64 total) { told.append(total); });
    manager->startMonitoring();
    // 200 copies at 20 a second. Every tenth owner lists its targets only after the next copy has
    // replaced it (a copy no reader can have), and while the next owner's own list is still to come.
    constexpr int kCopies = 200;
    // The peer makes 200 copies 50 ms apart with the text burst copy #n. The comma list sets the
    // per-owner delays that make every tenth owner late.
    Peer owners({QStringLiteral("burst"), QString::number(kCopies), QStringLiteral("50"),
                 QStringLiteral("0,0,0,0,0,0,0,0,60,30"), QStringLiteral("burst copy")});
    ASSERT_FALSE(owners.waitForLine("DONE:", 60000).isEmpty());
    // Every copy must end up either stored or counted as lost. Example: 180 stored plus 20 lost
    // makes 200.
    const auto accounted = [&] { return manager->itemCount() + manager->lostCopyCount(); };
    ASSERT_TRUE(waitUntil(
        [&] {
            manager->retreivePasteboardInfo();
            return accounted() >= kCopies;
        },
        60000))
        << manager->itemCount() << " stored, " << manager->lostCopyCount() << " counted as lost";
    const qsizetype stored = manager->itemCount();
    const qint64 lost = manager->lostCopyCount();
    RecordProperty("stored", int(stored));
    RecordProperty("lost", int(lost));
    // Equality rather than at least shows that no copy was both stored and counted, or counted
    // twice.
    EXPECT_EQ(stored + lost, kCopies) << stored << " stored, " << lost << " counted as lost";
    // 200 / 10 = 20 late owners, each replaced before any reader could have its data.
    EXPECT_GE(lost, kCopies / 10) << "the copies replaced before their owner answered";
    ASSERT_TRUE(waitUntil([&] { return !told.isEmpty() && told.last() == lost; }));
    QSet<QString> texts;
    for (const PBItem &item : manager->getItemsPage(0, kCopies)) {
        const QString text = item.dataProvider()->representedText();
        EXPECT_TRUE(text.startsWith(QStringLiteral("burst copy #"))) << text.toStdString();
        texts.insert(text);
    }
    // Distinct texts equal to the stored count mean no burst copy was stored twice.
    EXPECT_EQ(texts.size(), stored);
    manager->stopMonitoring();
}

TEST_F(X11CaptureTest, TheApplicationIsTheOneThatWasActiveWhenTheClipboardChanged)
{
    Peer writer({QStringLiteral("window"), QStringLiteral("TaviWriter"), QStringLiteral("Writer window")});
    Peer other({QStringLiteral("window"), QStringLiteral("TaviOther"), QStringLiteral("Other window")});
    // Read first, so both windows exist before the writer is activated.
    const QByteArray otherWindow = other.waitForLine("WINDOW:");
    ASSERT_TRUE(activateOther(writer.waitForLine("WINDOW:")));
    const qint64 before = pasteboard->changeCount();
    ASSERT_TRUE(copyWithXclip("UTF8_STRING", "written in the writer"));
    // Waits until the pasteboard has seen the change and can read it while the writer is still
    // active. The other window is activated only afterwards.
    ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() != before && pasteboard->items(); }, 5000));
    ASSERT_TRUE(activateOther(otherWindow));

    // Captured after the switch, yet still named after the writer, so the application is the one
    // noted when the clipboard changed.
    ASSERT_TRUE(waitForItems(1));
    const PBItem item = manager->getItemsPage(0, 1).value(0);
    ASSERT_TRUE(item.sourceApp());
    EXPECT_EQ(item.sourceApp()->name, QStringLiteral("Tavi Writer"));
}

TEST_F(X11CaptureTest, WhileOurOwnWindowIsActiveAnotherProgramsCopyIsNamedAfterItsOwner)
{
    QWidget own;
    own.setWindowTitle(QStringLiteral("TaviPaste window"));
    own.resize(200, 100);
    own.show();
    // A nonzero winId means a native window exists that activate can raise.
    ASSERT_TRUE(waitUntil([&] { return own.isVisible() && own.winId() != 0; }, 5000));
    ASSERT_TRUE(activate(own));

    Peer tool({QStringLiteral("copy"), QStringLiteral("copied by a tool")});
    ASSERT_EQ(tool.waitForLine("COPIED:"), QByteArray("1"));
    ASSERT_TRUE(waitForItems(1));
    PBItem item = manager->getItemsPage(0, 1).value(0);
    EXPECT_EQ(item.dataProvider()->representedText(), QStringLiteral("copied by a tool"));
    ASSERT_TRUE(item.sourceApp());
    // With our own window active, the copy is named after the process that owns the clipboard.
    EXPECT_EQ(item.sourceApp()->name, QStringLiteral("tavi_x11_peer"));

    // An owner whose process has gone on without its connection's (xclip forks) is named as a client.
    ASSERT_TRUE(copyWithXclip("UTF8_STRING", "copied by a forked tool"));
    ASSERT_TRUE(waitForItems(2));
    item = manager->getItemsPage(0, 1).value(0);
    ASSERT_TRUE(item.sourceApp());
    EXPECT_FALSE(item.sourceApp()->name.isEmpty());
    // The name must not be empty, and the id must not be our own even though our window is active.
    EXPECT_NE(item.sourceApp()->bundleId, workspace->ownBundleIdentifier());
}

TEST_F(X11CaptureTest, AnApplicationAddedToTheIgnoredListIsNoLongerRecorded)
{
    BlacklistViewController pane;
    const QString entry =
        qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/org.tavi.Writer.desktop");
    // addApplications returns the ids it added, which here is the probe entry's id.
    ASSERT_EQ(pane.addApplications({entry}), QStringList{QStringLiteral("org.tavi.Writer")});
    manager->startMonitoring();

    Peer writer({QStringLiteral("window"), QStringLiteral("TaviWriter"), QStringLiteral("Writer window")});
    Peer other({QStringLiteral("window"), QStringLiteral("TaviOther"), QStringLiteral("Other window")});
    const QByteArray otherWindow = other.waitForLine("WINDOW:");
    ASSERT_TRUE(activateOther(writer.waitForLine("WINDOW:")));
    // A change in lastChangeCount shows the ignored copy was read, so the item count below
    // reflects it being dropped rather than not yet seen.
    const qint64 before = manager->lastChangeCount();
    ASSERT_TRUE(copyWithXclip("UTF8_STRING", "copied in the ignored writer"));
    ASSERT_TRUE(waitUntil([&] { return manager->lastChangeCount() != before; }, 5000));

    ASSERT_TRUE(activateOther(otherWindow));
    ASSERT_TRUE(copyWithXclip("UTF8_STRING", "copied in another program"));
    ASSERT_TRUE(waitUntil([&] { return manager->itemCount() >= 1; }, 10000));
    manager->stopMonitoring();
    // Checked after stopMonitoring, so the count cannot change mid-check. Only the second copy is
    // kept.
    EXPECT_EQ(manager->itemCount(), 1);
    const PBItem item = manager->getItemsPage(0, 1).value(0);
    ASSERT_TRUE(item.dataProvider());
    EXPECT_EQ(item.dataProvider()->representedText(), QStringLiteral("copied in another program"));
}

TEST_F(X11CaptureTest, TextWithInvalidUtf8OrNulIsKeptWithReplacements)
{
    // The explicit length keeps the bytes after the embedded NUL, which a C-string constructor
    // would cut off. The lone 0xE9 is not valid UTF-8.
    ASSERT_TRUE(copyWithXclip("UTF8_STRING", QByteArray("caf\xe9 one\0two", 13)));
    ASSERT_TRUE(waitForItems(1));
    EXPECT_EQ(manager->getItemsPage(0, 1).value(0).dataProvider()->representedText(),
              QStringLiteral("caf\uFFFD one\uFFFDtwo"));
    // The text/plain target is decoded with the same replacement rule.
    ASSERT_TRUE(copyWithXclip("text/plain", QByteArray("na\xefve")));
    ASSERT_TRUE(waitForItems(2));
    EXPECT_EQ(manager->getItemsPage(0, 1).value(0).dataProvider()->representedText(), QStringLiteral("na\uFFFDve"));
}

TEST_F(X11CaptureTest, RichTextCopiedOutInRichModeIsOfferedAsPlainTextToo)
{
    // Turns off always copying plain text, so copying an item back out offers its rich form.
    TaviSettings::shared().setAlwaysCopyPlainText(false);
    const struct {
        QByteArray target;
        QByteArray data;
    } copies[] = {{"text/rtf", "{\\rtf1\\ansi {\\b Bold} words from a word processor}"},
                  {"text/html", "<p>Some <i>slanted</i> words from a browser</p>"}};
    // The toolkit takes the clipboard in the name of the last X event it handled: the server refuses
    // a time older than another program's copy. A user's click or key that copies an item out comes
    // after that copy; here the test waits until the toolkit has seen it.
    int seenByTheToolkit = 0;
    QObject listener;
    // Counts only clipboard-mode changes. The selection mode reports separately.
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, &listener, [&](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            ++seenByTheToolkit;
    });
    for (const auto &copy : copies) {
        const qsizetype before = manager->itemCount();
        const int seen = seenByTheToolkit;
        ASSERT_TRUE(copyWithXclip(copy.target, copy.data));
        ASSERT_TRUE(waitForItems(before + 1));
        // Makes sure the toolkit's last event time is later than xclip's copy, so manager->copy
        // below can take the clipboard.
        ASSERT_TRUE(waitUntil([&] { return seenByTheToolkit > seen; })) << "the toolkit did not see the copy";
        const PBItem item = manager->getItemsPage(0, 1).value(0);
        ASSERT_TRUE(item.dataProvider());
        const QString text = item.dataProvider()->representedText();
        ASSERT_FALSE(text.isEmpty());
        ASSERT_TRUE(manager->copy({item}, item.primaryCategory()));

        // xclip prints one target per line, so the original rich target must appear among them.
        const QList<QByteArray> offered = pasteWithXclip("TARGETS").split('\n');
        EXPECT_TRUE(offered.contains(copy.target)) << offered.join(' ').constData();
        EXPECT_EQ(QString::fromUtf8(pasteWithXclip("UTF8_STRING")), text) << copy.target.constData();
        // Both plain targets must return the item's text even though the item came in as rich
        // text.
        EXPECT_EQ(QString::fromUtf8(pasteWithXclip("text/plain")), text) << copy.target.constData();

        // A drag offers the same.
        const std::unique_ptr<QMimeData> drag = manager->mimeDataForDrag({item}, item.primaryCategory());
        ASSERT_NE(drag, nullptr);
        EXPECT_EQ(drag->text(), text);
    }
}

TEST_F(X11CaptureTest, ATextItsProgramSendsSlowlyButSteadilyIsKeptWhole)
{
    // Twenty megabytes in parts over more than ten seconds: the owner never stops sending.
    constexpr int kBytes = 20 * 1000 * 1000;
    // The peer sends 20,000,000 bytes spread over 12,000 ms.
    Peer owner({QStringLiteral("slow-text"), QString::number(kBytes), QStringLiteral("12000")});
    ASSERT_FALSE(owner.waitForLine("OWNED:").isEmpty());
    // Sixty seconds leaves room for the twelve-second transfer on a slow machine.
    ASSERT_TRUE(waitForItems(1, 60000)) << "lost copies: " << manager->lostCopyCount();
    EXPECT_FALSE(owner.waitForLine("SENT:", 10000).isEmpty());
    const PBItem item = manager->loadFullItem(manager->getItemsPage(0, 1).value(0));
    ASSERT_TRUE(item.dataProvider());
    const QString text = item.dataProvider()->representedText();
    // A full-size result shows the transfer was not cut short when it ran past ten seconds.
    EXPECT_EQ(text.size(), kBytes);
    EXPECT_TRUE(text.startsWith(QStringLiteral("slowly sent line 0\nslowly sent line 1\n")));
    // A slow but steady owner must not be treated as one that stopped answering.
    EXPECT_EQ(manager->lostCopyCount(), 0);
}

TEST_F(X11CaptureTest, ACopyMadeWhileALargeOneIsStillArrivingReplacesItAtOnce)
{
    // Its owner would go on sending for half a minute.
    Peer owner({QStringLiteral("slow-text"), QString::number(20 * 1000 * 1000), QStringLiteral("30000")});
    ASSERT_FALSE(owner.waitForLine("OWNED:").isEmpty());
    // SENDING shows the large transfer has started before the next copy replaces it.
    ASSERT_FALSE(owner.waitForLine("SENDING:", 10000).isEmpty()) << "the large one is not being read";
    ASSERT_TRUE(copyWithXclip("UTF8_STRING", "copied while the large one arrived"));
    ASSERT_TRUE(waitForItems(1, 20000)) << "lost copies: " << manager->lostCopyCount();
    // Taken without waiting on the copy it replaced, which its owner had not finished sending
    // (waiting would have held it for the owner's half minute).
    EXPECT_TRUE(owner.waitForLine("SENT:", 0).isEmpty()) << "the new copy waited for the large one";
    EXPECT_EQ(manager->getItemsPage(0, 1).value(0).dataProvider()->representedText(),
              QStringLiteral("copied while the large one arrived"));
    // The abandoned large copy is counted as lost exactly once.
    EXPECT_TRUE(waitUntil(
        [&] {
            manager->retreivePasteboardInfo();
            return manager->lostCopyCount() == 1;
        },
        5000))
        << "the replaced copy is counted";
    EXPECT_EQ(manager->itemCount(), 1);
}

TEST_F(X11CaptureTest, ACopyWhoseProgramStopsSendingIsCountedAndToldAndTheNextIsKept)
{
    QList<QString> told;
    QObject listener;
    // Collects only the message text; the first argument is ignored.
    QObject::connect(&manager->problems(), &HistoryProblems::problemOccurred, &listener,
                     [&](const QString &, const QString &text) { told.append(text); });
    {
        Peer owner({QStringLiteral("stop-text"), QString::number(2 * 1000 * 1000)});
        ASSERT_FALSE(owner.waitForLine("OWNED:").isEmpty());
        // STOPPED means the owner has gone silent partway through its 2,000,000-byte transfer.
        ASSERT_FALSE(owner.waitForLine("STOPPED:", 10000).isEmpty());
        ASSERT_TRUE(waitUntil(
            [&] {
                manager->retreivePasteboardInfo();
                return manager->lostCopyCount() == 1;
            },
            10000));
        EXPECT_TRUE(waitUntil([&] { return told.size() == 1; }));
        // The user is told with the localized no-answer message.
        EXPECT_EQ(told.value(0), L("Capture.Lost.NoAnswer"));
        EXPECT_EQ(manager->itemCount(), 0);
    }
    // Replaced before its owner said anything: counted too, and the copy after it is kept.
    Peer hung({QStringLiteral("hang")});
    // The hanging peer takes the clipboard and never answers, so the xclip copy that follows
    // replaces it unread.
    ASSERT_NE(hung.waitForLine("OWNED:"), QByteArray("0"));
    ASSERT_TRUE(copyWithXclip("UTF8_STRING", "after the silent ones"));
    ASSERT_TRUE(waitForItems(1));
    EXPECT_TRUE(waitUntil(
        [&] {
            manager->retreivePasteboardInfo();
            // The hung owner's copy is the second one counted as lost.
            return manager->lostCopyCount() == 2;
        },
        5000));
    EXPECT_EQ(manager->getItemsPage(0, 1).value(0).dataProvider()->representedText(),
              QStringLiteral("after the silent ones"));
}
