/*
 * Drives pasteboard capture through CaptureHarness and checks what TaviPBManager stores and
 * announces. It covers which copies become history items and in what order, how repeats and pinned
 * items keep or change their time, and what the notifications carry. It also checks how large
 * content is kept in lists and in the database, and when saves happen. Each test builds its own
 * harness, copies through it and reads the result back through texts(), item(), posted() and the
 * manager's own queries.
 */
#include "CaptureTestSupport.h"

#include "capture/PBItemRecordConversion.h"
#include "core/NotificationNames.h"
#include "core/TaviSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {
// The ids the notification files its items under. QVariantMap keys come back sorted, which is why
// the expected lists below are sorted too.
QStringList idsOf(const PostedNotification &notification)
{
    return notification.userInfo.value(NotificationKey::info).toMap().keys();
}

// The items filed under one id, empty when that id is missing.
QList<PBItem> itemsUnder(const PostedNotification &notification, const QString &id)
{
    return notification.userInfo.value(NotificationKey::info).toMap().value(id).value<QList<PBItem>>();
}

QByteArray pngBytes()
{
    // A small fixed image, so each call draws the same picture.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    return pngOf(image);
}
} // namespace

TEST(Capture, WhatIsOnThePasteboardAtLaunchIsNotRecorded)
{
    CaptureHarness h;
    h.pasteboard.simulateCopy({CaptureHarness::textItem(QStringLiteral("before"))});
    // The manager is built only after the copy, so that copy is what was on the pasteboard at
    // launch, and the retrieve below must skip it.
    h.manager = std::make_unique<TaviPBManager>(h.pasteboard, h.workspace, *h.categories);
    h.manager->retreivePasteboardInfo();
    h.settle();
    EXPECT_TRUE(h.texts().isEmpty());
    h.copyText(QStringLiteral("after"));
    EXPECT_EQ(h.texts(), QStringList{QStringLiteral("after")});
}

TEST(Capture, TwoItemsOfOneCopyAreAnnouncedOnceOnTheMainThread)
{
    CaptureHarness h;
    const PBCategory work = h.userCategory(QStringLiteral("Work"));
    h.categories->setActiveCategory(work);
    // The copy counter rises by one per copy, not per item: the two items here still add only one.
    const int before = TaviSettings::shared().copyTotalTimes();
    h.copyFromOutside(
        {CaptureHarness::textItem(QStringLiteral("one")), CaptureHarness::textItem(QStringLiteral("two"))});

    const auto added = h.posted(NotificationName::historyDidAddNewItem);
    ASSERT_EQ(added.size(), 1);
    EXPECT_TRUE(added.first().onMainThread);
    const auto items = added.first().userInfo.value(NotificationKey::items).value<QList<PBItem>>();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].dataProvider()->representedText(), QStringLiteral("one"));
    EXPECT_EQ(items[1].dataProvider()->representedText(), QStringLiteral("two"));
    // The ids "0" and "1" together with the active category's id, sorted to match idsOf.
    QStringList expected{QStringLiteral("0"), QStringLiteral("1"), work.id()};
    expected.sort();
    EXPECT_EQ(idsOf(added.first()), expected);
    EXPECT_EQ(itemsUnder(added.first(), QStringLiteral("0")).size(), 2);
    EXPECT_EQ(TaviSettings::shared().copyTotalTimes(), before + 1);
}

