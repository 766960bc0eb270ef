#include "X11TestSupport.h"

#include "platform/DispatchQueue.h"
#include "platform/x11/X11Pasteboard.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

using namespace X11Test;

namespace {

class X11PasteboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pasteboard = X11Pasteboard::create();
        ASSERT_NE(pasteboard, nullptr) << "needs the xcb platform on an X server with XFixes";
    }

    // What is on the clipboard, read off the main thread as the capture road does.
    std::optional<QList<PasteboardItem>> itemsOffTheMainThread()
    {
        auto future = std::async(std::launch::async, [this] { return pasteboard->items(); });
        waitUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 15000);
        return future.get();
    }

    // Waits for another program's change, then reads it off the main thread.
    std::optional<QList<PasteboardItem>> itemsAfterChangeFrom(qint64 before, int timeoutMs = 5000)
    {
        if (!waitUntil([&] { return pasteboard->changeCount() != before; }, timeoutMs))
            return std::nullopt;
        return itemsOffTheMainThread();
    }

    // Another program copies the text; once it has been read, the change count is one past
    // `before`: no change the server reported ahead of it was counted.
    ::testing::AssertionResult isOneChangeMoreOnceTaken(qint64 before, const QByteArray &text)
    {
        if (!copyWithXclip("UTF8_STRING", text))
            return ::testing::AssertionFailure() << "xclip did not copy";
        const bool read = waitUntil(
            [&] {
                const auto items = itemsAfterChangeFrom(before);
                return items && !items->isEmpty() && items->first().data(PasteboardType::string) == text;
            },
            15000);
        if (!read)
            return ::testing::AssertionFailure() << "the copy was not read";
        if (pasteboard->changeCount() != before + 1)
            return ::testing::AssertionFailure() << "changes: " << pasteboard->changeCount() - before;
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<X11Pasteboard> pasteboard;
};

QByteArray noisePng(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    auto *random = QRandomGenerator::global();
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < side; ++x)
            line[x] = random->generate();
    }
    return pngOf(image);
}

} // namespace

TEST_F(X11PasteboardTest, AnotherProgramsTextIsReadExactly)
{
    const QByteArray text =
        QStringLiteral("Grüße aus dem Test ✓ %1").arg(QRandomGenerator::global()->generate()).toUtf8();
    const qint64 before = pasteboard->changeCount();
    ASSERT_TRUE(copyWithXclip("UTF8_STRING", text));
    const auto items = itemsAfterChangeFrom(before);
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 1);
    EXPECT_EQ(items->first().data(PasteboardType::string), text);
    EXPECT_FALSE(pasteboard->ownsContents());
}

TEST_F(X11PasteboardTest, HtmlKeepsItsTypeAndBytes)
{
    const QByteArray html =
        "<p>Hello <b>world</b> " + QByteArray::number(QRandomGenerator::global()->generate()) + "</p>";
    const qint64 before = pasteboard->changeCount();
    ASSERT_TRUE(copyWithXclip("text/html", html));
    const auto items = itemsAfterChangeFrom(before);
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 1);
    EXPECT_EQ(items->first().types(), QStringList{PasteboardType::html});
    EXPECT_EQ(items->first().data(PasteboardType::html), html);
}

TEST_F(X11PasteboardTest, ALargePngArrivesWholeInParts)
{
    const QByteArray png = noisePng(1300);
    ASSERT_GT(png.size(), 4 * 1024 * 1024);
    const qint64 before = pasteboard->changeCount();
    ASSERT_TRUE(copyWithXclip("image/png", png));
    const auto items = itemsAfterChangeFrom(before);
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 1);
    const std::optional<QByteArray> data = items->first().data(PasteboardType::png);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->size(), png.size());
    EXPECT_TRUE(*data == png);
}

