/*
 * Checks that two stores, each syncing through its own folder, end up equal after edits, deletes,
 * out-of-order delivery, compaction and odd data. Each test changes records through a peer's
 * context, then `exchange` saves and exports both sides, copies every file both ways with a
 * Replicator, and imports one round on each side. Convergence is judged by comparing
 * `SyncPeer::state()`, a sorted list of every item and category line. Some tests skip `exchange`
 * and drive export, copy and import by hand so that files arrive in a chosen order.
 */
#include "SyncTestSupport.h"

#include "core/store/PBPasteboardDataRecord.h"
#include "core/store/SearchIndex.h"
#include "core/sync/SyncBlobs.h"
#include "core/sync/SyncSegment.h"

#include <QJsonArray>

// Two stores, each with its own folder; the replicator carries files between the folders.
class SyncMergeTest : public TwoPeerSyncTest {
protected:
    // Both peers export before any copying because `exportChanges` saves the context first, so
    // unsaved edits made by the test become segments. Each side imports only one round of
    // `kRecordsPerRound` records, not `importAll`.
    void exchange()
    {
        ASSERT_FALSE(a->exportChanges().failure);
        ASSERT_FALSE(b->exportChanges().failure);
        // Both directions are copied before either side imports, so each import sees what the
        // other side exported in this same exchange.
        Replicator(folderA(), folderB()).copyAll();
        Replicator(folderB(), folderA()).copyAll();
        a->importChanges();
        b->importChanges();
        // What an import changed goes nowhere, but local changes made since travel.
        ASSERT_FALSE(a->exportChanges().failure);
        ASSERT_FALSE(b->exportChanges().failure);
    }
};

// The first exchange carries a category, two items, a link, a pasteboard and an item from B. The
// later ones carry edits, reorders, link changes and deletes made on both sides.
TEST_F(SyncMergeTest, TwoStoresConvergeAfterEveryKindOfChange)
{
    auto work = a->addCategory(QStringLiteral("work"), 3);
    auto first = a->addItem(QStringLiteral("first"));
    auto second = a->addItem(QStringLiteral("second"));
    first->addCategoriesObject(work);
    auto pasteboard = a->context()->insertNewObject<PBPasteboardDataRecord>();
    pasteboard->setType(QStringLiteral("public.utf8-plain-text"));
    // The explicit length of 11 keeps the embedded NUL and the bytes after it; without it the data
    // would stop at "first".
    pasteboard->setData(QByteArray("first\0bytes", 11));
    first->addPasteboardsObject(pasteboard);
    auto fromB = b->addItem(QStringLiteral("from b"));
    exchange();
    EXPECT_EQ(a->state(), b->state());
    ASSERT_TRUE(b->findItem(first->uuid()));
    EXPECT_EQ(b->findItem(first->uuid())->pasteboards().size(), 1);

    // Pins, comments, edits, reorders and category moves on both sides.
    b->findItem(first->uuid())->setIs_sticky(true);
    a->findItem(second->uuid())->setComment(QStringLiteral("a note"));
    a->findCategory(QStringLiteral("work"))->setIndex(0);
    // B links its own item while A unlinks a different one, so the two link changes touch
    // different pairs and both must survive.
    b->findItem(fromB->uuid())->addCategoriesObject(b->findCategory(QStringLiteral("work")));
    a->findItem(first->uuid())->removeCategoriesObject(a->findCategory(QStringLiteral("work")));
    exchange();
    EXPECT_EQ(a->state(), b->state());
    EXPECT_TRUE(a->findItem(first->uuid())->is_sticky());
    EXPECT_EQ(b->findItem(second->uuid())->comment(), QStringLiteral("a note"));
    EXPECT_TRUE(a->findItem(first->uuid())->categories().isEmpty());
    EXPECT_EQ(a->findItem(fromB->uuid())->categories().size(), 1);

    // A delete and a clear (batch delete, as the clear-all does) travel too.
    b->context()->deleteObject(b->findItem(second->uuid()));
    // The batch delete removes by a predicate on uuid rather than through `deleteObject`, and it
    // still has to reach B.
    ASSERT_TRUE(a->context()->executeBatchDelete(PBItemRecord::entityDescription(),
                                                 Predicate::equal(QStringLiteral("uuid"), fromB->uuid())));
    exchange();
    EXPECT_EQ(a->state(), b->state());
    EXPECT_FALSE(a->findItem(second->uuid()));
    EXPECT_FALSE(b->findItem(fromB->uuid()));
    EXPECT_TRUE(b->findItem(first->uuid()));
}

