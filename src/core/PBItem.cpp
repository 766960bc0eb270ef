/*
 * Defines the history item value. The constructor moves each argument into its member.
 * primaryCategory picks the first category of a content kind. description builds a one-line
 * summary such as "[Text,Pinned,]: first 32 characters @ [App]".
 */
#include "core/PBItem.h"

#include "core/StringExtensions.h"

namespace {
// The first `count` user-perceived characters; never splits a surrogate pair or a cluster.
QString leadingCharacters(const QString &text, int count)
{
    // Asks for the end offsets of the first `count` grapheme clusters. Only as much text as they
    // need is scanned.
    const QList<qsizetype> ends = graphemeEnds(text, count);
    // Fewer ends than asked means the text is shorter than `count` characters, so all of it is
    // kept.
    if (ends.size() < count)
        return text;
    // With `count` at 0, ends is empty and the result is empty. For a text of 40 characters and a
    // count of 32, the result is cut at the 32nd end.
    return text.left(ends.isEmpty() ? 0 : ends.last());
}
} // namespace

PBItem::PBItem(QUuid uuid, QString hash, QList<PBCategory> categories, std::optional<PBItemProvider> dataProvider,
               QDateTime modifiedTime, QDateTime createTime, std::optional<PBAppInfo> sourceApp, bool isSticky,
               std::optional<QString> comment)
    : m_uuid(uuid),
      m_hash(std::move(hash)),
      m_categories(std::move(categories)),
      m_dataProvider(std::move(dataProvider)),
      m_modifiedTime(std::move(modifiedTime)),
      m_createTime(std::move(createTime)),
      m_sourceApp(std::move(sourceApp)),
      m_isSticky(isSticky),
      m_comment(std::move(comment))
{
}

std::optional<PBCategory> PBItem::primaryCategory() const
{
    for (const PBCategory &category : m_categories) {
        // The first content-kind category in stored order wins. Later ones are ignored even if
        // they are also content kinds.
        if (isContentKind(category.type()))
            return category;
    }
    return std::nullopt;
}

QString PBItem::description() const
{
    QString text = QStringLiteral("[");
    // Every name is followed by a comma, including the last one. No categories gives "[]".
    for (const PBCategory &category : m_categories)
        text += category.name() + QLatin1Char(',');
    text += QStringLiteral("]: ");
    if (m_dataProvider)
        text += leadingCharacters(m_dataProvider->representedText(), 32);
    // Without a source app the brackets stay empty.
    text += QStringLiteral(" @ [") + (m_sourceApp ? m_sourceApp->name : QString()) + QLatin1Char(']');
    return text;
}
