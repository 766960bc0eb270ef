/*
 * Checks how PasteItemRow::describe turns a PBItem into what a list row shows: its title and title
 * line count, second line, tag chips, comment mark and icon source. It also checks how RowIcons
 * builds thumbnails off the main thread, signalling iconReady and caching them by row key. The
 * helper functions build items in memory with no storage behind them. The last test instead fills
 * a ShellHarness history and pages it through a CategoryListModel.
 */
#include "core/TaviSettings.h"
#include "history/CategoryListModel.h"
#include "history/PasteItemRow.h"
#include "history/RowIcons.h"
#include "support/ShellHarness.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QGlyphRun>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

// A built-in category that sets only its kind, with no id, name or colours.
PBCategory kind(PBDefaultCategory type)
{
    return PBCategory(std::nullopt, QString(), QColor(), QColor(), type, false, false);
}

// A custom category whose colour is the one a row shows as its chip.
PBCategory custom(const QString &name, const QColor &color)
{
    return PBCategory(std::nullopt, name, color, Qt::white, PBDefaultCategory::custom, false, false);
}

// Builds an item with a fresh UUID, a fixed hash and now as both of its timestamps; it is sticky
// and has a comment or source app only when these are given.
PBItem itemOf(std::optional<PBItemProvider> provider, QList<PBCategory> categories, bool sticky = false,
              std::optional<QString> comment = std::nullopt, std::optional<PBAppInfo> app = std::nullopt)
{
    return PBItem(QUuid::createUuid(), QStringLiteral("hash"), categories, std::move(provider),
                  QDateTime::currentDateTime(), QDateTime::currentDateTime(), app, sticky, comment);
}

// A text item in the all and text categories, plus any extra categories.
PBItem textItem(const QString &text, QList<PBCategory> extra = {}, bool sticky = false)
{
    return itemOf(PBTextItemProvider(text), QList<PBCategory>{PBCategory::all(), kind(PBDefaultCategory::text)} + extra,
                  sticky);
}

} // namespace

TEST(HistoryRows, TitlesAreCutAtWholeCharacters)
{
    // A ZWJ emoji sequence that spans several code points but is one visible character.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // A plain e followed by a combining accent, also one visible character.
    const QString accented = QStringLiteral("e\u0301");
    // A surrogate pair straddling the 64th code unit.
    const QString pair = QString(63, QLatin1Char('a')) + QStringLiteral("\U0001F600") + QStringLiteral("tail");
    // Cutting at 64 code units would split the surrogate pair, so the whole emoji is kept: 65 code
    // units.
    EXPECT_EQ(leftGraphemes(pair, 64), QString(63, QLatin1Char('a')) + QStringLiteral("\U0001F600"));
    // An emoji sequence and a combining accent count as one character each.
    const QString emoji = QString(62, QLatin1Char('b')) + family + QStringLiteral("xyz");
    // 62 b's plus the family sequence make 63 characters, so the cut falls after the whole
    // sequence.
    EXPECT_EQ(leftGraphemes(emoji, 63), QString(62, QLatin1Char('b')) + family);
    EXPECT_EQ(leftGraphemes(QString(63, QLatin1Char('c')) + accented + QStringLiteral("d"), 64),
              QString(63, QLatin1Char('c')) + accented);
    // Text shorter than the limit comes back unchanged.
    EXPECT_EQ(leftGraphemes(QStringLiteral("short"), 64), QStringLiteral("short"));
}