// Each attribute keeps its own latest writer: a's pin and b's comment and text all survive on both
// sides.
TEST_F(SyncMergeTest, ConcurrentEditsOfOneItemKeepEachAttributesLatestWriter)
{
    auto item = a->addItem(QStringLiteral("shared"));
    exchange();
    a->findItem(item->uuid())->setIs_sticky(true);
    b->findItem(item->uuid())->setComment(QStringLiteral("from b"));
    b->findItem(item->uuid())->setText(QStringLiteral("edited on b"));
    exchange();
    EXPECT_EQ(a->state(), b->state());
    EXPECT_TRUE(b->findItem(item->uuid())->is_sticky());
    EXPECT_EQ(a->findItem(item->uuid())->comment(), QStringLiteral("from b"));
    EXPECT_EQ(a->findItem(item->uuid())->text(), QStringLiteral("edited on b"));

    // Both edit one attribute: the later stamp wins on both sides.
    a->findItem(item->uuid())->setText(QStringLiteral("a wrote first"));
    // A's edit is exported before the wait and b's is made after it, so b's edit carries the later
    // stamp.
    ASSERT_FALSE(a->exportChanges().failure);
    waitForTheClockToMove();
    b->findItem(item->uuid())->setText(QStringLiteral("b wrote last"));
    exchange();
    EXPECT_EQ(a->findItem(item->uuid())->text(), QStringLiteral("b wrote last"));
    EXPECT_EQ(a->state(), b->state());
}

// B's delete is stamped after A's comment. A receives the delete while already holding its own
// older edit, and B receives that older edit after deleting; neither side brings the item back.
TEST_F(SyncMergeTest, DeletionBeatsAnOlderEditWhicheverArrivesFirst)
{
    auto item = a->addItem(QStringLiteral("doomed"));
    exchange();
    a->findItem(item->uuid())->setComment(QStringLiteral("edited before the delete"));
    ASSERT_FALSE(a->exportChanges().failure);
    waitForTheClockToMove();
    b->context()->deleteObject(b->findItem(item->uuid()));
    ASSERT_FALSE(b->exportChanges().failure);
    // The deletion reaches A first, then B sees A's older edit.
    Replicator(folderB(), folderA()).copyAll();
    a->importChanges();
    Replicator(folderA(), folderB()).copyAll();
    b->importChanges();
    EXPECT_FALSE(a->findItem(item->uuid()));
    EXPECT_FALSE(b->findItem(item->uuid()));
    EXPECT_EQ(a->state(), b->state());
}

TEST_F(SyncMergeTest, AnEditThatArrivesBeforeItsItemWaitsForIt)
{
    // Three devices: C edits A's item; C's files reach B before A's.
    const QString folderC = m_root.path() + QStringLiteral("/c");
    // Folder C gets a copy of A's marker, so C derives the same key and can read A's files.
    QDir().mkpath(folderC);
    QFile::copy(folderA() + QLatin1Char('/') + SyncFolder::kMarkerName,
                folderC + QLatin1Char('/') + SyncFolder::kMarkerName);
    SyncPeer c(folderC);
    auto item = a->addItem(QStringLiteral("original"));
    auto work = a->addCategory(QStringLiteral("work"), 1);
    ASSERT_FALSE(a->exportChanges().failure);
    Replicator(folderA(), folderC).copyAll();
    c.importChanges();
    c.findItem(item->uuid())->setComment(QStringLiteral("from c"));
    c.findItem(item->uuid())->addCategoriesObject(c.findCategory(QStringLiteral("work")));
    ASSERT_FALSE(c.exportChanges().failure);

    // Only C's own files go to B, not the copy of A's files that C's folder holds. B therefore has
    // an edit and a link for an item it has never seen, and must not create the item yet.
    Replicator(folderC, folderB()).copyAll(c.device());
    b->importChanges();
    EXPECT_FALSE(b->findItem(item->uuid()));
    // Once A's files arrive, the held edit applies on top of the item: comment and link come from
    // C, text from A.
    Replicator(folderA(), folderB()).copyAll();
    b->importChanges();
    ASSERT_TRUE(b->findItem(item->uuid()));
    EXPECT_EQ(b->findItem(item->uuid())->comment(), QStringLiteral("from c"));
    EXPECT_EQ(b->findItem(item->uuid())->categories().size(), 1);
    EXPECT_EQ(b->findItem(item->uuid())->text(), QStringLiteral("original"));
    // The category exists only so that C can find "work" by id and link to it.
    Q_UNUSED(work);
}

