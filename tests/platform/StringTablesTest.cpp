// The English string tables: every key has one text, spelled as the program spells it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

namespace {

struct Entry {
    QString table;
    QString text;
};

// Collects each message id from every *_en.ts file in the resources strings folder, with its file
// name and source text. A file that fails to open is skipped, and the lazy (.*?) stops at the
// first closing source tag.
QMultiMap<QString, Entry> readTables()
{
    QMultiMap<QString, Entry> entries;
    const QDir dir(QStringLiteral(TAVI_TESTS_DIR "/../resources/strings"));
    const QRegularExpression message(QStringLiteral("<message id=\"([^\"]+)\">\\s*<source>(.*?)</source>"),
                                     QRegularExpression::DotMatchesEverythingOption);
    for (const QString &name : dir.entryList({QStringLiteral("*_en.ts")}, QDir::Files)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString content = QString::fromUtf8(file.readAll());
        for (auto it = message.globalMatch(content); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            entries.insert(match.captured(1), {name, match.captured(2)});
        }
    }
    return entries;
}

} // namespace

TEST(StringTables, EveryKeyHasOneTextAndUsUserVisibleSpelling)
{
    const QMultiMap<QString, Entry> entries = readTables();
    // This guards against an empty or unreadable folder letting the loop below pass with nothing
    // checked.
    ASSERT_GT(entries.size(), 100);
    // A key in two tables shows whichever text was loaded last.
    for (const QString &key : entries.uniqueKeys()) {
        // values(key) returns one entry per occurrence of the key across all tables, so a size
        // above 1 means a duplicate.
        const QList<Entry> same = entries.values(key);
        QStringList tables;
        for (const Entry &entry : same)
            tables << entry.table;
        EXPECT_EQ(same.size(), 1) << key.toStdString() << " is in " << tables.join(QStringLiteral(", ")).toStdString();
        // "Color", so "Behavior" and "Recognized" too.
        const QRegularExpression british(QStringLiteral("colour|behaviour|recognis|favour|centre\\b|organis"),
                                         QRegularExpression::CaseInsensitiveOption);
        // The \b after centre means it must end a word, so centred and centres do not match.
        for (const Entry &entry : same)
            EXPECT_FALSE(entry.text.contains(british)) << key.toStdString() << ": " << entry.text.toStdString();
    }
}