TEST(Capture, RepeatedCopyBumpsTheStoredItemAndPinnedOnesKeepTheirTime)
{
    CaptureHarness h;
    h.copyText(QStringLiteral("a"));
    h.copyText(QStringLiteral("b"));
    h.clearPosted();
    // A repeat of a: it moves back to the top with one update notification and no new item.
    h.copyText(QStringLiteral("a"));
    EXPECT_EQ(h.texts(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(h.posted(NotificationName::historyDidAddNewItem).isEmpty());
    const auto updated = h.posted(NotificationName::historyItemDidUpdate);
    ASSERT_EQ(updated.size(), 1);
    EXPECT_EQ(idsOf(updated.first()), (QStringList{QStringLiteral("0"), QStringLiteral("1")}));

    const PBItem b = h.item(QStringLiteral("b"));
    h.manager->stickItem(b, true);
    const QDateTime pinnedAt = h.item(QStringLiteral("b")).modifiedTime();
    // The clock must move first, or an unchanged time would prove nothing.
    waitForTheClockToMove();
    h.copyText(QStringLiteral("b"));
    EXPECT_EQ(h.item(QStringLiteral("b")).modifiedTime(), pinnedAt);
}

TEST(Capture, RepeatIsFoundWhateverTheSearchOrSortOfTheLists)
{
    CaptureHarness h;
    h.copyText(QStringLiteral("alpha"));
    h.copyText(QStringLiteral("beta"));
    // A search that hides alpha, then a sort by title: the repeat must still find the stored alpha
    // rather than add a second one.
    h.manager->setFilter(PBSearchFilter{{QStringLiteral("beta")}});
    h.manager->reloadRecords(RecordSorter::title, false);
    h.copyText(QStringLiteral("alpha"));
    h.manager->setFilter(std::nullopt);
    EXPECT_EQ(h.texts(), (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));
}

TEST(Capture, PausedAndBlacklistedCopiesAreConsumedAndOneWithoutApplicationIsKept)
{
    CaptureHarness h;
    h.manager->setPaused(true);
    h.copyText(QStringLiteral("while paused"));
    h.manager->setPaused(false);
    // After resuming, the retrieve finds the paused copy already consumed, so it is never
    // recorded.
    h.manager->retreivePasteboardInfo();
    h.settle();

    RunningApplication keychain = CaptureHarness::editor();
    keychain.bundleIdentifier = QStringLiteral("org.keepassxc.KeePassXC"); // ignored by default
    h.workspace.setFrontmostApplication(keychain);
    h.copyText(QStringLiteral("secret"));
    h.workspace.setFrontmostApplication(CaptureHarness::editor());
    // The secret copy is consumed too, although an ordinary editor is now in front.
    h.manager->retreivePasteboardInfo();
    EXPECT_TRUE(h.texts().isEmpty());

    // With no frontmost application at all, the copy is still kept.
    h.workspace.setFrontmostApplication(std::nullopt);
    h.copyText(QStringLiteral("nobody"));
    EXPECT_EQ(h.texts(), QStringList{QStringLiteral("nobody")});
}

TEST(Capture, EveryChangeOfABurstIsStoredInOrderWithTheApplicationOfItsMoment)
{
    CaptureHarness h;
    QList<RunningApplication> apps;
    for (const char *name : {"Writer", "Browser", "Terminal"}) {
        RunningApplication app;
        app.localizedName = QString::fromLatin1(name);
        app.bundleIdentifier = QStringLiteral("org.example.") + app.localizedName;
        apps.append(app);
        // Each simulated copy carries its own application, and that is the one the stored item
        // must name.
        h.pasteboard.simulateCopy({CaptureHarness::textItem(QStringLiteral("from ") + app.localizedName)}, app);
    }
    // Meanwhile another application came to the front: it made none of the copies.
    h.workspace.setFrontmostApplication(CaptureHarness::editor());
    // One retrieve handles the whole burst of three changes.
    h.manager->retreivePasteboardInfo();
    h.settle();

    const QList<PBItem> items = h.manager->getAllItems();
    ASSERT_EQ(items.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // The list is newest first, so item 0 is Terminal's copy and item 2 is Writer's.
        const RunningApplication &app = apps[2 - i];
        EXPECT_EQ(items[i].dataProvider()->representedText(), QStringLiteral("from ") + app.localizedName);
        ASSERT_TRUE(items[i].sourceApp());
        EXPECT_EQ(items[i].sourceApp()->name, app.localizedName);
    }
    EXPECT_EQ(h.posted(NotificationName::historyDidAddNewItem).size(), 3);
}

TEST(Capture, AChangeStartsItsBatchWithoutWaitingForThePoll)
{
    CaptureHarness h;
    // A one-hour poll cannot find the copy within five seconds; only the pasteboard's change
    // signal can.
    h.manager->startMonitoring(std::chrono::hours(1));
    h.pasteboard.simulateCopy({CaptureHarness::textItem(QStringLiteral("at once"))});
    EXPECT_TRUE(waitUntil([&] { return !h.posted(NotificationName::historyDidAddNewItem).isEmpty(); }, 5000));
    EXPECT_EQ(h.texts(), QStringList{QStringLiteral("at once")});
    h.manager->stopMonitoring();
}

TEST(Capture, OnlyAPasteboardThatIsNotToldOfItsChangesIsPolled)
{
    CaptureHarness h;
    h.manager->startMonitoring(std::chrono::milliseconds(10));
    // By default the harness pasteboard announces its changes, so the manager runs no poll.
    EXPECT_FALSE(h.manager->isPolling()) << "an idle program must not wake for nothing";
    h.manager->stopMonitoring();

    h.pasteboard.setAnnouncesChanges(false);
    h.manager->startMonitoring(std::chrono::milliseconds(10));
    EXPECT_TRUE(h.manager->isPolling());
    h.pasteboard.simulateCopy({CaptureHarness::textItem(QStringLiteral("found by the poll"))});
    EXPECT_TRUE(waitUntil([&] { return !h.posted(NotificationName::historyDidAddNewItem).isEmpty(); }, 5000));
    EXPECT_EQ(h.texts(), QStringList{QStringLiteral("found by the poll")});
    h.manager->stopMonitoring();
}

TEST(Capture, ListsHoldTheHeadOfALargeCopyAndCopyOutGivesAllOfIt)
{
    CaptureHarness h;
    QString large;
    // Appends numbered lines until the text reaches 300 KiB.
    for (int i = 0; large.size() < 300 * 1024; ++i)
        large += QStringLiteral("line %1 of a long log\n").arg(i);
    h.copyText(large);
    const auto added = h.posted(NotificationName::historyDidAddNewItem);
    ASSERT_EQ(added.size(), 1);
    const auto announced = added.first().userInfo.value(NotificationKey::items).value<QList<PBItem>>();
    ASSERT_EQ(announced.size(), 1);
    // The announced item holds only the first kListTextLength characters and no pasteboard data.
    EXPECT_EQ(announced.first().dataProvider()->representedText(), large.left(kListTextLength));
    EXPECT_TRUE(announced.first().dataProvider()->pasteboardData().isEmpty());

    // Checked once from memory and once after saving. Both paths must keep only the head in lists
    // and give the whole text to loadFullItem and to copy.
    for (bool saved : {false, true}) {
        if (saved)
            h.manager->saveNow();
        const PBItem listed = h.manager->getItemsPage(0, 1).value(0);
        ASSERT_TRUE(listed.dataProvider());
        EXPECT_EQ(listed.dataProvider()->representedText(), large.left(kListTextLength));
        EXPECT_EQ(h.manager->loadFullItem(listed).dataProvider()->representedText(), large);
        h.manager->copy({listed}, std::nullopt);
        EXPECT_EQ(h.pasteboard.contents().value(0).string(PasteboardType::string), large);
    }
    // The stored representations, not only the plain text.
    TaviSettings::shared().setAlwaysCopyPlainText(false);
    h.manager->copy({h.manager->getItemsPage(0, 1).value(0)}, std::nullopt);
    EXPECT_EQ(h.pasteboard.contents().value(0).string(PasteboardType::string), large);
}

TEST(Capture, ContentIsStoredOnceAndReadBackWhole)
{
    CaptureHarness h;
    TaviSettings::shared().setAlwaysCopyPlainText(false);
    // Twelve plain characters followed by 200 é characters, so the text is not ASCII.
    const QString text = QStringLiteral("plain words ") + QString(200, QChar(0x00e9));
    PasteboardItem html = CaptureHarness::textItem(QStringLiteral("marked-up words"));
    html.setData(PasteboardType::html, "<b>marked-up words</b>");
    PasteboardItem image;
    image.setData(PasteboardType::png, pngOf(QImage(QSize(3, 2), QImage::Format_RGB32)));
    h.copyText(text);
    h.copyFromOutside({html});
    h.copyFromOutside({image});
    h.manager->saveNow();
    SQLite::Database &database = h.manager->storage().context()->store()->database();
    QStringList stored;
    // One row per pasteboard data record, in insertion order, joined to its item.
    SQLite::Statement rows(
        database, "SELECT i.\"text\", i.\"data\" IS NULL, p.\"type\", length(p.\"data\") = 0 FROM \"PBItemRecord\" i "
                  "JOIN \"PBPasteboardDataRecord\" p ON p.\"item\" = i.\"pk\" ORDER BY i.\"pk\", p.\"pk\"");
    while (rows.executeStep()) {
        const QString type = QString::fromUtf8(rows.getColumn(2).getText());
        // Each row reads: a label (image, or the item's first 12 text characters), whether the
        // item row has data, the record's type, and whether the record holds bytes.
        const QString label = type == PasteboardType::png ? QStringLiteral("image")
                                                          : QString::fromUtf8(rows.getColumn(0).getText()).left(12);
        stored << QStringLiteral("%1 %2 %3 %4")
                      .arg(label, rows.getColumn(1).getInt() ? QStringLiteral("-") : QStringLiteral("data"),
                           QString::fromUtf8(rows.getColumn(2).getText()),
                           rows.getColumn(3).getInt() ? QStringLiteral("-") : QStringLiteral("bytes"));
    }
    // Only the HTML record holds bytes. The plain-text and PNG records are empty, while the item's
    // text or data holds the content, which the loop below then reads back whole.
    const QStringList expected{QStringLiteral("plain words  - public.utf8-plain-text -"),
                               QStringLiteral("marked-up wo data public.html bytes"),
                               QStringLiteral("marked-up wo data public.utf8-plain-text -"),
                               QStringLiteral("image data public.png -")};
    EXPECT_EQ(stored, expected);

    for (const PBItem &item : h.manager->getItemsPage(0, 3)) {
        const PBItem full = h.manager->loadFullItem(item);
        h.manager->copy({item}, std::nullopt);
        const PasteboardItem copied = h.pasteboard.contents().value(0);
        // Copying out must give back the bytes that were copied in, for each of the three kinds.
        if (full.dataProvider()->is<PBImageItemProvider>()) {
            EXPECT_EQ(copied.data(PasteboardType::png), image.data(PasteboardType::png));
        } else if (full.dataProvider()->representedText() == text) {
            EXPECT_EQ(full.dataProvider()->accosicatedData().toByteArray(), text.toUtf8());
            EXPECT_EQ(copied.string(PasteboardType::string), text);
        } else {
            EXPECT_EQ(copied.data(PasteboardType::html), html.data(PasteboardType::html));
            EXPECT_EQ(copied.string(PasteboardType::string), QStringLiteral("marked-up words"));
        }
    }
    // An edited text keeps the representation it was copied with, as before the edit.
    h.manager->updateText(h.item(text), QStringLiteral("edited"));
    // Saved first, so the copy below reads what the store holds.
    h.manager->saveNow();
    h.manager->copy({h.item(QStringLiteral("edited"))}, std::nullopt);
    EXPECT_EQ(h.pasteboard.contents().value(0).string(PasteboardType::string), text);
}

TEST(Capture, ALargeSaveLeavesNoLargeWriteAheadLog)
{
    CaptureHarness h;
    // Random pixels: a PNG of about 6 MB.
    QImage pixels(1400, 1400, QImage::Format_RGB32);
    // A fixed seed keeps the image, and so the size of the save, the same on every run.
    QRandomGenerator random(7);
    for (int y = 0; y < pixels.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(pixels.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            line[x] = random.generate();
    }
    const QByteArray noise = pngOf(pixels);
    PasteboardItem image;
    image.setData(PasteboardType::png, noise);
    h.copyFromOutside({image});
    h.manager->saveNow();
    const QString wal = CoreDataStack::shared().storePath() + QStringLiteral("-wal");
    // The write-ahead log beside the store must fall under 1 MiB within ten seconds; on failure
    // the message prints its size.
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(wal).size() < 1024 * 1024; }, 10000)) << QFileInfo(wal).size();
    const PBItem stored = h.manager->loadFullItem(h.manager->getItemsPage(0, 1).value(0));
    ASSERT_TRUE(stored.dataProvider());
    // The whole image reads back unchanged after the save.
    EXPECT_EQ(stored.dataProvider()->accosicatedData().toByteArray(), noise);
}