TEST_F(SyncMergeTest, ABurstOfCopiesGoesOutAsOneSegment)
{
    for (int i = 0; i < 1000; ++i)
        a->addItem(QStringLiteral("copy %1").arg(i));
    const SyncExporter::Result result = a->exportChanges();
    // All 1000 inserts come from one save, and they go out as one segment of 1000 records.
    EXPECT_EQ(result.segments, 1);
    EXPECT_EQ(result.records, 1000);
    EXPECT_EQ(a->folder().segments(a->device()).size(), 1);
    // Nothing more to send afterwards.
    EXPECT_EQ(a->exportChanges().segments, 0);
}

TEST_F(SyncMergeTest, ALargeSaveSendsEachItemOnce)
{
    // Its items' inserts are logged before all their pasteboards, more than one segment apart.
    const int count = SyncExporter::kMaxRecords + 500;
    std::shared_ptr<PBItemRecord> first;
    for (int i = 0; i < count; ++i) {
        auto item = a->addItem(QStringLiteral("copy %1").arg(i));
        if (!first)
            first = item;
        auto pasteboard = a->context()->insertNewObject<PBPasteboardDataRecord>();
        pasteboard->setType(QStringLiteral("public.utf8-plain-text"));
        pasteboard->setData(QStringLiteral("copy %1").arg(i).toUtf8());
        item->addPasteboardsObject(pasteboard);
    }
    EXPECT_EQ(a->exportChanges().records, count);
    // A later edit still travels.
    first->setComment(QStringLiteral("edited"));
    // Only the edited item is sent again, as one record.
    EXPECT_EQ(a->exportChanges().records, 1);
    exchange();
    EXPECT_EQ(a->state(), b->state());
}

TEST_F(SyncMergeTest, ImportedChangesAreNotSentBack)
{
    a->addItem(QStringLiteral("one"));
    exchange();
    // B made no local change, so after the exchange its own device folder holds no segment.
    EXPECT_TRUE(b->folder().segments(b->device()).isEmpty());
}

// The journal table is rebuilt as a WITHOUT ROWID table keyed by (kind, gid), and the rows are
// copied over. Reopening must read the same stamps, and writing stamps for the same key must
// replace the row, so the count stays at one.
TEST_F(SyncMergeTest, AClockKeptByAnEarlierVersionIsCarriedOver)
{
    auto item = a->addItem(QStringLiteral("stamped"));
    ASSERT_FALSE(a->exportChanges().failure);
    const QJsonObject stamps = a->journal().stamps(QStringLiteral("item"), item->uuid().toString(QUuid::WithoutBraces));
    ASSERT_FALSE(stamps.isEmpty());
    // The earlier form of the clock: ordered by id, without a row id.
    a->journal().database().exec(
        "ALTER TABLE \"SyncClock\" RENAME TO \"Current\";"
        "CREATE TABLE \"SyncClock\" (\"kind\" TEXT NOT NULL, \"gid\" TEXT NOT NULL, \"stamps\" TEXT NOT NULL,"
        " PRIMARY KEY (\"kind\", \"gid\")) WITHOUT ROWID;"
        "INSERT INTO \"SyncClock\" SELECT \"kind\", \"gid\", \"stamps\" FROM \"Current\"; DROP TABLE \"Current\";");
    std::unique_ptr<SyncJournal> reopened = SyncJournal::open(a->stack->storePath());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->stamps(QStringLiteral("item"), item->uuid().toString(QUuid::WithoutBraces)), stamps);
    reopened->setStamps(QStringLiteral("item"), item->uuid().toString(QUuid::WithoutBraces), QJsonObject{{"x", 1}});
    EXPECT_EQ(reopened->database().execAndGet("SELECT count(*) FROM \"SyncClock\"").getInt(), 1);
}

