/*
 * Builds and reads the user info that carries item changes. encode stores each category's item
 * list in a map under the info key, and adds the batch's items under the items key only when there
 * are some. decode reverses this. everyItem gives the batch list, or else merges the filed lists.
 */
#include "core/NotificationPayloads.h"

#include <QSet>

using NotificationPayload::ItemChanges;

QList<PBItem> ItemChanges::everyItem() const
{
    // The batch list is returned as stored, with no duplicate check.
    if (!items.isEmpty())
        return items;
    QList<PBItem> every;
    // Items are matched by uuid, and the first copy wins. byCategory is a QMap, so lists are
    // walked in ascending category-id order.
    QSet<QUuid> seen;
    for (const QList<PBItem> &filed : byCategory) {
        for (const PBItem &item : filed) {
            if (!seen.contains(item.uuid())) {
                seen.insert(item.uuid());
                every.append(item);
            }
        }
    }
    return every;
}

QVariantMap NotificationCodec<ItemChanges>::encode(const ItemChanges &changes)
{
    QVariantMap map;
    for (auto it = changes.byCategory.cbegin(); it != changes.byCategory.cend(); ++it)
        map.insert(it.key(), QVariant::fromValue(it.value()));
    QVariantMap userInfo{{NotificationKey::info, map}};
    // An empty batch leaves the key out, and decode then reads an empty list.
    if (!changes.items.isEmpty())
        userInfo.insert(NotificationKey::items, QVariant::fromValue(changes.items));
    return userInfo;
}

std::optional<ItemChanges> NotificationCodec<ItemChanges>::decode(const QVariantMap &userInfo)
{
    const QVariant info = userInfo.value(NotificationKey::info);
    const QVariant items = userInfo.value(NotificationKey::items);
    const bool hasMap = info.typeId() == QMetaType::QVariantMap;
    // The result is empty only when there is neither an info map nor a convertible item list;
    // either one alone is enough.
    if (!hasMap && !items.canConvert<QList<PBItem>>())
        return std::nullopt;
    const auto itemsIn = [](const QVariant &value) {
        // A value that does not convert becomes an empty list, so one bad entry does not fail the
        // whole decode.
        return value.canConvert<QList<PBItem>>() ? value.value<QList<PBItem>>() : QList<PBItem>();
    };
    ItemChanges changes;
    const QVariantMap map = info.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        changes.byCategory.insert(it.key(), itemsIn(it.value()));
    changes.items = itemsIn(items);
    return changes;
}