TEST(Capture, OwnCopyOutIsSkippedButTheNextCopyIsNotLost)
{
    CaptureHarness h;
    h.copyText(QStringLiteral("kept"));
    const PBItem kept = h.item(QStringLiteral("kept"));

    // This makes any bump of the item's time by the copy-out show up in the check below.
    waitForTheClockToMove();
    h.clearPosted();
    h.manager->copy({kept}, std::nullopt);
    // The manager sees its own copy-out as a pasteboard change and must skip it.
    h.manager->retreivePasteboardInfo();
    h.settle();
    // Neither a new item nor a repeat that would move the item copied out to the top.
    EXPECT_TRUE(h.posted(NotificationName::historyDidAddNewItem).isEmpty());
    EXPECT_TRUE(h.posted(NotificationName::historyItemDidUpdate).isEmpty());
    EXPECT_EQ(h.item(QStringLiteral("kept")).modifiedTime(), kept.modifiedTime());
    h.copyText(QStringLiteral("next"));
    EXPECT_EQ(h.texts().size(), 2);

    // Copy-out while paused, then another program's copy after resuming.
    h.manager->copy({kept}, std::nullopt);
    // This retrieve runs while paused, so it consumes the copy-out; the next outside copy after
    // resuming must still be recorded.
    h.manager->setPaused(true);
    h.manager->retreivePasteboardInfo();
    h.manager->setPaused(false);
    h.copyText(QStringLiteral("after resume"));
    EXPECT_TRUE(h.texts().contains(QStringLiteral("after resume")));

    // Another program copies within the same tick as our copy-out.
    h.manager->copy({kept}, std::nullopt);
    h.copyText(QStringLiteral("same tick"));
    EXPECT_TRUE(h.texts().contains(QStringLiteral("same tick")));
}