TEST_F(SyncMergeTest, AnImportedRecordKeepsTheStampsItWasSentWith)
{
    auto item = a->addItem(QStringLiteral("stamped"));
    auto pasteboard = a->context()->insertNewObject<PBPasteboardDataRecord>();
    pasteboard->setType(QStringLiteral("public.utf8-plain-text"));
    pasteboard->setData(QByteArray("stamped"));
    item->addPasteboardsObject(pasteboard);
    a->context()->save();
    exchange();
    const QString id = item->uuid().toString(QUuid::WithoutBraces);
    // A's stamps for the item include the pasteboard stamp `_pb` and the `kInserted` one, and B
    // must hold exactly the same object.
    const QJsonObject sent = a->journal().stamps(QStringLiteral("item"), id);
    ASSERT_TRUE(sent.contains(QStringLiteral("_pb")));
    ASSERT_TRUE(sent.contains(SyncJournal::kInserted));
    EXPECT_EQ(b->journal().stamps(QStringLiteral("item"), id), sent);

    // A writer's name that is not a plain one is kept as it is.
    const QMap<QString, SyncStamp> odd{{QStringLiteral("text"), {7, QStringLiteral("a \"quoted\" device")}},
                                       {QStringLiteral("_put"), {9000000000000000, QStringLiteral("plain")}}};
    // 9000000000000000 is just below 2^53 (9007199254740992), so a JSON double stores it exactly,
    // and it must come back unchanged.
    b->journal().setStamps(QStringLiteral("item"), QStringLiteral("odd"), QJsonObject(), odd);
    const QJsonObject kept = b->journal().stamps(QStringLiteral("item"), QStringLiteral("odd"));
    EXPECT_EQ(SyncJournal::stampOf(kept, QStringLiteral("text")).device, odd[QStringLiteral("text")].device);
    EXPECT_EQ(SyncJournal::stampOf(kept, QStringLiteral("_put")).time, 9000000000000000);
}

TEST_F(SyncMergeTest, ImportedItemsAreFoundThroughTheSearchIndex)
{
    b->addItem(QStringLiteral("local quarterly notes"));
    QList<std::shared_ptr<PBItemRecord>> items;
    // Every seventh item (0, 7, 14, 21, 28 and 35) also says "quarterly", as does B's own local
    // item, so the search has to count local and imported rows alike.
    for (int i = 0; i < 40; ++i)
        items << a->addItem(
            QStringLiteral("imported report %1%2").arg(i).arg(i % 7 == 0 ? QStringLiteral(" quarterly") : QString()));
    // This item's "report" lies past the first `kIndexedBytes` characters, and the comparison with
    // the plain scan requires the search to count it as well.
    a->addItem(QString(SearchIndex::kIndexedBytes, QLatin1Char('z')) + QStringLiteral(" long report"));
    exchange();
    // After the rename and the delete (item 7 was one of the "quarterly" ones), the index must
    // follow the imported changes, not only the inserts.
    items[3]->setText(QStringLiteral("renamed memo"));
    a->context()->deleteObject(items[7]);
    exchange();

    SearchIndex &index = b->context()->store()->searchIndex();
    ASSERT_TRUE(index.waitUntilReady(10000));
    for (const QString &keyword : {QStringLiteral("report"), QStringLiteral("quarterly"), QStringLiteral("memo"),
                                   QStringLiteral("imported report 1")}) {
        FetchRequest<PBItemRecord> search = PBItemRecord::fetchRequest();
        search.predicate = Predicate::search({QStringLiteral("text"), QStringLiteral("appName")}, keyword);
        FetchRequest<PBItemRecord> scan = PBItemRecord::fetchRequest();
        scan.predicate = Predicate::contains(QStringLiteral("text"), keyword);
        // The different fallbacks (-1 and -2) mean that a fetch failing on both sides cannot pass
        // as equal counts.
        EXPECT_EQ(b->context()->count(search).value_or(-1), b->context()->count(scan).value_or(-2))
            << keyword.toStdString();
    }
    FetchRequest<PBItemRecord> memo = PBItemRecord::fetchRequest();
    memo.predicate = Predicate::search({QStringLiteral("text"), QStringLiteral("appName")}, QStringLiteral("memo"));
    EXPECT_EQ(b->context()->count(memo).value_or(-1), 1);
    EXPECT_TRUE(index.isReady());
}