TEST(HistoryRows, RichAndCompactRowsDescribeTheirItem)
{
    const PBCategory blue = custom(QStringLiteral("Blue"), Qt::blue);
    const PBCategory green = custom(QStringLiteral("Green"), Qt::green);
    // An empty comment string is given, as opposed to none.
    PBItem item = itemOf(PBTextItemProvider(QStringLiteral("line one\nline two")),
                         {PBCategory::all(), kind(PBDefaultCategory::text), green, blue}, false, QString());
    const PasteItemRow rich = PasteItemRow::describe(item, false);
    // The newline becomes a space in the single-line title.
    EXPECT_EQ(rich.title, QStringLiteral("line one line two"));
    // Only the custom categories give chips, in the item's own order: green, then blue.
    EXPECT_EQ(rich.chips, QList<QColor>({Qt::green, Qt::blue}));
    // An empty comment still shows the tag mark followed by a space.
    EXPECT_EQ(rich.comment, QStringLiteral("\U0001F3F7 "));
    EXPECT_EQ(rich.titleLines, 2);
    EXPECT_EQ(rich.iconWidth, 36);
    // Without a source application the missing-icon image shows.
    EXPECT_EQ(rich.icon, PasteItemRow::IconSource::named);
    EXPECT_EQ(rich.iconKey, QStringLiteral("ic_appicon_missing"));
    EXPECT_FALSE(rich.date.isEmpty());

    // A compact row with a plain text gets two title lines; being pinned or tagged cuts that to
    // one.
    EXPECT_EQ(PasteItemRow::describe(textItem(QStringLiteral("plain")), true).titleLines, 2);
    EXPECT_EQ(PasteItemRow::describe(textItem(QStringLiteral("pinned"), {}, true), true).titleLines, 1);
    EXPECT_EQ(PasteItemRow::describe(textItem(QStringLiteral("tagged"), {blue}), true).titleLines, 1);
    // Without a comment the field is empty, not an empty string.
    EXPECT_FALSE(PasteItemRow::describe(textItem(QStringLiteral("x")), false).comment);
}

TEST(HistoryRows, ACopyNoOneCanSeeIsTitledAsWhatItIs)
{
    // Both the rich and the compact layouts name invisible text the same way.
    for (const bool compact : {false, true}) {
        EXPECT_EQ(PasteItemRow::describe(textItem(QStringLiteral("   ")), compact).title, QStringLiteral("3 spaces"));
        EXPECT_EQ(PasteItemRow::describe(textItem(QStringLiteral(" \n\n")), compact).title,
                  QStringLiteral("Whitespace (3 lines)"));
        EXPECT_EQ(PasteItemRow::describe(textItem(QStringLiteral("\u200B")), compact).title,
                  QStringLiteral("1 invisible character"));
        // Text after more blanks than a title holds still shows.
        EXPECT_EQ(
            PasteItemRow::describe(textItem(QString(100, QLatin1Char(' ')) + QStringLiteral("late")), compact).title,
            QStringLiteral("late"));
    }
    // A list holds the start of a long text only: a blank start is said to be one.
    EXPECT_EQ(PasteItemRow::describe(textItem(QString(2048, QLatin1Char('\t'))), false).title,
              QStringLiteral("Starts with 2048 invisible characters"));
    // An image is named as one even when its size cannot be read.
    const PBItem image = itemOf(PBImageItemProvider(QByteArray("not an image"), QString()),
                                {PBCategory::all(), kind(PBDefaultCategory::image)});
    // Data that cannot be decoded still gets the title "Image".
    EXPECT_EQ(PasteItemRow::describe(image, false).title, QStringLiteral("Image"));
}

