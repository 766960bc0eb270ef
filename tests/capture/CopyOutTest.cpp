/*
 * Checks how the manager writes stored items back out: to the pasteboard through copy() and into a
 * drag through mimeDataForDrag(). Each test first captures items through a CaptureHarness. It then
 * copies them out under a given category, or under none, and inspects the pasteboard's contents,
 * the shared copy-out counter in TaviSettings and the problems the harness saw. The cases cover
 * which types are written, the order of several items, notes, images, drags and a clipboard that
 * refuses the write.
 */
#include "CaptureTestSupport.h"

#include "core/NotificationNames.h"
#include "core/TaviSettings.h"
#include "platform/Strings.h"

#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {
// A category with no id or name, carrying only a default type; this is enough to select the write
// rule that copy() applies for that kind.
PBCategory kind(PBDefaultCategory type) { return PBCategory(std::nullopt, QString(), {}, {}, type, false, false); }

// Another program's copy of a small image with more representations beside its PNG; returns the PNG.
QByteArray copyImage(CaptureHarness &h, const QColor &color, const QList<std::pair<QString, QByteArray>> &more)
{
    QImage image(3, 3, QImage::Format_RGB32);
    image.fill(color);
    // The PNG is set first and the extra representations after it, all on the same pasteboard
    // item.
    const QByteArray png = pngOf(image);
    PasteboardItem copied;
    copied.setData(PasteboardType::png, png);
    for (const auto &[type, data] : more)
        copied.setData(type, data);
    h.copyFromOutside({copied});
    return png;
}
} // namespace

TEST(CopyOut, TextIsWrittenAsPlainStringUnlessSetOtherwise)
{
    CaptureHarness h;
    PasteboardItem rich;
    rich.setData(PasteboardType::html, "<i>hi</i>");
    rich.setString(PasteboardType::string, QStringLiteral("hi"));
    rich.setData(QStringLiteral("com.example.binary"), QByteArray("\xc3\x28\xa0", 3));
    h.copyFromOutside({rich});
    const PBItem item = h.item(QStringLiteral("hi"));

    // The counter lives in shared settings and may be nonzero from earlier tests, so only the
    // change is checked.
    const int before = TaviSettings::shared().copyOutTimes();
    h.manager->copy({item}, kind(PBDefaultCategory::all));
    QList<PasteboardItem> written = h.pasteboard.contents();
    ASSERT_EQ(written.size(), 1);
    // With default settings, a text copy writes only the plain string, dropping both the stored
    // HTML and the binary type.
    EXPECT_EQ(written.first().types(), QStringList{PasteboardType::string});
    EXPECT_EQ(TaviSettings::shared().copyOutTimes(), before + 1);
    EXPECT_TRUE(h.pasteboard.ownsContents());

    // With this setting off, a copy under the text kind writes the stored HTML beside the string
    // but not the binary type; the types are sorted because their order is not part of the check.
    TaviSettings::shared().setAlwaysCopyPlainText(false);
    h.manager->copy({item}, kind(PBDefaultCategory::text));
    written = h.pasteboard.contents();
    ASSERT_EQ(written.size(), 1);
    QStringList types = written.first().types();
    types.sort();
    EXPECT_EQ(types, (QStringList{PasteboardType::html, PasteboardType::string}));
}

TEST(CopyOut, SeveralItemsAreWrittenInReverseOrderAndEmptyListClears)
{
    CaptureHarness h;
    for (const char *text : {"A", "B", "C"})
        h.copyText(QString::fromLatin1(text));
    QList<PBItem> items{h.item(QStringLiteral("A")), h.item(QStringLiteral("B")), h.item(QStringLiteral("C"))};
    // The list becomes A, empty, B, C; the empty item is skipped, so three items are written, with
    // the last of the list first.
    items.insert(1, PBItem()); // no provider: left out
    h.manager->copy(items, std::nullopt);
    const QList<PasteboardItem> written = h.pasteboard.contents();
    ASSERT_EQ(written.size(), 3);
    EXPECT_EQ(written.first().string(PasteboardType::string), QStringLiteral("C"));
    EXPECT_EQ(written.last().string(PasteboardType::string), QStringLiteral("A"));

    const int before = TaviSettings::shared().copyOutTimes();
    h.clearPosted();
    // Copying an empty list clears the clipboard and still counts as one copy-out; the poll that
    // follows must not capture the emptied clipboard as a new item.
    h.manager->copy({}, std::nullopt);
    EXPECT_TRUE(h.pasteboard.contents().isEmpty());
    h.manager->retreivePasteboardInfo();
    h.settle();
    EXPECT_TRUE(h.posted(NotificationName::historyDidAddNewItem).isEmpty());
    EXPECT_EQ(TaviSettings::shared().copyOutTimes(), before + 1);
}

TEST(CopyOut, NoteGivesItsBodyFromTheNoteListAndItsTitleElsewhere)
{
    CaptureHarness h;
    const PBItem note = h.manager->addNote(QStringLiteral("Title"), QStringLiteral("Body text"));
    const PBItem listed = h.manager->getAllItems().first();
    // The note as listed first in getAllItems(): under its own note kind, and under a custom
    // category, the body is written.
    h.manager->copy({listed}, kind(PBDefaultCategory::note));
    EXPECT_EQ(h.pasteboard.contents().first().string(PasteboardType::string), QStringLiteral("Body text"));
    h.manager->copy({listed},
                    PBCategory(std::nullopt, QStringLiteral("Mine"), {}, {}, PBDefaultCategory::custom, false, false));
    EXPECT_EQ(h.pasteboard.contents().first().string(PasteboardType::string), QStringLiteral("Body text"));
    h.manager->copy({listed}, PBCategory::all());
    // Under All, the same note writes its title instead.
    EXPECT_EQ(h.pasteboard.contents().first().string(PasteboardType::string), QStringLiteral("Title"));
}