TEST_F(X11PasteboardTest, LargeContentsLetGoOnceRecordedAreReadAgainWhenAskedFor)
{
    QByteArray text;
    while (text.size() < 2 * X11Pasteboard::kKeptContentsBytes)
        text += "a line of a large copy " + QByteArray::number(QRandomGenerator::global()->generate()) + '\n';
    ASSERT_TRUE(copyWithXclip("UTF8_STRING", text));
    // The change with the copy (the display is shared: others may come before it).
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const PasteboardChange &change : pasteboard->takeChanges()) {
                if (change.items && change.items->size() == 1
                    && change.items->first().data(PasteboardType::string) == text)
                    return true;
            }
            return false;
        },
        5000));

    for (int i = 0; i < 2; ++i) {
        auto reader = std::async(std::launch::async, [this] { return pasteboard->items(); });
        ASSERT_TRUE(
            waitUntil([&] { return reader.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 15000));
        const auto items = reader.get();
        ASSERT_TRUE(items.has_value());
        ASSERT_EQ(items->size(), 1);
        EXPECT_EQ(items->first().data(PasteboardType::string), text);
    }
    for (const PasteboardChange &change : pasteboard->takeChanges())
        EXPECT_FALSE(change.items && change.items->value(0).data(PasteboardType::string) == text)
            << "reading again is not a new change";
}

TEST_F(X11PasteboardTest, AUriListOfTwoFilesBecomesTwoFileItems)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first file.txt"));
    const QString second = dir.filePath(QStringLiteral("second.png"));
    const QByteArray list =
        QUrl::fromLocalFile(first).toEncoded() + "\r\n" + QUrl::fromLocalFile(second).toEncoded() + "\r\n";
    const qint64 before = pasteboard->changeCount();
    ASSERT_TRUE(copyWithXclip("text/uri-list", list));
    const auto items = itemsAfterChangeFrom(before);
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 2);
    EXPECT_EQ(QUrl::fromEncoded(*items->at(0).data(PasteboardType::fileURL)).toLocalFile(), first);
    EXPECT_EQ(QUrl::fromEncoded(*items->at(1).data(PasteboardType::fileURL)).toLocalFile(), second);
}

TEST_F(X11PasteboardTest, APasswordManagersCopyIsTheConcealedMarkerAloneNeverItsContents)
{
    const QByteArray secret = "hunter2-" + QByteArray::number(QRandomGenerator::global()->generate());
    const qint64 before = pasteboard->changeCount();
    Peer manager({QStringLiteral("secret"), QString::fromLatin1(secret)});
    ASSERT_EQ(manager.waitForLine("COPIED:"), QByteArray("1"));
    const auto items = itemsAfterChangeFrom(before);
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 1);
    EXPECT_EQ(items->first().types(), QStringList{PasteboardType::concealed});
}

TEST_F(X11PasteboardTest, AHungOwnerNeverStallsTheMainThreadAndTheNextCopyIsRead)
{
    Peer hung({QStringLiteral("hang")});
    ASSERT_NE(hung.waitForLine("OWNED:"), QByteArray("0"));
    // Asked: the change being read is the hung owner's, not one the server reported ahead of it
    // (an owner of an earlier test going away).
    ASSERT_FALSE(hung.waitForLine("ASKED:", 10000).isEmpty());

    // The main thread asking directly is bounded tightly (its own limit is 50 ms), far below the
    // owner's one-second deadline. Timed less the thread's waits for a processor; its wait for the
    // lock the reader thread holds, while that thread waits for a processor, still counts.
    UnloadedTimer mainThreadRead;
    const auto fromMain = pasteboard->items();
    EXPECT_LT(mainThreadRead.elapsed(), 400);
    EXPECT_FALSE(fromMain.has_value());

    // Meanwhile the event loop keeps running: measure the longest gap between timer ticks, again
    // less the waits for a processor.
    qint64 longestGap = 0;
    UnloadedTimer sinceTick;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.lap()); });
    ticker.start(5);
    auto reader = std::async(std::launch::async, [this] { return pasteboard->items(); });
    waitUntil([&] { return reader.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 15000);
    EXPECT_FALSE(reader.get().has_value()) << "a hung owner's contents are unreadable, not empty";
    // Waiting on the owner would show as a gap near its one-second deadline.
    EXPECT_LT(longestGap, 200);

    const QByteArray text = "after the hang " + QByteArray::number(QRandomGenerator::global()->generate());
    const qint64 hungCount = pasteboard->changeCount();
    ASSERT_TRUE(copyWithXclip("UTF8_STRING", text));
    const auto items = itemsAfterChangeFrom(hungCount);
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 1);
    EXPECT_EQ(items->first().data(PasteboardType::string), text);
}

