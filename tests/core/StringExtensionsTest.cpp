/*
 * Checks the shared text helpers: MD5 digests as hex text, the web-link and e-mail tests, the
 * titles made from a stored text, the character ends found in the start of a text, and reading
 * HTML into plain or formatted text. Each test feeds hand-picked or generated inputs to one helper
 * and compares the result with a value worked out by hand. For character ends, the reference is
 * Qt's own boundary finder run over the whole text. The HTML tests also check that a
 * SafeTextDocument refuses to load an image file that a stock QTextDocument reads from disk. No
 * test shares state with another.
 */
#include "core/HtmlReading.h"
#include "core/StringExtensions.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextBoundaryFinder>
#include <QTextDocument>

#include <gtest/gtest.h>

TEST(Digests, StringAndBytesOfTheSameTextAgree)
{
    const QString text = QStringLiteral("Grüße, 世界");
    // The QString form must hash the text's UTF-8 bytes, so both forms of a text with non-Latin
    // letters give one digest; the next two lines pin the known MD5 values for empty input and for
    // "abc".
    EXPECT_EQ(md5(text), md5(text.toUtf8()));
    EXPECT_EQ(md5(QByteArray()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(md5(QStringLiteral("abc")), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
}

TEST(Digests, AreAlways32LowerCaseHexDigits)
{
    // An empty input, a single zero byte and 100000 bytes of 0xff cover an empty hash, a byte that
    // would end a C string and a large buffer; each must still give exactly 32 lower-case hex
    // digits.
    for (const QByteArray &data : {QByteArray(), QByteArray(1, '\0'), QByteArray(100000, '\xff')}) {
        const QString digest = md5(data);
        ASSERT_EQ(digest.size(), 32);
        for (QChar c : digest)
            EXPECT_TRUE((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                        || (c >= QLatin1Char('a') && c <= QLatin1Char('f')));
    }
}

TEST(LinkTest, AcceptsOnlyTheTwoWebPrefixesAsWritten)
{
    // The prefix alone is enough, and nothing after it is checked, not even a space; the match is
    // case-sensitive and must start at the first character.
    EXPECT_TRUE(isURL(QStringLiteral("https://")));
    EXPECT_TRUE(isURL(QStringLiteral("http://example.org/a b")));
    EXPECT_FALSE(isURL(QStringLiteral("HTTPS://example.org")));
    EXPECT_FALSE(isURL(QStringLiteral("Http://example.org")));
    EXPECT_FALSE(isURL(QStringLiteral(" http://example.org")));
    EXPECT_FALSE(isURL(QStringLiteral("ftp://example.org")));
    EXPECT_FALSE(isURL(QStringLiteral("https:/example.org")));
    EXPECT_FALSE(isURL(QString()));
}

TEST(EmailTest, LocalPartRules)
{
    EXPECT_TRUE(isEmail(QStringLiteral("a@example.com")));
    EXPECT_TRUE(isEmail(QStringLiteral("first.last+tag@example.com")));
    // A leading dot is rejected; 64 characters before the @ pass and 65 fail, so the local part is
    // capped at 64.
    EXPECT_FALSE(isEmail(QStringLiteral(".first@example.com")));
    EXPECT_TRUE(isEmail(QString(64, QLatin1Char('x')) + QStringLiteral("@example.com")));
    EXPECT_FALSE(isEmail(QString(65, QLatin1Char('x')) + QStringLiteral("@example.com")));
    EXPECT_FALSE(isEmail(QStringLiteral("@example.com")));
    EXPECT_FALSE(isEmail(QStringLiteral("a b@example.com")));
}

TEST(EmailTest, DomainRules)
{
    EXPECT_TRUE(isEmail(QStringLiteral("root@localhost")));
    EXPECT_TRUE(isEmail(QStringLiteral("a@example.de")));
    // The label after the last dot must be 2 to 7 characters long: "x" with 1 fails, "abcdefg"
    // with 7 passes and "abcdefgh" with 8 fails; a domain with no dot, such as localhost, is
    // allowed.
    EXPECT_FALSE(isEmail(QStringLiteral("a@example.x")));
    EXPECT_TRUE(isEmail(QStringLiteral("a@example.abcdefg")));
    EXPECT_FALSE(isEmail(QStringLiteral("a@example.abcdefgh")));
    EXPECT_FALSE(isEmail(QStringLiteral("a@")));
    EXPECT_FALSE(isEmail(QStringLiteral("a@b@c")));
}

TEST(EmailTest, LettersOfAnyScriptAreAccepted)
{
    EXPECT_TRUE(isEmail(QStringLiteral("用户@例子.广告")));
    EXPECT_TRUE(isEmail(QStringLiteral("jörg@müller.de")));
    EXPECT_TRUE(isEmail(QStringLiteral("почта@пример.рф")));
}

TEST(EmailTest, NoLineBreakOrBlankAroundTheAddress)
{
    // A newline or blank at either end fails, so the check must cover the whole string and not
    // just one line of it.
    EXPECT_FALSE(isEmail(QStringLiteral("a@example.com\n")));
    EXPECT_FALSE(isEmail(QStringLiteral("a@example.com\r\n")));
    EXPECT_FALSE(isEmail(QStringLiteral("\na@example.com")));
    EXPECT_FALSE(isEmail(QStringLiteral("a@example.com ")));
    EXPECT_FALSE(isEmail(QStringLiteral("a@example.com\nb@example.com")));
}

TEST(Titles, ATextNoOneCanSeeIsNamedInWords)
{
    EXPECT_EQ(titleText(QStringLiteral(" ")), QStringLiteral("1 space"));
    EXPECT_EQ(titleText(QStringLiteral("   ")), QStringLiteral("3 spaces"));
    EXPECT_EQ(titleText(QStringLiteral("\u00A0\u3000")), QStringLiteral("2 spaces"));
    EXPECT_EQ(titleText(QStringLiteral("\t\t")), QStringLiteral("2 tabs"));
    EXPECT_EQ(titleText(QStringLiteral("\n")), QStringLiteral("1 line break"));
    EXPECT_EQ(titleText(QStringLiteral("\r\n\r\n\u2029")), QStringLiteral("3 line breaks"));
    EXPECT_EQ(titleText(QStringLiteral("  \n\t")), QStringLiteral("Whitespace (2 lines)"));
    EXPECT_EQ(titleText(QStringLiteral(" \t ")), QStringLiteral("Whitespace (3 characters)"));
    // Zero-width space, joiner, byte-order mark, a control character: nothing shows either.
    EXPECT_EQ(titleText(QStringLiteral("\u200B")), QStringLiteral("1 invisible character"));
    // Once any invisible character that is not white space is present, the whole run is counted as
    // invisible characters, the leading space included, which gives 4 here.
    EXPECT_EQ(titleText(QStringLiteral(" \u200D\uFEFF\u0007")), QStringLiteral("4 invisible characters"));
    // A supplementary format character (a tag) is one character.
    EXPECT_EQ(titleText(QStringLiteral("\U000E0041\U000E0042")), QStringLiteral("2 invisible characters"));
    // Only the start of a longer text is held: nothing is claimed about the rest.
    EXPECT_EQ(titleText(QString(2048, QLatin1Char(' ')), TextExtent::start),
              QStringLiteral("Starts with 2048 invisible characters"));
}

TEST(Titles, AVisibleTextIsShownFromItsFirstVisibleCharacter)
{
    EXPECT_EQ(titleText(QStringLiteral("a b")), QStringLiteral("a b"));
    // Leading blanks, even 300 line breaks, are dropped so the title starts at "hello"; trailing
    // blanks are kept.
    EXPECT_EQ(titleText(QString(300, QLatin1Char('\n')) + QStringLiteral("hello ")), QStringLiteral("hello "));
    EXPECT_EQ(titleText(QStringLiteral("\u200B\t\U0001F600!")), QStringLiteral("\U0001F600!"));
    EXPECT_EQ(titleText(QStringLiteral("\u00AD")), QStringLiteral("1 invisible character")); // soft hyphen alone
    EXPECT_EQ(titleText(QString()), QString());
    // The ignore rule takes white space only; an invisible format character is kept.
    EXPECT_TRUE(isWhiteSpaceOnly(QStringLiteral(" \t\r\n\u00A0\u2028")));
    EXPECT_FALSE(isWhiteSpaceOnly(QStringLiteral(" \u200B")));
    EXPECT_FALSE(isWhiteSpaceOnly(QStringLiteral(" . ")));
}

TEST(Titles, ALongTitleIsCutAtAWordWithAnEllipsis)
{
    const QString ellipsis = QStringLiteral("\u2026");
    const QString report =
        QStringLiteral("The quarterly report for the northern region shows a steady increase in revenue");
    // With a limit of 64 the cut falls back to the end of the last whole word before the limit,
    // dropping the partial "increase", and one ellipsis character is added past the limit.
    const QString cut = oneLineTitle(report, 64);
    EXPECT_EQ(cut, QStringLiteral("The quarterly report for the northern region shows a steady") + ellipsis);
    // Exactly the limit is no cut; one character more is.
    EXPECT_EQ(oneLineTitle(QString(20, QLatin1Char('x')), 20), QString(20, QLatin1Char('x')));
    EXPECT_EQ(oneLineTitle(QString(21, QLatin1Char('x')), 20), QString(20, QLatin1Char('x')) + ellipsis);
    // A word that fills most of the span is cut between characters rather than dropped whole.
    EXPECT_EQ(oneLineTitle(QStringLiteral("ab ") + QString(30, QLatin1Char('y')), 20),
              QStringLiteral("ab ") + QString(17, QLatin1Char('y')) + ellipsis);
    // A hyphen is a boundary too; the space before a cut is not kept.
    EXPECT_EQ(oneLineTitle(QStringLiteral("well-known  neighbourhoods"), 14), QStringLiteral("well-known") + ellipsis);
}

TEST(Titles, ATitleIsOneLineCountedInCharacters)
{
    EXPECT_EQ(oneLineTitle(QStringLiteral("Tom & Jerry\tshow\nnow\r\n\u2029end"), 64),
              QStringLiteral("Tom & Jerry show now   end"));
    // A flag and an accented letter made of two code points count as one character each.
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    const QString twenty = flag + QStringLiteral("e\u0301") + QStringLiteral("123456789012345678");
    // The flag, the e with its combining accent and 18 digits make exactly 20 characters, so there
    // is no cut; one more flag makes 21 and brings the ellipsis.
    EXPECT_EQ(oneLineTitle(twenty, 20), twenty);
    EXPECT_EQ(oneLineTitle(twenty + flag, 20), twenty + QStringLiteral("\u2026"));
    // Only the start of a huge text is read, and a cut inside it still ends on a character.
    const QString marks = QStringLiteral("a") + QString(5000, QChar(0x0301));
    EXPECT_EQ(oneLineTitle(marks + marks, 2).back(), QChar(0x2026));
    // A million z's cut at 64 give 64 characters plus the ellipsis, which is 65 UTF-16 units
    // because each of them is one unit.
    EXPECT_EQ(oneLineTitle(QString(1'000'000, QLatin1Char('z')), 64).size(), 65);
    // A limit of 0 yields empty text, not a lone ellipsis.
    EXPECT_EQ(oneLineTitle(QStringLiteral("anything"), 0), QString());
}

TEST(Graphemes, TheStartOfATextEndsItsCharactersWhereTheWholeTextDoes)
{
    // Characters that join across what a start of the text holds: flags (pairs of regional
    // indicators), emoji joined by ZWJ, a letter under a long run of marks, surrogate pairs.
    const QStringList pieces = {QStringLiteral("a"),      QStringLiteral("\u0301"), QString(200, QChar(0x0308)),
                                QStringLiteral("🇩🇪"),     QStringLiteral("🇫"),      QStringLiteral("👩‍💻"),
                                QStringLiteral("\u200d"), QStringLiteral("😀"),      QStringLiteral("\r\n"),
                                QStringLiteral("\r"),     QStringLiteral("각"),     QStringLiteral("\u1100\u1161"),
                                QStringLiteral("x"),      QStringLiteral(" ")};
    // A fixed seed makes every round repeatable, so the round number printed on a failure can be
    // run again.
    QRandomGenerator random(20261213);
    for (int round = 0; round < 300; ++round) {
        QString text;
        for (int i = random.bounded(1, 80); i > 0; --i)
            text += pieces.at(random.bounded(int(pieces.size())));
        QList<qsizetype> whole;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        // The reference holds every grapheme end offset of the whole text; toNextBoundary returns
        // -1 when it is done, which ends the loop.
        for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
            whole.append(at);
        // graphemeEnds must return the first count of those ends, or all of them when there are
        // fewer, as mid does; a count of 500 always exceeds the at most 79 pieces and so checks
        // that short case.
        for (const qsizetype count : {qsizetype(1), qsizetype(2), qsizetype(5), qsizetype(48), qsizetype(500)})
            EXPECT_EQ(graphemeEnds(text, count), whole.mid(0, count)) << round << " " << count;
    }
    // An empty text or a zero count gives no ends at all.
    EXPECT_TRUE(graphemeEnds(QString(), 3).isEmpty());
    EXPECT_TRUE(graphemeEnds(QStringLiteral("abc"), 0).isEmpty());
}

TEST(HtmlReading, TrimsBlanksAroundTheTextAndKeepsItsFormat)
{
    // Blank runs and line breaks at both ends are trimmed, yet the fragment keeps the bold format
    // on the word.
    const auto fragment = htmlAttributedString(QByteArray("<p>  \n <b>word</b> \n\n </p>"));
    ASSERT_TRUE(fragment.has_value());
    EXPECT_EQ(fragment->toPlainText(), QStringLiteral("word"));
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertFragment(*fragment);
    // Position 1 lies inside "word", so the format read there must be the bold one.
    cursor.setPosition(1);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
}

TEST(HtmlReading, TrimsAcrossParagraphsAndKeepsInnerLineBreaks)
{
    // Each paragraph becomes a line; the no-break-space paragraph and the trailing breaks are
    // trimmed away, but the break between one and two stays.
    EXPECT_EQ(htmlString(QByteArray("<html><body><p>&nbsp;</p><p>one</p><p>two</p><br><br></body></html>")),
              QStringLiteral("one\ntwo"));
    // The input bytes are read as UTF-8, including a four-byte emoji.
    EXPECT_EQ(htmlString(QByteArray("<p>caf\xc3\xa9 \xf0\x9f\x98\x80</p>")), QString::fromUtf8("café 😀"));
}

TEST(HtmlReading, AnAllBlankDocumentStaysUntrimmed)
{
    const auto fragment = htmlAttributedString(QByteArray("<pre>   </pre>"));
    ASSERT_TRUE(fragment.has_value());
    // Trimming would leave nothing, so a text that is all blanks comes back as it was; empty input
    // gives an empty string rather than a failure.
    EXPECT_EQ(fragment->toPlainText(), QStringLiteral("   "));
    EXPECT_EQ(htmlString(QByteArray()), QString());
}

TEST(HtmlReading, NeverLoadsResourcesTheHtmlNames)
{
    QTemporaryDir dir;
    const QString imagePath = dir.filePath(QStringLiteral("secret.png"));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(imagePath));
    const QUrl url = QUrl::fromLocalFile(imagePath);

    // The stock document does read the file: that is what must not happen.
    QTextDocument plain;
    plain.setHtml(QStringLiteral("<img src=\"%1\">").arg(url.toString()));
    // This check proves the file can be read, so the failures below come from SafeTextDocument
    // itself and not from a bad path.
    ASSERT_TRUE(plain.resource(QTextDocument::ImageResource, url).isValid());

    SafeTextDocument safe;
    // Both a file URL and a bare path are given, since either one can name a local file.
    safe.setHtml(QStringLiteral("<img src=\"%1\"><img src=\"%2\">").arg(url.toString(), imagePath));
    EXPECT_FALSE(safe.resource(QTextDocument::ImageResource, url).isValid());
    EXPECT_FALSE(safe.resource(QTextDocument::ImageResource, QUrl(imagePath)).isValid());
    // htmlString must refuse the image in the same way; only the leading x is compared, so
    // whatever stands for the image after it does not matter.
    EXPECT_EQ(htmlString(QStringLiteral("<p>x<img src=\"%1\"></p>").arg(url.toString()).toUtf8()).trimmed().left(1),
              QStringLiteral("x"));
}
