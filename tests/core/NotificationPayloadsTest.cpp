/*
 * Tests how the typed notification topics encode their payloads into a Notification and decode
 * them back. roundTrip encodes and decodes under the same topic. readAs encodes a value under the
 * same name but a different type, so a mismatched payload must decode to nothing. The tests cover
 * the new-item and update payloads with their category map and item list, type and name
 * mismatches, and the two-level optional of the clear payload.
 */
#include "core/NotificationNames.h"
#include "core/PBTextItemProvider.h"

#include <QScreen>

#include <gtest/gtest.h>

namespace {
// Each item gets a fresh UUID, while the hash and the dates are shared, so the tests compare items
// by UUID.
PBItem textItem(const QString &text, const QList<PBCategory> &categories)
{
    const QDateTime now = QDateTime::currentDateTime();
    return PBItem(QUuid::createUuid(), QStringLiteral("hash"), categories, PBItemProvider(PBTextItemProvider(text)),
                  now, now, std::nullopt, false, std::nullopt);
}

// Reduces items to their UUIDs, keeping their order, so the lists can be compared with EXPECT_EQ.
QList<QUuid> uuids(const QList<PBItem> &items)
{
    QList<QUuid> result;
    for (const PBItem &item : items)
        result.append(item.uuid());
    return result;
}

// What a listener of `topic` reads when a poster sends `value` under the same name as another type.
template <typename Payload, typename Other>
std::optional<Payload> readAs(const NotificationTopic<Payload> &topic, const Other &value)
{
    // Encodes through a topic of type Other that has the same name, so only the payload's type
    // differs from what the topic expects.
    return topic.payload(NotificationTopic<Other>(topic.name()).make(value));
}

template <typename Payload>
std::optional<Payload> roundTrip(const NotificationTopic<Payload> &topic, const Payload &value)
{
    // Encodes and then decodes with the same topic; an empty result means the topic could not read
    // its own payload.
    return topic.payload(topic.make(value));
}
} // namespace

TEST(NotificationPayloads, NewItemsArriveFiledByCategoryWithTheBatch)
{
    const PBItem first = textItem(QStringLiteral("a"), {PBCategory::all()});
    const PBItem second = textItem(QStringLiteral("b"), {PBCategory::all()});
    const QString all = PBCategory::all().id();
    const auto &added = NotificationName::historyDidAddNewItem;
    // The payload holds two parts: a map from category ID to its new items, and the whole batch of
    // items.
    const auto changes =
        roundTrip(added, {{{all, {first, second}}, {QStringLiteral("work"), {second}}}, {first, second}});
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->byCategory.size(), 2);
    EXPECT_EQ(uuids(changes->byCategory.value(all)), (QList<QUuid>{first.uuid(), second.uuid()}));
    EXPECT_EQ(uuids(changes->byCategory.value(QStringLiteral("work"))), QList<QUuid>{second.uuid()});
    EXPECT_EQ(uuids(changes->items), (QList<QUuid>{first.uuid(), second.uuid()}));

    // An update names only the categories and carries no "items"; a poster may send only the items.
    const Notification update = NotificationName::historyItemDidUpdate.make({{{all, {first}}}, {}});
    // A payload with no items writes no items key at all, and still decodes, with an empty item
    // list.
    EXPECT_FALSE(update.userInfo.contains(NotificationKey::items));
    ASSERT_TRUE(NotificationName::historyItemDidUpdate.payload(update));
    EXPECT_TRUE(NotificationName::historyItemDidUpdate.payload(update)->items.isEmpty());
    const auto onlyItems =
        added.payload({added.name(), nullptr, {{NotificationKey::items, QVariant::fromValue(QList<PBItem>{first})}}});
    ASSERT_TRUE(onlyItems);
    EXPECT_TRUE(onlyItems->byCategory.isEmpty());
    EXPECT_EQ(uuids(onlyItems->items), QList<QUuid>{first.uuid()});
}

TEST(NotificationPayloads, APayloadOfAnotherTypeOrNameDecodesAsNothing)
{
    const PBItem item = textItem(QStringLiteral("a"), {PBCategory::all()});
    // An empty userInfo under the right name still decodes as nothing.
    EXPECT_FALSE(
        NotificationName::historyDidAddNewItem.payload({NotificationName::historyDidAddNewItem.name(), nullptr, {}}));
    EXPECT_FALSE(readAs(NotificationName::historyDidAddNewItem, item));
    EXPECT_FALSE(readAs(NotificationName::historyItemDidDelete, PBCategory::all()));
    EXPECT_FALSE(NotificationName::categorySettingsUpdated.payload(
        {NotificationName::categorySettingsUpdated.name(), nullptr, {}}));
    // A switch is a bool, a delay a number of seconds: neither reads as the other.
    EXPECT_FALSE(readAs(NotificationName::colorBarAutoHideSwitch, 1.0));
    EXPECT_FALSE(readAs(NotificationName::colorBarDelayChanged, true));
    EXPECT_FALSE(readAs(NotificationName::colorBarSizeChanged, PBColorBarPosition::right));
    EXPECT_FALSE(readAs(NotificationName::activeScreenDidChange, QStringLiteral("/home")));
    EXPECT_FALSE(readAs(NotificationName::needCheckAuthorize, 3.0));
    // The same payload under another name is not this notification.
    EXPECT_FALSE(
        NotificationName::historyItemDidDelete.payload(NotificationName::historyItemDidDeleteFromHUD.make(item)));
    // A clear of several categories carries none; anything else than a category is not a clear's.
    const auto &cleared = NotificationName::historyItemsDidClear;
    // Clearing with no category still decodes: the outer optional is set and the category inside
    // it is empty.
    ASSERT_TRUE(cleared.payload(cleared.make(std::nullopt)));
    EXPECT_FALSE(*cleared.payload(cleared.make(std::nullopt)));
    // An item posted under the clear's name is not a category, so it decodes as nothing.
    EXPECT_FALSE(readAs(cleared, item));
}

TEST(NotificationPayloads, SingleValuesComeBackAsPosted)
{
    const PBItem item = textItem(QStringLiteral("a"), {PBCategory::all()});
    EXPECT_EQ(roundTrip(NotificationName::historyItemDidDelete, item)->uuid(), item.uuid());
    EXPECT_EQ(roundTrip(NotificationName::colorBarAutoHideSwitch, false), false);
    EXPECT_EQ(roundTrip(NotificationName::colorBarDelayChanged, 2.5), 2.5);
    EXPECT_EQ(roundTrip(NotificationName::colorBarScreenOptionChanged, PBColorBarDisplayScreenOption::specific),
              PBColorBarDisplayScreenOption::specific);
    EXPECT_EQ(roundTrip(NotificationName::needCheckAuthorize, QStringLiteral("/home/a")), QStringLiteral("/home/a"));
    const auto cleared =
        roundTrip(NotificationName::historyItemsDidClear, std::optional<PBCategory>(PBCategory::all()));
    // Both levels must be set: the payload decoded, and it carries the category that was cleared.
    ASSERT_TRUE(cleared && *cleared);
    EXPECT_EQ((*cleared)->id(), PBCategory::all().id());
}