TEST_F(X11PasteboardTest, AnOwnerSilentOnThePasswordHintGivesNothingRatherThanTheBareText)
{
    const qint64 before = pasteboard->changeCount();
    Peer owner({QStringLiteral("mute-hint"), QStringLiteral("a-password")});
    ASSERT_FALSE(owner.waitForLine("OWNED:").isEmpty());
    const auto items = itemsAfterChangeFrom(before);
    EXPECT_FALSE(items.has_value()) << "text read without its hint would pass as storable";
}

TEST_F(X11PasteboardTest, ANewCopyCancelsAReadStuckOnAHungOwner)
{
    pasteboard->takeChanges();
    // The read of the hung owner starts after this, so it gives up no sooner than a second later.
    QElapsedTimer sinceHung;
    sinceHung.start();
    Peer hung({QStringLiteral("hang")});
    ASSERT_NE(hung.waitForLine("OWNED:"), QByteArray("0"));
    ASSERT_FALSE(hung.waitForLine("ASKED:", 10000).isEmpty()); // the read of the hung owner has started
    const qint64 hungCount = pasteboard->changeCount();
    const QByteArray text = "quick " + QByteArray::number(QRandomGenerator::global()->generate());
    ASSERT_TRUE(copyWithXclip("UTF8_STRING", text));
    ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() != hungCount; }, 10000));
    // Seen within that second, the newer copy must have cancelled the read rather than outwaited
    // it; a loaded machine may show it later, when the read has given up by itself.
    const bool beforeTheDeadline = sinceHung.elapsed() < qint64(X11Pasteboard::kAnswerTimeout.count());
    auto reader = std::async(std::launch::async, [this] { return pasteboard->items(); });
    waitUntil([&] { return reader.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 15000);
    const auto items = reader.get();
    ASSERT_TRUE(items.has_value());
    ASSERT_FALSE(items->isEmpty());
    EXPECT_EQ(items->first().data(PasteboardType::string), text);

    QList<PasteboardChange> changes;
    ASSERT_TRUE(waitUntil(
        [&] {
            changes += pasteboard->takeChanges();
            return std::any_of(changes.cbegin(), changes.cend(),
                               [&](const PasteboardChange &change) { return change.changeCount > hungCount; });
        },
        15000));
    const auto stuck = std::find_if(changes.cbegin(), changes.cend(),
                                    [&](const PasteboardChange &change) { return change.changeCount == hungCount; });
    ASSERT_NE(stuck, changes.cend());
    EXPECT_FALSE(stuck->items.has_value());
    if (beforeTheDeadline)
        EXPECT_EQ(stuck->unread, PasteboardChange::Unread::Replaced) << "the read was outwaited, not cancelled";
    else
        EXPECT_NE(stuck->unread, PasteboardChange::Unread::No);
}

