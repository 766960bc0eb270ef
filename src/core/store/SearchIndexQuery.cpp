#include "core/store/SearchIndexQuery.h"

#include "core/store/EntityDescription.h"
#include "core/store/SearchIndex.h"
#include "core/store/SearchIndexSchema.h"
#include "core/store/SearchTokenizer.h"

#include <QStringList>

#include <algorithm>

namespace {
// Words of a keyword are matched in the index by at most this many characters; longer ones are
// then checked by scan among the items the index finds.
constexpr int kLongestPhrase = 32;

QString quotedPhrase(const QString &text)
{
    QList<uint> characters = text.toUcs4();
    characters.resize(std::min<qsizetype>(characters.size(), kLongestPhrase));
    QString phrase = QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData()), characters.size());
    phrase.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + phrase + QLatin1Char('"');
}

QString quoted(const QString &gram)
{
    return QLatin1Char('"') + QString(gram).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Pairs of characters a candidate must hold: enough to narrow the candidates down, few enough
// to keep the query quick.
constexpr int kMostPairs = 8;

// The grams' query for a folded keyword without a word long enough for a trigram.
IndexQuery gramsQuery(const QList<uint> &characters)
{
    const auto gram = [&](qsizetype at, qsizetype length) {
        return QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData() + at), length);
    };
    IndexQuery query{SearchIndexSchema::kGramsTable, {}, characters.size() <= 2, {}, false};
    if (query.exact) {
        query.match = quoted(gram(0, characters.size()));
    } else {
        QStringList pairs;
        for (qsizetype at = 0; at + 1 < characters.size() && pairs.size() < kMostPairs; ++at) {
            const QString pair = quoted(gram(at, 2));
            if (!pairs.contains(pair))
                pairs << pair;
        }
        query.match = pairs.join(QStringLiteral(" AND "));
    }
    query.words = query.match;
    query.wordsExact = query.exact;
    return query;
}
} // namespace

std::optional<IndexQuery> indexQuery(const QString &keyword)
{
    const QString folded = StoreValues::fold(keyword, true, true);
    if (folded.isEmpty() || folded.contains(QChar(0)))
        return std::nullopt;
    const QList<QString> words = SearchTokenizer::words(folded);
    const auto isLong = [](const QString &word) { return word.toUcs4().size() >= SearchIndex::kShortestKeyword; };
    const QList<uint> characters = folded.toUcs4();
    if (std::none_of(words.cbegin(), words.cend(), isLong))
        return gramsQuery(characters);
    bool exact = characters.size() <= kLongestPhrase && std::all_of(words.cbegin(), words.cend(), isLong)
                 && !SearchTokenizer::isSeparator(characters.first())
                 && !SearchTokenizer::isSeparator(characters.last());
    qsizetype space = 0;
    for (const uint character : characters) {
        if (SearchTokenizer::isSeparator(character)) {
            const char32_t c = character;
            space += QString::fromUcs4(&c, 1).toUtf8().size();
        } else {
            exact = exact && space <= SearchTokenizer::kLongestSpace;
            space = 0;
        }
    }
    QStringList phrases;
    for (const QString &word : words) {
        if (isLong(word))
            phrases << quotedPhrase(word);
    }
    return IndexQuery{SearchIndexSchema::kWordsTable, quotedPhrase(folded), exact, phrases.join(QLatin1Char(' ')),
                      exact && words.size() == 1};
}
