/*
 * Checks the conversion between X11 clipboard targets and the program's PasteboardItem lists in
 * both directions. targetsToRead picks from an owner's offered targets the few worth fetching,
 * itemsFromTargets turns the fetched bytes, keyed by target and checked against the offer, into
 * items, and marksConcealed decides whether the password-hint value hides the item.
 * mimeDataForItems builds the QMimeData offered when the program owns the clipboard, and the
 * round-trip tests feed that output back through itemsFromTargets.
 */
#include "platform/x11/ClipboardFormats.h"

#include <QMimeData>

#include <gtest/gtest.h>

using namespace ClipboardFormats;

TEST(ClipboardFormats, ReadsOneTargetOfEachKindInTheOwnersOrder)
{
    // What a Qt program offers for an image with a text: many conversions of each.
    const QList<QByteArray> offered = {"TIMESTAMP",     "TARGETS",      "MULTIPLE",
                                       "image/bmp",     "image/png",    "image/jpeg",
                                       "image/tiff",    "image/x-xpm",  "image/webp",
                                       "text/html",     "STRING",       "TEXT",
                                       "COMPOUND_TEXT", "UTF8_STRING",  "text/plain;charset=utf-8",
                                       "text/plain",    "SAVE_TARGETS", "application/x-qt-image"};
    // One target of each kind is kept: image/png from the images, text/html from the markup, and
    // the UTF-8 text/plain from the six plain-text targets. Protocol targets such as TIMESTAMP,
    // TARGETS and SAVE_TARGETS are left out.
    EXPECT_EQ(targetsToRead(offered), (QList<QByteArray>{"image/png", "text/html", "text/plain;charset=utf-8"}));
    // An offer with no known kind yields an empty list, so nothing is fetched; COMPOUND_TEXT alone
    // is not taken as text.
    EXPECT_TRUE(targetsToRead({"TARGETS", "application/x-foo", "COMPOUND_TEXT"}).isEmpty());
    // The hint is listed ahead of the data it marks, although it was offered last, and
    // x-special/gnome-copied-files is skipped when text/uri-list is also offered.
    EXPECT_EQ(targetsToRead({"text/uri-list", "x-special/gnome-copied-files", "x-kde-passwordManagerHint"}),
              (QList<QByteArray>{"x-kde-passwordManagerHint", "text/uri-list"}));
    // A trailing NUL after the word still counts as the secret value, while another value, or the
    // same bytes under another target, marks nothing.
    EXPECT_TRUE(marksConcealed("x-kde-passwordManagerHint", QByteArray("secret\0", 7)));
    EXPECT_FALSE(marksConcealed("x-kde-passwordManagerHint", "public"));
    EXPECT_FALSE(marksConcealed("text/plain", "secret"));
}

TEST(ClipboardFormats, InvalidUtf8AndNulsAreReplacedNeverReadAsLatin1)
{
    const QString replaced = QStringLiteral("na\uFFFDve");
    // The lone 0xEF byte is not valid UTF-8 here, so it becomes one U+FFFD, and text/plain and
    // UTF8_STRING give the same result.
    const auto plain = itemsFromTargets({"text/plain"}, {{"text/plain", QByteArray("na\xefve")}});
    ASSERT_EQ(plain.size(), 1);
    EXPECT_EQ(plain[0].string(PasteboardType::string), replaced);
    const auto utf8 = itemsFromTargets({"UTF8_STRING"}, {{"UTF8_STRING", QByteArray("na\xefve")}});
    ASSERT_EQ(utf8.size(), 1);
    EXPECT_EQ(utf8[0].string(PasteboardType::string), replaced);
    // A NUL inside the text is replaced in the same way, leaving one U+FFFD between the words.
    const auto withNul = itemsFromTargets({"UTF8_STRING"}, {{"UTF8_STRING", QByteArray("one\0two", 7)}});
    ASSERT_EQ(withNul.size(), 1);
    EXPECT_EQ(withNul[0].string(PasteboardType::string), QStringLiteral("one\uFFFDtwo"));
}