TEST_F(X11PasteboardTest, ALateAnswerForAReplacedCopyIsNotTakenForTheNewCopy)
{
    waitUntil([&] { return pasteboard->items().has_value(); }, 5000);
    pasteboard->takeChanges();
    // The first owner lists its targets 600 ms after it is asked, once the second copy (made
    // 300 ms after it) has replaced it and while the second owner's own list is still to come.
    QElapsedTimer sinceStart;
    sinceStart.start();
    Peer owners({QStringLiteral("burst"), QStringLiteral("2"), QStringLiteral("300"), QStringLiteral("600,400"),
                 QStringLiteral("late")});
    ASSERT_FALSE(owners.waitForLine("DONE:").isEmpty());
    QList<PasteboardChange> changes;
    ASSERT_TRUE(waitUntil(
        [&] {
            changes += pasteboard->takeChanges();
            return changes.size() >= 2;
        },
        15000));
    ASSERT_EQ(changes.size(), 2);
    EXPECT_FALSE(changes[0].items.has_value());
    EXPECT_EQ(changes[0].unread, PasteboardChange::Unread::Replaced);
    if (!changes[1].items && sinceStart.elapsed() > 300 + qint64(X11Pasteboard::kAnswerTimeout.count())) {
        // A loaded machine held the second owner's answer past the deadline: given up, rightly.
        EXPECT_EQ(changes[1].unread, PasteboardChange::Unread::NoAnswer);
        return;
    }
    ASSERT_TRUE(changes[1].items.has_value()) << "the second copy was given up";
    ASSERT_EQ(changes[1].items->size(), 1) << "the second copy was read as the first one's late answer";
    EXPECT_EQ(changes[1].items->first().data(PasteboardType::string), QByteArray("late #1"));
}