TEST(Capture, IgnoreSettingsApplyToNewItemsOnly)
{
    CaptureHarness h;
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QDir().mkpath(folder);
    const QString file = dir.filePath(QStringLiteral("notes.txt"));
    // Opening for writing creates the empty file.
    QFile(file).open(QIODevice::WriteOnly);
    TaviSettings &settings = TaviSettings::shared();

    settings.setIgnoreDirectory(true);
    h.copyFromOutside({CaptureHarness::fileItem(folder)});
    h.copyFromOutside({CaptureHarness::fileItem(file)});
    // The folder is dropped and the file is listed under its name.
    EXPECT_EQ(h.texts(), QStringList{QStringLiteral("notes.txt")});
    settings.setIgnoreDirectory(false);
    settings.setIgnoreFile(true);
    h.copyFromOutside({CaptureHarness::fileItem(folder)});
    EXPECT_EQ(h.texts(), (QStringList{QStringLiteral("folder"), QStringLiteral("notes.txt")}));

    PasteboardItem image;
    image.setData(PasteboardType::png, pngBytes());
    h.copyFromOutside({image});
    EXPECT_EQ(h.texts().size(), 3);
    settings.setIgnoreImage(true);
    h.clearPosted();
    // Ignoring images does not stop a repeat of the stored image: it is updated, not added.
    h.copyFromOutside({image});
    EXPECT_EQ(h.texts().size(), 3);
    EXPECT_EQ(h.posted(NotificationName::historyItemDidUpdate).size(), 1);
    PasteboardItem other;
    // Different bytes make a new image, which the setting now drops.
    other.setData(PasteboardType::png, pngBytes() + "x");
    h.copyFromOutside({other});
    EXPECT_EQ(h.texts().size(), 3);
}

