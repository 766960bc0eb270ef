#pragma once
// The payload types of the notifications of NotificationNames.h that carry more than one value,
// and how each travels in a user info. Any thread.

#include "core/PBCategory.h"
#include "core/PBItem.h"
#include "platform/NotificationCenter.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace NotificationKey {
inline const QString info = QStringLiteral("info");
// The new items of "historyDidAddNewItem" (QList<PBItem>).
inline const QString items = QStringLiteral("items");
} // namespace NotificationKey

namespace NotificationPayload {

// Category id -> the items filed under it.
using ItemsByCategory = QMap<QString, QList<PBItem>>;

// "historyDidAddNewItem" and "historyItemDidUpdate": the items filed under each of their
// categories' ids and, from a capture batch, the batch's new items once each.
struct ItemChanges {
    ItemsByCategory byCategory;
    QList<PBItem> items;

    // Each item once: the batch's items when given (in the order stored), else those filed.
    QList<PBItem> everyItem() const;
};

} // namespace NotificationPayload

// The map under "info" (category id -> QList<PBItem>) and the items under "items". Nothing when
// the user info holds neither.
template <>
struct NotificationCodec<NotificationPayload::ItemChanges> {
    static QVariantMap encode(const NotificationPayload::ItemChanges &changes);
    static std::optional<NotificationPayload::ItemChanges> decode(const QVariantMap &userInfo);
};
