/*
 * Turns history items into pasteboard items for copying and dragging. Each item is read in full
 * when the list's copy lacks its representations. What is offered is chosen from the item's own
 * kind, the list's kind and the always-plain-text setting. The first failed read stops the copy:
 * it returns nothing and tells the user of the problem. mimeDataForDrag wraps the same result for
 * drag and drop, and is null on a failed read.
 */
#include "capture/HistoryCopyOut.h"

#include "capture/HistoryProblems.h"
#include "core/TaviSettings.h"
#include "platform/Log.h"
#include "platform/Strings.h"
#include "platform/UniformType.h"

namespace {
// Most programs paste plain text only: a copy with rich text and no plain text offers both.
void offerPlainTextBesideRichText(PasteboardItem &item, const QString &text)
{
    if (text.isEmpty())
        return;
    // Returns as soon as any type conforms to plain text; otherwise the string is added only if
    // some type is a text type.
    bool rich = false;
    for (const QString &type : item.types()) {
        if (UniformType::conformsTo(type, UniformType::plainText))
            return;
        rich = rich || UniformType::conformsTo(type, UniformType::text);
    }
    if (rich)
        item.setString(PasteboardType::string, text);
}
} // namespace

HistoryCopyOut::HistoryCopyOut(TaviSettings &settings, HistoryRecords &records, HistoryProblems &problems)
    : m_settings(settings),
      m_records(records),
      m_problems(problems)
{
}

std::optional<QList<PasteboardItem>> HistoryCopyOut::pasteboardItems(const QList<PBItem> &items,
                                                                     const std::optional<PBCategory> &category)
{
    QList<PasteboardItem> result;
    for (const PBItem &item : items) {
        bool readFailed = false;
        // An item with no provider is skipped; only a failed full read stops the copy.
        if (std::optional<PasteboardItem> pasteboardItem = getPasteboardItem(item, category, &readFailed))
            result.prepend(std::move(*pasteboardItem)); // the last item comes first
        // Nothing rather than an empty or partial copy.
        if (readFailed) {
            m_problems.tell(L("Read.Problem.title"), L("Read.Problem.CopyOut"));
            return std::nullopt;
        }
    }
    return result;
}

std::unique_ptr<QMimeData> HistoryCopyOut::mimeDataForDrag(const QList<PBItem> &items,
                                                           const std::optional<PBCategory> &category)
{
    const std::optional<QList<PasteboardItem>> dragged = pasteboardItems(items, category);
    return dragged ? Pasteboard::mimeDataForItems(*dragged) : nullptr;
}

std::optional<PasteboardItem>
HistoryCopyOut::getPasteboardItem(const PBItem &item, const std::optional<PBCategory> &category, bool *readFailed)
{
    if (readFailed)
        *readFailed = false;
    const std::optional<PBCategory> primary = item.primaryCategory();
    const PBDefaultCategory itemKind = primary ? primary->type() : PBDefaultCategory::unknown;
    // The list's kind decides note handling. No list, or a custom list, falls back to the item's
    // primary category kind, which is unknown when the item has none.
    PBDefaultCategory listKind = category ? category->type() : itemKind;
    if (listKind == PBDefaultCategory::custom)
        listKind = itemKind;
    if (!item.dataProvider())
        return std::nullopt;
    const char *const function = "getPasteboardItem(item:in:)";
    LOG_DEBUG(function, QStringLiteral("[>>] copy out item:"));
    PasteboardItem result;
    // Lists hold items without their representations and with their text cut: copy-out reads
    // the whole item.
    bool failed = false;
    // An item whose provider already holds pasteboard data is used as it is.
    const PBItem full = item.dataProvider()->pasteboardData().isEmpty() ? m_records.loadFullItem(item, &failed) : item;
    if (failed) {
        if (readFailed)
            *readFailed = true;
        return std::nullopt;
    }
    // If the full read gave no provider, the list copy's provider is used.
    const PBItemProvider &provider = full.dataProvider() ? *full.dataProvider() : *item.dataProvider();
    // Text items under the always-plain-text setting get only their represented text, whatever
    // representations they hold.
    if (itemKind == PBDefaultCategory::text && m_settings.alwaysCopyPlainText()) {
        result.setString(PasteboardType::string, provider.representedText());
        LOG_DEBUG(function, QStringLiteral("   |- copy plain string: ") + Log::redacted(provider.representedText()));
        return result;
    }
    // The note body is copied only in a note list and only for a note provider; a missing body
    // copies an empty string. Other providers fall through.
    if (listKind == PBDefaultCategory::note) {
        if (const PBNoteItemProvider *note = provider.as<PBNoteItemProvider>()) {
            result.setString(PasteboardType::string, note->body().value_or(QString()));
            LOG_DEBUG(function, QStringLiteral("   |- copy note: ") + Log::redacted(note->representedText()));
            return result;
        }
    }
    const PasteboardDataMap &data = provider.pasteboardData();
    if (data.isEmpty()) {
        // An item with no stored representations is copied as its represented text.
        result.setString(PasteboardType::string, provider.representedText());
        LOG_DEBUG(function, QStringLiteral("   |- cast to string: ") + Log::redacted(provider.representedText()));
        return result;
    }
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        // For text items, a representation is kept only if a scratch pasteboard item reads it back
        // as a non-empty string. Other kinds keep every representation.
        if (itemKind == PBDefaultCategory::text) {
            PasteboardItem scratch;
            scratch.setData(it.key(), it.value());
            const std::optional<QString> text = scratch.string(it.key());
            if (text && !text->isEmpty())
                result.setData(it.key(), it.value());
        } else {
            result.setData(it.key(), it.value());
        }
        LOG_DEBUG(function, QStringLiteral("   |- type: ") + it.key());
    }
    offerPlainTextBesideRichText(result, provider.representedText());
    LOG_DEBUG(function, QStringLiteral("🌞 pasteboard data: ") + QStringList(data.keys()).join(QStringLiteral(", ")));
    return result;
}