TEST_F(SyncMergeTest, ALocalChangeNotSentOutYetIsNotUndoneByAnImport)
{
    auto item = a->addItem(QStringLiteral("linked"));
    item->addCategoriesObject(a->addCategory(QStringLiteral("work"), 1));
    auto gone = b->addItem(QStringLiteral("deleted on a"));
    exchange();
    ASSERT_TRUE(a->findItem(gone->uuid()));

    // B unlinks; A unlinks and links again, and its change has not gone out when B's arrives.
    b->findItem(item->uuid())->removeCategoriesObject(b->findCategory(QStringLiteral("work")));
    ASSERT_FALSE(b->exportChanges().failure);
    a->findItem(item->uuid())->removeCategoriesObject(a->findCategory(QStringLiteral("work")));
    ASSERT_TRUE(a->context()->save());
    a->findItem(item->uuid())->addCategoriesObject(a->findCategory(QStringLiteral("work")));
    ASSERT_TRUE(a->context()->save());
    // B compacts its files; A deletes B's item, and catches up from B's snapshot before that goes out.
    ASSERT_GT(b->snapshots().write().number, 0u);
    // Moving B's clock past the grace period lets `cleanUp` remove the segments that the snapshot
    // replaced.
    b->now += SyncSnapshots::kGraceMs;
    EXPECT_GT(b->snapshots().cleanUp(), 0);
    a->context()->deleteObject(a->findItem(gone->uuid()));
    ASSERT_TRUE(a->context()->save());
    // A's copy of B's device folder is emptied before B's files are copied again, so A can catch
    // up only from B's snapshot.
    QDir(folderA() + QStringLiteral("/devices/") + b->device()).removeRecursively();
    Replicator(folderB(), folderA()).copyAll(b->device());
    a->importAll();
    // The snapshot's missing link must not undo A's later relink, and the item A deleted must stay
    // deleted.
    EXPECT_EQ(a->findItem(item->uuid())->categories().size(), 1);
    EXPECT_FALSE(a->findItem(gone->uuid()));

    exchange();
    EXPECT_EQ(a->state(), b->state());
    EXPECT_EQ(b->findItem(item->uuid())->categories().size(), 1);
    EXPECT_FALSE(b->findItem(gone->uuid()));
}

// A text may hold a NUL (a program of another version, an edit): it arrives whole in a segment,
// as a blob and in a snapshot, and so does a comment.
TEST_F(SyncMergeTest, TextsHoldingANulArriveWhole)
{
    // The text is sent at two sizes, 8 characters and `SyncBlobs::kThreshold`, so that it travels
    // once inside a segment and once as a blob.
    for (const qsizetype size : {qsizetype(8), qsizetype(SyncBlobs::kThreshold)}) {
        const QString text = QStringLiteral("before") + QChar(0) + QString(size, QLatin1Char('x'));
        auto item = a->addItem(text);
        item->setComment(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
        exchange();
        ASSERT_TRUE(b->findItem(item->uuid()));
        EXPECT_EQ(b->findItem(item->uuid())->text(), text);
        EXPECT_EQ(b->findItem(item->uuid())->comment().size(), 3);
    }
    ASSERT_GT(a->snapshots().write().number, 0u);
    // The joining peer reads folder A, which holds A's snapshot and the B files copied there by
    // the exchanges, and must rebuild the same state.
    SyncPeer joining(folderA());
    joining.importAll();
    EXPECT_EQ(joining.state(), a->state());
}