TEST(Capture, EmptyOrUnreadableChangeEndsTheBatchAndPostsNothing)
{
    CaptureHarness h;
    // An empty copy and an unreadable one must each end the batch, or isProcessing would stay
    // true.
    h.copyFromOutside({});
    EXPECT_FALSE(h.manager->isProcessing());
    h.pasteboard.simulateUnreadableCopy();
    h.manager->retreivePasteboardInfo();
    h.settle();
    EXPECT_FALSE(h.manager->isProcessing());
    EXPECT_TRUE(h.posted(NotificationName::historyDidAddNewItem).isEmpty());
    h.copyText(QStringLiteral("still capturing"));
    EXPECT_EQ(h.texts().size(), 1);
}

TEST(Capture, FailedInsertIsNeitherAnnouncedNorCounted)
{
    CaptureHarness h;
    // No category records to file items under.
    for (const auto &record :
         h.categories->storage().fetch(std::nullopt).value_or(QList<std::shared_ptr<PBCategoryRecord>>()))
        h.categories->storage().deleteRecord(record);
    const int before = TaviSettings::shared().copyTotalTimes();
    h.copyText(QStringLiteral("nowhere to go"));
    EXPECT_TRUE(h.posted(NotificationName::historyDidAddNewItem).isEmpty());
    EXPECT_EQ(TaviSettings::shared().copyTotalTimes(), before);
}

