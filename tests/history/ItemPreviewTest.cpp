/*
 * Checks the history list's item previews: how images are fitted and decoded, where the preview
 * popover goes beside the list, how text and HTML are measured and shown, which links a link
 * preview loads, and what a file preview reads from disk. Most checks call static helpers such as
 * fittedSize, placement, measure and read directly, and a few configure a real controller and
 * inspect its fields. The text and HTML tests change the shared plain-text setting, and the HTML
 * test sets it back to true at its end. The last test opens a history store through CoreDataStack
 * and checks that previewing the store's own files leaves it usable.
 */
#include "core/TaviSettings.h"
#include "core/store/CoreDataStack.h"
#include "core/store/PBItemRecord.h"
#include "history/FilePreviewViewController.h"
#include "history/ImagePreviewViewController.h"
#include "history/LinkContentViewController.h"
#include "history/PreviewPopover.h"
#include "history/TextContentViewController.h"
#include "platform/Pasteboard.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QPdfWriter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>

#include <SQLiteCpp/Database.h>

#include <QBuffer>

#include <gtest/gtest.h>

TEST(ItemPreviews, ImagesAreFittedWithin480WhateverTheirShape)
{
    // Each pair is an input size and its expected fit within 480 x 480 with the aspect ratio kept.
    // For example, 480 x 1000 scales by 480/1000 to 230.4 x 480 and is expected as 230 x 480,
    // while 300 x 200 already fits and is not enlarged.
    const QList<std::pair<QSize, QSize>> cases = {
        {{1000, 500}, {480, 240}}, {{500, 1000}, {240, 480}},    {{600, 300}, {480, 240}},  {{300, 600}, {240, 480}},
        {{300, 200}, {300, 200}},  {{800, 800}, {480, 480}},     {{480, 1000}, {230, 480}}, {{1000, 480}, {480, 230}},
        {{480, 480}, {480, 480}},  {{30000, 30000}, {480, 480}},
    };
    for (const auto &[size, fitted] : cases)
        EXPECT_EQ(ImagePreviewViewController::fittedSize(size), fitted) << size.width() << "x" << size.height();

    ImagePreviewViewController preview;
    QImage wide(1000, 480, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    // decodeForPreview takes the encoded PNG bytes, so this covers decoding as well as fitting;
    // the 1000 x 480 image gives the same 480 x 230 as the table.
    preview.configure(ImagePreviewViewController::decodeForPreview(pngOf(wide)));
    EXPECT_EQ(preview.widthConstraints, 480);
    EXPECT_EQ(preview.heightConstraints, 230);
    // Bytes that are not an image give a null image rather than an error.
    EXPECT_TRUE(ImagePreviewViewController::decodeForPreview(QByteArray("garbage")).isNull());

    // 6000 x 6000 pixels decode to 144 MB, over the 128 MB Qt allows an image by default; a BMP
    // decodes whole before it is scaled.
    QImage scan(6000, 6000, QImage::Format_RGB32);
    scan.fill(Qt::white);
    QByteArray scanBmp;
    QBuffer buffer(&scanBmp);
    buffer.open(QIODevice::WriteOnly);
    scan.save(&buffer, "BMP");
    // Dropping the source image leaves only the encoded bytes in memory while decodeForPreview
    // runs.
    scan = QImage();
    // The square fits to 480 x 480, so the preview path decodes an image past Qt's default
    // allocation limit.
    EXPECT_EQ(ImagePreviewViewController::decodeForPreview(scanBmp).size(), QSize(480, 480));
}

TEST(ItemPreviews, ThePopoverSitsBesideTheListAndNeverOverTheSelectedRow)
{
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(400, 300);
    const QRect leftList(90, 80, 400, 900);
    // The row's centre is y 545, since QRect::center takes (500 + 591) / 2, and centring the
    // 300-pixel-high popover on it gives 395. x 494 lies just right of the list, whose edge is at
    // 490.
    EXPECT_EQ(PreviewPopover::placement(size, QRect(100, 500, 380, 92), leftList, screen), QPoint(494, 395));
    // A list docked at the right: its left side, clear of it.
    const QRect rightList(1502, 80, 400, 900);
    // Mirrored: 1502 - 400 - 4 gives 1098, so the popover ends 4 pixels left of the list, the same
    // gap as on the left.
    EXPECT_EQ(PreviewPopover::placement(size, QRect(1512, 500, 380, 92), rightList, screen), QPoint(1098, 395));
    // Near the bottom and top the window is pulled into the screen.
    EXPECT_EQ(PreviewPopover::placement(size, QRect(100, 1000, 380, 92), leftList, screen).y(), 780);
    // Here centring gives 5 - 150 = -145, which is clamped to the screen's top at 0.
    EXPECT_EQ(PreviewPopover::placement(size, QRect(100, -40, 380, 92), leftList, screen).y(), 0);
    // A list as wide as the screen: the preview steps below the row, or above it near the bottom.
    const QRect wide(0, 0, 1800, 1080);
    const QRect row(10, 500, 1780, 92);
    // A list this wide leaves no room on either side, so the popover has to move off the row
    // vertically.
    const QPoint below = PreviewPopover::placement(size, row, wide, screen);
    EXPECT_FALSE(QRect(below, size).intersects(row));
    // 596 is the row's bottom at 592 plus the same 4-pixel gap.
    EXPECT_EQ(below.y(), 596);
    const QRect low(10, 900, 1780, 92);
    // At y 900, a 300-high popover below the row would leave the screen, so it has to go above.
    EXPECT_FALSE(QRect(PreviewPopover::placement(size, low, wide, screen), size).intersects(low));
}

TEST(ItemPreviews, TextAreasAreMeasuredOnTheTextsStart)
{
    // The setting is shared across tests. The HTML test below turns it off to have markup shown,
    // so this test turns it on to stay on the plain string.
    TaviSettings::shared().setAlwaysCopyPlainText(true);
    TextContentViewController preview;
    preview.configure(PBTextItemProvider(QStringLiteral("short")));
    // A five-letter string should get a width below the maximum but above a few pixels, so the
    // width follows the text rather than being fixed.
    const int narrow = preview.textWidthConstraint;
    EXPECT_LT(narrow, TextContentViewController::kMaxWidth);
    EXPECT_GT(narrow, 10);
    // 300 characters with no spaces reach the maximum width, and the height is still capped.
    preview.configure(PBTextItemProvider(QString(300, QLatin1Char('w'))));
    EXPECT_EQ(preview.textWidthConstraint, TextContentViewController::kMaxWidth);
    EXPECT_LE(preview.textHeightConstraint, TextContentViewController::kMaxHeight);

    const QFont small = [] {
        QFont f;
        f.setPixelSize(12);
        return f;
    }();
    const QFont large = [] {
        QFont f;
        f.setPixelSize(16);
        return f;
    }();
    // measure depends on the font it is given, so a larger pixel size must give a taller result.
    EXPECT_LT(TextContentViewController::measure(QStringLiteral("same"), small).height(),
              TextContentViewController::measure(QStringLiteral("same"), large).height());

    // A 50 MB text is measured and shown only by its start.
    preview.configure(PBTextItemProvider(QString(50 * 1024 * 1024, QLatin1Char('x'))));
    // The bound is kShownCharacters plus 2, far below the 50 MB input.
    EXPECT_LE(preview.contentTextView->toPlainText().size(), TextContentViewController::kShownCharacters + 2);
}

TEST(ItemPreviews, CopiedHtmlNeverLoadsWhatItNames)
{
    // Turned off so the HTML flavour is used; it is turned back on at the end of the test.
    TaviSettings::shared().setAlwaysCopyPlainText(false);
    QTemporaryDir dir;
    QImage secret(8, 8, QImage::Format_RGB32);
    secret.fill(Qt::green);
    const QString path = dir.filePath(QStringLiteral("secret.png"));
    ASSERT_TRUE(secret.save(path));
    // The markup names a local image written just above and a remote one, plus a script.
    const QString html = QStringLiteral("<p>Hello</p><script>document.write('x')</script><img src=\"%1\"><img "
                                        "src=\"http://example.invalid/a.png\">")
                             .arg(QUrl::fromLocalFile(path).toString());
    TextContentViewController preview;
    preview.configure(PBTextItemProvider(QStringLiteral("Hello"), {{PasteboardType::html, html.toUtf8()}}));
    QTextDocument *document = preview.contentTextView->document();
    EXPECT_TRUE(document->toPlainText().contains(QStringLiteral("Hello")));
    // Neither the document's resource cache nor the view's loadResource yields the local image, so
    // naming a file in copied HTML does not pull that file into the preview.
    EXPECT_FALSE(document->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(path)).isValid());
    EXPECT_FALSE(
        preview.contentTextView->loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(path)).isValid());
    TaviSettings::shared().setAlwaysCopyPlainText(true);
}