TEST_F(X11PasteboardTest, OtherProgramsReadEveryFormatWeWrite)
{
    PasteboardItem item;
    item.setString(PasteboardType::string, QStringLiteral("plain ✓"));
    item.setData(PasteboardType::html, "<i>rich</i>");
    item.setData(PasteboardType::rtf, "{\\rtf1 rich}");
    const qint64 count = pasteboard->write({item});
    EXPECT_EQ(pasteboard->changeCount(), count);
    EXPECT_TRUE(pasteboard->ownsContents());

    bool ok = false;
    EXPECT_EQ(pasteWithXclip("UTF8_STRING", &ok), QByteArray("plain ✓"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(pasteWithXclip("text/html", &ok), QByteArray("<i>rich</i>"));
    EXPECT_EQ(pasteWithXclip("text/rtf", &ok), QByteArray("{\\rtf1 rich}"));

    EXPECT_TRUE(pasteboard->ownsContents());
    EXPECT_EQ(pasteboard->items()->first(), item);

    // The server's echo of our own change moves nothing: the next program's copy, which the
    // server reports after the echo, is one change more.
    EXPECT_TRUE(isOneChangeMoreOnceTaken(count, "after ours"));
}

TEST_F(X11PasteboardTest, ImagesWeWriteKeepTheirExactBytes)
{
    const QByteArray png = noisePng(300);
    PasteboardItem item;
    item.setData(PasteboardType::png, png);
    pasteboard->write({item});
    bool ok = false;
    EXPECT_TRUE(pasteWithXclip("image/png", &ok) == png);
    EXPECT_TRUE(ok);
}

TEST_F(X11PasteboardTest, FilesWeWriteReachFileManagersAsOneList)
{
    PasteboardItem first;
    first.setData(PasteboardType::fileURL, "file:///tmp/a.txt");
    PasteboardItem second;
    second.setData(PasteboardType::fileURL, "file:///tmp/b%20c.txt");
    pasteboard->write({first, second});
    EXPECT_EQ(pasteWithXclip("text/uri-list"), QByteArray("file:///tmp/a.txt\r\nfile:///tmp/b%20c.txt\r\n"));
    EXPECT_EQ(pasteWithXclip("x-special/gnome-copied-files"),
              QByteArray("copy\nfile:///tmp/a.txt\nfile:///tmp/b%20c.txt"));
}

TEST_F(X11PasteboardTest, AnotherProgramsCopyAfterOursEndsOurOwnership)
{
    PasteboardItem item;
    item.setString(PasteboardType::string, QStringLiteral("ours"));
    const qint64 ours = pasteboard->write({item});
    ASSERT_TRUE(copyWithXclip("UTF8_STRING", "theirs"));
    const auto items = itemsAfterChangeFrom(ours);
    ASSERT_TRUE(items.has_value());
    EXPECT_FALSE(pasteboard->ownsContents());
    EXPECT_EQ(pasteboard->changeCount(), ours + 1);
    EXPECT_EQ(items->first().data(PasteboardType::string), QByteArray("theirs"));
}

// A copy-out that comes before Qt has seen the newest copy of another program (a hot key is
// heard on a connection of its own) takes the clipboard all the same: Qt would ask for it at the
// time of its last event, older than that copy, and the server would refuse.
TEST_F(X11PasteboardTest, OurCopyTakesTheClipboardBeforeQtHasSeenAnotherProgramsNewerCopy)
{
    for (int round = 0; round < 3; ++round) {
        const qint64 before = pasteboard->changeCount();
        // Neither this nor the wait below lets Qt handle an event.
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"),
                    {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")});
        ASSERT_TRUE(xclip.waitForStarted(5000));
        xclip.write("theirs");
        xclip.closeWriteChannel();
        ASSERT_TRUE(xclip.waitForFinished(15000));
        QElapsedTimer waited;
        waited.start();
        while (pasteboard->changeCount() == before && waited.elapsed() < 15000)
            QThread::msleep(1);
        ASSERT_NE(pasteboard->changeCount(), before) << "the other program's copy was not seen";

        PasteboardItem item;
        item.setString(PasteboardType::string, QStringLiteral("ours %1").arg(round));
        const qint64 ours = pasteboard->write({item});
        EXPECT_TRUE(pasteboard->ownsContents()) << "round " << round;
        EXPECT_EQ(pasteboard->changeCount(), ours);
        bool ok = false;
        EXPECT_EQ(pasteWithXclip("UTF8_STRING", &ok), QStringLiteral("ours %1").arg(round).toUtf8());
        EXPECT_TRUE(ok);
    }
}

TEST_F(X11PasteboardTest, PrimarySelectionIsNeverWatched)
{
    const qint64 before = pasteboard->changeCount();
    bool ok = false;
    run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("primary"), QStringLiteral("-i")},
        "selected, not copied", &ok);
    ASSERT_TRUE(ok);
    // The copy to the clipboard made after it, reported after it, is the only change.
    EXPECT_TRUE(isOneChangeMoreOnceTaken(before, "copied after the selection"));
}

TEST_F(X11PasteboardTest, EveryOwnerChangeIsKeptWithWhatItHeldAndOurOwnAreMarked)
{
    // What was there before is taken first; then three programs copy one after the other.
    waitUntil([&] { return pasteboard->items().has_value(); }, 5000);
    pasteboard->takeChanges();
    const QByteArray tag = QByteArray::number(QRandomGenerator::global()->generate());
    QList<PasteboardChange> changes;
    for (const char *word : {"first", "second", "third"}) {
        // Each copy is read before the next one starts: a read still under way when a newer owner
        // appears is given up, which a loaded machine would otherwise show here.
        const qsizetype before = changes.size();
        ASSERT_TRUE(copyWithXclip("UTF8_STRING", word + tag));
        ASSERT_TRUE(waitUntil(
            [&] {
                changes += pasteboard->takeChanges();
                return changes.size() > before;
            },
            15000));
    }
    ASSERT_EQ(changes.size(), 3);
    QList<QByteArray> texts;
    for (const PasteboardChange &change : changes) {
        EXPECT_FALSE(change.isOwn);
        ASSERT_TRUE(change.items.has_value());
        texts.append(change.items->value(0).data(PasteboardType::string).value_or(QByteArray()));
    }
    EXPECT_EQ(texts, (QList<QByteArray>{"first" + tag, "second" + tag, "third" + tag}));
    EXPECT_LT(changes[0].changeCount, changes[1].changeCount);
    EXPECT_LT(changes[1].changeCount, changes[2].changeCount);

    PasteboardItem ours;
    ours.setString(PasteboardType::string, QStringLiteral("ours"));
    const qint64 count = pasteboard->write({ours});
    changes = pasteboard->takeChanges();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_TRUE(changes.first().isOwn);
    EXPECT_EQ(changes.first().changeCount, count);
}
