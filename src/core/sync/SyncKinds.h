#pragma once
// An item's kind (text, link, image...) is the built-in category it is filed under; lists show
// an item only through it. An item from another device arrives with its links, which name
// categories by id: when they name only categories this history does not have, the item would be
// stored and shown nowhere. Such an item is filed here under the kind's category that its content
// tells (locally: the link is not sent to other devices), and taken out again once a link of its
// own to a kind's category arrives. Sync engine thread, inside the importer's transaction.

#include "core/sync/SyncJournal.h"

#include <QList>

namespace SyncKinds {
// Settles the kinds of the item rows given, or of every item filed under no kind and every item
// filed here (`everything`): the rows whose links changed, and those left under no kind (the
// history has no category of theirs yet).
struct Settled {
    QList<qint64> changed;
    QList<qint64> unfiled;
};
Settled settle(SyncJournal &journal, const QList<qint64> &items, bool everything = false);
} // namespace SyncKinds
