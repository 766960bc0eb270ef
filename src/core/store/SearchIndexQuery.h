#pragma once
// How the search index is asked for a keyword: the FTS5 MATCH expressions of the folded keyword.
// Any thread.

#include <QString>

#include <optional>

// A MATCH expression of one quoted phrase (so no character of the keyword is query syntax), and
// whether its matches are exactly the keyword's or only candidates that the scan must then check.
// `table` is the index's table it asks: the words' trigrams, or the grams for a keyword of short
// words only.
struct IndexQuery {
    const char *table = nullptr;
    QString match;
    bool exact = false;
    // Each word of the keyword long enough for a trigram as a phrase of its own, in any order:
    // the index finds these items far quicker than the whole phrase's (the markers between words
    // are in nearly every item), as candidates for the scan unless the keyword is one word.
    QString words;
    bool wordsExact = false;
};

// A keyword is one phrase: its words' trigrams and the markers between them. It is exact when the
// phrase pins down every character: each word at least a trigram long, no white space at either
// end, every space between words short enough for its marker to name it, and at most 32
// characters; otherwise the index's matches are candidates for the scan. A keyword with no word
// long enough to hold a trigram asks the grams: exactly its own when it is one or two characters,
// else the items holding each of its pairs of characters, as candidates. Absent for a keyword
// that folds to nothing or holds a NUL.
std::optional<IndexQuery> indexQuery(const QString &keyword);