TEST(ClipboardFormats, TextOfEveryEncodingBecomesUtf8)
{
    // STRING is read as Latin-1, so the single byte 0xE9 becomes é.
    const auto latin1 = itemsFromTargets({"STRING"}, {{"STRING", QByteArray("caf\xe9")}});
    ASSERT_EQ(latin1.size(), 1);
    EXPECT_EQ(latin1[0].string(PasteboardType::string), QStringLiteral("café"));

    // Nine bytes: three for the check mark, five for " done" and one trailing NUL. The stored data
    // is the first eight, so a trailing NUL is dropped where an inner one is replaced.
    const auto utf8 = itemsFromTargets({"UTF8_STRING"}, {{"UTF8_STRING", QByteArray("✓ done\0", 9)}});
    EXPECT_EQ(utf8[0].data(PasteboardType::string), QByteArray("✓ done"));

    const QString html = QStringLiteral("<b>ü</b>");
    // The markup arrives as UTF-16 after a little-endian byte-order mark, two bytes per code unit,
    // and the html type must hold its UTF-8.
    QByteArray utf16("\xff\xfe");
    utf16.append(reinterpret_cast<const char *>(html.utf16()), html.size() * 2);
    const auto fromUtf16 = itemsFromTargets({"text/html"}, {{"text/html", utf16}});
    EXPECT_EQ(fromUtf16[0].data(PasteboardType::html), html.toUtf8());
}

TEST(ClipboardFormats, FilesBecomeOneItemEachWithTheOtherTypesOnTheFirst)
{
    const QList<QByteArray> offered = {"UTF8_STRING", "text/uri-list"};
    // The comment line and the https link are dropped, leaving two file items; the UTF8_STRING
    // text goes only on the first.
    const auto items = itemsFromTargets(
        offered,
        {{"UTF8_STRING", "/home/u/a b.txt\n/home/u/c"},
         {"text/uri-list", "# a comment\r\nfile:///home/u/a%20b.txt\r\nhttps://example.org/\r\nfile:///home/u/c\r\n"}});
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].types(), (QStringList{PasteboardType::fileURL, PasteboardType::string}));
    EXPECT_EQ(items[0].data(PasteboardType::fileURL), QByteArray("file:///home/u/a%20b.txt"));
    EXPECT_EQ(items[1].types(), QStringList{PasteboardType::fileURL});
    EXPECT_EQ(items[1].data(PasteboardType::fileURL), QByteArray("file:///home/u/c"));

    // The first line names the action, not a file, so the two file lines give two items.
    const auto gnome = itemsFromTargets({"x-special/gnome-copied-files"},
                                        {{"x-special/gnome-copied-files", "cut\nfile:///tmp/x\nfile:///tmp/y"}});
    ASSERT_EQ(gnome.size(), 2);
    EXPECT_EQ(gnome[1].data(PasteboardType::fileURL), QByteArray("file:///tmp/y"));
}

TEST(ClipboardFormats, OnlyLinksToWebPagesGiveNoFileItems)
{
    const auto items =
        itemsFromTargets({"text/uri-list", "UTF8_STRING"},
                         {{"text/uri-list", "https://example.org/\r\n"}, {"UTF8_STRING", "https://example.org/"}});
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].types(), QStringList{PasteboardType::string});
}

TEST(ClipboardFormats, ThePasswordHintMarksTheItemConcealedAndOnlyWhenSecret)
{
    const QList<QByteArray> offered = {"x-kde-passwordManagerHint", "UTF8_STRING"};
    // The hint is not an item of its own: the one item carries the text plus the concealed type.
    const auto secret = itemsFromTargets(offered, {{"x-kde-passwordManagerHint", "secret"}, {"UTF8_STRING", "pw"}});
    ASSERT_EQ(secret.size(), 1);
    EXPECT_EQ(secret[0].types(), (QStringList{PasteboardType::string, PasteboardType::concealed}));

    const auto other = itemsFromTargets(offered, {{"x-kde-passwordManagerHint", "public"}, {"UTF8_STRING", "pw"}});
    EXPECT_FALSE(other[0].hasType(PasteboardType::concealed));
}