TEST(HistoryRows, FileAndNoteRowsShowASecondLineOfOneTitleLine)
{
    const PBItem file = itemOf(PBFileItemProvider(QUrl::fromLocalFile(QStringLiteral("/tmp/gone/report.pdf"))),
                               {PBCategory::all(), kind(PBDefaultCategory::file)});
    // The folder does not exist; describing the row does not need it to.
    const PasteItemRow fileRow = PasteItemRow::describe(file, false);
    // The folder, as a file manager shows it, not the file's address.
    EXPECT_EQ(fileRow.secondLine, QStringLiteral("/tmp/gone"));
    const PBItem inHome =
        itemOf(PBFileItemProvider(QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Documents/a b.txt"))),
               {PBCategory::all(), kind(PBDefaultCategory::file)});
    // A folder under the home directory is shown with ~ in place of the home path.
    EXPECT_EQ(PasteItemRow::describe(inHome, false).secondLine, QStringLiteral("~/Documents"));
    EXPECT_EQ(fileRow.titleLines, 1);
    EXPECT_EQ(fileRow.icon, PasteItemRow::IconSource::fileIcon);
    // A file that is gone still gets its type's icon.
    EXPECT_FALSE(RowIcons::shared().icon(fileRow).isNull());

    const PBItem note = itemOf(PBNoteItemProvider::make(QStringLiteral("Title"), QStringLiteral("Body text")),
                               {PBCategory::all(), kind(PBDefaultCategory::note)});
    // A note row takes its second line from the body.
    const PasteItemRow noteRow = PasteItemRow::describe(note, false);
    EXPECT_EQ(noteRow.secondLine, QStringLiteral("Body text"));
    EXPECT_EQ(noteRow.iconKey, QStringLiteral("noteIcon"));
    EXPECT_EQ(noteRow.titleLines, 1);
}

TEST(HistoryRows, LinksOtherThanWebAddressesNeverAskTheNetwork)
{
    // Script, local-file and custom-scheme links, none of them a web address.
    for (const char *address : {"javascript:alert(1)", "file:///etc/passwd", "myapp://open"}) {
        const PBItem link = itemOf(PBLinkItemProvider(QString::fromLatin1(address)),
                                   {PBCategory::all(), kind(PBDefaultCategory::link)});
        const PasteItemRow row = PasteItemRow::describe(link, false);
        // Each gets the named default website icon, so no favicon is fetched.
        EXPECT_EQ(row.icon, PasteItemRow::IconSource::named) << address;
        EXPECT_EQ(row.iconKey, QStringLiteral("website_default")) << address;
    }
}

TEST(HistoryRows, ThumbnailsLandOnlyUnderTheirOwnItemAndBadImagesFallBack)
{
    QTemporaryDir dir;
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString path = dir.filePath(QStringLiteral("red.png"));
    // A real 300 x 200 file on disk, for a thumbnail that can be made.
    ASSERT_TRUE(picture.save(path));
    const PBItem file =
        itemOf(PBFileItemProvider(QUrl::fromLocalFile(path)), {PBCategory::all(), kind(PBDefaultCategory::image)});
    // This row's thumbnail comes from reading the file at its path.
    const PasteItemRow fileRow = PasteItemRow::describe(file, false);
    // A 30000 x 30000 PNG header with no pixels behind it.
    QImage huge(1, 1, QImage::Format_RGB32);
    // A valid 1 x 1 PNG whose header bytes are then overwritten.
    QByteArray claim = pngOf(huge);
    claim[16] = 0;
    claim[17] = 0;
    claim[18] = 0x75;
    claim[19] = 0x30;
    claim[20] = 0;
    claim[21] = 0;
    claim[22] = 0x75;
    claim[23] = 0x30;
    const PBItem broken =
        itemOf(PBImageItemProvider(QByteArray("not an image")), {PBCategory::all(), kind(PBDefaultCategory::image)});
    const PBItem claimed = itemOf(PBImageItemProvider(claim), {PBCategory::all(), kind(PBDefaultCategory::image)});
    const PasteItemRow brokenRow = PasteItemRow::describe(broken, false);
    const PasteItemRow claimedRow = PasteItemRow::describe(claimed, false);

    RowIcons &icons = RowIcons::shared();
    QSignalSpy ready(&icons, &RowIcons::iconReady);
    // The first request for a thumbnail returns nothing yet and starts building it.
    EXPECT_TRUE(icons.icon(fileRow).isNull());
    icons.icon(brokenRow);
    icons.icon(claimedRow);
    // All three requests are awaited, up to 5 s, by counting iconReady signals.
    ASSERT_TRUE(waitUntil([&] { return ready.count() >= 3; }, 5000));
    const QPixmap thumbnail = icons.icon(fileRow);
    // 300 x 200 scaled to 100 wide gives 66.67 high, hence the tolerance of 1 around 67.
    EXPECT_EQ(thumbnail.width(), 100);
    EXPECT_NEAR(thumbnail.height(), 67, 1);
    // Distinct keys keep the fallback for the broken image from being stored under the file's
    // thumbnail.
    EXPECT_NE(RowIcons::keyOf(brokenRow), RowIcons::keyOf(fileRow));
    // Both images that fail to decode still get an icon, and it is not sized like the thumbnail.
    EXPECT_FALSE(icons.icon(brokenRow).isNull());
    EXPECT_NE(icons.icon(brokenRow).size(), thumbnail.size());
    EXPECT_FALSE(icons.icon(claimedRow).isNull());
}

TEST(HistoryRows, TheCommentsMarkIsDrawnFromAFontThatHasIt)
{
    const PBItem item = itemOf(PBTextItemProvider(QStringLiteral("x")),
                               {PBCategory::all(), kind(PBDefaultCategory::text)}, false, QStringLiteral("for Friday"));
    const std::optional<QString> comment = PasteItemRow::describe(item, false).comment;
    ASSERT_TRUE(comment);
    // Laid out in the list's font: the fallback that draws the mark must have a glyph for it, not a box.
    QFont font = QApplication::font();
    // 11 pixels, matching the size the row draws its comment in.
    font.setPixelSize(11);
    QTextLayout layout(*comment, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    bool markDrawn = false;
    // Glyph index 0 is a font's missing-glyph box; markDrawn also requires at least one real
    // glyph.
    for (const QGlyphRun &run : layout.glyphRuns(0, 1)) {
        const QList<quint32> glyphs = run.glyphIndexes();
        markDrawn = markDrawn || std::any_of(glyphs.cbegin(), glyphs.cend(), [](quint32 glyph) { return glyph != 0; });
        EXPECT_FALSE(glyphs.contains(0u)) << run.rawFont().familyName().toStdString();
    }
    EXPECT_TRUE(markDrawn);
}

TEST(HistoryRows, AHugeTextIsDescribedQuickly)
{
    // 50 million characters, large enough that reading the whole text would show in the time.
    const QString huge(50 * 1024 * 1024, QLatin1Char('w'));
    const PBItem item = textItem(huge);
    // Processor time: the row reads the title's start, not the 50 MB, however busy the machine.
    const double start = processorMilliseconds();
    const PasteItemRow row = PasteItemRow::describe(item, false);
    EXPECT_LT(processorMilliseconds() - start, 50);
    // The title holds kTitleLength characters followed by an ellipsis.
    EXPECT_EQ(row.title, QString(PasteItemRow::kTitleLength, QLatin1Char('w')) + QStringLiteral("\u2026"));
}

TEST(HistoryRows, TheModelKeepsABoundedNumberOfPagesAndRemovesRowsInPlace)
{
    ShellHarness shell;
    // 130 rows are copied, more than the first page of rows.
    for (int i = 0; i < 130; ++i)
        shell.copyText(QStringLiteral("text %1").arg(i));
    CategoryListModel model(*shell.manager);
    bool done = false;
    // The query covers the all category, with no search.
    model.fetch({PBCategory::all(), std::nullopt, {}}, [&] { done = true; });
    // The full count of 130 is known before every page has been read.
    ASSERT_TRUE(waitUntil([&] { return done && model.rowCount() == 130; }));
    // Rows whose page is not in yet ask for it and show once it lands.
    EXPECT_FALSE(model.cachedItem(120));
    ASSERT_TRUE(waitUntil([&] { return model.cachedItem(120).has_value(); }));
    // The page holding row 51 is awaited too, so both rows near the removal are in memory.
    waitUntil([&] { return model.cachedItem(51).has_value(); });
    const QString fifty = model.item(50).dataProvider()->representedText();
    const QString fiftyOne = model.item(51).dataProvider()->representedText();
    // Removing row 50 moves every later row up by one, so the old row 51 is now row 50.
    model.removeRowAt(50);
    EXPECT_EQ(model.rowCount(), 129);
    EXPECT_EQ(model.item(50).dataProvider()->representedText(), fiftyOne);
    // rowOf gives -1 for the removed item, so nothing points at its stale row.
    EXPECT_EQ(model.rowOf(shell.item(fifty).uuid()), -1);
    // Reading the far pages did not push the cache past its limit.
    EXPECT_LE(model.cachedPageCount(), CategoryListModel::kMaxCachedPages);
}