TEST(ItemPreviews, OnlyWebAddressesLoadAndABadLinkNeverShowsThePreviousPage)
{
    LinkContentViewController preview;
    preview.configure(QStringLiteral("https://example.com/page"));
    EXPECT_EQ(preview.url, QUrl(QStringLiteral("https://example.com/page")));
    // Script, file, custom-scheme and unparsable links each clear url, so the previous page's
    // address is not kept.
    for (const char *link : {"javascript:alert(1)", "file:///etc/passwd", "myapp://open", "not a link"}) {
        preview.configure(QString::fromLatin1(link));
        EXPECT_TRUE(preview.url.isEmpty()) << link;
    }
    // Where the web engine may not start (here: no display), the preview is a card with the
    // address and "Open in Browser" (an address of the documentation range: nothing is asked of it).
    preview.configure(QStringLiteral("http://192.0.2.7/page"));
    // Shown without a display, the controller falls back to its card and creates no web view.
    preview.show();
    EXPECT_EQ(preview.showing(), LinkContentViewController::Showing::noEngine);
    EXPECT_TRUE(preview.cardText().contains(QStringLiteral("http://192.0.2.7/page")));
    EXPECT_FALSE(preview.openButton->isHidden());
    EXPECT_EQ(preview.linkWebView, nullptr);
    preview.hide();
}