TEST(CopyOut, ImagesAndFilesKeepEveryStoredType)
{
    CaptureHarness h;
    const QByteArray png = copyImage(h, Qt::blue, {{QStringLiteral("com.example.meta"), "meta"}});
    const PBItem item = h.manager->getAllItems().first();
    h.manager->copy({item}, PBCategory::all());
    const PasteboardItem written = h.pasteboard.contents().first();
    EXPECT_EQ(written.data(PasteboardType::png), png);
    EXPECT_EQ(written.data(QStringLiteral("com.example.meta")), QByteArray("meta"));

    // What we wrote is not recorded again.
    h.manager->retreivePasteboardInfo();
    h.settle();
    EXPECT_EQ(h.manager->itemCount(), 1);
}

TEST(CopyOut, ADragCarriesWhatTheClipboardWouldOfferForEveryStoredType)
{
    CaptureHarness h;
    const QByteArray png =
        copyImage(h, Qt::red, {{PasteboardType::tiff, "tiff bytes"}, {QStringLiteral("com.example.meta"), "meta"}});
    const PBItem listed = h.manager->getAllItems().first();
    const int copiesBefore = TaviSettings::shared().copyOutTimes();

    const std::unique_ptr<QMimeData> drag = h.manager->mimeDataForDrag({listed}, listed.primaryCategory());
    ASSERT_NE(drag, nullptr);
    // Building a drag counts no copy-out and leaves the pasteboard either empty or not owned by
    // the manager.
    EXPECT_EQ(TaviSettings::shared().copyOutTimes(), copiesBefore);
    EXPECT_TRUE(h.pasteboard.contents().isEmpty() || !h.pasteboard.ownsContents());
    EXPECT_EQ(drag->data(QStringLiteral("image/png")), png);
    EXPECT_EQ(drag->data(QStringLiteral("image/tiff")), QByteArray("tiff bytes"));
    EXPECT_EQ(drag->data(QStringLiteral("com.example.meta")), QByteArray("meta"));

    // Copying the same item to the clipboard lets the drag's formats, and each format's bytes, be
    // compared with what the clipboard would offer.
    h.manager->copy({listed}, listed.primaryCategory());
    const std::unique_ptr<QMimeData> offered = Pasteboard::mimeDataForItems(h.pasteboard.contents());
    QStringList dragged = drag->formats();
    QStringList onClipboard = offered->formats();
    dragged.sort();
    onClipboard.sort();
    EXPECT_EQ(dragged, onClipboard);
    for (const QString &format : std::as_const(dragged))
        EXPECT_EQ(drag->data(format), offered->data(format)) << format.toStdString();
}

// The desktop may leave the clipboard with another program: the copy-out says so, the user is
// told, nothing is counted, and the other program's copy stays what a paste pastes.
TEST(CopyOut, ACopyOutTheClipboardRefusesFailsAndIsTold)
{
    CaptureHarness h;
    h.copyText(QStringLiteral("kept"));
    const PBItem item = h.item(QStringLiteral("kept"));
    // Another program's copy, polled in, becomes the newest clipboard contents.
    h.pasteboard.simulateCopy({CaptureHarness::textItem(QStringLiteral("theirs"))});
    h.manager->retreivePasteboardInfo();
    h.settle();
    const int itemsBefore = h.manager->itemCount();
    const int before = TaviSettings::shared().copyOutTimes();

    h.pasteboard.setHeldByAnotherProgram(true);
    // The synchronous form reports the refusal as false.
    EXPECT_FALSE(h.manager->copy({item}, std::nullopt));
    std::optional<bool> copied;
    h.manager->copy({item}, std::nullopt, [&](bool result) { copied = result; });
    // The callback form reports asynchronously, so the test waits up to 15000 for the answer.
    ASSERT_TRUE(waitUntil([&] { return copied.has_value(); }, 15000));
    EXPECT_FALSE(*copied);
    h.manager->retreivePasteboardInfo();
    h.settle();
    EXPECT_EQ(h.pasteboard.contents().first().string(PasteboardType::string), QStringLiteral("theirs"));
    // Each refused attempt is told once, so the two attempts give two identical problems.
    EXPECT_EQ(h.told(), (QStringList{L("Write.Problem.CopyOut"), L("Write.Problem.CopyOut")}));
    EXPECT_EQ(TaviSettings::shared().copyOutTimes(), before);
    // The poll after the refusals captures nothing new, since the other program's copy is already
    // stored.
    EXPECT_EQ(h.manager->itemCount(), itemsBefore);

    h.pasteboard.setHeldByAnotherProgram(false);
    copied.reset();
    h.manager->copy({item}, std::nullopt, [&](bool result) { copied = result; });
    ASSERT_TRUE(waitUntil([&] { return copied.has_value(); }, 15000));
    EXPECT_TRUE(*copied);
    EXPECT_EQ(h.pasteboard.contents().first().string(PasteboardType::string), QStringLiteral("kept"));
    // Once the clipboard is free, the same call succeeds, "kept" is on the clipboard, and exactly
    // one copy-out is counted.
    EXPECT_EQ(TaviSettings::shared().copyOutTimes(), before + 1);
}
