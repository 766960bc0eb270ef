#include "SyncTestSupport.h"

#include "core/sync/SyncIdentity.h"
#include "core/sync/SyncSegment.h"

#include <QJsonArray>

// Two installations with one store: a profile copied to a second machine, or restored from a
// backup, writes to the sync folder as the same device. Whichever finds the other first takes an
// identity of its own before it writes; no segment is ever written over, and every copy of every
// home reaches every other, and a device that joins later.
class SyncIdentityTest : public TwoPeerSyncTest {
protected:
    QString copyPath() const { return m_root.filePath(QStringLiteral("copy.sqlite")); }
    // Every file of a device's folder with its content, to tell what was written over.
    QMap<QString, QByteArray> filesOf(const QString &folder, const QString &device) const
    {
        QMap<QString, QByteArray> files;
        const QDir directory(folder + QStringLiteral("/devices/") + device);
        for (const QString &name :
             directory.entryList({QStringLiteral("seg-*"), QStringLiteral("snap-*")}, QDir::Files)) {
            QFile file(directory.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            files.insert(name, file.readAll());
        }
        return files;
    }
    // Whether every file of `before` is still there as it was.
    static bool keeps(const QMap<QString, QByteArray> &now, const QMap<QString, QByteArray> &before)
    {
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (now.value(it.key()) != it.value())
                return false;
        return true;
    }
    static QStringList texts(SyncPeer &peer)
    {
        QStringList texts;
        for (const auto &item :
             peer.context()->fetch(PBItemRecord::fetchRequest()).value_or(QList<std::shared_ptr<PBItemRecord>>()))
            texts << item->text();
        texts.sort();
        return texts;
    }
    // Everyone exports, the replicator carries both folders both ways, everyone imports, twice
    // (what an import brings in does not travel, but a device's new id is met only once it writes).
    void exchange(const QList<SyncPeer *> &onA)
    {
        for (int round = 0; round < 2; ++round) {
            for (SyncPeer *peer : onA)
                ASSERT_FALSE(peer->exportChanges().failure);
            ASSERT_FALSE(b->exportChanges().failure);
            Replicator(folderA(), folderB()).copyAll();
            Replicator(folderB(), folderA()).copyAll();
            for (SyncPeer *peer : onA)
                peer->importAll();
            b->importAll();
        }
    }
};

class SyncIdentityEitherWay : public SyncIdentityTest, public ::testing::WithParamInterface<bool> {};

// Either may write first.
TEST_P(SyncIdentityEitherWay, ACopiedProfileTakesAnIdentityOfItsOwnAndEveryCopyReachesEveryone)
{
    const bool copyWritesFirst = GetParam();
    {
        a->addItem(QStringLiteral("before the copy"));
        b->addItem(QStringLiteral("on b"));
        exchange({a.get()});
        // The same profile on a second machine, on the same sync folder.
        auto copy = std::make_unique<SyncPeer>(folderA(), a->copyOfStore(copyPath()));
        ASSERT_EQ(copy->device(), a->device());
        const QString shared = a->device();
        const QMap<QString, QByteArray> written = filesOf(folderA(), shared);

        a->addItem(QStringLiteral("on the original"));
        copy->addItem(QStringLiteral("on the copy"));
        SyncPeer &first = copyWritesFirst ? *copy : *a;
        SyncPeer &second = copyWritesFirst ? *a : *copy;
        ASSERT_FALSE(first.exportChanges().failure);
        const QMap<QString, QByteArray> afterFirst = filesOf(folderA(), shared);
        const SyncExporter::Result moved = second.exportChanges();
        ASSERT_FALSE(moved.failure);
        EXPECT_TRUE(moved.movedDevice);
        EXPECT_EQ(first.device(), shared);
        EXPECT_NE(second.device(), shared);
        EXPECT_TRUE(keeps(filesOf(folderA(), shared), afterFirst)) << "a file of the first was written over";
        EXPECT_TRUE(keeps(afterFirst, written));

        exchange({a.get(), copy.get()});
        const QStringList all{QStringLiteral("before the copy"), QStringLiteral("on b"), QStringLiteral("on the copy"),
                              QStringLiteral("on the original")};
        EXPECT_EQ(texts(*a), all);
        EXPECT_EQ(texts(*copy), all);
        EXPECT_EQ(texts(*b), all);
        // A device that joins later finds every copy too.
        SyncPeer later(folderB());
        later.importAll();
        EXPECT_EQ(texts(later), all);
        // Both go on writing as themselves: no more moves.
        a->addItem(QStringLiteral("later on the original"));
        copy->addItem(QStringLiteral("later on the copy"));
        EXPECT_FALSE(a->exportChanges().movedDevice);
        EXPECT_FALSE(copy->exportChanges().movedDevice);
        exchange({a.get(), copy.get()});
        EXPECT_EQ(texts(*b).size(), 6);
        EXPECT_EQ(texts(*a), texts(*b));
        EXPECT_EQ(texts(*copy), texts(*b));
    }
}

// In a folder with claims, and in one an earlier version wrote, without them.
TEST_P(SyncIdentityEitherWay, ARestoredProfileGetsBackWhatItWroteAfterTheBackupAndOverwritesNothing)
{
    const bool withClaim = GetParam();
    {
        a->addItem(QStringLiteral("before the backup"));
        const QUuid deleted = a->addItem(QStringLiteral("deleted after the backup"))->uuid();
        exchange({a.get()});
        const QString backup = a->copyOfStore(copyPath());
        a->addItem(QStringLiteral("after the backup"));
        a->context()->deleteObject(a->findItem(deleted));
        exchange({a.get()});
        const QString device = a->device();
        if (!withClaim)
            QFile::remove(a->folder().deviceDirectory(device) + QLatin1Char('/') + SyncIdentity::kClaimName);
        const QMap<QString, QByteArray> written = filesOf(folderA(), device);

        // The disk is lost; the profile comes back from the backup.
        a.reset();
        SyncPeer restored(folderA(), backup);
        ASSERT_EQ(restored.device(), device);
        restored.addItem(QStringLiteral("after the restore"));
        const SyncExporter::Result moved = restored.exportChanges();
        ASSERT_FALSE(moved.failure);
        EXPECT_TRUE(moved.movedDevice);
        EXPECT_NE(restored.device(), device);
        EXPECT_EQ(filesOf(folderA(), device), written) << "the old device's files changed";

        exchange({&restored});
        // What the lost installation did after the backup comes back, its deletion too.
        const QStringList all{QStringLiteral("after the backup"), QStringLiteral("after the restore"),
                              QStringLiteral("before the backup")};
        EXPECT_EQ(texts(restored), all);
        EXPECT_EQ(texts(*b), all);
        SyncPeer later(folderB());
        later.importAll();
        EXPECT_EQ(texts(later), all);
    }
}

TEST_F(SyncIdentityTest, AFolderEmptiedOrChangedIsWrittenAfreshUnderANewId)
{
    a->addItem(QStringLiteral("first"));
    exchange({a.get()});
    const QString device = a->device();
    // The device's files are gone (the folder was emptied, or another chosen): peers that read
    // them would never read numbers they have read past, so the history goes out under a new id.
    QDir(a->folder().deviceDirectory(device)).removeRecursively();
    QDir(folderB() + QStringLiteral("/devices/") + device).removeRecursively();
    a->addItem(QStringLiteral("second"));
    EXPECT_TRUE(a->exportChanges().movedDevice);
    SyncPeer later(folderA());
    later.importAll();
    EXPECT_EQ(texts(later), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    exchange({a.get()});
    EXPECT_EQ(texts(*b), texts(later));
}

TEST_F(SyncIdentityTest, ASegmentThatIsThereAlreadyIsNeverWrittenOver)
{
    a->addItem(QStringLiteral("first"));
    ASSERT_FALSE(a->exportChanges().failure);
    const QString device = a->device();
    // Another installation's next segment, written between this one's checks and its write.
    const QString next = SyncFolder::segmentName(a->folder().segments(device).last() + 1);
    const QByteArray theirs =
        SyncSegment::seal(SyncPeer::keyFor(folderA()), device, next,
                          {{"format", 1}, {"device", device}, {"number", 2}, {"records", QJsonArray()}});
    ASSERT_FALSE(a->folder().writeFile(device, next, theirs, 0, SyncFolder::Write::CreateOnly));
    const std::optional<SyncFailure> again =
        a->folder().writeFile(device, next, QByteArray("mine"), 0, SyncFolder::Write::CreateOnly);
    ASSERT_TRUE(again && again->taken);
    a->addItem(QStringLiteral("second"));
    EXPECT_TRUE(a->exportChanges().movedDevice);
    QFile file(a->folder().deviceDirectory(device) + QLatin1Char('/') + next);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), theirs);
    exchange({a.get()});
    EXPECT_EQ(texts(*b), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

INSTANTIATE_TEST_SUITE_P(SyncIdentity, SyncIdentityEitherWay, ::testing::Bool());