TEST(ItemPreviews, FilesShowTheirImageFirstPageTextOrACard)
{
    QTemporaryDir dir;
    // Every kind of file goes through the static read, which returns a Content holding the kind
    // and its data.
    const auto read = [](const QString &path) { return FilePreviewViewController::read(QUrl::fromLocalFile(path)); };

    QImage picture(1200, 600, QImage::Format_RGB32);
    picture.fill(Qt::yellow);
    const QString image = dir.filePath(QStringLiteral("wide.png"));
    ASSERT_TRUE(picture.save(image));
    const auto imageContent = read(image);
    EXPECT_EQ(imageContent.kind, FilePreviewViewController::Content::Kind::image);
    // 1200 x 600 is fitted the same way as image previews: scaled by 0.4 to 480 x 240.
    EXPECT_EQ(imageContent.image.size(), QSize(480, 240));

    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 100 KB of text is more than is read, so the text comes back cut to exactly kTextBytes.
    file.write(QByteArray(100 * 1024, 'n'));
    file.close();
    const auto textContent = read(text);
    EXPECT_EQ(textContent.kind, FilePreviewViewController::Content::Kind::text);
    EXPECT_EQ(textContent.text.size(), FilePreviewViewController::kTextBytes);

    const QString pdf = dir.filePath(QStringLiteral("doc.pdf"));
    {
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("first page"));
    }
    // Only the kind is checked for the PDF; the rendered page is not compared.
    EXPECT_EQ(read(pdf).kind, FilePreviewViewController::Content::Kind::pdf);

    const auto gone = read(dir.filePath(QStringLiteral("gone.bin")));
    // A missing file is still a card, marked missing and named after the last part of its path.
    EXPECT_EQ(gone.kind, FilePreviewViewController::Content::Kind::card);
    EXPECT_TRUE(gone.missing);
    EXPECT_EQ(gone.name, QStringLiteral("gone.bin"));

    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    QFile brokenFile(broken);
    ASSERT_TRUE(brokenFile.open(QIODevice::WriteOnly));
    brokenFile.write("\x89PNG\r\n\x1a\nnot really");
    brokenFile.close();
    // A file whose bytes do not decode as an image falls back to a card.
    EXPECT_EQ(read(broken).kind, FilePreviewViewController::Content::Kind::card);

    // The controller shows the latest file and names its window after it.
    FilePreviewViewController preview;
    preview.configure(QUrl::fromLocalFile(image));
    // The second configure replaces the first before loading finishes. Once loading ends, the text
    // content and its file name are what remain.
    preview.configure(QUrl::fromLocalFile(text));
    ASSERT_TRUE(waitUntil([&] { return !preview.isLoading(); }));
    EXPECT_EQ(preview.content().kind, FilePreviewViewController::Content::Kind::text);
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("notes.txt"));
}

TEST(ItemPreviews, ACopiedFileOfTheOpenHistoryIsShownAsACardWithoutOpeningIt)
{
    // The lock check needs the sqlite3 command-line shell, so the test is skipped without it.
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "needs the sqlite3 shell";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("PBHistory.sqlite"));
    CoreDataStack stack(path);
    const auto save = [&](const QString &text) {
        // Each save inserts one record and commits it; one save runs before the previews and one
        // after.
        stack.managedContext()->insertNewObject<PBItemRecord>()->setText(text);
        return stack.managedContext()->save();
    };
    ASSERT_TRUE(save(QStringLiteral("before")));

    // The user copied the history's files (to back them up) and looks at them in the list.
    for (const char *suffix : {"", "-wal", "-shm"}) {
        // The database and its -wal and -shm companions are each read as an existing card, so none
        // of them is opened as text or image.
        const auto content = FilePreviewViewController::read(QUrl::fromLocalFile(path + QLatin1String(suffix)));
        EXPECT_EQ(content.kind, FilePreviewViewController::Content::Kind::card) << suffix;
        EXPECT_FALSE(content.missing) << suffix;
    }

    // The store still holds its locks: a read-write session of the shell leaves the log alone.
    QProcess shell;
    // A separate process opens the same database read-write and queries it while the store is
    // still open.
    shell.start(QStringLiteral("sqlite3"), {path, QStringLiteral("SELECT count(*) FROM PBItemRecord")});
    ASSERT_TRUE(shell.waitForFinished(10000));
    // The write-ahead log is still there after the shell exits, so the shell did not take it over
    // and remove it.
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral("-wal")));
    // The store can still write after both the previews and the shell session.
    ASSERT_TRUE(save(QStringLiteral("after")));
    SQLite::Database other(path.toStdString(), SQLite::OPEN_READONLY, 5000);
    // A second, read-only connection waits up to 5000 ms for locks and sees both records.
    EXPECT_EQ(other.execAndGet("SELECT count(*) FROM PBItemRecord").getInt(), 2);
}