TEST(Capture, ChangesAreSavedSoonAfterABatch)
{
    CaptureHarness h;
    h.copyText(QStringLiteral("durable"));
    // The batch only schedules a save; within three seconds it must have run and left no unsaved
    // changes.
    EXPECT_TRUE(h.manager->saveScheduler().isPending());
    EXPECT_TRUE(waitUntil([&] { return !CoreDataStack::shared().managedContext()->hasChanges(); }, 3000));
    h.copyText(QStringLiteral("flushed"));
    // saveNow writes at once, without waiting for the schedule.
    h.manager->saveNow();
    EXPECT_FALSE(CoreDataStack::shared().managedContext()->hasChanges());
}

TEST(Capture, RandomCopiesNeverLoseStoredItems)
{
    CaptureHarness h;
    const QStringList types{PasteboardType::string,    PasteboardType::html,      PasteboardType::rtf,
                            PasteboardType::png,       PasteboardType::fileURL,   QStringLiteral("com.example.odd"),
                            PasteboardType::concealed, QStringLiteral("dyn.xyz"), QStringLiteral("public.image")};
    QRandomGenerator random(4242);
    qsizetype stored = 0;
    for (int round = 0; round < 120; ++round) {
        QList<PasteboardItem> items;
        // Zero to two items per copy, so an empty copy can occur.
        for (int i = int(random.bounded(3)); i > 0; --i) {
            PasteboardItem item;
            // Random bytes up to 299 long, replaced a third of the time by a short number from 0
            // to 19 so that copies repeat.
            QByteArray data(int(random.bounded(300)), Qt::Uninitialized);
            for (char &c : data)
                c = char(random.bounded(256));
            if (random.bounded(3) == 0)
                data = QByteArray::number(random.bounded(20)); // repeats
            // The types include ones the capture may not know, such as com.example.odd and
            // dyn.xyz.
            item.setData(types.at(int(random.bounded(types.size()))), data);
            items.append(item);
        }
        h.copyFromOutside(items);
        const qsizetype now = h.manager->itemCount();
        // The stored count may stay or grow but never fall, whatever was copied.
        ASSERT_GE(now, stored);
        stored = now;
    }
    EXPECT_GT(stored, 0);
}
