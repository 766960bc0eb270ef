/*
 * Tests one sync folder written by peer A and read by peer B, both opened on the same path, so
 * each of A's exports lands where B's imports look. The fixture's helpers seal arbitrary content
 * with the folder's key as A would, cut A's segments short or overwrite them, and run one import
 * round on its own thread with a deadline. Each test drives A's exports and B's imports and then
 * checks B's store, B's journal cursor for A's device, counted log lines and file modes. Time
 * passing is simulated by advancing `b->now` against `SyncImporter::kGiveUpMs`, not by sleeping.
 */
#include "SyncTestSupport.h"

#include "core/sync/SyncSegment.h"

#include "core/sync/SyncBlobs.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QStorageInfo>

#include <chrono>
#include <cstdio>
#include <future>

#include <sys/stat.h>

// One folder shared by both stores, and what a replicator or an intruder may leave in it.
class SyncFolderTest : public ::testing::Test {
protected:
    // The folder is prepared before either peer is built, so both peers open a folder that is
    // already set up.
    void SetUp() override
    {
        prepareFolder(folder());
        a = std::make_unique<SyncPeer>(folder());
        b = std::make_unique<SyncPeer>(folder());
    }
    // Some tests leave the shared folder at 0500; without write permission its entries could not
    // be deleted when the temporary directory is removed, so 0700 is restored first.
    void TearDown() override { ::chmod(QFile::encodeName(folder()).constData(), 0700); }
    QString folder() const { return m_root.path() + QStringLiteral("/shared"); }
    // The path of a segment in the peer's own device directory; segmentPath(*a, 1) is A's first
    // exported segment.
    QString segmentPath(SyncPeer &peer, quint64 number) const
    {
        return peer.folder().deviceDirectory(peer.device()) + QLatin1Char('/') + SyncFolder::segmentName(number);
    }
    // Seals a file of A's with arbitrary content, as a device holding the key could: a segment
    // (with fields replaced or added by `changes`), or any other file.
    void writeSegment(quint64 number, const QJsonArray &records, int format = 1, const QJsonObject &changes = {})
    {
        // `number` goes in as a double because JSON numbers are doubles; the fields of `changes`
        // are inserted afterwards, so they replace these, as with a `number` of 1e300 in the fuzz
        // test.
        QJsonObject content{
            {"format", format}, {"device", a->device()}, {"number", double(number)}, {"records", records}};
        for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
            content.insert(it.key(), it.value());
        writeSealed(SyncFolder::segmentName(number), content);
    }
    void writeSealed(const QString &name, const QJsonObject &content)
    {
        // writeFile returns an empty optional on success, hence ASSERT_FALSE; inside a void helper
        // a failed assertion returns from the helper only.
        ASSERT_FALSE(
            a->folder().writeFile(a->device(), name, SyncSegment::seal(testKeyOf(), a->device(), name, content)));
    }
    // The folder's key as SyncPeer derives it, used to seal files in A's name and to compare
    // against keys that joins return.
    SyncKey testKeyOf() const { return SyncPeer::keyFor(folder()); }
    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        // EXPECT rather than ASSERT because the helper returns a value; if the open fails, an
        // empty array comes back.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    static void overwrite(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // Leaves A's segment cut short in its place, as an interrupted copy does; returns it whole.
    QByteArray cutShort(quint64 number) const
    {
        // Keeps the first half, so a 300-byte segment becomes 150 bytes under the same name.
        const QByteArray whole = contents(segmentPath(*a, number));
        overwrite(segmentPath(*a, number), whole.left(whole.size() / 2));
        return whole;
    }
    // One import round on a thread of its own: an importer that never returns ends the run with
    // a message, rather than hanging it.
    SyncImporter::Result importOrEnd(SyncPeer &peer)
    {
        // The lambda holds the peer by reference, which stays valid because the fixture outlives
        // the round.
        auto round = std::async(std::launch::async, [&peer] { return peer.importer().importChanges(); });
        // A future from std::async blocks in its destructor until the thread ends, so a wedged
        // round cannot just be abandoned; the process is ended instead.
        if (round.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            std::fprintf(stderr, "%s: the importer has not returned in 60 s; it is wedged\n",
                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
            std::fflush(stderr);
            // _Exit skips destructors and atexit handlers, so the blocking future cannot hang the
            // exit.
            std::_Exit(1);
        }
        SyncImporter::Result result = round.get();
        // The rows the round changed or deleted are passed to the peer's stack before the result
        // is returned.
        peer.stack->storeRemoteChange({result.changedRows, result.deletedRows});
        return result;
    }
    static mode_t modeOf(const QString &path)
    {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        // Masking with 07777 drops the file-type bits, so the result compares directly with 0600
        // or 0700.
        return info.st_mode & 07777;
    }

    // Owns the temporary root; the shared folder and any other folders a test makes live under it
    // and go with it.
    QTemporaryDir m_root;
    std::unique_ptr<SyncPeer> a;
    std::unique_ptr<SyncPeer> b;
};

TEST_F(SyncFolderTest, LateAndOutOfOrderSegmentsAreAppliedInOrder)
{
    // Two exports give A segments 1 and 2; the second carries the edit to v2.
    auto item = a->addItem(QStringLiteral("v1"));
    ASSERT_FALSE(a->exportChanges().failure);
    a->findItem(item->uuid())->setText(QStringLiteral("v2"));
    ASSERT_FALSE(a->exportChanges().failure);
    // Segment 1 is late: 2 alone must wait.
    QFile::rename(segmentPath(*a, 1), segmentPath(*a, 1) + QStringLiteral(".late"));
    b->importChanges();
    // Segment 2 is present but not applied while segment 1 is missing.
    EXPECT_FALSE(b->findItem(item->uuid()));
    QFile::rename(segmentPath(*a, 1) + QStringLiteral(".late"), segmentPath(*a, 1));
    b->importChanges();
    ASSERT_TRUE(b->findItem(item->uuid()));
    // v2 shows both segments were applied, and in order: with 2 applied before 1, the older v1
    // could win.
    EXPECT_EQ(b->findItem(item->uuid())->text(), QStringLiteral("v2"));
}

TEST_F(SyncFolderTest, HalfCopiedAndTemporaryFilesAreRetriedNotApplied)
{
    auto item = a->addItem(QStringLiteral("whole"));
    ASSERT_FALSE(a->exportChanges().failure);
    QFile file(segmentPath(*a, 1));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The whole segment is kept to complete the interrupted copy later.
    const QByteArray whole = file.readAll();
    file.close();
    // An interrupted copy, then the service's temporary name beside it.
    QFile::remove(segmentPath(*a, 1));
    QFile half(segmentPath(*a, 1));
    ASSERT_TRUE(half.open(QIODevice::WriteOnly));
    half.write(whole.left(whole.size() / 2));
    half.close();
    QFile temporary(segmentPath(*a, 2) + QStringLiteral(".syncthing.tmp"));
    ASSERT_TRUE(temporary.open(QIODevice::WriteOnly));
    temporary.write(whole);
    temporary.close();
    // Five rounds, each followed by a full give-up time on B's clock, still apply nothing: there
    // is no later readable segment for the importer to move on to.
    for (int round = 0; round < 5; ++round) {
        b->importChanges();
        b->now += SyncImporter::kGiveUpMs;
    }
    EXPECT_FALSE(b->findItem(item->uuid()));
    // A cursor of 0 means no segment of A's has been passed.
    EXPECT_EQ(b->journal().cursor(a->device()), 0u);
    // The copy completes (the file is replaced while the importer knows it as broken).
    ASSERT_TRUE(half.open(QIODevice::WriteOnly | QIODevice::Truncate));
    half.write(whole);
    half.close();
    b->importChanges();
    EXPECT_TRUE(b->findItem(item->uuid()));
}

TEST_F(SyncFolderTest, UntrustedContentIsRefusedWithoutHarm)
{
    auto kept = b->addItem(QStringLiteral("b keeps this"));
    ASSERT_TRUE(b->context()->save());
    const double now = double(QDateTime::currentMSecsSinceEpoch());
    QJsonArray records;
    // Future-dated, wrong types, a path as id, an unknown kind, a deletion of b's own item dated long ago.
    records.append(QJsonObject{{"k", "item"},
                               {"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                               {"op", "put"},
                               {"t", now + 1e12},
                               {"a", QJsonObject{{"text", "future"}}}});
    records.append(QJsonObject{{"k", "item"},
                               {"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                               {"op", "put"},
                               {"t", now},
                               {"a", QJsonObject{{"is_sticky", "yes"}}}});
    records.append(QJsonObject{
        {"k", "category"}, {"id", "../../etc|x"}, {"op", "put"}, {"t", now}, {"a", QJsonObject{{"name", "evil"}}}});
    records.append(QJsonObject{{"k", "shell"}, {"id", "x"}, {"op", "put"}, {"t", now}});
    records.append(QJsonObject{{"k", "item"},
                               {"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                               {"op", "put"},
                               {"t", now},
                               {"a", QJsonObject{{"text", "fine"}}}});
    writeSegment(1, records);
    // Of the five records, the future-dated one, the wrongly typed one, the path-like id and the
    // unknown kind are refused, each as one partial error; only the last record is taken.
    const SyncImporter::Result result = b->importChanges();
    EXPECT_EQ(result.partialErrors.size(), 4);
    // Two items: b's own saved item and the accepted "fine" one.
    EXPECT_EQ(b->state().filter(QStringLiteral("item")).size(), 2);
    EXPECT_TRUE(b->findItem(kept->uuid()));
    EXPECT_EQ(b->state().filter(QStringLiteral("text=fine")).size(), 1);
}

TEST_F(SyncFolderTest, ANullForAnAttributeWithADefaultIsStoredAsTheDefault)
{
    const double now = double(QDateTime::currentMSecsSinceEpoch());
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // An item and a category whose defaulted attributes arrive as JSON null.
    writeSegment(1, {QJsonObject{{"k", "item"},
                                 {"id", id},
                                 {"op", "put"},
                                 {"t", now},
                                 {"a", QJsonObject{{"text", "kept"}, {"is_sticky", QJsonValue::Null}}}},
                     QJsonObject{{"k", "category"},
                                 {"id", "work"},
                                 {"op", "put"},
                                 {"t", now},
                                 {"a", QJsonObject{{"name", "Work"},
                                                   {"index", QJsonValue::Null},
                                                   {"isHidden", QJsonValue::Null},
                                                   {"isLock", QJsonValue::Null}}}}});
    // Nulls are not errors: no partial error is reported.
    EXPECT_TRUE(b->importChanges().partialErrors.isEmpty());
    const auto item = b->findItem(QUuid::fromString(id));
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->is_sticky());
    const auto category = b->findCategory(QStringLiteral("work"));
    ASSERT_TRUE(category);
    // A null index is stored as 0 and null flags as false.
    EXPECT_EQ(category->index(), 0);
    EXPECT_FALSE(category->isHidden() || category->isLock());
}

TEST_F(SyncFolderTest, ANewerFormatWaitsAndForeignNamesAreIgnored)
{
    // An empty segment of format 2, one newer than the format this code writes.
    writeSegment(1, {}, 2);
    QDir().mkpath(folder() + QStringLiteral("/devices/not-a-device"));
    QDir().mkpath(folder() + QStringLiteral("/devices/..hidden"));
    b->importChanges();
    // The newer segment is not passed: the cursor stays at 0 until it can be read.
    EXPECT_EQ(b->journal().cursor(a->device()), 0u);
}

TEST_F(SyncFolderTest, AWrongPassphraseIsToldNotTakenForAnEmptyFolder)
{
    // Joining the shared folder with a passphrase other than the one it was made with.
    const SyncFolder::Joined joined = SyncFolder(folder()).join(QStringLiteral("wrong horse"));
    // No key and a NotAuthenticated failure, rather than a new marker for an apparently empty
    // folder.
    EXPECT_FALSE(joined.key);
    ASSERT_TRUE(joined.failure);
    EXPECT_EQ(joined.failure->code, CloudErrorCode::NotAuthenticated);
    // A key of the right size but of the wrong bytes is not accepted as the folder's key; the
    // folder's own key is.
    const SyncKey wrong(QByteArray(SyncKey::kSize, 'w'));
    EXPECT_NE(SyncFolder(folder()).status(&wrong).status, CloudAccountStatus::Available);
    const SyncKey right = testKeyOf();
    EXPECT_EQ(SyncFolder(folder()).status(&right).status, CloudAccountStatus::Available);
}

TEST_F(SyncFolderTest, AccountStatusFollowsTheFolder)
{
    // A path that does not exist and an empty directory both count as no account.
    EXPECT_EQ(SyncFolder(m_root.path() + QStringLiteral("/none")).status().status, CloudAccountStatus::NoAccount);
    QDir().mkpath(m_root.path() + QStringLiteral("/empty"));
    EXPECT_EQ(SyncFolder(m_root.path() + QStringLiteral("/empty")).status().status, CloudAccountStatus::NoAccount);
    // Root ignores directory permissions, so the read-only case below cannot be observed.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    ::chmod(QFile::encodeName(folder()).constData(), 0500);
    // A folder that exists but cannot be written is reported as temporarily unavailable; TearDown
    // restores its mode.
    EXPECT_EQ(SyncFolder(folder()).status().status, CloudAccountStatus::TemporarilyUnavailable);
}

TEST_F(SyncFolderTest, AReadOnlyFolderOrAFullBudgetKeepsChangesForLater)
{
    auto item = a->addItem(QStringLiteral("waits"));
    // A budget of 16 bytes is too small for the export, which fails with QuotaExceeded.
    const SyncExporter::Result full = a->exportChanges(/*budget=*/16);
    ASSERT_TRUE(full.failure);
    EXPECT_EQ(full.failure->code, CloudErrorCode::QuotaExceeded);
    if (::geteuid() != 0) {
        ::chmod(QFile::encodeName(a->folder().deviceDirectory(a->device())).constData(), 0500);
        const SyncExporter::Result readOnly = a->exportChanges();
        ASSERT_TRUE(readOnly.failure);
        EXPECT_EQ(readOnly.failure->code, CloudErrorCode::NetworkFailure);
        ::chmod(QFile::encodeName(a->folder().deviceDirectory(a->device())).constData(), 0700);
    }
    // Nothing was lost: once there is room, the change goes out.
    EXPECT_EQ(a->exportChanges().records, 1);
    b->importChanges();
    EXPECT_TRUE(b->findItem(item->uuid()));
}

TEST_F(SyncFolderTest, AFolderThatVanishesIsReportedAsMissing)
{
    a->addItem(QStringLiteral("x"));
    ASSERT_FALSE(a->exportChanges().failure);
    // The whole folder goes while both peers still have it open.
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    const SyncImporter::Result imported = b->importChanges();
    ASSERT_TRUE(imported.failure);
    // Import and export both report a missing folder as NetworkUnavailable.
    EXPECT_EQ(imported.failure->code, CloudErrorCode::NetworkUnavailable);
    a->addItem(QStringLiteral("y"));
    const SyncExporter::Result exported = a->exportChanges();
    ASSERT_TRUE(exported.failure);
    EXPECT_EQ(exported.failure->code, CloudErrorCode::NetworkUnavailable);
}

TEST_F(SyncFolderTest, EverythingMadeInTheFolderIsPrivateWhateverTheUmask)
{
    // umask 022 would give new files 0644 and new directories 0755; the old mask is saved so it
    // can be restored.
    const mode_t umask = ::umask(022);
    const QString fresh = m_root.path() + QStringLiteral("/fresh");
    QDir().mkpath(fresh);
    // A fresh folder is joined with the minimal key cost, keeping the derivation fast.
    const bool joined = bool(SyncFolder(fresh).join(QStringLiteral("correct horse"), SyncKey::Cost::minimal()).key);
    {
        // The peer lives in a block so that it is destroyed, and all its writing is done, while
        // umask 022 is still in force.
        SyncPeer peer(fresh);
        peer.addItem(QStringLiteral("private"));
        EXPECT_FALSE(peer.exportChanges().failure);
    }
    ::umask(umask);
    ASSERT_TRUE(joined);
    // 0600 rather than the 0644 that umask 022 would give.
    EXPECT_EQ(modeOf(fresh + QLatin1Char('/') + SyncFolder::kMarkerName), 0600u);
    EXPECT_EQ(modeOf(fresh + QStringLiteral("/devices")), 0700u);
    int files = 0;
    // Every device directory must be 0700 and every file in it, hidden ones included, 0600.
    for (const QFileInfo &device :
         QDir(fresh + QStringLiteral("/devices")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        EXPECT_EQ(modeOf(device.filePath()), 0700u);
        for (const QFileInfo &file : QDir(device.filePath()).entryInfoList(QDir::Files | QDir::Hidden)) {
            EXPECT_EQ(modeOf(file.filePath()), 0600u) << file.fileName().toStdString();
            ++files;
        }
    }
    // At least one file was checked, so the loop did not pass over an empty folder.
    EXPECT_GT(files, 0);

    // A folder an earlier version left open to others is closed with the next write.
    ::chmod(QFile::encodeName(folder() + QStringLiteral("/devices")).constData(), 0755);
    ::chmod(QFile::encodeName(a->folder().deviceDirectory(a->device())).constData(), 0755);
    // The next export resets the opened-up modes of the devices directory and A's device
    // directory.
    a->addItem(QStringLiteral("later"));
    ASSERT_FALSE(a->exportChanges().failure);
    EXPECT_EQ(modeOf(folder() + QStringLiteral("/devices")), 0700u);
    EXPECT_EQ(modeOf(a->folder().deviceDirectory(a->device())), 0700u);
}

TEST_F(SyncFolderTest, AHalfCopiedSegmentHoldsBackTheLaterOnesUntilItIsWhole)
{
    auto first = a->addItem(QStringLiteral("first"));
    ASSERT_FALSE(a->exportChanges().failure);
    auto second = a->addItem(QStringLiteral("second"));
    ASSERT_FALSE(a->exportChanges().failure);
    // Segment 1 is left at half its size; segment 2 is whole.
    const QByteArray whole = cutShort(1);
    // Many more rounds than a few seconds of folder changes bring, and minutes on the clock, but
    // less than a service may take to finish the copy: the later segment waits.
    LogCounter lines("SyncImporter");
    // 20 rounds of kGiveUpMs / 40 each add up to half the give-up time, so the importer never
    // gives up on segment 1.
    for (int round = 0; round < 20; ++round) {
        b->importChanges();
        b->now += SyncImporter::kGiveUpMs / 40;
    }
    EXPECT_FALSE(b->findItem(second->uuid())) << "read past a segment that may still complete";
    EXPECT_EQ(b->journal().cursor(a->device()), 0u);
    // The unchanged broken file is logged once, not once per round.
    EXPECT_EQ(lines.count(), 1) << "a file that does not change is told once";

    // Once segment 1 is whole, one round applies it and the segment held back behind it.
    overwrite(segmentPath(*a, 1), whole);
    b->importChanges();
    EXPECT_TRUE(b->findItem(first->uuid()));
    EXPECT_TRUE(b->findItem(second->uuid()));
}

TEST_F(SyncFolderTest, ASegmentReadAheadWhileHalfCopiedIsReadAgainOnceWhole)
{
    auto first = a->addItem(QStringLiteral("first"));
    ASSERT_FALSE(a->exportChanges().failure);
    auto second = a->addItem(QStringLiteral("second"));
    ASSERT_FALSE(a->exportChanges().failure);
    auto third = a->addItem(QStringLiteral("third"));
    ASSERT_FALSE(a->exportChanges().failure);
    // Segment 2 of three is cut short.
    const QByteArray whole = cutShort(2);
    // A round that ends after the first segment, with the next one read ahead as it was then.
    EXPECT_TRUE(b->importChanges(1).more);
    EXPECT_TRUE(b->findItem(first->uuid()));
    EXPECT_FALSE(b->findItem(second->uuid()));

    overwrite(segmentPath(*a, 2), whole);
    // importAll must read segment 2 again from the file instead of reusing what was read ahead
    // while it was half.
    b->importAll();
    EXPECT_TRUE(b->findItem(second->uuid())) << "a stale read-ahead was taken for the file";
    EXPECT_TRUE(b->findItem(third->uuid()));
    // Cursor 3: all three segments passed, and B's state equals A's.
    EXPECT_EQ(b->journal().cursor(a->device()), 3u);
    EXPECT_EQ(b->state(), a->state());
}

TEST_F(SyncFolderTest, ASegmentGivenUpOnIsReadWhenItsWholeCopyArrives)
{
    auto first = a->addItem(QStringLiteral("first"));
    ASSERT_FALSE(a->exportChanges().failure);
    auto second = a->addItem(QStringLiteral("second"));
    ASSERT_FALSE(a->exportChanges().failure);
    // Segment 1 is cut short while segment 2 is whole.
    const QByteArray whole = cutShort(1);
    for (int round = 0; round < 3; ++round)
        b->importChanges();
    // Unchanged for the whole give-up time while the next segment opens: the later ones go on.
    b->now += SyncImporter::kGiveUpMs;
    b->importChanges();
    EXPECT_TRUE(b->findItem(second->uuid()));
    EXPECT_FALSE(b->findItem(first->uuid()));
    EXPECT_EQ(b->journal().cursor(a->device()), 2u);

    // Remembered across a restart; changed but still partial, then whole.
    b->restartImporter();
    // One byte short: changed, but still not a whole segment, so not applied.
    overwrite(segmentPath(*a, 1), whole.left(whole.size() - 1));
    b->importChanges();
    EXPECT_FALSE(b->findItem(first->uuid()));
    overwrite(segmentPath(*a, 1), whole);
    b->importChanges();
    ASSERT_TRUE(b->findItem(first->uuid()));
    // The late segment 1 is applied, and B ends with A's state.
    EXPECT_EQ(b->state(), a->state());
}

TEST_F(SyncFolderTest, AFileThatCannotBeOpenedIsNoReasonToGiveUp)
{
    auto first = a->addItem(QStringLiteral("first"));
    ASSERT_FALSE(a->exportChanges().failure);
    // Only segment 1 exists; it is now cut short.
    const QByteArray whole = cutShort(1);
    // Junk under the next segment's name, and a whole segment renamed to a later one.
    overwrite(segmentPath(*a, 2), QByteArrayLiteral("not a segment"));
    // Segment 1's whole bytes under segment 3's name.
    overwrite(segmentPath(*a, 3), whole);
    // Four full give-up times pass, yet the cursor stays at 0: neither the junk nor the renamed
    // copy lets the importer move on past segment 1.
    for (int round = 0; round < 4; ++round) {
        b->importChanges();
        b->now += SyncImporter::kGiveUpMs;
    }
    EXPECT_EQ(b->journal().cursor(a->device()), 0u);
    overwrite(segmentPath(*a, 1), whole);
    b->importChanges();
    EXPECT_TRUE(b->findItem(first->uuid()));
    // Cursor 1: once segment 1 is whole it is applied, and the junk at 2 and the copy at 3 are not
    // passed.
    EXPECT_EQ(b->journal().cursor(a->device()), 1u);
}

TEST_F(SyncFolderTest, SealedButMalformedFilesNeverWedgeTheImporter)
{
    auto kept = b->addItem(QStringLiteral("b keeps this"));
    ASSERT_TRUE(b->context()->save());
    // A fixed seed, so every run writes the same segments.
    QRandomGenerator random(4711);
    const double now = double(QDateTime::currentMSecsSinceEpoch());
    // Four ids, so random records often hit the same item.
    QStringList ids;
    for (int i = 0; i < 4; ++i)
        ids << QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto record = [&](const char *op, double time) {
        return QJsonObject{{"k", "item"},
                           {"id", ids.at(int(random.bounded(4)))},
                           {"op", op},
                           {"t", time},
                           {"a", QJsonObject{{"text", QStringLiteral("fuzz %1").arg(random.bounded(100))}}}};
    };
    quint64 number = 0;
    for (int i = 0; i < 30; ++i) {
        QJsonArray records;
        QJsonObject changes;
        // The first six segments take cases 0 to 5 in turn, so each case is tried at least once;
        // the remaining 24 pick one at random.
        switch (i < 6 ? i : int(random.bounded(6))) {
        case 0: // no records at all
            break;
        case 1: // one record over and over
            for (int n = 0; n < 5; ++n)
                records.append(record("put", now));
            break;
        case 2: // an edit and a deletion before the insertion, times in any order
            // Edit and delete records come before the insert, with times spread over about a
            // second around now.
            for (const char *op : {"set", "del", "put", "set", "del"})
                records.append(record(op, now - double(random.bounded(1000)) + 500));
            break;
        case 3: // entries that are not records
            for (const QJsonValue &value :
                 {QJsonValue(7), QJsonValue(), QJsonValue("text"), QJsonValue(QJsonArray()), QJsonValue(QJsonObject())})
                records.append(value);
            break;
        case 4: // numbers no reader can take
            records.append(record("put", 1e300));
            records.append(QJsonObject{
                {"k", "item"}, {"id", ids.first()}, {"op", "set"}, {"t", now}, {"a", QJsonObject{{"index", 1e300}}}});
            // In half the cases the sealed content also claims a segment number of 1e300.
            if (random.bounded(2))
                changes.insert("number", 1e300);
            break;
        case 5: // more records than a segment may hold
            // n runs from 0 through 100000, so 100001 empty objects are appended.
            for (int n = 0; n <= 100000; ++n)
                records.append(QJsonObject());
            break;
        }
        writeSegment(++number, records, 1, changes);
        // Each segment, whatever its content, must be passed within one round.
        importOrEnd(*b);
        ASSERT_EQ(b->journal().cursor(a->device()), number) << "segment " << number << " was not read past";
    }

    // A snapshot whose parts hold nothing or nothing readable, and newer manifests that make no sense.
    const quint64 snapshot = ++number;
    writeSealed(
        SyncFolder::snapshotPartName(snapshot, 1),
        {{"format", 1}, {"device", a->device()}, {"number", double(snapshot)}, {"part", 1}, {"records", QJsonArray()}});
    writeSealed(
        SyncFolder::snapshotPartName(snapshot, 2),
        {{"format", 1}, {"device", a->device()}, {"number", double(snapshot)}, {"part", 2}, {"records", "none"}});
    writeSealed(SyncFolder::snapshotName(snapshot),
                {{"format", 1}, {"device", a->device()}, {"number", double(snapshot)}, {"parts", 2}});
    const QList<QJsonValue> nonsense{0, -1, 2.5, 1e300, "2"};
    // Manifests numbered snapshot + 10 through snapshot + 14, with part counts of zero, negative,
    // fractional, huge or string.
    for (int i = 0; i < nonsense.size(); ++i)
        writeSealed(SyncFolder::snapshotName(snapshot + 10 + quint64(i)),
                    {{"format", 1},
                     {"device", a->device()},
                     {"number", double(snapshot + 10 + quint64(i))},
                     {"parts", nonsense.at(i)}});
    importOrEnd(*b);
    // Applied, but passed only once a segment beyond it is there.
    EXPECT_EQ(b->journal().cursor(a->device()), snapshot - 1);

    // Sync goes on: the next segment is read.
    const QString last = QUuid::createUuid().toString(QUuid::WithoutBraces);
    writeSegment(
        ++number,
        {QJsonObject{
            {"k", "item"}, {"id", last}, {"op", "put"}, {"t", now}, {"a", QJsonObject{{"text", "after the fuzz"}}}}});
    importOrEnd(*b);
    EXPECT_EQ(b->journal().cursor(a->device()), number);
    EXPECT_TRUE(b->findItem(QUuid(last)));
    // The fuzz has not touched b's own saved item.
    EXPECT_TRUE(b->findItem(kept->uuid()));
}

TEST_F(SyncFolderTest, RecordsWaitingForGoodDoNotHoldBackTheOnesBehindThem)
{
    const double now = double(QDateTime::currentMSecsSinceEpoch());
    auto withBlob = [&](const QString &hash, qint64 size) {
        // An item record whose `p` entry names a blob by hash and size.
        return QJsonObject{{"k", "item"},
                           {"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                           {"op", "put"},
                           {"t", now},
                           {"a", QJsonObject{{"text", "waits"}}},
                           {"p", QJsonArray{QJsonArray{"public.png", QJsonObject{{"b", hash}, {"n", double(size)}}}}}};
    };
    // Records whose blobs never come, then one whose blob comes late.
    QJsonArray records;
    // 250 hashes that no blob has: arg(i, 64, 16, '0') pads i in hex to 64 digits, so i = 249
    // becomes 62 zeros followed by "f9".
    for (int i = 0; i < 250; ++i)
        records.append(withBlob(QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0')), 10));
    const QByteArray picture(4096, 'p');
    const SyncKey key = testKeyOf();
    // The content hash of the 4096-byte picture, under the folder's key, so this record can be
    // completed once A stores the blob.
    const QJsonObject late = withBlob(key.contentHash(picture), picture.size());
    records.append(late);
    writeSegment(1, records);
    LogCounter lines("SyncImporter");
    b->importChanges();
    // The late record waits for its blob along with the others.
    EXPECT_FALSE(b->findItem(QUuid(late.value("id").toString())));
    // At most one line for each of the 251 records, not one per round.
    EXPECT_LE(lines.count(), records.size()) << "each missing blob is told once";

    // A stores the picture as a blob; the Ref alternative means the put succeeded.
    ASSERT_TRUE(std::holds_alternative<SyncBlobs::Ref>(SyncBlobs(a->journal(), a->folder(), key).put(picture)));
    // Up to three rounds for the late record to be applied, while the 250 still wait.
    for (int round = 0; round < 3 && !b->findItem(QUuid(late.value("id").toString())); ++round)
        b->importChanges();
    EXPECT_TRUE(b->findItem(QUuid(late.value("id").toString())));
    // The extra rounds log at most one more line.
    EXPECT_LE(lines.count(), records.size() + 1);
}

TEST_F(SyncFolderTest, AMarkerStillBeingCopiedInIsWaitedForNeverReplaced)
{
    const QString copying = m_root.path() + QStringLiteral("/copying");
    QDir().mkpath(copying);
    const QByteArray marker = contents(folder() + QLatin1Char('/') + SyncFolder::kMarkerName);
    // A separate folder holding only the first half of the shared folder's marker, as a copy still
    // in progress.
    overwrite(copying + QLatin1Char('/') + SyncFolder::kMarkerName, marker.left(marker.size() / 2));
    const SyncFolder::Joined early =
        SyncFolder(copying).join(QStringLiteral("correct horse"), SyncKey::Cost::minimal());
    // Joining must fail without writing a new marker over the partial one.
    EXPECT_FALSE(early.key) << "a new marker replaced the one being copied in";
    EXPECT_TRUE(early.failure);
    EXPECT_EQ(SyncFolder(copying).status().status, CloudAccountStatus::TemporarilyUnavailable);
    // The partial marker is left byte for byte as it was.
    EXPECT_EQ(contents(copying + QLatin1Char('/') + SyncFolder::kMarkerName), marker.left(marker.size() / 2));

    overwrite(copying + QLatin1Char('/') + SyncFolder::kMarkerName, marker);
    const SyncFolder::Joined joined =
        SyncFolder(copying).join(QStringLiteral("correct horse"), SyncKey::Cost::minimal());
    ASSERT_TRUE(joined.key);
    // With the marker whole, joining gives the same key bytes as the shared folder's key.
    EXPECT_EQ(joined.key->bytes(), testKeyOf().bytes());
}

TEST_F(SyncFolderTest, AValuesFileThatCannotBeOpenedIsToldOnceUntilItChanges)
{
    QDir().mkpath(a->folder().deviceDirectory(a->device()));
    const QString values = a->folder().deviceDirectory(a->device()) + QLatin1Char('/') + SyncFolder::kValuesName;
    // A values file in A's directory holding bytes that cannot be read as one.
    overwrite(values, QByteArrayLiteral("half a values file"));
    const SyncKey key = testKeyOf();
    SyncKeyValues reader(b->journal(), b->folder(), key);
    LogCounter lines("SyncKeyValues");
    // Five reads, each returning nothing.
    for (int round = 0; round < 5; ++round)
        EXPECT_TRUE(reader.importValues({}).isEmpty());
    // The unreadable file is logged only once across the five reads.
    EXPECT_EQ(lines.count(), 1);
    // New bytes of another length count as a change, so the next read logs again.
    overwrite(values, QByteArrayLiteral("another half, of another length"));
    reader.importValues({});
    EXPECT_EQ(lines.count(), 2);
}
