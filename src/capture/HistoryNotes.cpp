/*
 * Creates and edits note items on top of HistoryRecords. addNote builds a new item filed under the
 * note category and the all category, stores it and announces it. updateNote rewrites an existing
 * record's text and data, may file it under the active category, and announces the update. Both
 * ask HistoryRecords to schedule a save through changed() and post their notification on the main
 * thread, keyed by the note category's id.
 */
#include "capture/HistoryNotes.h"

#include "capture/HistoryAnnouncements.h"
#include "core/NotificationNames.h"
#include "core/PBCategoryManager.h"
#include "core/TaviSettings.h"
#include "core/Uuid.h"

#include <algorithm>

HistoryNotes::HistoryNotes(TaviSettings &settings, HistoryRecords &records) : m_settings(settings), m_records(records)
{
}

PBItem HistoryNotes::addNote(const QString &title, const QString &body)
{
    // The same uuid is passed to PBItem twice, once as the QUuid and once in string form.
    const QUuid uuid = QUuid::createUuid();
    const PBCategory noteCategory(
        std::nullopt, localizedName(PBDefaultCategory::note), defaultBackgroundColor(PBDefaultCategory::note),
        defaultForegroundColor(PBDefaultCategory::note), PBDefaultCategory::note, false, false);
    std::optional<PBItemProvider> provider;
    // If PBNoteItemProvider::make yields nothing, the item has no provider, so add() writes
    // neither text nor data for it.
    if (auto note = PBNoteItemProvider::make(title, body))
        provider = std::move(*note);
    const QDateTime modified = QDateTime::currentDateTime();
    const QDateTime created = QDateTime::currentDateTime();
    PBItem item(uuid, uuidString(uuid), {noteCategory, PBCategory::all()}, provider, modified, created, std::nullopt,
                false, std::nullopt);
    // The item is returned even when add() fails, but then no save is scheduled and nothing is
    // announced.
    if (m_records.add(item)) {
        m_records.changed();
        ItemsByCategory payload;
        payload.insert(noteCategory.id(), {item});
        postOnMain(NotificationName::historyDidAddNewItem.make({payload, {}}));
    }
    return item;
}

void HistoryNotes::updateNote(const PBItem &item)
{
    const HistoryRecords::RecordPtr record = m_records.recordFor(item);
    // An item with no stored record is left as it is: no save and no notification.
    if (!record)
        return;
    const std::optional<PBItemProvider> &provider = item.dataProvider();
    // A body that is not a QByteArray clears the stored data instead of keeping the old one; an
    // item without a provider clears both data and text.
    m_records.storage().context()->performAndWait([&] {
        const QVariant body = provider ? provider->accosicatedData() : QVariant();
        record->setData(body.typeId() == QMetaType::QByteArray ? body.toByteArray() : QByteArray());
        record->setText(provider ? provider->representedText() : QString());
    });
    // The active category is attached only if the category manager knows its id and the item is
    // not already in it. For example, if the active id is already among item.categories(), attach
    // is reset and update() receives nullopt.
    const QString activeId = m_settings.activeCategoryID();
    std::optional<PBCategory> attach;
    for (const PBCategory &category : m_records.categoryManager().categories()) {
        if (category.id() == activeId) {
            attach = category;
            break;
        }
    }
    if (attach && std::any_of(item.categories().cbegin(), item.categories().cend(), [&](const PBCategory &c) {
            return c.id() == attach->id();
        }))
        attach.reset();
    PBItem stored;
    if (!m_records.update(item, attach, QDateTime::currentDateTime(), &stored))
        stored = item;
    m_records.changed();
    ItemsByCategory payload;
    // The update is keyed by the note category's id, whatever categories the item has.
    payload.insert(categoryId(PBDefaultCategory::note), {stored});
    postOnMain(NotificationName::historyItemDidUpdate.make({payload, {}}));
}
