/*
 * Checks the manager's list queries, which combine a category, an optional search of the list's
 * own and a sort order. It reads their pages through getItemsPage and their sizes through
 * itemCount. A fixture of six copies, two pinned and two in a user category, backs most tests. The
 * expected lists show that pinned rows always come first, that searches and orders work page by
 * page, that reads do not wait behind a writer, and that synced items under unknown categories are
 * still listed.
 */
#include "CaptureTestSupport.h"

#include "core/TaviSettings.h"
#include "core/store/PBItemRecord.h"
#include "core/sync/SyncImporter.h"
#include "core/sync/SyncSegment.h"

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <QJsonArray>
#include <QTemporaryDir>

#include <future>
#include <thread>

namespace {

QStringList textsOf(const QList<PBItem> &items)
{
    QStringList texts;
    for (const PBItem &item : items)
        texts.append(item.dataProvider() ? item.dataProvider()->representedText() : QString());
    return texts;
}

// Reads every row of the query a page of `size` at a time.
QList<PBItem> readInPages(TaviPBManager &manager, const TaviPBManager::ListQuery &query, int size)
{
    QList<PBItem> all;
    // Stops at the first page shorter than `size`; when the total is a multiple of `size`, one
    // extra empty page is read. For example, six rows at size 4 read pages of 4 and 2.
    for (qsizetype offset = 0;; offset += size) {
        const QList<PBItem> page = manager.getItemsPage(query, offset, size);
        all += page;
        if (page.size() < size)
            return all;
    }
}

// Texts a, b, ... copied a moment apart; "b" and "d" pinned; "c" and "e" in the user's category.
struct ListFixture {
    ListFixture()
    {
        // copyText already waits for the clock between copies; the extra wait keeps the creation
        // times of consecutive copies apart.
        for (const char *text : {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"}) {
            h.copyText(QString::fromLatin1(text));
            waitForTheClockToMove();
        }
        h.manager->stickItem(h.item(QStringLiteral("bravo")), true);
        h.manager->stickItem(h.item(QStringLiteral("delta")), true);
        mine = h.userCategory(QStringLiteral("Mine"));
        h.manager->addItem(h.item(QStringLiteral("charlie")), mine);
        h.manager->addItem(h.item(QStringLiteral("echo")), mine);
        h.settle();
    }
    CaptureHarness h;
    PBCategory mine;
};

PBCategory kindCategory(PBCategoryManager &categories, PBDefaultCategory kind)
{
    for (const PBCategory &category : categories.categories()) {
        if (category.type() == kind)
            return category;
    }
    // If no category of that kind exists, a default PBCategory is returned.
    return {};
}

} // namespace

TEST(ListQueries, PagesOfACategoryMatchItsWholeListPinnedFirst)
{
    ListFixture f;
    TaviPBManager::ListQuery text{kindCategory(*f.h.categories, PBDefaultCategory::text), std::nullopt, {}};
    // Pinned rows come first, with delta (pinned later and copied later) before bravo, followed by
    // the unpinned rows newest first. Page sizes 4 and 1 must both give this order.
    const QStringList expected{"delta", "bravo", "foxtrot", "echo", "charlie", "alpha"};
    EXPECT_EQ(textsOf(readInPages(*f.h.manager, text, 4)), expected);
    EXPECT_EQ(textsOf(readInPages(*f.h.manager, text, 1)), expected);
    EXPECT_EQ(f.h.manager->itemCount(text), 6);

    TaviPBManager::ListQuery mine{f.mine, std::nullopt, {}};
    EXPECT_EQ(textsOf(readInPages(*f.h.manager, mine, 1)), QStringList({"echo", "charlie"}));
    EXPECT_EQ(f.h.manager->itemCount(mine), 2);
}

TEST(ListQueries, TheOrderAppliesToUnpinnedRowsOnly)
{
    ListFixture f;
    TaviPBManager::ListQuery byTitle{PBCategory::all(), std::nullopt, {QStringLiteral("text"), true}};
    // Delta and bravo keep their place at the top; only alpha, charlie, echo and foxtrot are
    // sorted by text.
    EXPECT_EQ(textsOf(readInPages(*f.h.manager, byTitle, 2)),
              QStringList({"delta", "bravo", "alpha", "charlie", "echo", "foxtrot"}));
}

TEST(ListQueries, ATitleOrderReadsAsAPersonReadsPageByPage)
{
    CaptureHarness h;
    for (const char *text : {"zebra", "Apple", "\u00e9clair", "banana", "Echo"})
        h.copyText(QString::fromUtf8(text));
    // The order ignores case and places the accented é right after plain E, so "Echo" comes before
    // "éclair". Page sizes 2 and 3 both cross the page boundaries.
    const QStringList ascending{"Apple", "banana", "Echo", "\u00e9clair", "zebra"};
    TaviPBManager::ListQuery byTitle{PBCategory::all(), std::nullopt, {QStringLiteral("text"), true}};
    EXPECT_EQ(textsOf(readInPages(*h.manager, byTitle, 2)), ascending);
    byTitle.order.ascending = false;
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(textsOf(readInPages(*h.manager, byTitle, 3)), descending);
}

TEST(ListQueries, TheListsSearchIsItsOwnAndLeavesTheSharedFilterAlone)
{
    ListFixture f;
    f.h.manager->setFilter(PBSearchFilter{{QStringLiteral("alpha")}});
    // The list's search "HO" matches only echo, which shows that matching ignores case, and the
    // shared filter "alpha" plays no part in it.
    TaviPBManager::ListQuery search{PBCategory::all(), PBSearchFilter{{QStringLiteral("HO")}}, {}};
    EXPECT_EQ(textsOf(readInPages(*f.h.manager, search, 5)), QStringList({"echo"}));
    EXPECT_EQ(f.h.manager->itemCount(search), 1);
    // Pinned items are found and counted as well.
    search.search = PBSearchFilter{{QStringLiteral("ELTA")}};
    EXPECT_EQ(textsOf(readInPages(*f.h.manager, search, 5)), QStringList({"delta"}));
    EXPECT_EQ(f.h.manager->itemCount(search), 1);
    // A search with a blank is one keyword.
    search.search = PBSearchFilter{{QStringLiteral("a l")}};
    EXPECT_EQ(f.h.manager->itemCount(search), 0);
    // Searching through list queries has left the manager's own filter as it was set.
    EXPECT_EQ(f.h.manager->filter()->keywords, QStringList({"alpha"}));
}

TEST(ListQueries, ASearchPagesPinnedMatchesFirstEvenBeforeNewerCopies)
{
    ListFixture f;
    // Copied after the pins: newer than the pinned item, and still below it.
    f.h.copyText(QStringLiteral("golf"));
    f.h.copyText(QStringLiteral("hotel"));
    const SortDescriptor newest = TaviPBManager::ListQuery{}.order;
    const SortDescriptor byTitle{QStringLiteral("text"), true};
    for (const SortDescriptor &order : {newest, byTitle}) {
        const TaviPBManager::ListQuery search{PBCategory::all(), PBSearchFilter{{QStringLiteral("L")}}, order};
        // "L" matches alpha, charlie, delta, golf and hotel. The pinned delta leads under both
        // orders, ahead of golf and hotel even though they were copied after it, and pages of 2
        // cross the boundary where the pinned rows end.
        const QStringList expected = order.key == newest.key
                                         ? QStringList({"delta", "hotel", "golf", "charlie", "alpha"})
                                         : QStringList({"delta", "alpha", "charlie", "golf", "hotel"});
        EXPECT_EQ(textsOf(readInPages(*f.h.manager, search, 2)), expected) << order.key.toStdString();
        EXPECT_EQ(f.h.manager->itemCount(search), 5);
    }
}

TEST(ListQueries, ACategoryWithoutItsRecordOrAnEmptySearchListsNothing)
{
    ListFixture f;
    const PBCategory gone(std::nullopt, QStringLiteral("Gone"), Qt::red, Qt::white, PBDefaultCategory::custom, false,
                          false);
    // A category made here but never added to the manager has no record in the store, so it
    // matches no rows.
    TaviPBManager::ListQuery none{gone, std::nullopt, {}};
    EXPECT_TRUE(f.h.manager->getItemsPage(none, 0, 10).isEmpty());
    EXPECT_EQ(f.h.manager->itemCount(none), 0);
    // A search whose only keyword is empty matches nothing rather than everything.
    TaviPBManager::ListQuery empty{PBCategory::all(), PBSearchFilter{{QString()}}, {}};
    EXPECT_EQ(f.h.manager->itemCount(empty), 0);
    // A negative offset gives an empty page.
    EXPECT_TRUE(f.h.manager->getItemsPage(TaviPBManager::ListQuery{}, -1, 10).isEmpty());
}

TEST(ListQueries, DeepPagesReadAfterEarlierOnesEqualTheWholeListWithPinsAndTies)
{
    CaptureHarness h;
    for (int i = 0; i < 60; ++i)
        h.copyText(QStringLiteral("item %1").arg(i));
    for (const int i : {3, 17, 40})
        h.manager->stickItem(h.item(QStringLiteral("item %1").arg(i)), true);
    h.settle();
    for (const SortDescriptor &order : {SortDescriptor{}, SortDescriptor{QStringLiteral("text"), true}}) {
        const TaviPBManager::ListQuery all{PBCategory::all(), std::nullopt, order};
        // The whole list is read in one page and serves as the reference for the slices below.
        const QStringList whole = textsOf(h.manager->getItemsPage(all, 0, 1000));
        ASSERT_EQ(whole.size(), 60);
        // Across the pinned rows' end, page by page and a few pages at a time.
        for (const int stride : {1, 3}) {
            // A stride of 1 reads consecutive pages, and a stride of 3 reads every third pair
            // (offsets 0, 6, 12, ...). This way, pages are also read without the ones before them,
            // across pinned rows 3, 17 and 40.
            for (int offset = 0; offset < 60; offset += 2 * stride)
                EXPECT_EQ(textsOf(h.manager->getItemsPage(all, offset, 2)), whole.mid(offset, 2))
                    << order.key.toStdString() << " at " << offset;
        }
    }
}

TEST(ListQueries, PagesAndCountsAreAnsweredWhileAWriteHoldsTheStore)
{
    ListFixture f;
    const std::shared_ptr<ManagedObjectContext> context = f.h.categories->context();
    // The fixture's changes are saved first, so the other connection's transaction and these reads
    // see the same rows.
    ASSERT_TRUE(context->save());
    const TaviPBManager::ListQuery all{},
        text{kindCategory(*f.h.categories, PBDefaultCategory::text), std::nullopt, {}}, mine{f.mine, std::nullopt, {}};
    const auto read = [&] {
        QList<std::pair<QStringList, qsizetype>> lists;
        for (const auto &query : {all, text, mine})
            lists.append({textsOf(f.h.manager->getItemsPage(query, 1, 4)), f.h.manager->itemCount(query)});
        return lists;
    };
    const auto before = read();
    // For Mine, which holds echo and charlie, offset 1 with a page size of 4 gives just charlie,
    // with a count of 2.
    ASSERT_EQ(before.value(2), std::pair(QStringList{"charlie"}, qsizetype(2)));

    // Another connection's write transaction; a batch delete waits for it under the context's lock.
    SQLite::Database other(context->store()->path().toStdString(), SQLite::OPEN_READWRITE, 10000);
    // BEGIN IMMEDIATE takes the database's write lock on the second connection; its busy timeout
    // is 10000.
    other.exec("BEGIN IMMEDIATE");
    std::future<bool> deletion = std::async(std::launch::async, [&] {
        return context
            ->executeBatchDelete(PBItemRecord::entityDescription(),
                                 Predicate::equal(QStringLiteral("text"), QStringLiteral("none such")))
            .has_value();
    });
    ASSERT_TRUE(waitUntil([&] {
        // A failed try_lock means the deleting thread now holds the context's lock; if the test
        // thread got the lock, it releases it and keeps waiting.
        if (!context->mutex().try_lock())
            return true;
        context->mutex().unlock();
        return false;
    }));
    EXPECT_EQ(read(), before);
    // The delete is still pending after the reads, which shows they were answered without waiting
    // for the lock.
    EXPECT_EQ(deletion.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "read without waiting";
    other.exec("COMMIT");
    EXPECT_TRUE(deletion.get());

    // An unsaved change is in the next page read at once.
    const QStringList top = textsOf(f.h.manager->getItemsPage(all, 0, 3));
    auto delta = PBItemRecord::fetchRequest();
    delta.predicate = Predicate::equal(QStringLiteral("text"), QStringLiteral("delta"));
    // Delta is unpinned in the context only; the change is not saved yet.
    context->fetch(delta).value().value(0)->setIs_sticky(false);
    ASSERT_FALSE(context->readsMatchStore());
    const QStringList unsaved = textsOf(f.h.manager->getItemsPage(all, 0, 3));
    // With delta no longer pinned, bravo is the only pinned row and leads the first page, before
    // any save.
    EXPECT_EQ(unsaved.value(0), QStringLiteral("bravo"));
    EXPECT_NE(unsaved, top);
    ASSERT_TRUE(context->save());
    // Saving does not change what the same page shows.
    EXPECT_EQ(textsOf(f.h.manager->getItemsPage(all, 0, 3)), unsaved);
}

// Items from another device whose links name only categories this history lacks are still in All
// and in the list of their kind.
TEST(ListQueries, ItemsFromAnotherDeviceUnderCategoriesThisHistoryLacksAreListed)
{
    CaptureHarness h;
    h.copyText(QStringLiteral("copied here"));
    ASSERT_TRUE(CoreDataStack::shared().managedContext()->save());
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("sync"));
    QDir().mkpath(path);
    const SyncFolder folder(path);
    // A minimal key-derivation cost keeps joining the folder quick.
    const SyncKey key = *folder.join(QStringLiteral("a passphrase"), SyncKey::Cost::minimal()).key;
    const QString device = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const double now = double(QDateTime::currentMSecsSinceEpoch());
    QJsonArray records;
    for (const char *text : {"from afar 1", "from afar 2", "from afar 3"}) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Each item record is followed by a link to a category id "not-here", which this history
        // lacks.
        records.append(QJsonObject{{"k", "item"},
                                   {"id", id},
                                   {"op", "put"},
                                   {"t", now},
                                   {"a", QJsonObject{{"text", text}, {"dataHash", text}, {"createdAt", now}}}});
        records.append(
            QJsonObject{{"k", "link"}, {"id", QString(id + QStringLiteral("|not-here"))}, {"op", "put"}, {"t", now}});
    }
    const QString name = SyncFolder::segmentName(1);
    // A false result from writeFile is what the test requires. The segment's name, its "number"
    // and segmentName(1) all refer to the same segment.
    ASSERT_FALSE(
        folder.writeFile(device, name,
                         SyncSegment::seal(key, device, name,
                                           {{"format", 1}, {"device", device}, {"number", 1}, {"records", records}})));
    std::unique_ptr<SyncJournal> journal = SyncJournal::open(CoreDataStack::shared().storePath());
    ASSERT_TRUE(journal);
    journal->install();
    const SyncImporter::Result result = SyncImporter(*journal, folder, key).importChanges();
    ASSERT_FALSE(result.failure);
    // The imported row changes are handed to the shared stack as a remote change, and settle lets
    // its queued work run.
    CoreDataStack::shared().storeRemoteChange({result.changedRows, result.deletedRows});
    h.settle();

    const QStringList all{"from afar 3", "from afar 2", "from afar 1", "copied here"};
    TaviPBManager::ListQuery everything{PBCategory::all(), std::nullopt, {}};
    EXPECT_EQ(h.manager->itemCount(everything), 4);
    QStringList listed = textsOf(readInPages(*h.manager, everything, 10));
    // All the synced items share one timestamp, so only the set of texts is compared, not their
    // order.
    listed.sort();
    QStringList expected = all;
    expected.sort();
    EXPECT_EQ(listed, expected);
    TaviPBManager::ListQuery texts{kindCategory(*h.categories, PBDefaultCategory::text), std::nullopt, {}};
    // The kind list counts the synced items along with the local one, despite their unknown
    // category links.
    EXPECT_EQ(h.manager->itemCount(texts), 4);
    EXPECT_EQ(readInPages(*h.manager, texts, 10).size(), 4);
}