TEST(ClipboardFormats, UnreadTargetsAndEmptyOffersGiveNothing)
{
    // An offered target with nothing fetched, or an empty offer, gives no item.
    EXPECT_TRUE(itemsFromTargets({"UTF8_STRING"}, {}).isEmpty());
    EXPECT_TRUE(itemsFromTargets({}, {}).isEmpty());
    // Data for a target the owner did not offer is not trusted.
    EXPECT_TRUE(itemsFromTargets({"TARGETS"}, {{"UTF8_STRING", "x"}}).isEmpty());
}

TEST(ClipboardFormats, OurItemsAreOfferedUnderTheirMimeTypes)
{
    // The empty concealed entry is offered as the hint target with the value secret, and the
    // custom type passes through under its own name.
    PasteboardItem rich;
    rich.setString(PasteboardType::string, QStringLiteral("one"));
    rich.setData(PasteboardType::html, "<b>one</b>");
    rich.setData(PasteboardType::png, "PNGDATA");
    rich.setData(PasteboardType::concealed, "");
    rich.setData(QStringLiteral("org.nspasteboard.source"), "app");
    PasteboardItem second;
    second.setString(PasteboardType::string, QStringLiteral("two"));
    second.setData(PasteboardType::html, "<b>two</b>");

    // The text of both items is joined by a newline, while html and png come from the first item
    // only.
    const auto mime = mimeDataForItems({rich, second});
    EXPECT_EQ(mime->text(), QStringLiteral("one\ntwo"));
    EXPECT_EQ(mime->data(QStringLiteral("text/html")), QByteArray("<b>one</b>"));
    EXPECT_EQ(mime->data(QStringLiteral("image/png")), QByteArray("PNGDATA"));
    EXPECT_EQ(mime->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    EXPECT_EQ(mime->data(QStringLiteral("org.nspasteboard.source")), QByteArray("app"));
    EXPECT_FALSE(mime->hasFormat(QStringLiteral("text/uri-list")));

    EXPECT_TRUE(mimeDataForItems({})->formats().isEmpty());
}

TEST(ClipboardFormats, WhatWeOfferReadsBackAsTheSameItem)
{
    PasteboardItem item;
    item.setString(PasteboardType::string, QStringLiteral("Grüße"));
    item.setData(PasteboardType::html, "<p>Grüße</p>");
    item.setData(PasteboardType::rtf, "{\\rtf1 x}");
    const auto mime = mimeDataForItems({item});
    QList<QByteArray> offered;
    QHash<QByteArray, QByteArray> read;
    for (const QString &format : mime->formats()) {
        offered.append(format.toLatin1());
        read.insert(format.toLatin1(), mime->data(format));
    }
    const auto back = itemsFromTargets(offered, read);
    ASSERT_EQ(back.size(), 1);
    for (const QString &type : item.types())
        EXPECT_EQ(back[0].data(type), item.data(type)) << type.toStdString();
}

TEST(ClipboardFormats, OfferedTextIsTheItemsTextWhateverItsBytes)
{
    // Sets raw bytes as the first item's string data and returns the offered text/plain. A plain
    // second item follows after a newline, so the first item's share is whatever comes before it.
    const auto offered = [](const QByteArray &bytes) {
        PasteboardItem item;
        item.setData(PasteboardType::string, bytes);
        PasteboardItem plain;
        plain.setData(PasteboardType::string, "after");
        return mimeDataForItems({item, plain})->data(QStringLiteral("text/plain"));
    };
    EXPECT_EQ(offered("Grüße"), QByteArray("Grüße\nafter"));
    // A byte-order mark is not part of the text; UTF-16 is offered as UTF-8.
    EXPECT_EQ(offered("\xef\xbb\xbf"
                      "bom"),
              QByteArray("bom\nafter"));
    // Six bytes: a little-endian mark, then h and i, each followed by a zero byte, read as UTF-16
    // and offered as hi.
    EXPECT_EQ(offered(QByteArray("\xff\xfeh\0i\0", 6)), QByteArray("hi\nafter"));
    // Bytes that are not text offer none of their own, as the item's string says.
    EXPECT_EQ(offered(QByteArray("a\0b", 3)), QByteArray("\nafter"));
    // A lead byte followed by an ASCII parenthesis is not valid UTF-8, so this item offers no text
    // either, but the separating newline stays.
    EXPECT_EQ(offered("\xc3\x28"), QByteArray("\nafter"));
}
