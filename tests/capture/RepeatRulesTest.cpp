// Which stored item a repeated copy moves to the top, and when it moves.

#include "CaptureTestSupport.h"

#include "core/NotificationNames.h"

#include <gtest/gtest.h>

namespace {

// Another record of the same content, made after `of` (as a sync import of another machine's
// copy makes it).
PBItem storeTwin(CaptureHarness &h, const PBItem &of)
{
    waitForTheClockToMove();
    const QDateTime now = QDateTime::currentDateTime();
    const PBItem twin(QUuid::createUuid(), of.hash(), of.categories(), of.dataProvider(), now, now, of.sourceApp(),
                      false, std::nullopt);
    EXPECT_TRUE(h.manager->add(twin));
    return twin;
}

PBItem stored(CaptureHarness &h, const QUuid &uuid)
{
    for (const PBItem &item : h.manager->getAllItems()) {
        if (item.uuid() == uuid)
            return item;
    }
    return {};
}

QList<QUuid> uuidsOf(const QList<PBItem> &items)
{
    QList<QUuid> uuids;
    for (const PBItem &item : items)
        uuids.append(item.uuid());
    return uuids;
}

} // namespace

TEST(RepeatRules, ARepeatMovesTheNewestOfTwoRecordsOfItsContent)
{
    CaptureHarness h;
    h.copyText(QStringLiteral("shared"));
    const PBItem older = h.item(QStringLiteral("shared"));
    const PBItem newer = storeTwin(h, older);
    h.copyText(QStringLiteral("other"));
    waitForTheClockToMove();
    h.clearPosted();

    h.copyText(QStringLiteral("shared"));
    EXPECT_TRUE(h.posted(NotificationName::historyDidAddNewItem).isEmpty());
    EXPECT_EQ(uuidsOf(h.manager->getAllItems()).first(), newer.uuid());
    EXPECT_EQ(stored(h, older.uuid()).modifiedTime(), older.modifiedTime());
}

TEST(RepeatRules, ARepeatOfAPinnedItemFindsItAndMovesNoOtherRecordOfItsContent)
{
    CaptureHarness h;
    h.copyText(QStringLiteral("shared"));
    h.manager->stickItem(h.item(QStringLiteral("shared")), true);
    const PBItem pinned = h.item(QStringLiteral("shared"));
    const PBItem unpinned = storeTwin(h, pinned);
    waitForTheClockToMove();
    h.clearPosted();

    h.copyText(QStringLiteral("shared"));
    const QList<PostedNotification> updated = h.posted(NotificationName::historyItemDidUpdate);
    ASSERT_EQ(updated.size(), 1);
    const QList<PBItem> announced = updated.first()
                                        .userInfo.value(NotificationKey::info)
                                        .toMap()
                                        .value(PBCategory::all().id())
                                        .value<QList<PBItem>>();
    EXPECT_EQ(uuidsOf(announced), QList<QUuid>{pinned.uuid()});
    // Pinned items keep their time; the other record stays where it was.
    EXPECT_EQ(stored(h, pinned.uuid()).modifiedTime(), pinned.modifiedTime());
    EXPECT_EQ(stored(h, unpinned.uuid()).modifiedTime(), unpinned.modifiedTime());
}

// A large copy takes copies made meanwhile in between its items; a repeat of one of those later
// in the large copy does not move it back to the large copy's time.
TEST(RepeatRules, ARepeatNeverMovesAnItemBackInTime)
{
    CaptureHarness h;
    h.pasteboard.setAnnouncesChanges(false);
    QList<PasteboardItem> large;
    for (int i = 0; i < TaviPBManager::kInterleaveEveryItems + 50; ++i)
        large.append(CaptureHarness::textItem(QStringLiteral("line %1").arg(i)));
    large[TaviPBManager::kInterleaveEveryItems + 20] = CaptureHarness::textItem(QStringLiteral("later copy"));
    h.pasteboard.simulateCopy(large);
    waitForTheClockToMove();
    h.pasteboard.simulateCopy({CaptureHarness::textItem(QStringLiteral("later copy"))});
    h.manager->retreivePasteboardInfo();
    h.settle();

    const QStringList texts = h.texts();
    ASSERT_EQ(texts.size(), large.size());
    EXPECT_EQ(texts.first(), QStringLiteral("later copy"));
    EXPECT_GT(h.item(QStringLiteral("later copy")).modifiedTime(), h.item(QStringLiteral("line 0")).modifiedTime());
}
