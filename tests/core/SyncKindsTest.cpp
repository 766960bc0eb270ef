#include "SyncTestSupport.h"

#include "core/sync/SyncSegment.h"

#include <QJsonArray>

// Another device's files in the folder, as a device holding the key writes them, read by b.
class SyncKindsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prepareFolder(folder());
        b = std::make_unique<SyncPeer>(folder());
    }
    QString folder() const { return m_root.path() + QStringLiteral("/shared"); }
    void writeSegment(quint64 number, const QJsonArray &records)
    {
        const QString name = SyncFolder::segmentName(number);
        const QJsonObject content{
            {"format", 1}, {"device", m_device}, {"number", double(number)}, {"records", records}};
        ASSERT_FALSE(b->folder().writeFile(m_device, name,
                                           SyncSegment::seal(SyncPeer::keyFor(folder()), m_device, name, content)));
    }

    QTemporaryDir m_root;
    QString m_device = QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::unique_ptr<SyncPeer> b;
};

// Lists show an item through the category of its kind. Items whose links name only categories
// this history does not have are filed under their kind by what they hold (text, link, e-mail,
// image, file, other), and taken out of it once a kind of their own arrives.
TEST_F(SyncKindsTest, ItemsUnderCategoriesThisHistoryLacksAreFiledByTheirContentUntilTheirOwnArrive)
{
    const QList<std::pair<QString, QString>> kinds{{"1", "text"}, {"2", "link"},  {"3", "image"},
                                                   {"4", "file"}, {"6", "other"}, {"7", "email"}};
    for (const auto &[id, type] : kinds)
        b->addCategory(id, id.toInt())->setType(type);
    ASSERT_TRUE(b->context()->save());
    const double now = double(QDateTime::currentMSecsSinceEpoch());
    QJsonArray records;
    QMap<QString, QString> expected; // item id -> the category it is filed under
    auto item = [&](const QJsonObject &attributes, const QJsonArray &pasteboards, const QString &kind) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QJsonObject record{{"k", "item"}, {"id", id}, {"op", "put"}, {"t", now}, {"a", attributes}};
        if (!pasteboards.isEmpty())
            record.insert("p", pasteboards);
        records.append(record);
        records.append(
            QJsonObject{{"k", "link"}, {"id", QString(id + QStringLiteral("|elsewhere"))}, {"op", "put"}, {"t", now}});
        expected.insert(id, kind);
    };
    item({{"text", "a plain text"}}, {}, "1");
    item({{"text", "https://example.org/page"}}, {}, "2");
    item({{"text", "someone@example.org"}}, {}, "7");
    item({{"text", "picture.png"}},
         QJsonArray{QJsonArray{"public.png", QString::fromLatin1(QByteArray("png").toBase64())}}, "3");
    item({{"text", "notes.txt"}, {"data", QString::fromLatin1(QByteArray("file:///home/notes.txt").toBase64())}}, {},
         "4");
    item({{"text", ""}}, {}, "6");
    writeSegment(1, records);
    b->importAll();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const auto stored = b->findItem(QUuid(it.key()));
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->categories().size(), 1);
        EXPECT_EQ(stored->categories().first()->id(), it.value());
    }
    // What b filed by itself goes nowhere.
    EXPECT_EQ(b->journal().database().execAndGet("SELECT count(*) FROM SyncChange WHERE entity = 'link'").getInt(), 0);

    // The category arrives: the items are filed under it alone.
    writeSegment(2, {QJsonObject{{"k", "category"},
                                 {"id", "elsewhere"},
                                 {"op", "put"},
                                 {"t", now},
                                 {"a", QJsonObject{{"name", "Texts"}, {"type", "text"}}}}});
    b->importAll();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const auto stored = b->findItem(QUuid(it.key()));
        ASSERT_EQ(stored->categories().size(), 1);
        EXPECT_EQ(stored->categories().first()->id(), QStringLiteral("elsewhere"));
    }
}
